#!/usr/bin/env bash
# What a frame of the real program costs on a player's machine: builds the
# game and the benchmarks in Release, starts the game under an Xvfb of its
# own, the two pinned to separate cores, walks it by keys (title, hub, each
# arena, the bike steered clear of the walls) and reports per stage the
# presented frames per second, the game's CPU per presented frame (its main
# thread and all of it), the X server's CPU per presented frame, their share
# of a core, resident memory and threads; in windows of 1024x768 and
# 1920x1080 and fullscreen at 3840x2160. Then the in-process whole frame from
# the same build, against the main thread's figure.
#   scripts/bench-window.sh            BUILD_DIR=build/bench-window SECONDS_PER_STAGE=3
#   GAME_CPU and X_CPU pick the cores (default: the last two this shell may use);
#   FPS=N runs the game with --fps N; SIZES="1024x768 ..." measures only those
#   (and not the forced shared memory); SHOTS=DIR keeps a screenshot of the
#   screen at the end of each stage's window.
# With CHECK=1 it also fails unless, on the title and the hub, the game's and
# the X server's CPU per presented frame at 3840x2160 is within 2x of the
# same at 1024x768 (the X server's give or take 5 us); and at 1024x768 every stage stays within 1.3x the game's
# CPU per presented frame of a run forced onto X shared memory, under 40 MB
# resident, with no renderer threads.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/bench-window}"
window_seconds="${SECONDS_PER_STAGE:-3}"

if [ -z "${BENCH_WINDOW_INNER:-}" ]; then
  bash scripts/deps.sh test
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVEK_TESTS=OFF -DHALVEK_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target halvek halvek_bench >/dev/null
  # One X server of our own, a 4K screen: the windows fit on it whole, and
  # fullscreen is 3840x2160.
  BENCH_WINDOW_INNER=1 exec xvfb-run -a -s "-screen 0 3840x2160x24 -nolisten tcp" \
    bash "$0" "$@"
fi

