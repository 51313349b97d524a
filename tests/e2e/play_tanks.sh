#!/usr/bin/env bash
# The tank maze in the real game, played from the screen by
# tools/e2e/tank_drive.py: the barrel turns with Left and Right, Up drives
# the tank up, right and down the corridors into row 2, and with Space held
# the shells fly along that row and come back off the wall at its end, until
# a tank that crosses the row is destroyed: the score rises by 400.
#
# Enemy shells can win instead; each lost disc means another try from the
# hub, as a player would do. With HALVEK_UPDATE_DOCS=1, the frame with the
# first destroyed tank goes to docs/.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

start_play
# Tanks that keep to the right-hand side of the maze for long are left to
# chance: then a second game is played.
for game in 1 2; do
  [ "$game" -eq 1 ] || restart_play
  start_new_game
  for attempt in 1 2 3; do
    enter_sector 2 tanks
    eval "$("$E2E_PYTHON" -S "$E2E_TOOLS/tank_drive.py" "$WINDOW_ID" "$SNAP")"
    echo "game $game, try $attempt: $OUTCOME; $STEPS"
    [ "$OUTCOME" = lost ] || break
    snap
    [ "$SCREEN" = stageclear ] || break
    wait_screen 3 hub
  done
  case "$OUTCOME" in
    killed) break ;;
    lost) ;;
    stuck) [[ "$STEPS" == *"no tank crossed"* ]] || fail_with_snap "the tank got stuck" ;;
    *) fail_with_snap "the maze gave way to $OUTCOME" ;;
  esac
done
[ "$OUTCOME" = killed ] || fail "no tank destroyed in two games"
echo "tanks on screen before and at the kill: $TANKS_BEFORE, $TANKS_AFTER"
[ "$SCORE" -eq $((SCORE_BEFORE + 400)) ] ||
  fail_with_snap "the score went from $SCORE_BEFORE to $SCORE"
[ -n "$BOUNCE" ] || fail "no shell was seen coming back along row 2"
cp "$SNAP.kill.ppm" "$SNAP"
save_doc tanks

quit_game
echo "tanks ok"
