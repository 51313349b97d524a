#!/usr/bin/env bash
# The real game started with its address space held to 400 MB (ulimit -v in
# a subshell, as a small machine or a strict limit would): the splash shows,
# the title screen follows and the game keeps running and drawing, then
# quits with 0 on Escape.
#
# Held tighter, step by step, the game either runs and draws, or says in one
# line that it has not enough memory for something and exits with 1 (or the
# system's loader cannot even map its libraries, or Xlib gives up opening
# the display): never a crash of the game's, never a black window.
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
stop_display

start_xvfb 1280x1024x24
said=0
for tight_kb in $(seq 30000 1000 44000); do
  (ulimit -v "$tight_kb" && exec env SDL_AUDIODRIVER=dummy "$GAME" --no-splash) \
    >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
  GAME_PID=$!
  WINDOW_ID=""
  started_or_ended() { game_window_shown || ! kill -0 "$GAME_PID" 2>/dev/null; }
  poll 15 started_or_ended || fail "at ${tight_kb} kB: neither a window nor an end within 15 s"
  if game_exited; then
    if grep -q 'error while loading shared libraries' "$E2E_TMP/game.err"; then
      [ "$GAME_STATUS" -eq 127 ] || fail "at ${tight_kb} kB the loader failed with $GAME_STATUS"
      continue
    fi
    # Likewise Xlib, which aborts when it cannot allocate a reply while SDL
    # opens the display (Debian 13's, at 32 MB): no code of the game's runs
    # between SDL_Init and that abort.
    if [ "$GAME_STATUS" -eq 134 ] && grep -q '^\[xcb\] Aborting' "$E2E_TMP/game.err"; then
      continue
    fi
    [ "$GAME_STATUS" -eq 1 ] || fail "at ${tight_kb} kB: exit code $GAME_STATUS, wanted 1"
    # Libraries may warn on their way (libpng does); the game says one line.
    [ "$(grep -c '^halvek:' "$E2E_TMP/game.err")" -eq 1 ] &&
      grep -q '^halvek: not enough memory for .' "$E2E_TMP/game.err" ||
      fail "at ${tight_kb} kB the game ended saying: $(cat "$E2E_TMP/game.err")"
    said=$((said + 1))
    continue
  fi
  # Running: it must draw.
  drawn() {
    kill -0 "$GAME_PID" 2>/dev/null || return 2
    screenshot "$WINDOW_ID" "$E2E_TMP/shot.png" &&
      [ "$(content_box "$E2E_TMP/shot.png" | cut -d' ' -f3)" != none ]
  }
  poll 10 drawn || fail "at ${tight_kb} kB the game window stays black"
  quit_game
done
[ "$said" -gt 0 ] || fail "no limit from 30000 to 44000 kB was too tight: move the range down"
echo "low memory ok: peak address space ${peak:-?} kB of ${limit_kb} kB; ${said} tighter limits said not enough memory"
