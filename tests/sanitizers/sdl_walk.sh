#!/usr/bin/env bash
# One walk through the real game for a sanitizer build: the splash until it
# closes by itself, the title, Enter into the hub, the arrows round all four
# sectors, F11 into fullscreen and out again, and Escape with exit code 0.
# It asks for no timing beyond generous deadlines: instrumented code runs a
# few times slower.
set -u
source "$(dirname "$0")/../e2e/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

start_xvfb 1280x1024x24
start_game
poll 20 splash_shown || fail "no splash window appeared"
poll 20 splash_gone || fail "the splash did not close by itself"
take_play_window
wait_screen 15 title

start_new_game
for sector in 1 3 2 0; do hub_select "$sector"; done

# The 1280x1024 screen: a scale of 1.25, bars of 32 above and below.
press_keys F11
poll 10 client_is "1280x1024+0+0" || fail "F11 left the client area at $(client_geometry "$WINDOW_ID")"
expect_frame 1280 1024 0 32 1280 992
press_keys F11
poll 10 client_is "1024x768+128+128" || fail "F11 again left it at $(client_geometry "$WINDOW_ID")"
expect_frame 1024 768 0 0 1024 768

quit_game
echo "walk ok"
