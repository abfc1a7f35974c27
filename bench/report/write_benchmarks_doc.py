#!/usr/bin/env python3
"""Writes the benchmark report (Markdown) from one run of bravik_bench (its JSON output), the
callgrind profiles of bravik_bench_instructions at N and 2N register reads, the JSON of
bravik_bench_threads on Linux and on Windows (under Wine), the tables of bravik_wait_schemes (under
Wine) and the section of bravik_soak."""

import argparse
import json
import os
import platform
import re
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

RATIO_TARGET = 1.05
INSTRUCTIONS_TARGET = 450
SCALING_TARGET = 1.10
I2C_OVER_FLOOR_TARGET_MS = 2.0
EXPORTED_FUNCTION_COUNT = 29
CLIENTS = ("library", "raw")
TOP_FUNCTIONS = 10
PARALLEL_TARGET = 0.90
PARALLEL_TARGET_THREADS = 4
# A live slot beside a stuck one: its median within this factor of its median alone, and its
# longest call within this factor of its longest alone (the round trip plus the noise of the moment).
STUCK_MEDIAN_FACTOR = 1.10
STUCK_LONGEST_FACTOR = 2.0
THREAD_TARGETS = (("Linux", "threads_linux"), ("Windows (Wine)", "threads_windows"))
# The board that figures 3, 5 and 9 measure.
SCALING_BOARD = "simulator"


@dataclass
class Row:
    figure: str
    what: str
    measured: str
    target: str
    met: str


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--figures", required=True, type=Path, help="bravik_bench --benchmark_out JSON")
    parser.add_argument("--callgrind", required=True, type=Path, help="folder of callgrind-<client>-<N> profiles")
    parser.add_argument("--operations", required=True, type=int, help="N of the callgrind runs (also run at 2N)")
    parser.add_argument("--threads-linux", type=Path, help="bravik_bench_threads --output JSON, Linux")
    parser.add_argument("--threads-windows", type=Path, help="bravik_bench_threads --output JSON, under Wine")
    parser.add_argument("--wait-schemes", type=Path, nargs="*", default=[],
                        help="bravik_wait_schemes output, one file per board")
    parser.add_argument("--soak", type=Path, help="bravik_soak output")
    parser.add_argument("--hard-replies", type=Path, nargs="*", default=[],
                        help="bravik_bench_hard_replies outputs, Linux then Windows")
    parser.add_argument("--hard-replies-before", type=Path,
                        help="the same program's output with the library as it was before (kept in bench/)")
    parser.add_argument("--output", required=True, type=Path)
    parser.add_argument("--smoke", action="store_true", help="a smoke run: no target is judged")
    return parser.parse_args()


def machine_facts():
    model = "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return model, os.cpu_count(), platform.release()


def figures_by_name(document):
    return {entry["name"].split("/iterations:")[0]: entry for entry in document["benchmarks"]}


def failure_of(entry):
    if entry is None:
        return "not run"
    if entry.get("error_occurred"):
        return "failed: " + entry.get("error_message", "")
    return None


class Judge:
    def __init__(self, smoke):
        self.smoke = smoke

    def __call__(self, met):
        if self.smoke:
            return "not judged (smoke)"
        return "yes" if met else "**no**"


# ---------------------------------------------------------------------------------------------
# callgrind


def thread_one_profile(folder, client, operations):
    # --separate-threads=yes writes one file per thread; thread 1 is the client's main thread.
    return folder / f"callgrind-{client}-{operations}-01"


def total_instructions(profile):
    for line in profile.read_text().splitlines():
        match = re.match(r"(?:summary|totals):\s+(\d+)", line)
        if match:
            return int(match.group(1))
    raise ValueError(f"no totals in {profile}")


