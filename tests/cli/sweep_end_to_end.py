#!/usr/bin/env python3
"""bravik's stress commands and sweeps end to end against bravik-board processes.

supply set and noise set with the state file that status reads; sweeps against modules with
known noise tolerance masks (the edge found within one step, for the three standards), a module
inside every limit, the nominal supply restored on every way out (through, failed exchange,
Ctrl-C, SIGTERM), several boards at once with one that never answers, the results folder (the
schema of results.json, the CSV, junit.xml, the report in headless Chromium), resuming, and the
plan at the top of docs/sweep.md as written. Everything listens on 127.0.0.1 only.
"""
import argparse
import csv
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPOSITORY / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402

LOOPBACK = "127.0.0.1"
RUN_BOUND_SECONDS = 120
READY_BOUND_SECONDS = 60
STOP_BOUND_SECONDS = 10
USAGE_EXIT = 2
SCHEMA = REPOSITORY / "docs" / "sweep-results.schema.json"
SWEEP_DOC = REPOSITORY / "docs" / "sweep.md"
RESULT_FILES = {"results.json", "results.csv", "junit.xml", "report.html"}

options = None  # set in main


class BoardProgram(ListeningProgram):
    """One bravik-board process on a port the system picks, stopped by its PID."""

    def __init__(self, *flags):
        super().__init__([options.board_program, "--port", "0", *[str(flag) for flag in flags]],
                         start_bound=READY_BOUND_SECONDS, stop_bound=STOP_BOUND_SECONDS,
                         stderr=subprocess.DEVNULL)

    @property
    def address(self):
        return f"{LOOPBACK}:{self.port}"


class SilentBoard:
    """A board that takes connections and requests and never answers."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind((LOOPBACK, 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.connections = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)

    @property
    def address(self):
        return f"{LOOPBACK}:{self.port}"

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


def environment(state):
    env = dict(os.environ)
    env.pop("BRAVIK_BOARD", None)
    env["BRAVIK_STATE_DIR"] = str(state)
    return env


class SweepTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="bravik-sweep-"))
        self.state = self.folder / "state"

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def bravik(self, *arguments, board=None):
        prefix = ["--board", board] if board else []
        return subprocess.run([options.bravik, *prefix, *[str(argument) for argument in arguments]],
                              env=environment(self.state), capture_output=True, text=True,
                              timeout=RUN_BOUND_SECONDS)

    def start_bravik(self, *arguments):
        return subprocess.Popen([options.bravik, *[str(argument) for argument in arguments]],
                                env=environment(self.state), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True)

    def register(self, board, number):
        result = self.bravik("reg", "read", 0, number, board=board)
        self.assertEqual(result.returncode, 0, result.stderr)
        return int(re.search(r"register \d+: (\d+) ", result.stdout).group(1))

    def assert_restored(self, board, millivolts=3300):
        self.assertEqual(self.register(board, 53), millivolts)
        self.assertEqual(self.register(board, 57), 0)
        self.assertEqual((self.register(board, 58), self.register(board, 59)), (0, 0))

    def plan(self, text, name="plan.yaml"):
        path = self.folder / name
        path.write_text(text)
        return path

    def results(self, folder):
        return json.loads((Path(folder) / "results.json").read_text())


# A flat mask: the module rides through 100 mV peak at every frequency, and no more.
EDGE_MV = 100
EDGE_PLAN = """
supply_v: [3.3]
noise:
  amplitudes_mv: [0, 40, 80, 120, 160]
  frequencies_hz: [1000, 100000]
dwell_s: 0.01
samples: 2
limits:
  module_supply_tolerance_v: 0.5
  board_vcc_tolerance_v: 0.5
