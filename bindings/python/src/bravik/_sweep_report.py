"""report.html of a sweep's results: one page that needs nothing but itself (inline style and SVG,
no script), laid out as ``bravik sweep`` lays it out: the module and the verdict at the top, the
pass/fail map over noise frequency and amplitude at each supply, the readings against supply
without noise relative to the baseline with the limits drawn, the baseline, the limits, the
points with their reasons."""

from __future__ import annotations

import math
from html import escape
from typing import Any

_COLOURS = ("#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#7f7f7f")
_LIMIT = "#d0342c"
_STYLE = """
body { font-family: sans-serif; margin: 24px; color: #222; }
h1 { font-size: 22px; margin-bottom: 4px; }
h2 { font-size: 17px; margin-top: 28px; border-bottom: 1px solid #ccc; }
#verdict { display: inline-block; font-size: 28px; font-weight: bold; padding: 6px 18px; color: #fff; border-radius: 4px; }
#verdict.pass { background: #3a9d4a; }
#verdict.fail { background: #d0342c; }
table { border-collapse: collapse; font-size: 13px; }
td, th { border: 1px solid #ccc; padding: 3px 8px; text-align: left; vertical-align: top; }
tr.fail td.verdict { color: #d0342c; font-weight: bold; }
tr.pass td.verdict { color: #3a9d4a; }
.charts svg { margin: 6px 12px 6px 0; }
"""
_WIDTH, _HEIGHT, _LEFT, _RIGHT, _TOP, _BOTTOM = 640.0, 300.0, 70.0, 170.0, 30.0, 45.0
_CELL, _MAP_LEFT, _MAP_TOP = 34.0, 80.0, 30.0


def _volts(millivolts: int) -> str:
    whole, fraction = divmod(millivolts, 1000)
    text = f"{fraction:03d}".rstrip("0")
    return f"{whole}.{text}" if text else str(whole)


def _fixed(value: float | None, decimals: int) -> str:
    return "–" if value is None or not math.isfinite(value) else f"{value:.{decimals}f}"


def _frequency(hertz: int) -> str:
    if hertz >= 1_000_000 and hertz % 100_000 == 0:
        return _fixed(hertz / 1e6, 0 if hertz % 1_000_000 == 0 else 1) + "M"
    if hertz >= 1_000 and hertz % 100 == 0:
        return _fixed(hertz / 1e3, 0 if hertz % 1_000 == 0 else 1) + "k"
    return str(hertz)


def _row(*cells: str) -> str:
    return "<tr>" + "".join(f"<td>{cell}</td>" for cell in cells) + "</tr>\n"


def _name(point: dict[str, Any]) -> str:
    settings = point["settings"]
    noise = ("noise off" if settings["noise_amplitude_mv"] == 0
             else f'{settings["noise_amplitude_mv"]} mV at {settings["noise_frequency_hz"]} Hz')
    index = "baseline" if point["index"] == 0 else f'point {point["index"]}'
    return f'{index}: {_volts(round(settings["supply_v"] * 1000))} V, {noise}'


