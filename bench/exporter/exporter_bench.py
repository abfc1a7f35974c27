#!/usr/bin/env python3
"""bravik_exporter at rack scale: many boards, many connections to a few simulators, each board
polled every second (without modules, then with an SFP, then with a QSFP-DD in every board), with
one board that never answers, one that refuses and one that closes its connection in the middle of
every poll. Measures the exporter's CPU and memory, the time of a scrape (alone, beside 100 slow
clients, and 200 at once), and whether every live board's values stay current; writes a Markdown
section.

    exporter_bench.py --exporter PATH --board-program PATH --bravik PATH
                      [--boards 1000] [--simulators 4] [--seconds 30] [--output FILE] [--smoke]

Everything listens on 127.0.0.1; every process is started here and stopped by its PID.
"""
import argparse
import concurrent.futures
import gzip
import os
import platform
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

LOOPBACK = "127.0.0.1"
START_BOUND = 60
STOP_BOUND = 20
SUPPLY_REGISTER = "53"
SUPPLY_MILLIVOLTS = "3300"
SCRAPES = 30
CPU_GOAL_CORES = 0.5
# Scrape goals by run (no modules, SFP, QSFP-DD): plain text, gzip.
SCRAPE_GOALS_MS = {False: (5.0, 5.0, 20.0), True: (10.0, 10.0, 20.0)}
SLOW_CLIENTS = 100
SLOW_SCRAPES = 10
SLOW_GOAL_MS = 50.0
CONCURRENT_SCRAPES = 200
MODULES = (None, "sfp", "qsfp-dd")  # the simulators' --module in each run; None: not read
FRESH_SECONDS = 2.5  # a live board polled every second has a last poll younger than this
TICKS = os.sysconf("SC_CLK_TCK")

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402


def started(arguments):
    return ListeningProgram(arguments, START_BOUND, STOP_BOUND)



def cpu_seconds(pid):
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def status_field(pid, name):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split()[1]
    return "?"


def scrape(port, compressed):
    request = urllib.request.Request(f"http://{LOOPBACK}:{port}/metrics")
    if compressed:
        request.add_header("Accept-Encoding", "gzip")  # as Prometheus asks
    start = time.perf_counter()
    with urllib.request.urlopen(request, timeout=10) as reply:
        body = reply.read()
        encoding = reply.headers.get("Content-Encoding", "")
    elapsed = time.perf_counter() - start
    return elapsed, gzip.decompress(body).decode() if encoding == "gzip" else body.decode(), len(body)


def series(text, name):
    """{board: value} of one metric in exposition text."""
    found = {}
    for line in text.splitlines():
        if line.startswith(name + "{"):
            board = re.search(r'board="([^"]*)"', line).group(1)
            found[board] = float(line.rsplit(" ", 1)[1])
    return found


