#!/usr/bin/env python3
"""bravik_exporter with a real Prometheus server, and its refusals of bad input.

    prometheus_test.py --exporter PATH --board-program PATH --bravik PATH --prometheus PATH
                       --rules FILE --dashboard FILE [--modules]

Prometheus (on 127.0.0.1, its own storage folder, a 1 s scrape interval) scrapes two exporters,
two "hosts": the first polls two simulated boards, a listener that never answers and a port where
nothing listens; the second polls one of the simulators under another name. Everything is asked
through Prometheus's HTTP query API. With --modules the exporter has its module reader and the
boards have modules: the module series, and the expressions of the rules and of the dashboard
that use them, must then have data too. Every process is started here and stopped by its PID;
every wait is bounded.
"""
import argparse
import json
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request
from pathlib import Path

import yaml

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402

LOOPBACK = "127.0.0.1"
START_BOUND = 30  # seconds for a program to say where it listens
STOP_BOUND = 10
DATA_BOUND = 60  # for a value to reach Prometheus
RECONNECT_BOUND = 90  # the exporter's backoff reaches 30 s
RUN_BOUND = 30
USAGE_EXIT = 2
SUPPLY_REGISTER = 53
IN_BAND_MILLIVOLTS = 3300
OUT_OF_BAND_MILLIVOLTS = 3700  # outside the rule's band, and above the module's supply alarm
SCRAPE_BOUND_SECONDS = 0.25
POLL_PAUSE = 0.5  # seconds between two questions of a bounded wait

options = None  # set in main


def start_board(port=0):
    return ListeningProgram([options.board_program, "--port", port], START_BOUND, STOP_BOUND)


def start_exporter(*arguments):
    return ListeningProgram([options.exporter, "--web.listen-address", f"{LOOPBACK}:0", *arguments], START_BOUND,
                            STOP_BOUND)


def set_supply(port, millivolts):
    result = subprocess.run([options.bravik, "--board", f"{LOOPBACK}:{port}", "reg", "write", "0",
                             str(SUPPLY_REGISTER), str(millivolts)], capture_output=True, text=True, timeout=RUN_BOUND)
    assert result.returncode == 0, result.stderr


def status_json(port):
    result = subprocess.run([options.bravik, "--board", f"{LOOPBACK}:{port}", "status", "--json"],
                            capture_output=True, text=True, timeout=RUN_BOUND, check=True)
    return json.loads(result.stdout)


class Prometheus:
    """A Prometheus server on a free loopback port, with its own storage folder."""

    ATTEMPTS = 5

    def __init__(self, folder, targets, rules, scrape=None):
        """`scrape`: more of the scrape config (scheme, tls_config, basic_auth ...)."""
        config = Path(folder) / "prometheus.yml"
        config.write_text(yaml.safe_dump({
            "global": {"scrape_interval": "1s", "scrape_timeout": "1s", "evaluation_interval": "1s"},
            "rule_files": [str(rules)],
            "scrape_configs": [{"job_name": "bravik", "static_configs": [{"targets": targets}], **(scrape or {})}],
        }))
        # Prometheus cannot take port 0: a free port is found by binding it, and the start is
        # tried again when another program took it in between.
        for attempt in range(self.ATTEMPTS):
            self.port = free_port()
            self.process = subprocess.Popen(
                ["prometheus" if options.prometheus is None else options.prometheus, f"--config.file={config}",
                 f"--storage.tsdb.path={folder}/data-{attempt}", f"--web.listen-address={LOOPBACK}:{self.port}",
                 "--log.level=warn"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._wait_until_ready():
                return
            self.stop()
        raise AssertionError("Prometheus did not start")

    def _wait_until_ready(self):
        def ready():
            if self.process.poll() is not None:
                return "exited"
            try:
                with urllib.request.urlopen(f"http://{LOOPBACK}:{self.port}/-/ready", timeout=2) as reply:
                    return "ready" if reply.status == 200 else None
            except OSError:
                return None

        return poll_until(ready, START_BOUND) == "ready"

    def query(self, expression):
        """The result vector of an instant query."""
        url = f"http://{LOOPBACK}:{self.port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
        with urllib.request.urlopen(url, timeout=10) as reply:
            document = json.load(reply)
        assert document["status"] == "success", document
        return document["data"]["result"]

    def values(self, expression, label):
        """{label value: sample value} of an instant query."""
        return {sample["metric"].get(label, ""): float(sample["value"][1]) for sample in self.query(expression)}

    def wait_for(self, expression, label, expected, bound=DATA_BOUND):
        """Waits until the query gives {label value: sample value} == expected."""
        found = {}

        def matches():
            found["last"] = self.values(expression, label)
            return found["last"] == expected

        if not poll_until(matches, bound):
            raise AssertionError(f"{expression}: {found['last']}, expected {expected}")

    def wait_for_data(self, expression, bound=DATA_BOUND):
        """The query's result once it has any; empty when it had none in time."""
        return poll_until(lambda: self.query(expression), bound)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=STOP_BOUND)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=STOP_BOUND)


