#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the layers of the program.

A folder may include its own files and those of any layer below it. Folders
of one layer may include each other one way only. Anything else fails, named
by file and line. A folder missing from LAYERS fails too: a new subsystem
takes its place in the order before it is used.

Usage: include_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Lowest first; each entry one layer, siblings side by side. main.cpp sits on top.
LAYERS = [
    ["platform"],
    ["ui"],
    ["settings"],
    ["song"],
    ["sound"],
    ["library", "soundfiles"],
    ["voiceeditor", "sequenceeditor"],
    ["shell"],
]
TOP = "main.cpp"

RANK = {folder: rank for rank, layer in enumerate(LAYERS) for folder in layer}
RANK[TOP] = len(LAYERS)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def includes(src):
    """(file, line number, including folder, included folder) of every quoted include."""
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src)
        folder = relative.parts[0]
        for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(text)
            if match:
                target = match.group(1)
                included = target.split("/")[0] if "/" in target else None
                yield relative, number, folder, included, target


def faults(src):
    found = []
    sibling_edges = {}  # (from, to) -> first "file:line"
    for relative, number, folder, included, target in includes(src):
        where = f"src/{relative}:{number}"
        if folder not in RANK:
            found.append(f'{where}: folder {folder}/ has no place in the layers (tests/include_layers.py)')
        elif included is None:
            found.append(f'{where}: "{target}" names no folder')
        elif included not in RANK or included == TOP:
            found.append(f'{where}: "{target}" is in no layer')
        elif included == folder:
            continue
        elif RANK[included] > RANK[folder]:
            found.append(f'{where}: {folder}/ includes "{target}" from {included}/, a layer above it')
        elif RANK[included] == RANK[folder]:
            sibling_edges.setdefault((folder, included), where)
    for (a, b), where in sorted(sibling_edges.items()):
        if a < b and (b, a) in sibling_edges:
            found.append(f"{where}: {a}/ includes {b}/ and {sibling_edges[(b, a)]}: {b}/ includes {a}/;"
                         " siblings include one way only")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    src = pathlib.Path(sys.argv[1])
    if not any(includes(src)):
        print(f"{src}: no includes to check", file=sys.stderr)
        return 2
    found = faults(src)
    for fault in found:
        print(fault)
    if found:
        print(f"{len(found)} include(s) outside the layers: " +
              " <- ".join("/".join(layer) for layer in LAYERS) + f" <- {TOP}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
