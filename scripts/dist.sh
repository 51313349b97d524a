#!/usr/bin/env bash
# Gathers one download per platform into build/dist/, each with a SHA-256
# sum file, and checks what a packager would: the .deb (lintian: no error,
# no warning), the installed AppStream metainfo (appstreamcli) and man page
# (man -l), that the shipped Linux game is hardened and that the tarball
# needs nothing newer than its README says, and that the Windows zip's
# halvek.exe starts under Wine. The Linux downloads come from release builds
# it makes itself: the .deb from the one the README's cpack uses, the
# tarball from a portable one beside it.
#   scripts/dist.sh [release build] [windows build] [web build]
#   defaults: build/release build/win build/web (a missing web build is left out)
# Every file time is SOURCE_DATE_EPOCH (default: the last commit's), so the
# same sources give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dist
release="${1:-build/release}" win="${2:-build/win}" web="${3:-build/web}"
portable="$release-portable"
dist=build/dist

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null ||
    date -u -d "$(sed -n 's/^set(HALVEK_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt) 12:00" +%s)"
fi
export SOURCE_DATE_EPOCH

for build in "$release" "$portable"; do
  extra=()
  [ "$build" = "$portable" ] && extra=(-DHALVEK_PORTABLE=ON)
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DHALVEK_TESTS=OFF -DHALVEK_BENCH=OFF \
    "${extra[@]}" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
done
version="$(sed -n 's/.*kVersion = "\(.*\)";/\1/p' "$release/generated/halvek_version.h")"
[ -n "$version" ] || { echo "no version in $release" >&2; exit 1; }
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

