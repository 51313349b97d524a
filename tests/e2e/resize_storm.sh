#!/usr/bin/env bash
# A storm of resizes on the real game: 1x1, random sizes, very thin ones and
# huge ones up to 32767x32767, 50 to an xdotool run, as fast as the X server
# takes them, for HALVEK_STORM_SECONDS (default 30). The game must live
# through it with its window; then, resized to 1024x768, it must show the
# playfield there within 10 s, and quit with 0 on Escape within 10 s more.
#
# There is no window manager, so the server applies every size at once,
# however absurd. SDL makes round trips to the server for each notice it
# reads, so the game drains a flood of them in one pass: read one by one,
# they piled up in Xlib's queue, and Escape waited minutes behind them.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert

storm_seconds="${HALVEK_STORM_SECONDS:-30}"
catch_up_seconds=10

start_xvfb 1920x1200x24
start_game
find_game_window
poll 5 client_is "1024x768+448+216" || fail "window starts at $(client_geometry "$WINDOW_ID")"
# The screenshot holds only what is on the screen.
xdotool windowmove "$WINDOW_ID" 0 0
poll 5 client_is "1024x768+0+0" || fail "window did not move to the corner"

window_mapped() { xwininfo -id "$WINDOW_ID" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# One xdotool run sends a whole batch: a process per size would be the
# bottleneck, not the server.
storm_batch() {
  local args=() i w h
  for i in $(seq 50); do
    case $((RANDOM % 6)) in
      0) w=1 h=1 ;;
      1 | 2) w=$((RANDOM % 2560 + 1)) h=$((RANDOM % 1600 + 1)) ;;
      3) w=$((RANDOM + 1)) h=$((RANDOM + 1)) ;;
      4) if [ $((RANDOM % 2)) -eq 0 ]; then w=1 h=32767; else w=32767 h=1; fi ;;
      5) w=32767 h=32767 ;;
    esac
    # $RANDOM + 1 reaches 32768, one more than a window may be.
    [ "$w" -le 32767 ] || w=32767
    [ "$h" -le 32767 ] || h=32767
    args+=(windowsize "$WINDOW_ID" "$w" "$h")
  done
  xdotool "${args[@]}" 2>/dev/null
}

resizes=0
started=$SECONDS
while [ $((SECONDS - started)) -lt "$storm_seconds" ]; do
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game died after $resizes resizes"
  storm_batch || window_mapped || fail "the window went away after $resizes resizes"
  resizes=$((resizes + 50))
done
kill -0 "$GAME_PID" 2>/dev/null || fail "the game died in the storm ($resizes resizes)"
window_mapped || fail "the game's window is gone after the storm"

xdotool windowsize "$WINDOW_ID" 1024 768
poll 5 client_is "1024x768+0+0" || fail "window is $(client_geometry "$WINDOW_ID") after the storm"
calm=$SECONDS
playfield_shown() {
  kill -0 "$GAME_PID" 2>/dev/null || return 2
  screenshot "$WINDOW_ID" "$E2E_TMP/shot.png" &&
    frame_matches "$(content_box "$E2E_TMP/shot.png")" 1024 768 0 0 1024 768
}
poll "$catch_up_seconds" playfield_shown ||
  fail "no playfield at 1024x768 within ${catch_up_seconds}s of the storm ($resizes resizes)"
caught_up=$((SECONDS - calm))
expect_frame 1024 768 0 0 1024 768

escape_at="$(now_ms)"
quit_game 10
echo "resize storm ok: $resizes resizes in ${storm_seconds}s, caught up ${caught_up}s later," \
  "Escape answered in $(($(now_ms) - escape_at)) ms"

# ---- under a window manager, which replays the storm at its own pace ----
stop_display
start_xvfb 1920x1200x24
start_window_manager || { echo "no window manager installed: that part skipped"; exit 0; }
start_game
find_game_window
started=$SECONDS
wm_resizes=0
while [ $((SECONDS - started)) -lt 10 ]; do
  storm_batch || window_mapped || fail "the window went away under $WINDOW_MANAGER"
  wm_resizes=$((wm_resizes + 50))
done
kill -0 "$GAME_PID" 2>/dev/null || fail "the game died in the storm under $WINDOW_MANAGER"
escape_at="$(now_ms)"
quit_game 10
echo "under $WINDOW_MANAGER: $wm_resizes resizes in 10s, Escape answered in $(($(now_ms) - escape_at)) ms"
