"""The pluggable module in the board: its memory read through the board's I2C bus and decoded by
the module decoder's library (libBravikModule.so, BravikModule.dll) into typed objects with the
fields of the decoder's JSON.

The image has the layout that ``ethtool -m DEV raw on`` writes: SFF-8472 A0h then A2h (512
bytes, or 256 without diagnostics); SFF-8636 the lower page then pages 00h-03h (640); CMIS the
lower page then pages 00h, 01h, 02h, 10h, 11h (768); 256 bytes for a flat memory.
"""

from __future__ import annotations

import ctypes
import json
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Any

from ._library import load_module
from .errors import BravikError

if TYPE_CHECKING:
    from .board import Board

MEMORY_DEVICE = 0xA0
DIAGNOSTICS_DEVICE = 0xA2

_MEMORY_SIZE = 256
_HALF = 128
_BANK_SELECT = 126
_PAGE_SELECT = 127
_ABSENT = 0xFF
_PLAN_CAPACITY = 8
_JSON_CAPACITY = 4096


@dataclass(frozen=True)
class Vendor:
    name: str | None
    oui: str | None
    part_number: str | None
    revision: str | None
    serial_number: str | None
    date_code: str | None


@dataclass(frozen=True)
class LaneDiagnostics:
    tx_bias_ma: float | None
    tx_power_mw: float | None
    rx_power_mw: float | None


@dataclass(frozen=True)
class Diagnostics:
    temperature_c: float | None
    supply_v: float | None
    lanes: tuple[LaneDiagnostics, ...]


@dataclass(frozen=True)
class Limits:
    high_alarm: float | None
    low_alarm: float | None
    high_warning: float | None
    low_warning: float | None


@dataclass(frozen=True)
class Thresholds:
    temperature_c: Limits | None
    supply_v: Limits | None
    tx_bias_ma: Limits | None
    tx_power_mw: Limits | None
    rx_power_mw: Limits | None


@dataclass(frozen=True)
class FlagSet:
    high_alarm: bool | None
    low_alarm: bool | None
    high_warning: bool | None
    low_warning: bool | None


@dataclass(frozen=True)
class LaneFlags:
    tx_bias_ma: FlagSet | None
    tx_power_mw: FlagSet | None
    rx_power_mw: FlagSet | None


@dataclass(frozen=True)
class Flags:
    temperature_c: FlagSet | None
    supply_v: FlagSet | None
    lanes: tuple[LaneFlags, ...]


@dataclass(frozen=True)
class Module:
    """A decoded module: the fields of the decoder's JSON, None where the module has none.
    ``json`` is the decoder's text and ``image`` the bytes it decoded."""

    type: str
    identifier: int
    connector: int | None
    vendor: Vendor
    wavelength_nm: float | None
    nominal_bit_rate_mbd: float | None
    checksums_ok: bool | None
    diagnostics: Diagnostics | None
    thresholds: Thresholds | None
    flags: Flags | None
    json: str = field(repr=False)
    image: bytes = field(repr=False)


class ModuleError(BravikError):
    """The module could not be read (no module answers, a page select did not take) or its
    image could not be decoded (an identifier the decoder does not know). ``image`` holds the
    bytes read when there are any."""

    def __init__(self, detail: str, slot: int | None = None, image: bytes = b"") -> None:
        super().__init__("reading the module", detail, slot)
        self.image = image

    def __reduce__(self):
        return (type(self), (self.detail, self.slot, self.image))


def _members(cls: type, data: Any) -> Any:
    if not isinstance(data, dict):
        return None
    return cls(**{name: data.get(name) for name in cls.__dataclass_fields__})


def _typed(cls: type, data: Any) -> Any:
    return None if data is None else _members(cls, data)


def decode_json(image: bytes) -> str:
    """The decoder's JSON text for `image`: never fails; an image it cannot decode gives an
    object with "error"."""
    library = load_module()
    source = (ctypes.c_uint8 * max(len(image), 1)).from_buffer_copy(image or b"\0")
    capacity = _JSON_CAPACITY
    while True:
        text = ctypes.create_string_buffer(capacity)
        length = library.BravikModule_Decode(source, len(image), text, capacity)
        if length < capacity:
            return text.value.decode("utf-8", "replace")
        capacity = length + 1


