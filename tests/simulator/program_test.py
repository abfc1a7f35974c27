#!/usr/bin/env python3
"""bravik-board end to end: it prints where it listens, answers requests, logs the frames,
applies fault flags, refuses a taken port and bad flags, carries the module it is told to (or
serves a dump of one from a file), and stops cleanly on SIGTERM."""
import os
import socket
import struct
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram, NotListening  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "bravik-board"
BOUND = 10  # seconds, for every wait


def register_frame(write, bank, reg, word=0):
    frame = bytearray(256)
    frame[0] = 0xF0
    frame[4:6] = struct.pack("<H", (0x8000 if write else 0) | bank << 11 | reg)
    frame[6:8] = struct.pack("<H", word)
    return bytes(frame)


def i2c_frame(device, offset, data=None, count=0):
    """A read of `count` bytes, or a write of `data`, at `offset` of `device`, opening and closing."""
    frame = bytearray(256)
    frame[0:2] = b"\xf1\x07"
    frame[2] = 0 if data is not None else 1
    frame[3] = frame[7] = len(data) if data is not None else count
    frame[4:7] = bytes([device, 1, 1])
    frame[8] = offset
    if data is not None:
        frame[9:9 + len(data)] = data
    return bytes(frame)


def receive(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


class Board(ListeningProgram):
    """The program as a child process on a port it picks, which it names in its first line."""

    def __init__(self, *flags):
        super().__init__([PROGRAM, *flags], start_bound=BOUND, stop_bound=BOUND)
        if self.printed != f"listening on 127.0.0.1:{self.port}\n":
            self.stop()
            raise AssertionError(f"first line: {self.printed!r}")

    def connect(self):
        connection = socket.create_connection(("127.0.0.1", self.port), timeout=BOUND)
        connection.settimeout(BOUND)
        return connection


def refused(*flags):
    """The exit status and the standard error of the program given `flags`, which must end
    without serving."""
    try:
        board = Board(*flags)
    except NotListening as failure:
        return failure.status, failure.errors
    board.stop()
    raise AssertionError(f"{PROGRAM} {' '.join(flags)} served on port {board.port}")


class Program(unittest.TestCase):
    def test_serves_logs_and_stops_on_sigterm(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "frames.log")
            board = Board("--port", "0", "--log", log)
            try:
                with board.connect() as connection:
                    connection.sendall(register_frame(True, 1, 7, 200))
                    self.assertEqual(receive(connection, 3)[1:], struct.pack("<H", 200))
                    connection.sendall(register_frame(False, 1, 7))
                    self.assertEqual(receive(connection, 3)[1:], struct.pack("<H", 200))
            finally:
                code = board.stop()
            self.assertEqual(code, 0)
            with open(log) as frames:
                text = frames.read()
            self.assertIn("register write bank 1 reg 7 word 0x00C8", text)
            self.assertIn("register read bank 1 reg 7", text)
            self.assertEqual(text.count(" -> "), 2, text)

    def test_fault_flags_reach_the_board(self):
        board = Board("--reply-delay", "100", "--drop-after", "1", "--log", "-")
        try:
            with board.connect() as connection:
                sent = time.monotonic()
                connection.sendall(register_frame(False, 0, 4))
                self.assertEqual(len(receive(connection, 3)), 3)
                self.assertGreaterEqual(time.monotonic() - sent, 0.1)
                self.assertEqual(connection.recv(1), b"", "closed after one reply")
        finally:
            code = board.stop()
        self.assertEqual(code, 0)
        self.assertIn("drop-after", board.errors)

    def test_taken_port_and_bad_flags_fail(self):
        first = Board()
        try:
            code, errors = refused("--port", str(first.port))
            self.assertEqual(code, 1)
            self.assertIn("cannot listen", errors)
        finally:
            first.stop()
        for flags in (["--reply-pieces", "0"], ["--port", "70000"], ["--no-such-flag"], ["--listen", "not-an-address"]):
            with self.subTest(flags=flags):
                code, _ = refused(*flags)
                self.assertNotEqual(code, 0)

    def test_forwards_to_another_board_with_the_faults(self):
        real = Board()
        try:
            with tempfile.TemporaryDirectory() as folder:
                log = os.path.join(folder, "frames.log")
                proxy = Board("--forward", f"127.0.0.1:{real.port}", "--silent-every", "2", "--log", log)
                try:
                    with proxy.connect() as connection:
                        connection.sendall(register_frame(True, 1, 7, 200))
                        self.assertEqual(receive(connection, 3)[1:], struct.pack("<H", 200))
                        connection.sendall(register_frame(False, 0, 4))
                        connection.settimeout(0.2)
                        with self.assertRaises(socket.timeout, msg="request 2 goes unanswered"):
                            connection.recv(3)
                        connection.settimeout(BOUND)
                        connection.sendall(register_frame(False, 1, 7))
                        self.assertEqual(receive(connection, 3)[1:], struct.pack("<H", 200))
                    with real.connect() as direct:
                        direct.sendall(register_frame(False, 1, 7))
                        self.assertEqual(receive(direct, 3)[1:], struct.pack("<H", 200), "written on the real board")
                finally:
                    code = proxy.stop()
                self.assertEqual(code, 0)
                with open(log) as frames:
                    text = frames.read()
                self.assertIn(f"forwarded to the board at 127.0.0.1:{real.port}", text)
                self.assertIn("#1 <- register write bank 1 reg 7 word 0x00C8", text)
                self.assertIn("#2 -> no reply (silent-every 2), the board's was 3 bytes", text)
                self.assertIn("#3 -> 3 bytes F0 C8 00", text)
        finally:
            real.stop()
        for target in ("127.0.0.1", "127.0.0.1:0", "127.0.0.1:port", ":5000"):
            with self.subTest(forward=target):
                code, errors = refused("--forward", target)
                self.assertNotEqual(code, 0)
                self.assertIn("--forward", errors)


class Module(unittest.TestCase):
    @staticmethod
    def read(connection, device, offset, count):
        connection.sendall(i2c_frame(device, offset, count=count))
        return receive(connection, count)

    def select(self, connection, page):
        connection.sendall(i2c_frame(0xA0, 127, data=bytes([page])))
        self.assertEqual(len(receive(connection, 1)), 1)

    def test_each_kind_answers_with_its_identifier(self):
        for flags, identifier, diagnostics in ((["--module", "sfp"], 0x03, True), ([], 0x03, True),
                                               (["--module", "sfp-external"], 0x03, True),
                                               (["--module", "qsfp28"], 0x11, False),
                                               (["--module", "qsfp-dd"], 0x18, False),
                                               (["--module", "none"], 0xFF, False)):
            with self.subTest(flags=flags):
                board = Board(*flags)
                try:
                    with board.connect() as connection:
                        self.assertEqual(self.read(connection, 0xA0, 0, 1), bytes([identifier]))
                        self.assertEqual(self.read(connection, 0xA2, 0, 2) != b"\xff\xff", diagnostics)
                finally:
                    code = board.stop()
                self.assertEqual(code, 0)

    def test_serves_a_dump_from_a_file_page_by_page(self):
        image = bytearray((index * 5 + index // 128) & 0xFF for index in range(640))
        image[0], image[2], image[127] = 0x11, 0, 0  # SFF-8636, paged, page 00h selected
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "module.bin")
            with open(path, "wb") as file:
                file.write(image)
            board = Board("--module-image", path)
            try:
                with board.connect() as connection:
                    self.assertEqual(self.read(connection, 0xA0, 0, 128) + self.read(connection, 0xA0, 128, 128),
                                     bytes(image[:256]))
                    for index, page in enumerate((0x01, 0x02, 0x03)):
                        self.select(connection, page)
                        start = (index + 2) * 128
                        self.assertEqual(self.read(connection, 0xA0, 128, 128), bytes(image[start:start + 128]))
            finally:
                code = board.stop()
            self.assertEqual(code, 0)

    def test_refuses_a_file_it_cannot_serve_in_one_line(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = {"short.bin": (bytes([0x03]) + bytes(299), "holds 300 bytes, but SFF-8472 images hold 256 or 512"),
                     "unknown.bin": (bytes([0x42]) + bytes(255), "identifier 0x42"),
                     "empty.bin": (b"", "the module image is empty"),
                     "large.bin": (bytes([0x18]) + bytes(5000), "larger than any module image")}
            for name, (content, reason) in cases.items():
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(content)
            cases["missing.bin"] = (None, "cannot open")
            for name, (_, reason) in cases.items():
                with self.subTest(file=name):
                    path = os.path.join(folder, name)
                    code, errors = refused("--module-image", path)
                    self.assertEqual(code, 2)
                    self.assertEqual(errors.count("\n"), 1, errors)
                    self.assertTrue(errors.startswith("bravik-board: --module-image"), errors)
                    self.assertIn(reason, errors)
        for flags in (["--module", "xfp"], ["--module", "qsfp28", "--module-image", "x.bin"]):
            with self.subTest(flags=flags):
                code, errors = refused(*flags)
                self.assertEqual(code, 2)
                self.assertIn("--module", errors.splitlines()[0])


if __name__ == "__main__":
    unittest.main()
