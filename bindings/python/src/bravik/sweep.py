"""Supply-margin and noise-tolerance sweeps of the module in a board, as ``bravik sweep`` runs
them (docs/sweep.md): a baseline at the nominal supply without noise, then every point of the
plan, each held to the plan's limits, and the nominal supply without noise written back however
the run ends. ``Results.save(folder)`` writes the files that ``bravik sweep --out`` writes.

    import bravik

    with bravik.Board("127.0.0.1", 5000) as board:
        results = bravik.sweep(board, {"supply_v": [3.135, 3.3, 3.465], "dwell_s": 0.1})
        print(results.verdict)
        results.save("results")

A plan is a mapping with the fields of a plan file, or the path of one: JSON, or YAML when
PyYAML is installed.
"""

from __future__ import annotations

import csv
import io
import json
import math
import os
import time
from dataclasses import dataclass, field
from datetime import datetime, timezone
from pathlib import Path
from typing import Any, Callable
from xml.sax.saxutils import escape as _xml

from .errors import BravikError
from .module import ModuleError, decode_json, read_image

SCHEMA = "bravik-sweep-results/1"
_MEMORY_DEVICE = 0xA0
_ABSENT = 0xFF
_LARGEST_SUPPLY_MV = 0xFFFF
_LARGEST_NOISE_MV = 0xFFFF
_LARGEST_NOISE_HZ = 0xFFFFFFFF
_WHOLE = 1e-6
_FLAGS = ("high_alarm", "low_alarm", "high_warning", "low_warning")
_LANE_QUANTITIES = ("tx_bias_ma", "tx_power_mw", "rx_power_mw")
_DEFAULT_LIMITS = {"alarms": True, "warnings": False, "link_flags": True, "module_supply_tolerance_v": 0.15,
                   "board_vcc_tolerance_v": 0.15, "power_tolerance_db": 1.0, "bias_tolerance_percent": 10.0}
_STOP_CHECK_SECONDS = 0.02


class PlanError(ValueError):
    """A plan that cannot run; the text names the field, as ``bravik sweep`` does."""


def _fail(name: str, problem: str) -> None:
    raise PlanError(f"{name}: {problem}")


def _child(name: str, key: str) -> str:
    return f"{name}.{key}" if name else key


def _only_keys(value: Any, name: str, keys: tuple[str, ...]) -> None:
    if not isinstance(value, dict):
        _fail(name, "must be a mapping")
    for key in value:
        if key not in keys:
            _fail(_child(name, key), f"unknown field (known: {', '.join(keys)})")


