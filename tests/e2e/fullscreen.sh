#!/usr/bin/env bash
# F11 and Alt+Enter switch the real game to borderless fullscreen on the
# 1920x1200 screen, with the playfield letterboxed, and back to its 1024x768
# window; Escape still quits from fullscreen.
#
# Fullscreen on X is granted by the window manager, so this runs one (skipped
# when none of the small ones is installed). The playfield's extent is read
# from the attract screen's grid, as in window.sh.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo xprop import convert

start_xvfb 1920x1200x24
start_window_manager || skip "no window manager (openbox or evilwm) is installed"
start_game
find_game_window

client_size_is() { [ "$(client_geometry "$WINDOW_ID" | cut -d+ -f1)" = "$1" ]; }

poll 5 client_size_is 1024x768 || fail "window starts at $(client_geometry "$WINDOW_ID")"
expect_frame 1024 768 0 0 1024 768

for toggle in F11 alt+Return; do
  press_keys "$toggle"
  poll 5 client_is "1920x1200+0+0" ||
    fail "after $toggle the client area is $(client_geometry "$WINDOW_ID"), wanted the screen"
  # 1920/1024 > 1200/768: the scale is 1.5625, a 1600-pixel wide playfield.
  expect_frame 1920 1200 160 0 1760 1200

  press_keys "$toggle"
  poll 5 client_size_is 1024x768 ||
    fail "after $toggle again the client area is $(client_geometry "$WINDOW_ID")"
  expect_frame 1024 768 0 0 1024 768
done

press_keys F11
poll 5 client_is "1920x1200+0+0" || fail "F11 did not go fullscreen a second time"
quit_with_escape 5
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS after Escape in fullscreen"
echo "fullscreen ok (window manager: $WINDOW_MANAGER)"
