#!/usr/bin/env python3
"""bravik_exporter's HTTP side: slow clients, TLS and basic authentication from a web config
(with curl and with a real Prometheus), config reloads, and the paths it serves.

    serving_test.py --exporter PATH --board-program PATH --bravik PATH --prometheus PATH --rules FILE

Every process is started here and stopped by its PID; every wait is bounded; everything listens
on loopback.
"""
import argparse
import concurrent.futures
import gzip
import os
import re
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import warnings
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
import prometheus_test  # noqa: E402
from listening_program import ListeningProgram  # noqa: E402
from prometheus_test import LOOPBACK, Prometheus, poll_until, start_board  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt  # libxcrypt's crypt(3), which makes bcrypt hashes

options = None  # set in main
START_BOUND = 30
STOP_BOUND = 10
REQUEST_BOUND = 10  # seconds for one request; the header wait that stalled scrapes was 30 s
SLOW_CLIENTS = 100
CONCURRENT_SCRAPES = 200
# curl's exit codes for a TLS handshake the server refused (with TLS 1.3 the refusal of a client
# certificate comes after curl's side of the handshake, as a failed send or receive)
CURL_HANDSHAKE_FAILED = {35, 55, 56}


def bcrypt(password):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return crypt.crypt(password, crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1 << 4))


def start_exporter(*arguments, listen=f"{LOOPBACK}:0", stderr=None):
    return ListeningProgram([options.exporter, "--web.listen-address", listen, *arguments], START_BOUND,
                            STOP_BOUND, stderr=stderr)


def get(url, headers=None, method="GET", context=None):
    """(status, headers, body) of a request."""
    request = urllib.request.Request(url, headers=headers or {}, method=method)
    try:
        with urllib.request.urlopen(request, timeout=REQUEST_BOUND, context=context) as reply:
            return reply.status, reply.headers, reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def curl(*arguments):
    return subprocess.run(["curl", "--silent", "--max-time", str(REQUEST_BOUND), "--output", "/dev/null",
                           "--write-out", "%{http_code}", *arguments], capture_output=True, text=True,
                          timeout=REQUEST_BOUND * 2)


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, capture_output=True, timeout=60)


def make_certificates(folder):
    """A CA, a server certificate for 127.0.0.1 and a client certificate, both signed by the CA."""
    folder = Path(folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=test CA",
            "-keyout", folder / "ca.key", "-out", folder / "ca.crt")
    for name, extension in (("server", "subjectAltName=IP:127.0.0.1"), ("client", "extendedKeyUsage=clientAuth")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={name}", "-keyout", folder / f"{name}.key",
                "-out", folder / f"{name}.csr")
        (folder / f"{name}.ext").write_text(extension + "\n")
        openssl("x509", "-req", "-in", folder / f"{name}.csr", "-CA", folder / "ca.crt", "-CAkey", folder / "ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", folder / f"{name}.ext", "-out", folder / f"{name}.crt")
    return folder


def exporter_connections(pid, port):
    """The local ports of the exporter's TCP connections to `port` on loopback, from /proc."""
    inodes = set()
    for descriptor in Path(f"/proc/{pid}/fd").iterdir():
        try:
            target = os.readlink(descriptor)
        except OSError:
            continue
        match = re.fullmatch(r"socket:\[(\d+)\]", target)
        if match:
            inodes.add(match.group(1))
    ports = set()
    for line in Path("/proc/net/tcp").read_text().splitlines()[1:]:
        fields = line.split()
        local, remote, state, inode = fields[1], fields[2], fields[3], fields[9]
        if inode in inodes and int(remote.split(":")[1], 16) == port and state == "01":  # established
            ports.add(int(local.split(":")[1], 16))
    return ports


