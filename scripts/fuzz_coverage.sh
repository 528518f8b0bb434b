#!/usr/bin/env bash
# Line and branch coverage that the ordinary replay of each fuzz target
# (tests/fuzzed/replay_main.cpp) reaches in the engine (core/, files/) and in the target's own
# checks (fuzz/): built by gcc with --coverage in build/fuzz-coverage, counted by gcovr. Each
# corpus is replayed together with tests/fuzzed/regressions/<target>:
#   whole  fuzz/corpus/<target> as at git revision REV, or DIR/<target>, or as in the work tree
#   named  the files of whole not named by a 40-hex-digit hash (those libFuzzer wrote)
#   tree   fuzz/corpus/<target> as in the work tree, which every build replays
# Prints a Markdown table, then each line and branch that whole covers but named or tree does not,
# and fails when tree misses any. --pick first copies into fuzz/corpus/<target>, as
# kept-<hash8>, files of whole that make up what tree misses: each is replayed alone, then the
# one that adds most is taken, until nothing is missing.
#   scripts/fuzz_coverage.sh [--rev REV | --dir DIR] [--pick] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages cmake make g++ gcovr

rev="" dir="" pick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev=${2:?"--rev needs a git revision"}; shift 2 ;;
    --dir) dir=${2:?"--dir needs a folder holding one corpus folder per target"}; shift 2 ;;
    --pick) pick=1; shift ;;
    *) break ;;
  esac
