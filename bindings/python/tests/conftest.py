"""Fixtures: the package from this source tree, the library and the simulated board of a build.

The build folder is BRAVIK_BUILD_DIR (default: build/native of the repository). The library is
BRAVIK_LIBRARY when set, else the build's bin/libBravik.so; the board program is
BRAVIK_BOARD_PROGRAM when set, else the build's bin/bravik-board.
"""

from __future__ import annotations

import os
import queue
import re
import socket
import struct
import subprocess
import sys
import threading
from collections.abc import Iterator
from dataclasses import dataclass
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parent
PACKAGE_SOURCE = TESTS.parent / "src"
REPOSITORY = TESTS.parents[2]
BUILD = Path(os.environ.get("BRAVIK_BUILD_DIR", REPOSITORY / "build" / "native")).resolve()

sys.path.insert(0, str(PACKAGE_SOURCE))
os.environ.setdefault("BRAVIK_LIBRARY", str(BUILD / "bin" / "libBravik.so"))

import bravik  # noqa: E402  (after the path and the library are set)

LISTENING = re.compile(r"listening on 127\.0\.0\.1:(\d+)")
# Bounds of the waits for the board program; it starts and stops in milliseconds.
START_TIMEOUT_SECONDS = 20
STOP_TIMEOUT_SECONDS = 20


def board_program() -> Path:
    program = Path(os.environ.get("BRAVIK_BOARD_PROGRAM", BUILD / "bin" / "bravik-board"))
    if not program.is_file():
        pytest.fail(f"no board program at {program}: build the bravik-board target, or set "
                    f"BRAVIK_BOARD_PROGRAM or BRAVIK_BUILD_DIR")
    return program


def _first_line(process: subprocess.Popen[str], timeout: float) -> str:
    """The first stdout line of `process`, waited for at most `timeout` seconds."""
    lines: queue.Queue[str] = queue.Queue()
    assert process.stdout is not None
    stdout = process.stdout
    threading.Thread(target=lambda: lines.put(stdout.readline()), daemon=True).start()
    try:
        return lines.get(timeout=timeout)
    except queue.Empty:
        return ""


@dataclass
class BoardProcess:
    """A bravik-board program of its own, on a free port of 127.0.0.1."""

    process: subprocess.Popen[str]
    port: int

    @classmethod
    def start(cls, *flags: str) -> BoardProcess:
        process = subprocess.Popen([str(board_program()), "--port", "0", *flags],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        line = _first_line(process, START_TIMEOUT_SECONDS)
        match = LISTENING.fullmatch(line.strip())
        if match is None:
            cls._end(process)
            pytest.fail(f"the board program did not announce its port: {line!r}")
        return cls(process, int(match.group(1)))

    def stop(self) -> None:
        self._end(self.process)

    @staticmethod
    def _end(process: subprocess.Popen[str]) -> None:
        if process.poll() is None:
            process.terminate()  # SIGTERM to this PID: the program exits cleanly on it
            try:
                process.wait(timeout=STOP_TIMEOUT_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=STOP_TIMEOUT_SECONDS)
        if process.stdout is not None:
            process.stdout.close()


@pytest.fixture
def simulator() -> Iterator[BoardProcess]:
    """A freshly started simulated board, with its default state."""
    board = BoardProcess.start()
    try:
        yield board
    finally:
        board.stop()


@pytest.fixture
def board(simulator: BoardProcess) -> Iterator[bravik.Board]:
    """A Board connected to a fresh simulated board."""
    with bravik.Board("127.0.0.1", simulator.port) as connected:
        yield connected


@pytest.fixture
def library_file() -> Path:
    path = Path(os.environ["BRAVIK_LIBRARY"])
    if not path.is_file():
        pytest.fail(f"no library at {path}: build the Bravik target or set BRAVIK_LIBRARY")
    return path


FRAME_BYTES = 256


def read_frame(connection: socket.socket) -> bytes | None:
    """One whole request frame from `connection`; None once the library has closed it."""
    received = b""
    while len(received) < FRAME_BYTES:
        chunk = connection.recv(FRAME_BYTES - len(received))
        if not chunk:
            return None
        received += chunk
    return received


class LateReplyBoard:
    """A board that leaves the first request of its first connection unanswered and answers the
    second one on that connection with the reply the first would have had: a reply that comes
    late. Every later connection gets FRESH_WORD for each read."""

    STALE_WORD = 0x5151
    FRESH_WORD = 0x0F0F

    def __init__(self) -> None:
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.connections = 0
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def __enter__(self) -> LateReplyBoard:
        return self

    def __exit__(self, *_: object) -> None:
        self.listener.close()
        self.thread.join(timeout=STOP_TIMEOUT_SECONDS)

    def _serve(self) -> None:
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            with connection:
                first = self.connections == 1
                if first and not self._request(connection):
                    continue
                word = self.STALE_WORD if first else self.FRESH_WORD
                while self._request(connection):
                    connection.sendall(b"\xf0" + struct.pack("<H", word))

    @staticmethod
    def _request(connection: socket.socket) -> bool:
        return read_frame(connection) is not None
