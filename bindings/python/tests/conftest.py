"""What the package's tests share: the programs they compare with, and running Python scripts
against the build's package on the emulated panel."""

from __future__ import annotations

import os
import pathlib
import subprocess
import sys

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("EPD_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3]))


def _program(variable: str) -> str:
    path = os.environ.get(variable, "")
    if not path:
        pytest.skip(f"{variable} is not set: the test runs from CTest")
    return path


@pytest.fixture
def draw_reference() -> str:
    return _program("EPD_DRAW_REFERENCE")


@pytest.fixture
def epd_img() -> str:
    return _program("EPD_IMG")


@pytest.fixture
def epd_show() -> str:
    return _program("EPD_SHOW")


def run_python(code: str | None, folder: pathlib.Path, *args: str, script: pathlib.Path | None = None,
               env: dict[str, str] | None = None, timeout: float = 120) -> subprocess.CompletedProcess[str]:
    """A fresh interpreter (one panel session per process) with its pictures in folder."""
    environment = dict(os.environ, EPD_SIM_OUT=str(folder), **(env or {}))
    command = [sys.executable] + (["-c", code] if code is not None else []) + ([str(script)] if script else [])
    command += list(args)
    return subprocess.run(command, env=environment, capture_output=True, text=True, timeout=timeout, cwd=folder)
