#!/usr/bin/env bash
# halvek.exe under Wine on a private X server, played as a player would:
# - without a display the game says so in one line and exits with 1;
# - with its splash picture damaged it says so in one line, shows the splash
#   black but for the title, and starts all the same;
# - the splash (960 x 540, centred, picture and title) comes first, then the
#   game window, centred with a 1024 x 768 client area, which gets the
#   keyboard by itself; inside that client area the title screen and the hub
#   are the golden frames pixel for pixel (only the frame Wine draws around it
#   differs from the Linux window, and on the title the blinking prompt and
#   the pulsing credit line are left out, as they never hold still);
#   Alt+Enter and F11 each go borderless over the whole screen and back to
#   that window, and the Return of Alt+Enter does not start a game; Escape
#   ends the game with exit code 0;
# - Escape held on the splash until the game window has been up for 300 ms
#   closes only the splash: the game stays on its title screen until Escape
#   is pressed again;
# - Escape or Enter that closes another program's message box over the game
#   neither quits the game nor starts one; of two games, Escape quits only
#   the one that has the keyboard;
# - Alt+F4 on the splash ends the program with exit code 0 and no game;
# - `/?` is `--help`, and help that cannot be written exits 1;
# - on a 1366 x 768 screen the game window's frame lies within the screen,
#   its client area 4:3 within a pixel.
# Wine's audio drivers are switched off, so the game runs on the null device,
# silent.
#
# CTest passes <halvek> <builddir>. A Linux build has no halvek.exe: then
# HALVEK_WINE_BUILD names a Windows build directory (scripts/build-win.sh), or
# the script is skipped (77).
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
source "$(dirname "$0")/lib.sh.inc" "$exe" "$build"
# Wine's server goes before the X server it talks to.
trap 'wineserver_stop; e2e_cleanup' EXIT
wineserver_stop() { [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1; }
FAIL_SHOT="$E2E_TMP/shot.png"

[ -f "$exe" ] || skip "$exe is not built"
exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
need_tools wine wineboot wineserver Xvfb xdotool xwininfo import convert compare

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

# geometry WINDOW: sets GX GY GW GH (the X window, Wine's frame included).
geometry() {
  GX="" GY="" GW="" GH=""
  read -r GX GY GW GH < <(timeout 5 xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^  Width:/ { w = $NF } /^  Height:/ { h = $NF }
    END { if (h != "") print x, y, w, h }')
  [ -n "$GH" ]
}
shot() { screenshot "$1" "$E2E_TMP/shot.png"; }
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
  [ -f "$E2E_TMP/golden-$1.png" ] || blacken "$golden/$1.png" "$E2E_TMP/golden-$1.png" "$1"
  convert "$E2E_TMP/shot.png" -crop "1024x768+$BORDER+$TOP" +repage "png24:$E2E_TMP/client.png" \
    2>/dev/null && blacken "$E2E_TMP/client.png" "$E2E_TMP/client.png" "$1" &&
    compare -metric AE "$E2E_TMP/client.png" "$E2E_TMP/golden-$1.png" null: 2>&1 >/dev/null |
    cut -d' ' -f1
}
client_matches() {
  shot "$WINDOW" || return 1
  [ "$(differs_from "$1")" = 0 ]
}
# press KEY...: the keys down in that order, held 200 ms, up in reverse.
press() {
  local up=() k
  timeout 5 xdotool keydown "$@" 2>/dev/null
  sleep 0.2
  for k in "$@"; do up=("$k" "${up[@]}"); done
  timeout 5 xdotool keyup "${up[@]}" 2>/dev/null
}
# has_keyboard WINDOW_ID: the X keyboard focus is on it. Nothing here hands
# the focus out: the game must take it itself.
has_keyboard() { [ "$(timeout 5 xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# at "X Y W H": WINDOW has exactly that geometry.
at() { geometry "$WINDOW" && [ "$GX $GY $GW $GH" = "$1" ]; }
# start_wine_game EXE [ARGS...]: runs it from its own folder, as Explorer would.
start_wine_game() {
  (cd "$(dirname "$1")" && exec wine "$@") >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" &
  GAME_PID=$!
}
# Ends the game and whatever Wine runs for it.
stop_game() {
  wineserver -k >/dev/null 2>&1
  wineserver -w
  [ -n "$GAME_PID" ] && wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
}
# The game window once the splash has gone: sets WINDOW, its geometry, and
# BORDER and TOP, where a 1024 x 768 client area starts inside the frame.
find_wine_window() {
  find_game_window
  local game="$WINDOW_ID"
  splash_shown && fail "the splash is still up beside the game window"
  WINDOW="$game"
  poll 5 geometry "$WINDOW" || fail "cannot read the game window's geometry"
  BORDER=$(((GW - 1024) / 2))
  TOP=$((GH - 768 - BORDER))
}

start_xvfb 1920x1200x24
prepare_prefix

# Without any display: one line that says so (as on Linux) and exit code 1.
# The server started for it would keep the missing display, so it goes.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 wine "$exe" >"$E2E_TMP/game.out" 2>"$E2E_TMP/game.err" ||
  status=$?
stop_game
[ "$status" = 1 ] || fail "exit code $status without a display, wanted 1"
said="$(tr -d '\r' <"$E2E_TMP/game.err" | grep 'halvek:')"
[ "$said" = "halvek: cannot open a window: no display" ] ||
  fail "without a display the game said: $(cat "$E2E_TMP/game.err")"
echo "no display: $said"

# A copy of the program whose splash picture is damaged (no longer a PNG).
mkdir -p "$E2E_TMP/damaged"
if command -v python3 >/dev/null && python3 - "$exe" "$E2E_TMP/damaged/halvek.exe" <<'EOF'; then
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"\x89PNG\r\n\x1a\n")
while at >= 0 and struct.unpack(">II", data[at + 16:at + 24]) != (960, 540):
    at = data.find(b"\x89PNG\r\n\x1a\n", at + 8)
if at < 0:
    sys.exit(1)
data[at:at + 8] = bytes(8)
open(sys.argv[2], "wb").write(data)
EOF
  start_wine_game "$E2E_TMP/damaged/halvek.exe"
  poll 30 splash_shown || fail "the damaged program showed no splash"
  expected="halvek: cannot show splash picture built-in SPLASH_IMG: not a PNG picture"
  poll 5 grep -qF "$expected" "$E2E_TMP/game.err" || fail "the damaged program did not say: $expected"
  damaged_splash() {
    shot "$SPLASH_ID" || return 1
    splash_title_shown "$E2E_TMP/shot.png" &&
      [ "$(convert "$E2E_TMP/shot.png" -crop 960x480+0+0 -format '%[fx:maxima==0]' info:)" = 1 ]
  }
  poll 5 damaged_splash || fail "the damaged program's splash is not black apart from its title"
  find_wine_window
  stop_game
  echo "damaged picture: $expected"
else
  echo "no python3 or no built-in splash picture: the damaged-picture run is left out"
fi

start_wine_game "$exe"

# The splash: a borderless 960 x 540 popup in the middle of the screen, the
# picture over most of it and the title line in cyan near its bottom.
poll 30 splash_shown || fail "no splash window appeared"
poll 5 geometry "$SPLASH_ID" || fail "cannot read the splash window's geometry"
[ "$GW" = 960 ] && [ "$GH" = 540 ] || fail "splash is ${GW}x$GH, wanted 960x540"
[ "$GX" = 480 ] && [ "$GY" = 330 ] || fail "splash at +$GX+$GY, wanted +480+330"
splash_drawn() {
  shot "$SPLASH_ID" || return 1
  splash_title_shown "$E2E_TMP/shot.png" &&
    [ "$(convert "$E2E_TMP/shot.png" -crop 960x480+0+0 -format '%[fx:mean>0.02]' info:)" = 1 ]
}
poll 5 splash_drawn || fail "the splash shows no picture or no title"
[ -n "${HALVEK_DOCS_DIR:-}" ] && cp "$E2E_TMP/shot.png" "$HALVEK_DOCS_DIR/splash-wine.png"

# The game window once the splash has timed out: centred, and the client
# area of 1024 x 768 sits inside the frame Wine draws (borders left, right
# and below of equal width, the caption above). It has the keyboard.
find_wine_window
[ "$BORDER" -ge 0 ] && [ "$TOP" -ge "$BORDER" ] && [ $((GW - 2 * BORDER)) = 1024 ] ||
  fail "window ${GW}x$GH cannot hold a 1024x768 client area"
[ $((GX - (1920 - GW) / 2)) -le 1 ] && [ $(((1200 - GH) / 2 - GY)) -le 1 ] ||
  fail "window at +$GX+$GY is not centred on the 1920x1200 screen"
poll 10 has_keyboard "$WINDOW" ||
  fail "the game window never got the keyboard (it is on $(xdotool getwindowfocus 2>&1))"

# The title screen, exactly but for the prompt and the credit line.
poll 15 client_matches title ||
  fail "the title screen never matched tests/golden/title.png ($(differs_from title) pixels differ)"
echo "title screen matches the golden frame"

# Fullscreen: the window covers the screen without a frame, the playfield
# scaled to 1600 x 1200 between two black bars of 160; then back to the
# window as it was. On the title a Return that reached the game would start
# one, so the title is still there afterwards.
windowed="$GX $GY $GW $GH"
fullscreen_drawn() {
  shot "$WINDOW" || return 1
  [ "$(convert "$E2E_TMP/shot.png" -crop 160x1200+0+0 -format '%[fx:maxima==0]' info:)" = 1 ] &&
    [ "$(convert "$E2E_TMP/shot.png" -crop 160x1200+1760+0 -format '%[fx:maxima==0]' info:)" = 1 ] &&
    [ "$(convert "$E2E_TMP/shot.png" -crop 1600x1200+160+0 -format '%[fx:mean>0.01]' info:)" = 1 ]
}
for keys in "alt Return" F11; do
  press $keys
  poll 10 at "0 0 1920 1200" ||
    fail "$keys: the window is ${GW}x$GH+$GX+$GY, not over the whole 1920x1200 screen"
  poll 5 fullscreen_drawn || fail "$keys: fullscreen does not show the playfield between black bars"
  press $keys
  poll 10 at "$windowed" || fail "$keys again: the window is at $GX $GY $GW $GH, not $windowed"
  poll 10 client_matches title ||
    fail "after $keys the title screen is gone ($(differs_from title) pixels differ from title.png)"
  echo "$keys: fullscreen and back, the title still up"
done

# Enter starts a game: the hub, exactly, in the phase where sector 0 is
# yellow.
press Return
poll 5 client_matches hub ||
  fail "Enter did not bring up tests/golden/hub.png ($(differs_from hub) pixels differ)"
echo "hub matches the golden frame"

timeout 5 xdotool keydown Escape 2>/dev/null
poll 10 game_exited || fail "the game did not quit on Escape"
timeout 5 xdotool keyup Escape 2>/dev/null
[ "$GAME_STATUS" = 0 ] || fail "the game exited with $GAME_STATUS after Escape"
grep -qi "halvek:" "$E2E_TMP/game.err" && fail "the game reported a problem: $(grep -i halvek: "$E2E_TMP/game.err")"

# Escape held from the splash until the game window has been up for 300 ms.
# The splash closes by itself after 3 s; a run in which Escape could not be
# pressed well before that is tried again.
pressed=0
for _ in 1 2 3 4 5; do
  start_wine_game "$exe"
  poll 30 splash_shown || fail "no splash window appeared"
  found="$(now_ms)"
  poll 5 has_keyboard "$SPLASH_ID" || fail "the splash never got the keyboard"
  if [ $(($(now_ms) - found)) -lt 1500 ]; then
    timeout 5 xdotool keydown Escape 2>/dev/null
    pressed=1
    break
  fi
  stop_game
done
[ "$pressed" = 1 ] || fail "five times the splash took more than 1.5 s to get the keyboard"
quit_by_escape() {
  game_exited && fail "Escape held over the splash quit the game (exit code $GAME_STATUS)"
}
poll 15 game_window_shown || { quit_by_escape; fail "no game window after Escape on the splash"; }
find_wine_window
poll 10 has_keyboard "$WINDOW" || fail "with Escape held, the game window never got the keyboard"
sleep 0.3
timeout 5 xdotool keyup Escape 2>/dev/null
poll 15 client_matches title || {
  quit_by_escape
  fail "after Escape held over the splash the title never matched ($(differs_from title) pixels differ)"
}
sleep 0.5
quit_by_escape
press Escape
poll 10 game_exited || fail "the game did not quit on Escape pressed again"
[ "$GAME_STATUS" = 0 ] || fail "the game exited with $GAME_STATUS after Escape"
echo "Escape held over the splash: the game stayed on its title screen"

# The command line: `/?` answers as --help does; help written to a full
# disk exits 1 and says nothing more.
status=0
(cd "$(dirname "$exe")" && timeout 60 wine "$exe" "/?") >"$E2E_TMP/help.out" 2>/dev/null || status=$?
[ "$status" = 0 ] && grep -q '^Usage: halvek' "$E2E_TMP/help.out" ||
  fail "/? exited $status and wrote: $(head -c 300 "$E2E_TMP/help.out")"
status=0
(cd "$(dirname "$exe")" && timeout 60 wine "$exe" --help) >/dev/full 2>"$E2E_TMP/help.err" || status=$?
[ "$status" = 1 ] || fail "--help into a full disk exited $status, wanted 1"
! grep -q 'halvek' "$E2E_TMP/help.err" || fail "--help into a full disk said: $(cat "$E2E_TMP/help.err")"
echo "command line: /? is the help; a failed write of it exits 1"

# Alt+F4 on the splash closes it from outside: the program ends there.
start_wine_game "$exe"
poll 30 splash_shown || fail "no splash window appeared"
poll 5 has_keyboard "$SPLASH_ID" || fail "the splash never got the keyboard"
press alt F4
poll 10 game_exited || fail "Alt+F4 on the splash did not end the program"
[ "$GAME_STATUS" = 0 ] || fail "Alt+F4 on the splash: exit code $GAME_STATUS, wanted 0"
echo "Alt+F4 on the splash ends the program with exit code 0"

# Another program's message box over the game (halvek.exe --version started
# without a console shows one), closed with Escape or Enter: the key is
# still down when the game has the keyboard again, and must do nothing.
box_shown() {
  BOX_ID="$(xdotool search --onlyvisible --name '^HALVEK$' 2>/dev/null | head -n 1)"
  [ -n "$BOX_ID" ]
}
box_gone() { ! box_shown; }
start_wine_game "$exe" --no-splash
find_wine_window
poll 10 has_keyboard "$WINDOW" || fail "the game window never got the keyboard"
for key in Escape Return; do
  (cd "$(dirname "$exe")" && wine start /unix "$exe" --version) >/dev/null 2>&1
  poll 30 box_shown || fail "no message box from halvek.exe --version without a console"
  poll 10 has_keyboard "$BOX_ID" || fail "the message box never got the keyboard"
  timeout 5 xdotool keydown "$key" 2>/dev/null
  poll 10 box_gone || fail "$key did not close the message box"
  poll 10 has_keyboard "$WINDOW" || true
  sleep 0.3
  timeout 5 xdotool keyup "$key" 2>/dev/null
  sleep 0.3
  game_exited && fail "$key that closed another program's message box quit the game"
  poll 10 client_matches title ||
    fail "$key that closed another program's message box left the title ($(differs_from title) pixels differ)"
  echo "$key on another program's message box: the game stays on its title screen"
done

# Two games: Escape in the one with the keyboard quits that one only, though
# the other gets the keyboard while Escape is still down.
first_pid="$GAME_PID" first_window="$WINDOW"
(cd "$(dirname "$exe")" && exec wine "$exe" --no-splash) >"$E2E_TMP/second.out" 2>&1 &
second_pid=$!
second_shown() {
  SECOND="$(xdotool search --onlyvisible --name '^HALVEK - ' 2>/dev/null | grep -vx "$first_window" | head -n 1)"
  [ -n "$SECOND" ]
}
poll 30 second_shown || fail "the second game opened no window"
poll 10 has_keyboard "$SECOND" || fail "the second game never got the keyboard"
timeout 5 xdotool keydown Escape 2>/dev/null
second_exited() { ! kill -0 "$second_pid" 2>/dev/null; }
poll 10 second_exited || fail "Escape did not quit the second game"
poll 10 has_keyboard "$first_window" || true
sleep 0.3
timeout 5 xdotool keyup Escape 2>/dev/null
sleep 0.3
game_exited && fail "Escape in the second game quit the first one too"
xdotool windowfocus "$first_window" 2>/dev/null || true
poll 10 has_keyboard "$first_window" || fail "the first game never got the keyboard back"
press Escape
poll 10 game_exited || fail "the first game did not quit on its own Escape"
[ "$GAME_STATUS" = 0 ] || fail "the first game exited with $GAME_STATUS after Escape"
echo "two games: Escape quits only the one that has the keyboard"

# A 1366 x 768 screen, with an X server and so a Wine server of its own: the
# splash is clicked away, and the game window's frame lies within the screen
# with the largest 4:3 client area that fits (the frame as measured above).
stop_game
stop_display
start_xvfb 1366x768x24
start_wine_game "$exe"
poll 30 splash_shown || fail "no splash window appeared on the 1366x768 screen"
timeout 5 xdotool mousemove 683 384 click 1 2>/dev/null
poll 15 game_window_shown || fail "no game window on the 1366x768 screen"
WINDOW="$WINDOW_ID"
poll 5 geometry "$WINDOW" || fail "cannot read the game window's geometry"
[ "$GX" -ge 0 ] && [ "$GY" -ge 0 ] && [ $((GX + GW)) -le 1366 ] && [ $((GY + GH)) -le 768 ] ||
  fail "on a 1366x768 screen the game window is ${GW}x$GH+$GX+$GY, not within it"
client_w=$((GW - 2 * BORDER)) client_h=$((GH - TOP - BORDER))
off=$((client_w * 3 - client_h * 4))
[ "${off#-}" -le 3 ] || fail "on a 1366x768 screen the client area is ${client_w}x$client_h, not 4:3"
echo "1366x768 screen: the game window is ${GW}x$GH+$GX+$GY, its client area ${client_w}x$client_h"
stop_game
echo "wine ok"
