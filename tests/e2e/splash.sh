#!/usr/bin/env bash
# The splash screen of the real game on a private X server: a 960x540 window,
# centred, on top and without a border, showing the built-in picture and the
# title line; Space closes it at once, and left alone it goes after about
# three seconds; either way the 1024x768 game window follows and Escape quits
# with 0. The screenshot is left in the build folder as splash-screenshot.png
# (and in docs/splash.png when HALVEK_UPDATE_DOCS=1).
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo xprop import convert compare

SOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${2:-$E2E_TMP}"
SPLASH_ID=""

now_ms() { date +%s%3N; }

splash_shown() {
  SPLASH_ID="$(xdotool search --onlyvisible --name '^Starting HALVEK$' 2>/dev/null | head -n 1)"
  [ -n "$SPLASH_ID" ] && return 0
  kill -0 "$GAME_PID" 2>/dev/null || return 2
  return 1
}

splash_gone() { ! xwininfo -id "$SPLASH_ID" >/dev/null 2>&1; }

# Pixels of the title colour inside the label's rectangle (20,489 920x36).
title_pixels() {
  convert "$1" -crop 920x36+20+489 +repage -fuzz 10% -fill white -opaque '#5AF5FF' \
    -fill black +opaque white -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}

# How far the window's upper part is from the built-in picture scaled to fit
# (959x540 at the top-left), as a normalised RMSE.
picture_distance() {
  convert "$1" -crop 959x470+0+0 +repage "$E2E_TMP/actual.png" &&
    compare -metric RMSE "$E2E_TMP/expected.png" "$E2E_TMP/actual.png" null: 2>&1 |
    sed -n 's/.*(\(.*\)).*/\1/p'
}

launch_and_find_splash() {
  start_game
  poll 10 splash_shown || fail "no splash window appeared"
  SHOWN_AT="$(now_ms)"
}

# After the splash: the game window, 1024x768, and Escape quits with 0.
game_follows_and_quits() {
  WINDOW_ID=""
  find_game_window
  poll 5 client_is_game_size || fail "game window is $(client_geometry "$WINDOW_ID")"
  quit_with_escape 5
  [ "$GAME_STATUS" -eq 0 ] || fail "the game exited with $GAME_STATUS after Escape"
}

client_is_game_size() { client_geometry "$WINDOW_ID" | grep -q '^1024x768+'; }

# Scaled once, before the clock starts running.
convert "$SOURCE_DIR/assets/splash.png" -resize '959x540!' -crop 959x470+0+0 +repage \
  "$E2E_TMP/expected.png" || fail "cannot scale assets/splash.png"
start_xvfb 1920x1200x24

# ---- Space closes it at once ----
launch_and_find_splash
geometry="$(client_geometry "$SPLASH_ID")"
[ "$geometry" = "960x540+480+330" ] || fail "splash is $geometry, wanted 960x540+480+330"
xprop -id "$SPLASH_ID" _NET_WM_STATE | grep -q '_NET_WM_STATE_ABOVE' ||
  fail "the splash does not ask to stay on top: $(xprop -id "$SPLASH_ID" _NET_WM_STATE)"
# No decorations: Motif hints with decorations 0, or (with no window manager
# to define those hints) marked transient for the root window.
props="$(xprop -id "$SPLASH_ID" _MOTIF_WM_HINTS WM_TRANSIENT_FOR)"
echo "$props" | grep -Eq '_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0' ||
  echo "$props" | grep -q 'WM_TRANSIENT_FOR(WINDOW): window id #' ||
  fail "the splash asks for a border: $props"

shot="$E2E_TMP/splash.png"
# The first frame may still be on its way.
picture_ok() {
  screenshot "$SPLASH_ID" "$shot" || return 1
  local d
  d="$(picture_distance "$shot")"
  [ -n "$d" ] && awk -v d="$d" 'BEGIN { exit !(d < 0.05) }'
}
poll 2 picture_ok || fail "the splash does not show the built-in picture (RMSE $(picture_distance "$shot"))"
ink="$(title_pixels "$shot")"
[ "${ink:-0}" -gt 150 ] || fail "no title line in the splash (only ${ink:-0} pixels of #5AF5FF)"
cp "$shot" "$BUILD_DIR/splash-screenshot.png" 2>/dev/null || true
if [ "${HALVEK_UPDATE_DOCS:-0}" = 1 ]; then cp "$shot" "$SOURCE_DIR/docs/splash.png"; fi

pressed_at="$(now_ms)"
xdotool windowfocus "$SPLASH_ID" 2>/dev/null || true
xdotool key space
poll 2 splash_gone || fail "Space did not close the splash"
gone_at="$(now_ms)"
[ $((gone_at - pressed_at)) -lt 1000 ] || fail "the splash took $((gone_at - pressed_at)) ms to close on Space"
[ $((gone_at - SHOWN_AT)) -lt 2800 ] ||
  fail "too slow to tell Space from the timer ($((gone_at - SHOWN_AT)) ms after the splash showed)"
game_follows_and_quits

# ---- left alone (but for a key it ignores), it closes after three seconds ----
launch_and_find_splash
xdotool windowfocus "$SPLASH_ID" 2>/dev/null || true
xdotool key a
poll 6 splash_gone || fail "the splash did not close by itself"
gone_at="$(now_ms)"
stayed=$((gone_at - SHOWN_AT))
[ "$stayed" -ge 2600 ] && [ "$stayed" -le 3600 ] ||
  fail "the splash stayed $stayed ms, wanted about 3000"
game_follows_and_quits

echo "splash ok"
