"""The build backend of pyproject.toml, without building: a build folder for each interpreter and set
of settings, and the wheel's metadata whole."""

from __future__ import annotations

import email.parser
import pathlib
import sys

import pytest

from conftest import SOURCE_DIR

sys.path.insert(0, str(SOURCE_DIR / "bindings" / "python" / "build_backend"))
import epd2in13_build  # noqa: E402


def test_each_interpreter_and_set_of_settings_builds_in_a_folder_of_its_own(monkeypatch: pytest.MonkeyPatch) -> None:
    settings = epd2in13_build._settings()
    first = epd2in13_build.build_folder(settings)
    assert first.parent == SOURCE_DIR / "build" and first.name.startswith("python-wheel-cp3")
    assert epd2in13_build.build_folder(settings) == first
    assert epd2in13_build.build_folder([*settings, "-DCMAKE_BUILD_TYPE=Debug"]) != first
    monkeypatch.setattr(sys, "executable", "/opt/other/bin/python3")
    assert epd2in13_build.build_folder(epd2in13_build._settings()) != first


def test_the_metadata_names_the_extra_and_describes_the_package(tmp_path: pathlib.Path) -> None:
    folder = epd2in13_build.prepare_metadata_for_build_wheel(str(tmp_path))
    metadata = email.parser.Parser().parsestr((tmp_path / folder / "METADATA").read_text())
    assert metadata["Name"] == "epd2in13" and metadata["Provides-Extra"] == "pictures"
    assert metadata.get_all("Requires-Dist") == ['Pillow; extra == "pictures"', 'numpy; extra == "pictures"']
    assert metadata["Description-Content-Type"] == "text/markdown"
    description = metadata.get_payload()
    assert description.startswith("# epd2in13") and "\n## Python\n" in description
    assert "Canvas.from_image" in description
