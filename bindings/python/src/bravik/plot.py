"""Charts of a `bravik monitor --csv` run: one chart per quantity over time, and with the module
columns of `bravik monitor --module` its temperature, its supply and one chart per lane quantity
with a line per lane, each with the module's thresholds drawn across it, and a chart of the flags
the module set (alarms, warnings, lanes with receive LOS).

Matplotlib is needed here only, and only when a chart is drawn; the rest of the package uses the
standard library alone.
"""

from __future__ import annotations

import csv
import sys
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
    "current_sense": ("Current sense", "mA"),
    "vcc1_current": ("VCC1 current", "mA"),
    "vcctx_current": ("VCCTX current", "mA"),
    "vccrx_current": ("VCCRX current", "mA"),
    "temperature": ("Board temperature", "0.1 °C"),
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
# The module's flags and thresholds (monitor --module), after its values: the counts of flags set,
# the names of the flags set, then each quantity's four thresholds.
FLAG_COUNTS = {
    "module_alarms": "alarms",
    "module_warnings": "warnings",
    "module_los_lanes": "lanes with LOS",
}
FLAG_NAMES = "module_flags"
THRESHOLD_QUANTITIES = ("temperature_c", "supply_v", *LANE_QUANTITIES)
_ALARM_LINE = {"color": "tab:red", "linestyle": "--"}
_WARNING_LINE = {"color": "tab:orange", "linestyle": ":"}
LEVELS = {  # level: (line style, its kind for the legend)
    "high_alarm": (_ALARM_LINE, "alarm threshold"),
    "low_alarm": (_ALARM_LINE, "alarm threshold"),
    "high_warning": (_WARNING_LINE, "warning threshold"),
    "low_warning": (_WARNING_LINE, "warning threshold"),
}
THRESHOLD_COLUMNS = [f"module_{quantity}_{level}" for quantity in THRESHOLD_QUANTITIES for level in LEVELS]
ALERT_COLUMNS = [*FLAG_COUNTS, FLAG_NAMES, *THRESHOLD_COLUMNS]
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
    thresholds: str = ""  # the quantity whose thresholds are drawn across it
    labels: list[str] | None = None  # the lines' labels when they are not lanes


@dataclass
class Run:
    times: list[datetime]
    values: dict[str, list[float]]
    lanes: int | None = None  # the module's lanes; None for a log without module columns
    # What was left out of the file, for a warning: a last line that was cut short.
    left_out: str = ""
    alerts: bool = False  # the module's flags and thresholds are in the log
    flags_set: list[str] | None = None  # per sample, the names of the flags set ("" for none)

    def charts(self) -> list[Chart]:
        charts = [Chart(name, unit, [column]) for column, (name, unit) in QUANTITIES.items()]
        if self.lanes is not None:
            # The module's own quantities share their thresholds' names: module_supply_v, supply_v.
            charts += [Chart(name, unit, [column], column.removeprefix("module_"))
                       for column, (name, unit) in MODULE_QUANTITIES.items()]
        if self.lanes:
            charts += [Chart(name, unit, [f"lane{lane}_{key}" for lane in range(1, self.lanes + 1)], key)
                       for key, (name, unit) in LANE_QUANTITIES.items()]
        if self.alerts:
            charts.append(Chart("Module flags set", "count", [*FLAG_COUNTS], labels=[*FLAG_COUNTS.values()]))
        return charts

    def threshold(self, quantity: str, level: str) -> float:
        """The module's `level` threshold of `quantity` as last logged; NaN when it has none."""
        values = [value for value in self.values.get(f"module_{quantity}_{level}", []) if value == value]
        return values[-1] if values else float("nan")


def module_columns(lanes: int, alerts: bool = True) -> list[str]:
    """The columns that monitor --module adds for a module of `lanes` lanes (without the flags and
    thresholds in logs of earlier versions)."""
    values = [*MODULE_QUANTITIES] + [f"lane{lane}_{key}" for lane in range(1, lanes + 1) for key in LANE_QUANTITIES]
    return values + ALERT_COLUMNS if alerts else values


def _module_layout(extra: list[str]) -> tuple[int, bool] | None:
    """The lane count that the module columns `extra` stand for and whether they carry the flags
    and thresholds; None when they are no module's columns."""
    for alerts in (True, False):
        count = len(extra) - len(MODULE_QUANTITIES) - (len(ALERT_COLUMNS) if alerts else 0)
        lanes, rest = divmod(count, len(LANE_QUANTITIES))
        if lanes >= 0 and not rest and extra == module_columns(lanes, alerts):
            return lanes, alerts
    return None


