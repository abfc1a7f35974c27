"""Board.module() against the simulated modules and a served dump: the typed objects carry the
decoder's fields, the dump serves back as itself, the CLI decodes the same, and the errors of a
board without a module or with a page select that does not take."""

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
            copy = again.module()
        assert copy.image == found.image
        assert copy.json == cli_json(served.port)
    finally:
        served.stop()


@pytest.mark.parametrize("module_board", [("--module", "none")], indirect=True)
def test_a_board_without_a_module_raises_module_error(module_board) -> None:
    _, board = module_board
    with pytest.raises(bravik.ModuleError, match=r"no module answers at device 0xA0$"):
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
    frames are answered from its lower page and page 00h, and each write is recorded."""

    def __init__(self) -> None:
        self.memory = bytearray(256)
        self.memory[0] = 0x18  # QSFP-DD, paged (byte 2 bit 7 clear)
        self.writes: list[tuple[int, int, int]] = []  # device, offset, value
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
                if frame[2] == 1:
                    connection.sendall(bytes(self.memory[(offset + i) % 256] for i in range(count)) or b"\0")
                else:
                    self.writes.append((device, offset, frame[9]))
                    connection.sendall(b"\0")


def test_a_page_select_that_does_not_take_raises_and_page_zero_is_selected_again() -> None:
    fake = StuckPageBoard()
    try:
        with bravik.Board("127.0.0.1", fake.port) as board:
            with pytest.raises(bravik.ModuleError, match=r"page select did not take: device 0xA0 reads back "
                                                         r"bank 0x00, page 0x00 after selecting page 0x01"):
                board.module()
    finally:
        fake.close()
    assert fake.writes == [(0xA0, 126, 0), (0xA0, 127, 0x01), (0xA0, 126, 0), (0xA0, 127, 0)]


def test_the_module_library_is_found_beside_the_board_library(library_file: Path) -> None:
    from bravik import _library
    environ = {_library.LIBRARY_VARIABLE: str(library_file)}
    found = Path(_library.locate(environ, base=_library.MODULE_LIBRARY))
    assert found.parent == library_file.parent and found.name.startswith("libBravikModule")
    with pytest.raises(bravik.LibraryNotFoundError, match="BRAVIK_MODULE_LIBRARY=/nowhere"):
        _library.locate({**environ, _library.MODULE_LIBRARY_VARIABLE: "/nowhere"}, base=_library.MODULE_LIBRARY)
