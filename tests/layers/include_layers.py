#!/usr/bin/python3
"""Every include runs downward: no file includes a header of a folder that its own folder may not reach.

dev/layers.txt gives each folder of the tree one line, the folders it may include:

  lib/text: lib/canvas lib/fonts
  tests: *

A folder reaches what it names, what those name, and so on; `*` is anything. A file belongs to the
longest folder (or file) of the table that holds it. The includes are found as the compiler finds
them: every translation unit of the build's compile database, each `#include` line of it and of the
headers it reaches resolved with that unit's own -iquote, -I and -isystem folders (a quoted name
first beside the file that names it). Lines inside #if are read too, so an include that this build
leaves out is still checked where it resolves. Files of the build folder (generated sources, unity
files) are followed but not checked; headers outside the tree are neither.

usage: include_layers.py SOURCE BUILD       the tree against SOURCE/dev/layers.txt
       include_layers.py --self-test        the checker against faults it must find
"""

import json
import os
import re
import shlex
import sys
import tempfile
from pathlib import Path

TABLE = "dev/layers.txt"
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')
ANYTHING = "*"


class Table:
    """The folders' lines of the table, and the faults of the table itself."""

    def __init__(self, text, source):
        self.allowed = {}  # folder -> the folders it names, or None for anything
        self.faults = []
        lines = {}
        for number, raw in enumerate(text.split("\n"), 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            folder, colon, named = line.partition(":")
            folder = folder.strip().rstrip("/")
            if not colon or not folder:
                self.faults.append(f"{TABLE}:{number}: not a line of the form FOLDER: FOLDER...")
                continue
            if folder in self.allowed:
                self.faults.append(f"{TABLE}:{number}: {folder} has a line already, at {lines[folder]}")
                continue
            if not (source / folder).exists():
                self.faults.append(f"{TABLE}:{number}: there is no {folder} in the tree")
            names = [name.rstrip("/") for name in named.split()]
            self.allowed[folder] = None if names == [ANYTHING] else names
            lines[folder] = number
        for folder, names in self.allowed.items():
            for name in names or []:
                if name not in self.allowed:
                    self.faults.append(f"{TABLE}:{lines[folder]}: {folder} names {name}, which has no line")
        self._reach = {}
        for folder in self.allowed:
            cycle = self._cycle(folder, [folder])
            if cycle:
                self.faults.append(f"{TABLE}:{lines[folder]}: {folder} reaches itself: {' -> '.join(cycle)}")

    def _cycle(self, start, path):
        for name in self.allowed[path[-1]] or []:
            if name == start:
                return path + [name]
            if name in self.allowed and name not in path:
                found = self._cycle(start, path + [name])
                if found:
                    return found
        return None

    def folder_of(self, relative):
        """The longest folder (or file) of the table that holds the file, or None."""
        parts = relative.split("/")
        for end in range(len(parts), 0, -1):
            candidate = "/".join(parts[:end])
            if candidate in self.allowed:
                return candidate
        return None

    def reaches(self, folder):
        """Everything the folder may include, itself with it; None for anything."""
        if folder not in self._reach:
            if self.allowed[folder] is None:
                self._reach[folder] = None
            else:
                seen, stack = {folder}, [folder]
                while stack:
                    for name in self.allowed.get(stack.pop()) or []:
                        if name not in seen:
                            seen.add(name)
                            stack.append(name)
                self._reach[folder] = seen
        return self._reach[folder]


def search_paths(entry):
    """The unit's quoted-only folders and its folders for both kinds of include, in the compiler's order."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    directory = Path(entry["directory"])
    quoted, both, system = [], [], []
    flags = {"-iquote": quoted, "-I": both, "-isystem": system}
    i = 0
    while i < len(words):
        word = words[i]
        for flag, found in flags.items():
            if word == flag and i + 1 < len(words):
                found.append(words[i + 1])
                i += 1
            elif word.startswith(flag) and len(word) > len(flag):
                found.append(word[len(flag):])
        i += 1
    def absolute(folders):
        return tuple(os.path.normpath(directory / folder) for folder in folders)

    return absolute(quoted), absolute(both) + absolute(system)


def includes(path, cache):
    """The include lines of a file, read once: (line number, kind, name)."""
    if path not in cache:
        found = []
        try:
            text = Path(path).read_text(encoding="utf-8", errors="replace")
        except OSError:
            text = ""
        for number, line in enumerate(text.split("\n"), 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(1), match.group(2)))
        cache[path] = found
    return cache[path]


def resolve(name, kind, includer, quoted, both):
    if os.path.isabs(name):
        return name if os.path.isfile(name) else None
    folders = ((os.path.dirname(includer),) + quoted if kind == '"' else ()) + both
    for folder in folders:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def check(source, build, table_text, database):
    """The faults of the table and of every include the units of the database reach, sorted."""
    source, build = Path(os.path.normpath(source)), Path(os.path.normpath(build))
    table = Table(table_text, source)
    if table.faults:
        return sorted(set(table.faults)), 0

    def in_tree(path):
        path = Path(path)
        return path.is_relative_to(source) and not path.is_relative_to(build)

    faults, checked, visited, read = set(), set(), set(), {}
    for entry in database:
        quoted, both = search_paths(entry)
        start = os.path.normpath(Path(entry["directory"]) / entry["file"])
        stack = [start]
        while stack:
            path = stack.pop()
            if (path, quoted, both) in visited:
                continue
            visited.add((path, quoted, both))
            relative = Path(path).relative_to(source).as_posix() if in_tree(path) else None
            folder = table.folder_of(relative) if relative else None
            if relative and folder is None:
                faults.add(f"{relative}: in no folder of {TABLE}: give its folder a line")
            for number, kind, name in includes(path, read):
                target = resolve(name, kind, path, quoted, both)
                if target is None or not Path(target).is_relative_to(source):
                    continue
                stack.append(target)
                if folder is None or not in_tree(target):
                    continue
                checked.add((relative, number))
                target_relative = Path(target).relative_to(source).as_posix()
                target_folder = table.folder_of(target_relative)
                reach = table.reaches(folder)
                if target_folder is None or reach is None or target_folder in reach:
                    continue
                line = " ".join([f"{folder}:"] + table.allowed[folder])
                faults.add(f"{relative}:{number}: includes {target_relative}, of {target_folder}, which {folder} may "
                           f"not reach (its line: {line})")
    return sorted(faults), len(checked)


def run(source, build):
    source, build = Path(source).resolve(), Path(build).resolve()
    table_text = (source / TABLE).read_text(encoding="utf-8")
    database = json.loads((build / "compile_commands.json").read_text(encoding="utf-8"))
    faults, count = check(source, build, table_text, database)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} faults: an include runs upward, or {TABLE} is wrong")
        return 1
    print(f"{count} includes of the tree checked against {TABLE}: every one runs downward")
    return 0


# The self-test's tree: a table, files (path: text) and the units compiled, each with its -I folders,
# relative to the tree (build/ is its build folder). Each case changes a few files and adds units.
BASE_TABLE = """\
include:
low: include
mid: low include   # a comment
top: mid
tests: *
"""
BASE_FILES = {
    "include/api.h": "",
    "low/low.h": '#include "api.h"\n',
    "low/low.cpp": '#include "low.h"\n',
    "mid/mid.h": '#include "low.h"\n#include <api.h>\n',
    "top/top.cpp": '#include "mid.h"\n#include "low.h"\n#include <vector>\n',
    "tests/top_test.cpp": '#include "top.cpp"\n#include "../low/low.h"\n',
}
BASE_UNITS = [("low/low.cpp", ["include"]), ("top/top.cpp", ["low", "mid", "include"]),
              ("tests/top_test.cpp", ["top", "low"])]

SELF_TEST_CASES = [
    # name, table (None: the base one), files added or changed, units added, the faults expected
    ("DownwardTransitiveAndAnything", None, {}, [], []),
    ("QuotedThroughAFolderOfTheUnit", None, {"low/low.h": '#include "api.h"\n\n#include "mid.h"\n'},
     [("low/low.cpp", ["include", "mid"])],
     ["low/low.h:3: includes mid/mid.h, of mid, which low may not reach (its line: low: include)"]),
    ("BesideTheIncluderByARelativeName", None, {"mid/mid.h": '#include "../top/top.h"\n', "top/top.h": ""}, [],
     ["mid/mid.h:1: includes top/top.h, of top, which mid may not reach (its line: mid: low include)"]),
    ("AngledInAHeader", None, {"low/low.h": "#  include <mid.h>\n"}, [("low/low.cpp", ["mid"])],
     ["low/low.h:1: includes mid/mid.h, of mid, which low may not reach (its line: low: include)"]),
    ("AFileWithALineOfItsOwn", BASE_TABLE + "low/odd.h: top\n",
     {"low/odd.h": '#include "top.cpp"\n', "low/low.cpp": '#include "odd.h"\n'}, [("low/low.cpp", ["top"])],
     ["low/low.cpp:1: includes low/odd.h, of low/odd.h, which low may not reach (its line: low: include)"]),
    ("InNoFolder", None, {"loose/loose.cpp": '#include "low.h"\n'}, [("loose/loose.cpp", ["low"])],
     ["loose/loose.cpp: in no folder of dev/layers.txt: give its folder a line"]),
    ("BuiltFilesFollowedNotChecked", None,
     {"build/unity.cxx": '#include "TREE/low/low.h"\n', "low/low.h": '#include "gen.h"\n',
      "build/gen.h": '#include "top.cpp"\n#include "../low/only_built.h"\n', "low/only_built.h": '#include "../top/top.cpp"\n'},
     [("build/unity.cxx", ["build", "top"])],
     ["low/only_built.h:1: includes top/top.cpp, of top, which low may not reach (its line: low: include)"]),
    ("TableFaults", "low: nowhere\nlow: mid\nmid: low\nmid low\nnone:\n", {}, [],
     ["dev/layers.txt:1: low names nowhere, which has no line", "dev/layers.txt:2: low has a line already, at 1",
      "dev/layers.txt:4: not a line of the form FOLDER: FOLDER...", "dev/layers.txt:5: there is no none in the tree"]),
    ("Cycle", "include:\nlow: mid\nmid: top\ntop: low\ntests: *\n", {}, [],
     ["dev/layers.txt:2: low reaches itself: low -> mid -> top -> low",
      "dev/layers.txt:3: mid reaches itself: mid -> top -> low -> mid",
      "dev/layers.txt:4: top reaches itself: top -> low -> mid -> top"]),
]


def self_test():
    failures = 0
    for name, table, changed, units, expected in SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as scratch:
            tree = Path(scratch)
            for path, text in {**BASE_FILES, **changed}.items():
                (tree / path).parent.mkdir(parents=True, exist_ok=True)
                (tree / path).write_text(text.replace("TREE", str(tree)))
            database = [{"directory": str(tree / "build"), "file": str(tree / file),
                         "command": "c++ " + " ".join(f"-I{tree / folder}" for folder in folders) + f" -c {file}"}
                        for file, folders in BASE_UNITS + units]
            found, _ = check(tree, tree / "build", table or BASE_TABLE, database)
            if found != sorted(expected):
                failures += 1
                print(f"{name}: expected", *sorted(expected), "found", *found, sep="\n  ")
    print(f"{len(SELF_TEST_CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(run(sys.argv[1], sys.argv[2]))
