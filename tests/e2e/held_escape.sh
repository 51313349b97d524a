#!/usr/bin/env bash
# Escape held to close the splash, and still held when the game's window
# appears, does not also quit the game: a key already down then counts only
# once it has been let go. The next Escape quits as usual.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo

start_xvfb 1920x1200x24
start_game
poll 10 splash_shown || fail "no splash window appeared"
xdotool windowfocus "$SPLASH_ID" 2>/dev/null || true
xdotool keydown Escape
find_game_window
# Held on over several frames of the game's window.
sleep 0.5
kill -0 "$GAME_PID" 2>/dev/null || { xdotool keyup Escape; fail "Escape held over the splash quit the game"; }
xdotool keyup Escape
sleep 0.2
kill -0 "$GAME_PID" 2>/dev/null || fail "the game quit when the held Escape was let go"
quit_game
echo "held escape ok"
