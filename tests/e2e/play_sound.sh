#!/usr/bin/env bash
# The real game's sound stream, recorded by SDL's disk audio driver while it
# is played: silence on the title and in the hub but for a 620 Hz blip per
# move of the selection, the voltbike engine's 105 Hz triangle hum during
# the race, the noise burst of the crash, and nothing after it.
# tools/e2e/sound_check.py measures the recording.
set -u
source "$(dirname "$0")/lib.sh.inc"
need_tools Xvfb xdotool xwininfo import convert sox
[ -x "$E2E_PYTHON" ] || command -v "$E2E_PYTHON" >/dev/null || skip "python3 is not installed"

RAW="$E2E_TMP/audio.raw"
start_play SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$RAW"
start_new_game

# Four moves, each seen on the screen before the next.
boxes_are() { screen_is hub && [ "$BOXES" = "$1" ]; }
for boxes in "B1 Y2 B1 B1" "Y2 B1 B1 B1" "B1 Y2 B1 B1" "Y2 B1 B1 B1"; do
  case "$boxes" in Y2*) key=Left ;; *) key=Right ;; esac
  tap "$key"
  poll 3 boxes_are "$boxes" || fail_with_snap "$key gave boxes [$BOXES], wanted [$boxes]"
  sleep 0.15
done

# The race: turn up and ride into the top wall.
enter_sector 0 voltbikes
tap Up
wait_screen 4 stageclear
# The noise fades out within 0.65 s; the pause is silent.
sleep 1
quit_game

[ -s "$RAW" ] || fail "the disk audio driver wrote nothing to $RAW"
sox -t raw -r 22050 -e signed -b 16 -c 1 "$RAW" "$E2E_TMP/audio.wav" ||
  fail "sox could not read $RAW"
"$E2E_PYTHON" -S "$E2E_TOOLS/sound_check.py" "$E2E_TMP/audio.wav" 4 || {
  cp "$E2E_TMP/audio.wav" /tmp/halvek-e2e-play_sound.wav &&
    echo "recording: /tmp/halvek-e2e-play_sound.wav" >&2
  fail "the recording does not match"
}
echo "sound ok"