def instructions_by_function(profile):
    listing = subprocess.run(["callgrind_annotate", "--auto=no", "--threshold=100", "--inclusive=no", str(profile)],
                             check=True, capture_output=True, text=True).stdout
    counts = {}
    objects = {}
    for line in listing.splitlines():
        match = re.match(r"\s*([\d,]+)\s+\([\s\d.]+%\)\s+(.+)$", line)
        if match and "PROGRAM TOTALS" not in line:
            # Code inlined from a header is listed apart, without its object: count it with its function.
            function, obj = function_and_object(match.group(2))
            counts[function] = counts.get(function, 0) + int(match.group(1).replace(",", ""))
            if obj:
                objects[function] = obj
    return {(f"{name} ({objects[name]})" if name in objects else name): count for name, count in counts.items()}


def function_and_object(location):
    # "file:function(arguments) [object]" -> ("function", "object")
    match = re.match(r"(?:[^:\s]*:)?(.+?)(?:\s+\[(.+)\])?$", location)
    function = re.sub(r"\(.*\)", "", match.group(1).replace("(anonymous namespace)", "{anonymous}")).strip()
    return function, Path(match.group(2)).name if match.group(2) else ""


def instruction_figures(folder, operations):
    per_operation = {}
    top = {}
    for client in CLIENTS:
        once = thread_one_profile(folder, client, operations)
        twice = thread_one_profile(folder, client, 2 * operations)
        per_operation[client] = (total_instructions(twice) - total_instructions(once)) / operations
        first = instructions_by_function(once)
        second = instructions_by_function(twice)
        differences = {name: (second.get(name, 0) - first.get(name, 0)) / operations for name in second}
        top[client] = sorted(((count, name) for name, count in differences.items() if count >= 0.5), reverse=True)
    return per_operation, top


# ---------------------------------------------------------------------------------------------
# figures


def register_read_rows(figures, judge, per_operation):
    entry = figures.get("register_read_round_trip")
    failure = failure_of(entry)
    rows = []
    if failure:
        rows.append(Row("1", "Register read round trip, library / raw", failure, f"≤ {RATIO_TARGET:.2f}", "no"))
    else:
        ratio = entry["ratio"]
        rows.append(Row("1", "Register read round trip, library / raw (median of per-batch ratios)",
                        f"**{ratio:.3f}** (library {entry['library_us']:.2f} µs, raw {entry['raw_us']:.2f} µs)",
                        f"≤ {RATIO_TARGET:.2f}", judge(ratio <= RATIO_TARGET)))
        rows.append(Row("1", "The library's third system call: raw with a non-blocking drain recv before each "
                             "request / raw; library / that",
                        f"{entry['draining_ratio']:.3f} ({entry['draining_raw_us']:.2f} µs); "
                        f"library / drained raw {entry['library_vs_draining']:.3f}", "report", "—"))
    if per_operation:
        library, raw = per_operation["library"], per_operation["raw"]
        rows.append(Row("1", "User-space instructions per register read (callgrind, 2N − N)",
                        f"library **{library:.0f}**, raw **{raw:.0f}** (library adds {library - raw:.0f})",
                        f"≤ {INSTRUCTIONS_TARGET} for the library", judge(library <= INSTRUCTIONS_TARGET)))
    return rows


def allocation_rows(figures, judge):
    rows = []
    for name, entry in sorted(figures.items()):
        if not name.startswith("heap_allocations/"):
            continue
        function = name.split("/", 1)[1]
        failure = failure_of(entry)
        if failure:
            rows.append((function, failure, "—", "0", "no"))
            continue
        per_call = entry["allocations_per_call"]
        rows.append((function, f"{per_call:g}", f"{entry['first_call_allocations']:g}", "0", judge(per_call == 0)))
    return rows


def allocation_summary_row(allocations, judge):
    at_zero = [row for row in allocations if row[1] == "0"]
    measured = f"**{len(at_zero)} of {len(allocations)}** at 0 (each below)"
    met = judge(len(at_zero) == len(allocations) and len(allocations) == EXPORTED_FUNCTION_COUNT)
    return Row("2", "Heap allocations per call, every exported function", measured, "0 for every call", met)


