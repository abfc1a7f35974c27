#!/usr/bin/env python3
"""Runs an example program against a simulated board started for it.

    run_with_board.py [--emulator RUNNER] [--boards N] [--board-option=OPTION]... [--expect TEXT]...
                      BOARD_PROGRAM COMMAND...

Starts BOARD_PROGRAM --port 0 and the OPTIONs (N times with --boards N), waits (bounded) for each one's line
`listening on 127.0.0.1:PORT`, runs COMMAND with the PORTs appended, stops the boards by their
PIDs and exits with the example's status;
1 as well when a TEXT given with --expect is missing from the example's output. RUNNER (such
as a Wine wrapper) starts both programs when given.
"""

import argparse
import queue
import re
import subprocess
import sys
import threading

LISTENING = re.compile(r"listening on 127\.0\.0\.1:(\d+)")
START_TIMEOUT_SECONDS = 120  # a first start under Wine makes its prefix
EXAMPLE_TIMEOUT_SECONDS = 120
STOP_TIMEOUT_SECONDS = 30


def first_line(process: subprocess.Popen, timeout: float) -> str:
    lines: queue.Queue = queue.Queue()
    threading.Thread(target=lambda: lines.put(process.stdout.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        return ""


def stop(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=STOP_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=STOP_TIMEOUT_SECONDS)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--emulator", help="program that runs the board and the example")
    parser.add_argument("--expect", action="append", default=[], help="text the output must hold")
    parser.add_argument("--boards", type=int, default=1, help="number of boards to start")
    parser.add_argument("--board-option", action="append", default=[],
                        help="an option of the board program, such as --board-option=--module=qsfp-dd")
    parser.add_argument("board")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    runner = [arguments.emulator] if arguments.emulator else []

    boards = []
    try:
        ports = []
        for _ in range(arguments.boards):
            board = subprocess.Popen([*runner, arguments.board, "--port", "0", *arguments.board_option], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, text=True)
            boards.append(board)
            line = first_line(board, START_TIMEOUT_SECONDS)
            match = LISTENING.fullmatch(line.strip())
            if match is None:
                print(f"the board did not announce its port: {line!r}", file=sys.stderr)
                return 1
            ports.append(match.group(1))
        example = subprocess.run([*runner, *arguments.command, *ports], stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=EXAMPLE_TIMEOUT_SECONDS)
    finally:
        for board in boards:
            stop(board)

    sys.stdout.write(example.stdout)
    sys.stderr.write(example.stderr)
    missing = [text for text in arguments.expect if text not in example.stdout]
    for text in missing:
        print(f"missing from the output: {text!r}", file=sys.stderr)
    return example.returncode or (1 if missing else 0)


if __name__ == "__main__":
    sys.exit(main())
