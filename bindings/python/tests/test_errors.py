"""Failures raise BravikError naming the operation; wrong arguments raise before any call; the
Board owns its slot from connect to disconnect."""

from __future__ import annotations

import socket

import pytest

import bravik
from conftest import BoardProcess, LateReplyBoard


def test_a_failed_connect_raises_and_frees_the_slot(simulator: BoardProcess) -> None:
    # A port held bound but not listening refuses connections, and no other process can take it.
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as held, pytest.raises(bravik.BravikError) as raised:
        held.bind(("127.0.0.1", 0))
        bravik.Board("127.0.0.1", held.getsockname()[1], slot=5).connect()
    assert isinstance(raised.value, OSError)
    assert (raised.value.operation, raised.value.slot) == ("Connect", 5)
    assert str(raised.value).startswith("Connect failed on slot 5")
    # The socket that the failed attempt left in the slot is gone: the slot connects again.
    with bravik.Board("127.0.0.1", simulator.port, slot=5) as board:
        assert board.read_port_setting() == 0


def test_a_lost_board_raises_naming_the_function(simulator: BoardProcess) -> None:
    with bravik.Board("127.0.0.1", simulator.port) as board:
        assert board.read_vcc() == 0.0
        simulator.stop()
        with pytest.raises(bravik.BravikError) as raised:
            board.read_vcc()
        # The message that the package's README shows.
        assert str(raised.value) == (f"Get_VCC failed on slot {board.slot}: reading bank 0, "
                                     f"no valid reply from 127.0.0.1:{simulator.port}")
        assert raised.value.operation == "Get_VCC"
    # A board that closes each connection after its first reply: the mask's first word is lost.
    dropping = BoardProcess.start("--drop-after", "1")
    try:
        with bravik.Board("127.0.0.1", dropping.port) as board:
            board.read_register(0, 6)
            with pytest.raises(bravik.BravikError, match=r"^readIPMask failed on slot \d+: reading register 6"):
                board.read_subnet_mask()
    finally:
        dropping.stop()


def test_a_host_that_cannot_be_found_raises_on_connect() -> None:
    # The .invalid top-level domain never resolves.
    board = bravik.Board("no-such-board.invalid", 5000)
    with pytest.raises(bravik.BravikError, match="^Connect failed: cannot find the IPv4 address of 'no-such-board.invalid'"):
        board.connect()
    assert not board.connected


def test_a_late_reply_is_never_taken_for_the_next_call() -> None:
    """After a call that gave up waiting, the next one goes over a new connection: its reply
    cannot be the late one of the failed call."""
    with LateReplyBoard() as fake, bravik.Board("127.0.0.1", fake.port) as board:
        with pytest.raises(bravik.BravikError, match="^AccessBoardRegister failed"):
            board.read_register(0, 1)
        assert board.read_register(0, 1) == LateReplyBoard.FRESH_WORD
        assert fake.connections == 2


def test_after_a_lost_board_the_next_call_fails_reconnecting(simulator: BoardProcess) -> None:
    with bravik.Board("127.0.0.1", simulator.port) as board:
        simulator.stop()
        with pytest.raises(bravik.BravikError, match="^Get_VCC failed"):
            board.read_vcc()
        with pytest.raises(bravik.BravikError, match="^Connect failed .* again") as raised:
            board.read_vcc()
        assert raised.value.slot == board.slot


def test_a_board_that_is_not_connected_raises() -> None:
    board = bravik.Board("127.0.0.1", 1)
    with pytest.raises(bravik.BravikError, match="^EEPROM_Read failed: .* not connected"):
        board.read_eeprom(0)


