"""Argument checks made before any call into the library.

ctypes would silently keep the low bits of a number that does not fit its C type (a bank of 300
would become 44), and the library itself ignores bits it does not use (a bank of 16 is bank 0).
Every argument is therefore checked for its type and its exact range first: TypeError for the
wrong kind of value, ValueError for a value out of range.
"""

from __future__ import annotations

import ipaddress
import math
import operator
from collections.abc import Iterable
from numbers import Real

SLOT_COUNT = 1024
BANK_COUNT = 16
REGISTER_COUNT = 2048
WORD_MAX = 0xFFFF
BYTE_MAX = 0xFF
UINT32_MAX = 0xFFFF_FFFF
TCP_PORT_MAX = 0xFFFF
# I2C_Read and I2C_Write take their byte count as an 8-bit number.
I2C_MAX_BYTES = BYTE_MAX
EEPROM_SIZE = WORD_MAX + 1  # addresses are 16-bit words


def integer(name: str, value: object, low: int, high: int) -> int:
    """`value` as an int in low..high; any integer type but bool."""
    if isinstance(value, bool) or not hasattr(type(value), "__index__"):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    number = operator.index(value)  # type: ignore[arg-type]
    if not low <= number <= high:
        raise ValueError(f"{name} must be {low} to {high}, not {number}")
    return number


def slot(value: object) -> int:
    return integer("slot", value, 0, SLOT_COUNT - 1)


def bank(value: object) -> int:
    return integer("bank", value, 0, BANK_COUNT - 1)


def register(value: object) -> int:
    return integer("register", value, 0, REGISTER_COUNT - 1)


def word(name: str, value: object) -> int:
    return integer(name, value, 0, WORD_MAX)


def byte(name: str, value: object) -> int:
    return integer(name, value, 0, BYTE_MAX)


def uint32(name: str, value: object) -> int:
    return integer(name, value, 0, UINT32_MAX)


def tcp_port(value: object) -> int:
    return integer("port", value, 1, TCP_PORT_MAX)


def whole_word(name: str, value: object) -> float:
    """A real number that is a whole word, 0 to 65535: the library drops any fraction, so a
    fraction (3.3, meant as volts) is refused rather than silently written as 3."""
    if isinstance(value, bool) or not isinstance(value, Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    number = float(value)
    if not math.isfinite(number) or number != math.floor(number) or not 0 <= number <= WORD_MAX:
        raise ValueError(f"{name} must be a whole number from 0 to {WORD_MAX}, not {value!r}")
    return number


def data(name: str, value: object, max_length: int) -> bytes:
    """Bytes from a bytes-like object or an iterable of ints 0 to 255; never from a str."""
    if isinstance(value, str):
        raise TypeError(f"{name} must be bytes, not str (encode it first)")
    if isinstance(value, (bytes, bytearray, memoryview)):
        result = bytes(value)
    elif isinstance(value, Iterable):
        result = bytes(byte(f"{name} item", item) for item in value)
    else:
        raise TypeError(f"{name} must be bytes or an iterable of ints, not {type(value).__name__}")
    if len(result) > max_length:
        raise ValueError(f"{name} holds {len(result)} bytes, at most {max_length} fit")
    return result


def ipv4_text(name: str, value: object) -> bytes:
    """Dotted IPv4 text, four decimal fields 0 to 255, as the ASCII bytes the library takes."""
    if isinstance(value, ipaddress.IPv4Address):
        return str(value).encode("ascii")
    if not isinstance(value, str):
        raise TypeError(f"{name} must be dotted IPv4 text, not {type(value).__name__}")
    try:
        address = ipaddress.IPv4Address(value)
    except ValueError:
        raise ValueError(f"{name} must be dotted IPv4 text such as 192.168.1.100, not {value!r}") from None
    return str(address).encode("ascii")


def span(start: int, length: int, size: int) -> None:
    """Refuses a block of `length` items from `start` that would run past `size`."""
    if start + length > size:
        raise ValueError(f"{length} bytes from address {start} run past the end ({size})")
