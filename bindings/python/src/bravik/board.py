"""One board reached over one connection slot of the library."""

from __future__ import annotations

import ctypes
import socket
import threading
from collections.abc import Iterable
from ipaddress import IPv4Address
from types import TracebackType

from . import _checks
from ._library import load
from .errors import BravikError
from .module import DIAGNOSTICS_DEVICE, MEMORY_DEVICE, Module, read_image, read_module

# The board's network settings in bank 0: the register of octets 1 and 2, then that of octets 3
# and 4, each word with the earlier octet in its low byte.
_NETWORK_BANK = 0
_ADDRESS_REGISTERS = (4, 3)
_MASK_REGISTERS = (6, 5)
_GATEWAY_REGISTERS = (8, 7)

# Slots held by Board objects of this process. The library has one table of slots per process.
_slots_lock = threading.Lock()
_slots_in_use: set[int] = set()


def _reserve_slot(requested: int | None) -> int:
    with _slots_lock:
        if requested is None:
            free = next((s for s in range(_checks.SLOT_COUNT) if s not in _slots_in_use), None)
            if free is None:
                raise BravikError("Connect", f"all {_checks.SLOT_COUNT} slots are in use")
            requested = free
        elif requested in _slots_in_use:
            raise ValueError(f"slot {requested} is held by another Board")
        _slots_in_use.add(requested)
        return requested


def _release_slot(slot: int) -> None:
    with _slots_lock:
        _slots_in_use.discard(slot)


def _ipv4_text_of(host: str) -> bytes:
    """Dotted IPv4 text for `host`, looked up when it is a name: the library takes dotted text only."""
    try:
        return _checks.ipv4_text("host", host)
    except ValueError:
        pass
    try:
        found = socket.getaddrinfo(host, None, socket.AF_INET, socket.SOCK_STREAM)
    except (socket.gaierror, UnicodeError) as error:
        raise BravikError("Connect", f"cannot find the IPv4 address of {host!r}: {error}") from None
    return str(found[0][4][0]).encode("ascii")


def api_revision() -> int:
    """The interface revision of the loaded library (0x1000 for version 1.0): the major and
    minor version as its first two hex digits. Needs no board."""
    return int(load().GetAPIRev())


