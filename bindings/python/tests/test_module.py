"""Board.module() against the simulated modules and a served dump: the typed objects carry the
decoder's fields, the dump serves back as itself, the CLI decodes the same, the shared table of
modules gives its values, and the errors of a board without a module or with page selects that
do not take."""

from __future__ import annotations

import dataclasses
import json
import socket
import subprocess
import threading
from collections.abc import Iterator
from pathlib import Path

import pytest

import bravik
from bravik import module as module_api
from conftest import BUILD, REPOSITORY, STOP_TIMEOUT_SECONDS, BoardProcess, read_frame

RUN_BOUND_SECONDS = 60
TABLE = Path(__file__).resolve().parents[3] / "testing" / "data" / "module_reads.json"
KINDS = {"sfp": ("sff-8472", 512, 1), "sfp-external": ("sff-8472", 512, 1), "qsfp28": ("sff-8636", 640, 4),
         "qsfp-dd": ("cmis", 768, 8)}


@pytest.fixture
def module_board(request: pytest.FixtureRequest) -> Iterator[tuple[BoardProcess, bravik.Board]]:
    process = BoardProcess.start(*request.param)
    try:
        with bravik.Board("127.0.0.1", process.port) as board:
            yield process, board
    finally:
        process.stop()


def as_plain(value: object) -> object:
    """A typed result as the JSON it came from: dataclasses as dicts, tuples as lists."""
    if dataclasses.is_dataclass(value):
        return {item.name: as_plain(getattr(value, item.name)) for item in dataclasses.fields(value)
                if item.name not in ("json", "image")}
    if isinstance(value, tuple):
        return [as_plain(item) for item in value]
    return value


def carries_every_member(found: module_api.Module) -> None:
    """The typed object holds every member of the decoder's JSON with its value; what it holds
    beyond them (members another standard has) is None or empty."""
    decoded = json.loads(found.json)
    plain = as_plain(found)
    assert {name: plain.get(name, "missing") for name in decoded} == decoded
    assert all(value in (None, []) for name, value in plain.items() if name not in decoded)


def cli_json(port: int) -> str:
    result = subprocess.run([str(BUILD / "bin" / "bravik"), "--board", f"127.0.0.1:{port}", "module", "--json"],
                            capture_output=True, text=True, timeout=RUN_BOUND_SECONDS, check=True)
    return result.stdout.strip()


@pytest.mark.parametrize("kind", KINDS)
def test_each_module_gives_typed_fields_equal_to_the_decoders_json(kind: str, tmp_path: Path) -> None:
    name, size, lanes = KINDS[kind]
    process = BoardProcess.start("--module", kind)
    try:
        with bravik.Board("127.0.0.1", process.port) as board:
            board.set_power(3300)  # the module's supply follows bank 0
            found = board.module()
    finally:
        process.stop()
    assert found.type == name
    assert len(found.image) == size
    carries_every_member(found)
    assert isinstance(found.vendor, module_api.Vendor) and found.vendor.name
    assert found.diagnostics is not None and len(found.diagnostics.lanes) == lanes
    assert found.diagnostics.supply_v == pytest.approx(3.3, abs=0.05)
    assert found.thresholds is not None and found.thresholds.supply_v is not None
    assert found.flags is not None and len(found.flags.lanes) == lanes
    assert found.checksums_ok is True

    # The dump served back: the same bytes, and the CLI decodes them as Python does.
    image = tmp_path / "module.bin"
    image.write_bytes(found.image)
    served = BoardProcess.start("--module-image", str(image))
    try:
        with bravik.Board("127.0.0.1", served.port) as again:
            again.set_power(3300)  # a dump answers whatever the supply; unpowered it shows no values
            copy = again.module()
        assert copy.image == found.image
        # The same decode of the same read, with the read's members, as the CLI's.
        assert copy.json == cli_json(served.port)
    finally:
        served.stop()


@pytest.mark.parametrize("module_board", [("--module", "none")], indirect=True)
def test_a_board_without_a_module_raises_module_error(module_board) -> None:
    _, board = module_board
    with pytest.raises(bravik.ModuleError, match=r"no module answers at device 0xA0 \(module supply off: VCC 0.00 V\)$"):
        board.module()


@pytest.mark.parametrize("capture", sorted((REPOSITORY / "tests" / "module" / "captures").glob("*.bin")),
                         ids=lambda path: path.stem)
def test_real_captures_give_every_member_typed(capture: Path) -> None:
    found = module_api.decode(capture.read_bytes())
    carries_every_member(found)
    assert found.layout is not None and found.lane_count is not None and found.checksums


