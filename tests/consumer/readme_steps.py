#!/usr/bin/env python3
"""README.md's first page walked as a new user walks it: from a fresh clone of this repository
(its tracked files as they are now, uncommitted changes included), the commands it says to run
first, then its quick start exactly as written, each step in a shell with nothing of this
environment, against the simulated board the README starts:

    readme_steps.py [--readme README.md]

Takes the README's blocks by their tags: ```sh first (what to run first: scripts/demo), ```sh board
(the simulated board), ```sh prefix (install and settings), ```cmake and ```c (the project and
program), ```sh cmake and ```sh pkg-config (building and running it), ```python, ```sh wheel and
```sh plot (the package in the prefix, the wheel in a virtual environment, a monitor run drawn
there); then the installed examples as their README builds them. The prefix /opt/bravik becomes a
temporary folder and port 5000 the port the board prints; a command's "# prints: TEXT" comment is
what its output must hold.

Each step's shell has HOME and the PATH of a fresh account and nothing else, but for the settings
that make builds faster and change nothing they make (the job count, a compiler launcher such as
ccache and its configuration). The clone goes below build/ of this repository and is removed
afterwards.
"""
import argparse
import os
import queue
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
DOCUMENTED_PREFIX = "/opt/bravik"
DOCUMENTED_PORT = "5000"
# A build from nothing on a slow machine is the longest step by far.
FIRST_STEPS_BOUND_SECONDS = 3600
BOUND_SECONDS = 300
FRESH_PATH = "/usr/local/bin:/usr/bin:/bin"
PRINTS = re.compile(r"#\s*prints:\s*(.+?)\s*$", re.MULTILINE)
PYTHON_PRINTS = "VCC 0.000 V, board address 192.168.1.100"
# Settings that only make builds faster, passed on to the steps when set.
BUILD_SPEED_VARIABLES = ("CMAKE_BUILD_PARALLEL_LEVEL", "CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER")


def blocks(readme):
    """{tag: text} of the fenced blocks, the tag being the words after the opening fence."""
    found = {}
    for match in re.finditer(r"^```([^\n`]+)\n(.*?)^```$", readme, re.MULTILINE | re.DOTALL):
        found.setdefault(match.group(1).strip(), match.group(2))
    return found


def build_speed_environment():
    """The build-speed settings of this environment; ccache's configuration with them, which a
    fresh HOME would not find."""
    settings = {name: os.environ[name] for name in BUILD_SPEED_VARIABLES if name in os.environ}
    settings.update({name: value for name, value in os.environ.items() if name.startswith("CCACHE_")})
    ccache_config = Path.home() / ".config" / "ccache" / "ccache.conf"
    if "CCACHE_CONFIGPATH" not in settings and ccache_config.is_file():
        settings["CCACHE_CONFIGPATH"] = str(ccache_config)
    return settings


class Steps:
    """Runs the README's steps in the clone, each in a shell of its own with a fresh environment."""

    def __init__(self, clone, home):
        self.clone = clone
        self.environment = {"HOME": str(home), "PATH": FRESH_PATH, **build_speed_environment()}

    def command(self, script):
        return ["env", "-i", *(f"{name}={value}" for name, value in self.environment.items()),
                "/bin/bash", "--noprofile", "--norc", "-euo", "pipefail", "-c", script]

    def run(self, script, step, bound=BOUND_SECONDS):
        started = time.monotonic()
        result = subprocess.run(self.command(script), cwd=self.clone, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=bound)
        if result.returncode != 0:
            sys.exit(f"readme_steps: {step} failed with status {result.returncode}:\n{script}\n"
                     f"--- output\n{result.stdout[-8000:]}\n--- errors\n{result.stderr[-8000:]}")
        print(f"readme_steps: {step}: ran in {time.monotonic() - started:.0f} s")
        return result.stdout


def expect(output, text, step):
    if text not in output:
        sys.exit(f"readme_steps: {step} does not print {text!r}; it printed:\n{output}")
    print(f"readme_steps: {step}: {text}")


def fresh_clone(work):
    """A clone of this repository in `work`, with the uncommitted changes of its tracked files."""
    clone = work / "clone"
    subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(REPOSITORY), str(clone)], check=True)
    changes = subprocess.run(["git", "-C", str(REPOSITORY), "diff", "--binary", "HEAD"], check=True,
                             capture_output=True).stdout
    if changes:
        subprocess.run(["git", "-C", str(clone), "apply", "--whitespace=nowarn"], input=changes, check=True)
        print("readme_steps: the clone has the uncommitted changes of the tracked files too")
    return clone


def first_line(process, timeout):
    """The first stdout line of `process`, waited for at most `timeout` seconds ("" if none)."""
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(process.stdout.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout).strip()
    except queue.Empty:
        return ""


