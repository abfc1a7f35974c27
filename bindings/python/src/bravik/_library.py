"""Finding and loading the shared library, with the C prototype of each of its functions.

The library is looked for, in this order:

1. ``BRAVIK_LIBRARY``: the path of the library file, or of the folder that holds it. When the
   variable is set, nothing else is tried, so that a wrong path is reported, not worked around.
2. The package folder: a copy of the library placed next to this file.
3. The library folder of the installation that holds the package: PREFIX/lib for a package in
   PREFIX/lib/python3/dist-packages/bravik, as the Linux archive installs it.
4. The system's search path: ``LD_LIBRARY_PATH`` and the linker's cache on Linux, ``PATH`` on
   Windows.

The module library (libBravikModule.so, BravikModule.dll), which ``Board.module`` uses, is looked
for the same way with ``BRAVIK_MODULE_LIBRARY``, and before the package folder beside the board
library that was found: a build and an installation keep the two together.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from collections.abc import Mapping
from pathlib import Path

from .errors import LibraryNotFoundError

LIBRARY_VARIABLE = "BRAVIK_LIBRARY"
MODULE_LIBRARY_VARIABLE = "BRAVIK_MODULE_LIBRARY"
BOARD_LIBRARY = "Bravik"
MODULE_LIBRARY = "BravikModule"
PACKAGE_FOLDER = Path(__file__).resolve().parent

_u8 = ctypes.c_uint8
_u16 = ctypes.c_uint16
_u32 = ctypes.c_uint32
_double_out = ctypes.POINTER(ctypes.c_double)
_text_in = ctypes.c_char_p
_text_out = ctypes.POINTER(ctypes.c_char)
_bytes = ctypes.POINTER(ctypes.c_uint8)

_READING = (_u8, (_u16, _u8, _double_out))
_WORD_SETTING = (_u8, (_u16, _u8, _u16))
_ADDRESS_SETTER = (_u8, (_u16, _text_in))
_ADDRESS_READER = (_u8, (_u16, _text_out))

# name: (result type, argument types), as in Bravik.h.
PROTOTYPES: dict[str, tuple[type, tuple[type, ...]]] = {
    "Connect": (_u8, (_u16, _text_in, _u16)),
    "Disconnect": (_u8, (_u16,)),
    "AccessBoardRegister": (_u8, (_u16, _u16, _u16, _u16, ctypes.POINTER(_u16))),
    "Get_VCC": _READING,
    "Get_VCC1": _READING,
    "Get_VCCTX": _READING,
    "Get_VCCRX": _READING,
    "GetCurrent_sens": _READING,
    "GetCurrent_sens_VCC1": _READING,
    "GetCurrent_sens_VCCTX": _READING,
    "GetCurrent_sens_VCCRX": _READING,
    "Get_temperature": _READING,
    "GetAPIRev": (_u32, ()),
    "SetPort": _WORD_SETTING,
    "GetPort": (_u8, (_u16, _u8, ctypes.POINTER(_u16))),
    "SetPower": _WORD_SETTING,
    "Set_Module_VCC": (_u8, (_u16, _u8, ctypes.c_float)),
    "Set_VCC_noise_amplitude": _WORD_SETTING,
    "Set_VCC_noise_frequency": (_u8, (_u16, _u8, _u32)),
    "EEPROM_Read": (_u8, (_u16, _u8, _u16, ctypes.POINTER(_u8))),
    "EEPROM_Write": (_u8, (_u16, _u8, _u16, _u8)),
    "I2C_Read": (_u8, (_u16, _u8, _u8, _u8, _bytes, _u8, _u8)),
    "I2C_Write": (_u8, (_u16, _u8, _u8, _bytes, _u8, _u8, _u8)),
    "ChangeIPConfiguration": _ADDRESS_SETTER,
    "SetEthIPMask": _ADDRESS_SETTER,
    "SetEthIPGateway": _ADDRESS_SETTER,
    "readIPConfiguration": _ADDRESS_READER,
    "readIPMask": _ADDRESS_READER,
    "readGateway": _ADDRESS_READER,
}


def library_file_names(platform: str = sys.platform, base: str = BOARD_LIBRARY) -> tuple[str, ...]:
    """The file names that the library `base` (Bravik, BravikModule) has on `platform` (a
    ``sys.platform`` value)."""
    if platform.startswith(("win", "cygwin", "msys")):
        return (f"{base}.dll",)
    if platform == "darwin":
        return (f"lib{base}.dylib", f"lib{base}.1.dylib")
    return (f"lib{base}.so", f"lib{base}.so.1")


def _in_folder(folder: Path, names: tuple[str, ...]) -> Path | None:
    for name in names:
        candidate = folder / name
        if candidate.is_file():
            return candidate
    return None


def _on_system_path(names: tuple[str, ...], platform: str, base: str) -> str | None:
    if platform.startswith("win"):
        # Python does not search PATH for DLLs loaded by name; find_library does.
        return ctypes.util.find_library(base)
    for name in reversed(names):  # the versioned name first: what a runtime package installs
        try:
            ctypes.CDLL(name)
        except OSError:
            continue
        return name
    return None


def locate(environ: Mapping[str, str] = os.environ, package_folder: Path = PACKAGE_FOLDER,
           platform: str = sys.platform, base: str = BOARD_LIBRARY) -> str:
    """The path (or, on the system path, the name) of the library that `load` (or, for
    BravikModule, `load_module`) would load."""
    names = library_file_names(platform, base)
    variable = LIBRARY_VARIABLE if base == BOARD_LIBRARY else MODULE_LIBRARY_VARIABLE
    configured = environ.get(variable)
    if configured:
        path = Path(configured)
        found = path if path.is_file() else (_in_folder(path, names) if path.is_dir() else None)
        if found is None:
            raise LibraryNotFoundError(
                f"{variable}={configured} is neither a library file nor a folder "
                f"holding {' or '.join(names)}")
        return str(found)
    if base != BOARD_LIBRARY:
        board = Path(locate(environ, package_folder, platform))
        found = _in_folder(board.parent, names) if board.is_file() else None
        if found is not None:
            return str(found)
    found = _in_folder(package_folder, names)
    if found is None and package_folder.parent.match("python3/dist-packages"):
        found = _in_folder(package_folder.parents[2], names)
    if found is not None:
        return str(found)
    on_path = _on_system_path(names, platform, base)
    if on_path is not None:
        return on_path
    raise LibraryNotFoundError(
        f"{' or '.join(names)} is not in {package_folder} nor on the system's library path; "
        f"set {LIBRARY_VARIABLE} to its path")


# The module decoder's functions, as in BravikModule.h.
MODULE_PROTOTYPES: dict[str, tuple[type, tuple[type, ...]]] = {
    "BravikModule_PlanRead": (ctypes.c_int32, (_bytes, _u32, _bytes, _u32, _bytes)),
    "BravikModule_ReadImage": (ctypes.c_int32, (_u16, _u8, _u8, _u8, _bytes, _u32, ctypes.POINTER(_u32), _bytes,
                                                ctypes.POINTER(_u32), _bytes, _text_out, _u32)),
    "BravikModule_ReadDiagnostics": (ctypes.c_int32, (_u16, _u8, _u8, _u8, _bytes, _u32, _bytes, _text_out, _u32)),
    "BravikModule_Decode": (_u32, (_bytes, _u32, _text_out, _u32)),
    "BravikModule_DecodeRead": (_u32, (_bytes, _u32, _bytes, _u32, _u8, _text_out, _u32)),
    "BravikModule_Version": (ctypes.c_char_p, ()),
}


def declare(library: ctypes.CDLL,
            prototypes: dict[str, tuple[type, tuple[type, ...]]] = PROTOTYPES) -> ctypes.CDLL:
    """Gives every function of `library` its C prototype."""
    for name, (result, arguments) in prototypes.items():
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError(f"{library._name} has no function {name}") from None
        function.restype = result
        function.argtypes = arguments
    return library


_lock = threading.Lock()
_loaded: dict[str, ctypes.CDLL] = {}


def _load(base: str, prototypes: dict[str, tuple[type, tuple[type, ...]]]) -> ctypes.CDLL:
    with _lock:
        if base not in _loaded:
            path = locate(base=base)
            try:
                # The functions are cdecl, the only convention of x86-64: CDLL on every system.
                library = ctypes.CDLL(path)
            except OSError as error:
                raise LibraryNotFoundError(f"{path} could not be loaded: {error}") from error
            _loaded[base] = declare(library, prototypes)
        return _loaded[base]


def load() -> ctypes.CDLL:
    """The board library, loaded on first use and kept for the process."""
    return _load(BOARD_LIBRARY, PROTOTYPES)


def load_module() -> ctypes.CDLL:
    """The module library, loaded on first use and kept for the process. The board library is
    loaded first: the module library's reader calls the board library, and must find the one
    whose slots this process connected."""
    load()
    return _load(MODULE_LIBRARY, MODULE_PROTOTYPES)