def test_an_unknown_identifier_keeps_the_image() -> None:
    image = bytes([0x42]) + bytes(255)
    with pytest.raises(bravik.ModuleError, match="unsupported module type 0x42") as raised:
        module_api.decode(image)
    assert raised.value.image == image


class StuckPageBoard:
    """A board whose module is a paged CMIS memory that ignores every page select: the I2C
    frames are answered from its lower page and page 00h, register reads with 3.3 V, and each
    I2C write is recorded."""

    def __init__(self) -> None:
        self.memory = bytearray(256)
        self.memory[0] = 0x18  # QSFP-DD, paged (byte 2 bit 7 clear)
        self.memory[200] = 0x5A  # page 00h is not all zero
        self.writes: list[tuple[int, int, bytes]] = []  # device, offset, bytes
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def close(self) -> None:
        self.listener.close()
        self.thread.join(timeout=STOP_TIMEOUT_SECONDS)

    def _serve(self) -> None:
        try:
            connection, _ = self.listener.accept()
        except OSError:
            return
        with connection:
            while (frame := read_frame(connection)) is not None:
                count, device, offset = frame[3], frame[4], frame[8]
                if frame[0] == 0xF0:
                    connection.sendall(bytes([0xF0]) + (845).to_bytes(2, "little"))  # VCC 3.30 V
                elif frame[2] == 1:
                    connection.sendall(bytes(self.memory[(offset + i) % 256] for i in range(count)) or b"\0")
                else:
                    self.writes.append((device, offset, bytes(frame[9:9 + count])))
                    connection.sendall(b"\0")


def test_page_selects_that_do_not_take_name_the_missing_pages_and_page_zero_is_selected_again() -> None:
    fake = StuckPageBoard()
    try:
        with bravik.Board("127.0.0.1", fake.port) as board:
            with pytest.raises(bravik.ModuleError, match=r"pages 01h, 02h, 10h, 11h missing: device 0xA0 reads back "
                                                         r"bank 0, page 00h after selecting page 01h") as raised:
                board.module()
            assert raised.value.missing_pages == (0x01, 0x02, 0x10, 0x11)
            assert raised.value.image == bytes(fake.memory)
            partial = board.module(allow_partial=True)
    finally:
        fake.close()
    assert partial.missing_pages == (0x01, 0x02, 0x10, 0x11) and partial.powered is True
    assert partial.type == "cmis" and len(partial.image) == 256
    # Page 00h first, then page 01h, each with its bank in one write; page 00h again at the end.
    read = [(0xA0, 126, b"\0\0"), (0xA0, 126, b"\0\x01"), (0xA0, 126, b"\0\0")]
    assert fake.writes == read + read


def test_every_module_of_the_shared_table_gives_its_values() -> None:
    for entry in json.loads(TABLE.read_text(encoding="utf-8"))["modules"]:
        process = BoardProcess.start("--module", entry["module"])
        try:
            with bravik.Board("127.0.0.1", process.port) as board:
                board.set_power(entry["supply_millivolts"])
                if entry["left_selected"]:
                    left = entry["left_selected"]
                    board.i2c_write(bytes(left["bytes"]), prefix=left["offset"], header=0xA0)
                found = board.module()
                selected = board.i2c_read(1, prefix=127, header=0xA0)
        finally:
            process.stop()
        assert (entry["name"], found.type) == (entry["name"], entry["type"])
        assert found.vendor.part_number == entry["part_number"]
        assert found.vendor.serial_number == entry["serial_number"]
        assert json.loads(found.json)["lane_count"] == entry["lane_count"]
        assert len(found.image) == entry["image_bytes"]
        assert list(found.missing_pages) == entry["missing_pages"]
        assert found.powered is entry["powered"]
        assert found.checksums_ok is True
        assert selected == b"\0", "page 00h selected again"
        assert found.diagnostics is not None and len(found.diagnostics.lanes) == entry["lane_count"]
        if entry["supply_v"] is None:
            assert found.diagnostics.supply_v is None and found.flags is None
            assert all(value is None for lane in found.diagnostics.lanes for value in dataclasses.astuple(lane))
        else:
            assert found.diagnostics.supply_v == pytest.approx(entry["supply_v"], abs=0.05)


def test_the_module_library_is_found_beside_the_board_library(library_file: Path) -> None:
    from bravik import _library
    environ = {_library.LIBRARY_VARIABLE: str(library_file)}
    found = Path(_library.locate(environ, base=_library.MODULE_LIBRARY))
    assert found.parent == library_file.parent and found.name.startswith("libBravikModule")
    with pytest.raises(bravik.LibraryNotFoundError, match="BRAVIK_MODULE_LIBRARY=/nowhere"):
        _library.locate({**environ, _library.MODULE_LIBRARY_VARIABLE: "/nowhere"}, base=_library.MODULE_LIBRARY)
