#!/usr/bin/env bash
# The Zel cone in the real game: one shot straight up takes a segment out of
# the lowest ring in its way, the score rises by 50 and sparks of that ring's
# colour fly off it, leaving a fresh gap below the core; then the player
# drives up into a ring, loses a disc and is back in the hub with two.
#
# With HALVEK_UPDATE_DOCS=1, the frame with the fresh gap goes to docs/.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

LOST_CHARS=21 # "DE-RESSED - TRY AGAIN"
WON_CHARS=14  # "ZEL DE-RESSED!"

score_changed() { screen_is zelcone && [ "$SCORE" != "$1" ]; }
# No shot in flight: only shots have white cores here.
no_shot() { screen_is zelcone && [ "$WHITE" -eq 0 ]; }

start_play
start_new_game
enter_sector 1 zelcone
[ "$SCORE" = 00 ] && [ "$DISCS" = 3 ] ||
  fail_with_snap "the cone starts with score '$SCORE', discs '$DISCS'"

# Enter is the fire key too, so entering may have fired a shot; it scores
# (or flies through the gaps) within 0.8 s and its sparks last 0.85 s.
poll 3 no_shot || fail_with_snap "a shot is still flying 3 s after entering"
sleep 0.9
snap || fail "no screenshot"
case "$SCORE" in
  00) before=0 ;;
  50) before=50 ;;
  *) fail_with_snap "the entry shot scored '$SCORE'" ;;
esac
echo "entering scored $before"
cp "$SNAP" "$E2E_TMP/before.ppm"
before_time="$SNAP_TIME"

# One shot: its cooldown is longer than the tap. It breaks the lowest ring
# in its way below the core and scores 50.
tap space 0.08
poll 3 score_changed "$SCORE" ||
  fail_with_snap "the shot scored nothing (screen $SCREEN, score $SCORE)"
[ "$((10#$SCORE))" -eq $((before + 50)) ] ||
  fail_with_snap "the score went from $before to '$SCORE'"
# The sparks start on one point; a moment later they have spread apart.
sleep 0.15
snap || fail "no screenshot"
seconds="$(awk -v a="$before_time" -v b="$SNAP_TIME" 'BEGIN { print b - a }')"
eval "$(probe "$SNAP" zelhit "$E2E_TMP/before.ppm" "$seconds" "$LEVEL")"
if [ "$HIT_RING" = none ]; then
  for i in 0 1 2 3 4; do echo "ring $i: $(eval echo "\$RING$i")" >&2; done
  fail_with_snap "no ring shows sparks and a fresh gap below the core ${seconds}s after the shot"
fi
echo "hit ring $HIT_RING, gap $HIT_GAP (degrees@middle), $(eval echo "\$RING$HIT_RING")"
save_doc zel_cone

# Up into the rings: touching a segment costs a disc. Slipping through every
# gap to the core wins the sector instead; that is tried once more.
for _ in 1 2; do
  hold_until 6 Up screen_is stageclear gameover || fail_with_snap "still on $SCREEN after 6 s of Up"
  [ "$SCREEN" = stageclear ] || fail_with_snap "a disc lost from three ended the game"
  [ "$MESSAGE_CHARS" -eq "$LOST_CHARS" ] && break
  [ "$MESSAGE_CHARS" -eq "$WON_CHARS" ] ||
    fail_with_snap "pause message of $MESSAGE_CHARS characters"
  echo "slipped through to the core; once more"
  wait_screen 3 hub
  enter_sector 1 zelcone
done
[ "$MESSAGE_CHARS" -eq "$LOST_CHARS" ] || fail "reached the core twice"
[ "$DISCS" = 2 ] || fail_with_snap "the pause shows DISCS '$DISCS', wanted 2"
wait_screen 3 hub
[ "$DISCS" = 2 ] || fail_with_snap "back in the hub DISCS shows '$DISCS', wanted 2"

quit_game
echo "zel cone ok"
