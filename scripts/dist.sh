#!/usr/bin/env bash
# Gathers one download per platform into build/dist/, each with a SHA-256
# sum file, and checks what a packager would: the .deb (lintian, no error),
# the installed AppStream metainfo (appstreamcli) and man page (man -l), and
# that the Windows zip's halvek.exe starts under Wine.
#   scripts/dist.sh [linux build] [windows build] [web build]
#   defaults: build/test build/win build/web (a missing web build is left out)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dist
linux="${1:-build/test}" win="${2:-build/win}" web="${3:-build/web}"
dist=build/dist
version="$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$linux/generated/halvek_version.h")"
[ -n "$version" ] || { echo "no version in $linux" >&2; exit 1; }
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

# The Linux install tree, stripped, as the .tar.gz and for the checks.
tree="$stage/halvek-$version"
DESTDIR="$tree" cmake --install "$linux" --prefix / --strip >/dev/null
appstreamcli validate --no-net "$tree"/share/metainfo/*.metainfo.xml
man -l "$tree/share/man/man6/halvek.6.gz" >/dev/null
tar -C "$stage" --owner=0 --group=0 -czf "$dist/halvek-$version-linux-x86_64.tar.gz" \
  "halvek-$version"

(cd "$linux" && cpack -G DEB >/dev/null)
cp "$linux/halvek_${version}_amd64.deb" "$dist/"
# Errors fail the build; a remaining one may only be a committed override.
lintian --fail-on error "$dist/halvek_${version}_amd64.deb"

# Windows: the executable without its debug information, and the texts.
windir="$stage/halvek-$version-windows"
mkdir -p "$windir"
x86_64-w64-mingw32-strip -o "$windir/halvek.exe" "$win/halvek.exe"
cp README.md LICENSE "$windir/"
(cd "$stage" && python3 -m zipfile -c "$OLDPWD/$dist/halvek-$version-windows-x86_64.zip" \
  "halvek-$version-windows")
# The zip's own halvek.exe, unpacked, under the Windows build's Wine prefix.
unpacked="$stage/unpacked"
python3 -m zipfile -e "$dist/halvek-$version-windows-x86_64.zip" "$unpacked"
answer="$(WINEPREFIX="$PWD/$win/wineprefix" WINEDEBUG=-all \
  wine "$unpacked/halvek-$version-windows/halvek.exe" --version 2>/dev/null | tr -d '\r')"
[ "$answer" = "halvek $version" ] || { echo "the zipped halvek.exe said '$answer'" >&2; exit 1; }

if [ -f "$web/site/halvek.wasm" ]; then
  cp -r "$web/site" "$stage/halvek-$version-web"
  (cd "$stage" && python3 -m zipfile -c "$OLDPWD/$dist/halvek-$version-web.zip" "halvek-$version-web")
fi

(cd "$dist" && for f in *; do sha256sum "$f" >"$f.sha256"; done)
ls -1 "$dist"