def _line_chart(title: str, x_label: str, y_label: str, series: list[tuple[str, str, list[tuple[float, float | None]]]],
                lines: list[tuple[str, str, float, bool]]) -> str:
    xs = [x for _, _, points in series for x, y in points if y is not None and math.isfinite(y)]
    ys = [y for _, _, points in series for _, y in points if y is not None and math.isfinite(y)]
    ys += [y for _, _, y, _ in lines]

    def widen(values: list[float]) -> tuple[float, float]:
        low, high = (min(values), max(values)) if values else (0.0, 1.0)
        span = high - low
        margin = span * 0.08 if span > 0 else max(abs(low) * 0.05, 0.05)
        return low - margin, high + margin

    (x_low, x_high), (y_low, y_high) = widen(xs), widen(ys)
    right, bottom = _WIDTH - _RIGHT, _HEIGHT - _BOTTOM

    def sx(value: float) -> float:
        return _LEFT + (value - x_low) / (x_high - x_low) * (right - _LEFT)

    def sy(value: float) -> float:
        return bottom + (value - y_low) / (y_high - y_low) * (_TOP - bottom)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" class="chart" width="{_WIDTH:.1f}" height="{_HEIGHT:.1f}" '
           f'viewBox="0 0 {_WIDTH:.1f} {_HEIGHT:.1f}" role="img" aria-label="{escape(title)}">',
           f'<rect x="0" y="0" width="{_WIDTH:.1f}" height="{_HEIGHT:.1f}" fill="#fff"/>',
           f'<text x="{_LEFT:.1f}" y="18" font-size="14" font-weight="bold">{escape(title)}</text>',
           f'<rect x="{_LEFT:.1f}" y="{_TOP:.1f}" width="{right - _LEFT:.1f}" height="{bottom - _TOP:.1f}" '
           f'fill="none" stroke="#888"/>']
    for tick in range(6):
        x_value = x_low + (x_high - x_low) * tick / 5
        y_value = y_low + (y_high - y_low) * tick / 5
        out.append(f'<text x="{sx(x_value):.1f}" y="{bottom + 15:.1f}" font-size="11" text-anchor="middle">'
                   f'{x_value:.4g}</text>')
        out.append(f'<text x="{_LEFT - 5:.1f}" y="{sy(y_value) + 4:.1f}" font-size="11" text-anchor="end">'
                   f'{y_value:.4g}</text>')
    out.append(f'<text x="{(_LEFT + right) / 2:.1f}" y="{_HEIGHT - 8:.1f}" font-size="12" text-anchor="middle">'
               f'{escape(x_label)}</text>')
    out.append(f'<text transform="translate(16 {(_TOP + bottom) / 2:.1f}) rotate(-90)" font-size="12" '
               f'text-anchor="middle">{escape(y_label)}</text>')
    legend_y = _TOP + 10

    def legend(name: str, colour: str, dashed: bool) -> None:
        nonlocal legend_y
        dash = ' stroke-dasharray="5 3"' if dashed else ""
        out.append(f'<line x1="{right + 10:.1f}" x2="{right + 30:.1f}" y1="{legend_y:.1f}" y2="{legend_y:.1f}" '
                   f'stroke="{colour}" stroke-width="2"{dash}/>')
        out.append(f'<text x="{right + 35:.1f}" y="{legend_y + 4:.1f}" font-size="11">{escape(name)}</text>')
        legend_y += 16

    for name, colour, y, dashed in lines:
        dash = ' stroke-dasharray="5 3"' if dashed else ""
        out.append(f'<line class="limit" x1="{_LEFT:.1f}" x2="{right:.1f}" y1="{sy(y):.1f}" y2="{sy(y):.1f}" '
                   f'stroke="{colour}" stroke-width="1.5"{dash}/>')
        legend(name, colour, dashed)
    for name, colour, points in series:
        drawn = [(x, y) for x, y in points if y is not None and math.isfinite(y)]
        for x, y in drawn:
            out.append(f'<circle cx="{sx(x):.1f}" cy="{sy(y):.1f}" r="3" fill="{colour}"><title>{escape(name)}: '
                       f'{y:.4g} at {x:.4g}</title></circle>')
        if drawn:
            path = " L".join(f"{sx(x):.1f} {sy(y):.1f}" for x, y in drawn)
            out.append(f'<path d="M{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
        legend(name, colour, False)
    return "\n".join(out) + "\n</svg>\n"


def _map(title: str, columns: list[str], rows: list[str], cells: list[list[tuple[str, str]]]) -> str:
    width = max(330.0, _MAP_LEFT + _CELL * len(columns) + 20)
    height = _MAP_TOP + _CELL * len(rows) + 60
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" class="map" width="{width:.1f}" height="{height:.1f}" '
           f'viewBox="0 0 {width:.1f} {height:.1f}" role="img" aria-label="{escape(title)}">',
           f'<rect x="0" y="0" width="{width:.1f}" height="{height:.1f}" fill="#fff"/>',
           f'<text x="4" y="18" font-size="14" font-weight="bold">{escape(title)}</text>']
    fills = {"pass": "#3a9d4a", "fail": "#d0342c", "not-run": "#ddd"}
    for row, label in enumerate(rows):
        y = _MAP_TOP + _CELL * row
        out.append(f'<text x="{_MAP_LEFT - 6:.1f}" y="{y + _CELL / 2 + 4:.1f}" font-size="11" text-anchor="end">'
                   f'{escape(label)}</text>')
        for column, (kind, tip) in enumerate(cells[row]):
            x = _MAP_LEFT + _CELL * column
            cross = ""
            if kind == "fail":
                cross = (f'<path d="M{x + 9:.1f} {y + 9:.1f} L{x + _CELL - 9:.1f} {y + _CELL - 9:.1f} '
                         f'M{x + _CELL - 9:.1f} {y + 9:.1f} L{x + 9:.1f} {y + _CELL - 9:.1f}" stroke="#fff" '
                         f'stroke-width="3"/>')
            out.append(f'<g class="cell {kind}"><rect x="{x + 1:.1f}" y="{y + 1:.1f}" width="{_CELL - 2:.1f}" '
                       f'height="{_CELL - 2:.1f}" fill="{fills[kind]}"/>{cross}<title>{escape(tip)}</title></g>')
    labels_y = _MAP_TOP + _CELL * len(rows) + 14
    for column, label in enumerate(columns):
        out.append(f'<text x="{_MAP_LEFT + _CELL * column + _CELL / 2:.1f}" y="{labels_y:.1f}" font-size="10" '
                   f'text-anchor="middle">{escape(label)}</text>')
    out.append(f'<text x="4" y="{labels_y + 24:.1f}" font-size="12">frequency (Hz) across, amplitude (mV peak) '
               f'up</text>')
    return "\n".join(out) + "\n</svg>\n"