def poll_until(condition, bound):
    """Asks `condition` every half second until it gives something true or `bound` seconds have
    passed; gives its last answer. Prometheus and the exporter give no sign to wait on but their
    answers, so this is the one pause of the test, and it is always bounded."""
    deadline = time.monotonic() + bound
    while True:
        answer = condition()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(POLL_PAUSE)


def free_port():
    with socket.socket() as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def expressions_of_rules(path):
    document = yaml.safe_load(Path(path).read_text())
    return [rule["expr"] for group in document["groups"] for rule in group["rules"]]


def expressions_of_dashboard(path):
    """The dashboard's queries, its variables replaced by what "All" gives."""
    document = json.loads(Path(path).read_text())
    found = []

    def walk(panels):
        for panel in panels:
            for target in panel.get("targets", []):
                found.append(target["expr"])
            walk(panel.get("panels", []))

    walk(document["panels"])
    return [expression.replace("$board", ".*").replace("$instance", ".*").replace("$__rate_interval", "1m")
            for expression in found]


def uses_module_series(expression):
    return "bravik_module_" in expression


class WithPrometheus(unittest.TestCase):
    """One set-up for every case: boards, exporters and Prometheus start once."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.processes = []
        cls.addClassCleanup(cls._stop_everything)
        cls.board_a = cls._started(start_board())
        cls.board_b = cls._started(start_board())
        set_supply(cls.board_a.port, IN_BAND_MILLIVOLTS)
        set_supply(cls.board_b.port, OUT_OF_BAND_MILLIVOLTS)
        # Accepts connections (the system completes them) and never reads a request.
        cls.silent = socket.create_server((LOOPBACK, 0), backlog=16)
        # Bound without listening: every connection attempt is refused.
        cls.refusing = socket.socket()
        cls.refusing.bind((LOOPBACK, 0))
        module = "true" if options.modules else "false"
        config = Path(cls.folder.name) / "exporter.yml"
        config.write_text(f"""
poll_interval: 1s
boards:
  - name: a
    address: {LOOPBACK}:{cls.board_a.port}
    module: {module}
  - name: b
    address: {LOOPBACK}:{cls.board_b.port}
    banks: [0, 1]
    module: {module}
  - name: silent
    address: {LOOPBACK}:{cls.silent.getsockname()[1]}
  - name: refusing
    address: {LOOPBACK}:{cls.refusing.getsockname()[1]}
