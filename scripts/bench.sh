#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them pinned to one core and checks
# four ratios, each against a floor measured in the same run:
#   every frame render (BM_Render*)    <= 10   x BM_ClearBackBuffer
#   BM_PresentFrame/1920/1080          <= 1.2  x BM_MemcpyFrame1920x1080x4
#   BM_PresentUnchangedFrame/1920/1080 <= 0.05 x BM_PresentFrame/1920/1080
#   BM_FillAudioAllVoices              <= 0.55 x BM_StdSin512x5
# Prints median, min-max and coefficient of variation of every benchmark
# and every ratio; exits 1 when a ratio fails or a benchmark is missing.
#   scripts/bench.sh [extra halvek_bench arguments]
#   BENCH_CPU (default: the last core this shell may use), ROUNDS=30,
#   REPS=9 (repetitions per check and round), MIN_TIME=0.01 (seconds per
#   repetition), BUILD_DIR=build/bench, JOBS=$(nproc)
#
# How the ratios hold on a busy machine: the speed of a core shared with
# other work swings by 2x and more within a second, memory-bound code the
# most. So each check runs in a process of its own holding only the floor
# and what is held against it, with short repetitions shuffled among each
# other (--benchmark_enable_random_interleaving): the k-th repetition of a
# benchmark and the k-th of its floor ran a few tens of milliseconds apart,
# under much the same load. A ratio is taken per such pair and the check
# uses the median over all pairs: a burst that hits one side of a pair
# spoils that pair only, where a ratio of two medians would set samples
# taken at different moments against each other. The checks' processes
# take turns for ROUNDS rounds, so each check sees the whole run's mix of
# quiet and busy spells, which change every few seconds. Times are CPU time:
# the core is pinned, not reserved, and CPU time leaves out the moments
# another task held it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh bench
build="${BUILD_DIR:-build/bench}"
rounds="${ROUNDS:-30}"
reps="${REPS:-9}"
min_time="${MIN_TIME:-0.01}"
# The last core of a list such as "0-3,8-11": core 0 tends to take the
# interrupts and housekeeping.
cpu="${BENCH_CPU:-$(awk '/^Cpus_allowed_list:/ { n = split($2, a, /[,-]/); print a[n] }' \
  /proc/self/status)}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVEK_BENCH=ON -DHALVEK_TESTS=OFF \
  -DHALVEK_SDL=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target halvek_bench >/dev/null
taskset -c "$cpu" true 2>/dev/null || { echo "bench.sh: cannot run on core $cpu (BENCH_CPU)" >&2; exit 2; }
help="$("$build/halvek_bench" --help 2>&1 || true)"
[[ $help == *random_interleaving* ]] ||
  { echo "bench.sh: needs libbenchmark 1.6 or later (random interleaving)" >&2; exit 2; }

checks=('^BM_(ClearBackBuffer|Render.*)$'
  '^BM_(PresentFrame/1920/1080|MemcpyFrame1920x1080x4|PresentUnchangedFrame/1920/1080)$'
  '^BM_(FillAudioAllVoices|StdSin512x5)$')
# Everything no check holds, printed only.
others="-$(IFS='|'; echo "${checks[*]}")"

out="$build/bench-runs"
rm -rf "$out"
mkdir -p "$out"
# No benchmark may carry a user counter: with interleaved repetitions the
# CSV writer of libbenchmark 1.7 aborts when only some of them do.
run() {  # name filter repetitions [extra arguments]
  local name="$1" filter="$2" n="$3"
  shift 3
  taskset -c "$cpu" "$build/halvek_bench" --benchmark_filter="$filter" \
    --benchmark_repetitions="$n" --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out/$name.csv" --benchmark_out_format=csv "$@" \
    >>"$out/console.txt" 2>&1 || { echo "halvek_bench failed; see $out/console.txt" >&2; exit 1; }
}
echo "halvek_bench on core $cpu: $rounds rounds of $reps repetitions per check ($out)"
for ((r = 1; r <= rounds; ++r)); do
  for c in "${!checks[@]}"; do
    run "check$c-round$r" "${checks[$c]}" "$reps" --benchmark_min_time="$min_time" "$@"
  done
done
run others "$others" "$reps" --benchmark_min_time=0.02 "$@"