"""
QUIET_PLAN = """
nominal_supply_v: 3.3
supply_v: {start: 3.2, stop: 3.4, step: 0.1}
noise: {amplitudes_mv: [0, 30], frequencies_hz: [1000]}
dwell_s: 0.01
samples: 2
"""
SLOW_PLAN = """
supply_v: [3.2, 3.3, 3.4]
noise: {amplitudes_mv: [0, 20, 40], frequencies_hz: [1000, 10000]}
dwell_s: 0.4
samples: 1
"""


class StressCommands(SweepTestCase):
    def test_settings_written_are_shown_by_status_as_not_read_back(self):
        board = BoardProgram()
        try:
            before = self.bravik("status", "--json", board=board.address)
            self.assertIsNone(json.loads(before.stdout)["written_settings"])
            self.assertEqual(self.bravik("supply", "set", "3.135", board=board.address).returncode, 0)
            noise = self.bravik("noise", "set", "--amplitude", 50, "--frequency", 100000, "--bank", 0,
                                board=board.address)
            self.assertEqual(noise.returncode, 0, noise.stderr)
            self.assertEqual(self.register(board.address, 53), 3135)
            self.assertEqual((self.register(board.address, 57), self.register(board.address, 58),
                              self.register(board.address, 59)), (50, 1, 0x86A0))
            status = self.bravik("status", board=board.address)
            self.assertIn("the board cannot read these back", status.stdout)
            self.assertRegex(status.stdout, r"Module supply +3\.135 +V")
            written = json.loads(self.bravik("status", "--json", board=board.address).stdout)["written_settings"]
            self.assertEqual((written["read_back"], written["supply_v"], written["noise_amplitude_mv"],
                              written["noise_frequency_hz"]), (False, 3.135, 50, 100000))
            # Another bank has its own record.
            other = json.loads(self.bravik("status", "--json", "--bank", 1, board=board.address).stdout)
            self.assertIsNone(other["written_settings"])
            self.assertEqual(self.bravik("noise", "set", "off", board=board.address).returncode, 0)
            self.assertEqual(self.bravik("supply", "set", "off", board=board.address).returncode, 0)
            self.assertEqual((self.register(board.address, 53), self.register(board.address, 57)), (0, 0))
        finally:
            board.stop()

    def test_values_the_board_cannot_take_are_usage_errors_and_send_nothing(self):
        board = BoardProgram()
        try:
            self.assertEqual(self.bravik("supply", "set", "3.3", board=board.address).returncode, 0)
            for arguments in (["supply", "set", "3.3001"], ["supply", "set", "65.536"], ["supply", "set", "-1"],
                              ["supply", "set", "3,3"], ["supply", "set"],
                              ["noise", "set", "--amplitude", "65536", "--frequency", "10"],
                              ["noise", "set", "--amplitude", "10", "--frequency", "4294967296"],
                              ["noise", "set", "--amplitude", "10"], ["noise", "set"],
                              ["noise", "set", "off", "--amplitude", "10", "--frequency", "10"],
                              ["noise", "set", "on"]):
                with self.subTest(arguments=arguments):
                    result = self.bravik(*arguments, board=board.address)
                    self.assertEqual(result.returncode, USAGE_EXIT, result.stdout + result.stderr)
                    self.assertTrue(result.stderr.startswith("bravik: "), result.stderr)
            self.assertEqual(self.register(board.address, 53), 3300)
        finally:
            board.stop()


class Sweeps(SweepTestCase):
    def run_edge(self, module, tolerance):
        board = BoardProgram("--module", module, "--module-noise-tolerance", tolerance)
        out = self.folder / module
        try:
            result = self.bravik("sweep", self.plan(EDGE_PLAN), "--out", out, board=board.address)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("restored supply 3.3 V and noise off", result.stderr)
            self.assert_restored(board.address)
        finally:
            board.stop()
        return self.results(out)

    def test_a_known_tolerance_edge_is_found_within_one_step_for_each_standard(self):
        for module, lanes in (("sfp", 1), ("qsfp28", 4), ("qsfp-dd", 8)):
            with self.subTest(module=module):
                results = self.run_edge(module, f"10:{EDGE_MV},1e7:{EDGE_MV}")
                self.assertEqual(results["verdict"], "fail")
                self.assertEqual(results["module"]["lanes"], lanes)
                self.assertEqual(results["baseline"]["verdict"], "pass")
                for frequency in (1000, 100000):
                    points = [point for point in results["points"]
                              if point["settings"]["noise_frequency_hz"] == frequency]
                    passing = [p["settings"]["noise_amplitude_mv"] for p in points if p["verdict"] == "pass"]
                    failing = [p["settings"]["noise_amplitude_mv"] for p in points if p["verdict"] == "fail"]
                    # The edge lies between the highest amplitude that passed and the lowest that
                    # failed, one step (40 mV) apart.
                    self.assertEqual((max(passing), min(failing)), (80, 120))
                    self.assertLess(max(passing), EDGE_MV)
                    self.assertGreater(min(failing), EDGE_MV)
                    failed = next(p for p in points if p["settings"]["noise_amplitude_mv"] == 120)
                    self.assertIn("lane 1: RX LOS", failed["reasons"])
                    self.assertIn("lane 1: TX fault", failed["reasons"])
                    if module != "sfp":
                        self.assertIn("lane 1: CDR loss of lock", failed["reasons"])
                        self.assertFalse(results["baseline"]["module"]["lanes"][0]["loss_of_lock"])
                    else:
                        # SFF-8472 reports no loss of lock.
                        self.assertIsNone(failed["module"]["lanes"][0]["loss_of_lock"])
                    self.assertTrue(any("TX power" in reason and "dB from the baseline" in reason
                                        for reason in failed["reasons"]))

    def test_a_mask_that_falls_with_frequency_fails_earlier_at_high_frequencies(self):
        results = self.run_edge("sfp", "1000:150,100000:50")
        edges = {}
        for point in results["points"]:
            settings = point["settings"]
            if point["verdict"] == "pass" and settings["noise_amplitude_mv"] > 0:
                frequency = settings["noise_frequency_hz"]
                edges[frequency] = max(edges.get(frequency, 0), settings["noise_amplitude_mv"])
        self.assertEqual(edges, {1000: 120, 100000: 40})

    def test_a_module_inside_every_limit_passes(self):
        board = BoardProgram("--module", "qsfp28")
        out = self.folder / "quiet"
        try:
            result = self.bravik("sweep", self.plan(QUIET_PLAN), "--out", out, board=board.address)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn(": pass (6 of 6 points run, 0 failed)", result.stdout)
            self.assert_restored(board.address)
        finally:
            board.stop()
        results = self.results(out)
        self.assertEqual(results["verdict"], "pass")
        self.assertEqual([p["settings"]["supply_v"] for p in results["points"]], [3.2, 3.2, 3.3, 3.3, 3.4, 3.4])
        self.assertEqual(RESULT_FILES, {path.name for path in out.iterdir()})
        # The readings follow the supply: the module's own supply reading and the board's VCC.
        for point in results["points"]:
            self.assertAlmostEqual(point["module"]["supply_v"]["mean"], point["settings"]["supply_v"], delta=0.06)
            self.assertAlmostEqual(point["board"]["vcc_v"]["mean"], point["settings"]["supply_v"], delta=0.06)
        # Bias drifts a little with the supply, within the limits.
        biases = [p["module"]["lanes"][0]["tx_bias_ma"]["mean"] for p in results["points"][::2]]
        self.assertLess(biases[0], biases[2])

    def test_limits_given_as_flags_override_the_plan(self):
        board = BoardProgram()
        out = self.folder / "tight"
        try:
            result = self.bravik("sweep", self.plan(QUIET_PLAN), "--max-bias-change", "0.01", "--samples", 1,
                                 "--amplitudes", "0", "--out", out, board=board.address)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        finally:
            board.stop()
        results = self.results(out)
        self.assertEqual(results["plan"]["limits"]["bias_tolerance_percent"], 0.01)
        self.assertEqual(results["plan"]["samples"], 1)
        self.assertEqual(len(results["points"]), 3)
        self.assertTrue(any("TX bias" in reason for reason in results["points"][0]["reasons"]))

    def test_plans_the_board_cannot_run_are_usage_errors(self):
        cases = {
            "supply_v: [3.3001]\n": "supply_v[0]: the board takes whole millivolts",
            "supply_v: {start: 3.4, stop: 3.2, step: 0.1}\n": "supply_v.stop",
            "noise: {amplitudes_mv: [70000], frequencies_hz: [10]}\n": "noise.amplitudes_mv[0]",
            "noise: {amplitudes_mv: [10]}\n": "noise.frequencies_hz: missing",
            "noise: {amplitudes_mv: [10], frequencies_hz: {start: 0, stop: 10, points_per_decade: 1}}\n":
                "noise.frequencies_hz.start",
            "samples: 0\n": "samples",
            "dwel_s: 1\n": "dwel_s: unknown field",
            "limits: {alarms: maybe}\n": "limits.alarms",
        }
        for text, problem in cases.items():
            with self.subTest(plan=text):
                result = self.bravik("sweep", self.plan(text), board=f"{LOOPBACK}:9")
                self.assertEqual(result.returncode, USAGE_EXIT, result.stderr)
                self.assertIn(problem, result.stderr.splitlines()[0])

    def test_an_out_folder_that_holds_files_is_refused_unless_forced(self):
        out = self.folder / "taken"
        out.mkdir()
        (out / "keep.txt").write_text("mine")
        refused = self.bravik("sweep", self.plan(QUIET_PLAN), "--out", out, board=f"{LOOPBACK}:9")
        self.assertEqual(refused.returncode, USAGE_EXIT)
        self.assertIn("--force", refused.stderr.splitlines()[0])
        board = BoardProgram()
        try:
            forced = self.bravik("sweep", self.plan(QUIET_PLAN), "--out", out, "--force", board=board.address)
            self.assertEqual(forced.returncode, 0, forced.stderr)
        finally:
            board.stop()
        self.assertTrue(RESULT_FILES <= {path.name for path in out.iterdir()})


class WaysOut(SweepTestCase):
    def stop_after_first_point(self, stop_signal):
        board = BoardProgram()
        out = self.folder / "stopped"
        process = self.start_bravik("--board", board.address, "sweep", self.plan(SLOW_PLAN), "--out", out)
        try:
            # The first point line on stderr (off a terminal, a line a point).
            deadline = time.monotonic() + RUN_BOUND_SECONDS
            while time.monotonic() < deadline:
                line = process.stderr.readline()
                if " point 1 of " in line or not line:
                    break
            process.send_signal(stop_signal)
            stdout, stderr = process.communicate(timeout=RUN_BOUND_SECONDS)
            self.assertEqual(process.returncode, 1, stdout + stderr)
            self.assertIn("restored supply 3.3 V and noise off", stderr)
            self.assertIn("stopped: interrupted", stdout)
            self.assert_restored(board.address)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=STOP_BOUND_SECONDS)
            board.stop()
        return board, out

    def test_ctrl_c_and_sigterm_restore_the_board_and_keep_the_results(self):
        for stop_signal in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=stop_signal.name):
                _, out = self.stop_after_first_point(stop_signal)
                results = self.results(out)
                self.assertEqual(results["stopped"], "interrupted")
                self.assertEqual(results["verdict"], "fail")
                self.assertLess(len(results["points"]), results["summary"]["planned"])
                junit = ElementTree.parse(out / "junit.xml").getroot().find("testsuite")
                self.assertEqual(int(junit.get("errors")), 1)
                self.assertGreater(int(junit.get("skipped")), 0)
                shutil.rmtree(out)

    def test_a_stopped_run_resumes_from_its_results(self):
        board = BoardProgram()
        out = self.folder / "resumed"
        process = self.start_bravik("--board", board.address, "sweep", self.plan(SLOW_PLAN), "--out", out)
        try:
            while " point 2 of " not in process.stderr.readline():
                self.assertIsNone(process.poll())
            process.send_signal(signal.SIGTERM)
            process.communicate(timeout=RUN_BOUND_SECONDS)
            first = self.results(out)
            kept = len(first["points"])
            self.assertGreaterEqual(kept, 2)
            resumed = self.bravik("sweep", "--resume", out, board=board.address)
            self.assertEqual(resumed.returncode, 0, resumed.stdout + resumed.stderr)
            # The points run before are kept as they were; only the rest ran.
            self.assertEqual(len(re.findall(r" point \d+ of ", resumed.stderr)), first["summary"]["planned"] - kept)
            self.assertNotIn("baseline", resumed.stderr.split("restored")[0])
            self.assert_restored(board.address)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=STOP_BOUND_SECONDS)
            board.stop()
        results = self.results(out)
        self.assertEqual(results["verdict"], "pass")
        self.assertIsNone(results["stopped"])
        self.assertEqual(results["points"][:kept], first["points"][:kept])
        self.assertEqual([p["index"] for p in results["points"]], list(range(1, results["summary"]["planned"] + 1)))
        # Resuming takes its plan from the results.
        refused = self.bravik("sweep", self.plan(SLOW_PLAN), "--resume", out, board=board.address)
        self.assertEqual(refused.returncode, USAGE_EXIT)

    def test_a_failed_exchange_ends_the_run_and_the_board_is_restored_on_a_new_connection(self):
        # Every 40th request of a connection goes unanswered: the run's connection fails at its
        # 40th, the restore's new connection has room for its four writes.
        board = BoardProgram("--silent-every", 40)
        out = self.folder / "failed"
        try:
            result = self.bravik("sweep", self.plan(QUIET_PLAN), "--out", out, board=board.address)
            self.assertEqual(result.returncode, 1)
            self.assertIn("failed on board", result.stdout)
            self.assertIn("restored supply 3.3 V and noise off", result.stderr)
            self.assert_restored(board.address)
        finally:
            board.stop()
        results = self.results(out)
        self.assertIn("failed on board", results["stopped"])


class SeveralBoards(SweepTestCase):
    def test_each_board_runs_on_its_own_and_one_that_never_answers_holds_no_other(self):
        boards = [BoardProgram("--module", kind) for kind in ("sfp", "qsfp28")]
        silent = SilentBoard()
        config = self.folder / "boards.yml"
        config.write_text("poll_interval: 1s\nboards:\n"
                          f"  - name: second\n    address: {boards[1].address}\n    module: true\n")
        out = self.folder / "several"
        try:
            started = time.monotonic()
            result = self.bravik("--board", boards[0].address, "--board", silent.address, "sweep",
                                 self.plan(QUIET_PLAN), "--boards", config, "--out", out, "--slot", 5)
            elapsed = time.monotonic() - started
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            for board in boards:
                self.assert_restored(board.address)
        finally:
            for board in boards:
                board.stop()
            silent.close()
        folders = {path.name: path for path in out.iterdir()}
        self.assertEqual(len(folders), 3)
        verdicts = {}
        for folder in folders.values():
            self.assertTrue(RESULT_FILES <= {path.name for path in folder.iterdir()}, folder)
            results = self.results(folder)
            verdicts[results["board"]] = results
        for board in boards:
            self.assertEqual(verdicts[board.address]["verdict"], "pass")
            self.assertEqual(len(verdicts[board.address]["points"]), 6)
        self.assertEqual(verdicts[boards[1].address]["module"]["type"], "sff-8636")
        self.assertEqual(verdicts[silent.address]["verdict"], "fail")
        self.assertIn("failed", verdicts[silent.address]["stopped"])
        # The silent board costs its own run a reply wait or two, not one for each point of the others.
        self.assertLess(elapsed, 60)

    def test_several_boards_are_refused_by_the_other_commands(self):
        result = self.bravik("--board", f"{LOOPBACK}:9", "--board", f"{LOOPBACK}:10", "status")
        self.assertEqual(result.returncode, USAGE_EXIT)
        self.assertIn("only sweep takes several boards", result.stderr.splitlines()[0])


class ResultFiles(SweepTestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = Path(tempfile.mkdtemp(prefix="bravik-sweep-files-"))
        board = BoardProgram("--module-noise-tolerance", "1e3:120,1e6:60")
        plan = cls.shared / "plan.yaml"
        plan.write_text(EDGE_PLAN.replace("[1000, 100000]", "{start: 1000, stop: 1000000, points_per_decade: 1}")
                        .replace("supply_v: [3.3]", "supply_v: [3.2, 3.3, 3.4]"))
        try:
            cls.run_result = subprocess.run([options.bravik, "--board", board.address, "sweep", plan, "--out",
                                             cls.shared / "out"], env=environment(cls.shared / "state"),
                                            capture_output=True, text=True, timeout=RUN_BOUND_SECONDS)
        finally:
            board.stop()
        cls.out = cls.shared / "out"

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def test_results_json_follows_its_documented_schema(self):
        import jsonschema
        schema = json.loads(SCHEMA.read_text())
        jsonschema.Draft202012Validator.check_schema(schema)
        results = self.results(self.out)
        jsonschema.validate(results, schema)
        # Three supplies, each without noise and with four amplitudes at four frequencies.
        self.assertEqual(results["summary"], {"planned": 51, "run": 51,
                                              "failed": sum(p["verdict"] == "fail" for p in results["points"])})
        # A point that broke the schema's rules is caught: the check is not empty.
        broken = json.loads(json.dumps(results))
        broken["points"][0]["verdict"] = "maybe"
        with self.assertRaises(jsonschema.ValidationError):
            jsonschema.validate(broken, schema)

    def test_csv_has_a_row_per_point_and_lane_and_junit_a_case_per_point(self):
        results = self.results(self.out)
        with open(self.out / "results.csv", newline="") as file:
            rows = list(csv.DictReader(file))
        self.assertEqual(len(rows), 1 + len(results["points"]))  # one lane, and the baseline
        failing = [row for row in rows if row["verdict"] == "fail"]
        self.assertTrue(all("RX LOS" in row["reasons"] for row in failing))
        self.assertEqual({row["point"] for row in rows}, {str(i) for i in range(0, 52)})
        suite = ElementTree.parse(self.out / "junit.xml").getroot().find("testsuite")
        cases = suite.findall("testcase")
        self.assertEqual(len(cases), 52)
        self.assertEqual(int(suite.get("failures")), len(failing))
        self.assertEqual(sum(case.find("failure") is not None for case in cases), len(failing))

    def test_the_report_renders_in_a_browser_with_its_verdict_and_failing_points(self):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        self.assertIsNotNone(chromium, "chromium is needed (scripts/lib/packages.sh installs it)")
        html = (self.out / "report.html").read_text()
        # Self-contained: nothing to fetch.
        self.assertNotRegex(html, r"(src|href)=\"?(https?:)?//")
        profile = self.shared / "profile"
        flags = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 f"--user-data-dir={profile}", "--window-size=1000,1400"]
        page = (self.out / "report.html").as_uri()
        dom = subprocess.run(flags + ["--dump-dom", page], capture_output=True, text=True, timeout=RUN_BOUND_SECONDS)
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        verdict = re.search(r'id="verdict" class="(\w+)">(\w+)<', dom.stdout)
        self.assertEqual(verdict.groups(), ("fail", "FAIL"))
        self.assertEqual(dom.stdout.count('class="cell fail"'),
                         sum(p["verdict"] == "fail" and p["settings"]["noise_amplitude_mv"] > 0
                             for p in self.results(self.out)["points"]))
        shot = self.shared / "report.png"
        subprocess.run(flags + [f"--screenshot={shot}", page], capture_output=True, timeout=RUN_BOUND_SECONDS)
        if options.keep_screenshot:
            shutil.copy(shot, options.keep_screenshot)
        self.assertFalse(is_blank(shot.read_bytes()), "the screenshot is one colour")


def is_blank(png):
    """Whether a PNG (8-bit RGB or RGBA, as Chromium writes it) shows one colour only."""
    import struct
    import zlib
    width, height, depth, colour = struct.unpack(">IIBB", png[16:26])
    data = b""
    position = 8
    while position < len(png):
        length, kind = struct.unpack(">I4s", png[position:position + 8])
        if kind == b"IDAT":
            data += png[position + 8:position + 8 + length]
        position += 12 + length
    raw = zlib.decompress(data)
    channels = {2: 3, 6: 4}[colour]
    stride = width * channels
    pixels = set()
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind, line = raw[offset], bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for index in range(stride):
            left = line[index - channels] if index >= channels else 0
            up = previous[index]
            corner = previous[index - channels] if index >= channels else 0
            if kind == 1:
                line[index] = (line[index] + left) & 0xFF
            elif kind == 2:
                line[index] = (line[index] + up) & 0xFF
            elif kind == 3:
                line[index] = (line[index] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[index] = (line[index] + _paeth(left, up, corner)) & 0xFF
        previous = line
        pixels.update(bytes(line[i:i + 3]) for i in range(0, stride, channels * 16))
        if len(pixels) > 1:
            return False
    return True


def _paeth(left, up, corner):
    estimate = left + up - corner
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - corner))
    if distances[0] <= distances[1] and distances[0] <= distances[2]:
        return left
    return up if distances[1] <= distances[2] else corner


class DocumentedPlan(SweepTestCase):
    def test_the_plan_at_the_top_of_the_guide_runs_as_written_in_under_a_minute(self):
        text = SWEEP_DOC.read_text()
        block = re.search(r"```yaml\n(.*?)```", text, re.S)
        self.assertLess(text.index("```yaml"), text.index("```sh"), "the guide opens with its plan")
        board = BoardProgram()
        out = self.folder / "results"
        try:
            started = time.monotonic()
            result = self.bravik("--board", board.address, "sweep", self.plan(block.group(1)), "--out", out)
            self.assertLess(time.monotonic() - started, 60)
        finally:
            board.stop()
        self.assertIn(result.returncode, (0, 1), result.stderr)
        self.assertEqual(RESULT_FILES, {path.name for path in out.iterdir()})
        results = self.results(out)
        self.assertEqual(results["summary"]["run"], results["summary"]["planned"])
        self.assertEqual(results["baseline"]["verdict"], "pass")


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--keep-screenshot", help="copy the report's screenshot here")
    options, remaining = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + remaining, verbosity=2)


if __name__ == "__main__":
    main()
