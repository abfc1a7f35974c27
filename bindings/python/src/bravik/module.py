"""The pluggable module in the board: its memory read through the board's I2C bus by the module
library's reader and decoded by its decoder (libBravikModule.so, BravikModule.dll) into typed
objects with the fields of the decoder's JSON.

The image has one of the layouts of docs/modules.md, those ``ethtool -m DEV raw on`` writes:
SFF-8472 A0h then A2h (512 bytes, or 256 without diagnostics); SFF-8636 the lower page then
pages 00h-03h (640); CMIS the lower page then pages 00h-02h (512), 00h-03h (640) or 00h, 01h,
02h, 10h, 11h (768); 256 bytes for a flat memory.
"""

from __future__ import annotations

import ctypes
import dataclasses
import json
import types
import typing
from dataclasses import dataclass, field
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
    tx_power_dbm: float | None = None
    rx_power_dbm: float | None = None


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
    tx_power_dbm: Limits | None = None
    rx_power_dbm: Limits | None = None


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
class LaneStatus:
    """A lane's signal flags (None where the module does not advertise them) and, CMIS only,
    its data path state ("activated", ...)."""

    tx_fault: bool | None
    tx_los: bool | None
    tx_cdr_lol: bool | None
    rx_los: bool | None
    rx_cdr_lol: bool | None
    data_path_state: str | None


@dataclass(frozen=True)
class Status:
    """SFF-8472 0xA2 byte 110, the status/control byte."""

    tx_disable: bool
    soft_tx_disable: bool
    rate_select_1: bool
    rate_select_0: bool
    soft_rate_select: bool
    tx_fault: bool
    rx_los: bool
    data_ready: bool


@dataclass(frozen=True)
class Power:
    power_class: int | None
    max_power_w: float | None
    low_power_mode: bool | None
    power_override: bool | None


@dataclass(frozen=True)
class DeviceTechnology:
    """SFF-8636 page 00h byte 147."""

    transmitter: str
    wavelength_control: bool
    cooled: bool
    apd_detector: bool
    tunable: bool


@dataclass(frozen=True)
class ModuleFlags:
    module_state_changed: bool
    module_firmware_fault: bool
    data_path_firmware_fault: bool


@dataclass(frozen=True)
class Application:
    """A CMIS application advertisement: SFF-8024 interface codes, lane counts, the lanes it
    may start at (bit n: lane n + 1)."""

    host_interface: int
    media_interface: int
    host_lane_count: int
    media_lane_count: int
    host_lane_assignment: int
    media_lane_assignment: int | None


@dataclass(frozen=True)
class Firmware:
    active: str
    inactive: str | None


@dataclass(frozen=True)
class Module:
    """A decoded module: every member of the decoder's JSON (docs/modules.md), None where the
    module has none or its standard has no such member. ``json`` is the decoder's text and
    ``image`` the bytes it decoded."""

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
    description: str | None = None
    checksums: dict[str, bool] | None = None
    lane_count: int | None = None
    calibration: str | None = None
    flat_memory: bool | None = None
    cmis_revision: str | None = None
    connector_name: str | None = None
    layout: str | None = None
    lane_status: tuple[LaneStatus, ...] = ()
    status: Status | None = None
    power: Power | None = None
    device_technology: DeviceTechnology | None = None
    media_interface_technology: int | None = None
    module_state: str | None = None
    module_flags: ModuleFlags | None = None
    media_type: int | None = None
    applications: tuple[Application, ...] | None = None
    firmware: Firmware | None = None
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


def _built(kind: Any, data: Any) -> Any:
    """`data` (the decoder's JSON) as the type `kind`: dataclasses member by member, tuples item
    by item, None as None."""
    if data is None:
        return None
    arguments = typing.get_args(kind)
    if typing.get_origin(kind) in (types.UnionType, typing.Union):
        return _built(next(argument for argument in arguments if argument is not type(None)), data)
    if typing.get_origin(kind) is tuple:
        return tuple(_built(arguments[0], item) for item in data)
    if dataclasses.is_dataclass(kind):
        hints = typing.get_type_hints(kind)
        return kind(**{item.name: _built(hints[item.name], data.get(item.name))
                       for item in dataclasses.fields(kind) if item.name in data})
    return data


def decode_json(image: bytes, missing_pages: tuple[int, ...] | None = None, powered: bool | None = None) -> str:
    """The decoder's JSON text for `image`: never fails; an image it cannot decode gives an
    object with "error". With `powered` (what a read through the board found, with its
    `missing_pages`), BravikModule_DecodeRead's text, as ``bravik module --json`` writes it."""
    library = load_module()
    source = (ctypes.c_uint8 * max(len(image), 1)).from_buffer_copy(image or b"\0")
    pages = bytes(missing_pages or ())
    missing = (ctypes.c_uint8 * max(len(pages), 1)).from_buffer_copy(pages or b"\0")
    capacity = _JSON_CAPACITY
    while True:
        text = ctypes.create_string_buffer(capacity)
        if powered is None:
            length = library.BravikModule_Decode(source, len(image), text, capacity)
        else:
            length = library.BravikModule_DecodeRead(source, len(image), missing, len(pages), int(powered), text,
                                                     capacity)
        if length < capacity:
            return text.value.decode("utf-8", "replace")
        capacity = length + 1


def decode(image: bytes, missing_pages: tuple[int, ...] | None = None, powered: bool | None = None) -> Module:
    """The typed description of `image` (and of what a read found, as decode_json takes it);
    raises ModuleError when the decoder cannot read it."""
    text = decode_json(image, missing_pages, powered)
    data = json.loads(text)
    if "error" in data:
        raise ModuleError(data["error"], image=bytes(image))
    return _built(Module, {**data, "json": text, "image": bytes(image)})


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
    # The decoder shows an unpowered module without measurements, as the CLI does.
    return decode(image, missing, powered)
