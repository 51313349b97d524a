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
launch_and_find_splash() {
  start_game
  poll 10 splash_shown || fail "no splash window appeared"
  SHOWN_AT="$(now_ms)"
}

# After the splash: the game window, 1024x768, and Escape quits with 0.
game_follows_and_quits() {
  WINDOW_ID=""
  find_game_window
  poll 5 client_size_is_playfield || fail "game window is $(client_geometry "$WINDOW_ID")"
  quit_game
}

splash_expect_picture "$SOURCE_DIR/assets/splash.png"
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

poll 2 splash_shows_picture ||
  fail "the splash does not show the built-in picture (RMSE $(splash_picture_distance "$SPLASH_SHOT"))"
splash_title_shown "$SPLASH_SHOT" || fail "no title line in the splash (only $SPLASH_INK pixels of #5AF5FF)"
cp "$SPLASH_SHOT" "$E2E_BUILD/splash-screenshot.png" 2>/dev/null || true
if [ "${HALVEK_UPDATE_DOCS:-0}" = 1 ]; then cp "$SPLASH_SHOT" "$SOURCE_DIR/docs/splash.png"; fi

pressed_at="$(now_ms)"
splash_key space
poll 2 splash_gone || fail "Space did not close the splash"
gone_at="$(now_ms)"
[ $((gone_at - pressed_at)) -lt 1000 ] || fail "the splash took $((gone_at - pressed_at)) ms to close on Space"
[ $((gone_at - SHOWN_AT)) -lt 2800 ] ||
  fail "too slow to tell Space from the timer ($((gone_at - SHOWN_AT)) ms after the splash showed)"
game_follows_and_quits

# ---- left alone (but for a key it ignores), it closes after three seconds ----
launch_and_find_splash
splash_key a
poll 6 splash_gone || fail "the splash did not close by itself"
gone_at="$(now_ms)"
stayed=$((gone_at - SHOWN_AT))
[ "$stayed" -ge 2600 ] && [ "$stayed" -le 3600 ] ||
  fail "the splash stayed $stayed ms, wanted about 3000"
game_follows_and_quits

echo "splash ok"