def scaling_row(figures, judge):
    entry = figures.get("slot_scaling")
    failure = failure_of(entry)
    target = f"≤ {SCALING_TARGET:.2f}"
    what = f"1024 slots round robin / 1 slot, per read ({SCALING_BOARD})"
    if failure:
        return Row("3", what, failure, target, "no")
    ratio = entry["ratio"]
    measured = f"**{ratio:.3f}** ({entry['many_us']:.2f} µs against {entry['one_us']:.2f} µs)"
    raw_boards = (("slot_scaling_raw", f"a {SCALING_BOARD}"), ("slot_scaling_raw_bench_board", "the bench board"))
    for name, where in raw_boards:
        raw = figures.get(name)
        if not failure_of(raw):
            measured += (f"; 1024 raw connections to {where}: {raw['ratio']:.3f} "
                         f"({raw['many_us']:.2f} µs against {raw['one_us']:.2f} µs)")
    return Row("3", what, measured, target, judge(ratio <= SCALING_TARGET))


def notes_on_missed_targets(figures, smoke):
    """Where a target is missed, what the side-by-side contenders say about the cause."""
    if smoke:
        return []
    notes = []
    read = figures.get("register_read_round_trip")
    if not failure_of(read) and read["ratio"] > RATIO_TARGET:
        notes.append(f"- Figure 1: of the library's {100 * (read['ratio'] - 1):.1f} % over the raw floor, the "
                     f"non-blocking drain `recv` before each request (the third system call) accounts for "
                     f"{100 * (read['draining_ratio'] - 1):.1f} %: the raw client with that one call added is "
                     f"{read['draining_ratio']:.3f} × the floor, and the library is "
                     f"{read['library_vs_draining']:.3f} × that client.")
    scaling = figures.get("slot_scaling")
    raw = figures.get("slot_scaling_raw")
    if not failure_of(scaling) and scaling["ratio"] > SCALING_TARGET and not failure_of(raw):
        extra_library = scaling["many_us"] - scaling["one_us"]
        extra_raw = raw["many_us"] - raw["one_us"]
        cause = ("lies outside the library: raw connections pay about as much"
                 if extra_raw >= 0.8 * extra_library else "is partly the library's: raw connections pay less")
        notes.append(f"- Figure 3: a read costs {extra_library:.2f} µs more when it goes round 1024 connections; "
                     f"through raw sockets to the same kind of board it costs {extra_raw:.2f} µs more "
                     f"(ratio {raw['ratio']:.3f}). The cost of the scale {cause}.")
    return notes


def i2c_row(figures, judge):
    entry = figures.get("i2c_write_255")
    failure = failure_of(entry)
    target = f"≤ {I2C_OVER_FLOOR_TARGET_MS:g} ms over the floor"
    what = "I2C_Write of 255 bytes, wall time over 3 × 10 ms + 4 round trips"
    if failure:
        return Row("4", what, failure, target, "no")
    over = entry["over_floor_ms"]
    measured = (f"**{over:.3f} ms** over (write {entry['write_ms']:.3f} ms, floor {entry['floor_ms']:.3f} ms "
                f"with a round trip of {entry['round_trip_us']:.2f} µs; worst round {entry['over_floor_ms_worst']:.3f} ms)")
    return Row("4", what, measured, target, judge(over <= I2C_OVER_FLOOR_TARGET_MS))


def throughput_row(figures):
    what = "Simulator throughput against the raw ping-pong floor"
    entry = figures.get("simulator_throughput")
    failure = failure_of(entry)
    if failure:
        return Row("5", what, failure, "report", "no")
    measured = (f"1 client: **{entry['one_client_rps']:,.0f}** req/s ({entry['one_client_vs_floor']:.2f} × floor); "
                f"1024 clients: **{entry['many_clients_rps']:,.0f}** req/s ({entry['many_clients_vs_floor']:.2f} × floor); "
                f"floor: {entry['floor_rps']:,.0f} req/s")
    return Row("5", what, measured, "report", "—")


