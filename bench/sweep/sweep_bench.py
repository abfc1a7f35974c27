#!/usr/bin/env python3
"""The cost of a sweep: what a point costs beyond its dwell and its samples on one board, and 16
boards swept at once against one board alone. Runs the built `bravik sweep` against bravik-board
processes on 127.0.0.1 (stopped by their PIDs) and writes a Markdown section for
docs/benchmarks.md.

    sweep_bench.py --bravik BIN --board-program BIN [--output FILE] [--smoke]
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "testing" / "python"))
from listening_program import ListeningProgram  # noqa: E402

OVERHEAD_TARGET_MS = 5.0
PARALLEL_TARGET = 1.10
BOARDS = 16
RUN_BOUND_SECONDS = 600


def board(program):
    return ListeningProgram([program, "--port", "0"], start_bound=30, stop_bound=10,
                            stderr=subprocess.DEVNULL)


def sweep_seconds(bravik, addresses, plan, folder):
    """Wall time of one `bravik sweep` run, with its results folder written as a user's would be."""
    out = Path(folder) / "out"
    shutil.rmtree(out, ignore_errors=True)
    plan_file = Path(folder) / "plan.json"
    plan_file.write_text(json.dumps(plan))
    command = [bravik]
    for address in addresses:
        command += ["--board", address]
    command += ["sweep", str(plan_file), "--out", str(out)]
    env = dict(os.environ, BRAVIK_STATE_DIR=str(Path(folder) / "state"))
    started = time.monotonic()
    result = subprocess.run(command, capture_output=True, text=True, env=env, timeout=RUN_BOUND_SECONDS)
    elapsed = time.monotonic() - started
    if result.returncode not in (0, 1) or "restored" not in result.stderr:
        raise SystemExit(f"sweep failed: {result.stdout}{result.stderr}")
    return elapsed


def plan_of(points, samples, dwell):
    # `points` supplies from 3.2 V up a millivolt apart, each without noise: the simulated module
    # passes them all, and every point writes, dwells and samples alike.
    return {"nominal_supply_v": 3.3, "supply_v": {"start": 3.2, "stop": 3.2 + (points - 1) / 1000, "step": 0.001},
            "dwell_s": dwell, "samples": samples}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bravik", required=True)
    parser.add_argument("--board-program", required=True)
    parser.add_argument("--output", type=Path)
    parser.add_argument("--smoke", action="store_true")
    arguments = parser.parse_args()
    rounds = 1 if arguments.smoke else 5
    points = 20 if arguments.smoke else 100
    folder = tempfile.mkdtemp(prefix="bravik-sweep-bench-")
    boards = [board(arguments.board_program) for _ in range(BOARDS)]
    try:
        one = [f"127.0.0.1:{boards[0].port}"]
        # A point's overhead: from runs of N and 2N points, one sample each, no dwell, the cost of a
        # sample (from runs of one and three samples a point) taken off.
        short, long, sampled = [], [], []
        for _ in range(rounds):
            short.append(sweep_seconds(arguments.bravik, one, plan_of(points, 1, 0), folder))
            long.append(sweep_seconds(arguments.bravik, one, plan_of(2 * points, 1, 0), folder))
            sampled.append(sweep_seconds(arguments.bravik, one, plan_of(points, 3, 0), folder))
        per_point = (statistics.median(long) - statistics.median(short)) / points
        per_sample = (statistics.median(sampled) - statistics.median(short)) / (2 * (points + 1))
        overhead_ms = (per_point - per_sample) * 1000
        # 16 boards at once against one: points that dwell, as a real plan's do.
        parallel_plan = plan_of(10 if arguments.smoke else 20, 3, 0.05)
        all_boards = [f"127.0.0.1:{program.port}" for program in boards]
        alone, together = [], []
        for _ in range(rounds):
            alone.append(sweep_seconds(arguments.bravik, one, parallel_plan, folder))
            together.append(sweep_seconds(arguments.bravik, all_boards, parallel_plan, folder))
        ratio = statistics.median(together) / statistics.median(alone)
    finally:
        for program in boards:
            program.stop()
        shutil.rmtree(folder, ignore_errors=True)

    def met(ok):
        return "-" if arguments.smoke else ("yes" if ok else "**no**")

    parallel_points = len(range(int(parallel_plan["supply_v"]["start"] * 1000),
                                int(round(parallel_plan["supply_v"]["stop"] * 1000)) + 1))
    section = "\n".join([
        "## Sweeps",
        "",
        ("**Smoke run**: figures carry no meaning. " if arguments.smoke else "")
        + "`bench/sweep/sweep_bench.py` (run by `scripts/bench`): the built `bravik sweep` against `bravik-board` "
        "processes (the simulated SFP), with its results folder written as a user's run writes it (results.json "
        f"at most once a second while it runs, the four files at the end). Medians of {rounds} runs each.",
        "",
        f"- Machine: {platform.processor() or platform.machine()}, {os.cpu_count()} cores, Linux "
        f"{platform.release()}; load average at the end {', '.join(f'{v:.2f}' for v in os.getloadavg())}",
        "",
        "| Figure | Measured | Target | Met |",
        "|---|---|---|---|",
        f"| A sweep point beyond its dwell and samples, one board: writing the supply and noise (four register "
        f"writes), the check at 0xA0, judging, results.json | {overhead_ms:.2f} ms (a sample: "
        f"{per_sample * 1000:.2f} ms, the board's VCC and the module's diagnostics) | at most "
        f"{OVERHEAD_TARGET_MS:.0f} ms | {met(overhead_ms <= OVERHEAD_TARGET_MS)} |",
        f"| {BOARDS} boards swept at once against one board's run ({parallel_points} points, 50 ms dwell, 3 samples) "
        f"| {ratio:.3f} ({statistics.median(together):.2f} s against {statistics.median(alone):.2f} s) | at most "
        f"{PARALLEL_TARGET:.2f} | {met(ratio <= PARALLEL_TARGET)} |",
        "",
        f"The overhead is the time a point adds to a run of points with one sample each and no dwell, from runs "
        f"of {points} and {2 * points} points, less a sample's time, from runs of one and three samples a point. "
        f"The {BOARDS} boards are {BOARDS} simulator processes, each board on a thread and a slot of its own in "
        "one `bravik` process.",
        "",
    ])
    print(section)
    if arguments.output:
        arguments.output.write_text(section)
    if not arguments.smoke and (overhead_ms > OVERHEAD_TARGET_MS or ratio > PARALLEL_TARGET):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
