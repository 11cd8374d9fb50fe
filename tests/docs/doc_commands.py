#!/usr/bin/python3
"""Every shell block of the README and docs/ carries a mark, and the runnable ones run.

A fenced block in these files must name its language. A shell block (sh, bash, shell, console) must
stand right after a mark, an HTML comment of one of these forms:
  <!-- shell: run -->                 run here, in order, in the document's scratch clone
  <!-- shell: web -->                 the same, with W (the address) and H (the Authorization header)
                                      of an epd-web this script starts on 127.0.0.1, a free port
  <!-- shell: pi-only, REASON -->     needs a Pi's devices
  <!-- shell: root, REASON -->        needs root
  <!-- shell: not run, REASON -->     cannot run inside a test (a full build, the tests themselves...)

usage: doc_commands.py --check FILE...                       the marks only
       doc_commands.py --run SOURCE BUILD WORK FILE...        the marks, then every runnable block
       doc_commands.py --self-test                            the mark checker against faults it must find

A scratch clone is SOURCE's top-level entries as links, with build/default a link to BUILD (the build
is reused, never repeated), and HOME, the programs on PATH and the example inputs of its own.
"""

import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

SHELL_LANGUAGES = {"sh", "bash", "shell", "console"}
MARK = re.compile(r"<!-- shell: (run|web|pi-only|root|not run)(?:, (.+?))? -->")
KINDS_WITHOUT_REASON = {"run", "web"}
# The programs as the installed copy puts them on PATH, and where the build has them.
PROGRAMS = {"epd-demo": "classic/demo", "epd-sim": "programs/epd-sim", "epd-clock": "programs/epd-clock",
            "epd-img": "programs/epd-img", "epd-show": "programs/epd-show", "epd-web": "programs/epd-web",
            "epd-doctor": "programs/epd-doctor"}


@dataclass
class Block:
    path: str
    line: int  # of the opening fence
    kind: str
    text: str


def blocks(path, text):
    """The marked shell blocks of one file, and the faults of its marks."""
    found, faults = [], []
    lines = text.split("\n")
    mark, mark_line, i = None, 0, 0
    while i < len(lines):
        stripped = lines[i].strip()
        if stripped.startswith("<!-- shell"):
            match = MARK.fullmatch(stripped)
            if not match:
                faults.append(f"{path}:{i + 1}: not a mark: {stripped}")
            elif match.group(1) not in KINDS_WITHOUT_REASON and not match.group(2):
                faults.append(f"{path}:{i + 1}: a '{match.group(1)}' mark needs a reason")
            else:
                mark, mark_line = match.group(1), i + 1
            i += 1
            continue
        if stripped.startswith("```"):
            indent = len(lines[i]) - len(lines[i].lstrip())
            language = stripped[3:].strip()
            start = i
            i += 1
            body = []
            while i < len(lines) and not lines[i].strip().startswith("```"):
                body.append(lines[i][indent:])
                i += 1
            if not language:
                faults.append(f"{path}:{start + 1}: a fenced block without a language")
            elif language in SHELL_LANGUAGES:
                if mark is None:
                    faults.append(f"{path}:{start + 1}: a shell block without a mark")
                else:
                    found.append(Block(path, start + 1, mark, "\n".join(body) + "\n"))
            elif mark is not None:
                faults.append(f"{path}:{mark_line}: a mark before a {language} block")
            mark = None
            i += 1
            continue
        if stripped and mark is not None:
            faults.append(f"{path}:{mark_line}: a mark not followed by a shell block")
            mark = None
        i += 1
    if mark is not None:
        faults.append(f"{path}:{mark_line}: a mark not followed by a shell block")
    return found, faults


def check(files):
    every, faults = [], []
    for file in files:
        found, file_faults = blocks(file, Path(file).read_text(encoding="utf-8"))
        every += found
        faults += file_faults
    for fault in faults:
        print(fault)
    return every, faults


SELF_TEST = """# A document with every fault the checker must find

```sh
echo unmarked
```

```
untyped
```

<!-- shell: root -->
```sh
sudo true
```

<!-- shell: run -->
A paragraph between the mark and its block.

<!-- shell: run -->
```python
print("a mark before another language")
```

<!-- shell: runs -->
<!-- shell: pi-only, needs the Pi's SPI device -->
  ```sh
  ls /dev/spidev0.0
  ```
"""
SELF_TEST_FAULTS = [
    "self-test.md:3: a shell block without a mark",
    "self-test.md:7: a fenced block without a language",
    "self-test.md:11: a 'root' mark needs a reason",
    "self-test.md:12: a shell block without a mark",
    "self-test.md:16: a mark not followed by a shell block",
    "self-test.md:19: a mark before a python block",
    "self-test.md:24: not a mark: <!-- shell: runs -->",
]


