#!/usr/bin/env bash
# Redraws the key screens in tests/golden after an intended change of what
# the game shows. Look at the changed pictures before committing them.
#   scripts/update-golden.sh [NAME]   (one screen only; render-screens --list)
#   scripts/update-golden.sh --docs   (the README's arena screenshots in docs/)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh play
build=build/golden
cmake -S . -B "$build" -DHALVEK_SDL=OFF -DHALVEK_BENCH=OFF -DHALVEK_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target render-screens
if [ "${1:-}" = --docs ]; then
  # Each screenshot is a key screen; title and hub come from the real window
  # (HALVEK_UPDATE_DOCS=1 with e2e.play_hub).
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
  for pair in voltbikes_turns:voltbikes zel_hit:zel_cone tanks_kill:tanks vyr_mid:vyr_tower \
    vyr_accessed:stage_clear game_over:game_over; do
    "$build"/render-screens --out "$out" --only "${pair%%:*}" >/dev/null
    cp "$out/${pair%%:*}.png" "docs/${pair#*:}.png"
  done
  git status --short -- docs
  exit 0
fi
mkdir -p tests/golden
if [ $# -gt 0 ]; then
  "$build"/render-screens --out tests/golden --only "$1" >/dev/null
else
  # Pictures of screens that no longer exist go too.
  rm -f tests/golden/*.png
  "$build"/render-screens --out tests/golden >/dev/null
fi
git status --short -- tests/golden