def _maps(data: dict[str, Any]) -> str:
    plan = data["plan"]
    amplitudes = sorted({amplitude for amplitude in plan["noise"]["amplitudes_mv"] if amplitude > 0}, reverse=True)
    frequencies = plan["noise"]["frequencies_hz"]
    if not amplitudes or not frequencies:
        return ""
    html = "<h2>Noise tolerance: pass/fail over frequency and amplitude</h2>\n<div class=\"maps\">\n"
    for supply in plan["supply_v"]:
        rows = []
        for amplitude in amplitudes:
            cells = []
            for frequency in frequencies:
                found = next((point for point in data["points"] if point["settings"] == {
                    "supply_v": supply, "noise_amplitude_mv": amplitude, "noise_frequency_hz": frequency}), None)
                if found is None:
                    cells.append(("not-run", "not run"))
                else:
                    tip = _name(found) + ": " + found["verdict"] + "".join("\n" + reason for reason in found["reasons"])
                    cells.append((found["verdict"], tip))
            rows.append(cells)
        html += _map(f"Supply {_volts(round(supply * 1000))} V", [_frequency(f) for f in frequencies],
                     [f"{amplitude} mV" for amplitude in amplitudes], rows)
    return html + "</div>\n"


def _charts(data: dict[str, Any]) -> str:
    baseline = data["baseline"]
    if baseline is None:
        return ""
    limits = data["plan"]["limits"]
    by_supply = {baseline["settings"]["supply_v"]: baseline}
    for point in data["points"]:
        if point["settings"]["noise_amplitude_mv"] == 0:
            by_supply[point["settings"]["supply_v"]] = point
    points = [by_supply[supply] for supply in sorted(by_supply)]
    html = "<h2>Readings against supply, without noise</h2>\n<div class=\"charts\">\n"
    tolerance = limits["module_supply_tolerance_v"]

    def error(value: float | None, supply: float) -> float | None:
        return None if value is None else value - supply

    html += _line_chart(
        "Supply readings from the set point", "set supply (V)", "reading − set point (V)",
        [("module supply", _COLOURS[0], [(p["settings"]["supply_v"], error(p["module"]["supply_v"]["mean"],
                                                                           p["settings"]["supply_v"])) for p in points]),
         ("board VCC", _COLOURS[1], [(p["settings"]["supply_v"], error(p["board"]["vcc_v"]["mean"],
                                                                       p["settings"]["supply_v"])) for p in points])],
        [(f"+{tolerance:.3f} V", _LIMIT, tolerance, True), (f"-{tolerance:.3f} V", _LIMIT, -tolerance, True)])
    for title, key, unit, decibels in (("TX power per lane", "tx_power_mw", "dB", True),
                                       ("RX power per lane", "rx_power_mw", "dB", True),
                                       ("TX bias per lane", "tx_bias_ma", "%", False)):
        limit = limits["power_tolerance_db"] if decibels else limits["bias_tolerance_percent"]
        series = []
        for lane, base_lane in enumerate(baseline["module"]["lanes"]):
            base = base_lane[key]["mean"]
            values = []
            for point in points:
                lanes = point["module"]["lanes"]
                value = lanes[lane][key]["mean"] if lane < len(lanes) else None
                if base is None or base <= 0 or value is None or value <= 0:
                    values.append((point["settings"]["supply_v"], None))
                else:
                    change = 10.0 * math.log10(value / base) if decibels else (value - base) / base * 100.0
                    values.append((point["settings"]["supply_v"], change))
            series.append((f"lane {lane + 1}", _COLOURS[lane % len(_COLOURS)], values))
        html += _line_chart(title, "set supply (V)", f"change from the baseline ({unit})", series,
                            [("baseline", "#333", 0.0, False), (f"+{limit:.2f} {unit}", _LIMIT, limit, True),
                             (f"-{limit:.2f} {unit}", _LIMIT, -limit, True)])
    return html + "</div>\n"


