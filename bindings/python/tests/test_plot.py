"""python3 -m bravik plot: a monitor run of the real tool drawn into a picture file."""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

import pytest

from bravik.__main__ import main
from conftest import BUILD, BoardProcess

RUN_BOUND_SECONDS = 60


@pytest.fixture(scope="module")
def monitor_run(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """A CSV log of three samples, written by the built bravik against a simulated board."""
    path = tmp_path_factory.mktemp("run") / "run.csv"
    board = BoardProcess.start()
    try:
        subprocess.run([str(BUILD / "bin" / "bravik"), "--board", f"127.0.0.1:{board.port}", "monitor",
                        "--count", "3", "--interval", "0.05", "--csv", str(path)],
                       check=True, capture_output=True, timeout=RUN_BOUND_SECONDS)
    finally:
        board.stop()
    return path


@pytest.mark.parametrize("suffix, opening", [(".png", b"\x89PNG\r\n\x1a\n"), (".svg", b"<?xml"), (".pdf", b"%PDF-")])
def test_a_monitor_run_becomes_a_picture(monitor_run: Path, tmp_path: Path, suffix: str, opening: bytes) -> None:
    pytest.importorskip("matplotlib")
    picture = tmp_path / f"run{suffix}"
    assert main(["plot", str(monitor_run), "-o", str(picture), "--title", "bank 0"]) == 0
    content = picture.read_bytes()
    assert content.startswith(opening)
    if suffix == ".svg":
        assert b"<svg" in content and b"VCC1 current" in content


# Where the interpreter runs, whether the system has Matplotlib, and what the message must name.
@pytest.mark.parametrize("virtual_environment, system_has_it, fix", [
    (False, False, "install python3-matplotlib (Debian) or '"),
    (True, True, "does not see the system's packages; make it again with 'python3 -m venv --system-site-packages"),
    (True, False, "install python3-matplotlib (Debian) and make this virtual environment"),
])
def test_without_matplotlib_it_names_the_fix(monitor_run: Path, tmp_path: Path, monkeypatch: pytest.MonkeyPatch,
                                             capsys: pytest.CaptureFixture[str], virtual_environment: bool,
                                             system_has_it: bool, fix: str) -> None:
    from bravik import plot

    monkeypatch.setitem(sys.modules, "matplotlib", None)  # import matplotlib now raises ImportError
    monkeypatch.setattr(sys, "prefix", str(tmp_path / "venv") if virtual_environment else sys.base_prefix)
    monkeypatch.setattr(plot, "_system_has_matplotlib", lambda: system_has_it)
    assert main(["plot", str(monitor_run), "-o", str(tmp_path / "run.png")]) == 1
    error = capsys.readouterr().err
    assert "needs Matplotlib" in error and fix in error
    assert not (tmp_path / "run.png").exists()


def test_an_existing_picture_is_replaced_only_with_force(monitor_run: Path, tmp_path: Path,
                                                         capsys: pytest.CaptureFixture[str]) -> None:
    picture = tmp_path / "run.png"
    picture.write_bytes(b"kept")
    with pytest.raises(SystemExit) as refused:
        main(["plot", str(monitor_run), "-o", str(picture)])
    assert refused.value.code == 2
    assert f"'{picture}' exists: --force replaces it" in capsys.readouterr().err
    assert picture.read_bytes() == b"kept"
    pytest.importorskip("matplotlib")
    assert main(["plot", str(monitor_run), "-o", str(picture), "--force"]) == 0
    assert picture.read_bytes().startswith(b"\x89PNG")


@pytest.mark.parametrize("content, message", [
    ("time,value\n1,2\n", "is no monitor CSV"),
    ("", "is no monitor CSV"),
    ("timestamp,vcc,vcc1,vcctx,vccrx,current_sense,vcc1_current,vcctx_current,vccrx_current,temperature\n",
     "holds no samples"),
    ("timestamp,vcc,vcc1,vcctx,vccrx,current_sense,vcc1_current,vcctx_current,vccrx_current,temperature\n"
     "2026-01-01T00:00:00.000Z,5,5,5,5,1,1,1,1\n", "line 2: 9 fields"),
    ("timestamp,vcc,vcc1,vcctx,vccrx,current_sense,vcc1_current,vcctx_current,vccrx_current,temperature,"
     "module_temperature_c,module_supply_v,lane1_tx_bias_ma\n", "is no monitor CSV"),
])
def test_a_file_that_is_no_monitor_run_is_refused(tmp_path: Path, capsys: pytest.CaptureFixture[str],
                                                  content: str, message: str) -> None:
    log = tmp_path / "other.csv"
    log.write_text(content)
    assert main(["plot", str(log), "-o", str(tmp_path / "x.png")]) == 1
    assert message in capsys.readouterr().err


def test_module_columns_are_drawn_one_chart_per_lane_quantity(tmp_path: Path) -> None:
    pytest.importorskip("matplotlib")
    path = tmp_path / "module.csv"
    board = BoardProcess.start("--module", "qsfp28")
    try:
        # The module powered at 2.9 V: its supply reading is below its low alarm (2.97 V).
        subprocess.run([str(BUILD / "bin" / "bravik"), "--board", f"127.0.0.1:{board.port}", "reg", "write", "0", "53",
                        "2900"], check=True, capture_output=True, timeout=RUN_BOUND_SECONDS)
        subprocess.run([str(BUILD / "bin" / "bravik"), "--board", f"127.0.0.1:{board.port}", "monitor", "--module",
                        "--count", "3", "--interval", "0.05", "--csv", str(path)],
                       check=True, capture_output=True, timeout=RUN_BOUND_SECONDS)
    finally:
        board.stop()
    from bravik.plot import read_run
    run = read_run(path)
    assert run.lanes == 4 and run.alerts
    assert [chart.title for chart in run.charts()][-6:] == [
        "Module temperature", "Module supply", "Module laser bias", "Module TX power", "Module RX power",
        "Module flags set"]
    assert run.charts()[-2].columns == [f"lane{lane}_rx_power_mw" for lane in (1, 2, 3, 4)]
    assert run.values["module_alarms"][0] > 0 and "supply_v_low_alarm" in run.flags_set[0].split(";")
    assert run.threshold("supply_v", "low_alarm") < run.threshold("supply_v", "high_alarm")
    picture = tmp_path / "module.svg"
    assert main(["plot", str(path), "-o", str(picture)]) == 0
    drawn = picture.read_bytes()
    for text in (b"Module laser bias", b"Module flags set", b"alarm threshold", b"warning threshold", b"lanes with LOS"):
        assert text in drawn


def test_a_module_log_without_flags_and_thresholds_is_still_read(tmp_path: Path) -> None:
    from bravik.plot import QUANTITIES, module_columns, read_run
    header = ["timestamp", *QUANTITIES, *module_columns(1, alerts=False)]
    log = tmp_path / "earlier.csv"
    log.write_text(",".join(header) + "\n" + "2026-01-01T00:00:00.000Z," + ",".join(["1"] * (len(header) - 1)) + "\n")
    run = read_run(log)
    assert (run.lanes, run.alerts) == (1, False)
    assert "Module flags set" not in [chart.title for chart in run.charts()]


def test_a_last_line_cut_short_is_left_out_with_a_warning(monitor_run: Path, tmp_path: Path,
                                                          capsys: pytest.CaptureFixture[str]) -> None:
    pytest.importorskip("matplotlib")
    lines = monitor_run.read_text().splitlines(keepends=True)
    log = tmp_path / "killed.csv"
    log.write_text("".join(lines) + lines[-1][:12])  # a fourth sample, killed mid-write
    assert main(["plot", str(log), "-o", str(tmp_path / "killed.png")]) == 0
    assert capsys.readouterr().err == f"python3 -m bravik plot: warning: {log}, line 5: cut short (no line end), left out\n"
    from bravik.plot import read_run
    assert len(read_run(log).times) == 3


def test_a_picture_that_cannot_be_written_is_one_line(monitor_run: Path, capsys: pytest.CaptureFixture[str]) -> None:
    pytest.importorskip("matplotlib")
    assert main(["plot", str(monitor_run), "-o", "/nonexistent/x.png"]) == 1
    assert capsys.readouterr().err == "python3 -m bravik plot: cannot write /nonexistent/x.png: No such file or directory\n"
