#!/usr/bin/env python3
"""Makes the manual page of a tool from its own --help and --version with help2man.

    make_manual.py --help2man PATH --program TOOL --name TEXT --include FILE --output PAGE.1

The page holds the tool's top-level help, a COMMANDS section with the help of every subcommand
(found in the "Subcommands:" lists of the help texts, level by level), and the hand-written
sections of the include file. PAGE.1.gz is written beside PAGE.1, compressed reproducibly.
"""

from __future__ import annotations

import argparse
import gzip
import subprocess
import sys
import tempfile
from pathlib import Path

RUN_BOUND_SECONDS = 60
SUBCOMMANDS_HEADING = "Subcommands:"


def help_text(program: str, path: list[str]) -> str:
    result = subprocess.run([program, *path, "--help"], capture_output=True, text=True, timeout=RUN_BOUND_SECONDS,
                            check=True)
    return result.stdout


def subcommands(text: str) -> list[str]:
    """The names listed under "Subcommands:" in a help text."""
    names = []
    listing = False
    for line in text.splitlines():
        if line.strip() == SUBCOMMANDS_HEADING:
            listing = True
        elif listing and line.startswith("  ") and not line.startswith("   "):
            names.append(line.split()[0])
        elif listing and line and not line.startswith(" "):
            listing = False
    return names


def command_helps(program: str) -> list[tuple[list[str], str]]:
    """([subcommand path], help text) of every subcommand, depth first."""
    found = []
    pending = [[name] for name in subcommands(help_text(program, []))]
    while pending:
        path = pending.pop(0)
        text = help_text(program, path)
        found.append((path, text))
        pending[:0] = [[*path, name] for name in subcommands(text)]
    return found


def roff_literal(text: str) -> str:
    """Text shown as it stands: backslashes escaped, no line read as a request."""
    lines = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e")
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def commands_section(tool: str, helps: list[tuple[list[str], str]]) -> str:
    parts = ["[COMMANDS]"]
    for path, text in helps:
        parts += [f'.SS "{tool} {" ".join(path)}"', ".nf", roff_literal(text), ".fi"]
    return "\n".join(parts) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--help2man", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True, help="the one-line description of the NAME section")
    parser.add_argument("--include", required=True, type=Path)
    parser.add_argument("--output", required=True, type=Path)
    arguments = parser.parse_args()

    tool = Path(arguments.program).stem
    helps = command_helps(arguments.program)
    with tempfile.TemporaryDirectory() as folder:
        includes = ["--include", str(arguments.include)]
        if helps:
            commands = Path(folder) / "commands.h2m"
            commands.write_text(commands_section(tool, helps), encoding="utf-8")
            includes += ["--include", str(commands)]
        subprocess.run([arguments.help2man, "--no-info", "--no-discard-stderr", "--section", "1",
                        "--name", arguments.name, *includes, "--output", str(arguments.output), arguments.program],
                       check=True, timeout=RUN_BOUND_SECONDS)
    page = arguments.output.read_bytes()
    with open(arguments.output.with_name(arguments.output.name + ".gz"), "wb") as packed:
        with gzip.GzipFile(filename="", mode="wb", fileobj=packed, compresslevel=9, mtime=0) as writer:
            writer.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
