#!/usr/bin/env bash
# Builds and runs every test, installing the Debian packages that are missing
# (scripts/test.sh STEP... runs only the steps named, in the order below):
#  suite        the test suite (unit, desktop under Xvfb, end-to-end, format
#               and include checks);
#  static       static analysis (clang-tidy);
#  sanitizers   the suite again and a one-hour soak under AddressSanitizer +
#               UBSan, then the real SDL game end to end under both;
#  threads      the audio stream and trigger tests under ThreadSanitizer;
#  fuzz         a short fuzzing run over the splash picture loader;
#  windows      the Windows build: the unit-test suite and an end-to-end run
#               under Wine;
#  web          the browser build (Emscripten) and its tests in headless
#               Chromium;
#  downloads    the downloads in build/dist (the .deb and a Linux tarball
#               from release builds, a Windows zip, the web folder) with
#               their checksums, lintian, AppStream, man page and hardening
#               checks, made twice: the same bytes (from the windows and web
#               steps' builds, made here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
steps=(suite static sanitizers threads fuzz windows web downloads)
for wanted in "$@"; do
  [[ " ${steps[*]} " == *" $wanted "* ]] || { echo "usage: $0 [${steps[*]}]..." >&2; exit 2; }
done
bash scripts/deps.sh test
jobs="$(nproc)"
step() { echo; echo "== $*"; }

# The desktop build the suite runs in; the browser tests read the game's
# layout from its render-screens.
configure_test_build() {
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEK_WERROR=ON >/dev/null
}

run_suite() {
  step "test suite"
  configure_test_build
  cmake --build build/test -j"$jobs"
  ctest --test-dir build/test --output-on-failure -j"$jobs" --timeout 600
}

run_static() {
  step "static analysis (clang-tidy)"
  bash scripts/static-analysis.sh build/tidy
}

run_sanitizers() {
  step "AddressSanitizer + UndefinedBehaviorSanitizer: suite and soak"
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEK_SANITIZE=address,undefined \
    -DHALVEK_SDL=OFF -DHALVEK_BENCH=OFF >/dev/null
  cmake --build build/asan -j"$jobs"
  ctest --test-dir build/asan --output-on-failure -j"$jobs" --timeout 900
  build/asan/halvek-soak --hours 1 --seed 20261219

  step "AddressSanitizer + UndefinedBehaviorSanitizer: the SDL game end to end"
  cmake -S . -B build/asan-sdl -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHALVEK_SANITIZE=address,undefined -DHALVEK_SDL=ON -DHALVEK_TESTS=ON -DHALVEK_BENCH=OFF \
    >/dev/null
  cmake --build build/asan-sdl -j"$jobs" --target halvek render-screens
  bash tests/sanitizers/sdl_game.sh build/asan-sdl/halvek build/asan-sdl
}

run_threads() {
  step "ThreadSanitizer: audio stream and triggers"
  cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEK_SANITIZE=thread \
    -DHALVEK_SDL=OFF -DHALVEK_BENCH=OFF >/dev/null
  cmake --build build/tsan -j"$jobs" --target halvek_tests
  TSAN_OPTIONS="halt_on_error=1" build/tsan/halvek_tests --gtest_filter='Audio*'
}

run_fuzz() {
  step "fuzzing the splash picture loader (30 s)"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DHALVEK_FUZZ=ON -DHALVEK_TESTS=OFF \
    -DHALVEK_BENCH=OFF >/dev/null
  cmake --build build/fuzz -j"$jobs" --target splash_fuzz
  mkdir -p build/fuzz/corpus
  build/fuzz/splash_fuzz -max_total_time=30 -print_final_stats=1 build/fuzz/corpus fuzz/corpus
}

run_windows() {
  step "Windows: unit tests and end-to-end run under Wine"
  bash scripts/test-win.sh build/win
}

run_web() {
  step "Web: the browser build and its tests in headless Chromium"
  configure_test_build
  cmake --build build/test -j"$jobs" --target render-screens
  bash scripts/web.sh --build-only build/web -DHALVEK_WERROR=ON
  HALVEK_WEB_BUILD="$PWD/build/web" ctest --test-dir build/test -R '^web\.' --no-tests=error \
    --output-on-failure
}

run_downloads() {
  step "Downloads: .deb, Linux tree, Windows zip and web folder, with their checks"
  [ -f build/win/halvek.exe ] || bash scripts/build-win.sh build/win
  [ -f build/web/site/halvek.wasm ] || bash scripts/web.sh --build-only build/web -DHALVEK_WERROR=ON
  bash scripts/dist.sh build/release build/win build/web
  rm -rf build/dist-first
  mv build/dist build/dist-first
  bash scripts/dist.sh build/release build/win build/web >/dev/null
  diff -r build/dist-first build/dist || { echo "the downloads differ from run to run" >&2; exit 1; }
  echo "downloads: the same bytes twice"
}

for name in "${steps[@]}"; do
  if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then "run_$name"; fi
done
echo
if [ $# -eq 0 ]; then echo "all tests passed"; else echo "passed: $*"; fi