def decode(image: bytes) -> Module:
    """The typed description of `image`; raises ModuleError when the decoder cannot read it."""
    text = decode_json(image)
    data = json.loads(text)
    if "error" in data:
        raise ModuleError(data["error"], image=bytes(image))
    diagnostics = data.get("diagnostics")
    flags = data.get("flags")
    thresholds = data.get("thresholds")
    return Module(
        type=data["type"], identifier=data["identifier"], connector=data.get("connector"),
        vendor=_members(Vendor, data.get("vendor") or {}),
        wavelength_nm=data.get("wavelength_nm"), nominal_bit_rate_mbd=data.get("nominal_bit_rate_mbd"),
        checksums_ok=data.get("checksums_ok"),
        diagnostics=None if diagnostics is None else Diagnostics(
            diagnostics.get("temperature_c"), diagnostics.get("supply_v"),
            tuple(_members(LaneDiagnostics, lane) for lane in diagnostics.get("lanes") or ())),
        thresholds=None if thresholds is None else Thresholds(
            **{name: _typed(Limits, thresholds.get(name)) for name in Thresholds.__dataclass_fields__}),
        flags=None if flags is None else Flags(
            _typed(FlagSet, flags.get("temperature_c")), _typed(FlagSet, flags.get("supply_v")),
            tuple(LaneFlags(**{name: _typed(FlagSet, lane.get(name)) for name in LaneFlags.__dataclass_fields__})
                  for lane in flags.get("lanes") or ())),
        json=text, image=bytes(image))


def _plan(first: bytes) -> tuple[list[int], bool] | None:
    """The upper pages to read after the first 256 bytes and whether the SFF-8472 diagnostics
    memory follows; None for an identifier the decoder does not know."""
    library = load_module()
    source = (ctypes.c_uint8 * len(first)).from_buffer_copy(first)
    pages = (ctypes.c_uint8 * _PLAN_CAPACITY)()
    diagnostics = ctypes.c_uint8(0)
    count = library.BravikModule_PlanRead(source, len(first), pages, _PLAN_CAPACITY, ctypes.byref(diagnostics))
    if count < 0:
        return None
    return list(pages[:count]), diagnostics.value != 0


class _ModuleBus:
    """The module's memories on the board's I2C bus: the device's address byte as the header,
    the offset as the prefix, opening and closing bytes 1."""

    def __init__(self, board: Board) -> None:
        self.board = board

    def read(self, device: int, offset: int, count: int) -> bytes:
        return self.board.i2c_read(count, prefix=offset, header=device)

    def write(self, device: int, offset: int, value: int) -> None:
        self.board.i2c_write(bytes([value]), prefix=offset, header=device)

    def write_select(self, device: int, banked: bool, page: int) -> None:
        if banked:
            self.write(device, _BANK_SELECT, 0)
        self.write(device, _PAGE_SELECT, page)

    def select(self, device: int, banked: bool, page: int) -> None:
        self.write_select(device, banked, page)
        if banked:
            bank, selected = self.read(device, _BANK_SELECT, 2)
        else:
            bank, selected = 0, self.read(device, _PAGE_SELECT, 1)[0]
        if bank != 0 or selected != page:
            back = f"bank 0x{bank:02X}, page 0x{selected:02X}" if banked else f"page 0x{selected:02X}"
            raise ModuleError(f"page select did not take: device 0x{device:02X} reads back {back} "
                              f"after selecting page 0x{page:02X}", self.board.slot)


def read_image(board: Board, memory_device: int = MEMORY_DEVICE,
               diagnostics_device: int = DIAGNOSTICS_DEVICE) -> bytes:
    """The module's whole image, read as the decoder plans it: page selects only on a paged
    memory, each read back, page 00h selected again afterwards. Raises ModuleError when no
    module answers (the first 256 bytes all 0xFF) or a page select does not take, BravikError
    when an exchange fails. An identifier the decoder does not know gives the 256 bytes read."""
    bus = _ModuleBus(board)
    image = bus.read(memory_device, 0, _HALF) + bus.read(memory_device, _HALF, _HALF)
    if all(byte == _ABSENT for byte in image):
        raise ModuleError(f"no module answers at device 0x{memory_device:02X}", board.slot)
    plan = _plan(image)
    if plan is None:
        return image
    pages, diagnostics = plan
    if diagnostics:
        image += bus.read(diagnostics_device, 0, _HALF) + bus.read(diagnostics_device, _HALF, _HALF)
    if pages:
        # The decoder alone knows the identifiers: CMIS selects a bank before the page.
        banked = json.loads(decode_json(image)).get("type") == "cmis"
        try:
            for page in pages:
                bus.select(memory_device, banked, page)
                image += bus.read(memory_device, _HALF, _HALF)
            bus.select(memory_device, banked, 0)
        except BravikError:
            try:
                bus.write_select(memory_device, banked, 0)
            except BravikError:
                pass  # the first failure is the one to report
            raise
    return image