# Each call on a Board that is not connected: a missing check would reach the library and give
# BravikError (not connected) instead of the expected exception.
WRONG_ARGUMENTS = [
    ("bank beyond 8 bits", lambda b: b.read_vcc(bank=300), ValueError),
    ("bank beyond 4 bits", lambda b: b.read_temperature(bank=16), ValueError),
    ("negative bank", lambda b: b.set_power(1, bank=-1), ValueError),
    ("float bank", lambda b: b.read_vcc1(bank=1.0), TypeError),
    ("bool bank", lambda b: b.read_vcc_tx(bank=True), TypeError),
    ("text bank", lambda b: b.read_port_setting(bank="0"), TypeError),
    ("register beyond 11 bits", lambda b: b.read_register(0, 2048), ValueError),
    ("word beyond 16 bits", lambda b: b.write_register(0, 0, 0x10000), ValueError),
    ("negative word", lambda b: b.set_port_setting(-1), ValueError),
    ("noise amplitude beyond 16 bits", lambda b: b.set_vcc_noise_amplitude(70000), ValueError),
    ("frequency beyond 32 bits", lambda b: b.set_vcc_noise_frequency(1 << 32), ValueError),
    ("module supply with a fraction", lambda b: b.set_module_vcc(3.3), ValueError),
    ("module supply not a number", lambda b: b.set_module_vcc(float("nan")), ValueError),
    ("module supply beyond 16 bits", lambda b: b.set_module_vcc(65536.0), ValueError),
    ("module supply negative", lambda b: b.set_module_vcc(-1.0), ValueError),
    ("module supply as text", lambda b: b.set_module_vcc("5"), TypeError),
    ("EEPROM byte beyond 8 bits", lambda b: b.write_eeprom(0, 256), ValueError),
    ("EEPROM address beyond 16 bits", lambda b: b.read_eeprom(0x10000), ValueError),
    ("EEPROM block past the end", lambda b: b.read_eeprom_bytes(0xFFF0, 17), ValueError),
    ("EEPROM data as text", lambda b: b.write_eeprom_bytes(0, "abc"), TypeError),
    ("I2C count beyond 8 bits", lambda b: b.i2c_read(256, prefix=0, header=0xA0), ValueError),
    ("I2C header beyond 8 bits", lambda b: b.i2c_read(1, prefix=0, header=0x1A0), ValueError),
    ("I2C prefix beyond 8 bits", lambda b: b.i2c_read(1, prefix=0x100, header=0xA0), ValueError),
    ("I2C opening beyond 8 bits", lambda b: b.i2c_read(1, prefix=0, header=0xA0, opening=256), ValueError),
    ("I2C data beyond 255 bytes", lambda b: b.i2c_write(bytes(256), prefix=0, header=0xA0), ValueError),
    ("I2C data of no bytes", lambda b: b.i2c_write(b"", prefix=0, header=0xA0), ValueError),
    ("I2C data item beyond 8 bits", lambda b: b.i2c_write([1, 300], prefix=0, header=0xA0), ValueError),
    ("I2C data as text", lambda b: b.i2c_write("text", prefix=0, header=0xA0), TypeError),
    ("I2C data as a number", lambda b: b.i2c_write(7, prefix=0, header=0xA0), TypeError),
    ("address of three fields", lambda b: b.set_ip_address("10.0.1"), ValueError),
    ("address octet beyond 8 bits", lambda b: b.set_gateway("10.0.0.256"), ValueError),
    ("address with trailing text", lambda b: b.set_subnet_mask("255.255.255.0 x"), ValueError),
    ("address as a number", lambda b: b.set_ip_address(0x0A000001), TypeError),
]


@pytest.mark.parametrize("call, error", [case[1:] for case in WRONG_ARGUMENTS],
                         ids=[case[0] for case in WRONG_ARGUMENTS])
def test_wrong_arguments_raise_before_any_call(call, error: type[Exception]) -> None:
    with pytest.raises(error):
        call(bravik.Board("127.0.0.1", 1))


@pytest.mark.parametrize(
    "arguments, error",
    [
        ((None, 5000), TypeError),
        (("", 5000), ValueError),
        (("127.0.0.1", 0), ValueError),
        (("127.0.0.1", 65536), ValueError),
        (("127.0.0.1", "5000"), TypeError),
        (("127.0.0.1", 5000, 1024), ValueError),
    ],
)
def test_wrong_board_arguments_raise(arguments: tuple, error: type[Exception]) -> None:
    host, port, *slot = arguments
    with pytest.raises(error):
        bravik.Board(host, port, slot=slot[0] if slot else None)


def test_boards_hold_slots_of_their_own(simulator: BoardProcess) -> None:
    with bravik.Board("127.0.0.1", simulator.port) as first, \
            bravik.Board("127.0.0.1", simulator.port) as second:
        assert first.slot != second.slot
        first.write_register(0, 500, 1)
        assert second.read_register(0, 500) == 1  # one board behind both connections
        with pytest.raises(ValueError, match="held by another Board"):
            bravik.Board("127.0.0.1", simulator.port, slot=first.slot).connect()
    assert (first.slot, second.connected) == (None, False)


def test_leaving_the_block_by_an_exception_disconnects(simulator: BoardProcess) -> None:
    board = bravik.Board("127.0.0.1", simulator.port, slot=9)
    with pytest.raises(KeyError):
        with board:
            raise KeyError("from the block")
    assert not board.connected
    with bravik.Board("127.0.0.1", simulator.port, slot=9) as again:
        assert again.slot == 9
