#!/usr/bin/env bash
# Builds and runs every test (installing what is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs="$(nproc)"

echo "== build and run the test suite"
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEK_WERROR=ON >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600