class Board:
    """A board at `host`:`port`, reached through a connection slot of its own.

    Used as a context manager it connects on entry and disconnects on exit::

        with bravik.Board("127.0.0.1", 5000) as board:
            print(board.read_vcc())

    `host` is dotted IPv4 text or a host name, which is looked up (as IPv4) on connecting. The
    slot is the lowest free one unless `slot` names one (0 to 1023). Readings come as floats,
    I2C data as bytes, network settings as text. A failed operation raises BravikError naming
    the library function; a wrong argument raises TypeError or ValueError before anything is
    sent. Every bank argument is 0 to 15 and defaults to 0.

    After an operation that failed at the board (no reply in time, a lost connection), the slot
    is connected again before its next exchange: a reply that arrives late for the failed call
    is then never taken as the reply to a later one, which the library alone cannot tell apart.
    """

    def __init__(self, host: str, port: int, *, slot: int | None = None) -> None:
        if not isinstance(host, str):
            raise TypeError(f"host must be dotted IPv4 text or a host name, not {type(host).__name__}")
        if not host:
            raise ValueError("host must be dotted IPv4 text or a host name, not the empty text")
        self.host = host
        self.port = _checks.tcp_port(port)
        self._requested_slot = None if slot is None else _checks.slot(slot)
        self._slot: int | None = None
        self._ip_text = b""
        self._reconnect_first = False
        self._slot_empty = False  # a reconnection failed: the slot holds no socket

    # -- Connection ------------------------------------------------------------------------

    @property
    def slot(self) -> int | None:
        """The slot held while connected, else None."""
        return self._slot

    @property
    def connected(self) -> bool:
        return self._slot is not None

    def connect(self) -> Board:
        """Takes a slot and connects it; raises BravikError("Connect") when the board cannot
        be reached, and then holds no slot."""
        if self._slot is not None:
            raise RuntimeError(f"{self!r} is already connected")
        self._ip_text = _ipv4_text_of(self.host)
        slot = _reserve_slot(self._requested_slot)
        if not self._open(slot):
            _release_slot(slot)
            raise BravikError("Connect", f"cannot reach {self.host}:{self.port}", slot)
        self._slot = slot
        self._reconnect_first = False
        return self

    def _open(self, slot: int) -> bool:
        library = load()
        if library.Connect(slot, self._ip_text, self.port):
            return True
        library.Disconnect(slot)  # a failed Connect leaves its socket in the slot
        return False

    def disconnect(self) -> None:
        """Closes the connection and gives the slot back; nothing when not connected."""
        slot, self._slot = self._slot, None
        if slot is None:
            return
        try:
            closed = self._slot_empty or load().Disconnect(slot)
        finally:
            _release_slot(slot)
        if not closed:
            raise BravikError("Disconnect", "the socket did not close cleanly", slot)

    close = disconnect

    def __enter__(self) -> Board:
        return self.connect()

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 traceback: TracebackType | None) -> None:
        try:
            self.disconnect()
        except BravikError:
            if kind is None:  # never hide the exception that ended the block
                raise

    def __repr__(self) -> str:
        state = f"slot {self._slot}" if self._slot is not None else "not connected"
        return f"Board({self.host!r}, {self.port}, {state})"

    def _ready_slot(self, operation: str) -> int:
        """The slot for the next exchange, connected again first when the last one failed."""
        if self._slot is None:
            raise BravikError(operation, f"{self!r} is not connected")
        if self._reconnect_first:
            if not self._slot_empty:
                load().Disconnect(self._slot)
            self._slot_empty = not self._open(self._slot)
            if self._slot_empty:
                raise BravikError("Connect", f"cannot reach {self.host}:{self.port} again", self._slot)
            self._reconnect_first = False
        return self._slot

    def _call(self, operation: str, *arguments: object, detail: str = "", function: str = "") -> None:
        """Calls the library function `function` (default: `operation`) on the slot; raises
        BravikError naming `operation` when it gives 0."""
        slot = self._ready_slot(operation)
        if not getattr(load(), function or operation)(slot, *arguments):
            self._reconnect_first = True
            no_reply = f"no valid reply from {self.host}:{self.port}"
            raise BravikError(operation, f"{detail}, {no_reply}" if detail else no_reply, slot)

    # -- Registers -------------------------------------------------------------------------

    def read_register(self, bank: int, register: int) -> int:
        """The 16-bit word of `register` (0 to 2047) in `bank`."""
        arguments = (_checks.bank(bank), _checks.register(register))
        word = ctypes.c_uint16()
        self._call("AccessBoardRegister", 0, *arguments, ctypes.byref(word),
                   detail=f"reading register {register} of bank {bank}")
        return word.value

    def write_register(self, bank: int, register: int, value: int) -> None:
        """Writes the 16-bit `value` to `register` (0 to 2047) in `bank`."""
        arguments = (_checks.bank(bank), _checks.register(register))
        word = ctypes.c_uint16(_checks.word("value", value))
        self._call("AccessBoardRegister", 1, *arguments, ctypes.byref(word),
                   detail=f"writing register {register} of bank {bank}")

    # -- Readings: volts for the rails, the board's own units for currents and temperature ---

    def _reading(self, operation: str, bank: int) -> float:
        checked_bank = _checks.bank(bank)
        value = ctypes.c_double()
        self._call(operation, checked_bank, ctypes.byref(value), detail=f"reading bank {bank}")
        return value.value

    def read_vcc(self, bank: int = 0) -> float:
        """VCC rail voltage in volts."""
        return self._reading("Get_VCC", bank)

    def read_vcc1(self, bank: int = 0) -> float:
        """VCC1 rail voltage in volts."""
        return self._reading("Get_VCC1", bank)

    def read_vcc_tx(self, bank: int = 0) -> float:
        """VCCTX rail voltage in volts."""
        return self._reading("Get_VCCTX", bank)

    def read_vcc_rx(self, bank: int = 0) -> float:
        """VCCRX rail voltage in volts."""
        return self._reading("Get_VCCRX", bank)

    def read_current_sense(self, bank: int = 0) -> float:
        """Current sense reading, unscaled."""
        return self._reading("GetCurrent_sens", bank)

    def read_current_vcc1(self, bank: int = 0) -> float:
        """VCC1 current, unscaled."""
        return self._reading("GetCurrent_sens_VCC1", bank)

    def read_current_vcc_tx(self, bank: int = 0) -> float:
        """VCCTX current, unscaled."""
        return self._reading("GetCurrent_sens_VCCTX", bank)

    def read_current_vcc_rx(self, bank: int = 0) -> float:
        """VCCRX current, unscaled."""
        return self._reading("GetCurrent_sens_VCCRX", bank)

    def read_temperature(self, bank: int = 0) -> float:
        """Temperature, unscaled."""
        return self._reading("Get_temperature", bank)

    # -- Settings --------------------------------------------------------------------------

    def read_port_setting(self, bank: int = 0) -> int:
        """The port setting word (register 2)."""
        checked_bank = _checks.bank(bank)
        word = ctypes.c_uint16()
        self._call("GetPort", checked_bank, ctypes.byref(word), detail=f"reading bank {bank}")
        return word.value

    def set_port_setting(self, value: int, bank: int = 0) -> None:
        """Writes the port setting word (register 2)."""
        arguments = (_checks.bank(bank), _checks.word("value", value))
        self._call("SetPort", *arguments, detail=f"writing bank {bank}")

    def set_power(self, value: int, bank: int = 0) -> None:
        """Writes the module supply setting word (register 53)."""
        arguments = (_checks.bank(bank), _checks.word("value", value))
        self._call("SetPower", *arguments, detail=f"writing bank {bank}")

    def set_module_vcc(self, value: float, bank: int = 0) -> None:
        """Writes the module supply setting (register 53) from a number: the word is the number
        itself, without a scale, so it must be whole (5.0 writes 5)."""
        arguments = (_checks.bank(bank), _checks.whole_word("value", value))
        self._call("Set_Module_VCC", *arguments, detail=f"writing bank {bank}")

    def set_vcc_noise_amplitude(self, value: int, bank: int = 0) -> None:
        """Writes the VCC noise amplitude word (register 57)."""
        arguments = (_checks.bank(bank), _checks.word("value", value))
        self._call("Set_VCC_noise_amplitude", *arguments, detail=f"writing bank {bank}")

    def set_vcc_noise_frequency(self, value: int, bank: int = 0) -> None:
        """Writes the 32-bit VCC noise frequency (registers 58 and 59)."""
        arguments = (_checks.bank(bank), _checks.uint32("value", value))
        self._call("Set_VCC_noise_frequency", *arguments, detail=f"writing bank {bank}")

    # -- EEPROM ----------------------------------------------------------------------------

    def read_eeprom(self, address: int, bank: int = 0) -> int:
        """The EEPROM byte at `address` (0 to 65535)."""
        arguments = (_checks.bank(bank), _checks.word("address", address))
        value = ctypes.c_uint8()
        self._call("EEPROM_Read", *arguments, ctypes.byref(value),
                   detail=f"reading address {address} of bank {bank}")
        return value.value

    def write_eeprom(self, address: int, value: int, bank: int = 0) -> None:
        """Writes one EEPROM byte at `address` (0 to 65535)."""
        arguments = (_checks.bank(bank), _checks.word("address", address), _checks.byte("value", value))
        self._call("EEPROM_Write", *arguments, detail=f"writing address {address} of bank {bank}")

    def read_eeprom_bytes(self, address: int, length: int, bank: int = 0) -> bytes:
        """`length` EEPROM bytes from `address`, one read each."""
        start = _checks.word("address", address)
        count = _checks.integer("length", length, 0, _checks.EEPROM_SIZE)
        _checks.span(start, count, _checks.EEPROM_SIZE)
        return bytes(self.read_eeprom(start + offset, bank) for offset in range(count))

    def write_eeprom_bytes(self, address: int, data: bytes | Iterable[int], bank: int = 0) -> None:
        """Writes `data` to the EEPROM from `address`, one write each."""
        start = _checks.word("address", address)
        checked = _checks.data("data", data, _checks.EEPROM_SIZE)
        _checks.span(start, len(checked), _checks.EEPROM_SIZE)
        _checks.bank(bank)
        for offset, value in enumerate(checked):
            self.write_eeprom(start + offset, value, bank)

    # -- I2C -------------------------------------------------------------------------------

    def i2c_read(self, count: int, *, prefix: int, header: int, opening: int = 1, closing: int = 1) -> bytes:
        """Reads `count` bytes (0 to 255) in one I2C frame. `prefix`, `header`, `opening` and
        `closing` are the frame's four caller bytes, which the board gives their meaning (on
        the simulated board: start offset, device address, start and stop). They are keyword
        arguments, so that no call can swap them."""
        arguments = (_checks.byte("prefix", prefix), _checks.byte("header", header))
        size = _checks.integer("count", count, 0, _checks.I2C_MAX_BYTES)
        ends = (_checks.byte("opening", opening), _checks.byte("closing", closing))
        buffer = (ctypes.c_uint8 * max(size, 1))()
        self._call("I2C_Read", *arguments, size, buffer, *ends, detail=f"reading {size} bytes")
        return bytes(buffer[:size])

    def i2c_write(self, data: bytes | Iterable[int], *, prefix: int, header: int,
                  opening: int = 1, closing: int = 1) -> None:
        """Writes `data` (1 to 255 bytes; the library sends it in segments of 64) with the
        frame's four caller bytes, as for `i2c_read`."""
        arguments = (_checks.byte("prefix", prefix), _checks.byte("header", header))
        checked = _checks.data("data", data, _checks.I2C_MAX_BYTES)
        if not checked:
            raise ValueError("data holds no bytes: an I2C write takes 1 to 255")
        ends = (_checks.byte("opening", opening), _checks.byte("closing", closing))
        buffer = (ctypes.c_uint8 * max(len(checked), 1)).from_buffer_copy(checked.ljust(1, b"\0"))
        self._call("I2C_Write", *arguments, buffer, len(checked), *ends,
                   detail=f"writing {len(checked)} bytes")

    # -- Network settings of the board (data only: never connected to) -------------------------

    def module_image(self, *, memory_device: int = MEMORY_DEVICE, diagnostics_device: int = DIAGNOSTICS_DEVICE,
                     allow_partial: bool = False) -> bytes:
        """The image of the pluggable module in the board, as ``ethtool -m DEV raw on`` writes
        it, read by the module library's reader (`memory_device` and `diagnostics_device` are
        the address bytes of its memories): page 00h selected first whatever a previous host
        left, every page confirmed. Raises bravik.ModuleError when no module answers, page 00h
        cannot be selected or an exchange fails, and when pages are missing unless
        `allow_partial` (the error's ``image`` and ``missing_pages`` say what was read)."""
        return read_image(self, _checks.byte("memory_device", memory_device),
                          _checks.byte("diagnostics_device", diagnostics_device), allow_partial=allow_partial)[0]

    def module(self, *, memory_device: int = MEMORY_DEVICE, diagnostics_device: int = DIAGNOSTICS_DEVICE,
               allow_partial: bool = False) -> Module:
        """The pluggable module in the board, read whole and decoded: identification,
        diagnostics, thresholds and flags as typed objects with the fields of the decoder's
        JSON (None where the module has none), ``missing_pages`` and ``powered`` from the read
        (an unpowered module has no diagnostics and flags). Raises bravik.ModuleError as
        `module_image` does, and when the decoder does not know the module (its ``image``
        keeps the bytes)."""
        return read_module(self, _checks.byte("memory_device", memory_device),
                           _checks.byte("diagnostics_device", diagnostics_device), allow_partial=allow_partial)

    def _read_address(self, operation: str, registers: tuple[int, int]) -> str:
        """The setting from its two register words. The library's readers (named by
        `operation`) write at most 15 bytes with the NUL, so they cannot give a text of 15
        characters such as 255.255.255.128 or 192.168.178.100; the words always can."""
        words = []
        for register in registers:
            word = ctypes.c_uint16()
            self._call(operation, 0, _NETWORK_BANK, register, ctypes.byref(word), function="AccessBoardRegister",
                       detail=f"reading register {register} of bank {_NETWORK_BANK}")
            words.append(word.value)
        first, second = words
        return f"{first & 0xFF}.{first >> 8}.{second & 0xFF}.{second >> 8}"

    def _set_address(self, operation: str, name: str, value: str | IPv4Address) -> None:
        text = _checks.ipv4_text(name, value)
        self._call(operation, text, detail=f"setting {text.decode('ascii')}")

    def read_ip_address(self) -> str:
        """The board's stored IPv4 address, as dotted text."""
        return self._read_address("readIPConfiguration", _ADDRESS_REGISTERS)

    def read_subnet_mask(self) -> str:
        """The board's stored subnet mask, as dotted text (255.255.255.128 as well)."""
        return self._read_address("readIPMask", _MASK_REGISTERS)

    def read_gateway(self) -> str:
        """The board's stored gateway, as dotted text."""
        return self._read_address("readGateway", _GATEWAY_REGISTERS)

    def set_ip_address(self, value: str | IPv4Address) -> None:
        """Stores the board's IPv4 address (dotted text or an IPv4Address)."""
        self._set_address("ChangeIPConfiguration", "address", value)

    def set_subnet_mask(self, value: str | IPv4Address) -> None:
        """Stores the board's subnet mask."""
        self._set_address("SetEthIPMask", "mask", value)

    def set_gateway(self, value: str | IPv4Address) -> None:
        """Stores the board's gateway."""
        self._set_address("SetEthIPGateway", "gateway", value)
