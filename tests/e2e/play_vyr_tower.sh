#!/usr/bin/env bash
# The Vyr tower in the real game: holding Space shoots the bugs above the
# player (the score rises in hundreds), holding Up runs the player up to the
# tower, and entering it while it is open shows "VYR TOWER ACCESSED", pays
# 1500 and brings back the hub with sector 4 cleared.
#
# A bug may get the player first; each lost disc means another try from the
# hub. With HALVEK_UPDATE_DOCS=1, a frame of the run up and the message go
# to docs/.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

WON_CHARS=18  # "VYR TOWER ACCESSED"
LOST_CHARS=21 # "DE-RESSED - TRY AGAIN"

# SCORE_SEEN: the scores read so far in this try, for the hundreds check.
score_rose() {
  screen_is vyrtower stageclear || return $?
  [ "$SCREEN" = vyrtower ] || return 0
  case " $SCORE_SEEN " in *" $SCORE "*) ;; *) SCORE_SEEN="$SCORE_SEEN $SCORE" ;; esac
  [ "$((10#$SCORE))" -gt "$base" ]
}

near_tower() {
  screen_is vyrtower stageclear hub || return $?
  [ "$SCREEN" = vyrtower ] || return 0
  [ "$PLAYER" != none ] && [ "${PLAYER#*,}" != "$PLAYER" ] || return 1
  local y="${PLAYER#*,}"
  [ "${y%.*}" -le 190 ]
}

# step_to X: sideways until the player's centre is within 10 of X; then a
# short step up points its fire up again.
step_to() {
  local want="$1" x dx key _
  for _ in 1 2 3 4 5 6; do
    screen_is vyrtower || return 0
    [ "$PLAYER" != none ] || return 0
    x="${PLAYER%,*}"
    dx=$((want - ${x%.*}))
    [ "${dx#-}" -le 10 ] && break
    if [ "$dx" -gt 0 ]; then key=Right; else key=Left; fi
    # In short steps, so that a bug that gets the player is seen soon.
    tap "$key" "$(awk -v d="${dx#-}" 'BEGIN { d /= 240; printf "%.3f", d < 0.3 ? d : 0.3 }')"
  done
  tap Up 0.04
}

start_play
start_new_game
for attempt in 1 2 3; do
  discs="$DISCS"
  enter_sector 3 vyrtower
  base="$((10#$SCORE))" SCORE_SEEN=""
  # Bugs cross the line of fire above the player within a second or two;
  # if none does, the player steps under the nearest one.
  xdotool keydown space
  for _ in 1 2 3; do
    poll 2 score_rose && break
    eval "$(probe "$SNAP" vyrbug)"
    [ "$BUG_X" = none ] || step_to "$BUG_X"
  done
  if ! score_rose; then
    xdotool keyup space
    fail_with_snap "no bug shot (screen $SCREEN)"
  fi
  if [ "$SCREEN" = vyrtower ]; then
    step_to 512
    xdotool keydown Up
    poll 2 screen_is vyrtower stageclear && save_doc vyr_tower
    poll 4 near_tower
    xdotool keyup Up
    # A closed tower opens again within 1.8 s.
    poll 4 screen_is stageclear gameover hub
  fi
  xdotool keyup space
  case "$SCREEN" in
    stageclear)
      [ "$MESSAGE_CHARS" -eq "$WON_CHARS" ] && break
      [ "$MESSAGE_CHARS" -eq "$LOST_CHARS" ] ||
        fail_with_snap "pause message of $MESSAGE_CHARS characters"
      ;;
    hub) ;; # the pause went by between two screenshots
    *) fail_with_snap "the run ended on $SCREEN" ;;
  esac
  [ "$DISCS" -eq $((discs - 1)) ] || fail_with_snap "a lost disc left DISCS at '$DISCS'"
  echo "try $attempt: a bug got the player"
  wait_screen 3 hub
done
[ "$MESSAGE_CHARS" -eq "$WON_CHARS" ] || fail "three discs lost on the way to the tower"
save_doc stage_clear

# Every change of the score while the bugs were shot was by hundreds, and
# the tower paid 1500 on top of the last of them.
last=""
for s in $SCORE_SEEN; do
  [ $((10#$s % 100)) -eq 0 ] || fail "the score read $s while shooting bugs"
  last="$s"
done
[ "$((10#$SCORE))" -ge $((10#$last + 1500)) ] && [ $((10#$SCORE % 100)) -eq 0 ] ||
  fail_with_snap "the pause shows score $SCORE after $last"
[ "$DISCS" = "$discs" ] || fail_with_snap "winning changed DISCS from $discs to $DISCS"
echo "scores while shooting:$SCORE_SEEN; after the tower: $SCORE"

# Back in the hub: sector 4 is cleared (green), sector 1 is selected again.
boxes_are() { screen_is hub && [ "$BOXES" = "$1" ]; }
poll 4 boxes_are "Y2 B1 B1 G1" || fail_with_snap "hub after the tower shows boxes [$BOXES]"

quit_game
echo "vyr tower ok"
