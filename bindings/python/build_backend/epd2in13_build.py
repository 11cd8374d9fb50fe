"""The build backend of pyproject.toml: the wheel of the package epd2in13, made by the project's
CMake build (the extension module and the package's files as the build tree holds them). It needs
only CMake, a compiler, pybind11 and the Python headers: the packages dev/scripts/setup installs."""

from __future__ import annotations

import base64
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tomllib
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[3]
# The panel's build shares the machine with other work; at most this many compilers at once.
JOBS = os.environ.get("EPD_BUILD_JOBS", "3")


def _project() -> dict:
    with open(ROOT / "pyproject.toml", "rb") as file:
        return tomllib.load(file)["project"]


def _tag() -> str:
    """The wheel's tag: this interpreter, its ABI and its platform."""
    version = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{version}-{version}-{platform}"


def _settings() -> list[str]:
    return ["-DCMAKE_BUILD_TYPE=Release", "-DEPD_BUILD_TESTS=OFF", "-DEPD_BUILD_BENCHMARKS=OFF",
            "-DEPD_BUILD_EXAMPLES=OFF", "-DEPD_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]


def build_folder(settings: list[str]) -> pathlib.Path:
    """The build folder, beside the presets' ones: one for each interpreter and set of settings, since
    CMake's cache keeps the first interpreter's headers and would build for it again."""
    key = "\0".join([sys.executable, sysconfig.get_config_var("EXT_SUFFIX") or "", *settings])
    return ROOT / "build" / f"python-wheel-{_tag()}-{hashlib.sha256(key.encode()).hexdigest()[:12]}"


def _build() -> pathlib.Path:
    """Configures and builds the module; returns the folder of the package as built."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    settings = _settings()
    build = build_folder(settings)
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), *generator, *settings], check=True)
    subprocess.run(["cmake", "--build", str(build), "--target", "_epd2in13", "-j", JOBS], check=True)
    package = build / "bindings" / "python" / "epd2in13"
    if not any(package.glob("_epd2in13*.so")):
        raise RuntimeError("the CMake build made no extension module: are pybind11-dev and python3-dev installed?")
    return package


def _description() -> str:
    """The README's opening (what the project is) and the API guide's Python section (how the
    package is used)."""
    opening = (ROOT / "README.md").read_text().split("\n## ", 1)[0].strip()
    guide = (ROOT / "docs" / "api.md").read_text()
    python = guide[guide.index("\n## Python\n"):].split("\n## ", 2)[1].strip()
    return f"{opening}\n\n## {python}\n"


def _metadata(project: dict) -> str:
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {project['version']}",
             f"Summary: {project['description']}", f"Requires-Python: {project['requires-python']}"]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f"Requires-Dist: {requirement}; extra == \"{extra}\"" for requirement in requirements]
    lines.append("Description-Content-Type: text/markdown")
    return "\n".join(lines) + "\n\n" + _description()


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings: dict | None = None) -> list[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: dict | None = None) -> str:
    project = _project()
    info = f"{project['name']}-{project['version']}.dist-info"
    folder = pathlib.Path(metadata_directory) / info
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata(project))
    return info


def build_wheel(wheel_directory: str, config_settings: dict | None = None,
                metadata_directory: str | None = None) -> str:
    project = _project()
    package = _build()
    name = f"{project['name']}-{project['version']}"
    wheel = f"{name}-{_tag()}.whl"
    files = {f"epd2in13/{path.name}": path.read_bytes() for path in sorted(package.iterdir()) if path.is_file()}
    info = f"{name}.dist-info"
    files[f"{info}/METADATA"] = _metadata(project).encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: epd2in13_build\nRoot-Is-Purelib: false\n"
                              f"Tag: {_tag()}\n").encode()
    files[f"{info}/top_level.txt"] = b"epd2in13\n"
    record = [_record_line(path, data) for path, data in files.items()] + [f"{info}/RECORD,,"]
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in files.items():
            archive.writestr(path, data)
    return wheel