def beside_slow_clients(port):
    """The longest of some gzip scrapes while 100 connections sit idle or trickle a request's header."""
    slow = [socket.create_connection((LOOPBACK, port), timeout=10) for _ in range(SLOW_CLIENTS)]
    try:
        for connection in slow[SLOW_CLIENTS // 2:]:
            connection.sendall(b"GET /metrics HTTP/1.1\r\nHo")
        longest = 0.0
        for _ in range(SLOW_SCRAPES):
            for connection in slow[SLOW_CLIENTS // 2:]:
                connection.sendall(b"s")
            longest = max(longest, scrape(port, compressed=True)[0] * 1000)
            time.sleep(0.1)
        return longest
    finally:
        for connection in slow:
            connection.close()


def concurrent_scrapes(port):
    """Wall time until the last of 200 gzip scrapes started together has its reply, ms."""
    start = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(CONCURRENT_SCRAPES) as pool:
        list(pool.map(lambda _: scrape(port, compressed=True), range(CONCURRENT_SCRAPES)))
    return (time.perf_counter() - start) * 1000


def measure(arguments, live, module_kind):
    """One exporter run: the figures of a table column."""
    modules = module_kind is not None
    programs = []
    silent = socket.create_server((LOOPBACK, 0), backlog=64)
    refusing = socket.socket()
    refusing.bind((LOOPBACK, 0))
    try:
        simulators = [started([arguments.board_program, "--port", 0, "--module", module_kind or "sfp"])
                      for _ in range(arguments.simulators)]
        programs += simulators
        closing = started([arguments.board_program, "--port", 0, "--drop-after", 4])
        programs.append(closing)
        for simulator in simulators:
            subprocess.run([arguments.bravik, "--board", f"{LOOPBACK}:{simulator.port}", "reg", "write", "0",
                            SUPPLY_REGISTER, SUPPLY_MILLIVOLTS], check=True, capture_output=True, timeout=60)
        lines = ["poll_interval: 1s", "boards:"]
        for index in range(live):
            lines += [f"  - name: b{index:04d}", f"    address: {LOOPBACK}:{simulators[index % len(simulators)].port}",
                      f"    module: {'true' if modules else 'false'}"]
        for name, port in (("silent", silent.getsockname()[1]), ("refusing", refusing.getsockname()[1]),
                           ("closing", closing.port)):
            lines += [f"  - name: {name}", f"    address: {LOOPBACK}:{port}"]
        with tempfile.TemporaryDirectory() as folder:
            config = Path(folder) / "exporter.yml"
            config.write_text("\n".join(lines) + "\n")
            exporter = started([arguments.exporter, "--web.listen-address", f"{LOOPBACK}:0", "--config.file", config])
            programs.append(exporter)
            pid = exporter.process.pid
            # Every board connected and polled a few times before measuring.
            warm_up_deadline = time.monotonic() + (3 if arguments.smoke else 10)
            while time.monotonic() < warm_up_deadline:
                _, text, _ = scrape(exporter.port, compressed=False)
                if sum(series(text, "bravik_up").values()) >= live:
                    break
            start_cpu, start = cpu_seconds(pid), time.monotonic()
            figures = {"timings": {True: [], False: []}, "sizes": {}, "stale": 0, "down": set(), "no_module": set()}
            pause = arguments.seconds / SCRAPES
            for round_number in range(SCRAPES):
                next_round = start + (round_number + 1) * pause
                compressed = round_number % 2 == 0
                elapsed, text, size = scrape(exporter.port, compressed)
                figures["timings"][compressed].append(elapsed * 1000)
                figures["sizes"][compressed] = size
                now = time.time()
                up = series(text, "bravik_up")
                last = series(text, "bravik_last_poll_timestamp_seconds")
                live_names = [name for name in up if name.startswith("b")]
                figures["down"] |= {name for name in live_names if up[name] != 1.0}
                if any(now - last[name] > FRESH_SECONDS for name in live_names):
                    figures["stale"] += 1
                if modules:
                    figures["no_module"] |= set(live_names) - set(series(text, "bravik_module_info"))
                time.sleep(max(0.0, next_round - time.monotonic()))
            figures["cores"] = (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)
            figures["rss_mib"] = int(status_field(pid, "VmRSS")) / 1024
            figures["threads"] = status_field(pid, "Threads")
            figures["slow"] = beside_slow_clients(exporter.port)
            figures["concurrent"] = concurrent_scrapes(exporter.port)
            figures["faults"] = [up.get(name) for name in ("silent", "refusing", "closing")]
            exporter.stop()
            programs.remove(exporter)
    finally:
        for program in programs:
            program.stop()
        silent.close()
        refusing.close()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exporter", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--boards", type=int, default=1000)
    parser.add_argument("--simulators", type=int, default=4)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--output", type=Path)
    parser.add_argument("--smoke", action="store_true", help="20 boards for 3 s; no goal judged")
    arguments = parser.parse_args()
    if arguments.smoke:
        arguments.boards, arguments.simulators, arguments.seconds = 20, 2, 3.0
    live = arguments.boards - 3
    runs = [measure(arguments, live, kind) for kind in MODULES]

    judged = not arguments.smoke
    met = lambda ok: ("yes" if ok else "**no**") if judged else "-"  # noqa: E731

    def row(figure, values, goal="-", passed=None):
        """`passed`: one verdict per column, or None."""
        verdict = "-" if passed is None else " / ".join(met(ok) for ok in passed)
        return f"| {figure} | {' | '.join(values)} | {goal} | {verdict} |"

    def scrape_row(compressed, label):
        values = [f"{statistics.median(run['timings'][compressed]):.1f} / {max(run['timings'][compressed]):.1f} ms "
                  f"({run['sizes'][compressed] / 1024:.0f} KiB)" for run in runs]
        goals = SCRAPE_GOALS_MS[compressed]
        return row(f"Scrape, {label}: median / longest", values,
                   " / ".join(f"under {goal:.0f} ms" for goal in goals),
                   [statistics.median(run["timings"][compressed]) < goal for run, goal in zip(runs, goals)])

    faults = [", ".join("none" if value is None else f"{value:g}" for value in run["faults"]) for run in runs]
    section = [
        "## Exporter at rack scale",
        "",
        ("**Smoke run**: figures carry no meaning. " if arguments.smoke else "")
        + f"`bench/exporter/exporter_bench.py` (run by `scripts/bench-exporter`): {arguments.boards} boards in one "
        f"`bravik_exporter`, {live} of them on {arguments.simulators} `bravik-board` simulators (a connection "
        "each), plus a listener that never answers, a port that refuses and a simulator that closes each "
        "connection after 4 replies (a poll needs 9); every board polled every second, bank 0; once without "
        "modules, once with an SFP and once with a QSFP-DD (the simulator's) read in every live board. "
        f"{SCRAPES} scrapes over {arguments.seconds:.0f} s each, alternately plain and gzip-compressed (as "
        "Prometheus asks), after a warm-up.",
        "",
        f"- Machine: {platform.processor() or platform.machine()}, {os.cpu_count()} cores, Linux "
        f"{platform.release()}; load average at the end {', '.join(f'{v:.2f}' for v in os.getloadavg())}",
        "",
        "| Figure | No modules | An SFP in every board | A QSFP-DD in every board | Goal | Met |",
        "|---|---|---|---|---|---|",
        row("Exporter CPU", [f"{run['cores']:.2f} cores" for run in runs], f"under {CPU_GOAL_CORES}",
            [run["cores"] < CPU_GOAL_CORES for run in runs]),
        row("Exporter memory (resident)", [f"{run['rss_mib']:.1f} MiB, {run['threads']} threads" for run in runs]),
        scrape_row(False, "plain text"),
        scrape_row(True, "gzip"),
        row(f"Longest of {SLOW_SCRAPES} gzip scrapes beside {SLOW_CLIENTS} slow clients (half idle, half "
            "trickling a header)", [f"{run['slow']:.1f} ms" for run in runs], f"under {SLOW_GOAL_MS:.0f} ms",
            [run["slow"] < SLOW_GOAL_MS for run in runs]),
        row(f"{CONCURRENT_SCRAPES} gzip scrapes at once: the last one's reply after",
            [f"{run['concurrent']:.0f} ms" for run in runs]),
        row(f"Scrapes in which a live board's last poll was older than {FRESH_SECONDS} s",
            [f"{run['stale']} of {SCRAPES}" for run in runs], "0", [run["stale"] == 0 for run in runs]),
        row("Live boards ever down", [f"{len(run['down'])} of {live}" for run in runs], "0",
            [not run["down"] for run in runs]),
        row("Live boards ever without their module's series (QSFP-DD: see below)",
            ["-"] + [f"{len(run['no_module'])} of {live}" for run in runs[1:]], "0 (SFP)",
            [not runs[1]["no_module"]]),
        row("bravik_up of the silent, refusing and closing boards at the end", faults, "0, 0, 0",
            [run["faults"] == [0.0, 0.0, 0.0] for run in runs]),
        "",
        f"Scrape time is the wall time of one HTTP GET of `/metrics` from this script (Python's urllib, its own "
        "share included), judged by the median; CPU is the exporter's user and system time over the measured span, "
        "from `/proc/PID/stat`, polls and renders included; memory is its `VmRSS` at the end. Met: one verdict per "
        "column.",
        "",
        "The boards that share a simulator share its one module: with QSFP-DD modules their paged reads "
        "interleave (one poll's page select shows in another's reads), so part of their module reads fail or give "
        "an image short of pages, and the text served holds fewer QSFP-DD series than 1,000 modules of their own "
        "would (some 9 MiB of text); real boards each have their own module. The QSFP-DD column is therefore no "
        "verdict on the module reading; its scrape figures are for the text it served, whose size is beside them.",
        "",
        "A scrape sends bytes made beforehand: a renderer thread serializes every series (prometheus-cpp's text "
        "serializer) and gzips them once per change of the boards' state, at most every 250 ms and at most a "
        "fifth of a core, so a scrape's time hardly grows with the boards. The served readings are then at most "
        "one render older than the boards' last polls.",
        "",
    ]
    text = "\n".join(section)
    print(text)
    if arguments.output:
        arguments.output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
