#!/usr/bin/env bash
# The game beside other windows, under a window manager that hands the focus
# back when a window closes:
# - Alt+F4 on the splash (the window manager closes it) ends the program with
#   exit code 0 and no game window;
# - Escape or Enter that closes another program's window over the game is
#   still down when the game gets the keyboard back: held there for longer
#   than the keyboard takes to repeat, it neither quits the game nor starts
#   one;
# - of two games, Escape held in one quits that one only.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo xmessage

start_xvfb 1280x1024x24
start_window_manager || skip "no window manager (openbox or evilwm) is installed"
[ "$WINDOW_MANAGER" = openbox ] || skip "Alt+F4 is openbox's here; $WINDOW_MANAGER has none"

has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# ---- Alt+F4 on the splash ----
start_game
poll 10 splash_shown || fail "no splash window appeared"
xdotool windowfocus "$SPLASH_ID" 2>/dev/null || true
poll 5 has_keyboard "$SPLASH_ID" || fail "the splash never got the keyboard"
# Openbox grabs its keys on a new window a moment after showing it; a press
# before that reaches the splash itself, which takes no Alt+F4 of its own.
# Pressed again then, well inside the splash's 3 s.
xdotool key alt+F4
poll 1 splash_gone || xdotool key alt+F4
poll 10 game_exited || fail "Alt+F4 on the splash did not end the program"
[ "$GAME_STATUS" -eq 0 ] || fail "Alt+F4 on the splash: exit code $GAME_STATUS, wanted 0"
grep -q 'halvek:' "$E2E_TMP/game.err" && fail "the game reported a problem: $(cat "$E2E_TMP/game.err")"
echo "Alt+F4 on the splash ends the program with exit code 0"

# ---- another program's window, closed with Escape or Enter ----
SDL_AUDIODRIVER=dummy "$GAME" --no-splash >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
GAME_PID=$!
find_game_window
GAME_WINDOW="$WINDOW_ID"
poll 5 has_keyboard "$GAME_WINDOW" || fail "the game window never got the keyboard"
wait_screen 5 title
other_shown() {
  OTHER="$(xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -n 1)"
  [ -n "$OTHER" ]
}
for key in Escape Return; do
  # Enter presses its one button, Escape is bound to the same.
  xmessage -buttons ok:0 -default ok -xrm '*Translations: #override <Key>Escape: exit(0)' \
    "another program" >/dev/null 2>&1 &
  other_pid=$!
  poll 10 other_shown || fail "no xmessage window appeared"
  poll 5 has_keyboard "$OTHER" || fail "the xmessage window never got the keyboard"
  xdotool keydown "$key"
  other_gone() { ! kill -0 "$other_pid" 2>/dev/null; }
  poll 5 other_gone || { xdotool keyup "$key"; fail "$key did not close the xmessage window"; }
  poll 5 has_keyboard "$GAME_WINDOW" || { xdotool keyup "$key"; fail "the game never got the keyboard back"; }
  # Past the keyboard's repeat delay: a repeat reaches the game as a press.
  sleep 1.2
  xdotool keyup "$key"
  sleep 0.3
  game_exited && fail "$key that closed another program's window quit the game"
  screen_is title || fail_with_snap "$key that closed another program's window left the title (now $SCREEN)"
  echo "$key on another program's window: the game stays on its title screen"
done

# ---- two games ----
SDL_AUDIODRIVER=dummy "$GAME" --no-splash >"$E2E_TMP/second.out" 2>&1 &
second_pid=$!
second_shown() {
  SECOND="$(xdotool search --onlyvisible --name '^HALVEK' 2>/dev/null | grep -vx "$GAME_WINDOW" | head -n 1)"
  [ -n "$SECOND" ]
}
poll 15 second_shown || fail "the second game opened no window"
poll 5 has_keyboard "$SECOND" || fail "the second game never got the keyboard"
xdotool keydown Escape
second_exited() { ! kill -0 "$second_pid" 2>/dev/null; }
poll 10 second_exited || { xdotool keyup Escape; fail "Escape did not quit the second game"; }
poll 5 has_keyboard "$GAME_WINDOW" || { xdotool keyup Escape; fail "the first game never got the keyboard back"; }
sleep 1.2
xdotool keyup Escape
sleep 0.3
game_exited && fail "Escape held in the second game quit the first one too"
WINDOW_ID="$GAME_WINDOW"
quit_game
echo "two games: Escape quits only the one that has the keyboard"
echo "other windows ok"
