#!/usr/bin/env bash
# with_xvfb.sh COMMAND [ARGS...]: runs COMMAND on a private Xvfb of its own,
# with SDL's dummy audio driver, and passes its exit code on. Without Xvfb the
# command runs without a display (the desktop tests then skip themselves).
# CTest runs the desktop test binary through it.
set -u
source "$(dirname "$0")/lib.sh.inc" "$1"
if command -v Xvfb >/dev/null 2>&1; then
  start_xvfb 1920x1200x24
else
  unset DISPLAY
fi
status=0
SDL_AUDIODRIVER=dummy "$@" || status=$?
exit "$status"
