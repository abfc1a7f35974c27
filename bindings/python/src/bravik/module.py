"""The pluggable module in the board: its memory read through the board's I2C bus and decoded by
the module decoder's library (libBravikModule.so, BravikModule.dll) into typed objects with the
fields of the decoder's JSON.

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
    missing_pages: tuple[str, ...] = ()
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


class ModuleError(BravikError):
    """The module could not be read (no module answers, a page select did not take) or its
    image could not be decoded (an identifier the decoder does not know). ``image`` holds the
    bytes read when there are any."""

    def __init__(self, detail: str, slot: int | None = None, image: bytes = b"") -> None:
        super().__init__("reading the module", detail, slot)
        self.image = image

    def __reduce__(self):
        return (type(self), (self.detail, self.slot, self.image))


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
    return _built(Module, {**data, "json": text, "image": bytes(image)})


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