def _number(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        _fail(name, "must be a number")
    return float(value)


def _boolean(value: Any, name: str) -> bool:
    if not isinstance(value, bool):
        _fail(name, "must be true or false")
    return value


def _whole(value: float, name: str, scale: float, largest: int, unit: str) -> int:
    scaled = value * scale
    rounded = round(scaled)
    if not math.isfinite(scaled) or abs(scaled - rounded) > _WHOLE * max(1.0, abs(scaled)):
        _fail(name, f"the board takes whole {unit}")
    if rounded < 0 or rounded > largest:
        _fail(name, f"out of range (0 to {largest} {unit})")
    return int(rounded)


def _millivolts(value: Any, name: str) -> int:
    return _whole(_number(value, name), name, 1000.0, _LARGEST_SUPPLY_MV, "millivolts")


def _supplies(value: Any, name: str) -> list[int]:
    if isinstance(value, list):
        points = [_millivolts(item, f"{name}[{index}]") for index, item in enumerate(value)]
    elif isinstance(value, (int, float)) and not isinstance(value, bool):
        points = [_millivolts(value, name)]
    else:
        _only_keys(value, name, ("start", "stop", "step"))
        for key in ("start", "stop", "step"):
            if key not in value:
                _fail(_child(name, key), "missing")
        start, stop, step = (_millivolts(value[key], _child(name, key)) for key in ("start", "stop", "step"))
        if step == 0:
            _fail(_child(name, "step"), "must be above 0")
        if stop < start:
            _fail(_child(name, "stop"), "must not be below start")
        points = list(range(start, stop + 1, step))
    if not points:
        _fail(name, "holds no point")
    if 0 in points:
        _fail(name, "0 V is the supply off: no module answers there")
    return points


def _list(value: Any) -> list[Any]:
    return value if isinstance(value, list) else [value]


def log_frequencies(start: float, stop: float, per_decade: float) -> list[int]:
    """Frequencies from `start` to `stop` hertz, `per_decade` a decade on a log axis, whole hertz."""
    name = "noise.frequencies_hz"
    if not start >= 1 or start > _LARGEST_NOISE_HZ:
        _fail(f"{name}.start", "must be 1 Hz or above")
    if not stop >= start or stop > _LARGEST_NOISE_HZ:
        _fail(f"{name}.stop", f"must be from start to {_LARGEST_NOISE_HZ} Hz")
    if not per_decade > 0 or per_decade > 1000:
        _fail(f"{name}.points_per_decade", "must be above 0")
    steps = math.floor(math.log10(stop / start) * per_decade + _WHOLE)
    points: list[int] = []
    for step in range(steps + 1):
        # Rounded half away from zero, as the command-line tool rounds.
        hertz = int(math.floor(start * 10.0 ** (step / per_decade) + 0.5))
        if not points or points[-1] != hertz:
            points.append(hertz)
    return points


def _frequencies(value: Any, name: str) -> list[int]:
    if isinstance(value, dict):
        _only_keys(value, name, ("start", "stop", "points_per_decade"))
        for key in ("start", "stop", "points_per_decade"):
            if key not in value:
                _fail(_child(name, key), "missing")
        return log_frequencies(*(_number(value[key], _child(name, key))
                                 for key in ("start", "stop", "points_per_decade")))
    points = []
    for index, item in enumerate(_list(value)):
        item_name = f"{name}[{index}]"
        hertz = _whole(_number(item, item_name), item_name, 1.0, _LARGEST_NOISE_HZ, "Hz")
        if hertz == 0:
            _fail(item_name, "must be above 0 Hz")
        points.append(hertz)
    return points


@dataclass
class Plan:
    """A plan with every list expanded; `document()` gives it as results.json holds it."""

    bank: int = 0
    nominal_mv: int = 3300
    supplies_mv: list[int] = field(default_factory=lambda: [3300])
    amplitudes_mv: list[int] = field(default_factory=lambda: [0])
    frequencies_hz: list[int] = field(default_factory=list)
    dwell_s: float = 0.5
    samples: int = 5
    limits: dict[str, Any] = field(default_factory=lambda: dict(_DEFAULT_LIMITS))

    @classmethod
    def of(cls, document: dict[str, Any]) -> Plan:
        plan = cls()
        _only_keys(document, "", ("bank", "nominal_supply_v", "supply_v", "noise", "dwell_s", "samples", "limits"))
        if "bank" in document:
            plan.bank = _whole(_number(document["bank"], "bank"), "bank", 1.0, 15, "banks")
        if "nominal_supply_v" in document:
            plan.nominal_mv = _millivolts(document["nominal_supply_v"], "nominal_supply_v")
            if plan.nominal_mv == 0:
                _fail("nominal_supply_v", "must be above 0 V")
        plan.supplies_mv = [plan.nominal_mv]
        if "supply_v" in document:
            plan.supplies_mv = _supplies(document["supply_v"], "supply_v")
        if "noise" in document:
            noise = document["noise"]
            _only_keys(noise, "noise", ("amplitudes_mv", "frequencies_hz"))
            if "amplitudes_mv" in noise:
                plan.amplitudes_mv = [
                    _whole(_number(item, f"noise.amplitudes_mv[{index}]"), f"noise.amplitudes_mv[{index}]", 1.0,
                           _LARGEST_NOISE_MV, "mV") for index, item in enumerate(_list(noise["amplitudes_mv"]))]
                if not plan.amplitudes_mv:
                    _fail("noise.amplitudes_mv", "holds no amplitude")
            if "frequencies_hz" in noise:
                plan.frequencies_hz = _frequencies(noise["frequencies_hz"], "noise.frequencies_hz")
        if any(amplitude > 0 for amplitude in plan.amplitudes_mv) and not plan.frequencies_hz:
            _fail("noise.frequencies_hz", "missing: the amplitudes above 0 need frequencies")
        if "dwell_s" in document:
            plan.dwell_s = _number(document["dwell_s"], "dwell_s")
            if not 0 <= plan.dwell_s <= 3600:
                _fail("dwell_s", "must be from 0 to 3600 s")
        if "samples" in document:
            plan.samples = _whole(_number(document["samples"], "samples"), "samples", 1.0, 10000, "samples")
            if plan.samples == 0:
                _fail("samples", "must be 1 or more")
        if "limits" in document:
            limits = document["limits"]
            _only_keys(limits, "limits", tuple(_DEFAULT_LIMITS))
            for key, value in limits.items():
                if isinstance(_DEFAULT_LIMITS[key], bool):
                    plan.limits[key] = _boolean(value, f"limits.{key}")
                else:
                    plan.limits[key] = _number(value, f"limits.{key}")
                    if not (plan.limits[key] >= 0 and math.isfinite(plan.limits[key])):
                        _fail(f"limits.{key}", "must be 0 or above")
        return plan

    def document(self) -> dict[str, Any]:
        return {"bank": self.bank, "nominal_supply_v": self.nominal_mv / 1000.0,
                "supply_v": [millivolts / 1000.0 for millivolts in self.supplies_mv],
                "noise": {"amplitudes_mv": list(self.amplitudes_mv), "frequencies_hz": list(self.frequencies_hz)},
                "dwell_s": float(self.dwell_s), "samples": self.samples,
                "limits": {key: self.limits[key] if isinstance(_DEFAULT_LIMITS[key], bool) else float(self.limits[key])
                           for key in _DEFAULT_LIMITS}}

    def points(self) -> list[tuple[int, int, int]]:
        """(supply mV, amplitude mV, frequency Hz) of every point but the baseline, in run order."""
        amplitudes = sorted(set(self.amplitudes_mv))
        points = []
        for supply in self.supplies_mv:
            if amplitudes and amplitudes[0] == 0:
                points.append((supply, 0, 0))
            for frequency in self.frequencies_hz:
                points.extend((supply, amplitude, frequency) for amplitude in amplitudes if amplitude > 0)
        return points


def _plan_of(plan: Plan | dict[str, Any] | str | os.PathLike[str]) -> Plan:
    if isinstance(plan, Plan):
        return plan
    if isinstance(plan, dict):
        return Plan.of(plan)
    path = Path(plan)
    text = path.read_text()
    try:
        document = json.loads(text)
    except json.JSONDecodeError:
        try:
            import yaml  # type: ignore[import-untyped]
        except ImportError as error:
            raise PlanError(f"{path}: not JSON, and PyYAML is not installed to read YAML") from error
        document = yaml.safe_load(text)
    return Plan.of(document or {})


def _timestamp() -> str:
    now = datetime.now(timezone.utc)
    return now.strftime("%Y-%m-%dT%H:%M:%S.") + f"{now.microsecond // 1000:03d}Z"


def _volts_text(millivolts: int) -> str:
    whole, fraction = divmod(millivolts, 1000)
    fraction_text = f"{fraction:03d}".rstrip("0")
    return f"{whole}.{fraction_text}" if fraction_text else str(whole)


def settings_text(supply_mv: int, amplitude_mv: int, frequency_hz: int) -> str:
    noise = "noise off" if amplitude_mv == 0 else f"{amplitude_mv} mV at {frequency_hz} Hz"
    return f"{_volts_text(supply_mv)} V, {noise}"


def point_name(index: int, supply_mv: int, amplitude_mv: int, frequency_hz: int) -> str:
    return ("baseline" if index == 0 else f"point {index}") + ": " + settings_text(supply_mv, amplitude_mv,
                                                                                      frequency_hz)


# -- The module as a sweep reads it ----------------------------------------------------------

def _link_flags(kind: str, image: bytes, lanes: int) -> list[dict[str, bool | None]]:
    """RX LOS, TX fault and loss of lock per lane, where each standard keeps them in the image."""
    def bit(at: int, lane: int) -> bool:
        return at < len(image) and lane < 8 and (image[at] >> lane) & 1 == 1

    flags = []
    for lane in range(lanes):
        values: dict[str, bool | None] = {"rx_los": None, "tx_fault": None, "loss_of_lock": None}
        if kind == "sff-8472" and len(image) > 256 + 110:
            if image[65] & 0x02:
                values["rx_los"] = image[256 + 110] & 0x02 != 0
            if image[65] & 0x08:
                values["tx_fault"] = image[256 + 110] & 0x04 != 0
        elif kind == "sff-8636":
            values = {"rx_los": bit(3, lane), "tx_fault": bit(4, lane), "loss_of_lock": bit(5, lane) or bit(5, lane + 4)}
        elif kind == "cmis" and len(image) > 512 + 148:
            values = {"rx_los": bit(512 + 147, lane), "tx_fault": bit(512 + 135, lane),
                      "loss_of_lock": bit(512 + 148, lane) or bit(512 + 137, lane)}
        flags.append(values)
    return flags


def _module_sample(board: Any) -> dict[str, Any]:
    try:
        image, _, _ = read_image(board, allow_partial=True)
    except ModuleError as error:
        # The reader names the exchange that failed; anything else is the module's own doing.
        if "failed" in str(error):
            raise
        return {"answered": False}
    decoded = json.loads(decode_json(image))
    diagnostics = decoded.get("diagnostics") or {}
    lanes = [{key: lane.get(key) for key in _LANE_QUANTITIES} for lane in diagnostics.get("lanes") or []]
    for lane, flags in zip(lanes, _link_flags(decoded.get("type", ""), image, len(lanes))):
        lane.update(flags)
    alarms, warnings = [], []
    flags = decoded.get("flags") or {}

    def collect(values: Any, name: str) -> None:
        for flag in _FLAGS:
            if isinstance(values, dict) and values.get(flag) is True:
                (alarms if flag.endswith("alarm") else warnings).append(f"{name} {flag}")

    for quantity in ("temperature_c", "supply_v"):
        collect(flags.get(quantity), quantity)
    for index, lane_flags in enumerate(flags.get("lanes") or []):
        for quantity in _LANE_QUANTITIES:
            collect(lane_flags.get(quantity), f"lane {index + 1} {quantity}")
    return {"answered": True, "supply_v": diagnostics.get("supply_v"), "temperature_c": diagnostics.get("temperature_c"),
            "lanes": lanes, "alarms": alarms, "warnings": warnings}


def _spread(values: list[Any]) -> dict[str, float | None]:
    finite = [float(value) for value in values if isinstance(value, (int, float)) and math.isfinite(value)]
    if not finite:
        return {"min": None, "mean": None, "max": None}
    total = 0.0
    for value in finite:
        total += value
    return {"min": min(finite), "mean": total / len(finite), "max": max(finite)}


def _any(so_far: bool | None, sample: bool | None) -> bool | None:
    return so_far if sample is None else bool(so_far) or sample


def _summarise(samples: list[tuple[float, dict[str, Any]]], point: dict[str, Any]) -> None:
    answered = [module for _, module in samples if module["answered"]]
    if len(answered) < len(samples):
        point["module_answered"] = False
    lanes = max((len(module["lanes"]) for module in answered), default=0)
    lane_results = []
    for lane in range(lanes):
        present = [module["lanes"][lane] for module in answered if lane < len(module["lanes"])]
        result: dict[str, Any] = {key: _spread([values[key] for values in present]) for key in _LANE_QUANTITIES}
        for flag in ("rx_los", "tx_fault", "loss_of_lock"):
            value = None
            for values in present:
                value = _any(value, values[flag])
            result[flag] = value
        lane_results.append(result)
    alarms: list[str] = []
    warnings: list[str] = []
    for module in answered:
        alarms.extend(name for name in module["alarms"] if name not in alarms)
        warnings.extend(name for name in module["warnings"] if name not in warnings)
    point["board"] = {"vcc_v": _spread([vcc for vcc, _ in samples])}
    point["module"] = {"supply_v": _spread([module["supply_v"] for module in answered]),
                       "temperature_c": _spread([module["temperature_c"] for module in answered]),
                       "lanes": lane_results}
    point["flags"] = {"alarms": alarms, "warnings": warnings}


def _judge(point: dict[str, Any], baseline: dict[str, Any] | None, limits: dict[str, Any]) -> None:
    reasons: list[str] = []
    if not point["module_answered"]:
        reasons.append("the module did not answer at 0xA0")
    if limits["alarms"]:
        reasons.extend(f"module alarm: {alarm}" for alarm in point["flags"]["alarms"])
    if limits["warnings"]:
        reasons.extend(f"module warning: {warning}" for warning in point["flags"]["warnings"])
    if limits["link_flags"]:
        for index, lane in enumerate(point["module"]["lanes"]):
            for flag, text in (("rx_los", "RX LOS"), ("tx_fault", "TX fault"), ("loss_of_lock", "CDR loss of lock")):
                if lane[flag]:
                    reasons.append(f"lane {index + 1}: {text}")
    set_point = point["settings"]["supply_v"]

    def supply(what: str, mean: float | None, tolerance: float) -> None:
        if mean is None:
            reasons.append(f"{what}: no reading")
            return
        error = mean - set_point
        if abs(error) > tolerance:
            reasons.append(f"{what} {mean:.3f} V is {error:.3f} V from the set point {set_point:.3f} V "
                           f"(tolerance {tolerance:.3f} V)")

    if point["module_answered"]:
        supply("module supply reading", point["module"]["supply_v"]["mean"], limits["module_supply_tolerance_v"])
    supply("board VCC reading", point["board"]["vcc_v"]["mean"], limits["board_vcc_tolerance_v"])
    if baseline is not None and point["module_answered"]:
        for index, (lane, base) in enumerate(zip(point["module"]["lanes"], baseline["module"]["lanes"])):
            name = f"lane {index + 1}"
            for key, what in (("tx_power_mw", "TX power"), ("rx_power_mw", "RX power")):
                then, now = base[key]["mean"], lane[key]["mean"]
                if then is None or then <= 0:
                    continue
                change = 10.0 * math.log10(now / then) if now is not None and now > 0 else -math.inf
                if not abs(change) <= limits["power_tolerance_db"]:
                    shown = f"{change:.2f}" if math.isfinite(change) else "-inf"
                    reasons.append(f"{name} {what} {shown} dB from the baseline "
                                   f"(tolerance {limits['power_tolerance_db']:.2f} dB)")
            then, now = base["tx_bias_ma"]["mean"], lane["tx_bias_ma"]["mean"]
            if then is not None and then > 0:
                change = (now - then) / then * 100.0 if now is not None else math.nan
                if not abs(change) <= limits["bias_tolerance_percent"]:
                    shown = f"{change:.1f}" if math.isfinite(change) else "nan"
                    reasons.append(f"{name} TX bias {shown} % from the baseline "
                                   f"(tolerance {limits['bias_tolerance_percent']:.1f} %)")
    point["verdict"] = "fail" if reasons else "pass"
    point["reasons"] = reasons


class _Interrupted(Exception):
    pass


class _Run:
    def __init__(self, board: Any, plan: Plan, stop: Callable[[], bool]) -> None:
        self.board, self.plan, self.stop = board, plan, stop
        self.identifier = 0  # the module's identifier byte, once read

    def check(self) -> None:
        if self.stop():
            raise _Interrupted

    def write(self, supply_mv: int, amplitude_mv: int, frequency_hz: int) -> None:
        bank = self.plan.bank
        self.board.set_power(supply_mv, bank)
        if amplitude_mv == 0:
            self.board.set_vcc_noise_amplitude(0, bank)
            self.board.set_vcc_noise_frequency(frequency_hz, bank)
        else:
            self.board.set_vcc_noise_frequency(frequency_hz, bank)
            self.board.set_vcc_noise_amplitude(amplitude_mv, bank)

    def measure(self, index: int, supply_mv: int, amplitude_mv: int, frequency_hz: int) -> dict[str, Any]:
        point: dict[str, Any] = {
            "index": index,
            "settings": {"supply_v": supply_mv / 1000.0, "noise_amplitude_mv": amplitude_mv,
                         "noise_frequency_hz": frequency_hz},
            "started_at": _timestamp(), "seconds": 0.0, "module_answered": True}
        started = time.monotonic()
        self.check()
        self.write(supply_mv, amplitude_mv, frequency_hz)
        end = time.monotonic() + self.plan.dwell_s
        while (now := time.monotonic()) < end:
            self.check()
            time.sleep(min(end - now, _STOP_CHECK_SECONDS))
        samples = []
        for _ in range(self.plan.samples):
            self.check()
            samples.append((self.board.read_vcc(self.plan.bank), _module_sample(self.board)))
        self.check()
        identifier = self.board.i2c_read(1, prefix=0, header=_MEMORY_DEVICE)
        _summarise(samples, point)
        if identifier[0] == _ABSENT or identifier[0] != self.identifier:
            point["module_answered"] = False
        point["seconds"] = time.monotonic() - started
        return {key: point[key] for key in ("index", "settings", "started_at", "seconds", "module_answered", "board",
                                            "module", "flags")}


class Results:
    """One board's results, as results.json holds them (`data`; docs/sweep-results.schema.json)."""

    def __init__(self, data: dict[str, Any]) -> None:
        self.data = data

    @property
    def verdict(self) -> str:
        return self.data["verdict"]

    @property
    def passed(self) -> bool:
        return self.verdict == "pass"

    @property
    def points(self) -> list[dict[str, Any]]:
        return self.data["points"]

    def save(self, folder: str | os.PathLike[str]) -> Path:
        """Writes results.json, results.csv, junit.xml and report.html into `folder` (made when
        missing) and returns its path."""
        path = Path(folder)
        path.mkdir(parents=True, exist_ok=True)
        (path / "results.csv").write_text(_csv(self.data), newline="")
        (path / "junit.xml").write_text(_junit(self.data))
        (path / "report.html").write_text(_report(self.data))
        (path / "results.json").write_text(json.dumps(self.data, indent=2) + "\n")
        return path


def sweep(board: Any, plan: Plan | dict[str, Any] | str | os.PathLike[str], *,
          stop: Callable[[], bool] = lambda: False,
          progress: Callable[[dict[str, Any]], None] | None = None) -> Results:
    """Runs `plan` on the module of the connected `board` and returns its Results. `stop` is
    asked before every exchange and during the dwell: True ends the run ("interrupted").
    `progress` is called with each point's results. A failed exchange ends the run too; either
    way the nominal supply without noise is written back (over a fresh connection after a
    failure, which Board makes itself). Raises PlanError for a plan that cannot run, before
    anything is sent."""
    checked = _plan_of(plan)
    planned = checked.points()
    data: dict[str, Any] = {
        "schema": SCHEMA, "board": f"{board.host}:{board.port}", "module": None, "plan": checked.document(),
        "started_at": _timestamp(), "finished_at": "", "verdict": "fail", "stopped": None,
        "summary": {"planned": len(planned), "run": 0, "failed": 0}, "baseline": None, "points": []}
    run = _Run(board, checked, stop)
    wrote = False
    try:
        image, _, _ = read_image(board, allow_partial=True)
        decoded = json.loads(decode_json(image))
        vendor = decoded.get("vendor") or {}
        data["module"] = {"type": decoded.get("type") or "", "description": decoded.get("description") or "",
                          "vendor": vendor.get("name") or "", "part_number": vendor.get("part_number") or "",
                          "serial_number": vendor.get("serial_number") or "",
                          "lanes": max(int(decoded.get("lane_count") or 1), 1)}
        run.identifier = image[0]
        wrote = True
        baseline = run.measure(0, checked.nominal_mv, 0, 0)
        _judge(baseline, None, checked.limits)
        data["baseline"] = baseline
        if progress:
            progress(baseline)
        for index, settings in enumerate(planned, start=1):
            point = run.measure(index, *settings)
            _judge(point, baseline, checked.limits)
            data["points"].append(point)
            if progress:
                progress(point)
    except _Interrupted:
        data["stopped"] = "interrupted"
    except (BravikError, ModuleError) as error:
        data["stopped"] = str(error)
    finally:
        if wrote:
            try:
                run.write(checked.nominal_mv, 0, 0)
            except BravikError:
                pass  # the failure that ended the run is the one reported
    if data["module"] is None:
        data["module"] = {"type": "", "description": "", "vendor": "", "part_number": "", "serial_number": "",
                          "lanes": 1}
    points = data["points"]
    data["summary"] = {"planned": len(planned), "run": len(points),
                       "failed": sum(point["verdict"] == "fail" for point in points)}
    passed = (data["stopped"] is None and data["baseline"] is not None and data["baseline"]["verdict"] == "pass"
              and len(points) == len(planned) and all(point["verdict"] == "pass" for point in points))
    data["verdict"] = "pass" if passed else "fail"
    data["finished_at"] = _timestamp()
    # Members in the order results.json has them.
    order = ("schema", "board", "module", "plan", "started_at", "finished_at", "verdict", "stopped", "summary",
             "baseline", "points")
    return Results({key: data[key] for key in order})


# -- Files -------------------------------------------------------------------------------------

def _number_text(value: float | None) -> str:
    return "" if value is None else f"{value:.6g}"


def _all_points(data: dict[str, Any]) -> list[dict[str, Any]]:
    return ([data["baseline"]] if data["baseline"] else []) + data["points"]


def _csv(data: dict[str, Any]) -> str:
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["point", "supply_v", "noise_amplitude_mv", "noise_frequency_hz", "lane", "board_vcc_v_mean",
                     "module_supply_v_min", "module_supply_v_mean", "module_supply_v_max",
                     *[f"{quantity}_{part}" for quantity in _LANE_QUANTITIES for part in ("min", "mean", "max")],
                     "rx_los", "tx_fault", "loss_of_lock", "verdict", "reasons"])
    for point in _all_points(data):
        settings = point["settings"]
        supply = point["module"]["supply_v"]
        lead = [point["index"], _number_text(settings["supply_v"]), settings["noise_amplitude_mv"],
                settings["noise_frequency_hz"]]
        common = [_number_text(point["board"]["vcc_v"]["mean"]), _number_text(supply["min"]),
                  _number_text(supply["mean"]), _number_text(supply["max"])]
        tail = [point["verdict"], "; ".join(point["reasons"])]
        lanes = point["module"]["lanes"]
        if not lanes:
            writer.writerow(lead + [""] + common + [""] * 12 + tail)
        for index, lane in enumerate(lanes):
            values = [_number_text(lane[quantity][part]) for quantity in _LANE_QUANTITIES
                      for part in ("min", "mean", "max")]
            flags = ["" if lane[flag] is None else str(int(lane[flag])) for flag in ("rx_los", "tx_fault",
                                                                                      "loss_of_lock")]
            writer.writerow(lead + [index + 1] + common + values + flags + tail)
    return out.getvalue()


