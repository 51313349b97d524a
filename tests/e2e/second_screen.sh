#!/usr/bin/env bash
# DISPLAY=:N.1 on a server with two screens: the splash and the game open on
# screen 1, centred on it, and fullscreen fills screen 1, not screen 0.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo

start_xvfb 1920x1200x24 -screen 1 1280x800x24
export DISPLAY="$DISPLAY.1"
root_of() { xwininfo -id "$1" -tree | awk '/Root window id:/ { print $4 }'; }
SCREEN1_ROOT="$(xwininfo -root | awk '/Window id:/ { print $4; exit }')"

start_game
poll 10 splash_shown || fail "no splash appeared"
[ "$(root_of "$SPLASH_ID")" = "$SCREEN1_ROOT" ] || fail "the splash is not on screen 1"
[ "$(client_geometry "$SPLASH_ID")" = "960x540+160+130" ] ||
  fail "the splash is at $(client_geometry "$SPLASH_ID"), not centred on screen 1"

find_game_window
[ "$(root_of "$WINDOW_ID")" = "$SCREEN1_ROOT" ] || fail "the game window is not on screen 1"
poll 5 client_is "1024x768+128+16" || fail "the game window is at $(client_geometry "$WINDOW_ID")"
press_keys F11
poll 5 client_is "1280x800+0+0" || fail "fullscreen on screen 1 is $(client_geometry "$WINDOW_ID")"
quit_with_escape 5
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS"
echo "second screen ok"