class Board:
    """The README's simulated board, its command run as written but on a port the system picks;
    stopped by its PID."""

    def __init__(self, steps, block):
        commands = [line for line in block.splitlines() if line.strip()]
        if len(commands) != 1 or f"--port {DOCUMENTED_PORT}" not in commands[0]:
            sys.exit(f"readme_steps: the board block is not one command with --port {DOCUMENTED_PORT}:\n{block}")
        command = commands[0].split("#", 1)[0].replace(f"--port {DOCUMENTED_PORT}", "--port 0")
        printed = PRINTS.findall(commands[0])
        self.process = subprocess.Popen(steps.command(f"exec {command}"), cwd=steps.clone, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True)
        line = first_line(self.process, BOUND_SECONDS)
        announced = re.escape(printed[0]).replace(DOCUMENTED_PORT, r"(\d+)") if printed else r".*:(\d+)"
        match = re.fullmatch(announced, line)
        if not match:
            self.stop()
            sys.exit(f"readme_steps: {command} printed {line!r}, not {printed}")
        self.port = match.group(1)
        print(f"readme_steps: the board block: {line}")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=BOUND_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", default=REPOSITORY / "README.md", type=Path)
    arguments = parser.parse_args()
    steps_of = blocks(arguments.readme.read_text(encoding="utf-8"))
    needed = ["sh first", "sh board", "sh prefix", "cmake", "c", "sh cmake", "sh pkg-config", "python", "sh wheel",
              "sh plot"]
    missing = [tag for tag in needed if tag not in steps_of]
    if missing:
        sys.exit(f"readme_steps: the README has no block {', '.join(missing)}")

    (REPOSITORY / "build").mkdir(exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="readme-steps.", dir=REPOSITORY / "build"))
    try:
        home = work / "home"
        home.mkdir()
        steps = Steps(fresh_clone(work), home)
        steps.run(steps_of["sh first"], "what the README says to run first", FIRST_STEPS_BOUND_SECONDS)
        prefix = work / "opt-bravik"
        settings = steps_of["sh prefix"].replace(DOCUMENTED_PREFIX, str(prefix))
        steps.run(settings, "installing into the prefix")

        board = Board(steps, steps_of["sh board"])
        try:
            walk_quick_start(steps, steps_of, settings, prefix, board.port)
        finally:
            board.stop()
        tools = steps.run(f"{settings}\nbravik --version && pkg-config --modversion bravik bravik-module && "
                          f"ls {shlex.quote(str(prefix))}/share/man/man1 && python3 -m bravik plot --help",
                          "the tools of the prefix")
        for text in ("bravik ", "bravik.1.gz", "bravik-board.1.gz", "usage:"):
            expect(tools, text, "the tools of the prefix")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("readme_steps: the README's first page ran as written, from a fresh clone")


def walk_quick_start(steps, steps_of, settings, prefix, port):
    clone = steps.clone
    project = clone / "status"
    project.mkdir()
    (project / "CMakeLists.txt").write_text(steps_of["cmake"], encoding="utf-8")
    (project / "status.c").write_text(steps_of["c"].replace(DOCUMENTED_PORT, port), encoding="utf-8")
    (clone / "status.py").write_text(steps_of["python"].replace(DOCUMENTED_PORT, port), encoding="utf-8")

    for tag in ("sh cmake", "sh pkg-config"):
        output = steps.run(f"{settings}\ncd status\n{steps_of[tag]}", tag)
        for printed in PRINTS.findall(steps_of[tag]):
            expect(output, printed, tag)
    # The package in the prefix, then the wheel in a fresh virtual environment of its own, and a
    # monitor run drawn there with Debian's Matplotlib.
    expect(steps.run(f"{settings}\npython3 status.py", "python in the prefix"), PYTHON_PRINTS,
           "python in the prefix")
    expect(steps.run(f"{steps_of['sh wheel']}\nvenv/bin/python status.py", "sh wheel"), PYTHON_PRINTS,
           "python from the wheel")
    plot = steps_of["sh plot"].replace(DOCUMENTED_PORT, port)
    output = steps.run(f"{settings}\n{plot}", "sh plot")
    for printed in PRINTS.findall(plot):
        expect(output, printed, "sh plot")
    if not (clone / "run.png").read_bytes().startswith(b"\x89PNG"):
        sys.exit("readme_steps: the plot block wrote no PNG picture")
    # The installed examples, built from an empty folder as their README says.
    examples = prefix / "share" / "doc" / "Bravik" / "examples"
    (clone / "examples-built").mkdir()
    output = steps.run(
        f"cd examples-built\ncmake -S {shlex.quote(str(examples))} -B . -DCMAKE_PREFIX_PATH={shlex.quote(str(prefix))}"
        f" >/dev/null\ncmake --build . >/dev/null\n./status_c {port}\n./poll_boards {port} {port}\n./module_c {port}",
        "the installed examples")
    expect(output, "192.168.1.100", "the installed examples")
    expect(output, '"type":"sff-8472"', "the installed module example")


if __name__ == "__main__":
    main()
