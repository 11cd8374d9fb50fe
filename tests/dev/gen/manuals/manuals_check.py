"""Each program's manual page and bash completion against its --help: the same options, each with
the same value (a metavar, or the same names with the same default), and a completion that offers
each option, the names of each choice option, file names after a FILE, folder names after a DIR,
nothing after another value, and files for the operands of a program that takes them.

Run by CTest with MANUALS (the folder of man1/ and completions/), PROGRAMS (each program's path,
separated by ':') and BASH_COMPLETION (bash-completion's main script)."""
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

MANUALS = Path(os.environ.get("MANUALS", "."))
PROGRAMS = [Path(path) for path in os.environ.get("PROGRAMS", "").split(":") if path]
BASH_COMPLETION = os.environ.get("BASH_COMPLETION", "")

# A value that is names: "contain|cover|stretch"; anything else ("N", "N|max", "ADDR:PORT") is a metavar.
NAMES = re.compile(r"[a-z0-9-]+(?:\|[a-z0-9-]+)+|[a-z0-9-]+")


def value_of(token):
    """("names", (...)) for a list of names, ("metavar", text) otherwise, None for a flag."""
    if not token:
        return None
    if NAMES.fullmatch(token):
        return ("names", tuple(token.split("|")))
    return ("metavar", token)


def options_in_help(usage):
    """Option -> (value, default), from the lines "  --opt VALUE  text" and a choice's name lines
    under it (one of them marked "(default)")."""
    options = {}
    current = None
    for line in usage.splitlines():
        option = re.match(r"  (--[a-z0-9-]+)(?: (\S+))?(?:\s|$)", line)
        if option:
            current = option.group(1)
            options[current] = [value_of(option.group(2)), None, line]
            continue
        if current and line.startswith(" " * 29):
            options[current][2] += line
            choice = re.match(r" {31}([a-z0-9-]+) .*\(default\)$", line)
            if choice:
                options[current][1] = choice.group(1)
            continue
        current = None
    found = {}
    for flag, (value, default, text) in options.items():
        if value and value[0] == "metavar":
            stated = re.search(r"\(default: ([^)]*)\)$", text)
            default = stated.group(1) if stated else None
        found[flag] = (value, default)
    return found


def plain(troff):
    return re.sub(r"\\f[BIRP]", "", troff).replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


def options_in_manual(page):
    """The same, from the page's tagged paragraphs: ".TP", the tag, its text, and for a choice the
    names' paragraphs between .RS and .RE."""
    lines = page.splitlines()
    found = {}
    i = 0
    while i < len(lines):
        if lines[i] != ".TP":
            i += 1
            continue
        tag = plain(lines[i + 1]).split(" ")
        i += 2
        text = []
        while i < len(lines) and not lines[i].startswith("."):
            text.append(plain(lines[i]))
            i += 1
        if not tag[0].startswith("--"):
            continue
        value = value_of(tag[1] if len(tag) > 1 else "")
        default = None
        if i < len(lines) and lines[i] == ".RS":
            names = []
            while lines[i] != ".RE":
                if lines[i].startswith(".B "):
                    names.append(plain(lines[i][3:]))
                    if plain(lines[i + 1]).endswith("(default)"):
                        default = names[-1]
                i += 1
            assert value and value[0] == "names" and tuple(names) == value[1], tag
        elif value and value[0] == "metavar":
            stated = re.search(r"\(default: ([^)]*)\)$", " ".join(text))
            default = stated.group(1) if stated else None
        found[tag[0]] = (value, default)
    return found


def help_of(program):
    done = subprocess.run([str(program), "--help"], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def completions(name, lines, folder):
    """What bash-completion offers for each command line, the cursor at its end, as
    bash would call the program's completion: the words broken at spaces and at '='."""
    script = f"""
source {BASH_COMPLETION}
source {MANUALS / "completions" / name}
while IFS= read -r COMP_LINE; do
    COMP_POINT=${{#COMP_LINE}}
    read -ra COMP_WORDS <<<"${{COMP_LINE//=/ = }}"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${{#COMP_WORDS[@]}} - 1 ))
    COMPREPLY=()
    _{name.replace("-", "_")} "{name}" "${{COMP_WORDS[COMP_CWORD]}}" "${{COMP_WORDS[COMP_CWORD-1]}}"
    printf '%s\\n' "${{COMPREPLY[*]}}"
done
"""
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], input="".join(line + "\n" for line in lines),
                          capture_output=True, text=True, timeout=60, cwd=folder)
    assert done.returncode == 0 and done.stderr == "", done.stderr
    return [set(reply.split()) for reply in done.stdout.splitlines()]


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    where = tmp_path_factory.mktemp("completion")
    (where / "picture.png").write_bytes(b"")
    (where / "folder").mkdir()
    return where


@pytest.mark.parametrize("program", PROGRAMS, ids=[program.name for program in PROGRAMS])
def test_the_manual_page_lists_the_helps_options(program):
    page = (MANUALS / "man1" / f"{program.name}.1").read_text()
    assert options_in_manual(page) == options_in_help(help_of(program))
    assert f"\n.SH NAME\n{program.name.replace('-', chr(92) + '-')} \\- " in page
    # troff takes the page without a warning, as lintian asks (groff-base comes with man-db).
    if shutil.which("groff"):
        done = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8"], input=page, capture_output=True, text=True,
                              timeout=60)
        assert done.returncode == 0 and done.stderr == "", done.stderr


@pytest.mark.parametrize("program", PROGRAMS, ids=[program.name for program in PROGRAMS])
def test_the_completion_offers_the_helps_options_and_values(program, folder):
    usage = help_of(program)
    options = options_in_help(usage)
    name = program.name
    # A program whose first form starts with an operand (IN, FILE) takes files.
    takes_files = re.match(rf"usage: {name} [A-Z]", usage) is not None
    lines = [f"{name} -", f"{name} "]
    expected = [set(options), {"picture.png", "folder"} if takes_files else set(options)]
    for flag, (value, _) in options.items():
        if value is None:
            continue
        lines += [f"{name} {flag} ", f"{name} {flag}="]
        if value[0] == "names":
            offered = set(value[1])
        elif value[1] == "FILE":
            offered = {"picture.png", "folder"}
        elif value[1] == "DIR":
            offered = {"folder"}
        else:
            offered = set()
        expected += [offered, offered]
    assert completions(name, lines, folder) == expected
