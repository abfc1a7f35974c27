#!/usr/bin/env python3
"""The manual pages of the tools: groff renders them without a warning, and each names every
command and option that the tool's help shows, at every level.

    check_manual_pages.py PROGRAM PAGE [PROGRAM PAGE]...
"""
import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "manual"))
from make_manual import command_helps, help_text  # noqa: E402

RUN_BOUND_SECONDS = 60
OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*)")

pairs = []


def render(page, device):
    return subprocess.run(["groff", "-man", f"-T{device}", "-ww", "-P-c", "-P-b", "-P-u", page],
                          capture_output=True, text=True, timeout=RUN_BOUND_SECONDS)


class ManualPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for _, page in pairs:
            with self.subTest(page=page):
                result = render(page, "utf8")
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_pages_name_every_command_and_option_of_the_help(self):
        for program, page in pairs:
            text = render(page, "ascii").stdout
            tool = Path(program).stem
            helps = [([], help_text(program, []))] + command_helps(program)
            for path, help_ in helps:
                with self.subTest(tool=tool, command=" ".join(path)):
                    if path:
                        self.assertIn(f"{tool} {' '.join(path)}", text)
                    for option in set(OPTION.findall(help_)):
                        self.assertIn(option, text)
            self.assertRegex(text, rf"{tool} \d+\.\d+\.\d+")


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if not arguments or len(arguments) % 2:
        sys.exit(__doc__)
    pairs = list(zip(arguments[::2], arguments[1::2]))
    unittest.main(argv=[sys.argv[0]], verbosity=2)
