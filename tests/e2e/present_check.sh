#!/usr/bin/env bash
# The real game with every present also composed whole and compared with
# what it sent (HALVEK_CHECK_PRESENT=1): the title, the hub and the cone in
# a window of 1024x768, then 1920x1080, then fullscreen at 3840x2160 and
# back, each change handing it a new window surface. It must say at the end
# that no present differed.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo

start_xvfb 3840x2160x24
SDL_AUDIODRIVER=dummy HALVEK_CHECK_PRESENT=1 "$GAME" --no-splash >"$E2E_TMP/game.out" \
  2>"$E2E_TMP/game.err" &
GAME_PID=$!
find_game_window
xdotool windowmove "$WINDOW_ID" 0 0

# Held for a while: a checked frame at 4K takes many milliseconds.
hold() {
  xdotool windowfocus "$WINDOW_ID" 2>/dev/null || true
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
  sleep "${2:-0.5}"
}

sleep 2  # the opening, then the title
hold Return 1  # the hub
xdotool windowsize "$WINDOW_ID" 1920 1080
poll 5 client_size_is 1920x1080 || fail "the window is $(client_geometry "$WINDOW_ID")"
sleep 1
hold Right
hold Return 2  # the cone
hold F11 2     # fullscreen
poll 5 client_size_is 3840x2160 || fail "fullscreen is $(client_geometry "$WINDOW_ID")"
hold F11 1
quit_with_escape 20
said="$(grep 'presents differed' "$E2E_TMP/game.err" || true)"
[ "$said" = "halvek: 0 presents differed from a whole frame" ] ||
  fail "the game said '${said:-nothing}' (exit status $GAME_STATUS)"
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS"
echo "present check ok: no present differed from a whole frame"
