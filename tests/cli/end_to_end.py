#!/usr/bin/env python3
"""The built bravik program end to end, as a user runs it: exit codes, error lines, output.

Runs against the built-in simulated board, against one bravik-board process where state must
carry from run to run, and against small boards of its own that fail in chosen ways. Everything
listens on 127.0.0.1 only. With --runner, every program runs through it (Wine for bravik.exe).
"""
import argparse
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402

LOOPBACK = "127.0.0.1"
RUN_BOUND_SECONDS = 60
READY_BOUND_SECONDS = 60
STOP_BOUND_SECONDS = 10
USAGE_EXIT = 2
BOARD_FAILURE_EXIT = 1

BUILT_IN_LINE = re.compile(
    r"^bravik: no --board given; using the built-in simulated board on 127\.0\.0\.1:(\d+), "
    r"its module supply on at 3300 mV$")
HEX_DUMP_LINE = re.compile(r"^([0-9a-f]{8}): ((?:[0-9a-f]{2,4} ?)*) *  (.*)$")

options = None  # set in main


def command(program, *arguments):
    return list(options.runner) + [program] + [str(argument) for argument in arguments]


def run_bravik(*arguments, board=None, env_board=None):
    """Runs bravik; `board` goes to --board, `env_board` to BRAVIK_BOARD."""
    env = dict(os.environ)
    env.pop("BRAVIK_BOARD", None)
    if env_board is not None:
        env["BRAVIK_BOARD"] = env_board
    prefix = ["--board", board] if board else []
    return subprocess.run(command(options.bravik, *prefix, *arguments), env=env, capture_output=True,
                          text=True, timeout=RUN_BOUND_SECONDS)


def lines(text):
    return [line for line in text.splitlines() if line]


def parse_hex_dump(text):
    """[(offset, bytes, shown text)] from hex dump lines; fails on any other line."""
    rows = []
    for line in text.splitlines():
        match = HEX_DUMP_LINE.match(line)
        if not match:
            raise AssertionError(f"not a hex dump line: {line!r}")
        rows.append((int(match.group(1), 16), bytes.fromhex(match.group(2)), match.group(3)))
    return rows


class BoardProgram(ListeningProgram):
    """One bravik-board process on a port the system picks, stopped by its PID."""

    def __init__(self, *flags, stderr=subprocess.DEVNULL):
        super().__init__(command(options.board_program, "--port", 0, *flags), start_bound=READY_BOUND_SECONDS,
                         stop_bound=STOP_BOUND_SECONDS, stderr=stderr)

    @property
    def address(self):
        return f"{LOOPBACK}:{self.port}"


class ClosingBoard:
    """Accepts every connection and closes it at once: every exchange fails."""

    def __init__(self):
        self.listener = socket.create_server((LOOPBACK, 0))
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            connection.close()

    @property
    def address(self):
        return f"{LOOPBACK}:{self.port}"

    def close(self):
        self.listener.close()


class FirstConnectionBoard(ClosingBoard):
    """Answers the first connection's first `replies` requests (every register word 0x0042),
    then closes it; closes every later connection at once."""

    REPLY = bytes([0xF0, 0x42, 0x00])

    def __init__(self, replies):
        self.replies = replies
        super().__init__()

    def _serve(self):
        first = True
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                for _ in range(self.replies if first else 0):
                    request = b""
                    while len(request) < 256:
                        chunk = connection.recv(256 - len(request))
                        if not chunk:
                            break
                        request += chunk
                    if len(request) < 256:
                        break
                    connection.sendall(self.REPLY)
            first = False


class CliTestCase(unittest.TestCase):
    def assertExit(self, result, code):
        self.assertEqual(result.returncode, code, f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}")


