#!/usr/bin/env bash
# F11 and Alt+Enter switch the real game to borderless fullscreen on the
# 1920x1200 screen, with the playfield letterboxed, and back to its 1024x768
# window; Escape still quits from fullscreen.
#
# Twice, each on its own X server: under a window manager, which grants the
# fullscreen on X (that case is skipped when none of the small ones is
# installed), and with none at all, where the game places its window itself.
# The playfield's extent is read from the attract screen's grid, as in
# window.sh.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo xprop import convert

# toggles_and_quits WINDOWED: the client area WINDOWED (WxH, or WxH+X+Y
# where the place is known) before and after each toggle.
toggles_and_quits() {
  local windowed="$1" toggle
  local check=client_is
  [[ "$windowed" == *+* ]] || check=client_size_is
  poll 5 "$check" "$windowed" || fail "window starts at $(client_geometry "$WINDOW_ID")"
  expect_frame 1024 768 0 0 1024 768

  for toggle in F11 alt+Return; do
    press_keys "$toggle"
    poll 5 client_is "1920x1200+0+0" ||
      fail "after $toggle the client area is $(client_geometry "$WINDOW_ID"), wanted the screen"
    # 1920/1024 > 1200/768: the scale is 1.5625, a 1600-pixel wide playfield.
    expect_frame 1920 1200 160 0 1760 1200

    press_keys "$toggle"
    poll 5 "$check" "$windowed" ||
      fail "after $toggle again the client area is $(client_geometry "$WINDOW_ID"), wanted $windowed"
    expect_frame 1024 768 0 0 1024 768
  done

  press_keys F11
  poll 5 client_is "1920x1200+0+0" || fail "F11 did not go fullscreen a second time"
  quit_with_escape 5
  [ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS after Escape in fullscreen"
}

# ---- no window manager: the window goes back where it was, centred ----
start_xvfb 1920x1200x24
start_game
find_game_window
toggles_and_quits "1024x768+448+216"
stop_display

# ---- under a window manager ----
start_xvfb 1920x1200x24
start_window_manager || skip "no window manager (openbox or evilwm) is installed"
start_game
find_game_window
toggles_and_quits 1024x768
echo "fullscreen ok (without a window manager and with $WINDOW_MANAGER)"
