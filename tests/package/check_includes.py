#!/usr/bin/env python3
"""Each source folder includes only the folders above it in the layering of the tree, and no two
folders include each other, directly or through others. Run from anywhere; the tree is found from
this file. Prints every breach and every cycle, and fails if there is one."""

import pathlib
import re
import sys

# The layering, from the bottom of the house to its top. A folder may include those before it.
LAYERS = [
    "include/zqmin",
    "ZQUtils/utils",
    "planner",
    "property/auxil property/volume",
    "mechanics3/molecule",
    "mechanics3/keywords",
    "mechanics3/typing",
    "mechanics3/forcefield",
    "mechanics3/hessian",
    "mechanics3/nonbonded",
    "mechanics3/energy",
    "mechanics3/minimizer",
    "mechanics3/pharmacophore",
    "mechanics3/optimize",
    "mechanics3/jobfiles",
    "property",
    "mechanics3/conformer",
    "mechanics3/dynamics",
    "mechanics3/host",
    "programs",
]
SOURCE_SUFFIXES = {".c", ".cpp", ".h", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def layer_folders():
    """The folder prefixes with their rank, longest first so that a subfolder wins."""
    ranked = [(folder, rank) for rank, line in enumerate(LAYERS) for folder in line.split()]
    return sorted(ranked, key=lambda item: -len(item[0]))


def folder_of(path, folders):
    """The layer folder that holds a path of the tree, or None for one outside the layering."""
    for folder, rank in folders:
        if path == folder or path.startswith(folder + "/"):
            return folder, rank
    return None


def included_path(target):
    """The tree path an include names: the public headers are included as <zqmin/...>."""
    return "include/" + target if target.startswith("zqmin/") else target


def find_cycles(edges):
    """Every strongly connected set of more than one folder in the include graph (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for succ in edges.get(node, ()):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    folders = layer_folders()
    breaches, edges, witnesses = [], {}, {}
    for source in sorted(root.rglob("*")):
        if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        includer = folder_of(relative, folders)
        if includer is None:
            continue
        for target in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
            included = folder_of(included_path(target), folders)
            if included is None or included[0] == includer[0]:
                continue
            edges.setdefault(includer[0], set()).add(included[0])
            if included[1] >= includer[1]:
                witnesses.setdefault((includer[0], included[0]), f"{relative} includes {target}")
            if included[1] > includer[1]:
                breaches.append(f"{relative} includes {target}, from a folder above its own")
    cycles = find_cycles(edges)
    for line in breaches:
        print(line)
    for group in cycles:
        print("Cycle between folders:", ", ".join(group))
        for a in group:
            for b in group:
                if (a, b) in witnesses:
                    print("   ", witnesses[(a, b)])
    print(f"{len(breaches)} includes against the layering, {len(cycles)} cycles")
    return 1 if breaches or cycles else 0


if __name__ == "__main__":
    sys.exit(main())
