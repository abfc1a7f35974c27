"""Charts of a `bravik monitor --csv` run: one chart per quantity over time, and with the module
columns of `bravik monitor --module` its temperature, its supply and one chart per lane quantity
with a line per lane.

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
# The module's columns (monitor --module), after the board's.
MODULE_QUANTITIES = {
    "module_temperature_c": ("Module temperature", "°C"),
    "module_supply_v": ("Module supply", "V"),
}
# laneN_KEY: (title, unit) of the chart of all lanes.
LANE_QUANTITIES = {
    "tx_bias_ma": ("Module laser bias", "mA"),
    "tx_power_mw": ("Module TX power", "mW"),
    "rx_power_mw": ("Module RX power", "mW"),
}
FORMATS = (".png", ".svg", ".pdf")
_COLUMNS = 3
_INCHES_PER_CHART = (4.0, 2.6)
_DOTS_PER_INCH = 100


class PlotError(Exception):
    """The run cannot be drawn: Matplotlib missing, or a file that is no monitor CSV."""


@dataclass
class Chart:
    title: str
    unit: str
    columns: list[str]  # one line each


@dataclass
class Run:
    times: list[datetime]
    values: dict[str, list[float]]
    lanes: int | None = None  # the module's lanes; None for a log without module columns

    def charts(self) -> list[Chart]:
        charts = [Chart(name, unit, [column]) for column, (name, unit) in QUANTITIES.items()]
        if self.lanes is not None:
            charts += [Chart(name, unit, [column]) for column, (name, unit) in MODULE_QUANTITIES.items()]
        if self.lanes:
            charts += [Chart(name, unit, [f"lane{lane}_{key}" for lane in range(1, self.lanes + 1)])
                       for key, (name, unit) in LANE_QUANTITIES.items()]
        return charts


def module_columns(lanes: int) -> list[str]:
    """The columns that monitor --module adds for a module of `lanes` lanes."""
    return [*MODULE_QUANTITIES] + [f"lane{lane}_{key}" for lane in range(1, lanes + 1) for key in LANE_QUANTITIES]


def _module_lanes(extra: list[str]) -> int | None:
    """The lane count that the module columns `extra` stand for; None when they are none."""
    lanes, rest = divmod(len(extra) - len(MODULE_QUANTITIES), len(LANE_QUANTITIES))
    if lanes < 0 or rest or extra != module_columns(lanes):
        return None
    return lanes


def _number(text: str) -> float:
    # A value the module does not have is an empty field: a gap in its line.
    return float(text) if text else float("nan")


def read_run(path: Path) -> Run:
    """The samples of a monitor CSV file."""
    try:
        with open(path, newline="", encoding="ascii") as file:
            rows = list(csv.reader(file))
    except (OSError, UnicodeDecodeError) as error:
        raise PlotError(f"cannot read {path}: {error}") from None
    board_columns = [TIME_COLUMN, *QUANTITIES]
    header = rows[0] if rows else []
    lanes = None if header == board_columns else _module_lanes(header[len(board_columns):])
    if header[:len(board_columns)] != board_columns or (lanes is None and header != board_columns):
        raise PlotError(f"{path} is no monitor CSV: its first line is not {','.join(board_columns)} "
                        f"(and the module's columns)")
    expected = header
    run = Run([], {column: [] for column in expected[1:]}, lanes)
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(expected):
            raise PlotError(f"{path}, line {number}: {len(row)} fields, not {len(expected)}")
        try:
            run.times.append(datetime.fromisoformat(row[0].replace("Z", "+00:00")))
            for column, text in zip(expected[1:], row[1:]):
                run.values[column].append(float(text) if column in QUANTITIES else _number(text))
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

    charts = run.charts()
    rows = -(-len(charts) // _COLUMNS)
    figure, axes = pyplot.subplots(rows, _COLUMNS, sharex=True, squeeze=False,
                                   figsize=(_INCHES_PER_CHART[0] * _COLUMNS, _INCHES_PER_CHART[1] * rows))
    for chart, content in zip(axes.flat, charts):
        for column in content.columns:
            label = column.split("_", 1)[0].replace("lane", "lane ") if len(content.columns) > 1 else None
            chart.plot(run.times, run.values[column], marker="." if len(run.times) < 50 else None, label=label)
        if len(content.columns) > 1:
            chart.legend(fontsize="small")
        chart.set_title(content.title)
        chart.set_ylabel(content.unit)
        chart.grid(True, alpha=0.3)
    for chart in axes.flat[len(charts):]:
        chart.set_visible(False)
    for chart in axes[-1]:
        chart.set_xlabel("time (UTC)")
    if title:
        figure.suptitle(title)
    figure.autofmt_xdate()
    figure.tight_layout()
    figure.savefig(output, dpi=_DOTS_PER_INCH)
    pyplot.close(figure)
