"""The layer check: what it takes from the tables, what it flags, and the tree as it stands."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "scripts/lib/check_layers.py"

TABLE = textwrap.dedent("""\
    | Layer | Files | Owns |
    |---|---|---|
    | Top | `src/ops/` | operations |
    | Middle | `src/ops/access.{h,cpp}`, `map.h` | register access, taken out of the folder above |
    | Bottom | `src/net/` | sockets |
    """)


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class LayerCheck(unittest.TestCase):
    def tree(self, files, table=TABLE):
        folder = Path(tempfile.mkdtemp())
        self.addCleanup(subprocess.run, ["rm", "-rf", str(folder)])
        (folder / "docs").mkdir()
        (folder / "docs/architecture.md").write_text("# Layers\n\n" + table + "\nAfter the table.\n")
        for name, text in files.items():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            (folder / name).write_text(text)
        subprocess.run(["git", "init", "-q", str(folder)], check=True)
        subprocess.run(["git", "-C", str(folder), "add", "-A"], check=True)
        return folder

    def test_includes_downwards_and_of_unknown_headers_pass(self):
        root = self.tree({
            "src/ops/read.cpp": '#include "ops/access.h"\n#include "net/socket.h"\n#include <vector>\n#include "generated.h"\n',
            "src/ops/access.h": '#include "ops/map.h"\n',
            "src/ops/access.cpp": '#include "access.h"\n',
            "src/ops/map.h": "",
            "src/net/socket.h": "",
        })
        result = run_check(root)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_an_include_upwards_is_flagged_with_both_layers(self):
        cases = {
            "a bare name in the folder of the path before it": ("src/ops/map.h", '#include "ops/read.h"\n', "(Middle)", "(Top)"),
            "a folder's file": ("src/net/socket.h", '#include "ops/access.h"\n', "(Bottom)", "(Middle)"),
            "a path relative to the including file": ("src/net/socket.h", '#include "../ops/read.h"\n', "(Bottom)", "(Top)"),
        }
        for name, (path, text, own, theirs) in cases.items():
            with self.subTest(name):
                files = {"src/ops/read.h": "", "src/ops/access.h": "", "src/ops/access.cpp": "", "src/ops/map.h": "",
                         "src/net/socket.h": ""}
                files[path] = text
                result = run_check(self.tree(files))
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"{path} {own} includes", result.stdout)
                self.assertIn(theirs, result.stdout)

    def test_a_row_that_names_no_file_is_flagged(self):
        result = run_check(self.tree({"src/ops/read.h": "", "src/net/socket.h": ""}))
        self.assertEqual(result.returncode, 1)
        self.assertIn("`src/ops/access.h` names no file", result.stdout)

    def test_the_tree_holds_its_own_tables(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)


if __name__ == "__main__":
    unittest.main()