def report_html(data: dict[str, Any]) -> str:
    module, plan, limits = data["module"], data["plan"], data["plan"]["limits"]
    verdict = data["verdict"]
    failed = sum(point["verdict"] == "fail" for point in data["points"])
    parts = [f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Sweep '
             f'{escape(data["board"])}: {verdict}</title>\n<style>{_STYLE}</style>\n</head>\n<body>\n',
             f'<h1>Sweep of the module on board {escape(data["board"])}</h1>\n',
             f'<p><span id="verdict" class="{verdict}">{verdict.upper()}</span></p>\n<table class="identity">\n',
             _row("Module", escape(f'{module["description"]} ({module["type"]})')), _row("Vendor", escape(module["vendor"])),
             _row("Part number", escape(module["part_number"])), _row("Serial number", escape(module["serial_number"])),
             _row("Lanes", str(module["lanes"])), _row("Board, bank", f'{escape(data["board"])}, bank {plan["bank"]}'),
             _row("Started, finished (UTC)", f'{escape(data["started_at"])} – {escape(data["finished_at"])}'),
             _row("Points", f'{len(data["points"])} of {data["summary"]["planned"]} run, {failed} failed')]
    if data["stopped"]:
        parts.append(_row("Stopped", escape(data["stopped"])))
    parts.append("</table>\n")
    parts.append(_maps(data))
    parts.append(_charts(data))
    baseline = data["baseline"]
    if baseline is None:
        parts.append("<h2>Baseline</h2>\n<p>Not taken.</p>\n")
    else:
        parts.append(f'<h2>Baseline at {_volts(round(baseline["settings"]["supply_v"] * 1000))} V, noise off</h2>\n'
                     '<table class="baseline">\n<tr><th>Lane</th><th>TX bias (mA)</th><th>TX power (mW)</th>'
                     '<th>RX power (mW)</th></tr>\n')
        for lane, values in enumerate(baseline["module"]["lanes"]):
            parts.append(_row(str(lane + 1), _fixed(values["tx_bias_ma"]["mean"], 3),
                              _fixed(values["tx_power_mw"]["mean"], 4), _fixed(values["rx_power_mw"]["mean"], 4)))
        parts.append(f'</table>\n<p>Module supply {_fixed(baseline["module"]["supply_v"]["mean"], 4)} V, temperature '
                     f'{_fixed(baseline["module"]["temperature_c"]["mean"], 2)} °C, board VCC '
                     f'{_fixed(baseline["board"]["vcc_v"]["mean"], 4)} V'
                     f'{"" if baseline["verdict"] == "pass" else "; the baseline itself failed"}.</p>\n')
    parts.append('<h2>Limits</h2>\n<table class="limits">\n')
    parts += [_row("No module alarm", "yes" if limits["alarms"] else "not checked"),
              _row("No module warning", "yes" if limits["warnings"] else "not checked"),
              _row("No RX LOS, TX fault, CDR loss of lock", "yes" if limits["link_flags"] else "not checked"),
              _row("Module supply reading from the set point", f'± {limits["module_supply_tolerance_v"]:.3f} V'),
              _row("Board VCC reading from the set point", f'± {limits["board_vcc_tolerance_v"]:.3f} V'),
              _row("TX and RX power from the baseline", f'± {limits["power_tolerance_db"]:.2f} dB'),
              _row("TX bias from the baseline", f'± {limits["bias_tolerance_percent"]:.1f} %'),
              _row("Module answers at 0xA0", "at every point"),
              _row("Dwell, samples", f'{plan["dwell_s"]:.3f} s, {plan["samples"]} a point'), "</table>\n"]
    parts.append('<h2>Points</h2>\n<table class="points">\n<tr><th>Point</th><th>Supply (V)</th><th>Noise (mV)</th>'
                 '<th>Frequency (Hz)</th><th>Verdict</th><th>Reasons</th></tr>\n')
    for point in ([baseline] if baseline else []) + data["points"]:
        settings = point["settings"]
        reasons = "<br>".join(escape(reason) for reason in point["reasons"])
        index = "baseline" if point["index"] == 0 else str(point["index"])
        parts.append(f'<tr class="{point["verdict"]}"><td>{index}</td><td>{_volts(round(settings["supply_v"] * 1000))}'
                     f'</td><td>{settings["noise_amplitude_mv"]}</td><td>{settings["noise_frequency_hz"]}</td>'
                     f'<td class="verdict">{point["verdict"]}</td><td>{reasons}</td></tr>\n')
    parts.append("</table>\n</body>\n</html>\n")
    return "".join(parts)
