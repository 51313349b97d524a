#!/usr/bin/env bash
# Builds the browser version of the game (installing what is missing) with
# Emscripten and serves it on http://127.0.0.1:8080/ until Ctrl+C. The site
# is the static folder <builddir>/site (index.html, halvek.js, halvek.wasm),
# which any static web server can serve as it is.
# Usage: scripts/web.sh [--build-only] [builddir [cmake options...]]
#   (default build/web; HALVEK_WEB_PORT chooses another port)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
build="${1:-build/web}"
shift $(($# > 0 ? 1 : 0))

bash scripts/deps.sh web
# Debian's Emscripten finds its JavaScript parser only there.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
[ "$build_only" -eq 1 ] && exit 0

port="${HALVEK_WEB_PORT:-8080}"
echo "HALVEK is served on http://127.0.0.1:$port/ (Ctrl+C stops it)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$build/site"
