#!/usr/bin/env bash
# The real game on a private X server: the window opens centred with a
# 1024x768 client area, letterboxes the playfield into other sizes with black
# bars, and quits with exit code 0 on Escape.
#
# Where the playfield ends is read from the attract screen: its background
# grid has lines on the playfield's left column, its right column and its
# bottom row, and the score line sits near its top.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert

# expect_frame W H LEFT TOP RIGHT BOTTOM: polls screenshots until the client
# area is W x H and shows the playfield in that rectangle with black around it.
expect_frame() {
  local deadline=$((SECONDS + 8)) box=""
  while :; do
    if screenshot "$WINDOW_ID" "$E2E_TMP/shot.png"; then
      box="$(content_box "$E2E_TMP/shot.png")"
      if frame_matches "$box" "$@"; then return 0; fi
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  cp "$E2E_TMP/shot.png" "${E2E_KEEP:-/tmp}/halvek-window-$1x$2.png" 2>/dev/null || true
  fail "at $1x$2 wanted the playfield in $3,$4..$5,$6 (left,top..right,bottom); content box is [$box]"
}

# frame_matches "W H L T R B" W H LEFT TOP RIGHT BOTTOM
frame_matches() {
  local w h l t r b
  read -r w h l t r b <<<"$1"
  [ "$w" = "$2" ] && [ "$h" = "$3" ] || return 1
  [ "$l" != none ] || return 1
  # Left, right and bottom edges exactly; the top within the score line's reach.
  [ "$l" -eq "$4" ] && [ "$r" -eq "$6" ] && [ "$b" -eq "$7" ] || return 1
  [ "$t" -ge "$5" ] && [ "$t" -le $(($5 + ($7 - $5) / 10)) ]
}

client_is() { [ "$(client_geometry "$WINDOW_ID")" = "$1" ]; }

start_xvfb 1920x1200x24
start_game
find_game_window

# Centred on the 1920x1200 screen; there is no window manager to move it.
poll 5 client_is "1024x768+448+216" ||
  fail "client area is $(client_geometry "$WINDOW_ID"), wanted 1024x768 at +448+216"
expect_frame 1024 768 0 0 1024 768

# The screenshot only holds what is on the screen, so the window goes to the
# corner before it grows.
xdotool windowmove "$WINDOW_ID" 0 0
poll 5 client_is "1024x768+0+0" || fail "window did not move to the corner"

xdotool windowsize "$WINDOW_ID" 1920 1080
poll 5 client_is "1920x1080+0+0" || fail "window is $(client_geometry "$WINDOW_ID") after resize"
expect_frame 1920 1080 240 0 1680 1080

xdotool windowsize "$WINDOW_ID" 800 800
poll 5 client_is "800x800+0+0" || fail "window is $(client_geometry "$WINDOW_ID") after resize"
expect_frame 800 800 0 100 800 700

quit_with_escape 5
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS after Escape"
echo "window ok"
