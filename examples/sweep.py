#!/usr/bin/env python3
"""A supply-margin sweep in Python: the module at 3.135, 3.3 and 3.465 V, and at each supply a sine
of 50 and 100 mV at 1 kHz and 1 MHz on it (15 points), each point held to the default limits against a
baseline at 3.3 V without noise; the results written to a folder as `bravik sweep --out` writes
them (results.json, results.csv, junit.xml, report.html).

    python3 sweep.py PORT [ADDRESS] [--out FOLDER]     (ADDRESS defaults to 127.0.0.1)

Needs the bravik package (bindings/python) on the path and the libraries where it finds them.
Exit status: 0 when every point passed, 1 when one failed or the board could not be reached, 2
for a wrong command line.
"""

import argparse
import sys
import tempfile

import bravik

PLAN = {
    "nominal_supply_v": 3.3,
    "supply_v": [3.135, 3.3, 3.465],
    "noise": {"amplitudes_mv": [0, 50, 100], "frequencies_hz": [1000, 1000000]},
    "dwell_s": 0.05,
    "samples": 3,
}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("port", type=int)
    parser.add_argument("address", nargs="?", default="127.0.0.1")
    parser.add_argument("--out", help="the results folder (default: a new temporary one)")
    arguments = parser.parse_args()
    try:
        with bravik.Board(arguments.address, arguments.port) as board:
            results = bravik.sweep(board, PLAN, progress=lambda point: print(
                f"point {point['index']}: {point['settings']['supply_v']} V, "
                f"{point['settings']['noise_amplitude_mv']} mV: {point['verdict']}"))
    except bravik.BravikError as error:
        print(f"sweep.py: {error}", file=sys.stderr)
        return 1
    folder = results.save(arguments.out or tempfile.mkdtemp(prefix="bravik-sweep-"))
    print(f"Sweep: {results.verdict}, {len(results.points)} points; results in {folder}")
    return 0 if results.passed else 1


if __name__ == "__main__":
    sys.exit(main())
