#!/usr/bin/env bash
# What a frame of the real program costs: builds the game and the benchmarks
# in Release, starts the game under an Xvfb of its own, walks it by keys
# (title, hub, each arena) and reports per stage the presented frames per
# second, main-thread CPU per presented frame, process CPU, resident memory
# and threads; then the in-process whole frame from the same build, and the
# ratio of the two, at 1024x768 and 1920x1080.
#   scripts/bench-window.sh            BUILD_DIR=build/bench-window SECONDS_PER_STAGE=3
# With CHECK=1 it also fails unless, at 1024x768, every stage stays within
# 1.3x the process CPU per presented frame of a run forced onto X shared
# memory, under 40 MB resident, with no renderer threads.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/bench-window}"
window_seconds="${SECONDS_PER_STAGE:-3}"

if [ -z "${BENCH_WINDOW_INNER:-}" ]; then
  bash scripts/deps.sh test
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVEK_TESTS=OFF -DHALVEK_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target halvek halvek_bench >/dev/null
  # One X server of our own; big enough for a 1920x1080 client area.
  BENCH_WINDOW_INNER=1 exec xvfb-run -a -s "-screen 0 2560x1600x24 -nolisten tcp" \
    bash "$0" "$@"
fi

game="$build/halvek"
hz="$(getconf CLK_TCK)"
tmp="$(mktemp -d)"
game_pid=""
cleanup() {
  [ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# CPU time in nanoseconds of one thread (schedstat's first field).
thread_ns() { awk '{ print $1 }' "/proc/$game_pid/task/$1/schedstat"; }
process_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
status_field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$game_pid/status"; }
renderer_threads() { cat /proc/"$game_pid"/task/*/comm 2>/dev/null | grep -c llvmpipe || true; }

# The game prints "halvek: presents N" on SIGUSR1; returns the newest N.
presents() {
  local before
  before="$(grep -c 'presents' "$tmp/err" || true)"
  kill -USR1 "$game_pid"
  for _ in $(seq 100); do
    [ "$(grep -c 'presents' "$tmp/err" || true)" -gt "$before" ] && break
    sleep 0.01
  done
  grep 'presents' "$tmp/err" | tail -n 1 | awk '{ print $3 }'
}

tap() {
  xdotool keydown "$1"
  sleep "${2:-0.08}"
  xdotool keyup "$1"
  sleep 0.15
}

# start_game WIDTH HEIGHT [ENV...]: the game on its title screen, its client
# area resized to WIDTH x HEIGHT.
start_game() {
  local w h window=""
  w="$1" h="$2"
  shift 2
  env SDL_AUDIODRIVER=dummy HALVEK_COUNT_PRESENTS=1 "$@" "$game" >/dev/null 2>"$tmp/err" &
  game_pid=$!
  for _ in $(seq 200); do
    # The splash closes on Space; the main window is captioned HALVEK.
    window="$(xdotool search --onlyvisible --name '^HALVEK' 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    for s in $(xdotool search --onlyvisible --name '' 2>/dev/null || true); do
      xdotool windowfocus "$s" key space 2>/dev/null || true
    done
    sleep 0.05
  done
  [ -n "$window" ] || { echo "the game window did not appear" >&2; cat "$tmp/err" >&2; exit 1; }
  xdotool windowsize "$window" "$w" "$h"
  xdotool windowfocus "$window"
  sleep 2 # the opening sweep, then the title
}

stop_game() {
  kill -TERM "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

# measure LABEL: one line of figures over SECONDS_PER_STAGE.
measure() {
  local f0 f1 m0 m1 p0 p1 t0 t1 frames
  t0="$EPOCHREALTIME" f0="$(presents)" m0="$(thread_ns "$game_pid")" p0="$(process_ticks)"
  sleep "$window_seconds"
  t1="$EPOCHREALTIME" f1="$(presents)" m1="$(thread_ns "$game_pid")" p1="$(process_ticks)"
  frames=$((f1 - f0))
  awk -v label="$1" -v size="$size" -v frames="$frames" -v t="$(echo "$t1 - $t0" | bc)" \
    -v main_ns=$((m1 - m0)) -v ticks=$((p1 - p0)) -v hz="$hz" -v rss="$(status_field VmRSS)" \
    -v threads="$(status_field Threads)" -v gl="$(renderer_threads)" -v mode="$mode" 'BEGIN {
      fps = frames / t; per = frames > 0 ? main_ns / frames / 1000 : 0
      cpu = ticks / hz / t * 100
      # Process CPU per frame from the counts themselves, for CHECK; -1 without frames.
      proc = frames > 0 ? ticks / hz / frames * 1e6 : -1
      printf "%-10s %-9s %-11s %8.0f %12.1f %8.0f%% %8.1f %8d %6d %12.1f\n", mode, size, label,
        fps, per, cpu, rss / 1024, threads, gl, proc
    }' | tee -a "$tmp/figures"
}

# walk: title, hub and the four arenas, a fresh game for each arena so each
# is measured from its start.
walk() {
  local arena keys
  start_game "${size%x*}" "${size#*x}" "$@"
  measure title
  tap Return
  sleep 0.5
  measure hub
  stop_game
  for arena in voltbikes:"" zel_cone:Right tanks:Down vyr_tower:"Right Down"; do
    keys="${arena#*:}"
    start_game "${size%x*}" "${size#*x}" "$@"
    tap Return
    sleep 0.5
    for k in $keys; do tap "$k"; done
    tap Return 0.05
    sleep 0.3
    measure "${arena%%:*}"
    stop_game
  done
}

printf "%-10s %-9s %-11s %8s %12s %9s %8s %8s %6s %12s\n" path size stage fps \
  "main us/frm" "process" "RSS MB" threads gl "proc us/frm"
for size in 1024x768 1920x1080; do
  mode=default
  walk
done
size=1024x768 mode=forced-shm
walk SDL_FRAMEBUFFER_ACCELERATION=0

# The in-process whole frame (update, render, present) from the same build.
"$build/halvek_bench" --benchmark_filter='BM_WholeFrame' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$tmp/inproc.csv"
# Median microseconds of one BM_WholeFrame size; a build whose benchmark
# takes no size gives its one figure for both.
inproc_us() {
  awk -F, -v size="$1" '
    { name = $1; gsub(/"/, "", name) }
    name !~ /^BM_WholeFrame.*_median$/ { next }
    { t = $3 + 0; if ($5 == "ns") t /= 1000; else if ($5 == "ms") t *= 1000 }
    name ~ size || name !~ /\// { found = t }
    END { print found + 0 }' "$tmp/inproc.csv"
}
echo
printf "%-9s %22s %20s %8s\n" size "real main us/frame" "in-process us/frame" ratio
for size in 1024x768 1920x1080; do
  awk -v size="$size" -v inproc="$(inproc_us "${size/x//}")" '
    $1 == "default" && $2 == size { sum += $5; n++ }
    END {
      real = n ? sum / n : 0
      printf "%-9s %22.1f %20.1f %7.2fx\n", size, real, inproc, (inproc > 0 ? real / inproc : 0)
    }' "$tmp/figures"
done

[ "${CHECK:-0}" = 1 ] || exit 0
# Per stage at 1024x768: as shipped against forced shared memory.
awk '
  $2 != "1024x768" { next }
  # Process CPU per presented frame: frames are not paced, so the share of
  # a core says little on its own on a busy machine.
  $1 == "default" { cpu[$3] = $10; rss[$3] = $7; gl[$3] = $9 }
  $1 == "forced-shm" { shm[$3] = $10 }
  END {
    for (s in cpu) {
      ok = cpu[s] >= 0 && (s in shm) && shm[s] >= 0 && cpu[s] <= 1.3 * shm[s] && rss[s] < 40 &&
        gl[s] == 0
      printf "%-11s cpu/frame %6.1f us vs %6.1f us, %5.1f MB, %d renderer threads  %s\n", s,
        cpu[s], shm[s], rss[s], gl[s], ok ? "ok" : "FAIL"
      bad = bad || !ok
    }
    exit bad
  }' "$tmp/figures"