def module_decode_row(figures):
    what = "Module decoder: whole images and a monitoring sample decoded per second (no board)"
    entries = {name: figures.get(name) for name in ("module_decode_sfp", "module_decode_cmis",
                                                     "module_diagnostics_sample")}
    for entry in entries.values():
        failure = failure_of(entry)
        if failure:
            return Row("8", what, failure, "report", "—")
    sfp, cmis, sample = (entries[name] for name in entries)
    measured = (f"SFP (512 bytes): **{sfp['decodes_per_second']:,.0f}**/s; "
                f"CMIS (768 bytes, 8 lanes): **{cmis['decodes_per_second']:,.0f}**/s; "
                f"CMIS diagnostics sample (decode and read the monitors back from the JSON): "
                f"**{sample['samples_per_second']:,.0f}**/s")
    return Row("8", what, measured, "report", "—")


MODULES = (("SFP (SFF-8472, A0h and A2h)", "sfp"), ("QSFP-DD (CMIS, paged)", "cmis"))


def module_row(figures):
    what = "A module behind one board: read whole and decoded, and its live diagnostics alone, per second"
    parts = []
    for name, key in MODULES:
        whole, live = figures.get(f"module_read_{key}"), figures.get(f"module_diagnostics_{key}")
        failure = failure_of(whole) or failure_of(live)
        if failure:
            return Row("9", what, f"{name}: {failure}", "report", "no")
        parts.append(f"{name}: **{whole['reads_per_second']:,.0f}** whole reads/s ({whole['image_bytes']:.0f}-byte "
                     f"image), **{live['refreshes_per_second']:,.0f}** diagnostics/s")
    return Row("9", what, "; ".join(parts), "report", "—")


# ---------------------------------------------------------------------------------------------
# thread figures


def load_threads(path):
    if path is None or not path.exists():
        return None
    return json.loads(path.read_text())


def parallel_row(target, document, judge):
    what = f"{target}: N threads on N boards, library / raw throughput, N = 1, 2, 4, 8"
    judged = target == "Linux"
    goal = f"≥ {PARALLEL_TARGET:.2f} at N = {PARALLEL_TARGET_THREADS}" if judged else "report"
    if document is None:
        return Row("6", what, "not run", goal, "no" if judged else "—")
    figures = document["parallel_boards"]
    failed = [f"N = {f['threads']}: {f['error']}" for f in figures if f["error"]]
    if failed:
        return Row("6", what, "failed: " + "; ".join(failed), goal, "no" if judged else "—")
    parts = []
    at_target = None
    for figure in figures:
        text = f"{figure['ratio']:.3f}"
        if figure["threads"] == PARALLEL_TARGET_THREADS:
            at_target = figure["ratio"]
            text = f"**{text}**"
        parts.append(f"N = {figure['threads']}: {text}")
    measured = ", ".join(parts) + " (calls per second below)"
    met = judge(at_target is not None and at_target >= PARALLEL_TARGET) if judged else "—"
    return Row("6", what, measured, goal, met)


def stuck_row(target, document, judge):
    what = f"{target}: a live slot's median and longest call beside a slot waiting on a silent board"
    goal = "its round trip plus scheduling noise"
    if document is None:
        return Row("7", what, "not run", goal, "no")
    stuck = document["stuck_slot"]
    if stuck["error"]:
        return Row("7", what, "failed: " + stuck["error"], goal, "no")
    alone, beside = stuck["alone"], stuck["beside_stuck"]
    measured = (f"median **{beside['median_us']:.2f} µs**, longest **{beside['longest_us']:.0f} µs**; "
                f"alone: median {alone['median_us']:.2f} µs, longest {alone['longest_us']:.0f} µs")
    met = (beside["median_us"] <= STUCK_MEDIAN_FACTOR * alone["median_us"]
           and beside["longest_us"] <= STUCK_LONGEST_FACTOR * alone["longest_us"])
    return Row("7", what, measured, goal, judge(met))