game="$build/halvek"
tmp="$(mktemp -d)"
game_pid=""
cleanup() {
  [ -z "$game_pid" ] || kill -KILL "$game_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Two cores: the X server's and the game's, as a desktop's scheduler would
# mostly keep them apart.
cores="$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)"
all_cores="$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))' \
  2>/dev/null || echo 0)"
read -r -a core_list <<<"$all_cores"
n_cores=${#core_list[@]}
game_cpu="${GAME_CPU:-${core_list[$((n_cores - 1))]}}"
x_cpu="${X_CPU:-${core_list[$((n_cores > 1 ? n_cores - 2 : 0))]}}"
# xvfb-run started the server and runs us from the same shell.
x_pid="$(pgrep -P "$PPID" -x Xvfb | head -n 1 || true)"
[ -n "$x_pid" ] || { echo "bench-window.sh: cannot find our X server" >&2; exit 1; }
taskset -p -c "$x_cpu" "$x_pid" >/dev/null
echo "X server on core $x_cpu, game on core $game_cpu (of $cores)"

# CPU time in nanoseconds of one thread (schedstat's first field), of all
# threads of a process.
thread_ns() { awk '{ print $1 }' "/proc/$game_pid/task/$1/schedstat"; }
process_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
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

# start_game SIZE [ENV...]: the game on its title screen, its client area
# SIZE (WIDTHxHEIGHT) in a window at the top left of the screen, or
# fullscreen when SIZE is "fullscreen".
start_game() {
  local size="$1" window="" args=()
  shift
  [ "$size" = fullscreen ] && args=(--fullscreen)
  [ -z "${FPS:-}" ] || args+=(--fps "$FPS")
  env SDL_AUDIODRIVER=dummy HALVEK_COUNT_PRESENTS=1 "$@" taskset -c "$game_cpu" "$game" \
    "${args[@]}" >/dev/null 2>"$tmp/err" &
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
  if [ "$size" != fullscreen ]; then
    # Grown from where it opened centred, a large window would hang off the
    # screen's edge; the part off the screen costs the X server nothing.
    xdotool windowmove "$window" 0 0
    xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  fi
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
  local f0 f1 m0 m1 g0 g1 x0 x1 t0 t1 frames
  t0="$EPOCHREALTIME" f0="$(presents)" m0="$(thread_ns "$game_pid")"
  g0="$(process_ns "$game_pid")" x0="$(process_ns "$x_pid")"
  sleep "$window_seconds"
  t1="$EPOCHREALTIME" f1="$(presents)" m1="$(thread_ns "$game_pid")"
  g1="$(process_ns "$game_pid")" x1="$(process_ns "$x_pid")"
  [ -z "${SHOTS:-}" ] || import -window root "$SHOTS/$mode-$size-$1.png"
  frames=$((f1 - f0))
  awk -v label="$1" -v size="$size" -v frames="$frames" -v t="$(echo "$t1 - $t0" | bc)" \
    -v main_ns=$((m1 - m0)) -v game_ns=$((g1 - g0)) -v x_ns=$((x1 - x0)) \
    -v rss="$(status_field VmRSS)" -v threads="$(status_field Threads)" \
    -v gl="$(renderer_threads)" -v mode="$mode" 'BEGIN {
      fps = frames / t
      # Per presented frame, -1 without frames (CHECK fails on those).
      main = frames > 0 ? main_ns / frames / 1000 : -1
      game = frames > 0 ? game_ns / frames / 1000 : -1
      x = frames > 0 ? x_ns / frames / 1000 : -1
      printf "%-10s %-9s %-11s %7.0f %9.1f %9.1f %9.1f %6.0f%% %6.0f%% %7.1f %7d %3d\n", mode, size,
        label, fps, main, game, x, game_ns / t / 1e7, x_ns / t / 1e7, rss / 1024, threads, gl
    }' | tee -a "$tmp/figures"
}

# The player's bike out of the rival's way and clear of the walls for the
# whole window: up, left along the top, down the left side, then right
# along the bottom (22 cells a second; it starts at cell 16, 31 heading
# right).
steer_bike() {
  tap Up 0.05
  sleep 0.7
  tap Left 0.05
  sleep 0.25
  tap Down 0.05
  sleep 2.0
  tap Right 0.05
}

# walk: title, hub and the four arenas, a fresh game for each arena so each
# is measured from its start.
walk() {
  local arena keys steer=""
  start_game "$where" "$@"
  measure title
  tap Return
  sleep 0.5
  measure hub
  stop_game
  for arena in voltbikes:"" zel_cone:Right tanks:Down vyr_tower:"Right Down"; do
    keys="${arena#*:}"
    start_game "$where" "$@"
    tap Return
    sleep 0.5
    for k in $keys; do tap "$k"; done
    tap Return 0.05
    if [ "${arena%%:*}" = voltbikes ]; then
      steer_bike &
      steer=$!
    fi
    sleep 0.3
    measure "${arena%%:*}"
    [ -z "$steer" ] || wait "$steer"
    steer=""
    stop_game
  done
}

printf "%-10s %-9s %-11s %7s %9s %9s %9s %7s %7s %7s %7s %3s\n" path size stage fps \
  "main us" "game us" "X us" "game" "X" "RSS MB" threads gl
printf "%-10s %-9s %-11s %7s %9s %9s %9s %7s %7s\n" "" "" "" "" "/frame" "/frame" "/frame" \
  "of core" "of core"
for size in ${SIZES:-1024x768 1920x1080 3840x2160}; do
  mode=default
  where="$size"
  [ "$size" = 3840x2160 ] && where=fullscreen
  walk
done
if [ -z "${SIZES:-}" ]; then
  size=1024x768 where=1024x768 mode=forced-shm
  walk SDL_FRAMEBUFFER_ACCELERATION=0
fi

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
  grep -q "^default  *$size " "$tmp/figures" || continue
  awk -v size="$size" -v inproc="$(inproc_us "${size/x//}")" '
    $1 == "default" && $2 == size { sum += $5; n++ }
    END {
      real = n ? sum / n : 0
      printf "%-9s %22.1f %20.1f %7.2fx\n", size, real, inproc, (inproc > 0 ? real / inproc : 0)
    }' "$tmp/figures"
done

[ "${CHECK:-0}" = 1 ] || exit 0
echo
awk '
  $1 != "default" && $1 != "forced-shm" { next }
  $1 == "default" && $2 == "1024x768" { game[$3] = $6; rss[$3] = $10; gl[$3] = $12 }
  $1 == "default" && $2 == "1024x768" { small_game[$3] = $6; small_x[$3] = $7 }
  $1 == "default" && $2 == "3840x2160" { big_game[$3] = $6; big_x[$3] = $7 }
  $1 == "forced-shm" { shm[$3] = $6 }
  END {
    # What a frame costs follows what changed, not the size of the screen.
    for (s in big_game) {
      if (s != "title" && s != "hub") continue
      # The X server draws next to nothing on these screens (a blinking
      # prompt, a box): a few microseconds a frame either way are noise.
      ok = big_game[s] >= 0 && small_game[s] > 0 && big_game[s] <= 2 * small_game[s] &&
        big_x[s] >= 0 && small_x[s] >= 0 && big_x[s] <= 2 * small_x[s] + 5
      printf "%-11s 3840x2160 against 1024x768: game %6.1f vs %6.1f us, X %6.1f vs %6.1f us  %s\n",
        s, big_game[s], small_game[s], big_x[s], small_x[s], ok ? "ok" : "FAIL"
      bad = bad || !ok
    }
    # As shipped against forced shared memory, at 1024x768.
    for (s in game) {
      ok = game[s] >= 0 && (s in shm) && shm[s] >= 0 && game[s] <= 1.3 * shm[s] && rss[s] < 40 &&
        gl[s] == 0
      printf "%-11s cpu/frame %6.1f us vs %6.1f us, %5.1f MB, %d renderer threads  %s\n", s,
        game[s], shm[s], rss[s], gl[s], ok ? "ok" : "FAIL"
      bad = bad || !ok
    }
    exit bad
  }' "$tmp/figures"
