#!/usr/bin/env python3
"""Checks a recording of the game's sound stream (22050 Hz mono 16-bit WAV)
of this run: silence on the title and in the hub except for one select blip
per move, then the voltbike arena's engine hum, then the noise burst of the
crash, then silence again.

  sound_check.py AUDIO.wav BLIPS

Prints what it measured; exits with 1 and a reason when the recording does
not match.
"""
import sys
import wave

RATE = 22050
FULL = 28000  # sample value of a mix of 1.0

# Voices: the blip is a 620 Hz sine at 0.2 x loudness 0.8 that decays by
# 0.994 a sample; the hum a 105 Hz triangle (6 Hz of vibrato) at 0.16; the
# explosion white noise at 0.52 x loudness of at most 1.
BLIP_PEAK = round(0.2 * 0.8 * FULL)  # 4480
HUM_PEAK = round(0.16 * FULL)  # 4480
NOISE_PEAK = round(0.52 * FULL)  # 14560


class Mismatch(Exception):
    pass


def events(samples, quiet_gap):
    """Runs of sound, split where at least `quiet_gap` zero samples lie."""
    found, start, last = [], None, None
    for i, s in enumerate(samples):
        if s == 0:
            continue
        if start is None:
            start = i
        elif i - last > quiet_gap:
            found.append((start, last + 1))
            start = i
        last = i
    if start is not None:
        found.append((start, last + 1))
    return found


def crossings(samples):
    """Sign changes, zeros skipped."""
    n, prev = 0, 0
    for s in samples:
        if s == 0:
            continue
        sign = 1 if s > 0 else -1
        if prev and sign != prev:
            n += 1
        prev = sign
    return n


def frequency(samples):
    """From the first to the last sign change: half a period each."""
    first = last = None
    n, prev = 0, 0
    for i, s in enumerate(samples):
        if s == 0:
            continue
        sign = 1 if s > 0 else -1
        if prev and sign != prev:
            if first is None:
                first = i
            else:
                n += 1
            last = i
        prev = sign
    if first is None or last == first:
        return 0.0
    return n / 2 / ((last - first) / RATE)


def check(path, blips):
    with wave.open(path, "rb") as w:
        if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (RATE, 1, 2):
            raise Mismatch("not 22050 Hz mono 16-bit: %s" % (w.getparams(),))
        raw = w.readframes(w.getnframes())
    samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw), 2)]
    print("recording: %d samples, %.2f s" % (len(samples), len(samples) / RATE))

    # A blip sounds for 1111 samples; the presses come a quarter second apart.
    runs = events(samples, 2000)
    if len(runs) < blips + 1:
        raise Mismatch("%d sounds in the recording, wanted %d blips and the race" %
                       (len(runs), blips))
    for n, (a, b) in enumerate(runs[:blips]):
        part = samples[a:b]
        peak = max(abs(s) for s in part)
        # The first half of the blip, while it is loud.
        f = frequency(part[:550])
        print("blip %d: %d samples, peak %d, %.0f Hz" % (n + 1, b - a, peak, f))
        if not 1000 <= b - a <= 1200:
            raise Mismatch("blip %d lasts %d samples, wanted about 1111" % (n + 1, b - a))
        # The sine's crest falls somewhere in its first period.
        if not 0.8 * BLIP_PEAK <= peak <= BLIP_PEAK:
            raise Mismatch("blip %d peaks at %d, wanted %d or a little less" %
                           (n + 1, peak, BLIP_PEAK))
        if not 600 <= f <= 640:
            raise Mismatch("blip %d is at %.0f Hz, wanted 620" % (n + 1, f))

    # The race: the hum alone, then the crash's noise on its own (the hum
    # stops with the bike), fading into silence.
    a, b = runs[blips]
    race = samples[a:b]
    window = 512
    rates = [crossings(race[i:i + window]) for i in range(0, len(race) - window, window)]
    # The hum crosses zero about 2 x 105 x 512 / 22050 = 5 times a window;
    # noise about every other sample.
    noisy = next((k for k, r in enumerate(rates) if r > 100), None)
    if noisy is None:
        raise Mismatch("no noise burst after the hum")
    hum = race[:noisy * window]
    burst = race[noisy * window:]
    print("race: hum %.2f s, then %.2f s of noise" % (len(hum) / RATE, len(burst) / RATE))
    if len(hum) < RATE // 2:
        raise Mismatch("the hum lasted only %.2f s before the noise" % (len(hum) / RATE))
    hum_peak = max(abs(s) for s in hum)
    # Entering with Enter may hold the turbo (165 Hz) for a few frames.
    hum_f = frequency(hum[RATE // 5:])
    print("hum: peak %d, %.1f Hz" % (hum_peak, hum_f))
    # Sampling misses the triangle's tip by at most 0.0024 of a period.
    if not 0.98 * HUM_PEAK <= hum_peak <= HUM_PEAK:
        raise Mismatch("the hum peaks at %d, wanted %d" % (hum_peak, HUM_PEAK))
    if not 99 <= hum_f <= 111:
        raise Mismatch("the hum is at %.1f Hz, wanted 105 with 6 Hz of vibrato" % hum_f)
    # Whether it is a triangle: a triangle spends equal time at every level,
    # so about half of its samples lie within half of its peak.
    within = sum(1 for s in hum if abs(s) <= HUM_PEAK / 2) / len(hum)
    print("hum: %.2f of its samples within half its peak" % within)
    if not 0.45 <= within <= 0.55:
        raise Mismatch("the hum is not a triangle: %.2f of it lies within half its peak" % within)

    burst_peak = max(abs(s) for s in burst)
    rate = crossings(burst[:4096]) / 4096
    print("noise: peak %d, %.2f sign changes a sample at its start" % (burst_peak, rate))
    if not 0.6 * NOISE_PEAK <= burst_peak <= NOISE_PEAK:
        raise Mismatch("the noise peaks at %d, wanted up to %d" % (burst_peak, NOISE_PEAK))
    if rate < 0.35:
        raise Mismatch("the burst changes sign %.2f times a sample: not noise" % rate)
    # One kick lasts 13099 samples from 0.7, 13813 from 1.
    if not 12000 <= len(burst) <= 14500:
        raise Mismatch("the noise lasts %d samples, wanted about 13100" % len(burst))

    rest = runs[blips + 1:]
    if rest:
        raise Mismatch("%d more sounds after the crash, from %.2f s" %
                       (len(rest), rest[0][0] / RATE))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        check(argv[1], int(argv[2]))
    except Mismatch as e:
        print("FAIL: %s" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
