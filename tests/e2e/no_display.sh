#!/usr/bin/env bash
# Without a display the game says so in one line on stderr and exits with 1,
# instead of crashing or hanging.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools timeout

# No X server, no Wayland compositor, and no video driver forced from outside.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$E2E_TMP" \
  SDL_AUDIODRIVER=dummy timeout 20 "$GAME" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" ||
  status=$?

[ "$status" -ne 124 ] || fail "the game hung without a display"
[ "$status" -eq 1 ] || fail "exit code $status without a display, wanted 1"
lines="$(wc -l <"$E2E_TMP/game.err")"
[ "$lines" -eq 1 ] || fail "wanted one line on stderr, got $lines"
grep -q '^halvek: cannot open a window: .' "$E2E_TMP/game.err" ||
  fail "unexpected message: $(cat "$E2E_TMP/game.err")"
[ ! -s "$E2E_TMP/game.out" ] || fail "the game wrote to stdout: $(cat "$E2E_TMP/game.out")"
echo "no display ok: $(cat "$E2E_TMP/game.err")"
