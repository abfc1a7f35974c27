"""The package installs without a package index: with pip and the setuptools already on the
machine, and as the platform wheel that carries the library."""

from __future__ import annotations

import shutil
import subprocess
import sys
import venv
import zipfile
from pathlib import Path

import pytest

from conftest import PACKAGE_SOURCE

PROJECT = PACKAGE_SOURCE.parent
RUN_BOUND_SECONDS = 240
REVISION_CHECK = ("import bravik, bravik.module as m; print(hex(bravik.api_revision()), bravik.__file__, "
                  "m.decode_json(b'') == '{\"error\":\"empty image\",\"identifier\":null}')")


@pytest.fixture
def environment(tmp_path: Path) -> Path:
    """A virtual environment of this interpreter, with pip and nothing else."""
    folder = tmp_path / "env"
    venv.create(folder, with_pip=True)
    return folder / "bin" / "python"


def run(*command: object, cwd: Path | None = None) -> str:
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True, cwd=cwd,
                            timeout=RUN_BOUND_SECONDS, env={"PATH": "/usr/bin:/bin", "PIP_NO_INDEX": "1"})
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


def test_pip_builds_the_package_without_an_index(tmp_path: Path) -> None:
    pytest.importorskip("setuptools")
    pytest.importorskip("wheel")
    # A copy: building in place would leave build/ and egg-info in the sources.
    source = tmp_path / "source"
    shutil.copytree(PROJECT, source, ignore=shutil.ignore_patterns("tests", "__pycache__", "*.so", "*.dll"))
    run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-index", "--no-deps",
        "--wheel-dir", tmp_path / "wheels", source)
    [wheel] = (tmp_path / "wheels").glob("bravik-*-py3-none-any.whl")
    names = zipfile.ZipFile(wheel).namelist()
    assert {"bravik/board.py", "bravik/plot.py", "bravik/py.typed"} <= set(names)


def test_the_platform_wheel_carries_the_library(tmp_path: Path, environment: Path, library_file: Path) -> None:
    module_library = library_file.parent / "libBravikModule.so"
    wheel = Path(run(sys.executable, PROJECT / "make_wheel.py", "--library", library_file,
                     "--module-library", module_library, "--platform", "linux_x86_64",
                     "--output", tmp_path / "wheels").strip())
    assert wheel.name.endswith("-py3-none-linux_x86_64.whl")
    run(environment, "-m", "pip", "install", "--no-index", wheel)
    # Run from elsewhere, without BRAVIK_LIBRARY: the library comes from the wheel.
    revision, location, decodes = run(environment, "-c", REVISION_CHECK, cwd=tmp_path).split()
    assert revision == "0x1000"
    assert decodes == "True", "the module decoder comes from the wheel too"
    assert Path(location).parent == next((environment.parents[1] / "lib").glob("python3*/site-packages/bravik"))