""")
        cls.exporter = cls._started(start_exporter("--config.file", config))
        cls.second_exporter = cls._started(start_exporter("--board", f"other-host-a={LOOPBACK}:{cls.board_a.port}"))
        cls.instance = f"{LOOPBACK}:{cls.exporter.port}"
        cls.prometheus = Prometheus(cls.folder.name, [cls.instance, f"{LOOPBACK}:{cls.second_exporter.port}"],
                                    options.rules)
        # Every board's first poll has reached Prometheus (the silent one's takes 3 s to fail).
        cls.prometheus.wait_for(f'bravik_up{{instance="{cls.instance}"}}', "board",
                                {"a": 1.0, "b": 1.0, "silent": 0.0, "refusing": 0.0})

    @classmethod
    def _started(cls, process):
        cls.processes.append(process)
        return process

    @classmethod
    def _stop_everything(cls):
        if hasattr(cls, "prometheus"):
            cls.prometheus.stop()
        for process in reversed(cls.processes):
            process.stop()
        for listener in ("silent", "refusing"):
            if hasattr(cls, listener):
                getattr(cls, listener).close()
        cls.folder.cleanup()

    def test_supply_reading_equals_what_the_tool_reads(self):
        expected = status_json(self.board_a.port)["voltages"]["vcc"]
        self.assertAlmostEqual(expected, IN_BAND_MILLIVOLTS / 1000, delta=0.01)
        self.prometheus.wait_for('bravik_supply_volts{board="a",bank="0",rail="vcc"}', "board", {"a": expected})
        rails = self.prometheus.values('bravik_supply_volts{board="b"}', "rail")
        self.assertEqual(set(rails), {"vcc", "vcc1", "vcctx", "vccrx"})
        banks = self.prometheus.values('bravik_current_raw{board="b",rail="sense"}', "bank")
        self.assertEqual(set(banks), {"0", "1"})

    def test_boards_that_are_down_have_their_poll_series_alone(self):
        for board in ("silent", "refusing"):
            with self.subTest(board=board):
                self.assertEqual(self.prometheus.query(f'{{board="{board}",__name__=~"bravik_(supply|current|temperature|module)_.*"}}'), [])
                failures = self.prometheus.values(f'bravik_poll_failures_total{{board="{board}"}}', "board")
                self.assertGreaterEqual(failures[board], 1.0)
                self.assertEqual(len(self.prometheus.query(f'bravik_last_poll_timestamp_seconds{{board="{board}"}}')), 1)

    def test_scrapes_stay_short_beside_a_silent_board(self):
        # Ten seconds of scrapes: the silent board spends most of them in its 3 s waits.
        selector = f'scrape_duration_seconds{{instance="{self.instance}"}}'
        self.assertNotEqual(self.prometheus.wait_for_data(f"count_over_time({selector}[10s]) >= 8"), [])
        longest = self.prometheus.values(f"max_over_time({selector}[10s])", "instance")[self.instance]
        self.assertLess(longest, SCRAPE_BOUND_SECONDS)

    def test_two_exporters_both_show(self):
        instances = self.prometheus.values("count by (instance) (bravik_up)", "instance")
        self.assertEqual(instances, {self.instance: 4.0, f"{LOOPBACK}:{self.second_exporter.port}": 1.0})
        self.prometheus.wait_for('bravik_up{board="other-host-a"}', "board", {"other-host-a": 1.0})

    def test_module_series(self):
        if not options.modules:
            self.skipTest("this build of bravik_exporter has no module reader")
        for name in ("bravik_module_info", "bravik_module_temperature_celsius", "bravik_module_supply_volts",
                     "bravik_module_tx_bias_amperes", "bravik_module_tx_power_watts", "bravik_module_rx_power_watts",
                     "bravik_module_alarm"):
            with self.subTest(series=name):
                boards = {sample["metric"]["board"] for sample in self.prometheus.query(name)}
                # The second exporter's --board reads the module too.
                self.assertEqual(boards, {"a", "b", "other-host-a"})

    def test_every_expression_of_the_rules_and_the_dashboard_has_data(self):
        # An alert's expression has data only while it fires (promtool test rules tests them):
        # here each series it names must exist.
        expressions = [name for expression in expressions_of_rules(options.rules)
                       for name in sorted(set(re.findall(r"\bbravik_[a-z_]+", expression)))]
        expressions += expressions_of_dashboard(options.dashboard)
        self.assertGreater(len(expressions), 10)
        for expression in expressions:
            if uses_module_series(expression) and not options.modules:
                print(f"not asked (no module reader in this build): {expression}", file=sys.stderr)
                continue
            with self.subTest(expression=expression):
                self.assertNotEqual(self.prometheus.wait_for_data(expression), [])

    def test_zz_a_board_that_restarts_goes_down_and_comes_back(self):
        # Last (by name): it replaces board a's simulator.
        port = self.board_a.port
        self.processes.remove(self.board_a)
        self.assertEqual(self.board_a.stop(), 0)
        self.prometheus.wait_for('bravik_up{board="a"}', "board", {"a": 0.0})
        self.assertEqual(self.prometheus.query('bravik_supply_volts{board="a"}'), [])
        restarted = self._started(start_board(port))
        self.assertEqual(restarted.port, port)
        self.prometheus.wait_for('bravik_up{board="a"}', "board", {"a": 1.0}, bound=RECONNECT_BOUND)
        self.prometheus.wait_for('count(bravik_supply_volts{board="a"})', "board", {"": 4.0})
        # The other boards went on meanwhile.
        self.assertEqual(self.prometheus.values('bravik_up{board="b"}', "board"), {"b": 1.0})

    def test_zz_the_exporter_stops_cleanly_on_sigterm(self):
        exporter = start_exporter("--board", f"x={LOOPBACK}:{self.silent.getsockname()[1]}")
        self.assertEqual(exporter.stop(), 0)


class BadInput(unittest.TestCase):
    """Refused at start: exit 2 and one line that names the file, the line and the reason."""

    def run_exporter(self, *arguments):
        return subprocess.run([options.exporter, "--web.listen-address", f"{LOOPBACK}:0", *arguments],
                              capture_output=True, text=True, timeout=RUN_BOUND)

    def test_bad_configs(self):
        board = "boards:\n  - name: a\n    address: 127.0.0.1:5000\n"
        cases = [
            ("unknown key", board + "    colour: red\n", r"exporter\.yml:4: unknown key 'colour' in a board"),
            ("duplicate name", board + "  - name: a\n    address: 127.0.0.1:5001\n",
             r"exporter\.yml:4: board name 'a' is used twice"),
            ("bad address", "boards:\n  - name: a\n    address: 127.0.0.999:5000\n", r"exporter\.yml:3: bad address: "),
            ("port out of range", "boards:\n  - name: a\n    address: 127.0.0.1:65536\n",
             r"exporter\.yml:3: bad address: .*the port must be a number from 1 to 65535"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "exporter.yml"
            for name, text, error in cases:
                with self.subTest(case=name):
                    path.write_text(text)
                    result = self.run_exporter("--config.file", path)
                    self.assertEqual(result.returncode, USAGE_EXIT, result.stderr)
                    self.assertEqual(result.stdout, "")
                    lines = result.stderr.splitlines()
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertRegex(lines[0], rf"^bravik_exporter: {re.escape(str(path.parent))}/" + error)

    def test_bad_flags(self):
        with tempfile.TemporaryDirectory() as folder:
            for arguments in (["--board", "a=127.0.0.1:0"], ["--board", "a=127.0.0.1:1", "--board", "a=127.0.0.1:2"],
                              ["--config.file", "/nonexistent/exporter.yml"], ["--config.file", folder],
                              ["--web.listen-address", "localhost:65536"], ["--web.listen-address", "[::1:80"],
                              ["--web.listen-address", "999.1.1.1:80"], ["--web.telemetry-path", "metrics"],
                              ["--log.level", "loud"], ["--no-such-flag"], ["--web.config.file", folder]):
                with self.subTest(arguments=arguments):
                    result = self.run_exporter(*arguments)
                    self.assertEqual(result.returncode, USAGE_EXIT, result.stderr)
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertRegex(result.stderr, r"^bravik_exporter: ")

    def test_a_port_in_use_is_named(self):
        with socket.create_server((LOOPBACK, 0)) as taken:
            port = taken.getsockname()[1]
            result = subprocess.run([options.exporter, "--web.listen-address", f"{LOOPBACK}:{port}"],
                                    capture_output=True, text=True, timeout=RUN_BOUND)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, rf"cannot listen on {LOOPBACK}:{port}: address in use")

    def test_config_check(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "exporter.yml"
            path.write_text("boards:\n  - name: a\n    address: 127.0.0.1:5000\n")
            result = self.run_exporter("--config.file", path, "--config.check")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertIn("1 board", result.stdout)
            path.write_text("boards:\n  - name: a\n")
            result = self.run_exporter("--config.file", path, "--config.check")
            self.assertEqual(result.returncode, USAGE_EXIT)
            self.assertRegex(result.stderr, r"^bravik_exporter: .*exporter\.yml:2: board 'a' has no address")

    def test_version(self):
        result = self.run_exporter("--version")
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"^bravik_exporter \d+\.\d+\.\d+$")


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--prometheus")
    parser.add_argument("--rules", required=True)
    parser.add_argument("--dashboard", required=True)
    parser.add_argument("--modules", action="store_true")
    options, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
