#!/usr/bin/env bash
# The real game started with its address space held to 400 MB (ulimit -v in
# a subshell, as a small machine or a strict limit would): the splash shows,
# the title screen follows and the game keeps running and drawing, then
# quits with 0 on Escape.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"
# AddressSanitizer reserves terabytes of shadow memory up front.
if grep -q __asan_init "$GAME" 2>/dev/null; then
  skip "an address space limit cannot apply to an AddressSanitizer build"
fi

limit_kb=400000

start_xvfb 1280x1024x24
(ulimit -v "$limit_kb" && exec env SDL_AUDIODRIVER=dummy "$GAME") \
  >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
GAME_PID=$!
poll 10 splash_shown || fail "no splash appeared with the address space held to ${limit_kb} kB"
take_play_window
wait_screen 10 title

# Still alive and still drawing a while later: the title's prompt blinks.
sleep 3
kill -0 "$GAME_PID" 2>/dev/null || fail "the game died on the title screen"
prompt_is() { screen_is title && [ "$PROMPT" -eq "$1" ]; }
poll_blink 3 prompt_is 1 || fail_with_snap "the title prompt never showed"
poll_blink 3 prompt_is 0 || fail_with_snap "the title prompt never blinked off"
peak="$(awk '/^VmPeak:/ { print $2 }' "/proc/$GAME_PID/status" 2>/dev/null)"
quit_game
echo "low memory ok: peak address space ${peak:-?} kB of ${limit_kb} kB"