# One row per repetition in each CSV, after a header line (a few lines about
# the machine come first). Pairs are only ever made within one file.
awk -F, '
  function sort(a, n, b,   i, j, t) {
    for (i = 1; i <= n; ++i) b[i] = a[i]
    for (i = 2; i <= n; ++i) {
      t = b[i]
      for (j = i - 1; j >= 1 && b[j] > t; --j) b[j + 1] = b[j]
      b[j + 1] = t
    }
  }
  # Sets med, lo, hi and cv of a[1..n].
  function stats(a, n,   b, i, sum, sq, mean) {
    sort(a, n, b)
    med = n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    lo = b[1]; hi = b[n]
    for (i = 1; i <= n; ++i) { sum += a[i]; sq += a[i] * a[i] }
    mean = sum / n
    cv = n > 1 && mean > 0 ? 100 * sqrt((sq - n * mean * mean) / (n - 1)) / mean : 0
    if (cv != cv) cv = 0
  }
  # Pairs the k-th repetitions of num and den in every file; false when
  # there were none.
  function ratio(num, den, limit,   f, k, n, r, label, ok) {
    n = 0
    for (f = 1; f <= files; ++f)
      for (k = 1; k <= reps[f, num] && k <= reps[f, den]; ++k) r[++n] = t[f, num, k] / t[f, den, k]
    label = num " / " den
    if (n == 0) { printf "%-58s not measured  FAIL\n", label; bad = 1; return 0 }
    stats(r, n)
    ok = med <= limit
    printf "%-58s %7.3f %7.3f-%-7.3f %5.1f%% %8s  %s\n", label, med, lo, hi, cv, "<= " limit, ok ? "ok" : "FAIL"
    bad = bad || !ok
    return 1
  }
  FNR == 1 { ++files; table = 0 }
  /^name,/ { table = 1; next }
  !table { next }
  {
    name = $1; gsub(/"/, "", name)
    if (name ~ /_(mean|median|stddev|cv)$/) next
    if ($9 == "true") { failed[name] = 1; next }
    v = $4 + 0; unit = $5
    if (unit == "ns") v /= 1000; else if (unit == "ms") v *= 1000; else if (unit == "s") v *= 1e6
    if (!(name in all)) { all[name] = 0; seen[++names] = name }
    t[files, name, ++reps[files, name]] = v
    pooled[name, ++all[name]] = v
  }
  END {
    sort(seen, names, order)
    printf "\n%-58s %9s %19s %6s\n", "benchmark (CPU time per iteration, us)", "median", "min-max", "cv"
    for (i = 1; i <= names; ++i) {
      name = order[i]
      for (k = 1; k <= all[name]; ++k) x[k] = pooled[name, k]
      stats(x, all[name])
      printf "%-58s %9.2f %9.2f-%-9.2f %5.1f%%\n", name, med, lo, hi, cv
      if (name == "BM_FillAudioAllVoices") block = med
    }
    for (name in failed) { printf "%-58s FAILED (see console.txt)\n", name; bad = 1 }

    printf "\n%-58s %7s %15s %6s %8s\n", "ratio (median of same-process pairs)", "median", "min-max", "cv", "limit"
    # The heaviest frame is within the limit when every frame is.
    heaviest = ""
    for (i = 1; i <= names; ++i)
      if (order[i] ~ /^BM_Render/ && ratio(order[i], "BM_ClearBackBuffer", 10) && med > worst) {
        worst = med; heaviest = order[i]
      }
    if (heaviest == "") { print "no BM_Render* frame measured  FAIL"; bad = 1 }
    ratio("BM_PresentFrame/1920/1080", "BM_MemcpyFrame1920x1080x4", 1.2)
    # What a frame costs follows what changed, not the size of the window.
    ratio("BM_PresentUnchangedFrame/1920/1080", "BM_PresentFrame/1920/1080", 0.05)
    # Measured on 15 shared cores at load averages of 1 to 33: 0.26-0.34 a
    # run, up to 0.38 in short quiet runs; with the synthesizer made twice
    # as slow, 0.67. 0.55 keeps over 40% above the worst seen and still
    # fails twice the work.
    ratio("BM_FillAudioAllVoices", "BM_StdSin512x5", 0.55)
    print ""
    if (heaviest != "") printf "heaviest frame: %s, %.2fx a clear\n", heaviest, worst
    if (block > 0)
      printf "one audio block: %.0fx faster than it plays (not checked)\n", 512 / 22050 * 1e6 / block
    exit bad ? 1 : 0
  }' "$out"/check*.csv "$out"/others.csv