def _number(text: str) -> float:
    # A value the module does not have is an empty field: a gap in its line.
    return float(text) if text else float("nan")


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
    board_columns = [TIME_COLUMN, *QUANTITIES]
    header = rows[0] if rows else []
    layout = None if header == board_columns else _module_layout(header[len(board_columns):])
    lanes, alerts = layout if layout else (None, False)
    if header[:len(board_columns)] != board_columns or (lanes is None and header != board_columns):
        raise PlotError(f"{path} is no monitor CSV: its first line is not {','.join(board_columns)} "
                        f"(and the module's columns)")
    expected = header
    left_out = ""
    if len(rows) > 1 and not text.endswith("\n"):
        left_out = f"{path}, line {len(rows)}: cut short (no line end), left out"
        rows.pop()
    numbers = [column for column in expected[1:] if column != FLAG_NAMES]
    run = Run([], {column: [] for column in numbers}, lanes, left_out, alerts, [] if alerts else None)
    for number, row in enumerate(rows[1:], start=2):
        if len(row) != len(expected):
            raise PlotError(f"{path}, line {number}: {len(row)} fields, not {len(expected)}")
        try:
            run.times.append(datetime.fromisoformat(row[0].replace("Z", "+00:00")))
            for column, text_value in zip(expected[1:], row[1:]):
                if column == FLAG_NAMES:
                    run.flags_set.append(text_value)
                else:
                    run.values[column].append(float(text_value) if column in QUANTITIES else _number(text_value))
        except ValueError as error:
            raise PlotError(f"{path}, line {number}: {error}") from None
    if not run.times:
        raise PlotError(f"{path} holds no samples")
    return run


def _system_has_matplotlib() -> bool:
    """Whether the interpreter this environment was made from has Matplotlib (Debian's
    python3-matplotlib is in /usr/lib/python3/dist-packages)."""
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    folders = (Path(sys.base_prefix, "lib", "python3", "dist-packages"),
               Path(sys.base_prefix, "lib", version, "site-packages"),
               Path(sys.base_prefix, "lib", version, "dist-packages"))
    return any((folder / "matplotlib" / "__init__.py").is_file() for folder in folders)


def missing_matplotlib_fix() -> str:
    """What to do when Matplotlib cannot be imported. A virtual environment made without
    --system-site-packages does not see the system's packages, Debian's python3-matplotlib among
    them: then that is the fix, not installing what is installed already."""
    in_virtual_environment = sys.prefix != sys.base_prefix
    if in_virtual_environment and _system_has_matplotlib():
        return (f"plotting needs Matplotlib: the system has it, but this virtual environment ({sys.prefix}) does not "
                f"see the system's packages; make it again with 'python3 -m venv --system-site-packages "
                f"{sys.prefix}', or install Matplotlib into it with '{sys.executable} -m pip install matplotlib'")
    if in_virtual_environment:
        return (f"plotting needs Matplotlib: install python3-matplotlib (Debian) and make this virtual environment "
                f"({sys.prefix}) with 'python3 -m venv --system-site-packages', or install it into the environment "
                f"with '{sys.executable} -m pip install matplotlib'")
    return ("plotting needs Matplotlib: install python3-matplotlib (Debian) or "
            f"'{sys.executable} -m pip install matplotlib'")


def draw(run: Run, output: Path, title: str = "") -> None:
    """Draws `run` into `output`, a .png, .svg or .pdf file."""
    if output.suffix.lower() not in FORMATS:
        raise PlotError(f"{output}: the picture must be one of {', '.join(FORMATS)}")
    try:
        import matplotlib
    except ImportError:
        raise PlotError(missing_matplotlib_fix()) from None
    matplotlib.use("Agg")  # files only: no display needed
    from matplotlib import pyplot

    charts = run.charts()
    rows = -(-len(charts) // _COLUMNS)
    figure, axes = pyplot.subplots(rows, _COLUMNS, sharex=True, squeeze=False,
                                   figsize=(_INCHES_PER_CHART[0] * _COLUMNS, _INCHES_PER_CHART[1] * rows))
    for chart, content in zip(axes.flat, charts):
        for index, column in enumerate(content.columns):
            label = column.split("_", 1)[0].replace("lane", "lane ") if len(content.columns) > 1 else None
            if content.labels:
                label = content.labels[index]
            chart.plot(run.times, run.values[column], marker="." if len(run.times) < 50 else None, label=label,
                       drawstyle="steps-post" if content.labels else "default")
        # Each kind of threshold once in the legend, however many of its lines are drawn.
        labelled = set()
        for level, (style, kind) in LEVELS.items() if content.thresholds and run.alerts else ():
            value = run.threshold(content.thresholds, level)
            if value == value:
                chart.axhline(value, linewidth=1, label=None if kind in labelled else kind, **style)
                labelled.add(kind)
        if len(content.columns) > 1 or labelled:
            chart.legend(fontsize="x-small")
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
    try:
        figure.savefig(output, dpi=_DOTS_PER_INCH)
    except OSError as error:
        raise PlotError(f"cannot write {output}: {error.strerror or error}") from None
    finally:
        pyplot.close(figure)
