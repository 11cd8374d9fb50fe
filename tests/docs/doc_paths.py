#!/usr/bin/env python3
"""Every path of the tree that the docs name exists.

Reads the tracked Markdown files outside code blocks: each `code span` or link target whose first
folder is one of the tree's (or one the tree once had, so that a stale name cannot hide) must name
a file or folder that is there. Links resolve from the file that holds them, spans from the root;
a * is a wildcard; spans with placeholders (<...>, $, ~, ...) are left alone.

usage: doc_paths.py SOURCE_DIR | --self-test
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Folders of the tree before it was laid out by layer; a path under one of them is stale.
RETIRED = {"api", "app", "board", "cli", "controller", "driver", "emulator", "gui", "imageconv", "imageio",
           "link", "message", "python", "sim", "tools", "bench", "fuzz", "scripts", "epd-img", "epd-show",
           "epd-clock", "epd-doctor", "epd-web"}
SPAN = re.compile(r"`([^`\s]+)`")
LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")
PLACEHOLDER = re.compile(r"[<>$~]|\.\.\.|^[a-z]+://")


def prose(text):
    """The lines outside fenced code blocks, with their numbers."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced:
            yield number, line


def faults(root, document):
    tops = {entry.name for entry in root.iterdir() if not entry.name.startswith(".")} - {"build"}
    for number, line in prose(document.read_text(encoding="utf-8")):
        named = [(span, root) for span in SPAN.findall(line)]
        named += [(target, document.parent) for target in LINK.findall(line)]
        for path, base in named:
            path = path.rstrip(".,:;").removeprefix("./")
            if PLACEHOLDER.search(path) or path.startswith("/"):
                continue
            first, _, rest = path.partition("/")
            # lib/ is also the install tree's (lib/pkgconfig, lib/python3/...): only its own folders count.
            if base is root and first == "lib" and not (root / "lib" / rest.split("/", 1)[0]).exists():
                continue
            if base is root and not (first in tops and "/" in path) and not (first in RETIRED and "/" in path.rstrip("/")):
                continue
            if base is not root and not (base / path).resolve().is_relative_to(root):
                continue
            there = any(base.glob(path.rstrip("/"))) if "*" in path else (base / path).exists()
            if not there:
                yield f"{document.relative_to(root)}:{number}: `{path}` is not in the tree"


def self_test():
    """A scratch tree whose one document names each kind of path, sound and stale."""
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "lib" / "canvas").mkdir(parents=True)
        (root / "lib" / "canvas" / "canvas.cpp").write_text("")
        (root / "docs").mkdir()
        (root / "docs" / "guide.md").write_text("")
        document = root / "docs" / "a.md"
        document.write_text("`lib/canvas/canvas.cpp`, `lib/canvas/*.cpp`, `lib/pkgconfig/`, [g](guide.md),\n"
                            "`STATE/token`, `$HOME/x`, `lib/canvas/gone.cpp`, `api/canvas.cpp`,\n"
                            "```\n`api/in-a-block.cpp`\n```\n[g](docs/guide.md)\n")
        expected = ["docs/a.md:2: `lib/canvas/gone.cpp` is not in the tree",
                    "docs/a.md:2: `api/canvas.cpp` is not in the tree",
                    "docs/a.md:6: `docs/guide.md` is not in the tree"]
        found = list(faults(root, document))
        if found != expected:
            print("the checker found", found, "where", expected, "was expected", file=sys.stderr)
            return 1
    return 0


def main(arguments):
    if arguments == ["--self-test"]:
        return self_test()
    if len(arguments) != 1:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    root = Path(arguments[0]).resolve()
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.md"], capture_output=True, text=True)
    documents = [root / name for name in listed.stdout.split()] if listed.returncode == 0 else sorted(root.glob("**/*.md"))
    found = [fault for document in documents if "build" not in document.relative_to(root).parts
             for fault in faults(root, document)]
    print("\n".join(found) or f"every path named in {len(documents)} documents is in the tree")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