def parallel_table(documents):
    rows = []
    for target, document in documents:
        if document is None:
            continue
        figures = [f for f in document["parallel_boards"] if not f["error"]]
        one = next((f for f in figures if f["threads"] == 1), None)
        for figure in figures:
            library_scale = f"{figure['library_calls_per_s'] / one['library_calls_per_s']:.2f}" if one else "—"
            raw_scale = f"{figure['raw_calls_per_s'] / one['raw_calls_per_s']:.2f}" if one else "—"
            rows.append((target, figure["threads"], f"{figure['library_calls_per_s']:,.0f}",
                         f"{figure['raw_calls_per_s']:,.0f}", f"{figure['ratio']:.3f}", library_scale, raw_scale))
    return table(["Target", "Threads", "Library calls/s", "Raw calls/s", "Library / raw", "Library × 1 thread",
                  "Raw × 1 thread"], rows)


def stuck_table(documents):
    rows = []
    for target, document in documents:
        if document is None or document["stuck_slot"]["error"]:
            continue
        stuck = document["stuck_slot"]
        for label, key in (("alone", "alone"), ("beside a stuck slot", "beside_stuck")):
            times = stuck[key]
            rows.append((target, label, times["calls"], f"{times['median_us']:.2f}", f"{times['p99_us']:.2f}",
                         f"{times['longest_us']:.2f}"))
    lines = table(["Target", "Live slot", "Calls", "Median µs", "99th percentile µs", "Longest µs"], rows)
    for target, document in documents:
        if document is None or document["stuck_slot"]["error"]:
            continue
        stuck = document["stuck_slot"]
        lines += ["", f"{target}: `Disconnect` of the stuck slot from the measuring thread took at most "
                      f"{stuck['longest_disconnect_ms']:.2f} ms; the stuck call returned at most "
                      f"{stuck['longest_stuck_return_ms']:.2f} ms after that `Disconnect` began."]
    return lines


# ---------------------------------------------------------------------------------------------
# the document


def settle_table(figures):
    entry = figures.get("settle_cost")
    if entry is None or failure_of(entry):
        return ["(not measured)"]
    return table(["Writes", "Settle cost per connection", "First write", "Write once learned"], [
        ("register (`AccessBoardRegister`, the EEPROM and settings writers)",
         f"{entry['register_write_settle_ms']:.1f} ms", f"{entry['first_register_write_ms']:.1f} ms",
         f"{entry['learned_register_write_ms'] * 1000:.0f} µs"),
        ("I2C write segments", f"{entry['i2c_write_settle_ms']:.1f} ms", "", ""),
    ])


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return lines


