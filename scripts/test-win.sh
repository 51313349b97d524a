#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-win.sh) and runs them under Wine:
# the whole unit-test suite in halvek_tests.exe, then the end-to-end run of
# halvek.exe (tests/e2e/wine.sh). Wine gets a private prefix inside the build
# directory, a private X server and a silent ALSA sound card, so nothing here
# touches the user's own. Exits non-zero when a test fails.
# Usage: scripts/test-win.sh [builddir] [gtest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/win}"
shift $(($# > 0 ? 1 : 0))

bash scripts/build-win.sh "$build"
build="$(cd "$build" && pwd)"

bash scripts/deps.sh win-test
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A private X server, big enough for the tests' 1920 x 1080 client area,
# started as every end-to-end script starts one.
source tests/e2e/lib.sh.inc "$build/halvek.exe" "$build"
trap 'wineserver -k >/dev/null 2>&1 || true; e2e_cleanup' EXIT
start_xvfb 2560x1600x24

if [ ! -e "$WINEPREFIX/.halvek-ready" ]; then
  echo "== preparing the Wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  # There is no window manager: Wine must not wait for one to map windows.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.halvek-ready"
fi

# A sound card that plays into nothing, so the waveOut tests run for real.
cat >"$build/alsa-null.conf" <<'EOF'
pcm.!default { type null }
ctl.!default { type hw card 0 }
EOF

echo "== unit tests under Wine"
status=0
(cd "$build" && ALSA_CONFIG_PATH="$build/alsa-null.conf" wine halvek_tests.exe "$@") || status=$?
if [ "$status" -ne 0 ]; then
  echo "halvek_tests.exe failed under Wine (exit $status)" >&2
  exit "$status"
fi

echo "== end to end under Wine"
e2e=0
HALVEK_WINE_BUILD="$build" bash tests/e2e/wine.sh "$build/halvek.exe" "$build" || e2e=$?
case "$e2e" in
  0) ;;
  77) echo "(end-to-end run skipped)" ;;
  *) exit "$e2e" ;;
esac
echo "all Windows tests passed"
