#!/usr/bin/env python3
"""Checks the version resource of a Windows DLL: a 64-bit DLL whose fixed file and product
versions are VERSION.0, and whose string table names the product and its version.

    check_version_resource.py DLL VERSION      (VERSION such as 1.0.0)
"""

import struct
import sys
from pathlib import Path

FIXED_INFO_SIGNATURE = struct.pack("<I", 0xFEEF04BD)
MACHINE_X64 = 0x8664
STRINGS = {
    "ProductName": "Bravik",
    "OriginalFilename": "Bravik.dll",
    "CompanyName": "The Bravik developers",
}


def machine(image: bytes) -> int:
    pe_offset = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise SystemExit("not a PE image")
    return struct.unpack_from("<H", image, pe_offset + 4)[0]


def fixed_versions(image: bytes) -> tuple[tuple[int, ...], tuple[int, ...]]:
    """File and product version of VS_FIXEDFILEINFO, as four numbers each."""
    at = image.find(FIXED_INFO_SIGNATURE)
    if at < 0:
        raise SystemExit("no VS_FIXEDFILEINFO in the image")
    _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", image, at)

    def split(ms: int, ls: int) -> tuple[int, ...]:
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return split(file_ms, file_ls), split(product_ms, product_ls)


def string_value(image: bytes, key: str) -> str | None:
    """The value of `key` in the string table: UTF-16 text after the key and its padding."""
    at = image.find(key.encode("utf-16-le") + b"\0\0")
    if at < 0:
        return None
    at += 2 * (len(key) + 1)
    while image[at:at + 2] == b"\0\0":
        at += 2
    end = at
    while image[end:end + 2] != b"\0\0":
        end += 2
    return image[at:end].decode("utf-16-le")


def main() -> int:
    dll, version = Path(sys.argv[1]), sys.argv[2]
    image = dll.read_bytes()
    expected = tuple(int(part) for part in version.split(".")) + (0,)
    problems = []
    if machine(image) != MACHINE_X64:
        problems.append(f"machine 0x{machine(image):04X}, not x86-64")
    file_version, product_version = fixed_versions(image)
    if (file_version, product_version) != (expected, expected):
        problems.append(f"fixed versions {file_version} and {product_version}, not {expected}")
    for key, value in {**STRINGS, "FileVersion": version, "ProductVersion": version}.items():
        found = string_value(image, key)
        if found != value:
            problems.append(f"{key} is {found!r}, not {value!r}")
    if string_value(image, "FileDescription") in (None, ""):
        problems.append("no FileDescription")
    for problem in problems:
        print(f"{dll.name}: {problem}", file=sys.stderr)
    if not problems:
        print(f"{dll.name}: version resource {version} ({string_value(image, 'FileDescription')})")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