def write_report(arguments):
    document = json.loads(arguments.figures.read_text())
    context = document["context"]
    figures = figures_by_name(document)
    judge = Judge(arguments.smoke)
    model, cores, kernel = machine_facts()
    per_operation, top = instruction_figures(arguments.callgrind, arguments.operations)

    allocations = allocation_rows(figures, judge)
    rows = register_read_rows(figures, judge, per_operation)
    rows.append(allocation_summary_row(allocations, judge))
    rows.append(scaling_row(figures, judge))
    rows.append(i2c_row(figures, judge))
    rows.append(throughput_row(figures))
    rows.append(module_decode_row(figures))
    rows.append(module_row(figures))
    threads = [(target, load_threads(getattr(arguments, key))) for target, key in THREAD_TARGETS]
    rows += [parallel_row(target, document, judge) for target, document in threads]
    rows += [stuck_row(target, document, judge) for target, document in threads]

    lines = ["# Benchmarks", ""]
    if arguments.smoke:
        lines += ["**Smoke run**: a few rounds of everything; the figures carry no meaning and no target is judged.", ""]
    lines += [
        "Generated by `scripts/bench`; do not edit by hand.", "",
        f"- Machine: {model}, {cores} cores, Linux {kernel}",
        f"- Date: {context.get('date', 'unknown')}",
        f"- Load average at the start: {', '.join(f'{load:.2f}' for load in context.get('load_avg', []))}",
        f"- Board of figures 3 and 5: {SCALING_BOARD}",
        f"- malloc counted: {context.get('malloc_counted', 'unknown')} (operator new always)",
        "",
        "## Figures", "",
    ]
    lines += table(["#", "Figure", "Measured", "Target", "Met"],
                   [(row.figure, row.what, row.measured, row.target, row.met) for row in rows])
    notes = notes_on_missed_targets(figures, arguments.smoke)
    if notes:
        lines += ["", "## Missed targets", "", *notes]
    lines += ["", "## Threads on boards of their own", "",
              "Figure 6: each of N threads reads its own slot (its own raw socket) on its own bench board; "
              "all threads together, median over the rounds.", ""]
    lines += parallel_table(threads)
    lines += ["", "## A live slot beside a stuck slot", "",
              "Figure 7: every register read of the live slot, timed one by one.", ""]
    lines += stuck_table(threads)
    lines += ["", "## Write replies shorter than a read's: the settle time while a connection learns", "",
              "A fresh connection expects every register reply to be as long as a read's (3 bytes) and an I2C "
              "segment's to be as long as its count; the bench board answers writes with one byte. The first "
              "write of each kind and count is gathered until the board has been quiet for the settle time, "
              "which teaches the connection the size; the writes after it end as soon as their byte is in. Cost "
              "per connection, beyond as many writes once learned (median over fresh connections):", ""]
    lines += settle_table(figures)
    lines += ["", "## Heap allocations per call", "",
              "Counted on the calling thread between the call's entry and return, after one uncounted first call.", ""]
    lines += table(["Function", "Allocations per call", "First call", "Target", "Met"], allocations)
    for client in CLIENTS:
        lines += ["", f"## Instructions per register read by function: {client} client", "",
                  f"Callgrind, main thread, ({arguments.operations * 2} − {arguments.operations} reads) / "
                  f"{arguments.operations}; functions of at least half an instruction per read.", ""]
        lines += table(["Instructions", "Function"], [(f"{count:.1f}", name) for count, name in top[client][:TOP_FUNCTIONS]])
    lines += ["", "## How each figure is measured", "", *METHOD.strip().splitlines(), ""]
    lines += kept_sections(arguments.output)
    text = "\n".join(lines) + wait_schemes_section(arguments.wait_schemes)
    text += hard_replies_section(arguments.hard_replies, arguments.hard_replies_before)
    if arguments.soak:
        text += "\n" + arguments.soak.read_text()
    arguments.output.parent.mkdir(parents=True, exist_ok=True)
    arguments.output.write_text(text)
    return instruction_guard(per_operation, arguments.smoke)


def instruction_guard(per_operation, smoke):
    """The register read's instruction count is the guard on the exchange's hot path: a run that
    is over the target fails, after its report is written, so that a change to the exchange, the
    slots or the call lock shows its cost before it lands."""
    if smoke or not per_operation or per_operation["library"] <= INSTRUCTIONS_TARGET:
        return 0
    print(f"instruction guard: {per_operation['library']:.0f} user-space instructions per register read, "
          f"over the target of {INSTRUCTIONS_TARGET}", file=sys.stderr)
    return 1


WAIT_SCHEMES = """
`bravik_wait_schemes` (the Windows build, run under Wine) reads a register through each way of
keeping an exchange within its deadline that Winsock offers, each on its own connection to one
board, and through `Bravik.dll`, against raw blocking `send` and `recv` on the same board, in
side-by-side rounds. Every scheme but raw keeps a 3 s deadline per exchange. `Bravik.dll` drains
with `FIONREAD`, sends without blocking and receives with an overlapped `WSARecv` posted after the
send, waited for on an event and cancelled with `CancelIoEx` at the deadline
(src/platform/socket_platform_windows.cpp says why).
"""