class SlowClients(unittest.TestCase):
    def test_idle_and_trickling_connections_stall_no_scrape(self):
        board = start_board()
        self.addCleanup(board.stop)
        exporter = start_exporter("--board", f"a={LOOPBACK}:{board.port}")
        self.addCleanup(exporter.stop)
        url = f"http://{LOOPBACK}:{exporter.port}/metrics"
        # Half never send a byte, half send a request's first bytes and then one a second.
        slow = [socket.create_connection((LOOPBACK, exporter.port), timeout=REQUEST_BOUND)
                for _ in range(SLOW_CLIENTS)]
        for connection in slow:
            self.addCleanup(connection.close)
        trickling = slow[SLOW_CLIENTS // 2:]
        for connection in trickling:
            connection.sendall(b"GET /metrics HTTP/1.1\r\nHo")
        for second in range(3):
            for connection in trickling:
                connection.sendall(b"s")
            started = time.monotonic()
            status, _, body = get(url)
            elapsed = time.monotonic() - started
            self.assertEqual(status, 200)
            self.assertIn(b'bravik_up{board="a"}', body)
            # The stall was 30 s; a second is wide enough for any busy machine.
            self.assertLess(elapsed, 1.0, f"scrape {second} took {elapsed:.3f} s beside {SLOW_CLIENTS} slow clients")
            time.sleep(1)
        # Many scrapes at once are served side by side, not one after another.
        with concurrent.futures.ThreadPoolExecutor(CONCURRENT_SCRAPES) as pool:
            statuses = list(pool.map(lambda _: get(url)[0], range(CONCURRENT_SCRAPES)))
        self.assertEqual(statuses, [200] * CONCURRENT_SCRAPES)


class Paths(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.board = start_board()
        cls.exporter = start_exporter("--board", f"a={LOOPBACK}:{cls.board.port}", "--web.telemetry-path", "/m")
        cls.base = f"http://{LOOPBACK}:{cls.exporter.port}"

    @classmethod
    def tearDownClass(cls):
        cls.exporter.stop()
        cls.board.stop()

    def test_paths_and_methods(self):
        cases = [
            ("/m", "GET", 200), ("/m", "HEAD", 200), ("/m?x=1", "GET", 200), ("/", "GET", 200),
            ("/mX", "GET", 404), ("/m/", "GET", 404), ("/metrics", "GET", 404), ("/m", "DELETE", 405),
            ("/-/reload", "POST", 403),  # the lifecycle API is off
        ]
        for path, method, expected in cases:
            with self.subTest(path=path, method=method):
                status, headers, body = get(self.base + path, method=method)
                self.assertEqual(status, expected)
                if method == "HEAD":
                    self.assertEqual(body, b"")
                    self.assertGreater(int(headers["Content-Length"]), 0)
        self.assertIn(b'href="/m"', get(self.base + "/")[2])

    def test_gzip_when_asked(self):
        status, headers, body = get(self.base + "/m", headers={"Accept-Encoding": "gzip"})
        self.assertEqual((status, headers["Content-Encoding"]), (200, "gzip"))
        text = gzip.decompress(body)
        self.assertIn(b"# TYPE bravik_up gauge", text)
        self.assertIn(b"bravik_exporter_build_info{", text)
        self.assertIn(b"process_resident_memory_bytes ", text)
        self.assertIsNone(get(self.base + "/m")[1]["Content-Encoding"])


class BoardFlag(unittest.TestCase):
    def test_the_module_is_read_when_one_answers(self):
        if not options.modules:
            self.skipTest("this build of bravik_exporter has no module reader")
        with_module = start_board()
        self.addCleanup(with_module.stop)
        prometheus_test.set_supply(with_module.port, prometheus_test.IN_BAND_MILLIVOLTS)  # powers the module
        without = ListeningProgram([options.board_program, "--port", 0, "--module", "none"], START_BOUND, STOP_BOUND)
        self.addCleanup(without.stop)
        unpowered = start_board()  # its module's supply, bank 0's, is off
        self.addCleanup(unpowered.stop)
        exporter = start_exporter("--board", f"with={LOOPBACK}:{with_module.port}",
                                  "--board", f"without={LOOPBACK}:{without.port}",
                                  "--board", f"unpowered={LOOPBACK}:{unpowered.port}")
        self.addCleanup(exporter.stop)

        def text():
            return get(f"http://{LOOPBACK}:{exporter.port}/metrics")[2].decode()

        self.assertTrue(poll_until(lambda: 'bravik_module_info{board="with"' in text(), 20), text())
        served = text()
        self.assertIn('bravik_up{board="without"} 1', served)
        self.assertNotIn('bravik_module_info{board="without"', served)
        # An unpowered module shows who it is, and measures nothing.
        self.assertIn('bravik_up{board="unpowered"} 1', served)
        self.assertIn('bravik_module_info{board="unpowered"', served)
        self.assertIsNone(re.search(r'bravik_module_(temperature|supply|tx|rx|alarm)\w*\{board="unpowered"', served))
        # Neither is a failed exchange: the board keeps its connection.
        connections = [exporter_connections(exporter.process.pid, board.port) for board in (without, unpowered)]
        time.sleep(2.5)  # two more polls
        self.assertEqual([exporter_connections(exporter.process.pid, board.port) for board in (without, unpowered)],
                         connections)
        self.assertEqual([len(connection) for connection in connections], [1, 1])


class Listening(unittest.TestCase):
    def test_ipv6_and_host_name_addresses(self):
        cases = [("[::1]:0", "::1"), ("localhost:0", "localhost")]
        for listen, family_host in cases:
            with self.subTest(listen=listen):
                if family_host == "::1" and not socket.has_ipv6:
                    self.skipTest("no IPv6")
                process = subprocess.Popen([options.exporter, "--web.listen-address", listen],
                                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                try:
                    line = process.stdout.readline()
                    match = re.fullmatch(r"listening on (\[[0-9a-f:]+\]|[a-z0-9.]+):(\d+)\n", line)
                    if match is None and family_host == "::1":
                        self.skipTest(f"cannot listen on ::1 here: {line!r}")
                    self.assertIsNotNone(match, line)
                    self.assertEqual(match.group(1).strip("[]"), family_host)
                    status, _, _ = get(f"http://{match.group(1)}:{match.group(2)}/metrics")
                    self.assertEqual(status, 200)
                finally:
                    process.send_signal(signal.SIGTERM)
                    self.assertEqual(process.wait(timeout=STOP_BOUND), 0)
                    process.stdout.close()

    def test_log_formats(self):
        for log_format, pattern in (("logfmt", r'^ts=\S+Z level=info msg=listening address=127\.0\.0\.1:\d+'),
                                    ("json", r'^\{"ts":"[^"]+Z","level":"info","msg":"listening"')):
            with self.subTest(format=log_format):
                exporter = start_exporter("--log.format", log_format)
                exporter.stop()
                self.assertRegex(exporter.errors, re.compile(pattern, re.MULTILINE))
        quiet = start_exporter("--log.level", "error")
        quiet.stop()
        self.assertEqual(quiet.errors, "")


class WebConfig(unittest.TestCase):
    """TLS with a client certificate and basic authentication, the web config read again at each
    handshake and request."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.certificates = make_certificates(cls.folder.name)
        cls.web_config = Path(cls.folder.name) / "web.yml"
        cls.write_web_config("NoClientCert", "right")
        cls.board = start_board()
        cls.exporter = start_exporter("--board", f"a={LOOPBACK}:{cls.board.port}", "--web.config.file",
                                      cls.web_config)
        cls.url = f"https://{LOOPBACK}:{cls.exporter.port}/metrics"

    @classmethod
    def tearDownClass(cls):
        cls.exporter.stop()
        cls.board.stop()
        cls.folder.cleanup()

    @classmethod
    def write_web_config(cls, client_auth, password):
        cls.web_config.write_text(f"""tls_server_config:
  cert_file: server.crt
  key_file: server.key
  client_auth_type: {client_auth}
  client_ca_file: ca.crt
  min_version: TLS12
basic_auth_users:
  prometheus: {bcrypt(password)}
""")

    def curl(self, *arguments):
        return curl("--cacert", self.certificates / "ca.crt", *arguments, self.url)

    def test_passwords_and_client_certificates(self):
        client = ["--cert", self.certificates / "client.crt", "--key", self.certificates / "client.key"]
        self.write_web_config("NoClientCert", "right")
        cases = [
            ("right password", ["--user", "prometheus:right"], "200"),
            ("wrong password", ["--user", "prometheus:wrong"], "401"),
            ("unknown user", ["--user", "someone:right"], "401"),
            ("no password", [], "401"),
        ]
        for name, arguments, expected in cases:
            with self.subTest(case=name):
                result = self.curl(*arguments)
                self.assertEqual((result.returncode, result.stdout), (0, expected), result.stderr)
        self.assertEqual(curl("--user", "prometheus:right", self.url.replace("https", "http")).stdout, "000")
        # Read again at the next handshake: a client certificate is now required.
        self.write_web_config("RequireAndVerifyClientCert", "right")
        self.assertIn(self.curl("--user", "prometheus:right").returncode, CURL_HANDSHAKE_FAILED)
        self.assertEqual(self.curl("--user", "prometheus:right", *client).stdout, "200")
        # And a new password takes the old one's place at the next request.
        self.write_web_config("NoClientCert", "new")
        self.assertEqual(self.curl("--user", "prometheus:right").stdout, "401")
        self.assertEqual(self.curl("--user", "prometheus:new").stdout, "200")

    def test_tls_versions_below_the_minimum_are_refused(self):
        self.write_web_config("NoClientCert", "right")
        self.web_config.write_text(self.web_config.read_text().replace("TLS12", "TLS13"))
        self.assertIn(self.curl("--tls-max", "1.2", "--user", "prometheus:right").returncode, CURL_HANDSHAKE_FAILED)
        self.assertEqual(self.curl("--user", "prometheus:right").stdout, "200")

    def test_prometheus_scrapes_over_tls_with_basic_auth(self):
        self.write_web_config("NoClientCert", "right")
        with tempfile.TemporaryDirectory() as folder:
            prometheus = Prometheus(folder, [f"{LOOPBACK}:{self.exporter.port}"], options.rules, scrape={
                "scheme": "https",
                "tls_config": {"ca_file": str(self.certificates / "ca.crt")},
                "basic_auth": {"username": "prometheus", "password": "right"},
            })
            try:
                prometheus.wait_for('bravik_up{board="a"}', "board", {"a": 1.0})
                prometheus.wait_for("up", "job", {"bravik": 1.0})
            finally:
                prometheus.stop()


class Reload(unittest.TestCase):
    def test_reload_adds_removes_and_keeps_boards(self):
        boards = [start_board() for _ in range(3)]
        for board in boards:
            self.addCleanup(board.stop)
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        config = Path(folder.name) / "exporter.yml"

        def write(names):
            config.write_text("poll_interval: 200ms\nboards:\n" + "".join(
                f"  - name: {name}\n    address: {LOOPBACK}:{boards[index].port}\n"
                for index, name in enumerate("abc") if name in names))

        write("ab")
        log = open(Path(folder.name) / "exporter.log", "w+b")
        self.addCleanup(log.close)
        exporter = start_exporter("--config.file", config, "--web.enable-lifecycle", stderr=log)
        self.addCleanup(exporter.stop)
        url = f"http://{LOOPBACK}:{exporter.port}"

        def series():
            return get(url + "/metrics")[2].decode()

        def up(name):
            return f'bravik_up{{board="{name}"}} 1' in series()

        self.assertTrue(poll_until(lambda: up("a") and up("b"), 20))
        connection = exporter_connections(exporter.process.pid, boards[0].port)
        self.assertEqual(len(connection), 1)
        failures = re.search(r'bravik_poll_failures_total\{board="a"\} (\S+)', series()).group(1)

        # SIGHUP: b removed, c added, a untouched.
        write("ac")
        exporter.process.send_signal(signal.SIGHUP)
        self.assertTrue(poll_until(lambda: up("c") and 'board="b"' not in series(), 20), series())
        self.assertTrue(up("a"))
        self.assertEqual(exporter_connections(exporter.process.pid, boards[0].port), connection)
        self.assertEqual(re.search(r'bravik_poll_failures_total\{board="a"\} (\S+)', series()).group(1), failures)
        self.assertEqual(exporter_connections(exporter.process.pid, boards[1].port), set())

        # A bad config is refused, with one line, and the boards stay as they were.
        config.write_text(config.read_text() + "    colour: red\n")
        status, _, body = get(url + "/-/reload", method="POST")
        self.assertEqual(status, 500)
        self.assertIn(b"unknown key 'colour'", body)
        self.assertTrue(up("a") and up("c"))
        log.seek(0)
        refusals = [line for line in log.read().decode().splitlines() if "reload refused" in line]
        self.assertEqual(len(refusals), 1, refusals)

        # POST /-/reload with a good config again.
        write("a")
        self.assertEqual(get(url + "/-/reload", method="POST")[0], 200)
        self.assertNotIn('board="c"', series())
        self.assertEqual(get(url + "/-/reload")[0], 405)
        self.assertEqual(exporter.stop(), 0)


def main():
    global options
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--prometheus", required=True)
    parser.add_argument("--rules", required=True)
    parser.add_argument("--modules", action="store_true")
    options, rest = parser.parse_known_args()
    prometheus_test.options = options
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
