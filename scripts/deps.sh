#!/usr/bin/env bash
# Installs the Debian packages a task needs: "play" (build and run the game),
# "test" (build and run every test), "win" (the Windows cross build),
# "win-test" (that build's tests under Wine), "web" (build and serve the
# browser version), "web-test" (its tests in Chromium), "dist" (make and
# check the downloads from those builds), "bench" (the benchmarks) or "tidy"
# (static analysis). As root it runs
# apt-get itself; otherwise it prints the exact command to run and fails.
set -euo pipefail

play_pkgs=(build-essential cmake pkg-config libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libfontconfig-dev fonts-dejavu-core zlib1g-dev libpng-dev)
test_pkgs=("${play_pkgs[@]}" googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool
  x11-utils imagemagick sox openbox clang clang-format clang-tidy libclang-rt-dev libpng-dev
  desktop-file-utils g++-mingw-w64-x86-64-posix wine wine64 python3)
# Xorg's dummy driver and xrandr: a screen that changes its size, which
# Xvfb's never does.
test_pkgs+=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

# The Windows cross build, and what running its tests under Wine adds.
win_pkgs=(cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest)
win_test_pkgs=("${win_pkgs[@]}" wine wine64 xvfb xdotool x11-utils imagemagick)

# The browser build with Emscripten, and what its tests in Chromium add.
web_pkgs=(cmake emscripten python3)
web_test_pkgs=("${web_pkgs[@]}" chromium python3-websocket)
test_pkgs+=(emscripten chromium python3-websocket)
bench_pkgs=("${play_pkgs[@]}" libbenchmark-dev)
tidy_pkgs=("${play_pkgs[@]}" googletest libgtest-dev libgmock-dev clang-tidy python3)

# Making the downloads from the builds above, and checking them.
dist_pkgs=("${play_pkgs[@]}" patchelf binutils-mingw-w64-x86-64 wine wine64 python3 appstream lintian man-db)
test_pkgs+=("${dist_pkgs[@]}")

case "${1:-test}" in
  play) wanted=("${play_pkgs[@]}") ;;
  test) wanted=("${test_pkgs[@]}") ;;
  win) wanted=("${win_pkgs[@]}") ;;
  win-test) wanted=("${win_test_pkgs[@]}") ;;
  web) wanted=("${web_pkgs[@]}") ;;
  web-test) wanted=("${web_test_pkgs[@]}") ;;
  dist) wanted=("${dist_pkgs[@]}") ;;
  bench) wanted=("${bench_pkgs[@]}") ;;
  tidy) wanted=("${tidy_pkgs[@]}") ;;
  *) echo "usage: $0 play|test|win|win-test|web|web-test|dist|bench|tidy" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
