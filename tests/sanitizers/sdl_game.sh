#!/usr/bin/env bash
# Runs the real SDL game of an AddressSanitizer + UndefinedBehaviorSanitizer
# build end to end: a walk from the splash through the hub with F11 twice,
# the fullscreen cases and a 20-second storm of resizes. Fails on any report
# of either sanitizer, or of LeakSanitizer at exit (the system libraries' own
# leaks are suppressed in lsan.supp).
#
# usage: tests/sanitizers/sdl_game.sh path-to-halvek [build-dir]
set -u
here="$(cd "$(dirname "$0")" && pwd)"
game="${1:?usage: $0 path-to-halvek [build-dir]}"
build="${2:-$(dirname "$game")}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/reports"

# The game stops at the first report. AddressSanitizer's, leaks included, go
# to files, where no script's output can lose them; UndefinedBehaviorSanitizer
# writes to the game's stderr, which a failing script shows.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$work/reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"

failed=0
# run SCRIPT [env VAR=VALUE...]: exit code 77 is a skip, as under ctest.
run() {
  echo "-- $(basename "$1")"
  timeout 600 "${@:2}" bash "$1" "$game" "$build" 2>&1 | tee -a "$work/output"
  case "${PIPESTATUS[0]}" in
    0 | 77) ;;
    *) failed=1 ;;
  esac
}
run "$here/sdl_walk.sh"
run "$here/../e2e/fullscreen.sh"
run "$here/../e2e/resize_storm.sh" env HALVEK_STORM_SECONDS=20

if ls "$work/reports"/* >/dev/null 2>&1; then
  echo "-- what the sanitizers wrote:" >&2
  cat "$work/reports"/* >&2
fi
if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error|SUMMARY: UndefinedBehavior' \
  "$work/output" "$work/reports"/* 2>/dev/null; then
  echo "FAIL: the sanitizers reported errors" >&2
  failed=1
fi
[ "$failed" -eq 0 ] && echo "the sanitized game ran clean"
exit "$failed"
