"""epd-web run as a program beside a Python test: on 127.0.0.1 at a free port, its state in the
test's folder, stopped (and its exit status checked) when the test is done with it."""
import contextlib
import re
import subprocess
from pathlib import Path


@contextlib.contextmanager
def running_epd_web(program: str, folder: Path, env: dict[str, str]):
    """The server's address and access token while it runs."""
    process = subprocess.Popen([program, "--listen", "127.0.0.1:0", "--state", str(folder / "state")],
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        line = process.stdout.readline()
        match = re.fullmatch(r"epd-web: open (http://127\.0\.0\.1:[0-9]+/)\n", line)
        assert match, line
        yield match.group(1), (folder / "state" / "token").read_text().strip()
    finally:
        process.terminate()
        process.communicate(timeout=30)
    assert process.returncode == 0
