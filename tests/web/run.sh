#!/usr/bin/env bash
# The browser tests (web_test.py beside this script) on a web build in
# headless Chromium. HALVEK_WEB_BUILD names the build's folder (scripts/test.sh
# builds one in build/web); without it they are skipped (77), as a Linux
# build skips the Windows tests. Asked for, they need chromium and
# python3-websocket (scripts/deps.sh web-test). The screens are read by
# tools/e2e/probe.py, which takes the game's layout from the render-screens
# of the build directory that ctest runs this in (or from HALVEK_LAYOUT).
set -u
build="${HALVEK_WEB_BUILD:-}"
if [ -z "$build" ]; then
  echo "SKIP: no web build (set HALVEK_WEB_BUILD to one, e.g. build/web)"
  exit 77
fi
# A relative folder may be meant from the repository (ctest runs this elsewhere).
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
[ -d "$build" ] || build="$source_dir/$build"
site="$build/site"
[ -f "$site/halvek.wasm" ] || { echo "FAIL: no web build in $build (no site/halvek.wasm)" >&2; exit 1; }
command -v chromium >/dev/null || { echo "FAIL: chromium is not installed" >&2; exit 1; }
# The system interpreter: python3-websocket is installed for it.
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; else python=python3; fi
"$python" -c 'import websocket' 2>/dev/null ||
  { echo "FAIL: python3-websocket is not installed" >&2; exit 1; }
export PYTHONDONTWRITEBYTECODE=1
exec "$python" "$(dirname "$0")/web_test.py" "$site" "$@"
