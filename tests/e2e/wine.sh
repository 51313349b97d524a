#!/usr/bin/env bash
# halvek.exe under Wine on a private X server: the splash (960 x 540, centred,
# picture and title) comes first, then the game window, centred with a
# 1024 x 768 client area; inside that client area the title screen and the hub
# are the golden frames pixel for pixel (only the frame Wine draws around it
# differs from the Linux window, and on the title the blinking prompt and the
# pulsing credit line are left out, as they never hold still); Escape ends the
# game with exit code 0. Wine's audio drivers are switched off, so the game
# runs on the null device, silent.
#
# CTest passes <halvek> <builddir>. A Linux build has no halvek.exe: then
# HALVEK_WINE_BUILD names a Windows build directory (scripts/build-win.sh), or
# the script is skipped (77). When the X server cannot give the game the
# keyboard, the keyboard steps are skipped (77) rather than failed. First of
# all, without a display the game says so in one line and exits with 1.
set -u

exe="${1:?usage: $0 halvek[.exe] [build-dir]}"
build="${2:-$(dirname "$exe")}"
if [[ "$exe" != *.exe ]]; then
  if [ -z "${HALVEK_WINE_BUILD:-}" ]; then
    echo "SKIP: not a Windows build (set HALVEK_WINE_BUILD to a Windows build directory)"
    exit 77
  fi
  build="$HALVEK_WINE_BUILD"
  exe="$build/halvek.exe"
fi
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
golden="$source_dir/tests/golden"

TMP="$(mktemp -d)"
XVFB_PID=""
GAME_PID=""
GAME_STATUS=""

cleanup() {
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
    kill -KILL "$GAME_PID" 2>/dev/null || true
  fi
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$TMP"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -s "$TMP/game.err" ] && { echo "--- game stderr:" >&2; tail -n 20 "$TMP/game.err" >&2; }
  [ -f "$TMP/shot.png" ] && cp "$TMP/shot.png" "${E2E_KEEP:-/tmp}/halvek-wine-fail.png" 2>/dev/null &&
    echo "last screenshot: ${E2E_KEEP:-/tmp}/halvek-wine-fail.png" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}

[ -f "$exe" ] || skip "$exe is not built"
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
for t in wine wineboot wineserver Xvfb xdotool xwininfo import convert compare; do
  command -v "$t" >/dev/null 2>&1 || skip "$t is not installed"
done

# poll SECONDS COMMAND...: every 50 ms until COMMAND succeeds.
poll() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

start_xvfb() {
  local n
  for n in $(seq $((500 + $$ % 200)) $((540 + $$ % 200))); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    if poll 10 test -S "/tmp/.X11-unix/X$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  fail "could not start Xvfb"
}

# A prefix of its own: Wine's server remembers the X screen it first met, and
# the unit tests run on another one.
prepare_prefix() {
  export WINEPREFIX="$(cd "$build" && pwd)/wineprefix-e2e" WINEDEBUG=-all
  # No Mono or Gecko downloads; no ALSA, PulseAudio or OSS: the null device.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
  unset ALSA_CONFIG_PATH
  [ -e "$WINEPREFIX/.halvek-ready" ] && return 0
  timeout 120 wineboot -i >/dev/null 2>&1
  # There is no window manager: Wine must not wait for one to map windows.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "cannot set up the Wine prefix $WINEPREFIX"
  wineserver -w
  touch "$WINEPREFIX/.halvek-ready"
}

