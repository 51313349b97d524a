#!/usr/bin/env bash
# Builds the game (installing what is missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh play
cmake -S . -B build/play -DCMAKE_BUILD_TYPE=Release -DHALVEK_TESTS=OFF -DHALVEK_BENCH=OFF >/dev/null
cmake --build build/play --target halvek -j"$(nproc)"
exec build/play/halvek