def wait_schemes_section(outputs: list[Path]) -> str:
    """The wait schemes' section: what it measures, then each board's tables as the program printed them."""
    if not outputs:
        return ""
    text = "\n## Register reads under Wine: wait schemes against raw Winsock\n\n" + WAIT_SCHEMES.lstrip("\n") + "\n"
    return text + "\n".join(output.read_text() for output in outputs)


HARD_REPLIES = """
`bravik_bench_hard_replies` (`bench/hard_replies/`), on both targets. Settle cost: on fresh connections
to a board whose register replies are 8 bytes sent one byte per segment, which answers every I2C write
segment with 1 byte and I2C reads with count + 1 bytes, 24 calls each of writes and reads alternating,
of counts alternating; the cost is what the calls took beyond 24 of the connection's quickest (the
median of its 8 quickest), and "wrong with success" counts calls that returned 1 with a value that is
not the board's. Held-tail stress: eight threads on eight slots of one board that holds back every
reply's last byte until its next request or 10 ms (`testing/src/held_tail_board.cpp`, the same program
as the `HeldTails` test), mixed calls, every value read back checked.
"""


def hard_replies_section(outputs: list[Path], before: Path | None) -> str:
    """The hard cases of replies in pieces: what is measured, each target's tables, then the figures of
    the library as it was before, kept from their one run."""
    if not outputs:
        return ""
    text = "\n## Replies in pieces: the hard cases\n\n" + HARD_REPLIES.lstrip("\n") + "\n"
    text += "\n".join(output.read_text() for output in outputs)
    if before is not None and before.exists():
        text += "\n" + before.read_text()
    return text


# Sections whose figures come from other runs (scripts/fuzz, scripts/bench-exporter): carried over
# from the report as they stand.
KEPT_SECTIONS = ("## Fuzzing", "## Exporter at rack scale", "## Sweeps")


def kept_sections(report: Path) -> list[str]:
    """The sections of KEPT_SECTIONS in the report as it stands, each as it is."""
    if not report.exists():
        return []
    kept: list[str] = []
    keeping = False
    for line in report.read_text().splitlines():
        if line.startswith("## "):
            keeping = line in KEPT_SECTIONS
            if keeping:
                while kept and not kept[-1].strip():
                    kept.pop()
                kept += ["", line] if kept else [line]
                continue
        if keeping:
            kept.append(line)
    while kept and not kept[-1].strip():
        kept.pop()
    return ["", *kept, ""] if kept else []


def replace_section(report: Path, section: str) -> None:
    """Puts `section` (Markdown starting with its "## " heading) in place of the report's section of
    that heading, or at the end when the report has none."""
    heading = section.splitlines()[0]
    lines = report.read_text().splitlines() if report.exists() else []
    start = next((index for index, line in enumerate(lines) if line == heading), None)
    new = section.rstrip("\n").splitlines()
    if start is None:
        while lines and not lines[-1].strip():
            lines.pop()
        lines += ["", *new]
    else:
        end = next((index for index in range(start + 1, len(lines)) if lines[index].startswith("## ")), len(lines))
        lines[start:end] = new + ([""] if end < len(lines) else [])
    report.write_text("\n".join(lines) + "\n")


