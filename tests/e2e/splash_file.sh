#!/usr/bin/env bash
# The game built without its picture (halvek-nopicture) takes splash.png from
# its own folder. A good one shows on the splash screen. A broken picture, a
# FIFO, a link to /dev/zero and a 100 MB file are each refused with one line
# on stderr: the splash comes up black with its title and the game window
# follows. None of them may hold start-up (a FIFO used to block it until a
# signal came; /dev/zero was read until memory ran out).
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert compare mkfifo truncate

SOURCE_DIR="$(cd "$(dirname "$0")/../.." && pwd)"

# The game in a folder of its own, where each case puts its splash.png.
GAME_DIR="$E2E_TMP/game"
mkdir -p "$GAME_DIR" && cp "$GAME" "$GAME_DIR/halvek" || fail "cannot copy $GAME"
GAME="$GAME_DIR/halvek"
BESIDE="$(cd "$GAME_DIR" && pwd -P)/splash.png"

# run_case NAME REASON: starts the game beside the splash.png just made, and
# checks the splash (the picture when REASON is empty, else black and one
# line on stderr naming the file and REASON), then that the game window
# follows Space within 5 s and Escape ends the game with 0.
run_case() {
  local name="$1" reason="$2" started shown_at
  started="$(now_ms)"
  start_game
  poll 10 splash_shown || fail "$name: no splash window within 10 s"
  shown_at="$(now_ms)"
  if [ -z "$reason" ]; then
    poll 3 splash_shows_picture ||
      fail "$name: the splash does not show splash.png (RMSE $(splash_picture_distance "$SPLASH_SHOT"))"
  else
    poll 3 splash_black_with_title || fail "$name: the splash is not black with its title"
  fi
  splash_key space
  poll 2 splash_gone || fail "$name: Space did not close the splash"
  WINDOW_ID=""
  poll 5 game_window_shown || fail "$name: no game window within 5 s of the splash"
  echo "$name: splash after $((shown_at - started)) ms, game window after $(($(now_ms) - started)) ms"
  quit_with_escape 5
  [ "$GAME_STATUS" -eq 0 ] || fail "$name: the game exited with $GAME_STATUS after Escape"

  local lines
  lines="$(wc -l <"$E2E_TMP/game.err")"
  if [ -z "$reason" ]; then
    [ "$lines" -eq 0 ] || fail "$name: the game complained: $(cat "$E2E_TMP/game.err")"
    return 0
  fi
  [ "$lines" -eq 1 ] || fail "$name: wanted one line on stderr, got $lines"
  grep -qF "halvek: cannot show splash picture $BESIDE: $reason" "$E2E_TMP/game.err" ||
    fail "$name: unexpected message: $(cat "$E2E_TMP/game.err")"
  echo "$name: $(cat "$E2E_TMP/game.err")"
}

splash_expect_picture "$SOURCE_DIR/assets/splash.png"
start_xvfb 1920x1200x24

cp "$SOURCE_DIR/assets/splash.png" "$BESIDE"
run_case "good picture" ""

head -c 4000 "$SOURCE_DIR/assets/splash.png" >"$BESIDE"
run_case "cut-off picture" "PNG cut short"

rm -f "$BESIDE" && mkfifo "$BESIDE"
run_case "FIFO" "not a regular file"

rm -f "$BESIDE" && ln -s /dev/zero "$BESIDE"
run_case "link to /dev/zero" "not a regular file"

rm -f "$BESIDE" && truncate -s 100M "$BESIDE"
run_case "100 MB file" "file of 104857600 bytes is too large"

echo "splash file ok"
