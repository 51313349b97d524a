#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them all with repetitions and checks
# three ratios from the medians of that one run:
#   the heaviest frame render (any BM_Render*)  <= 10   x BM_ClearBackBuffer
#   BM_PresentFrame at 1920x1080                <= 1.2  x BM_MemcpyFrame1920x1080x4
#   one FillAudio block (512 samples)           >= 1500 x real time (23.2 ms)
# Prints the medians and the ratios; exits 1 when a ratio fails.
#   scripts/bench.sh [extra halvek_bench arguments]
#   REPS=9 (repetitions), BUILD_DIR=build/bench
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/bench}"
reps="${REPS:-9}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVEK_BENCH=ON -DHALVEK_TESTS=OFF \
  -DHALVEK_SDL=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target halvek_bench >/dev/null

csv="$build/bench.csv"
echo "running halvek_bench, $reps repetitions (console output in $build/bench.txt)"
"$build/halvek_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_out="$csv" --benchmark_out_format=csv "$@" >"$build/bench.txt" 2>&1

# The CSV starts with a few lines about the machine; the table follows its
# header. Benchmarks that fix their own repetition count carry
# "/repeats:N" in their names.
awk -F, '
  /^name,/ { table = 1; next }
  !table { next }
  {
    name = $1; gsub(/"/, "", name)
    if (name !~ /_median$/) next
    sub(/_median$/, "", name); sub(/\/repeats:[0-9]+/, "", name)
    t = $3 + 0; unit = $5
    if (unit == "ns") t /= 1000; else if (unit == "ms") t *= 1000; else if (unit == "s") t *= 1e6
    if ($9 == "true") { failed[name] = 1; next }
    us[name] = t; order[++n] = name
  }
  END {
    printf "\n%-48s %14s\n", "benchmark (median)", "time"
    for (i = 1; i <= n; ++i) printf "%-48s %11.2f us\n", order[i], us[order[i]]
    for (f in failed) { printf "%-48s %14s\n", f, "FAILED"; bad = 1 }

    clear = us["BM_ClearBackBuffer"]
    heavy = 0; heavyName = ""
    for (name in us) if (name ~ /^BM_Render/ && us[name] > heavy) { heavy = us[name]; heavyName = name }
    present = us["BM_PresentFrame/1920/1080"]
    copy = us["BM_MemcpyFrame1920x1080x4"]
    block = us["BM_FillAudioAllVoices"]

    printf "\n%-48s %10s %10s  %s\n", "ratio", "value", "limit", "result"
    if (clear > 0 && heavy > 0) {
      r = heavy / clear; ok = r <= 10
      printf "%-48s %9.2fx %10s  %s\n", heavyName " / BM_ClearBackBuffer", r, "<= 10x", ok ? "ok" : "FAIL"
      bad = bad || !ok
    } else { print "heaviest render or clear: not measured  FAIL"; bad = 1 }
    if (copy > 0 && present > 0) {
      r = present / copy; ok = r <= 1.2
      printf "%-48s %9.2fx %10s  %s\n", "BM_PresentFrame/1920/1080 / memcpy", r, "<= 1.2x", ok ? "ok" : "FAIL"
      bad = bad || !ok
    } else { print "present or memcpy: not measured  FAIL"; bad = 1 }
    if (block > 0) {
      r = (512 / 22050 * 1e6) / block; ok = r >= 1500
      printf "%-48s %9.0fx %10s  %s\n", "FillAudio block vs real time", r, ">= 1500x", ok ? "ok" : "FAIL"
      bad = bad || !ok
    } else { print "FillAudio block: not measured  FAIL"; bad = 1 }
    # For reference, not checked: the heaviest whole frame through AppIdle.
    whole = 0; wholeName = ""
    for (name in us) if (name ~ /^BM_HeaviestFrame\// && us[name] > whole) { whole = us[name]; wholeName = name }
    if (whole > 0 && clear > 0)
      printf "%-48s %9.2fx %10s  %s\n", wholeName " / BM_ClearBackBuffer", whole / clear, "-", "(whole frame)"
    exit bad ? 1 : 0
  }' "$csv"