def self_test():
    found, faults = blocks("self-test.md", SELF_TEST)
    ok = faults == SELF_TEST_FAULTS and [(b.line, b.kind, b.text) for b in found] == [
        (26, "pi-only", "ls /dev/spidev0.0\n")]
    if not ok:
        print("found:", *faults, *found, sep="\n  ")
        print("expected:", *SELF_TEST_FAULTS, sep="\n  ")
    return 0 if ok else 1


class Scratch:
    """A scratch clone of SOURCE for one document, reusing BUILD as its build/default."""

    def __init__(self, source, build, folder):
        shutil.rmtree(folder, ignore_errors=True)
        self.folder = folder
        self.clone = folder / "clone"
        self.home = folder / "home"
        bin_folder = folder / "bin"
        for made in (self.clone / "build", self.home, bin_folder):
            made.mkdir(parents=True)
        for entry in source.iterdir():
            if entry.name not in ("build", ".git"):
                (self.clone / entry.name).symlink_to(entry)
        (self.clone / "build" / "default").symlink_to(build)
        for program, place in PROGRAMS.items():
            if (build / place / program).exists():
                (bin_folder / program).symlink_to(build / place / program)
        # The inputs the examples name: two photographs (a seed of the image fuzz target, without the
        # byte in front that chooses the reader) and two pictures.
        photograph = (source / "dev" / "fuzz" / "corpus" / "image" / "baseline-jpeg").read_bytes()[1:]
        for name in ("holiday.jpg", "photo.jpg"):
            (self.clone / name).write_bytes(photograph)
        for name in ("logo.png", "badge.png"):
            shutil.copy(source / "docs" / "hello.png", self.clone / name)
        # curl fails on an HTTP error, and never asks a proxy for the local server.
        (self.home / ".curlrc").write_text('fail-with-body\nnoproxy = "*"\nsilent\nshow-error\n')
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ("EPD_LINK", "EPD_SIM_OUT", "PKG_CONFIG_PATH", "PYTHONPATH")}
        self.env.update(HOME=str(self.home), XDG_STATE_HOME=str(self.home / ".local" / "state"),
                        PATH=f"{bin_folder}:{os.environ['PATH']}")
        self.server = None

    def web(self):
        """W and H of an epd-web on a free port, started at the first block that needs it."""
        if self.server is None:
            env = dict(self.env, EPD_SIM_OUT=str(self.folder / "web-sim"))
            state = self.folder / "web-state"
            self.server = subprocess.Popen([str(self.folder / "bin" / "epd-web"), "--listen", "127.0.0.1:0",
                                            "--state", str(state)], stdout=subprocess.PIPE, text=True, env=env)
            line = self.server.stdout.readline()
            match = re.fullmatch(r"epd-web: open (http://127\.0\.0\.1:[0-9]+)/\n", line)
            if not match:
                raise RuntimeError(f"epd-web did not start: {line!r}")
            self.address = match.group(1)
            self.token = (state / "token").read_text().strip()
        return {"W": self.address, "H": f"Authorization: Bearer {self.token}"}

    def run(self, block):
        env = dict(self.env, **self.web()) if block.kind == "web" else self.env
        started = time.monotonic()
        result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block.text], cwd=self.clone, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
        print(f"{block.path}:{block.line}: {block.kind}, status {result.returncode}, "
              f"{time.monotonic() - started:.1f} s")
        if result.returncode != 0:
            print(block.text + result.stdout)
        return result.returncode == 0

    def close(self):
        if self.server is None:
            return True
        self.server.terminate()
        self.server.communicate(timeout=30)
        return self.server.returncode == 0


def run(source, build, work, files):
    every, faults = check(files)
    ok = not faults
    for file in files:
        runnable = [b for b in every if b.path == file and b.kind in KINDS_WITHOUT_REASON]
        if not runnable:
            continue
        scratch = Scratch(source, build, work / Path(file).name.removesuffix(".md"))
        try:
            for block in runnable:
                if not scratch.run(block):
                    ok = False
                    break
        finally:
            if not scratch.close():
                print(f"{file}: epd-web did not end cleanly")
                ok = False
    counts = {}
    for block in every:
        counts[block.kind] = counts.get(block.kind, 0) + 1
    print("shell blocks:", ", ".join(f"{count} {kind}" for kind, count in sorted(counts.items())))
    return 0 if ok else 1


def main(arguments):
    if arguments[:1] == ["--self-test"] and len(arguments) == 1:
        return self_test()
    if arguments[:1] == ["--check"] and len(arguments) > 1:
        return 1 if check(arguments[1:])[1] else 0
    if arguments[:1] == ["--run"] and len(arguments) > 4:
        source, build, work = (Path(a).resolve() for a in arguments[1:4])
        files = [str(Path(f)) for f in arguments[4:]]
        return run(source, build, work, files)
    print(__doc__.split("\n\n")[2], file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
