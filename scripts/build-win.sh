#!/usr/bin/env bash
# Cross-compiles the Windows build with mingw-w64: halvek.exe (static, no SDL,
# no runtime DLL) and halvek_tests.exe (the whole unit-test suite plus the
# Windows backend's own tests). Installs the Debian packages it needs when run
# as root. Usage: scripts/build-win.sh [builddir]   (default build/win)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/win}"

bash scripts/deps.sh win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEK_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target halvek halvek_tests

# Only DLLs that come with Windows itself, and that it always loads from its
# own folder, may be imported: winmm.dll is not one of those, and is loaded
# from System32 at run time.
system_dlls='^(kernel32|user32|gdi32|ole32|oleaut32|msvcrt|advapi32|shell32|api-ms-win-.*)\.dll$'
for exe in "$build/halvek.exe" "$build/halvek_tests.exe"; do
  dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')"
  foreign="$(tr 'A-Z' 'a-z' <<<"$dlls" | grep -Ev "$system_dlls" || true)"
  if [ -n "$foreign" ]; then
    echo "$exe imports DLLs that Windows does not have:" $foreign >&2
    exit 1
  fi
  echo "$(basename "$exe") imports:" $dlls
done