def _junit(data: dict[str, Any]) -> str:
    plan = Plan.of(data["plan"])
    planned = plan.points()
    name = "sweep." + data["board"]
    cases, failures, seconds = [], 0, 0.0
    for point in _all_points(data):
        settings = point["settings"]
        title = point_name(point["index"], round(settings["supply_v"] * 1000), settings["noise_amplitude_mv"],
                           settings["noise_frequency_hz"])
        seconds += point["seconds"]
        head = f'    <testcase classname="{_xml(name)}" name="{_xml(title)}" time="{point["seconds"]:.6g}"'
        if point["verdict"] == "pass":
            cases.append(head + "/>")
            continue
        failures += 1
        message = _xml("; ".join(point["reasons"]), {'"': "&quot;"})
        cases.append(f'{head}>\n      <failure message="{message}">{_xml(chr(10).join(point["reasons"]))}'
                     f'</failure>\n    </testcase>')
    skipped = 0
    for index in range(len(data["points"]), len(planned)):
        skipped += 1
        title = point_name(index + 1, *planned[index])
        cases.append(f'    <testcase classname="{_xml(name)}" name="{_xml(title)}">\n      <skipped message="not run: '
                     f'{_xml(data["stopped"] or "", {chr(34): "&quot;"})}"/>\n    </testcase>')
    errors = 1 if data["stopped"] else 0
    if errors:
        cases.append(f'    <testcase classname="{_xml(name)}" name="run">\n      <error message="'
                     f'{_xml(data["stopped"], {chr(34): "&quot;"})}"/>\n    </testcase>')
    tests = len(_all_points(data)) + skipped + errors
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuites>\n  <testsuite name="{_xml(name)}" tests="{tests}" '
            f'failures="{failures}" errors="{errors}" skipped="{skipped}" time="{seconds:.6g}" '
            f'timestamp="{_xml(data["started_at"])}">\n' + "\n".join(cases) + "\n  </testsuite>\n</testsuites>\n")


def _report(data: dict[str, Any]) -> str:
    from ._sweep_report import report_html
    return report_html(data)
