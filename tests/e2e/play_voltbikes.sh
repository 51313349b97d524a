#!/usr/bin/env bash
# The voltbike arena in the real game: the bike follows the Up arrow and the
# D and W letters (its trail turns up, right and up again), crashes into the
# top wall, the pause says so, and the hub comes back with one disc less.
# Two more crashes end the game with "END OF LINE"; Enter starts afresh.
#
# With HALVEK_UPDATE_DOCS=1, a mid-race frame and the game-over screen go
# to docs/.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

# The pause after a crash: "DE-RESSED - TRY AGAIN"; a rival that crashes
# first clears the sector instead ("VOLTBIKES CLEARED").
LOST_CHARS=21
CLEARED_CHARS=17

path_has_turns() {
  snap voltpath || return $?
  [[ "$PATH_RUNS" =~ ^R[0-9]+\ U[0-9]+\ R[0-9]+\ U[0-9]+$ ]]
}

# Holds Up until the race ends; RESULT is "lost", "cleared" or "over".
ride_up_to_the_wall() {
  hold_until 6 Up screen_is stageclear gameover ||
    fail_with_snap "no crash within 6 s (screen $SCREEN)"
  if [ "$SCREEN" = gameover ]; then
    RESULT=over
  elif [ "$MESSAGE_CHARS" -eq "$LOST_CHARS" ]; then
    RESULT=lost
  elif [ "$MESSAGE_CHARS" -eq "$CLEARED_CHARS" ]; then
    RESULT=cleared
  else
    fail_with_snap "pause message of $MESSAGE_CHARS characters"
  fi
}

start_play
start_new_game
[ "$DISCS" = 3 ] || fail_with_snap "a new game shows DISCS '$DISCS'"

# The first race: steer, crash, lose a disc. The rival may end it first:
# by crashing into the player's trail it gives the sector away (that race is
# run again), and its own trail may be in the way before the turns are made
# (then the game starts afresh).
for _ in 1 2 3; do
  enter_sector 0 voltbikes
  [ "$DISCS" = 3 ] || fail_with_snap "the race shows DISCS '$DISCS'"
  tap Up
  sleep 0.15
  tap d
  sleep 0.15
  xdotool keydown w
  poll 2 path_has_turns
  turned=$?
  xdotool keyup w
  if [ "$turned" -ne 0 ]; then
    snap
    [ "$SCREEN" != voltbikes ] ||
      fail_with_snap "the trail runs [$PATH_RUNS], wanted right, up, right, up"
    echo "the race ended before the turns were made; a new game"
    restart_play
    start_new_game
    continue
  fi
  echo "trail: $PATH_RUNS"
  save_doc voltbikes
  if [ "${HALVEK_UPDATE_DOCS:-0}" = 1 ]; then
    # A little later the picture shows more of the race.
    xdotool keydown Up
    sleep 0.3
    screen_is voltbikes && save_doc voltbikes
    xdotool keyup Up
  fi
  ride_up_to_the_wall
  [ "$RESULT" = lost ] && break
  echo "the rival crashed first; once more"
  poll 3 screen_is hub || fail_with_snap "no hub after the cleared sector"
done
[ "$RESULT" = lost ] || fail "three races in a row ended without a crash"
[ "$DISCS" = 2 ] || fail_with_snap "the pause shows DISCS '$DISCS', wanted 2"
wait_screen 3 hub
[ "$DISCS" = 2 ] || fail_with_snap "back in the hub DISCS shows '$DISCS', wanted 2"

# Two more crashes; the last disc goes straight to the game-over screen.
for _ in 1 2 3 4 5 6; do
  enter_sector 0 voltbikes
  ride_up_to_the_wall
  [ "$RESULT" = over ] && break
  wait_screen 3 hub
done
[ "$RESULT" = over ] || fail "no game over after six more races"
[ "$MESSAGE_CHARS" -eq 11 ] || fail_with_snap "game-over message of $MESSAGE_CHARS characters"
[ -z "$DISCS" ] || fail_with_snap "the game-over screen shows a disc counter '$DISCS'"
prompt_is() { screen_is gameover && [ "$PROMPT" -eq "$1" ]; }
poll_blink 3 prompt_is 1 || fail_with_snap "the game-over prompt never showed"
save_doc game_over
poll_blink 3 prompt_is 0 || fail_with_snap "the game-over prompt never blinked off"

# Enter: a new game with three discs and no score.
start_new_game
[ "$DISCS" = 3 ] && [ "$SCORE" = 00 ] ||
  fail_with_snap "after game over: discs '$DISCS', score '$SCORE'"

quit_game
echo "voltbikes ok"
