#!/usr/bin/env bash
# The real game from its first frame to an arena, played with the keyboard:
# the opening sweep with the sinking credit line and no title yet, the title
# box, Enter into the hub with sector 0 blinking, one move per arrow press
# however long it is held, and Enter into the chosen sector.
#
# With HALVEK_UPDATE_DOCS=1, the title and hub screenshots go to docs/.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

start_play

# The opening lasts 1.5 s of game time: the sweep line widens and the credit
# line sinks, and nothing of the title is drawn.
wait_screen 3 opening
first_sweep="$SWEEP" first_credit="$CREDIT_TOP"
[ "$TITLE_BOX" -eq 0 ] || fail_with_snap "the opening shows $TITLE_BOX pixels of the title box"
[ "$CREDIT_TOP" -ge 0 ] || fail_with_snap "no credit line in the opening"
opening_moved() {
  screen_is opening || return 1
  local l0 r0 l1 r1
  read -r l0 r0 <<<"$first_sweep"
  read -r l1 r1 <<<"$SWEEP"
  [ "$l1" -lt "$l0" ] && [ "$r1" -gt "$r0" ] && [ "$CREDIT_TOP" -gt "$first_credit" ]
}
poll 2 opening_moved ||
  fail_with_snap "the opening did not move: sweep [$first_sweep] -> [${SWEEP:-}]," \
    "credit top $first_credit -> ${CREDIT_TOP:-}"
[ "$TITLE_BOX" -eq 0 ] || fail_with_snap "the opening shows $TITLE_BOX pixels of the title box"

# The title: the box around HALVEK at 255..769 x 210..330, width 2.
wait_screen 3 title
read -r l t r b <<<"$TITLE_BOX"
[ "$l" -ge 253 ] && [ "$l" -le 256 ] && [ "$t" -ge 208 ] && [ "$t" -le 211 ] &&
  [ "$r" -ge 769 ] && [ "$r" -le 772 ] && [ "$b" -ge 330 ] && [ "$b" -le 333 ] ||
  fail_with_snap "title box spans [$TITLE_BOX] (left top right bottom)," \
    "wanted about 255 210 769 330"
[ "$SCORE" = 00 ] || fail_with_snap "the title shows score '$SCORE'"
# The prompt blinks: seen both shown and hidden.
prompt_is() { screen_is title && [ "$PROMPT" -eq "$1" ]; }
poll_blink 3 prompt_is 1 || fail_with_snap "the title prompt never showed"
save_doc title
poll_blink 3 prompt_is 0 || fail_with_snap "the title prompt never blinked off"

# Enter: a new game in the hub, sector 0 selected and blinking yellow and
# blue at width 2, the others blue at width 1.
start_new_game
boxes_are() { screen_is hub && [ "$BOXES" = "$1" ]; }
poll 3 boxes_are "Y2 B1 B1 B1" || fail_with_snap "hub boxes [$BOXES], wanted sector 0 yellow"
[ "$DISCS" = 3 ] && [ "$SCORE" = 00 ] && [ "$LEVEL" = 1 ] ||
  fail_with_snap "new game shows score '$SCORE', discs '$DISCS', level '$LEVEL'"
save_doc hub
# Blue for a quarter of every third of a second.
poll_blink 4 boxes_are "B2 B1 B1 B1" ||
  fail_with_snap "sector 0 never blinked blue (boxes [$BOXES])"

# Right selects sector 1 and holding it longer moves no further; Down then
# selects sector 3, below it.
xdotool keydown Right
poll 3 boxes_are "B1 Y2 B1 B1" || fail_with_snap "Right gave boxes [$BOXES]"
sleep 0.4
poll 3 boxes_are "B1 Y2 B1 B1" || fail_with_snap "holding Right moved on: boxes [$BOXES]"
xdotool keyup Right
tap Down
poll 3 boxes_are "B1 B1 B1 Y2" || fail_with_snap "Down gave boxes [$BOXES]"

# Enter leaves the hub into sector 3, the tower arena.
hold_until 5 Return screen_is vyrtower || fail_with_snap "Enter on sector 3 showed $SCREEN"

quit_game
echo "hub ok"