class Usage(CliTestCase):
    def test_help_exits_0_and_describes_the_commands(self):
        for arguments in (["--help"], ["reg", "--help"], ["i2c", "read", "--help"]):
            result = run_bravik(*arguments)
            self.assertExit(result, 0)
            self.assertIn("Usage: bravik", result.stdout)
        self.assertIn("monitor", run_bravik("--help").stdout)

    def test_bad_usage_exits_2_with_the_usage_and_sends_nothing(self):
        # A listening socket that no one should connect to: every case is refused before.
        listener = socket.create_server((LOOPBACK, 0))
        board = f"{LOOPBACK}:{listener.getsockname()[1]}"
        cases = [
            ([], "a command is required"),
            (["bogus"], "not expected: bogus"),
            (["reg"], "a command is required"),
            (["reg", "bogus", "0"], "not expected"),
            (["reg", "read", "16", "0"], "above the largest value, 15"),
            (["reg", "read", "0x10", "0"], "above the largest value, 15"),
            (["reg", "read", "0", "2048"], "above the largest value, 2047"),
            (["reg", "read", "0", "12z"], "not a number"),
            (["reg", "read", "0"], "REG is required"),
            (["reg", "write", "0", "53", "65536"], "above the largest value, 65535"),
            (["status", "--bank", "16"], "above the largest value, 15"),
            (["--slot", "1024", "status"], "above the largest value, 1023"),
            (["eeprom", "read", "65536"], "above the largest value, 65535"),
            (["eeprom", "write", "0", "256"], "above the largest value, 255"),
            (["eeprom", "dump", "--start", "65535", "--length", "2"], "beyond the last EEPROM address"),
            (["eeprom", "dump", "--length", "0"], "below the smallest value, 1"),
            (["i2c", "read", "--device", "0xA0", "--count", "256"], "above the largest value, 255"),
            (["i2c", "read", "--count", "1"], "--device"),
            (["i2c", "write", "--device", "0x1A0", "1"], "above the largest value, 255"),
            (["i2c", "write", "--device", "0xA0", "1", "0x100"], "above the largest value, 255"),
            (["i2c", "write", "--device", "0xA0", *(["1"] * 256)], "at most 255 bytes"),
            (["ip", "set"], "at least one"),
            (["ip", "set", "--address", "10.0.0"], "four fields"),
            (["ip", "set", "--mask", "255.255.255.256"], "above 255"),
            (["ip", "set", "--gateway", "10.0.0.01"], "leading zero"),
            (["ip", "set", "--address", "10.0.0.1", "--gateway", " 10.0.0.1"], "not a decimal number"),
            (["monitor", "--interval", "0"], "above 0 and at most 86400\n"),
            (["monitor", "--interval", "soon"], "seconds"),
        ]
        try:
            for arguments, message in cases:
                with self.subTest(arguments=" ".join(arguments[:8])):
                    result = run_bravik(*arguments, board=board)
                    self.assertExit(result, USAGE_EXIT)
                    self.assertTrue(result.stderr.startswith("bravik: "), result.stderr)
                    # A message that ends in a newline ends the first line.
                    self.assertIn(message, result.stderr.splitlines()[0] + "\n")
                    self.assertIn("Usage: bravik", result.stderr)
                    self.assertEqual(result.stdout, "")
            listener.setblocking(False)
            with self.assertRaises(BlockingIOError, msg="a refused command connected to the board"):
                listener.accept()
        finally:
            listener.close()

    def test_both_tools_tell_their_version_and_refuse_bad_usage_alike(self):
        for program in (options.bravik, options.board_program):
            name = "bravik-board" if program == options.board_program else "bravik"
            with self.subTest(program=name):
                result = subprocess.run(command(program, "--version"), capture_output=True, text=True,
                                        timeout=RUN_BOUND_SECONDS)
                self.assertExit(result, 0)
                self.assertRegex(result.stdout, rf"^{name} \d+\.\d+\.\d+\n$")
        # The first line of each, whole: the same checks as bravik's, one line for one value.
        cases = [
            (["--port", "x"], "--port: 'x' is not a number (decimal, or hexadecimal after 0x)"),
            (["--port", "65536"], "--port: '65536' is above the largest value, 65535"),
            (["--reply-delay", "1.5"], "--reply-delay: '1.5' is not a number (decimal, or hexadecimal after 0x)"),
            (["--reply-pieces", "0"], "--reply-pieces: '0' is below the smallest value, 1"),
            (["--forward", "127.0.0.1"], None),
            (["--bogus"], None),
            (["extra"], None),
        ]
        for arguments, first_line in cases:
            with self.subTest(arguments=" ".join(arguments)):
                result = subprocess.run(command(options.board_program, *arguments), capture_output=True, text=True,
                                        timeout=RUN_BOUND_SECONDS)
                self.assertExit(result, USAGE_EXIT)
                self.assertRegex(result.stderr, r"^bravik-board: \S.*\n\n")
                if first_line:
                    self.assertEqual(result.stderr.splitlines()[0], f"bravik-board: {first_line}")
                self.assertIn("Usage: bravik-board", result.stderr)
                self.assertEqual(result.stdout, "")
        # Each option's form once in the help, numbers with their range.
        help_text = subprocess.run(command(options.board_program, "--help"), capture_output=True, text=True,
                                   timeout=RUN_BOUND_SECONDS).stdout
        self.assertIn("--forward HOST:PORT ", help_text)
        self.assertNotIn("HOST:PORT:HOST:PORT", help_text)
        self.assertIn("--reply-pieces N:1..1024", help_text)
        self.assertIn("--port N:0..65535=0", help_text)

    def test_a_malformed_board_is_bad_usage_from_the_option_and_the_environment(self):
        for board, env_board in (("127.0.0.1", None), ("127.0.0.1:0", None), (None, "300.0.0.1:5025")):
            result = run_bravik("status", board=board, env_board=env_board)
            self.assertExit(result, USAGE_EXIT)
            self.assertIn("--board", result.stderr.splitlines()[0])
            self.assertIn("--board HOST:PORT", result.stderr, "the usage shown names the option")
        # An empty variable is no board at all: not the built-in board, quietly.
        result = run_bravik("status", env_board="")
        self.assertExit(result, USAGE_EXIT)
        self.assertEqual(result.stderr.splitlines()[0], "bravik: BRAVIK_BOARD: is set but empty: set it to "
                                                        "HOST:PORT, or unset it for the built-in simulated board")
        self.assertEqual(result.stdout, "")