METHOD = """
Figures 1 to 5 and 8 come from one run of `bravik_bench` (Google Benchmark), figures 6 and 7 from
`bravik_bench_threads`, built for Linux and for Windows (Bravik.dll, run under Wine; Google
Benchmark is built for the host only, so the thread figures are a program of their own). Contenders of a figure are
measured side by side: every round runs one batch of each, back to back, the first contender
changing from round to round, so that the noise of a shared machine falls on all of them alike.
Figures are medians over the rounds.

1. The bench board (Asio, a thread of its own, which gathers each 256-byte request and answers
   at once with a fixed reply of the requested size) serves both clients: `AccessBoardRegister`
   through the library, and a blocking POSIX socket doing one `send` of 256 bytes and `recv`
   until the 3-byte reply is complete. Batches of 100 reads; the figure is the median of the
   per-batch ratios. A third contender is the raw client with the library's non-blocking
   `recv` before each request, which splits the library's overhead into that system call and
   the rest. Instructions: `bravik_bench_instructions` under
   `valgrind --tool=callgrind --separate-threads=yes`, run for N and 2N reads; the difference of
   the main thread's totals, divided by N, cancels the set-up. The board's own thread is not
   counted.
2. A replaced global operator new and delete and (outside sanitizer builds) a replaced malloc
   family count allocations per thread; the boards' threads do not count. Each function is
   called against the bench board (Connect and Disconnect on a spare slot).
3. 1024 library slots connected to one board, read round robin, against the same count of reads
   on slot 0, with all 1024 connections open. The same two patterns through 1024 raw
   connections (benchmarks of their own, each with a fresh board: the figure's board, and the
   bench board) show what the system and the board make of the scale without the library.
4. `I2C_Write` of 255 bytes (segments 64, 64, 64, 63; a 10 ms pause after each full segment)
   against 30 ms plus four round trips; the round trip is a one-segment write of 63 bytes,
   measured in the same rounds (batches of 20).
5. Raw clients against the simulator: one client in ping-pong, and 1024 clients that each send
   one request before all the replies are gathered; the floor is one raw client in ping-pong on
   the bench board. Batches of 1024 requests.
6. N = 1, 2, 4, 8 threads, released together, each doing 1000 register reads on a slot of its
   own connected to a bench board of its own, against N threads each doing the same exchange on
   a raw socket to the same boards; 30 rounds of one batch each, the first contender changing
   from round to round. A bench board per thread, each serving on a thread of its own, lets the
   raw sockets scale with N (a single board, or one simulator for all, would serialise them on
   the board's side) and keeps the board's share of a call small, so that the ratio is the
   clients'. The ratio is the median of the per-round throughput ratios. The machine has the
   core count above, shared with other work: at N = 8 the clients and their boards are 16
   busy threads.
7. Slot 1 reads a bench board; slot 0 is connected to a listener that never accepts (the system
   completes the handshake and keeps the request unread). Each round has a batch of 500 reads on
   slot 1 alone and a batch of 500 while a thread of its own has a register read on slot 0
   waiting for its reply (started 20 ms before the batch); a `Disconnect` of slot 0 from the
   measuring thread then ends that wait. 20 rounds, the order changing from round to round.
   Met when the live slot's median beside the stuck slot is within 1.10 × its median alone and
   its longest within 2 × its longest alone, the longest alone being its round trip plus the
   scheduling noise of the run.
8. `BravikModule_Decode` into a buffer of 16 KiB on an SFP image with diagnostics and on a
   paged CMIS image with 8 lanes (the images of the decoder's tests), and a monitoring sample:
   the CMIS image with its temperature and a lane's transmit power changed, decoded, and its
   temperature, supply and per-lane powers read back out of the JSON with nlohmann-json. 20000
   iterations each; no board, no I/O.
9. The simulator with an SFP and with a QSFP-DD, one library slot, the module reader of
   `bravik module` and `bravik monitor --module`: a whole read (SFP: four reads of 128 bytes;
   QSFP-DD: two reads, then for each of pages 01h, 02h, 10h and 11h the bank and page writes, the
   selection read back and the page read, then page 00h selected and read back) and its decode
   to JSON, 2000 times; the diagnostics alone (SFP: one read of A2h 96-119; QSFP-DD: bank and
   page 11h selected, lower page and page 11h read, page 00h selected) and their decode, 5000
   times. Calls per second of wall time.

Rerun: `scripts/bench` (all figures, writes this file) or `scripts/bench --smoke` (a few rounds;
writes its report into the build folder).
"""


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--replace-section" and sys.argv[3] == "--output":
        replace_section(Path(sys.argv[4]), Path(sys.argv[2]).read_text())
    else:
        sys.exit(write_report(parse_arguments()))
