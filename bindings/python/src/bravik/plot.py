"""Charts of a `bravik monitor --csv` run: one chart per quantity over time.

Matplotlib is needed here only, and only when a chart is drawn; the rest of the package uses the
standard library alone.
"""

from __future__ import annotations

import csv
from dataclasses import dataclass
from datetime import datetime
from pathlib import Path

TIME_COLUMN = "timestamp"
# Column: (title, unit), in the order of the monitor's CSV header.
QUANTITIES = {
    "vcc": ("VCC", "V"),
    "vcc1": ("VCC1", "V"),
    "vcctx": ("VCCTX", "V"),
    "vccrx": ("VCCRX", "V"),
    "current_sense": ("Current sense", "board units"),
    "vcc1_current": ("VCC1 current", "board units"),
    "vcctx_current": ("VCCTX current", "board units"),
    "vccrx_current": ("VCCRX current", "board units"),
    "temperature": ("Temperature", "board units"),
}
FORMATS = (".png", ".svg", ".pdf")
_COLUMNS = 3
_INCHES_PER_CHART = (4.0, 2.6)
_DOTS_PER_INCH = 100


class PlotError(Exception):
    """The run cannot be drawn: Matplotlib missing, or a file that is no monitor CSV."""


@dataclass
class Run:
    times: list[datetime]
    values: dict[str, list[float]]
    # What was left out of the file, for a warning: a last line that was cut short.
    left_out: str = ""


def read_run(path: Path) -> Run:
    """The samples of a monitor CSV file. The monitor writes whole lines, each ending in a
    newline: a last line without one was cut short (the run ended mid-write) and is left out,
    said in `Run.left_out`."""
    try:
        with open(path, newline="", encoding="ascii") as file:
            text = file.read()
    except (OSError, UnicodeDecodeError) as error:
        raise PlotError(f"cannot read {path}: {error}") from None
    rows = list(csv.reader(text.splitlines()))
    expected = [TIME_COLUMN, *QUANTITIES]
    if not rows or rows[0] != expected:
        raise PlotError(f"{path} is no monitor CSV: its first line is not {','.join(expected)}")
    left_out = ""
    if len(rows) > 1 and not text.endswith("\n"):
        left_out = f"{path}, line {len(rows)}: cut short (no line end), left out"
        rows.pop()
    run = Run([], {column: [] for column in QUANTITIES}, left_out)
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(expected):
            raise PlotError(f"{path}, line {number}: {len(row)} fields, not {len(expected)}")
        try:
            run.times.append(datetime.fromisoformat(row[0].replace("Z", "+00:00")))
            for column, text_value in zip(QUANTITIES, row[1:]):
                run.values[column].append(float(text_value))
        except ValueError as error:
            raise PlotError(f"{path}, line {number}: {error}") from None
    if not run.times:
        raise PlotError(f"{path} holds no samples")
    return run


def draw(run: Run, output: Path, title: str = "") -> None:
    """Draws `run` into `output`, a .png, .svg or .pdf file."""
    if output.suffix.lower() not in FORMATS:
        raise PlotError(f"{output}: the picture must be one of {', '.join(FORMATS)}")
    try:
        import matplotlib
    except ImportError:
        raise PlotError("plotting needs Matplotlib: install python3-matplotlib (Debian) or "
                        "'python3 -m pip install matplotlib'") from None
    matplotlib.use("Agg")  # files only: no display needed
    from matplotlib import pyplot

    rows = -(-len(QUANTITIES) // _COLUMNS)
    figure, axes = pyplot.subplots(rows, _COLUMNS, sharex=True, squeeze=False,
                                   figsize=(_INCHES_PER_CHART[0] * _COLUMNS, _INCHES_PER_CHART[1] * rows))
    for chart, (column, (name, unit)) in zip(axes.flat, QUANTITIES.items()):
        chart.plot(run.times, run.values[column], marker="." if len(run.times) < 50 else None)
        chart.set_title(name)
        chart.set_ylabel(unit)
        chart.grid(True, alpha=0.3)
    for chart in axes[-1]:
        chart.set_xlabel("time (UTC)")
    if title:
        figure.suptitle(title)
    figure.autofmt_xdate()
    figure.tight_layout()
    try:
        figure.savefig(output, dpi=_DOTS_PER_INCH)
    except OSError as error:
        raise PlotError(f"cannot write {output}: {error.strerror or error}") from None
    finally:
        pyplot.close(figure)