class BuiltInBoard(CliTestCase):
    def test_status_says_which_board_it_started_and_reports_every_reading(self):
        result = run_bravik("status")
        self.assertExit(result, 0)
        stderr = lines(result.stderr)
        self.assertEqual(len(stderr), 1, result.stderr)
        match = BUILT_IN_LINE.match(stderr[0])
        self.assertIsNotNone(match, stderr[0])
        output = result.stdout
        self.assertIn(f"Board 127.0.0.1:{match.group(1)} (slot 0), bank 0", output)
        for label in ("API revision", "VCC ", "VCC1 ", "VCCTX ", "VCCRX ", "Current sense", "VCC1 current",
                      "VCCTX current", "VCCRX current", "Temperature", "Port setting", "IP address",
                      "Subnet mask", "Gateway"):
            self.assertIn(label, output)
        self.assertRegex(output, r"API revision +0x1000\n")

    def test_status_json_is_one_object_with_every_value(self):
        result = run_bravik("status", "--json", "--bank", "7", "--slot", "1023")
        self.assertExit(result, 0)
        self.assertEqual(len(result.stdout.splitlines()), 1)
        status = json.loads(result.stdout)
        port = BUILT_IN_LINE.match(result.stderr.strip()).group(1)
        self.assertEqual(status["board"], f"127.0.0.1:{port}")
        self.assertEqual((status["slot"], status["bank"], status["revision"]), (1023, 7, "0x1000"))
        self.assertEqual(set(status["voltages"]), {"vcc", "vcc1", "vcctx", "vccrx"})
        self.assertEqual(set(status["unscaled"]),
                         {"current_sense", "vcc1_current", "vcctx_current", "vccrx_current", "temperature"})
        for value in list(status["voltages"].values()) + list(status["unscaled"].values()):
            self.assertIsInstance(value, (int, float))
        self.assertIsInstance(status["port"], int)
        for key in ("address", "mask", "gateway"):
            self.assertRegex(status["network"][key], r"^\d+\.\d+\.\d+\.\d+$")

    def test_its_module_is_powered_as_the_notice_says(self):
        supply = run_bravik("reg", "read", "0", "53")
        self.assertExit(supply, 0)
        self.assertEqual(supply.stdout, "bank 0, register 53: 3300 (0x0CE4)\n")
        module = run_bravik("module", "--json")
        self.assertExit(module, 0)
        self.assertAlmostEqual(json.loads(module.stdout)["diagnostics"]["supply_v"], 3.3, delta=0.05)

    def test_each_run_has_a_board_of_its_own(self):
        self.assertExit(run_bravik("reg", "write", "0", "200", "0x1234"), 0)
        read = run_bravik("reg", "read", "0", "200")
        self.assertExit(read, 0)
        self.assertEqual(read.stdout, "bank 0, register 200: 0 (0x0000)\n")


