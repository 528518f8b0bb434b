#!/usr/bin/env bash
# Builds the benchmarks (optimised, the project's floating-point flags) and prints one table:
# per scenario the frozen plain loop (the C library's atan and cos) and the thread team with its
# pair kernel, best of the repetitions: time per frame and per pair, speedup, and the share of
# pulls whose arctangent or cosine took the slow path. "kernel" rows: each kernel on one thread.
# Then what a pair costs against the divider floor and the fma roofline (bench/pair_costs.cpp),
# and what fewer hardware divisions could gain at best (bench/division_bench.cpp).
#   bench/run.sh              every scenario, 3 repetitions
#   bench/run.sh 5            every scenario, 5 repetitions
#   bench/run.sh 3 'medium'   only the scenarios whose name matches the regular expression
# JOBS=6 bench/run.sh builds with 6 jobs instead of one per core (a shared machine).
# Then, when Qt 6 is installed, frames per wall-clock second of the real windows (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${build_packages[@]}" libbenchmark-dev python3

reps="${1:-3}"
filter="${2:-.}"
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALAXY_GUI=OFF -DGALAXY_TESTS=OFF \
      -DGALAXY_BENCH=ON >/dev/null
costs=$([ "$(uname -m)" = x86_64 ] && echo galaxy_pair_costs galaxy_division_bench || true)
cmake --build "$build" -j "${JOBS:-$(jobs)}" --target galaxy_bench $costs >/dev/null

out="$build/bench.json"
# The repetitions of all scenarios are taken in a shuffled order, so that a slow minute of a shared
# machine does not fall on one scenario's repetitions alone.
started="$(uptime | sed 's/.*load average/load average/')"
"$build/bench/galaxy_bench" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_format=console --benchmark_out="$out" --benchmark_out_format=json \
    >"$build/bench.log" 2>&1

echo "# $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), best of $reps repetitions"
echo "# at the start $started; at the end $(uptime | sed 's/.*load average/load average/')"
python3 - "$out" <<'PY'
import json, sys
text = open(sys.argv[1]).read()
runs = [b for b in json.loads(text)["benchmarks"] if b.get("run_type") == "iteration"] if text else []
if not runs:
    sys.exit(0)
best = {}
for b in runs:
    key = b["run_name"]
    ms = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
    if key not in best or ms < best[key][0]:
        best[key] = (ms, b)
rows, plain = [], {}
turns, cores = [], []
for key, (ms, b) in best.items():
    if key.startswith("scaling/"):
        continue
    if key.startswith("cores/"):
        continue
    scenario, stars, who = key.split("/")[:3]
    if who == "plain":
        plain[stars] = ms
    rows.append((scenario, int(stars), who, ms, b["pairs_per_s"], int(b["threads"]), b.get("fallback", 0)))
# The repetitions ran shuffled: the rows go back to the order of the scenarios.
order = ["tiny", "threshold", "medium", "full", "kept", "obvious", "fastmath", "kernel", "ceiling", "kceiling"]
kernels = ["avx512", "avx2", "sse2", "scalar"]
def rank(row):
    scenario, stars, who = row[0], row[1], row[2]
    if who == "plain":
        third = -1
    elif who in kernels:
        third = kernels.index(who)
    else:
        third = int(who.split(":")[1]) or 10**6  # every core last
    return (order.index(scenario) if scenario in order else len(order), stars, third)
rows.sort(key=rank)
fmt = "{:<10} {:>6} {:>8} {:>8} {:>12} {:>10} {:>8} {:>10} {:>10}"
print(fmt.format("scenario", "stars", "threads", "team", "ms/frame", "ns/pair", "speedup", "efficiency",
                 "fallback"))
