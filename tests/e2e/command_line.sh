#!/usr/bin/env bash
# The real binary's command line, with no display at all: --help and
# --version answer and exit 0, or 1 and nothing more when the answer cannot
# be written; an unknown option or a stray argument (`/?` among them, a
# Windows word) prints the usage to stderr and exits 2 before any window is
# tried.
set -u
GAME="${1:?usage: $0 path-to-halvek [build-dir]}"
out="$(mktemp)" err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout:" >&2; cat "$out" >&2
  echo "--- stderr:" >&2; cat "$err" >&2
  exit 1
}
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$GAME" "$@" >"$out" 2>"$err"; }

run --help
[ $? -eq 0 ] || fail "--help did not exit 0"
grep -q '^Usage: halvek' "$out" && grep -q 'Escape' "$out" && [ ! -s "$err" ] ||
  fail "--help printed no usage with the controls on stdout"
[ "$(wc -l <"$out")" -le 24 ] || fail "--help takes more than one screen"

run --version
[ $? -eq 0 ] || fail "--version did not exit 0"
grep -qx 'halvek [0-9][0-9.]*' "$out" && [ "$(wc -l <"$out")" -eq 1 ] ||
  fail "--version printed '$(cat "$out")'"

for args in --help --version; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$GAME" "$args" >/dev/full 2>"$err"
  rc=$?
  [ "$rc" -eq 1 ] || fail "$args into a full disk exited $rc, wanted 1"
  [ ! -s "$err" ] || fail "$args into a full disk said more"
done

for args in "--fullscren" "-x" "stray" "--no-splash extra" "/?"; do
  # shellcheck disable=SC2086
  run $args
  rc=$?
  [ "$rc" -eq 2 ] || fail "'$args' exited $rc, wanted 2"
  [ ! -s "$out" ] || fail "'$args' wrote to stdout"
  grep -q '^Usage: halvek' "$err" || fail "'$args' gave no usage on stderr"
  # Refused before any display was looked for.
  ! grep -q 'cannot open a window' "$err" || fail "'$args' tried to open a window"
done
echo "command line ok"
