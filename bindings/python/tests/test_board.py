"""Board operations against the simulated board: each method reaches its registers, values come
back in their Python types."""

from __future__ import annotations

import re
from ipaddress import IPv4Address

import pytest

import bravik
from conftest import REPOSITORY

VOLTS_PER_COUNT = 1 / 256
UNSCALED = 1.0
SUPPLY_MILLIVOLTS = 5000

# method, register, scale of the register word
READINGS = [
    ("read_vcc", 39, VOLTS_PER_COUNT),
    ("read_vcc1", 64, VOLTS_PER_COUNT),
    ("read_vcc_tx", 40, VOLTS_PER_COUNT),
    ("read_vcc_rx", 41, VOLTS_PER_COUNT),
    ("read_current_sense", 36, UNSCALED),
    ("read_current_vcc1", 65, UNSCALED),
    ("read_current_vcc_tx", 37, UNSCALED),
    ("read_current_vcc_rx", 38, UNSCALED),
    ("read_temperature", 16, UNSCALED),
]


def test_registers_keep_their_words_per_bank(board: bravik.Board) -> None:
    cells = {(0, 100): 0xBEEF, (15, 100): 0x1234, (7, 2047): 0xFFFF, (7, 2046): 0}
    for (bank, register), value in cells.items():
        board.write_register(bank, register, value)
    assert {cell: board.read_register(*cell) for cell in cells} == cells


@pytest.mark.parametrize("bank", [0, 9])
def test_each_reading_is_its_register_scaled(board: bravik.Board, bank: int) -> None:
    board.set_power(SUPPLY_MILLIVOLTS, bank=bank)
    for method, register, scale in READINGS:
        value = getattr(board, method)(bank=bank)
        assert isinstance(value, float), method
        # The temperature may step by a count between the two reads.
        assert value == pytest.approx(board.read_register(bank, register) * scale, abs=scale), method
    assert board.read_vcc(bank=bank) == pytest.approx(SUPPLY_MILLIVOLTS / 1000, abs=VOLTS_PER_COUNT)


def test_readings_of_a_bank_without_supply_are_zero(board: bravik.Board) -> None:
    board.set_power(SUPPLY_MILLIVOLTS, bank=1)
    assert board.read_vcc(bank=2) == 0.0
    assert board.read_current_sense(bank=2) == 0.0


@pytest.mark.parametrize(
    "call, words",
    [
        (lambda b: b.set_port_setting(0xA55A, bank=3), {2: 0xA55A}),
        (lambda b: b.set_power(3300, bank=3), {53: 3300}),
        (lambda b: b.set_module_vcc(5.0, bank=3), {53: 5}),
        (lambda b: b.set_module_vcc(65535, bank=3), {53: 0xFFFF}),
        (lambda b: b.set_vcc_noise_amplitude(120, bank=3), {57: 120}),
        (lambda b: b.set_vcc_noise_frequency(0x12345678, bank=3), {58: 0x1234, 59: 0x5678}),
    ],
    ids=["port", "power", "module-vcc", "module-vcc-max", "noise-amplitude", "noise-frequency"],
)
def test_settings_reach_their_registers(board: bravik.Board, call, words: dict[int, int]) -> None:
    call(board)
    assert {register: board.read_register(3, register) for register in words} == words
    assert {register: board.read_register(4, register) for register in words} == dict.fromkeys(words, 0)


def test_port_setting_reads_back_whole(board: bravik.Board) -> None:
    board.set_port_setting(0xFFFE, bank=5)
    assert board.read_port_setting(bank=5) == 0xFFFE
    assert board.read_port_setting() == 0


def test_eeprom_bytes_round_trip(board: bravik.Board) -> None:
    board.write_eeprom_bytes(0x100, b"serial\x00\xff", bank=2)
    assert board.read_eeprom_bytes(0x100, 8, bank=2) == b"serial\x00\xff"
    assert board.read_eeprom(0x100, bank=2) == ord("s")
    board.write_eeprom(0x101, 0x80, bank=2)
    assert board.read_eeprom_bytes(0x100, 2, bank=2) == b"s\x80"
    assert board.read_eeprom_bytes(0x100, 0, bank=2) == b""


def test_i2c_write_then_read_gives_the_same_bytes(board: bravik.Board) -> None:
    memory = 0xA0  # the simulated SFP's memory, writable throughout
    data = bytes(range(7, 207))  # 200 bytes: four segments on the wire
    board.i2c_write(data, prefix=0x20, header=memory)
    assert board.i2c_read(len(data), prefix=0x20, header=memory) == data
    assert board.i2c_read(3, prefix=0x20 + 100, header=memory) == data[100:103]
    assert board.i2c_read(0, prefix=0, header=memory) == b""


def test_i2c_read_of_an_absent_device_gives_ff(board: bravik.Board) -> None:
    assert board.i2c_read(4, prefix=0, header=0x50) == b"\xff" * 4


def test_i2c_caller_bytes_cannot_be_given_by_position(board: bravik.Board) -> None:
    with pytest.raises(TypeError):
        board.i2c_read(0xA0, 0, 4)  # type: ignore[misc]
    with pytest.raises(TypeError):
        board.i2c_write(0xA0, 0, b"x")  # type: ignore[misc]


def test_network_settings_are_text(board: bravik.Board) -> None:
    assert (board.read_ip_address(), board.read_subnet_mask(), board.read_gateway()) == (
        "192.168.1.100", "255.255.255.0", "192.168.1.1")
    board.set_ip_address("10.20.30.40")
    board.set_subnet_mask(IPv4Address("255.255.0.0"))
    board.set_gateway("10.20.0.1")
    assert (board.read_ip_address(), board.read_subnet_mask(), board.read_gateway()) == (
        "10.20.30.40", "255.255.0.0", "10.20.0.1")


@pytest.mark.parametrize("address, mask, gateway", [
    ("192.168.178.100", "255.255.255.128", "192.168.178.254"),  # 15 characters each
    ("100.100.100.100", "255.255.255.252", "255.255.255.255"),
    ("0.0.0.0", "0.0.0.0", "1.2.3.4"),
])
def test_every_network_setting_reads_whole(board: bravik.Board, address: str, mask: str, gateway: str) -> None:
    board.set_ip_address(address)
    board.set_subnet_mask(mask)
    board.set_gateway(gateway)
    assert (board.read_ip_address(), board.read_subnet_mask(), board.read_gateway()) == (address, mask, gateway)


def test_a_host_name_is_looked_up_as_ipv4(simulator) -> None:
    with bravik.Board("localhost", simulator.port) as board:
        assert board.read_port_setting() == 0


def test_revision_agrees_with_the_versions() -> None:
    """0x1000 is version 1.0: major and minor as the first two hex digits."""
    major, minor, _ = (int(part) for part in bravik.__version__.split("."))
    assert bravik.api_revision() == (major << 12) | (minor << 8)
    project = re.search(r"project\(Bravik VERSION (\d+\.\d+\.\d+)", (REPOSITORY / "CMakeLists.txt").read_text())
    assert project is not None and project.group(1) == bravik.__version__