for scenario, stars, who, ms, pps, team, fallback in rows:
    base = plain.get(str(stars))
    ns = f"{1e9 / pps:.2f}"
    if who == "plain":
        print(fmt.format(scenario, stars, "plain", "1", f"{ms:.4f}", ns, "1.00", "-", "-"))
        continue
    if scenario == "kernel":  # one thread, the kernel named
        print(fmt.format(scenario, stars, who, team, f"{ms:.4f}", ns,
                         f"{base / ms:.2f}" if base else "-", "-", f"{fallback:.2e}"))
        continue
    threads = int(who.split(":")[1]) or "all"  # 0: every core, the team fitted to the machine
    # The ceiling steps `team` galaxies at once: its speedup is galaxies per unit of time.
    speedup = (team if scenario.endswith("ceiling") else 1) * base / ms
    exact = not (scenario.endswith("ceiling") or scenario in ("obvious", "fastmath"))
    print(fmt.format(scenario, stars, threads, team, f"{ms:.4f}", ns, f"{speedup:.2f}",
                     f"{speedup / team:.2f}", f"{fallback:.2e}" if exact else "-"))

# One thread and a team frame by frame in turns (every repetition, its median shown), and each
# core alone: how alike the cores were meanwhile.
for b in runs:
    name = b["run_name"]
    if name.startswith("scaling/"):
        turns.append(b)
    elif name.startswith("cores/"):
        cores.append(b)
if turns:
    print()
    print("{:<10} {:>6} {:>8} {:>8} {:>10} {:>10} {:>8}".format(
        "in turns", "stars", "threads", "team", "1 thr ms", "team ms", "speedup"))
    for b in sorted(turns, key=lambda b: (b["run_name"], b["speedup"])):
        _, stars, who = b["run_name"].split("/")[:3]
        threads = int(who.split(":")[1]) or "all"
        print("{:<10} {:>6} {:>8} {:>8} {:>10.1f} {:>10.1f} {:>8.2f}".format(
            "scaling", stars, threads, int(b["threads"]), b["one_ms"], b["team_ms"], b["speedup"]))
for b in cores:
    print(f"\neach core alone, 2000 stars, one thread: fastest {b['fastest_ms']:.2f} ms, median "
          f"{b['median_ms']:.2f} ms, slowest {b['slowest_ms']:.2f} ms over {int(b['cores'])} cores")
PY

# A pair's operations, the clock, and the AVX-512 kernel against the divider floor and the fma
# roofline of this machine, then the kernel with its divisions replaced by reciprocal estimates
# (only where it has AVX-512).
if [ -n "$costs" ]; then
  echo
  "$build/bench/galaxy_pair_costs"
  echo
  "$build/bench/galaxy_division_bench"
fi

if echo "window" | grep -qE "$filter" && dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null \
    | grep -q 'install ok installed'; then
  gui=build/bench-gui
  cmake -S . -B "$gui" -DCMAKE_BUILD_TYPE=Release -DGALAXY_GUI=ON -DGALAXY_TESTS=OFF \
        -DGALAXY_BENCH=ON >/dev/null
  cmake --build "$gui" -j "${JOBS:-$(jobs)}" --target galaxy_window_bench >/dev/null
  wout="$gui/window.json"
  (cd "$gui" && QT_QPA_PLATFORM=offscreen ./bench/galaxy_window_bench --benchmark_repetitions="$reps" \
       --benchmark_out=window.json --benchmark_out_format=json >window.log 2>&1)
  python3 - "$wout" <<'PY'
import json, sys
best, draw = {}, {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    key = b["run_name"].split("/iterations")[0]
    if key.startswith("draw/"):
        draw[key] = min(draw.get(key, float("inf")), b["real_time"])
    else:
        best[key] = max(best.get(key, 0), b["frames_per_s"])
print()
print("{:<22} {:>6} {:>22}".format("window (1 ms timer)", "stars", "frames per second"))
for key, fps in best.items():
    _, stars, how = key.split("/")
    print("{:<22} {:>6} {:>22.0f}".format(how, stars, fps))
if draw:
    print()
    print("{:<22} {:>6} {:>22}".format("one redraw", "stars", "us"))
    for key, us in draw.items():
        _, stars, how = key.split("/")
        print("{:<22} {:>6} {:>22.1f}".format(how, stars, us))
PY
fi
