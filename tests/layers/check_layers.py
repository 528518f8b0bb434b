#!/usr/bin/env python3
"""Whether the tree keeps its layers: check_layers.py ROOT LAYERS_FILE.

LAYERS_FILE is what the build writes (galaxy_write_layers in cmake/layers.cmake): the layers'
order and, for every target made in a layer's folder, the layers it links, the folders whose
headers it sees and its sources. Two rules:

  - a target links only layers below its folder's;
  - a file of a layer's folder includes only the headers of its folder and of what its target
    links (a source: every target that compiles it; a header: the folder's layer), and never
    those of a folder above it or of the tests, benchmarks or fuzz targets.

A layer in the order whose folder is not in the tree yet is skipped. A layer this build leaves
out (the windows without Qt) is held to the order alone, and so are includes of it, which only a
build that has it compiles (#ifdef GALAXY_GUI). Each fault is printed as
FILE:LINE: what; the exit status is 1 if there is any.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Project folders that hold C++ but are no layer: a layer never includes them.
OTHERS = ("tests", "bench", "fuzz", "docs", "scripts", "data", "cmake")


def read_layers(path):
    order, layer_of, sees, links, folder_of, sources = [], {}, {}, {}, {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            kind, rest = words[0], words[1:]
            if kind == "order":
                order = rest
            elif kind == "layer":
                layer_of[rest[0]] = rest[1]
            elif kind == "target":
                folder_of[rest[0]] = rest[1]
            elif kind == "links":
                links[rest[0]] = rest[1:]
            elif kind == "sees":
                sees[rest[0]] = set(rest[1:])
            elif kind == "source":
                sources.setdefault(rest[1], []).append(rest[0])
            else:
                raise SystemExit(f"{path}: unknown line: {line.rstrip()}")
    return order, layer_of, sees, links, folder_of, sources


def included_folder(root, file_path, quote, name, folders):
    """The project folder an include names, or None for a header from elsewhere."""
    if quote == '"' and (name.startswith("./") or name.startswith("../")):
        target = os.path.normpath(os.path.join(os.path.dirname(file_path), name))
        rel = os.path.relpath(target, root)
        if rel.startswith(".."):
            return None
        first = rel.split(os.sep)[0]
        return first if first in folders else None
    first = name.split("/")[0]
    if "/" in name and first in folders:
        return first
    return None


def check(root, layers_file):
    order, layer_of, sees, links, folder_of, sources = read_layers(layers_file)
    rank = {name: i for i, name in enumerate(order)}
    folder_of_layer = {t: f for f, t in layer_of.items()}
    folders = set(order) | set(OTHERS)
    faults = []

    for target, folder in sorted(folder_of.items()):
        for linked in links.get(target, []):
            below = folder_of_layer.get(linked)
            if below is None or below == folder:
                continue
            if rank[below] > rank[folder]:
                faults.append(f"{folder}/CMakeLists.txt: {target} links {linked}, "
                              f"the layer {below}/ above {folder}/")

    for folder in order:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            continue
        for here, dirs, names in os.walk(top):
            dirs.sort()
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(here, name)
                rel = os.path.relpath(path, root)
                compiled_by = sources.get(rel.replace(os.sep, "/"), [])
                if compiled_by:
                    allowed = set.intersection(*(sees.get(t, set()) for t in compiled_by))
                    whose = " and ".join(compiled_by)
                elif folder in layer_of:
                    allowed = sees.get(layer_of[folder], {folder})
                    whose = layer_of[folder]
                else:
                    allowed, whose = None, None
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        quote, header = m.group(1), m.group(2)
                        named = included_folder(root, path, quote, header, folders)
                        if named is None or named == folder:
                            continue
                        closing = ">" if quote == "<" else '"'
                        where = f"{rel}:{number}: includes {quote}{header}{closing}"
                        if named not in rank:
                            faults.append(f"{where}: {named}/ is no layer")
                        elif rank[named] > rank[folder]:
                            faults.append(f"{where}: {named}/ is above {folder}/")
                        elif allowed is not None and named not in allowed and named in layer_of:
                            faults.append(f"{where}: {whose} does not link {named}/")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    faults = check(argv[1], argv[2])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) or link(s) across the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
