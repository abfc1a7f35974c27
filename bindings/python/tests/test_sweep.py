"""bravik.sweep against the simulated board: the same results as `bravik sweep`, the files of
Results.save, the board restored, plans refused before anything is sent."""

from __future__ import annotations

import json
import math
import re
import subprocess
from pathlib import Path

import pytest

import bravik
from conftest import BUILD, REPOSITORY, BoardProcess

# The module rides through 100 mV at every frequency: 60 mV passes, 130 mV upsets it. The supplies
# and amplitudes keep VCC inside the module's supply warnings at any phase of the noise, so that
# the flags of two runs are the same.
MASK = "10:100,1e7:100"
PLAN = {
    "supply_v": [3.28, 3.3],
    "noise": {"amplitudes_mv": [0, 60, 130], "frequencies_hz": [1000, 100000]},
    "dwell_s": 0.01,
    "samples": 2,
    "limits": {"module_supply_tolerance_v": 0.5, "board_vcc_tolerance_v": 0.5},
}
FILES = {"results.json", "results.csv", "junit.xml", "report.html"}
RUN_BOUND_SECONDS = 120


def assert_alike(python: object, cli: object, where: str = "results") -> None:
    """The same members, lists and texts; readings within a few percent (the noise's phase at
    each sample and the board's warming differ from run to run); times left out; the numbers in
    reasons too."""
    if isinstance(python, dict):
        assert isinstance(cli, dict) and list(python) == list(cli), where
        for name in python:
            if name not in ("started_at", "finished_at", "seconds"):
                assert_alike(python[name], cli[name], f"{where}.{name}")
    elif isinstance(python, list):
        assert isinstance(cli, list) and len(python) == len(cli), where
        for index, (left, right) in enumerate(zip(python, cli)):
            if where.endswith(".reasons"):
                left, right = (re.sub(r"-?\d+\.\d+", "N", text) for text in (left, right))
            assert_alike(left, right, f"{where}[{index}]")
    elif isinstance(python, float) and not isinstance(cli, bool):
        assert math.isclose(python, cli, rel_tol=0.05, abs_tol=0.5), (where, python, cli)
    else:
        assert python == cli, (where, python, cli)


@pytest.fixture
def masked() -> BoardProcess:
    board = BoardProcess.start("--module", "qsfp28", "--module-noise-tolerance", MASK)
    try:
        yield board
    finally:
        board.stop()


def test_python_and_the_command_line_give_the_same_results(masked: BoardProcess, tmp_path: Path) -> None:
    with bravik.Board("127.0.0.1", masked.port) as board:
        seen = []
        results = bravik.sweep(board, PLAN, progress=seen.append)
        assert board.read_register(0, 53) == 3300
        assert [board.read_register(0, register) for register in (57, 58, 59)] == [0, 0, 0]
    assert results.verdict == "fail"
    assert [point["index"] for point in seen] == list(range(0, 11))
    upset = [p for p in results.points if p["settings"]["noise_amplitude_mv"] == 130]
    assert upset and all(p["verdict"] == "fail" and "lane 4: RX LOS" in p["reasons"] for p in upset)
    assert all(p["verdict"] == "pass" for p in results.points if p["settings"]["noise_amplitude_mv"] < 100)
    saved = results.save(tmp_path / "python")
    assert {path.name for path in saved.iterdir()} == FILES

    plan = tmp_path / "plan.json"
    plan.write_text(json.dumps(PLAN))
    command = subprocess.run([str(BUILD / "bin" / "bravik"), "--board", f"127.0.0.1:{masked.port}", "sweep", str(plan),
                              "--out", str(tmp_path / "cli")], capture_output=True, text=True,
                             timeout=RUN_BOUND_SECONDS, env={"BRAVIK_STATE_DIR": str(tmp_path / "state")})
    assert command.returncode == 1, command.stderr
    from_cli = json.loads((tmp_path / "cli" / "results.json").read_text())
    from_python = json.loads((saved / "results.json").read_text())
    assert_alike(from_python, from_cli)
    # The same rows and test cases as well.
    for name in ("results.csv", "junit.xml"):
        assert len((saved / name).read_text().splitlines()) == len((tmp_path / "cli" / name).read_text().splitlines())


def test_saved_results_follow_the_documented_schema_and_the_report_its_layout(board: bravik.Board,
                                                                           tmp_path: Path) -> None:
    jsonschema = pytest.importorskip("jsonschema")
    results = bravik.sweep(board, {"supply_v": {"start": 3.2, "stop": 3.4, "step": 0.1}, "dwell_s": 0,
                                   "samples": 1})
    assert results.passed, [point["reasons"] for point in results.points]
    folder = results.save(tmp_path / "out")
    schema = json.loads((REPOSITORY / "docs" / "sweep-results.schema.json").read_text())
    jsonschema.validate(json.loads((folder / "results.json").read_text()), schema)
    report = (folder / "report.html").read_text()
    assert '<span id="verdict" class="pass">PASS</span>' in report
    assert "http" not in report.replace('xmlns="http://www.w3.org/2000/svg"', "")


def test_a_stop_ends_the_run_and_the_board_is_restored(board: bravik.Board) -> None:
    calls = []

    def stop() -> bool:
        calls.append(1)
        return len(calls) > 4  # the baseline asks three times

    results = bravik.sweep(board, {"supply_v": [3.2, 3.4], "dwell_s": 0, "samples": 1}, stop=stop)
    assert results.data["stopped"] == "interrupted"
    assert results.verdict == "fail"
    assert board.read_register(0, 53) == 3300


@pytest.mark.parametrize("plan, problem", [
    ({"supply_v": [3.3001]}, "supply_v[0]: the board takes whole millivolts"),
    ({"noise": {"amplitudes_mv": [10]}}, "noise.frequencies_hz: missing"),
    ({"dwel_s": 1}, "dwel_s: unknown field"),
    ({"limits": {"alarms": "yes"}}, "limits.alarms: must be true or false"),
])
def test_plans_that_cannot_run_are_refused_before_anything_is_sent(board: bravik.Board, plan, problem) -> None:
    board.write_register(0, 53, 1234)
    with pytest.raises(bravik.PlanError, match=re.escape(problem)):
        bravik.sweep(board, plan)
    assert board.read_register(0, 53) == 1234
