#!/usr/bin/env python3
"""Checks a built library's export table against the list of the boundary's functions.

For a DLL it also checks the import table: only Windows system DLLs (and those named with
--allowed-import, such as Bravik.dll for the module library), no compiler runtime.
"""
import argparse
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "ws2_32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll",
    "ntdll.dll", "ucrtbase.dll",
}
SYSTEM_DLL_PREFIXES = ("api-ms-win-",)


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def elf_exports(nm, library):
    names = set()
    for line in run([nm, "-D", "--defined-only", library]).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "TtWiu":
            names.add(parts[2])
    return names, []


def pe_tables(objdump, library):
    text = run([objdump, "-p", library])
    exports = set()
    section = re.search(r"\[Ordinal/Name Pointer\] Table\n(.*?)(?:\n\n|\Z)", text, re.S)
    if section:
        for line in section.group(1).splitlines():
            match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
            if match:
                exports.add(match.group(1))
    imports = re.findall(r"DLL Name:\s*(\S+)", text)
    return exports, imports


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--expected", required=True)
    tool = parser.add_mutually_exclusive_group(required=True)
    tool.add_argument("--nm")
    tool.add_argument("--objdump")
    parser.add_argument("--allowed-import", action="append", default=[], help="a DLL the library may import")
    args = parser.parse_args()

    with open(args.expected, encoding="ascii") as listing:
        expected = {line.strip() for line in listing if line.strip() and not line.startswith("#")}

    if args.nm:
        exports, imports = elf_exports(args.nm, args.library)
    else:
        exports, imports = pe_tables(args.objdump, args.library)

    failures = []
    if exports - expected:
        failures.append("exported but not part of the boundary: " + ", ".join(sorted(exports - expected)))
    if expected - exports:
        failures.append("missing from the export table: " + ", ".join(sorted(expected - exports)))
    allowed = SYSTEM_DLLS | {name.lower() for name in args.allowed_import}
    foreign = [name for name in imports
               if name.lower() not in allowed and not name.lower().startswith(SYSTEM_DLL_PREFIXES)]
    if foreign:
        failures.append("imports DLLs that are not part of Windows: " + ", ".join(foreign))

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(exports)} exports match the boundary" + (f"; imports: {', '.join(imports)}" if imports else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
