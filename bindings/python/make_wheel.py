#!/usr/bin/env python3
"""Makes a platform wheel of the package that carries the shared library:

    make_wheel.py --library PATH/libBravik.so [--module-library PATH/libBravikModule.so]
                  --platform linux_x86_64 --output DIR
    make_wheel.py --library PATH/Bravik.dll [--module-library PATH/BravikModule.dll]
                  --platform win_amd64 --output DIR

The wheel (bravik-VERSION-py3-none-PLATFORM.whl) holds the package of src/bravik, the library
beside its modules (where the package looks first) and the metadata of pyproject.toml. It is
written here with zipfile, so that making it needs nothing from a package index, and it is the
same byte for byte from the same inputs. The file name of the library in the wheel is the one
the package looks for: libBravik.so or Bravik.dll, and beside it libBravikModule.so or
BravikModule.dll, the module decoder that Board.module() uses.
"""

from __future__ import annotations

import argparse
import base64
import hashlib
import sys
import tomllib
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
PACKAGE = HERE / "src" / "bravik"
# A fixed time for every entry: the same inputs give the same wheel.
ENTRY_TIME = (2020, 1, 1, 0, 0, 0)


def library_name(platform: str, base: str = "Bravik") -> str:
    """The file name of the library `base` on `platform`, a wheel platform tag such as
    linux_x86_64."""
    return f"{base}.dll" if platform.startswith("win") else f"lib{base}.so"


def version() -> str:
    namespace: dict[str, str] = {}
    exec((PACKAGE / "_version.py").read_text(), namespace)  # noqa: S102: our own one-line file
    return namespace["__version__"]


def metadata(project: dict, readme: str) -> str:
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version()}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}",
             f"License: {project['license']['text']}"]
    lines += [f"Author: {author['name']}" for author in project.get("authors", [])]
    lines += [f"Classifier: {classifier}" for classifier in project.get("classifiers", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {requirement}; extra == "{extra}"' for requirement in requirements]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + readme


def record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{name},sha256={digest},{len(data)}"


def make_wheel(library: Path, platform: str, output: Path, module_library: Path | None = None) -> Path:
    project = tomllib.loads((HERE / "pyproject.toml").read_text())["project"]
    name, number = project["name"], version()
    dist_info = f"{name}-{number}.dist-info"
    files: dict[str, bytes] = {}
    for source in sorted(PACKAGE.iterdir()):
        if source.suffix == ".py" or source.name == "py.typed":
            files[f"bravik/{source.name}"] = source.read_bytes()
    files[f"bravik/{library_name(platform)}"] = library.read_bytes()
    if module_library is not None:
        files[f"bravik/{library_name(platform, 'BravikModule')}"] = module_library.read_bytes()
    files[f"{dist_info}/METADATA"] = metadata(project, (HERE / "README.md").read_text()).encode("utf-8")
    files[f"{dist_info}/WHEEL"] = ("Wheel-Version: 1.0\nGenerator: bravik make_wheel.py\n"
                                   f"Root-Is-Purelib: false\nTag: py3-none-{platform}\n").encode("ascii")
    records = [record_line(entry, data) for entry, data in files.items()] + [f"{dist_info}/RECORD,,"]
    files[f"{dist_info}/RECORD"] = ("\n".join(records) + "\n").encode("utf-8")

    output.mkdir(parents=True, exist_ok=True)
    wheel = output / f"{name}-{number}-py3-none-{platform}.whl"
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, data in files.items():
            info = zipfile.ZipInfo(entry, ENTRY_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o755 if entry.endswith((".so", ".dll")) else 0o644) << 16
            archive.writestr(info, data)
    return wheel


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True, type=Path)
    parser.add_argument("--module-library", type=Path, help="the module decoder's library, carried beside")
    parser.add_argument("--platform", required=True, help="wheel platform tag: linux_x86_64, win_amd64")
    parser.add_argument("--output", required=True, type=Path)
    arguments = parser.parse_args()
    print(make_wheel(arguments.library, arguments.platform, arguments.output, arguments.module_library))
    return 0


if __name__ == "__main__":
    sys.exit(main())
