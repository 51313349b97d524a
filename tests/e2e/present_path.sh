#!/usr/bin/env bash
# The real game on an X server without a GPU, started as a player starts it:
# its window surface goes through X shared memory, so no software OpenGL
# renderer runs inside it (no llvmpipe threads), it keeps to the main and the
# audio thread, and it stays small. HALVEK_COUNT_PRESENTS makes it report the
# frames it has shown, on SIGUSR1 and at exit.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo

start_xvfb 1920x1200x24
SDL_AUDIODRIVER=dummy HALVEK_COUNT_PRESENTS=1 "$GAME" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
GAME_PID=$!
find_game_window
press_keys Return # into the hub

status_field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$GAME_PID/status"; }
presents() { grep -c '^halvek: presents [0-9]*$' "$E2E_TMP/game.err"; }
reported() { [ "$(presents)" -ge "$1" ]; }

# A second of play, then the figures.
sleep 1
kill -USR1 "$GAME_PID"
poll 5 reported 1 || fail "no present count on SIGUSR1"
first="$(grep presents "$E2E_TMP/game.err" | tail -n 1 | awk '{ print $3 }')"
[ "$first" -gt 0 ] || fail "no frame presented after a second"

renderers="$(cat /proc/"$GAME_PID"/task/*/comm | grep -c llvmpipe)"
[ "$renderers" -eq 0 ] || fail "$renderers software renderer threads in the game"
threads="$(status_field Threads)"
[ "$threads" -le 3 ] || fail "$threads threads; wanted the main and the audio thread"
rss_kb="$(status_field VmRSS)"
[ "$rss_kb" -lt 40960 ] || fail "resident memory is $((rss_kb / 1024)) MB at 1024x768"

quit_with_escape 5
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS after Escape"
last="$(grep presents "$E2E_TMP/game.err" | tail -n 1 | awk '{ print $3 }')"
[ "$(presents)" -eq 2 ] && [ "$last" -ge "$first" ] || fail "no present count at exit"
echo "present path ok: $threads threads, $((rss_kb / 1024)) MB, $last frames presented"