done
targets=("$@")
# The replay's own list, so that a target added there is measured too.
[ ${#targets[@]} -eq 0 ] &&
  read -ra targets <<<"$(sed -n 's/^set(fuzz_targets \(.*\))$/\1/p' tests/fuzzed/CMakeLists.txt)"

build=build/fuzz-coverage
# -O0, so that each line and branch counted is one of the source's.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=--coverage -O0" -DGALAXY_GUI=OFF \
  -DGALAXY_BENCH=OFF -DGALAXY_TESTS=ON >/dev/null
cmake --build "$build" -j "$(jobs)" --target "${targets[@]/#/fuzzed_}" >/dev/null

scratch="$build/corpora" measured="$build/measured"
rm -rf "$scratch" "$measured"
mkdir -p "$scratch/whole" "$scratch/named" "$measured"
if [ -n "$rev" ]; then
  git archive "$rev" fuzz/corpus | tar -x -C "$scratch/whole" --strip-components=2
elif [ -n "$dir" ]; then
  cp -r "$dir"/. "$scratch/whole"
else
  cp -r fuzz/corpus/. "$scratch/whole"
fi

# measure TARGET OUT.json FOLDER...: replays the folders and the target's regressions on fresh
# counters. Only the objects linked into this target are read, so that the totals stay the same
# for every corpus (another target's inlined copies of a header would change them).
measure() {
  local target=$1 out=$2 folders=() f
  for f in "${@:3}" "tests/fuzzed/regressions/$target"; do
    # The replay refuses an empty folder.
    [ -n "$(find "$f" -maxdepth 1 -type f 2>/dev/null | head -1)" ] && folders+=("$f")
  done
  find "$build" -name '*.gcda' -delete
  "$build/tests/fuzzed/fuzzed_$target" "${folders[@]}" >/dev/null
  gcovr -r . --filter core/ --filter files/ --filter fuzz/ --json "$out" \
    "$build/core" "$build/files" "$build/tests/fuzzed/CMakeFiles/fuzzed_$target.dir"
}

# The reports compared: covered lines as (file, line), branches as (file, line, index), in the
# engine and in the checks.
read -r -d '' analyse <<'EOF' || true
import json, os, sys

def covered(path):
    with open(path) as f:
        report = json.load(f)
    parts = {"engine": [set(), set(), 0, 0], "checks": [set(), set(), 0, 0]}
    for entry in report["files"]:
        part = parts["checks" if entry["file"].startswith("fuzz/") else "engine"]
        for line in entry["lines"]:
            if line["gcovr/noncode"] or line["gcovr/excluded"]:
                continue
            where = (entry["file"], line["line_number"])
            part[2] += 1
            if line["count"] > 0:
                part[0].add(where)
            for i, branch in enumerate(line["branches"]):
                part[3] += 1
                if branch["count"] > 0:
                    part[1].add(where + (i,))
    return parts

def reached(parts):
    return set().union(*(p[0] | p[1] for p in parts.values()))

def places(missed):
    return ", ".join(f"{m[0]}:{m[1]}" + (f" branch {m[2]}" if len(m) > 2 else "")
                     for m in sorted(missed))

def report(folder, targets):
    print("| target | corpus | inputs | engine lines | engine branches | check lines"
          " | check branches |")
    print("|---|---|---|---|---|---|---|")
    misses, lost = [], False
    for t in targets:
        runs = {label: covered(f"{folder}/{t}.{label}.json") for label in ("whole", "named", "tree")
                if os.path.exists(f"{folder}/{t}.{label}.json")}
        for label, parts in runs.items():
            with open(f"{folder}/{t}.{label}.inputs") as f:
                inputs = f.read().strip()
            cells = [f"{len(p[k])}/{p[k + 2]}"
                     for p in (parts["engine"], parts["checks"]) for k in (0, 1)]
            print(f"| {t} | {label} | {inputs} | " + " | ".join(cells) + " |")
            missed = reached(runs["whole"]) - reached(parts)
            if missed:
                misses.append(f"{t} {label} misses {places(missed)}")
                lost |= label == "tree"
    print()
    print("\n".join(misses) if misses
          else "named and tree reach every line and branch that whole does")
    return 1 if lost else 0

def pick(folder, target, solo_files):
    """Few candidates, each replayed alone, that reach what tree misses: the largest gain first,
    the shortest input among equals."""
    missing = (reached(covered(f"{folder}/{target}.whole.json"))
               - reached(covered(f"{folder}/{target}.tree.json")))
    solo = f"{folder}/{target}.solo"
    gains = {name[:-5]: reached(covered(f"{solo}/{name}")) & missing for name in os.listdir(solo)}
    size = {n: sum(e.stat().st_size for e in os.scandir(f"{solo_files}/{n}")) for n in gains}
    chosen = []
    while missing:
        best = max(gains, key=lambda n: (len(gains[n] & missing), -size[n], n), default=None)
        if best is None or not gains[best] & missing:
            print(f"{target}: no single input reaches {places(missing)}", file=sys.stderr)
            break
        chosen.append(best)
        missing -= gains.pop(best)
    print("\n".join(chosen))
    return 0

mode, folder, *rest = sys.argv[1:]
sys.exit(report(folder, rest) if mode == "report" else pick(folder, *rest))
EOF

count() { find "$1" -maxdepth 1 -type f | wc -l; }

for t in "${targets[@]}"; do
  if [ ! -d "$scratch/whole/$t" ]; then
    echo "no corpus for $t in ${rev:-${dir:-fuzz/corpus}}" >&2
    exit 1
  fi
  mkdir -p "$scratch/named/$t"
  find "$scratch/whole/$t" -maxdepth 1 -type f -regextype posix-extended \
    ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$scratch/named/$t/" \;
  regressions=0
  [ -d "tests/fuzzed/regressions/$t" ] && regressions=$(count "tests/fuzzed/regressions/$t")
  for label in whole named tree; do
    folder="$scratch/$label/$t"
    [ $label = tree ] && folder="fuzz/corpus/$t"
    # A corpus that libFuzzer wrote alone has no named files.
    [ $label = named ] && [ "$(count "$folder")" -eq 0 ] && continue
    measure "$t" "$measured/$t.$label.json" "$folder"
    echo "$(count "$folder") + $regressions" >"$measured/$t.$label.inputs"
  done

  if [ $pick -eq 1 ] && ! python3 -c "$analyse" report "$measured" "$t" >/dev/null; then
    # Candidates: the files of whole whose content tree lacks, each alone in a folder.
    solo="$scratch/solo/$t"
    mkdir -p "$solo" "$measured/$t.solo"
    sha1sum "fuzz/corpus/$t"/* | cut -d' ' -f1 >"$measured/$t.tree.sums"
    for f in "$scratch/whole/$t"/*; do
      sum=$(sha1sum "$f" | cut -d' ' -f1)
      if grep -qx "$sum" "$measured/$t.tree.sums" || [ -d "$solo/$sum" ]; then continue; fi
      mkdir "$solo/$sum" && cp "$f" "$solo/$sum/"
      measure "$t" "$measured/$t.solo/$sum.json" "$solo/$sum"
    done
    for sum in $(python3 -c "$analyse" pick "$measured" "$t" "$solo"); do
      cp "$solo/$sum"/* "fuzz/corpus/$t/kept-${sum:0:8}"
      echo "$t: kept-${sum:0:8}"
    done
    measure "$t" "$measured/$t.tree.json" "fuzz/corpus/$t"
    echo "$(count "fuzz/corpus/$t") + $regressions" >"$measured/$t.tree.inputs"
  fi
done

python3 -c "$analyse" report "$measured" "${targets[@]}"
