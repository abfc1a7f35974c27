"""python3 -m bravik plot RUN.csv -o RUN.png: charts of a `bravik monitor --csv` run."""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

from . import __version__

_FAILURE = 1


def main(arguments: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m bravik", description="Tools of the Bravik Python package.")
    parser.add_argument("--version", action="version", version=f"bravik {__version__}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    plot = commands.add_parser("plot", help="draw a monitor run (bravik monitor --csv) as charts",
                               description="One chart per quantity over time from a bravik monitor CSV file. "
                                           "Needs Matplotlib.")
    plot.add_argument("csv", type=Path, metavar="RUN.csv")
    plot.add_argument("-o", "--output", type=Path, metavar="PICTURE",
                      help="a .png, .svg or .pdf file (default: RUN.png beside the CSV file)")
    plot.add_argument("--title", default="", help="a title above the charts")
    plot.add_argument("--force", action="store_true", help="replace the picture if it exists")
    options = parser.parse_args(arguments)

    from .plot import PlotError, draw, read_run

    output = options.output or options.csv.with_suffix(".png")
    # As bravik monitor --csv: an existing file is replaced only when asked to.
    if output.exists() and not options.force:
        plot.error(f"'{output}' exists: --force replaces it")
    try:
        run = read_run(options.csv)
        if run.left_out:
            print(f"python3 -m bravik plot: warning: {run.left_out}", file=sys.stderr)
        draw(run, output, options.title)
    except PlotError as error:
        print(f"python3 -m bravik plot: {error}", file=sys.stderr)
        return _FAILURE
    print(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