fail() { echo "dist: $*" >&2; exit 1; }
# What Debian's hardening gives: PIE, relocations read-only and bound at
# start-up, a stack protector and fortified libc calls.
check_hardened() {
  local dynamic symbols
  dynamic="$(readelf -d "$1")" symbols="$(readelf --dyn-syms -W "$1")"
  readelf -h "$1" | grep -q 'Type: *DYN' && grep -q 'Flags:.* PIE' <<<"$dynamic" ||
    fail "$1 is no PIE"
  readelf -lW "$1" | grep -q GNU_RELRO || fail "$1 has no RELRO"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$1 is not bound at start-up (-z now)"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$1 has no stack protector"
  grep -qE ' __[a-z]+_chk(@|$)' <<<"$symbols" || fail "$1 calls no fortified function"
}
# The newest version of a symbol set ($2: GLIBC or GLIBCXX) that the files need.
newest_needed() {
  local set=$1 f
  shift
  for f in "$@"; do objdump -T "$f"; done | grep -oE "\(${set}_[0-9.]+\)" | tr -d '()' |
    sed "s/^${set}_//" | sort -uV | tail -1
}
# A zip of folder $2 of $1, its members sorted and all of one time.
zip_folder() {
  python3 - "$@" <<'EOF'
import os, sys, time, zipfile
top, folder, out = sys.argv[1:]
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for base, dirs, files in os.walk(os.path.join(top, folder)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            info = zipfile.ZipInfo(os.path.relpath(path, top), stamp)
            info.external_attr = (0o755 if os.access(path, os.X_OK) else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
EOF
}
tar_folder() {
  tar -C "$1" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --format=gnu -cf - "$2" | gzip -9n >"$3"
}

# The .deb, as the README's cpack makes it, and the game and metainfo it installs.
(cd "$release" && cpack -G DEB >/dev/null)
deb="halvek_${version}_amd64.deb"
cp "$release/$deb" "$dist/"
lintian --fail-on error,warning "$dist/$deb"
dpkg-deb -x "$dist/$deb" "$stage/deb"
[ -x "$stage/deb/usr/games/halvek" ] || fail "the .deb has no /usr/games/halvek"
grep -qx 'Exec=/usr/games/halvek' "$stage/deb/usr/share/applications/halvek.desktop" ||
  fail "the .deb's menu entry does not start /usr/games/halvek"
[ ! -e "$stage/deb/usr/share/lintian" ] || fail "the .deb carries lintian overrides"
check_hardened "$stage/deb/usr/games/halvek"
appstreamcli validate --no-net "$stage"/deb/usr/share/metainfo/*.metainfo.xml
man -l "$stage/deb/usr/share/man/man6/halvek.6.gz" >/dev/null
# One release date in all three texts, with the changelog's weekday right.
released="$(sed -n 's/.*<release version="[^"]*" date="\([^"]*\)".*/\1/p' \
  "$stage"/deb/usr/share/metainfo/*.metainfo.xml)"
zcat "$stage/deb/usr/share/man/man6/halvek.6.gz" | head -1 | grep -q "^\.TH HALVEK 6 $released " ||
  fail "the man page's date is not $released"
[ "$(zcat "$stage/deb/usr/share/doc/halvek/changelog.gz" | sed -n 's/^ -- .*>  //p')" = \
  "$(date -u -R -d "$released 12:00")" ] || fail "the changelog's date is not $released"

# The Linux tarball: the portable game's install tree, stripped, with every
# library it loads in lib/ but glibc's, the C++ runtime's and expat's (every
# system has them, and Debian 12's C++ runtime and expat want its own glibc),
# each with its Debian package's copyright file.
tree="$stage/halvek-$version"
DESTDIR="$tree" cmake --install "$portable" --prefix / --strip >/dev/null
mkdir -p "$tree/lib" "$tree/share/doc/halvek/libraries"
system_libs='^(ld-linux-x86-64|libc|libm|libdl|libpthread|librt|libresolv|libutil|libstdc\+\+|libgcc_s|libexpat)\.so'
ldd "$tree/bin/halvek" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort |
  while read -r lib; do
    grep -qE "$system_libs" <<<"$(basename "$lib")" && continue
    cp -L "$lib" "$tree/lib/"
    # By name, since with a merged /usr dpkg knows a library under /lib or /usr/lib.
    pkg="$(dpkg -S "*/$(basename "$(readlink -f "$lib")")" | head -1 | cut -d: -f1)"
    cp "/usr/share/doc/$pkg/copyright" "$tree/share/doc/halvek/libraries/$pkg.copyright"
    echo "$(basename "$lib") $pkg $(dpkg-query -W -f='${Version}' "$pkg")"
  done >"$tree/share/doc/halvek/libraries/LIST"
chmod 644 "$tree"/lib/*
# A library's own RUNPATH hides the game's RPATH from its dependencies
# (libpulse's names pulseaudio/ for libpulsecommon), so it points at lib/.
for lib in "$tree"/lib/*; do
  if readelf -d "$lib" | grep -qE '\((RUNPATH|RPATH)\)'; then patchelf --set-rpath '$ORIGIN' "$lib"; fi
done
sed "s/@VERSION@/$version/" packaging/README.tarball >"$tree/README"
check_hardened "$tree/bin/halvek"
# Each library that the game or lib/ needs is in lib/ or the system's.
for f in "$tree/bin/halvek" "$tree"/lib/*; do
  for needed in $(readelf -d "$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [ -e "$tree/lib/$needed" ] || grep -qE "$system_libs" <<<"$needed" ||
      fail "$(basename "$f") needs $needed, which the tarball lacks"
  done
done
glibc="$(newest_needed GLIBC "$tree/bin/halvek" "$tree"/lib/*)"
glibcxx="$(newest_needed GLIBCXX "$tree/bin/halvek" "$tree"/lib/*)"
# Ubuntu 22.04's glibc and GCC 11's C++ runtime, as the README promises.
# That holds for a tarball made on Debian 12 (glibc 2.36); one made on a
# newer system takes that system's glibc, which is said, not refused: it is
# fine to test with, and releases are made on Debian 12.
floor_broken() {
  if [ "$(printf '%s\n' "$(getconf GNU_LIBC_VERSION | cut -d' ' -f2)" 2.36 | sort -V | tail -1)" = 2.36 ]; then
    fail "$1"
  fi
  echo "dist: note: $1, as it was made on a system newer than Debian 12" >&2
}
[ "$(printf '%s\n' "$glibc" 2.35 | sort -V | tail -1)" = 2.35 ] ||
  floor_broken "the tarball needs glibc $glibc"
[ "$(printf '%s\n' "$glibcxx" 3.4.29 | sort -V | tail -1)" = 3.4.29 ] ||
  floor_broken "the tarball needs the C++ runtime's GLIBCXX_$glibcxx"
tar_folder "$stage" "halvek-$version" "$dist/halvek-$version-linux-x86_64.tar.gz"
# Unpacked elsewhere, the game and its libraries load what is in its lib/,
# not the system's copies, and it starts.
tar -C "$stage" -xzf "$dist/halvek-$version-linux-x86_64.tar.gz" --one-top-level=untarred
untarred="$stage/untarred/halvek-$version"
ldd "$untarred/bin/halvek" | awk '$2 == "=>" { print $1, $3 }' | while read -r name path; do
  [ ! -e "$untarred/lib/$name" ] || [ "$path" -ef "$untarred/lib/$name" ] ||
    fail "the tarball's game takes $path, not its own lib/$name"
done
[ "$("$untarred/bin/halvek" --version)" = "halvek $version" ] || fail "the tarball's game does not start"

# Windows: the executable without its debug information, and the texts.
windir="$stage/halvek-$version-windows"
mkdir -p "$windir"
x86_64-w64-mingw32-strip -o "$windir/halvek.exe" "$win/halvek.exe"
# Plain text that Notepad opens: CRLF line ends and the names Windows knows.
sed 's/\r*$/\r/' README.md >"$windir/README.txt"
sed 's/\r*$/\r/' LICENSE >"$windir/LICENSE.txt"
zip_folder "$stage" "halvek-$version-windows" "$dist/halvek-$version-windows-x86_64.zip"
# The zip's own halvek.exe, unpacked, under the Windows build's Wine prefix.
unpacked="$stage/unpacked"
python3 -m zipfile -e "$dist/halvek-$version-windows-x86_64.zip" "$unpacked"
answer="$(WINEPREFIX="$PWD/$win/wineprefix" WINEDEBUG=-all \
  wine "$unpacked/halvek-$version-windows/halvek.exe" --version 2>/dev/null | tr -d '\r')"
[ "$answer" = "halvek $version" ] || { echo "the zipped halvek.exe said '$answer'" >&2; exit 1; }
for text in README.txt LICENSE.txt; do
  file="$unpacked/halvek-$version-windows/$text"
  [ -s "$file" ] && [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] ||
    { echo "the zip's $text is missing or not CRLF throughout" >&2; exit 1; }
done

if [ -f "$web/site/halvek.wasm" ]; then
  cp -r "$web/site" "$stage/halvek-$version-web"
  zip_folder "$stage" "halvek-$version-web" "$dist/halvek-$version-web.zip"
fi

(cd "$dist" && for f in *; do sha256sum "$f" >"$f.sha256"; done)
ls -1 "$dist"