class SharedBoard(CliTestCase):
    """One bravik-board for the class: state carries from one run to the next."""

    @classmethod
    def setUpClass(cls):
        cls.board = BoardProgram()

    @classmethod
    def tearDownClass(cls):
        cls.board.stop()

    def bravik(self, *arguments, expect=0):
        result = run_bravik(*arguments, board=self.board.address)
        if expect is not None:
            self.assertExit(result, expect)
        if expect == 0:
            self.assertEqual(result.stderr, "", "a named board needs no note on stderr")
        return result

    def status(self, *arguments):
        return json.loads(self.bravik("status", "--json", *arguments).stdout)

    def test_register_words_in_decimal_and_hex(self):
        self.assertEqual(self.bravik("reg", "write", "0x3", "0x7FF", "0xBEEF").stdout,
                         "bank 3, register 2047 <- 48879 (0xBEEF)\n")
        self.assertEqual(self.bravik("reg", "read", "3", "2047").stdout, "bank 3, register 2047: 48879 (0xBEEF)\n")
        # A leading zero is decimal.
        self.bravik("reg", "write", "3", "010", "0100")
        self.assertEqual(self.bravik("reg", "read", "3", "10").stdout, "bank 3, register 10: 100 (0x0064)\n")

    def test_module_supply_shows_in_the_voltage_readings(self):
        self.bravik("reg", "write", "4", "53", "3300")
        voltages = self.status("--bank", "4")["voltages"]
        self.assertAlmostEqual(voltages["vcc"], 3.3, delta=1 / 256)
        self.assertEqual(voltages["vcc"] * 256, int(voltages["vcc"] * 256), "volts are whole 1/256 steps")
        shown = re.search(r"\nVCC +(\d+\.\d{4})  V\n", self.bravik("status", "--bank", "4").stdout)
        self.assertIsNotNone(shown, "VCC in volts with four decimals")
        self.assertAlmostEqual(float(shown.group(1)), voltages["vcc"], places=4)
        self.bravik("reg", "write", "4", "53", "0")
        self.assertEqual(self.status("--bank", "4")["voltages"]["vcc"], 0)

    def test_port_setting_in_status(self):
        self.bravik("reg", "write", "5", "2", "0xFFFF")
        self.assertEqual(self.status("--bank", "5")["port"], 65535)

    def test_eeprom_byte_written_reads_back_in_its_bank_only(self):
        self.assertEqual(self.bravik("eeprom", "write", "0x1234", "0x5A", "--bank", "6").stdout,
                         "bank 6, EEPROM 0x1234 <- 90 (0x5A)\n")
        self.assertEqual(self.bravik("eeprom", "--bank", "6", "read", "4660").stdout,
                         "bank 6, EEPROM 0x1234: 90 (0x5A)\n")
        self.assertNotIn("(0x5A)", self.bravik("eeprom", "read", "0x1234", "--bank", "7").stdout)

    def test_eeprom_dump_matches_byte_reads(self):
        for offset, byte in enumerate(b"Hello\x00\x7f~"):
            self.bravik("eeprom", "write", 0x2000 + offset, byte, "--bank", "8")
        rows = parse_hex_dump(self.bravik("eeprom", "dump", "--start", "0x1ff8", "--length", "40",
                                          "--bank", "8").stdout)
        self.assertEqual([offset for offset, _, _ in rows], [0x1FF8, 0x2008, 0x2018])
        self.assertEqual([len(data) for _, data, _ in rows], [16, 16, 8])
        dumped = b"".join(data for _, data, _ in rows)
        self.assertEqual(dumped[8:16], b"Hello\x00\x7f~")
        self.assertEqual(rows[0][2][8:], "Hello..~")
        for _, data, shown in rows:
            self.assertEqual(shown, "".join(chr(b) if 0x20 <= b <= 0x7E else "." for b in data))

    def test_eeprom_dump_defaults_to_256_bytes_from_0(self):
        rows = parse_hex_dump(self.bravik("eeprom", "dump").stdout)
        self.assertEqual((rows[0][0], rows[-1][0], len(rows)), (0, 0xF0, 16))

    def test_i2c_write_then_read_back_as_a_hex_dump(self):
        self.assertEqual(self.bravik("i2c", "write", "--device", "0xA2", "--offset", "0x80", "1", "0x22", "255").stdout,
                         "I2C device 0xA2, offset 0x80 <- 3 bytes\n")
        rows = parse_hex_dump(self.bravik("i2c", "read", "--header", "0xA2", "--prefix", "0x80", "--count", "3").stdout)
        self.assertEqual(rows, [(0x80, bytes([1, 0x22, 255]), '.".')])

    def test_i2c_opening_0_continues_where_the_last_transfer_stopped(self):
        self.bravik("i2c", "write", "--device", "0xA2", "--offset", "0x40", "10", "11", "12", "13")
        self.bravik("i2c", "read", "--device", "0xA2", "--offset", "0x40", "--count", "2")
        rows = parse_hex_dump(self.bravik("i2c", "read", "--device", "0xA2", "--offset", "0x00", "--opening", "0",
                                          "--count", "2").stdout)
        self.assertEqual(rows[0][1], bytes([12, 13]))

    def test_i2c_read_of_no_bytes_still_succeeds(self):
        self.assertEqual(self.bravik("i2c", "read", "--device", "0xA0", "--count", "0").stdout,
                         "I2C device 0xA0, offset 0x00: 0 bytes read\n")

    def test_i2c_read_where_no_device_answers_warns(self):
        result = self.bravik("i2c", "read", "--device", "0x50", "--count", "4", expect=None)
        self.assertExit(result, 0)
        self.assertEqual(parse_hex_dump(result.stdout)[0][1], b"\xff" * 4)
        self.assertEqual(result.stderr, "bravik: warning: every byte read is 0xFF, as when no device answers at 0x50\n")

    def test_i2c_identification_bytes(self):
        rows = parse_hex_dump(self.bravik("i2c", "read", "--device", "0xA0", "--count", "32").stdout)
        self.assertEqual([(offset, len(data)) for offset, data, _ in rows], [(0, 16), (0x10, 16)])
        self.assertNotEqual(rows[0][1], b"\xff" * 16, "no device answered")

    def test_network_settings_set_and_shown_including_sixteen_character_masks(self):
        self.assertEqual(self.bravik("ip", "set", "--address", "10.1.2.3", "--mask", "255.255.255.128",
                                     "--gateway", "10.1.2.1").stdout,
                         "IP address set to 10.1.2.3\nSubnet mask set to 255.255.255.128\nGateway set to 10.1.2.1\n")
        self.assertEqual(self.bravik("ip", "show").stdout,
                         "IP address   10.1.2.3\nSubnet mask  255.255.255.128\nGateway      10.1.2.1\n")
        self.bravik("ip", "set", "--gateway", "10.1.2.254")
        self.assertEqual(self.status()["network"],
                         {"address": "10.1.2.3", "mask": "255.255.255.128", "gateway": "10.1.2.254"})

    def test_board_from_the_environment(self):
        result = run_bravik("status", "--json", env_board=self.board.address)
        self.assertExit(result, 0)
        self.assertEqual(result.stderr, "")
        self.assertEqual(json.loads(result.stdout)["board"], self.board.address)

    def test_monitor_prints_a_line_a_sample_when_not_on_a_terminal(self):
        output = lines(self.bravik("monitor", "--count", "3", "--interval", "0.05").stdout)
        self.assertEqual(len(output), 4, output)
        self.assertTrue(output[0].startswith("Time (UTC)"))
        for line in output[1:]:
            self.assertRegex(line, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z( +\d+(\.\d{4})?){9}$")

    def test_monitor_logs_csv_to_a_file(self):
        self.bravik("reg", "write", "9", "53", "5000")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.csv")
            self.bravik("monitor", "--count", "3", "--interval", "0.05", "--csv", path, "--bank", "9")
            with open(path, encoding="ascii") as log:
                rows = [line.split(",") for line in log.read().splitlines()]
        self.assertEqual(rows[0], ["timestamp", "vcc", "vcc1", "vcctx", "vccrx", "current_sense", "vcc1_current",
                                   "vcctx_current", "vccrx_current", "temperature"])
        self.assertEqual(len(rows), 4)
        stamps = [row[0] for row in rows[1:]]
        self.assertEqual(stamps, sorted(stamps))
        for row in rows[1:]:
            self.assertEqual(len(row), 10)
            self.assertAlmostEqual(float(row[1]), 5.0, delta=1 / 256)

    def test_monitor_csv_on_standard_output(self):
        output = lines(self.bravik("monitor", "--count", "2", "--interval", "0.05", "--csv", "-").stdout)
        self.assertEqual(len(output), 3)
        self.assertTrue(output[0].startswith("timestamp,vcc,"))

    def test_monitor_runs_until_ctrl_c_and_leaves_a_complete_log(self):
        if options.runner:
            self.skipTest("a Ctrl-C reaches a program under Wine in its own way")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.csv")
            process = subprocess.Popen(command(options.bravik, "--board", self.board.address, "monitor", "--count",
                                               "0", "--interval", "0.05", "--csv", path),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                # The header and two samples on stdout show that it runs.
                shown = b""
                deadline = time.monotonic() + RUN_BOUND_SECONDS
                while shown.count(b"\n") < 3 and time.monotonic() < deadline:
                    ready, _, _ = select.select([process.stdout], [], [], deadline - time.monotonic())
                    if not ready:
                        break
                    shown += os.read(process.stdout.fileno(), 4096)
                self.assertGreaterEqual(shown.count(b"\n"), 3, shown)
                process.send_signal(signal.SIGINT)
                _, stderr = process.communicate(timeout=RUN_BOUND_SECONDS)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait(timeout=STOP_BOUND_SECONDS)
            self.assertEqual((process.returncode, stderr), (0, b""))
            with open(path, encoding="ascii") as log:
                rows = [line.split(",") for line in log.read().splitlines()]
        self.assertGreaterEqual(len(rows), 3)
        self.assertTrue(all(len(row) == 10 for row in rows))

    def test_monitor_keeps_an_existing_log_unless_told(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "run.csv")
            self.bravik("monitor", "--count", "2", "--interval", "0.05", "--csv", path)
            with open(path, encoding="ascii") as log:
                first_run = log.read()
            refused = self.bravik("monitor", "--count", "1", "--csv", path, expect=USAGE_EXIT)
            self.assertIn("exists: --append adds to it, --force replaces it", refused.stderr.splitlines()[0])
            self.assertIn("Usage: bravik monitor", refused.stderr)
            with open(path, encoding="ascii") as log:
                self.assertEqual(log.read(), first_run)

            self.bravik("monitor", "--count", "1", "--interval", "0.05", "--csv", path, "--append")
            with open(path, encoding="ascii") as log:
                appended = log.read().splitlines()
            self.assertEqual(appended[:3], first_run.splitlines())
            self.assertEqual(len(appended), 4)
            self.assertFalse(appended[3].startswith("timestamp"))

            self.bravik("monitor", "--count", "1", "--interval", "0.05", "--csv", path, "--force")
            with open(path, encoding="ascii") as log:
                self.assertEqual(len(log.read().splitlines()), 2)

            other = os.path.join(folder, "notes.txt")
            with open(other, "w", encoding="ascii") as notes:
                notes.write("not a log\n")
            for arguments, message in ((["--csv", other, "--append"], "is not a monitor log"),
                                       (["--csv", path, "--append", "--force"], "excludes"),
                                       (["--append"], "need --csv FILE")):
                with self.subTest(arguments=arguments):
                    result = self.bravik("monitor", "--count", "1", *arguments, expect=USAGE_EXIT)
                    self.assertIn(message, result.stderr.splitlines()[0])
            with open(other, encoding="ascii") as notes:
                self.assertEqual(notes.read(), "not a log\n")

    def test_monitor_cannot_open_its_log(self):
        result = self.bravik("monitor", "--count", "1", "--csv", os.path.join(tempfile.gettempdir(), "no", "such",
                                                                               "folder", "x.csv"),
                             expect=BOARD_FAILURE_EXIT)
        self.assertRegex(result.stderr, r"^bravik: cannot open '.*x\.csv' for writing\n$")


class FailingBoards(CliTestCase):
    def test_connection_refused_exits_1_naming_the_board(self):
        # Bound but not listening: connecting is refused.
        with socket.socket() as unused:
            unused.bind((LOOPBACK, 0))
            board = f"{LOOPBACK}:{unused.getsockname()[1]}"
            result = run_bravik("status", board=board)
        self.assertExit(result, BOARD_FAILURE_EXIT)
        self.assertEqual(result.stderr, f"bravik: cannot connect to board {board} (slot 0)\n")

    def test_a_failed_operation_exits_1_naming_it_and_the_board(self):
        board = ClosingBoard()
        try:
            cases = [
                (["status"], "Get_VCC"),
                (["--slot", "9", "status"], "Get_VCC"),
                (["reg", "read", "0", "1"], "AccessBoardRegister"),
                (["reg", "write", "0", "1", "2"], "AccessBoardRegister"),
                (["eeprom", "read", "0"], "EEPROM_Read"),
                (["eeprom", "write", "0", "1"], "EEPROM_Write"),
                (["eeprom", "dump"], "EEPROM_Read"),
                (["i2c", "read", "--device", "0xA0", "--count", "4"], "I2C_Read"),
                (["i2c", "write", "--device", "0xA0", "4"], "I2C_Write"),
                (["ip", "show"], "readIPConfiguration"),
                (["ip", "set", "--mask", "255.0.0.0"], "SetEthIPMask"),
            ]
            for arguments, operation in cases:
                with self.subTest(arguments=" ".join(arguments)):
                    result = run_bravik(*arguments, board=board.address)
                    self.assertExit(result, BOARD_FAILURE_EXIT)
                    slot = arguments[1] if arguments[0] == "--slot" else "0"
                    self.assertEqual(result.stderr,
                                     f"bravik: {operation} failed on board {board.address} (slot {slot})\n")
        finally:
            board.close()

    def test_a_dump_connects_again_after_a_failed_read(self):
        # Each byte takes two exchanges; the board closes each connection after its fifth reply.
        expected = parse_hex_dump(run_bravik("eeprom", "dump", "--length", "16").stdout)
        board = BoardProgram("--drop-after", "5")
        try:
            result = run_bravik("eeprom", "dump", "--length", "16", board=board.address)
        finally:
            board.stop()
        self.assertExit(result, 0)
        self.assertEqual(parse_hex_dump(result.stdout), expected)
        self.assertEqual(result.stderr, "", "no notice of the retries off a terminal")

    def test_a_dump_cut_short_shows_what_it_read_before_the_failure(self):
        # Two bytes and the address of the third; then no connection answers any more.
        board = FirstConnectionBoard(replies=5)
        try:
            result = run_bravik("eeprom", "dump", "--length", "16", board=board.address)
        finally:
            board.close()
        self.assertExit(result, BOARD_FAILURE_EXIT)
        self.assertEqual(result.stderr, f"bravik: EEPROM_Read failed on board {board.address} (slot 0)\n")
        rows = parse_hex_dump(result.stdout)
        self.assertEqual(len(rows), 1)
        self.assertEqual(rows[0][1], b"BB")

    def test_a_command_that_fails_part_way_shows_what_it_read_and_what_failed(self):
        # Each case: a board that closes each connection after so many replies, the command, the
        # lines it shows of what it read, and the operation that then failed.
        cases = [
            (3, ["status"], ["API revision", "VCC ", "VCC1 ", "VCCTX "], "Get_VCCRX"),
            (2, ["ip", "show"], ["IP address  192.168.1.100"], "readIPMask"),
        ]
        for drop_after, arguments, shown, operation in cases:
            with self.subTest(arguments=" ".join(arguments)):
                board = BoardProgram("--drop-after", drop_after)
                try:
                    result = run_bravik(*arguments, board=board.address)
                finally:
                    board.stop()
                self.assertExit(result, BOARD_FAILURE_EXIT)
                rows = [line for line in result.stdout.splitlines() if not line.startswith("Board ")]
                self.assertEqual(len(rows), len(shown), result.stdout)
                for row, start in zip(rows, shown):
                    self.assertTrue(row.startswith(start), row)
                self.assertEqual(result.stderr, f"bravik: {operation} failed on board {board.address} (slot 0)\n")

    def test_a_long_i2c_write_that_fails_says_what_may_have_reached_the_device(self):
        # 200 bytes are four segments; the connection closes after the second one's reply.
        board = BoardProgram("--drop-after", "2")
        try:
            result = run_bravik("i2c", "write", "--device", "0xA2", *(["7"] * 200), board=board.address)
        finally:
            board.stop()
        self.assertExit(result, BOARD_FAILURE_EXIT)
        self.assertEqual(result.stderr, f"bravik: I2C_Write failed on board {board.address} (slot 0): a segment of "
                                        "the 4 (64 bytes each) got no valid reply; all 200 bytes were sent, and the "
                                        "device may hold some of them\n")
        self.assertEqual(result.stdout, "")

    def test_monitor_connects_again_after_a_failed_sample(self):
        # A sample is nine exchanges: each connection serves one sample, the next sample fails.
        board = BoardProgram("--drop-after", "9")
        try:
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "run.csv")
                result = run_bravik("monitor", "--count", "3", "--interval", "0.05", "--csv", path,
                                    board=board.address)
                with open(path, encoding="ascii") as log:
                    rows = log.read().splitlines()
        finally:
            board.stop()
        self.assertExit(result, BOARD_FAILURE_EXIT)
        self.assertEqual(result.stderr.splitlines(), [
            f"bravik: Get_VCC failed on board {board.address} (slot 0); connecting again",
            f"bravik: 1 of 3 samples failed on board {board.address}"])
        self.assertEqual(len(rows), 3, rows)  # the header and the two samples that succeeded

    def test_monitor_ends_on_two_failed_samples_in_a_row(self):
        board = ClosingBoard()
        try:
            result = run_bravik("monitor", "--count", "5", "--interval", "0.05", board=board.address)
        finally:
            board.close()
        self.assertExit(result, BOARD_FAILURE_EXIT)
        self.assertEqual(result.stderr.splitlines(), [
            f"bravik: Get_VCC failed on board {board.address} (slot 0); connecting again",
            f"bravik: Get_VCC failed on board {board.address} (slot 0)"])


class Interrupts(CliTestCase):
    """Ctrl-C in monitor against a board that takes its time over each reply."""

    def setUp(self):
        if options.runner:
            self.skipTest("a Ctrl-C reaches a program under Wine in its own way")

    def start(self, reply_delay_ms):
        """A slow board logging its frames to a pipe, a monitor on it, and the first request
        seen by the board: the monitor is then in its first exchange."""
        board = BoardProgram("--reply-delay", reply_delay_ms, "--log", "-", stderr=subprocess.PIPE)
        self.addCleanup(board.stop)
        monitor = subprocess.Popen(command(options.bravik, "--board", board.address, "monitor", "--count", "0"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, monitor)
        log = self.read_log_until(board, lambda text: " <- " in text)
        self.assertIn(" <- ", log)
        return board, monitor

    @staticmethod
    def read_log_until(board, done):
        text = ""
        deadline = time.monotonic() + RUN_BOUND_SECONDS
        while not done(text) and time.monotonic() < deadline:
            ready, _, _ = select.select([board.process.stderr], [], [], deadline - time.monotonic())
            if not ready:
                break
            chunk = os.read(board.process.stderr.fileno(), 4096)
            if not chunk:
                break
            text += chunk.decode("ascii", "replace")
        return text

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.kill()
        process.wait(timeout=STOP_BOUND_SECONDS)

    def test_ctrl_c_stops_after_the_exchange_under_way(self):
        board, monitor = self.start(reply_delay_ms=1000)
        monitor.send_signal(signal.SIGINT)
        self.assertEqual(monitor.wait(timeout=RUN_BOUND_SECONDS), 0)
        board.process.terminate()
        board.process.wait(timeout=STOP_BOUND_SECONDS)
        rest = self.read_log_until(board, lambda text: False)
        # A whole sample is nine requests; the monitor stops after the first (one more would
        # mean a Ctrl-C that took longer than a reply to arrive).
        self.assertLessEqual(rest.count(" <- "), 1, rest)

    def test_a_second_ctrl_c_ends_it_at_once(self):
        # The reply takes 2.5 s; the second Ctrl-C comes a tenth of a second after the first.
        _, monitor = self.start(reply_delay_ms=2500)
        deadline = time.monotonic() + RUN_BOUND_SECONDS
        while monitor.poll() is None and time.monotonic() < deadline:
            monitor.send_signal(signal.SIGINT)
            try:
                monitor.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass
        self.assertEqual(monitor.returncode, -signal.SIGINT)


class OnATerminal(CliTestCase):
    """What long work shows when its streams are a terminal (a pseudo-terminal here)."""

    def setUp(self):
        if options.runner:
            self.skipTest("a program under Wine does not see the pseudo-terminal as a console")

    def run_on_terminal(self, *arguments, stdout_too=False):
        """Runs bravik with standard error (and, when asked, standard output) on a terminal;
        returns the exit status, what the terminal showed and the piped standard output."""
        import pty
        controller, terminal = pty.openpty()
        try:
            process = subprocess.Popen(command(options.bravik, *arguments), stderr=terminal,
                                       stdout=terminal if stdout_too else subprocess.PIPE)
        finally:
            os.close(terminal)
        shown = b""
        deadline = time.monotonic() + RUN_BOUND_SECONDS
        while time.monotonic() < deadline:
            ready, _, _ = select.select([controller], [], [], deadline - time.monotonic())
            if not ready:
                break
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # the last writer closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        os.close(controller)
        output = process.stdout.read().decode() if process.stdout else ""
        process.wait(timeout=STOP_BOUND_SECONDS)
        return process.returncode, shown.decode(errors="replace"), output

    def test_a_dump_shows_its_waits_its_retries_and_its_progress(self):
        # Each byte takes two exchanges and every third request goes unanswered: the second
        # byte's read waits the library's 3 seconds, fails and is tried again.
        board = BoardProgram("--silent-every", "3")
        try:
            code, shown, output = self.run_on_terminal("--board", board.address, "eeprom", "dump", "--length", "2")
        finally:
            board.stop()
        self.assertEqual(code, 0, shown)
        self.assertEqual(parse_hex_dump(output)[0][1], b"BR")
        self.assertIn("waiting for EEPROM_Read at 0x0001: 1.", shown)
        self.assertRegex(shown, r"bravik: EEPROM_Read at 0x0001 failed after \d+\.\d s; connecting again \(retry 1\)")
        self.assertIn("reading EEPROM [", shown, "a dump that ran over a second shows its progress")

    def test_monitor_says_it_waits_for_the_first_sample(self):
        board = BoardProgram("--reply-delay", "50")
        try:
            code, shown, _ = self.run_on_terminal("--board", board.address, "monitor", "--count", "1",
                                                  stdout_too=True)
        finally:
            board.stop()
        self.assertEqual(code, 0, shown)
        self.assertTrue(shown.startswith("waiting for the board...\r\n"), shown[:80])
        self.assertIn("\x1b[1A\x1b[J", shown, "the table takes the waiting line's place")
        self.assertIn("sample 1 of 1", shown)


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--runner", nargs="*", default=[], help="prefix for every program run (Wine)")
    options = parser.parse_args()
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(case)
                               for case in (Usage, BuiltInBoard, SharedBoard, FailingBoards, Interrupts, OnATerminal))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
