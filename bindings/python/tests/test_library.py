"""Finding the library, and the C prototypes the package gives its functions."""

from __future__ import annotations

import ctypes
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from bravik import LibraryNotFoundError, _library
from conftest import PACKAGE_SOURCE, REPOSITORY

HEADER = REPOSITORY / "include" / "Bravik.h"
MODULE_HEADER = REPOSITORY / "module" / "include" / "BravikModule.h"
EXPORTED = REPOSITORY / "src" / "exported_functions.txt"
# The result type may be a pointer: "const char *".
PROTOTYPE = r"{}\s+((?:const\s+)?\w+(?:\s*\*)?)\s*(\w+)\s*\(([^)]*)\)\s*;"


def header_prototypes(header: Path = HEADER, macro: str = "BRAVIK_API") -> dict[str, tuple[str, list[tuple[str, str]]]]:
    """name: (result type, [(parameter type, parameter name)]) from Bravik.h (or the module
    decoder's header with its macro); pointer types are written like `const char *`."""
    prototypes = {}
    for result, name, parameters in re.findall(PROTOTYPE.format(macro), header.read_text()):
        result = re.sub(r"\s*\*$", " *", " ".join(result.split()))
        parsed = []
        for parameter in parameters.split(","):
            words = " ".join(parameter.split())
            if words in ("void", ""):
                continue
            match = re.fullmatch(r"(.*?)\s*(\*?)\s*(\w+)", words)
            assert match, parameter
            ctype = match.group(1) + (" *" if match.group(2) else "")
            parsed.append((ctype, match.group(3)))
        prototypes[name] = (result, parsed)
    return prototypes


def test_the_header_has_every_exported_function() -> None:
    exported = {line.strip() for line in EXPORTED.read_text().splitlines()
                if line.strip() and not line.startswith("#")}
    assert set(header_prototypes()) == exported
    assert set(_library.PROTOTYPES) == exported


def module_header_prototypes() -> dict[str, tuple[str, list[tuple[str, str]]]]:
    return header_prototypes(MODULE_HEADER, "BRAVIK_MODULE_API")


CTYPES_OF = {
    "int32_t": ctypes.c_int32,
    "uint8_t": ctypes.c_uint8,
    "uint16_t": ctypes.c_uint16,
    "uint32_t": ctypes.c_uint32,
    "float": ctypes.c_float,
    "double *": ctypes.POINTER(ctypes.c_double),
    "uint16_t *": ctypes.POINTER(ctypes.c_uint16),
    "uint32_t *": ctypes.POINTER(ctypes.c_uint32),
    "uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "const uint8_t *": ctypes.POINTER(ctypes.c_uint8),
    "const char *": ctypes.c_char_p,
    "char *": ctypes.POINTER(ctypes.c_char),
}


@pytest.mark.parametrize("name", sorted(header_prototypes()) + sorted(module_header_prototypes()))
def test_each_prototype_has_the_header_types(name: str) -> None:
    result, parameters = {**header_prototypes(), **module_header_prototypes()}[name]
    declared_result, declared_arguments = {**_library.PROTOTYPES, **_library.MODULE_PROTOTYPES}[name]
    assert declared_result is CTYPES_OF[result]
    assert list(declared_arguments) == [CTYPES_OF[ctype] for ctype, _ in parameters]


def test_the_library_variable_names_a_file_or_its_folder(library_file: Path, tmp_path: Path) -> None:
    empty = tmp_path / "empty"
    empty.mkdir()
    for configured in (library_file, library_file.parent):
        environ = {_library.LIBRARY_VARIABLE: str(configured)}
        assert Path(_library.locate(environ, package_folder=empty)) == library_file


def test_a_wrong_library_variable_is_reported_not_worked_around(library_file: Path, tmp_path: Path) -> None:
    wrong = tmp_path / "nowhere" / "libBravik.so"
    environ = {_library.LIBRARY_VARIABLE: str(wrong)}
    with pytest.raises(LibraryNotFoundError, match=re.escape(str(wrong))):
        _library.locate(environ, package_folder=library_file.parent)


def test_a_copy_in_the_package_folder_is_found(library_file: Path, tmp_path: Path) -> None:
    shutil.copy(library_file, tmp_path / library_file.name)
    assert Path(_library.locate({}, package_folder=tmp_path)) == tmp_path / library_file.name


def test_the_library_folder_of_an_installation_is_found(library_file: Path, tmp_path: Path) -> None:
    package = tmp_path / "lib" / "python3" / "dist-packages" / "bravik"
    package.mkdir(parents=True)
    shutil.copy(library_file, tmp_path / "lib" / "libBravik.so.1")
    assert Path(_library.locate({}, package_folder=package)) == tmp_path / "lib" / "libBravik.so.1"


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="the system search path of Linux")
def test_the_library_on_the_system_path_loads_by_name(library_file: Path, tmp_path: Path) -> None:
    """A fresh interpreter with no BRAVIK_LIBRARY and no copy in the package folder finds the
    library through LD_LIBRARY_PATH, as it would one installed in the system."""
    (tmp_path / library_file.name).symlink_to(library_file)
    (tmp_path / "libBravik.so.1").symlink_to(library_file)
    package = tmp_path / "site" / "bravik"
    shutil.copytree(PACKAGE_SOURCE / "bravik", package, ignore=shutil.ignore_patterns("*.so*", "__pycache__"))
    environ = {key: value for key, value in os.environ.items() if key != _library.LIBRARY_VARIABLE}
    environ.update(LD_LIBRARY_PATH=str(tmp_path), PYTHONPATH=str(package.parent))
    script = "import bravik, bravik._library as l; print(l.locate(), hex(bravik.api_revision()))"
    output = subprocess.run([sys.executable, "-c", script], env=environ, capture_output=True, text=True,
                            timeout=60, check=True).stdout.split()
    assert output == ["libBravik.so.1", "0x1000"]


@pytest.mark.parametrize("platform, names", [
    ("win32", ("Bravik.dll",)),
    ("linux", ("libBravik.so", "libBravik.so.1")),
])
def test_file_names_per_system(platform: str, names: tuple[str, ...]) -> None:
    assert _library.library_file_names(platform) == names
