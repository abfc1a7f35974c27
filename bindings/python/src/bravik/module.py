"""The pluggable module in the board: its memory read through the board's I2C bus by the module
library's reader and decoded by its decoder (libBravikModule.so, BravikModule.dll) into typed
objects with the fields of the decoder's JSON.

The image has the layout that ``ethtool -m DEV raw on`` writes: SFF-8472 A0h then A2h (512
bytes, or 256 without diagnostics); SFF-8636 the lower page then pages 00h-03h (640); CMIS the
lower page then pages 00h, 01h, 02h, 10h, 11h (768); 256 bytes for a flat memory.
"""

from __future__ import annotations

import ctypes
import json
from dataclasses import dataclass, field, fields, replace
from typing import TYPE_CHECKING, Any

from ._library import load_module
from .errors import BravikError

if TYPE_CHECKING:
    from .board import Board

MEMORY_DEVICE = 0xA0
DIAGNOSTICS_DEVICE = 0xA2

_JSON_CAPACITY = 4096
# BravikModule.h: the reader's results and sizes.
_READ_WHOLE = 0
_READ_PARTIAL = 1
_IMAGE_CAPACITY = 768
_MOST_MISSING_PAGES = 8
_MESSAGE_CAPACITY = 256
# The module sits in the position of bank 0: its VCC is the module's supply.
_SUPPLY_BANK = 0
_OPERATION = "reading the module"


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
    # What the read through the board found: the pages of the layout the image lacks, and whether
    # the board powers the module (None for an image decoded from elsewhere). An unpowered
    # module's flags are None and so is every diagnostics value (its lanes kept): what its memory
    # shows is no measurement.
    missing_pages: tuple[int, ...] = ()
    powered: bool | None = None


class ModuleError(BravikError):
    """The module could not be read (no module answers, page 00h cannot be selected), was read
    short of pages (``missing_pages`` names them), or its image could not be decoded (an
    identifier the decoder does not know). ``image`` holds the bytes read when there are any."""

    def __init__(self, detail: str, slot: int | None = None, image: bytes = b"",
                 missing_pages: tuple[int, ...] = ()) -> None:
        super().__init__("reading the module", detail, slot)
        self.image = image
        self.missing_pages = missing_pages

    def __reduce__(self):
        return (type(self), (self.detail, self.slot, self.image, self.missing_pages))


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


def read_image(board: Board, memory_device: int = MEMORY_DEVICE, diagnostics_device: int = DIAGNOSTICS_DEVICE,
               *, allow_partial: bool = False) -> tuple[bytes, tuple[int, ...], bool]:
    """The module's image, read by the module library's reader (BravikModule_ReadImage): page
    00h selected first, each page confirmed, page 00h selected again. Returns the image, the
    pages it lacks and whether the board powers the module. Raises ModuleError when the read
    fails (no module answers, page 00h cannot be selected, an exchange failed), and when it is
    partial unless `allow_partial` (the error's ``image`` and ``missing_pages`` say what it got)."""
    library = load_module()
    slot = board._ready_slot(_OPERATION)
    image = (ctypes.c_uint8 * _IMAGE_CAPACITY)()
    length = ctypes.c_uint32(0)
    missing = (ctypes.c_uint8 * _MOST_MISSING_PAGES)()
    missing_count = ctypes.c_uint32(0)
    powered = ctypes.c_uint8(0)
    message = ctypes.create_string_buffer(_MESSAGE_CAPACITY)
    result = library.BravikModule_ReadImage(slot, memory_device, diagnostics_device, _SUPPLY_BANK, image,
                                            _IMAGE_CAPACITY, ctypes.byref(length), missing,
                                            ctypes.byref(missing_count), ctypes.byref(powered), message,
                                            _MESSAGE_CAPACITY)
    detail = message.value.decode("ascii", "replace")
    if result not in (_READ_WHOLE, _READ_PARTIAL):
        board._reconnect_first = True  # an exchange may have failed: the next call starts afresh
        raise ModuleError(detail, slot)
    read = bytes(image[:length.value]), tuple(missing[:missing_count.value]), powered.value != 0
    if result == _READ_PARTIAL and not allow_partial:
        raise ModuleError(detail, slot, read[0], read[1])
    return read


def read_module(board: Board, memory_device: int = MEMORY_DEVICE, diagnostics_device: int = DIAGNOSTICS_DEVICE,
                *, allow_partial: bool = False) -> Module:
    """The module read through the board and decoded, with what the read found."""
    image, missing, powered = read_image(board, memory_device, diagnostics_device, allow_partial=allow_partial)
    module = replace(decode(image), missing_pages=missing, powered=powered)
    if powered or module.diagnostics is None:
        return module
    # No measurement: every value None, the lanes kept (as the CLI shows it), no flags.
    lanes = tuple(replace(lane, **{item.name: None for item in fields(lane)}) for lane in module.diagnostics.lanes)
    return replace(module, diagnostics=replace(module.diagnostics, temperature_c=None, supply_v=None, lanes=lanes),
                   flags=None)
