#!/usr/bin/env python3
"""Writes the key evaluation set: MIDI in known keys, and real music transposed.

    make_key_set.py [--midi-dir DIR] OUTDIR

Writes OUTDIR/midi/<name>.mid and OUTDIR/items.tsv, one line per excerpt to judge:
    name  part  truth  source  speed  pitch  seconds  group  shift
  part     progression, loop, modal, bassdrums, real, detuned, turntable, take20/30/60
  truth    the key at 0 % in classical English form ("A minor"), "-" when unknown (real)
  source   the MIDI file the audio is rendered from (OUTDIR/midi/<source>.mid)
  speed    the playback speed factor the audio is rendered at (1 = as written); detuning
           and the turntable's pitch are both a change of speed, as on a record player
  pitch    the turntable pitch in percent the tool is told (--pitch), 0 otherwise
  seconds  the take's length
  group    for "real": the song; its excerpts at every shift form the pairs to compare
  shift    for "real": the semitones the song is transposed by

Parts:
  progression  chord progressions with pad or piano, bass, drums and a melody, every
               tonic in both modes, some starting away from the tonic
  loop         two- and four-bar loops that start away from the tonic
  modal        dorian, phrygian and aeolian loops (minor), mixolydian and lydian (major)
  bassdrums    a bass riff and drums, nothing else
  real         MIDI files of Debian packages (--midi-dir, repeatable) transposed by -5 ... +6
               semitones
  detuned      progression and loop excerpts played 10 to 40 cents sharp or flat
  turntable    excerpts played at -8 ... +8 % with the tool told the pitch
  take20/30/60 the progression part in takes of 20, 30 and 60 seconds

Every random choice comes from a fixed seed; the set is the same on every machine.
"""

import argparse
import glob
import math
import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "eval"))
from make_eval_set import (DRUMS, KICK, SNARE, CLAP, CHAT, OHAT, RIDE, Song, play_pattern)  # noqa: E402

NAMES_MAJOR = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
NAMES_MINOR = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]

SCALES = {
    "major": [0, 2, 4, 5, 7, 9, 11],
    "minor": [0, 2, 3, 5, 7, 8, 10],
    "harmonic": [0, 2, 3, 5, 7, 8, 11],
    "dorian": [0, 2, 3, 5, 7, 9, 10],
    "phrygian": [0, 1, 3, 5, 7, 8, 10],
    "mixolydian": [0, 2, 4, 5, 7, 9, 10],
    "lydian": [0, 2, 4, 6, 7, 9, 11],
}
MODE_OF = {"major": "major", "minor": "minor", "harmonic": "minor", "dorian": "minor", "phrygian": "minor",
           "mixolydian": "major", "lydian": "major"}

# Chords as (scale degree 0-6, scale); one chord a bar.
PROGRESSIONS = {
    "major": [[0, 4, 5, 3], [0, 5, 3, 4], [0, 3, 4, 0], [0, 1, 4, 0], [0, 5, 1, 4, 0, 3, 4, 0]],
    "minor": [[0, 3, 4, 0], [0, 5, 6, 0], [0, 5, 2, 6], [0, 3, 6, 2, 5, 3, 4, 0]],
}
# Loops that start away from the tonic but rest on it (bars).
LOOPS = {
    "major": [[3, 4, 0, 0], [1, 4, 0, 0], [5, 3, 4, 0], [3, 0, 4, 0]],
    "minor": [[5, 6, 0, 0], [3, 4, 0, 0], [6, 5, 0, 0], [2, 6, 0, 0]],
}
MODAL = {
    "dorian": [[0, 3], [0, 0, 3, 0], [0, 1, 0, 3]],
    "phrygian": [[0, 1], [0, 1, 0, 6]],
    "minor": [[0, 6, 5, 6], [0, 6]],
    "mixolydian": [[0, 6], [0, 6, 3, 0], [0, 0, 6, 3]],
    "lydian": [[0, 1], [0, 1, 0, 0]],
}
GROOVES = [
    ("x...x...x...x...", "....x.......x...", CLAP, "..x...x...x...x.", OHAT),
    ("x.......x.x.....", "....x.......x...", SNARE, "x.x.x.x.x.x.x.x.", CHAT),
    ("x..x..x...x.....", "....x.......x...", SNARE, "xxxxxxxxxxxxxxxx", CHAT),
    ("x.....x...x.....", "........x.......", SNARE, "x.x.x.x.x.x.x.x.", RIDE),
]
PADS = [89, 90, 48, 50, 0, 4, 16, 19, 81]
BASSES = [38, 39, 33, 34, 87, 32]
LEADS = [80, 81, 73, 11, 61, 56]


