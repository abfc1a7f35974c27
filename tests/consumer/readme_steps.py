#!/usr/bin/env python3
"""The README's steps for an installation in a prefix, run exactly as written from an empty
environment (env -i), against the installed simulated board:

    readme_steps.py --build build/native [--readme README.md]

Takes the README's blocks by their tags: ```sh prefix (install and settings), ```cmake and ```c
(the project and program), ```sh cmake and ```sh pkg-config (building and running it), ```python
and ```sh wheel (the package in the prefix and the wheel in a virtual environment). Each runs in a shell that has
HOME and the PATH of a fresh account and nothing else. The prefix
/opt/bravik becomes a temporary folder and port 5000 the port the board prints; a command's
"# prints: TEXT" comment is what its output must hold.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

DOCUMENTED_PREFIX = "/opt/bravik"
DOCUMENTED_PORT = "5000"
BOUND_SECONDS = 300
FRESH_PATH = "/usr/local/bin:/usr/bin:/bin"
PRINTS = re.compile(r"#\s*prints:\s*(.+?)\s*$", re.MULTILINE)
PYTHON_PRINTS = "VCC 0.000 V, board address 192.168.1.100"


def blocks(readme):
    """{tag: text} of the fenced blocks, the tag being the words after the opening fence."""
    found = {}
    for match in re.finditer(r"^```([^\n`]+)\n(.*?)^```$", readme, re.MULTILINE | re.DOTALL):
        found.setdefault(match.group(1).strip(), match.group(2))
    return found


def run_in_empty_environment(script, work, home):
    """Runs `script` with bash in `work`, with nothing of this environment: HOME and the PATH of a
    fresh Debian account only."""
    result = subprocess.run(["env", "-i", f"HOME={home}", f"PATH={FRESH_PATH}", "/bin/bash", "--noprofile", "--norc", "-euo", "pipefail",
                             "-c", script], cwd=work, capture_output=True, text=True, timeout=BOUND_SECONDS)
    if result.returncode != 0:
        sys.exit(f"readme_steps: failed with status {result.returncode}:\n{script}\n"
                 f"--- output\n{result.stdout}\n--- errors\n{result.stderr}")
    return result.stdout


def expect(output, text, step):
    if text not in output:
        sys.exit(f"readme_steps: {step} does not print {text!r}; it printed:\n{output}")
    print(f"readme_steps: {step}: {text}")


class Board:
    """The installed bravik-board on a port the system picks, stopped by its PID."""

    def __init__(self, program):
        self.process = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, text=True,
                                        env={"HOME": os.environ.get("HOME", "/")})
        deadline = time.monotonic() + BOUND_SECONDS
        line = self.process.stdout.readline()
        match = re.match(r"listening on 127\.0\.0\.1:(\d+)$", line.strip())
        if not match or time.monotonic() > deadline:
            self.stop()
            sys.exit(f"readme_steps: {program} printed {line!r}")
        self.port = match.group(1)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the native build folder the README installs")
    parser.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "..", "..", "README.md"))
    arguments = parser.parse_args()
    with open(arguments.readme, encoding="utf-8") as readme_file:
        steps = blocks(readme_file.read())
    needed = ["sh prefix", "cmake", "c", "sh cmake", "sh pkg-config", "python", "sh wheel"]
    missing = [tag for tag in needed if tag not in steps]
    if missing:
        sys.exit(f"readme_steps: the README has no block {', '.join(missing)}")

    with tempfile.TemporaryDirectory() as work:
        prefix = os.path.join(work, "opt-bravik")
        home = os.path.join(work, "home")
        os.mkdir(home)
        # The README's paths are those of the checkout: build/native is the build given.
        os.mkdir(os.path.join(work, "build"))
        os.symlink(os.path.abspath(arguments.build), os.path.join(work, "build", "native"))
        settings = steps["sh prefix"].replace(DOCUMENTED_PREFIX, prefix)
        run_in_empty_environment(settings, work, home)

        board = Board(os.path.join(prefix, "bin", "bravik-board"))
        try:
            project = os.path.join(work, "status")
            os.mkdir(project)
            with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as cmake_file:
                cmake_file.write(steps["cmake"])
            with open(os.path.join(project, "status.c"), "w", encoding="utf-8") as c_file:
                c_file.write(steps["c"].replace(DOCUMENTED_PORT, board.port))
            with open(os.path.join(work, "status.py"), "w", encoding="utf-8") as python_file:
                python_file.write(steps["python"].replace(DOCUMENTED_PORT, board.port))

            for tag in ("sh cmake", "sh pkg-config"):
                output = run_in_empty_environment(f"{settings}\ncd status\n{steps[tag]}", work, home)
                for printed in PRINTS.findall(steps[tag]):
                    expect(output, printed, tag)
            # The package in the prefix, then the wheel in a fresh virtual environment of its own.
            expect(run_in_empty_environment(f"{settings}\npython3 status.py", work, home), PYTHON_PRINTS,
                   "python in the prefix")
            output = run_in_empty_environment(f"{steps['sh wheel']}\nvenv/bin/python status.py", work, home)
            expect(output, PYTHON_PRINTS, "python from the wheel")
            # The installed examples, built from an empty folder as their README says.
            examples = os.path.join(prefix, "share", "doc", "Bravik", "examples")
            os.mkdir(os.path.join(work, "examples"))
            output = run_in_empty_environment(
                f"cd examples\ncmake -S {shlex.quote(examples)} -B . -DCMAKE_PREFIX_PATH={shlex.quote(prefix)} >/dev/null\n"
                f"cmake --build . >/dev/null\n./status_c {board.port}\n./poll_boards {board.port} {board.port}",
                work, home)
            expect(output, "192.168.1.100", "the installed examples")
        finally:
            board.stop()
        tools = run_in_empty_environment(
            f"{settings}\nbravik --version && pkg-config --modversion bravik && python3 -m bravik plot --help", work, home)
        expect(tools, "bravik ", "bravik from the prefix")
        expect(tools, "usage:", "python3 -m bravik plot from the prefix")
    print("readme_steps: every step of the README ran as written")


if __name__ == "__main__":
    main()
