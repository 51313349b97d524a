#!/usr/bin/env bash
# Installs into a temporary prefix and checks what lands where, then that the
# uninstall target takes it all away again.
set -euo pipefail
builddir="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$builddir" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/halvek" ] || fail "binary not installed"
desktop="$prefix/share/applications/halvek.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
grep -q '^Categories=Game;ArcadeGame;$' "$desktop" || fail "desktop categories"
grep -q '^Exec=halvek$' "$desktop" || fail "desktop Exec"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/halvek.png"
  [ -f "$icon" ] || fail "icon ${size} missing"
done
[ ! -e "$prefix/share/lintian" ] || fail "lintian overrides installed"

cmake --build "$builddir" --target uninstall >/dev/null
left="$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./bin ./share ./share/man " ] || fail "left after uninstall: $left"
echo "install and uninstall ok"