def key_name(tonic, mode):
    return (NAMES_MINOR[tonic % 12] + " minor") if mode == "minor" else (NAMES_MAJOR[tonic % 12] + " major")


def chord_notes(tonic, scale, degree, base=48):
    out = []
    for step in (0, 2, 4):
        i = degree + step
        out.append(base + tonic + scale[i % 7] + 12 * (i // 7))
    return out


def arrange(path, tonic, scale_name, bars_of_degrees, seed, bpm, seconds=64, with_chords=True, with_lead=True,
            with_drums=True, bass_kind="roots"):
    rng = random.Random(seed)
    song = Song(bpm, seed, 4, 0.5, 0.5, 5.0)
    scale = SCALES[scale_name]
    song.program(1, rng.choice(BASSES))
    song.program(2, rng.choice(PADS))
    song.program(4, rng.choice(LEADS))
    groove = rng.choice(GROOVES)
    bars = int(math.ceil(seconds * bpm / 240.0)) + 1
    base = 48 if tonic < 6 else 36
    motif = [rng.choice([0, 2, 4, 4, 7, 2, 1, 5]) for _ in range(8)]
    for bar in range(bars):
        degree = bars_of_degrees[bar % len(bars_of_degrees)]
        t0 = bar * 4
        if with_drums:
            play_pattern(song, bar, KICK, groove[0])
            play_pattern(song, bar, groove[2], groove[1])
            play_pattern(song, bar, groove[4], groove[3], 0.7)
        root = base - 12 + tonic + scale[degree % 7]
        if bass_kind == "roots":
            for i in range(8):
                song.note(1, t0 + i * 0.5, root + (12 if i % 4 == 3 else 0), 98, 0.45)
        else:  # a riff on the scale that keeps returning to the chord's root
            riff = [0, 0, 2, 0, 4, 0, 6, 4] if rng.random() < 0.5 else [0, 4, 0, 2, 0, 6, 0, 4]
            for i, step in enumerate(riff):
                d = degree + step
                note = base - 12 + tonic + scale[d % 7] + 12 * (d // 7)
                song.note(1, t0 + i * 0.5, note, 100, 0.4)
        if with_chords:
            notes = chord_notes(tonic, scale, degree, base + 12)
            if rng.random() < 0.5:
                for n in notes:
                    song.note(2, t0, n, 72, 3.9, human=False)
            else:
                for beat in range(4):
                    for n in notes:
                        song.note(2, t0 + beat + 0.5, n, 70, 0.4)
        if with_lead and bar % 4 < 3:
            for i, m in enumerate(motif):
                if (i + bar) % 3 != 2:
                    d = degree + m
                    song.note(4, t0 + i * 0.5, base + 24 + tonic + scale[d % 7] + 12 * (d // 7), 80, 0.4)
    song.write(path)


# --- Real music: transposing a Standard MIDI File --------------------------------------

def read_varlen(data, i):
    value = 0
    while True:
        b = data[i]
        i += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, i


def transpose_midi(src, dst, shift):
    """Copies a Standard MIDI File with every note outside the drum channel moved by shift."""
    data = bytearray(open(src, "rb").read())
    if data[:4] != b"MThd":
        raise ValueError("not a MIDI file: " + src)
    i = 8 + struct.unpack(">I", data[4:8])[0]
    while i + 8 <= len(data):
        length = struct.unpack(">I", data[i + 4:i + 8])[0]
        j, end = i + 8, min(len(data), i + 8 + length)
        if data[i:i + 4] == b"MTrk":
            status = 0
            while j < end:
                _, j = read_varlen(data, j)
                b = data[j]
                if b == 0xFF:
                    length_meta, k = read_varlen(data, j + 2)
                    j = k + length_meta
                    continue
                if b in (0xF0, 0xF7):
                    length_sysex, k = read_varlen(data, j + 1)
                    j = k + length_sysex
                    continue
                if b & 0x80:
                    status = b
                    j += 1
                kind, channel = status & 0xF0, status & 0x0F
                if kind in (0x80, 0x90, 0xA0) and channel != DRUMS:
                    data[j] = max(0, min(127, data[j] + shift))
                j += 1 if kind in (0xC0, 0xD0) else 2
        i = end
    open(dst, "wb").write(bytes(data))


class ItemList:
    """The excerpts of a set, as items.tsv lists them, and the MIDI folder they come from."""

    def __init__(self, out):
        self.out = out
        self.midi = os.path.join(out, "midi")
        os.makedirs(self.midi, exist_ok=True)
        self.rows = []

    def __call__(self, name, part, truth, source, speed=1.0, pitch=0.0, seconds=30, group="-", shift=0):
        self.rows.append((name, part, truth, source, "%.6f" % speed, "%g" % pitch, str(seconds), group, str(shift)))

    def write(self):
        with open(os.path.join(self.out, "items.tsv"), "w") as out:
            for row in self.rows:
                out.write("\t".join(row) + "\n")
        print("%d excerpts, %d MIDI files" % (len(self.rows), len(glob.glob(os.path.join(self.midi, "*.mid")))))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--midi-dir", action="append", default=[])
    parser.add_argument("out")
    args = parser.parse_args()
    item = ItemList(args.out)
    midi = item.midi
    rng = random.Random(33)

    progression_names = []
    for tonic in range(12):
        for mode in ("major", "minor"):
            for n in range(2):
                name = "prog_%s_%d" % (key_name(tonic, mode).replace(" ", "_").replace("#", "s"), n)
                scale = "harmonic" if mode == "minor" and n == 1 else mode
                degrees = rng.choice(PROGRESSIONS[mode])
                if n == 1:  # start away from the tonic: rotate the progression
                    degrees = degrees[1:] + degrees[:1]
                arrange(os.path.join(midi, name + ".mid"), tonic, scale, degrees, rng.randrange(1 << 30),
                        rng.choice([96, 110, 122, 126, 132]))
                item(name, "progression", key_name(tonic, mode), name)
                progression_names.append((name, key_name(tonic, mode)))
    loop_names = []
    for tonic in range(12):
        for mode in ("major", "minor"):
            name = "loop_%s" % key_name(tonic, mode).replace(" ", "_").replace("#", "s")
            arrange(os.path.join(midi, name + ".mid"), tonic, mode, rng.choice(LOOPS[mode]), rng.randrange(1 << 30),
                    rng.choice([118, 124, 128, 174]))
            item(name, "loop", key_name(tonic, mode), name)
            loop_names.append((name, key_name(tonic, mode)))
    modes = list(MODAL)
    for tonic in range(12):
        for m in range(2):
            scale = modes[(tonic * 2 + m) % len(modes)]
            name = "modal_%s_%d_%s" % (scale, tonic, m)
            arrange(os.path.join(midi, name + ".mid"), tonic, scale, rng.choice(MODAL[scale]), rng.randrange(1 << 30),
                    rng.choice([120, 124, 128]), with_lead=(m == 0))
            item(name, "modal", key_name(tonic, MODE_OF[scale]), name)
    for tonic in range(12):
        for mode in ("major", "minor"):
            name = "bassdrums_%s" % key_name(tonic, mode).replace(" ", "_").replace("#", "s")
            degrees = [0, 0, 0, 0] if rng.random() < 0.5 else rng.choice(LOOPS[mode])
            arrange(os.path.join(midi, name + ".mid"), tonic, mode, degrees, rng.randrange(1 << 30),
                    rng.choice([122, 126, 130, 140]), with_chords=False, with_lead=False, bass_kind="riff")
            item(name, "bassdrums", key_name(tonic, mode), name)

    for folder in args.midi_dir:
        songs = sorted(glob.glob(os.path.join(folder, "*.mid")))
        for path in [s for s in songs if os.path.getsize(s) > 3000]:  # the longer songs
            song = os.path.splitext(os.path.basename(path))[0].split("-")[0]
            song = os.path.basename(os.path.dirname(os.path.dirname(path))) + song
            for shift in (0, -5, -3, -1, 2, 4, 6):
                name = "real_%s_%+d" % (song, shift)
                transpose_midi(path, os.path.join(midi, name + ".mid"), shift)
                item(name, "real", "-", name, group=song, shift=shift)

    picks = progression_names[::2] + loop_names[::2]
    for index, (name, truth) in enumerate(picks):
        cents = [-40, -25, -10, 10, 25, 40][index % 6]
        item(name + "_detune%+d" % cents, "detuned", truth, name, speed=2 ** (cents / 1200.0))
    for index, (name, truth) in enumerate(progression_names[1::2] + loop_names[1::2]):
        pitch = [-8, -6, -4.5, -3, -1.5, 1.5, 3, 4.5, 6, 8][index % 10]
        item(name + "_pitch%+g" % pitch, "turntable", truth, name, speed=1 + pitch / 100.0, pitch=pitch)
    for name, truth in progression_names:
        for seconds in (20, 30, 60):
            item(name + "_take%d" % seconds, "take%d" % seconds, truth, name, seconds=seconds)

    item.write()


if __name__ == "__main__":
    main()
