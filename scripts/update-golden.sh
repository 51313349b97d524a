#!/usr/bin/env bash
# Redraws the key screens in tests/golden after an intended change of what
# the game shows. Look at the changed pictures before committing them.
#   scripts/update-golden.sh [NAME]   (one screen only; render-screens --list)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/golden
cmake -S . -B "$build" -DHALVEK_SDL=OFF -DHALVEK_BENCH=OFF -DHALVEK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target render-screens
mkdir -p tests/golden
if [ $# -gt 0 ]; then
  "$build"/render-screens --out tests/golden --only "$1" >/dev/null
else
  # Pictures of screens that no longer exist go too.
  rm -f tests/golden/*.png
  "$build"/render-screens --out tests/golden >/dev/null
fi
git status --short -- tests/golden
