#!/usr/bin/env bash
# Without a window manager, fullscreen fills the screen as it is now: the
# screen made smaller or larger (RandR) while the game is fullscreen, and a
# fresh F11 after a change while windowed. Xvfb never changes its size, so
# this runs on Xorg's dummy driver, which does.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xorg xrandr xdotool xwininfo import convert
ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 ||
  skip "Xorg's dummy driver (xserver-xorg-video-dummy) is not installed"
[ "$(id -u)" -eq 0 ] || skip "Xorg takes its own configuration only from root"

# Room for every mode below; no input devices but the X test extension's.
cat >"$E2E_TMP/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 64000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5-1000
  VertRefresh 5-200
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1920 1080
  EndSubSection
EndSection
CONF
# A machine where Xorg cannot run at all says nothing about the game.
start_x_server Xorg -config "$E2E_TMP/xorg.conf" -logfile "$E2E_TMP/xorg.log" \
  -nolisten tcp -noreset -novtswitch -sharevts ||
  skip "Xorg with the dummy driver did not start: $(grep -E 'Fatal|\(EE\)' "$E2E_TMP/xorg.log" | head -3)"

OUTPUT="$(xrandr | awk '$2 == "connected" { print $1; exit }')"
[ -n "$OUTPUT" ] || fail "the dummy screen has no connected output"
set_screen() {
  xrandr --output "$OUTPUT" --mode "$1" || fail "xrandr could not set $1"
  [ "$(xwininfo -root | awk '/^  Width:/ { w = $NF } /^  Height:/ { h = $NF } END { print w "x" h }')" = "$1" ] ||
    fail "the screen did not become $1"
}
# fills_screen WxH LEFT RIGHT: the window covers the screen, the playfield
# letterboxed in it at full height.
fills_screen() {
  local w="${1%x*}" h="${1#*x}"
  poll 5 client_is "$1+0+0" || fail "on a $1 screen the fullscreen window is $(client_geometry "$WINDOW_ID")"
  expect_frame "$w" "$h" "$2" 0 "$3" "$h"
}

set_screen 1920x1080
start_game
find_game_window
poll 5 client_is "1024x768+448+156" || fail "window starts at $(client_geometry "$WINDOW_ID")"

press_keys F11
fills_screen 1920x1080 240 1680
set_screen 1280x720
fills_screen 1280x720 160 1120
set_screen 1600x900
fills_screen 1600x900 200 1400

# Windowed, the window stays where it was; the next F11 takes the new size.
press_keys F11
poll 5 client_is "1024x768+448+156" || fail "back from fullscreen the window is $(client_geometry "$WINDOW_ID")"
set_screen 1280x720
press_keys F11
fills_screen 1280x720 160 1120

quit_with_escape 5
[ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS"
echo "screen size ok"