# find_window NAME_REGEX: sets WINDOW to the first viewable window so named.
find_window() {
  WINDOW="$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)"
  [ -n "$WINDOW" ]
}
# geometry WINDOW: sets GX GY GW GH (the X window, Wine's frame included).
geometry() {
  GX="" GY="" GW="" GH=""
  read -r GX GY GW GH < <(timeout 5 xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^  Width:/ { w = $NF } /^  Height:/ { h = $NF }
    END { if (h != "") print x, y, w, h }')
  [ -n "$GH" ]
}
shot() { timeout 10 import -window "$1" "png:$TMP/shot.png" 2>/dev/null; }
# Pixels of the last shot's region WxH+X+Y within 8% of COLOUR.
count_colour() {
  convert "$TMP/shot.png" -crop "$1" +repage -fuzz 8% -fill white -opaque "$2" \
    -fill black +opaque white -format '%[fx:round(mean*w*h)]' info: 2>/dev/null
}
# The parts of a screen that move with the clock, blacked out before a
# comparison: on the title the blinking prompt and the pulsing credit line.
masks() {
  case "$1" in
    title) echo "rectangle 0,410 1023,457 rectangle 0,700 1023,745" ;;
    *) echo "" ;;
  esac
}
blacken() {  # IN OUT SCREEN
  local draw=() r
  read -ra r <<<"$(masks "$3")"
  for ((i = 0; i < ${#r[@]}; i += 3)); do draw+=(-draw "${r[i]} ${r[i + 1]} ${r[i + 2]}"); done
  convert "$1" -fill black "${draw[@]}" "png24:$2" 2>/dev/null
}
# Differing pixels between the game's client area in the last shot and a
# golden frame, outside the moving parts.
differs_from() {
  [ -f "$TMP/golden-$1.png" ] || blacken "$golden/$1.png" "$TMP/golden-$1.png" "$1"
  convert "$TMP/shot.png" -crop "1024x768+$BORDER+$TOP" +repage "png24:$TMP/client.png" \
    2>/dev/null && blacken "$TMP/client.png" "$TMP/client.png" "$1" &&
    compare -metric AE "$TMP/client.png" "$TMP/golden-$1.png" null: 2>&1 >/dev/null |
    cut -d' ' -f1
}
client_matches() {
  shot "$WINDOW" || return 1
  [ "$(differs_from "$1")" = 0 ]
}
game_exited() {
  kill -0 "$GAME_PID" 2>/dev/null && return 1
  wait "$GAME_PID"
  GAME_STATUS=$?
  GAME_PID=""
}
press() {
  timeout 5 xdotool keydown "$1" 2>/dev/null
  sleep 0.2
  timeout 5 xdotool keyup "$1" 2>/dev/null
}
give_focus() {
  timeout 5 xdotool windowactivate "$WINDOW" >/dev/null 2>&1 ||
    timeout 5 xdotool windowfocus "$WINDOW" >/dev/null 2>&1
  sleep 0.2
}

start_xvfb
prepare_prefix

# Without any display: one line that says so (as on Linux) and exit code 1.
# The server started for it would keep the missing display, so it goes.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 wine "$exe" >"$TMP/game.out" 2>"$TMP/game.err" ||
  status=$?
wineserver -k >/dev/null 2>&1
wineserver -w
[ "$status" = 1 ] || fail "exit code $status without a display, wanted 1"
said="$(tr -d '\r' <"$TMP/game.err" | grep 'halvek:')"
[ "$said" = "halvek: cannot open a window: no display" ] ||
  fail "without a display the game said: $(cat "$TMP/game.err")"
echo "no display: $said"

(cd "$(dirname "$exe")" && exec wine "$exe") >"$TMP/game.out" 2>"$TMP/game.err" &
GAME_PID=$!

# The splash: a borderless 960 x 540 popup in the middle of the screen, the
# picture over most of it and the title line in cyan near its bottom.
poll 30 find_window '^Starting HALVEK$' || fail "no splash window appeared"
poll 5 geometry "$WINDOW" || fail "cannot read the splash window's geometry"
[ "$GW" = 960 ] && [ "$GH" = 540 ] || fail "splash is ${GW}x$GH, wanted 960x540"
[ "$GX" = 480 ] && [ "$GY" = 330 ] || fail "splash at +$GX+$GY, wanted +480+330"
splash_drawn() {
  shot "$WINDOW" || return 1
  [ "$(count_colour 920x36+20+489 '#5AF5FF')" -gt 30 ] &&
    [ "$(convert "$TMP/shot.png" -crop 960x480+0+0 -format '%[fx:mean>0.02]' info:)" = 1 ]
}
poll 5 splash_drawn || fail "the splash shows no picture or no title"
[ -n "${HALVEK_DOCS_DIR:-}" ] && cp "$TMP/shot.png" "$HALVEK_DOCS_DIR/splash-wine.png"

# The game window once the splash has timed out: centred, and the client
# area of 1024 x 768 sits inside the frame Wine draws (borders left, right
# and below of equal width, the caption above).
poll 15 find_window '^HALVEK' || fail "no game window captioned HALVEK after the splash"
game_window="$WINDOW"
find_window '^Starting HALVEK$' && fail "the splash is still up beside the game window"
WINDOW="$game_window"
poll 5 geometry "$WINDOW" || fail "cannot read the game window's geometry"
BORDER=$(((GW - 1024) / 2))
TOP=$((GH - 768 - BORDER))
[ "$BORDER" -ge 0 ] && [ "$TOP" -ge "$BORDER" ] && [ $((GW - 2 * BORDER)) = 1024 ] ||
  fail "window ${GW}x$GH cannot hold a 1024x768 client area"
[ $((GX - (1920 - GW) / 2)) -le 1 ] && [ $(((1200 - GH) / 2 - GY)) -le 1 ] ||
  fail "window at +$GX+$GY is not centred on the 1920x1200 screen"

# The title screen, exactly but for the prompt and the credit line.
poll 15 client_matches title ||
  fail "the title screen never matched tests/golden/title.png ($(differs_from title) pixels differ)"
echo "title screen matches the golden frame"

# Enter starts a game: the hub, exactly, in the phase where sector 0 is
# yellow. A key that never arrives leaves the title up: then the focus is
# asked for again, and in the end the rest is skipped, not failed.
in_hub=0
for attempt in 1 2 3; do
  give_focus
  press Return
  if poll 4 client_matches hub; then
    in_hub=1
    break
  fi
  shot "$WINDOW"
  left=$(differs_from title)
  [ "${left:-0}" -lt 20000 ] || fail "Enter left the title, but the hub never matched tests/golden/hub.png ($(differs_from hub) pixels differ)"
done
[ "$in_hub" = 1 ] || skip "the game window never got the keyboard under Wine"
echo "hub matches the golden frame"

timeout 5 xdotool keydown Escape 2>/dev/null
poll 10 game_exited || fail "the game did not quit on Escape"
timeout 5 xdotool keyup Escape 2>/dev/null
[ "$GAME_STATUS" = 0 ] || fail "the game exited with $GAME_STATUS after Escape"
grep -qi "halvek:" "$TMP/game.err" && fail "the game reported a problem: $(grep -i halvek: "$TMP/game.err")"
echo "wine ok"
