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
