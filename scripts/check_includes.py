#!/usr/bin/env python3
"""Fails when a file includes a header of a target its own target does not link.

Every target has the whole tree on its include path, so the compiler alone lets acquisition/
include a library/ header. This check reads the targets and their links from CMake itself
(`cmake --graphviz` on a configured build folder, and compile_commands.json for which target
compiles which file), so new targets are covered without editing it:

- a header belongs to the target(s) that compile .cpp files in the header's own folder;
- a file (source or header) of target T may include headers of T and of every target T links,
  directly or through others;
- a header that only programs own (a test folder's own helpers) is private to its folder: files
  in that folder and below may include it;
- a display-free target (one that does not link vz_wx) includes no wx header.

Usage: scripts/check_includes.py [build folder]   (default: build, configured already)
"""

import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def link_graph(build):
    """Target name -> names it links directly, as CMake sees them; and the set of programs."""
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "deps.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, build], check=True, stdout=subprocess.DEVNULL)
        with open(dot, encoding="utf-8") as f:
            text = f.read()
    nodes = re.findall(r'"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"\s*,\s*shape\s*=\s*(\w+)', text)
    names = {node: name for node, name, _ in nodes}
    programs = {name for _, name, shape in nodes if shape == "egg"}
    links = defaultdict(set)
    for name in names.values():
        links[name]
    for a, b in re.findall(r'"(node\d+)"\s*->\s*"(node\d+)"', text):
        links[names[a]].add(names[b])
    return links, programs


def closure(links, target):
    seen, todo = {target}, [target]
    while todo:
        for d in links.get(todo.pop(), ()):
            if d not in seen:
                seen.add(d)
                todo.append(d)
    return seen


def compiled_files(build):
    """Source path (relative to the tree) -> its target, from compile_commands.json."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    owner = {}
    for c in commands:
        out = c.get("output") or c["command"].split(" -o ", 1)[1].split()[0]
        m = re.search(r"CMakeFiles/([^/]+)\.dir/", out)
        path = os.path.relpath(os.path.join(c["directory"], c["file"]), ROOT)
        if m and not path.startswith(".."):
            owner[path] = m.group(1)
    return owner


def tracked(pattern_ext):
    out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True, capture_output=True).stdout
    return [p for p in out.decode().split("\0") if p.endswith(pattern_ext)]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    links, programs = link_graph(build)
    sources = compiled_files(build)

    folder_targets = defaultdict(set)
    for path, target in sources.items():
        folder_targets[os.path.dirname(path)].add(target)

    # Each file is checked as part of every target that owns it.
    files = {p: {t} for p, t in sources.items()}
    for header in tracked(".h"):
        owners = folder_targets.get(os.path.dirname(header))
        if owners:
            files[header] = owners

    problems = []
    for path, owners in sorted(files.items()):
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            for target in sorted(owners):
                allowed = closure(links, target)
                if kind == "<":
                    if name.startswith("wx/") and "vz_wx" not in allowed:
                        problems.append(f"{path}:{number}: {target} is display-free but includes <{name}>")
                    continue
                here = os.path.normpath(os.path.join(os.path.dirname(path), name))
                header = here if os.path.exists(os.path.join(ROOT, here)) else os.path.normpath(name)
                header_owners = folder_targets.get(os.path.dirname(header))
                if not header_owners or header_owners & allowed:
                    continue
                folder = os.path.dirname(header)
                if header_owners <= programs and (path + "/").startswith(folder + "/"):
                    continue
                problems.append(
                    f"{path}:{number}: {target} includes \"{name}\" of {', '.join(sorted(header_owners))}, "
                    f"which {target} does not link")
    for p in problems:
        print(p)
    if problems:
        print(f"include boundaries: {len(problems)} forbidden include(s); link the target or move the code")
        return 1
    print(f"include boundaries: {len(files)} files keep to the targets they link")
    return 0


if __name__ == "__main__":
    sys.exit(main())
