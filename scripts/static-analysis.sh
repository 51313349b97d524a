#!/usr/bin/env bash
# clang-tidy over the game and its tools with the checks in .clang-tidy;
# fails on any finding. Only what a Linux build compiles is read (the
# Windows and web backends are held to their own compilers' warnings).
#   scripts/static-analysis.sh [builddir]     default build/tidy
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh tidy
build="${1:-build/tidy}"
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DHALVEK_BENCH=OFF >/dev/null
# The embedded pictures are generated sources the database names.
cmake --build "$build" -j"$(nproc)" --target halvek >/dev/null
log="$build/clang-tidy.log"
status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" "$PWD/src/" "$PWD/tools/" >"$log" 2>&1 ||
  status=$?
# Only the findings: not the command lines, nor the counts of what the
# header filter left out.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -E \
  '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter)' || true
if [ "$status" -ne 0 ]; then
  echo "static analysis: findings above (full log: $log)" >&2
  exit 1
fi
echo "static analysis: clean"
