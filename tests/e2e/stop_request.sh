#!/usr/bin/env bash
# SIGTERM and SIGINT end the real game with exit code 0 whenever they come:
# - during the splash: the splash goes and no game window is ever mapped;
# - at other moments of start-up and play, each signal sent once;
# - with stderr closed (2>&-), and with stdout and stdin closed as well, the
#   game opens its window, plays on the disk audio driver (whose notice goes
#   to stderr) and still ends on SIGTERM. Closed, those descriptors would be
#   taken by the X connection, and a line on stderr would break it.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo

start_xvfb 1280x1024x24

# A background job of a script ignores SIGINT, which the game leaves so;
# here it must have the default a terminal gives it.
start_game_with() {
  env --default-signal=INT,TERM SDL_AUDIODRIVER=dummy "$GAME" "$@" \
    >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
  GAME_PID=$!
}

# Exit code 0 within 10 s of the signal, and nothing said on stderr.
ends_well() {
  poll 10 game_exited || fail "$1: the game still runs 10 s after the signal"
  [ "$GAME_STATUS" -eq 0 ] || fail "$1: exit code $GAME_STATUS, wanted 0"
  ! grep -q 'halvek:' "$E2E_TMP/game.err" || fail "$1: the game reported a problem"
}

# ---- during the splash ----
for sig in TERM INT; do
  start_game_with
  poll 10 splash_shown || fail "no splash appeared"
  kill -"$sig" "$GAME_PID"
  # Until the game has gone, no window of its own may show.
  mapped="" deadline=$((SECONDS + 10))
  while kill -0 "$GAME_PID" 2>/dev/null && [ -z "$mapped" ] && [ "$SECONDS" -lt "$deadline" ]; do
    mapped="$(xdotool search --onlyvisible --name '^HALVEK' 2>/dev/null | head -n 1)"
    sleep 0.02
  done
  [ -z "$mapped" ] || fail "SIG$sig during the splash: the game window was mapped"
  ends_well "SIG$sig during the splash"
  game_window_shown && fail "SIG$sig during the splash: a game window is left"
  echo "SIG$sig during the splash: exit code 0, no game window"
done

# ---- at other moments: each delay lands somewhere else in start-up or play ----
for delay in 0.05 0.15 0.3 0.6 1.2 2.5; do
  for sig in TERM INT; do
    start_game_with --no-splash
    sleep "$delay"
    kill -"$sig" "$GAME_PID" 2>/dev/null || true
    ends_well "SIG$sig ${delay}s after the start"
  done
done
echo "SIGTERM and SIGINT at six moments of start-up and play: exit code 0 each time"

# ---- closed standard streams ----
for closed in '2>&-' '<&- >&- 2>&-'; do
  eval 'env --default-signal=TERM SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$GAME" --no-splash' \
    "$closed" '&'
  GAME_PID=$!
  find_game_window
  kill -TERM "$GAME_PID"
  poll 10 game_exited || fail "with $closed the game still runs 10 s after SIGTERM"
  [ "$GAME_STATUS" -eq 0 ] || fail "with $closed: exit code $GAME_STATUS after SIGTERM, wanted 0"
  echo "with $closed: the window opens and SIGTERM ends the game with 0"
done
echo "stop requests ok"
