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


def read_run(path: Path) -> Run:
    """The samples of a monitor CSV file."""
    try:
        with open(path, newline="", encoding="ascii") as file:
            rows = list(csv.reader(file))
    except (OSError, UnicodeDecodeError) as error:
        raise PlotError(f"cannot read {path}: {error}") from None
    expected = [TIME_COLUMN, *QUANTITIES]
    if not rows or rows[0] != expected:
        raise PlotError(f"{path} is no monitor CSV: its first line is not {','.join(expected)}")
    run = Run([], {column: [] for column in QUANTITIES})
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(expected):
            raise PlotError(f"{path}, line {number}: {len(row)} fields, not {len(expected)}")
        try:
            run.times.append(datetime.fromisoformat(row[0].replace("Z", "+00:00")))
            for column, text in zip(QUANTITIES, row[1:]):
                run.values[column].append(float(text))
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
    figure.savefig(output, dpi=_DOTS_PER_INCH)
    pyplot.close(figure)
