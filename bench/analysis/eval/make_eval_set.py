#!/usr/bin/env python3
"""Writes the tempo evaluation set: multi-instrument MIDI arrangements at known tempos.

    make_eval_set.py [--variant a|b|mma] [--seed N] OUTDIR

Variant "a" (the default) is the original set. Variant "b" is an independent check on
the same genres and a few more (trap, salsa, reggaeton, country shuffle, slow R&B,
nu-disco, 2-step garage): other drum patterns, instruments, tempos, mixes and take
lengths, so that what is tuned on one set can be judged on the other. --seed shifts
every random choice of the arrangements (variant b's default seed is 1).

Variant "mma" is arranged by someone else: the accompaniment grooves of the Debian
package mma (Musical MIDI Accompaniment, installed by render_eval_set.sh), each at two
tempos over a chord progression, rendered by the mma command. The groove library's
drum, bass and comping patterns are none of ours, so what was tuned on variants a and b
can be judged on it. Its songs.tsv says in the genre column which half of the set an
excerpt belongs to ("fit:<groove>" for the grooves at even places of MMA_SET, "check:<groove>"
for the others), so a threshold chosen on one half can be checked on the other.

Writes OUTDIR/midi/<name>.mid for every excerpt, OUTDIR/crackle.wav (vinyl surface
noise used by some excerpts) and OUTDIR/songs.tsv with one line per excerpt:
name, true tempo in BPM, genre, effect ("-", "reverb_noise", "vinyl", "lofi") and a
short description. The tempo stored in each MIDI file is the true tempo of its
excerpt. Only the standard library is used; every random choice comes from a seed,
so the set is the same on every machine.
"""

import argparse
import math
import os
import random
import struct
import sys
import wave

PPQ = 480
DRUMS = 9  # General MIDI percussion channel

KICK, RIM, SNARE, CLAP, CHAT, PHAT, OHAT = 36, 37, 38, 39, 42, 44, 46
TOM_LO, TOM_MID, TOM_HI, CRASH, RIDE, TAMB, COWBELL, SHAKER = 45, 47, 50, 49, 51, 54, 56, 70
CONGA_HI, CONGA_LO = 62, 64


class Song:
    """Notes in beats, humanised on the way into ticks."""

    def __init__(self, bpm, seed, beats_per_bar=4, swing=0.5, swing_grid=0.5, jitter_ms=5.0):
        self.bpm = bpm
        self.rng = random.Random(seed)
        self.beats_per_bar = beats_per_bar
        self.swing = swing            # position of the swung note inside its pair, 0.5 = straight
        self.swing_grid = swing_grid  # 0.5: eighths are swung; 0.25: sixteenths are swung
        self.jitter_beats = jitter_ms / 1000.0 * bpm / 60.0
        self.notes = []               # (tick, channel, key, velocity, length in ticks)
        self.programs = {}
        self.gains = {}               # channel -> velocity factor (the mix)

    def program(self, channel, program):
        self.programs[channel] = program

    def place(self, beat):
        grid = self.swing_grid
        pair = grid * 2
        base = math.floor(beat / pair + 1e-9) * pair
        within = beat - base
        if abs(within - grid) < 1e-6:
            within = self.swing * pair
        return base + within

    def note(self, channel, beat, key, velocity, length=0.25, human=True):
        beat = self.place(beat)
        if human:
            beat += self.rng.gauss(0.0, self.jitter_beats)
            velocity += self.rng.randint(-8, 8)
        beat = max(0.0, beat)
        velocity *= self.gains.get(channel, 1.0)
        velocity = max(1, min(127, int(velocity)))
        self.notes.append((int(round(beat * PPQ)), channel, int(key), velocity, max(1, int(length * PPQ))))

    def write(self, path):
        events = []
        for tick, channel, key, velocity, length in self.notes:
            events.append((tick, 1, bytes([0x90 | channel, key, velocity])))
            events.append((tick + length, 0, bytes([0x80 | channel, key, 0])))
        events.sort(key=lambda e: (e[0], e[1]))
        track = bytearray()
        tempo = int(round(60_000_000 / self.bpm))
        track += b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big")
        track += b"\x00\xff\x58\x04" + bytes([self.beats_per_bar, 2, 24, 8])
        for channel, program in sorted(self.programs.items()):
            track += b"\x00" + bytes([0xC0 | channel, program])
        last = 0
        for tick, _, data in events:
            track += varlen(tick - last) + data
            last = tick
        track += b"\x00\xff\x2f\x00"
        with open(path, "wb") as out:
            out.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
            out.write(b"MTrk" + struct.pack(">I", len(track)) + bytes(track))


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def stored_tempo(bpm):
    """The tempo the MIDI file really holds (whole microseconds per beat)."""
    return 60_000_000 / int(round(60_000_000 / bpm))


# ---- Harmony --------------------------------------------------------------------------

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
PROGRESSIONS = {
    "major": [[0, 4, 5, 3], [0, 5, 3, 4], [3, 4, 0, 0], [0, 3, 4, 3]],
    "minor": [[0, 5, 2, 6], [0, 3, 4, 0], [0, 6, 5, 6], [0, 0, 3, 4]],
}


class Harmony:
    def __init__(self, rng, mode):
        self.scale = MAJOR if mode == "major" else MINOR
        self.key = 40 + rng.randint(0, 11)
        self.progression = rng.choice(PROGRESSIONS[mode])

    def degree(self, bar):
        return self.progression[bar % len(self.progression)]

    def root(self, bar, octave=0):
        d = self.degree(bar)
        return self.key + self.scale[d % 7] + 12 * octave

    def chord(self, bar, octave=1):
        d = self.degree(bar)
        notes = []
        for step in (0, 2, 4):
            i = d + step
            notes.append(self.key + 12 * octave + self.scale[i % 7] + 12 * (i // 7))
        return notes

    def scale_note(self, index, octave=2):
        return self.key + 12 * octave + self.scale[index % 7] + 12 * (index // 7)


# ---- Drum patterns: one character per sixteenth, X accent, x normal, o ghost -----------

VEL = {"X": 118, "x": 96, "o": 48, "-": 70}


def play_pattern(song, bar, key, pattern, scale=1.0, channel=DRUMS):
    start = bar * song.beats_per_bar
    for i, c in enumerate(pattern):
        if c in VEL:
            song.note(channel, start + i * 0.25, key, VEL[c] * scale, 0.2)


STYLES = {
    "house": dict(
        kick=["x...x...x...x..."], snare=["....x.......x..."], snare_key=CLAP,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["o.o.o.o.o.o.o.o.", "oooooooooooooooo"], hat2_key=CHAT,
        bass="offbeat", chords="stab", lead="sparse", programs=(38, 4, 80), mode="minor"),
    "techno": dict(
        kick=["x...x...x...x..."], snare=["............x...", "................"], snare_key=CLAP,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["oxoxoxoxoxoxoxox", "oooooooooooooooo"], hat2_key=CHAT,
        bass="rolling", chords="pad", lead="arp", programs=(39, 89, 81), mode="minor"),
    "trance": dict(
        kick=["x...x...x...x..."], snare=["....x.......x..."], snare_key=CLAP,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["o.o.o.o.o.o.o.o."], hat2_key=CHAT,
        bass="offbeat", chords="pad", lead="arp", programs=(38, 90, 81), mode="minor"),
    "disco": dict(
        kick=["x...x...x...x..."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["x.o.x.o.x.o.x.o.", "xoxoxoxoxoxoxoxo"], hat2_key=CHAT,
        bass="octave", chords="strings", lead="melody", programs=(33, 48, 61), mode="major"),
    "funk": dict(
        kick=["x.....x...x.....", "x..x......x..x..", "x.....x.x......x"], snare=["....x..o.o..x..o", "....x.o.....x.o."],
        snare_key=SNARE, hats=["xoxoxoxoxoxoxoxo"], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="syncopated", chords="clav", lead="horns", programs=(36, 7, 61), mode="minor"),
    "hiphop": dict(
        kick=["x......x..x.....", "x.........x..x..", "x......x.x......"], snare=["....x.......x...", "....x.......x..o"],
        snare_key=SNARE, hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="follow_kick", chords="epiano", lead="sparse", programs=(33, 4, 11), mode="minor"),
    "pop": dict(
        kick=["x.......x.x.....", "x.......x......."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=["........x......."], hat2_key=TAMB,
        bass="eighths", chords="piano", lead="melody", programs=(33, 0, 73), mode="major"),
    "rock": dict(
        kick=["x.......x.......", "x.x.....x.......", "x.......x.x....."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="eighths", chords="power", lead="melody", programs=(34, 29, 30), mode="major"),
    "rock_halftime": dict(
        kick=["x.....x.........", "x.........x....."], snare=["........x......."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=RIDE, hats2=[], hat2_key=CHAT,
        bass="eighths", chords="power", lead="melody", programs=(34, 29, 30), mode="minor"),
    "reggae": dict(
        kick=["........x......."], snare=["........x......."], snare_key=RIM,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="reggae", chords="skank", lead="sparse", programs=(33, 16, 56), mode="minor"),
    "dnb": dict(
        kick=["x.........x.....", "x.........x..x..", "x.x.......x....."], snare=["....x.......x...", "....x..o....x..o"],
        snare_key=SNARE, hats=["x.x.x.x.x.x.x.x.", "x.xxx.x.x.xxx.x."], hat_key=CHAT, hats2=[".......x.......x"], hat2_key=RIDE,
        bass="reese", chords="pad", lead="sparse", programs=(38, 89, 81), mode="minor"),
    "ballad": dict(
        kick=["x.......x......."], snare=["....x.......x..."], snare_key=RIM,
        hats=["x...x...x...x..."], hat_key=PHAT, hats2=[], hat2_key=CHAT,
        bass="whole", chords="arpeggio", lead="melody", programs=(32, 0, 48), mode="major", drum_scale=0.55),
    "ska": dict(
        kick=["x.......x......."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="walking", chords="skank8", lead="horns", programs=(33, 27, 56), mode="major"),
    "punk": dict(
        kick=["x.x.x.x.x.x.x.x.", "x...x.x.x...x.x."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="eighths", chords="power", lead="none", programs=(34, 30, 30), mode="major"),
    "dubstep": dict(
        kick=["x.........x.....", "x.....x........."], snare=["........x......."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x.", "x.xxx.x.x.x.xxxx"], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="wobble", chords="pad", lead="sparse", programs=(39, 89, 81), mode="minor"),
    "waltz": dict(
        kick=["x..........."], snare=["....x...x..."], snare_key=RIM,
        hats=["x...x...x..."], hat_key=PHAT, hats2=[], hat2_key=CHAT,
        bass="waltz", chords="waltz", lead="melody", programs=(32, 0, 40), mode="major", beats=3, drum_scale=0.7),
    "afrobeat": dict(
        kick=["x.....x...x..x..", "x..x..x...x....."], snare=["....x..o....x..o"], snare_key=SNARE,
        hats=["xxxxxxxxxxxxxxxx"], hat_key=SHAKER, hats2=["x..x..x.x..x..x.", "..x..x..x.x..x.."], hat2_key=CONGA_HI,
        bass="syncopated", chords="clav", lead="horns", programs=(33, 27, 61), mode="minor"),
    "garage": dict(
        kick=["x......x..x.....", "x.........x....x"], snare=["....x.......x..."], snare_key=SNARE,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["o.oo.oo.o.oo.oo."], hat2_key=CHAT,
        bass="follow_kick", chords="stab", lead="sparse", programs=(38, 4, 80), mode="minor"),
    # Trap: the tempo as trap is listed and mixed (140), with the snare on beat 3 of each
    # bar; the kick and 808 land like a 70 BPM groove while the hats run in sixteenths.
    "trap": dict(
        kick=["x......x..x.....", "x.........xx....", "x......x.......x"], snare=["........x......."], snare_key=CLAP,
        hats=["x.x.x.x.x.x.x.x.", "x.xxx.x.x.x.xxxx", "xxxxx.x.x.xxx.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="follow_kick", chords="pad", lead="sparse", programs=(38, 89, 80), mode="minor"),
    # Salsa in two-three clave, counted in quarter notes: cowbell on every beat, tumbao bass
    # anticipating beats 3 and 1, eighth-note piano montuno.
    "salsa": dict(
        kick=["......x.......x."], snare=["....x.x...x..x..", "..x.x....x..x..."], snare_key=RIM,
        hats=["x...x...x...x..."], hat_key=COWBELL, hats2=["..x.x..x..x.x..x", "x.xx..x.x.xx..x."], hat2_key=CONGA_HI,
        bass="tumbao", chords="montuno", lead="horns", programs=(32, 0, 56), mode="minor"),
    "reggaeton": dict(
        kick=["x...x...x...x..."], snare=["...x..x....x..x.", "...x..x....x..x."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="follow_kick", chords="stab", lead="sparse", programs=(38, 4, 80), mode="minor"),
    # Country shuffle: swung eighths on the hats and a boom-chick bass on the beats.
    "country": dict(
        kick=["x.......x.......", "x.....x.x......."], snare=["....x.......x..."], snare_key=SNARE,
        hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="walking", chords="strum", lead="melody", programs=(32, 25, 22), mode="major"),
    "rnb": dict(
        kick=["x......x..x.....", "x..x......x....x"], snare=["....x.......x...", "....x.......x.o."], snare_key=CLAP,
        hats=["xoxoxoxoxoxoxoxo", "x.xxx.x.x.xxx.x."], hat_key=CHAT, hats2=[], hat2_key=CHAT,
        bass="follow_kick", chords="epiano", lead="melody", programs=(33, 4, 52), mode="minor", drum_scale=0.8),
    "nudisco": dict(
        kick=["x...x...x...x..."], snare=["....x.......x..."], snare_key=CLAP,
        hats=["..x...x...x...x."], hat_key=OHAT, hats2=["x.x.x.x.x.x.x.x."], hat2_key=SHAKER,
        bass="octave", chords="clav", lead="arp", programs=(38, 28, 81), mode="minor"),
}

# Variant b's own patterns and instruments for the genres both variants share.
VARIANT_B = {
    "house": dict(hats=["..x...x...x...x.", "..x..xx...x..xx."], hats2=["x.x.x.x.x.x.x.x."], hat2_key=SHAKER,
                  snare=["....x.......x...", "....x.......x..x"], programs=(39, 5, 81), bass="rolling"),
    "techno": dict(hats=["..x...x...x...x."], hats2=["xxxxxxxxxxxxxxxx"], snare=["....x.......x..."],
                   snare_key=RIM, programs=(38, 95, 84), bass="offbeat", lead="sparse"),
    "trance": dict(hats2=["xxxxxxxxxxxxxxxx"], programs=(39, 91, 80), bass="rolling"),
    "disco": dict(hats=["x.x.x.x.x.x.x.x."], hats2=["..x...x...x...x."], hat2_key=OHAT, programs=(36, 49, 62)),
    "funk": dict(kick=["x..x..x...x.....", "x.x...x...x..x.."], snare=["....x.o..o.ox..o", "....x..o..o.x.o."],
                 hats=["x.x.x.x.x.x.x.x.", "xxxxxxxxxxxxxxxx"], programs=(35, 16, 65)),
    "hiphop": dict(kick=["x.x.......x.....", "x......x..xx....", "x.........x....."],
                   hats=["x.x.x.x.x.x.x.x.", "x.xxx.x.x.xxx.x."], programs=(34, 0, 73)),
    "pop": dict(kick=["x.....x.x.......", "x.......x..x...."], hats=["xxxxxxxxxxxxxxxx"], programs=(38, 2, 80)),
    "rock": dict(kick=["x.....x.x.......", "x.x.....x.x....."], hats=["x.x.x.x.x.x.x.x."], hat_key=RIDE,
                 programs=(33, 30, 29)),
    "reggae": dict(kick=["x.......x......."], snare=["....x.......x..."], snare_key=SNARE,
                   hats=["..x...x...x...x."], programs=(32, 17, 61)),
    "dnb": dict(kick=["x.........x.....", "x......x..x....."], snare=["....x.......x...", "....x..o.o..x..."],
                hats=["xxxxxxxxxxxxxxxx", "x.x.x.x.x.x.x.x."], hat_key=SHAKER, programs=(39, 88, 82)),
    "ballad": dict(hats=["x.x.x.x.x.x.x.x."], hat_key=CHAT, programs=(33, 1, 49), drum_scale=0.45),
    "punk": dict(kick=["x.x.x.x.x.x.x.x."], hats=["x.x.x.x.x.x.x.x."], hat_key=CRASH, programs=(33, 29, 30)),
    "afrobeat": dict(kick=["x.....x...x.....", "x..x......x..x.."], hats=["x.xxx.xxx.xxx.xx"], hat_key=TAMB,
                     programs=(35, 16, 65)),
    "garage": dict(kick=["x.........x.....", "x......x..x....."], hats=["..x...x...x...x."], hats2=["oooooooooooooooo"],
                   programs=(39, 5, 81)),
}


def drum_bar(song, style, bar, bars, opts):
    rng = song.rng
    beats = song.beats_per_bar
    scale = style.get("drum_scale", 1.0)
    hat_scale = scale * opts.get("hat_gain", 1.0)
    fill = (bar % 8 == 7) or (bar % 4 == 3 and rng.random() < 0.4)
    kick = rng.choice(style["kick"]) if rng.random() < 0.8 else style["kick"][0]
    snare = rng.choice(style["snare"])
    if fill:
        cut = len(snare) // 2
        kick = kick[:cut] + "." * (len(kick) - cut)
        snare = snare[:cut] + "." * (len(snare) - cut)
        start = bar * beats + beats / 2
        kind = rng.randint(0, 2)
        for i in range(beats * 2):
            key = [SNARE, SNARE, TOM_HI, TOM_MID, TOM_LO][min(4, (i * 5) // (beats * 2))] if kind else SNARE
            if kind == 2 and i % 2 == 1:
                continue
            song.note(DRUMS, start + i * 0.25, key, (60 + 50 * i / (beats * 2)) * scale, 0.2)
    play_pattern(song, bar, KICK, kick, scale)
    play_pattern(song, bar, style["snare_key"], snare, scale)
    if not fill or rng.random() < 0.5:
        play_pattern(song, bar, style["hat_key"], rng.choice(style["hats"]), hat_scale * 0.8)
    if style["hats2"]:
        play_pattern(song, bar, style["hat2_key"], rng.choice(style["hats2"]), hat_scale * 0.7)
    if bar % 8 == 0 and bar > 0:
        song.note(DRUMS, bar * beats, CRASH, 100 * scale, 1.0)


def bass_bar(song, style, harmony, bar, kick_pattern):
    kind = style["bass"]
    ch, beats = 1, song.beats_per_bar
    root = harmony.root(bar, -1)
    t0 = bar * beats
    rng = song.rng
    if kind == "offbeat":
        for b in range(beats):
            song.note(ch, t0 + b + 0.5, root, 100, 0.3)
    elif kind == "rolling":
        for i in range(beats * 4):
            if i % 4:
                song.note(ch, t0 + i * 0.25, root + (12 if i % 4 == 2 and rng.random() < 0.3 else 0), 92, 0.2)
    elif kind == "octave":
        for i in range(beats * 2):
            song.note(ch, t0 + i * 0.5, root + (12 if i % 2 else 0), 100, 0.4)
    elif kind == "syncopated":
        for i, c in enumerate(rng.choice(["x..x..x...x.x..x", "x.x...xx..x...x.", "x..x.x....x..xx."])):
            if c == "x":
                song.note(ch, t0 + i * 0.25, root + rng.choice([0, 0, 0, 7, 12, 10]), 105, 0.2)
    elif kind == "follow_kick":
        for i, c in enumerate(kick_pattern):
            if c != ".":
                song.note(ch, t0 + i * 0.25, root, 100, 0.7)
    elif kind == "eighths":
        for i in range(beats * 2):
            song.note(ch, t0 + i * 0.5, root + (7 if i == beats * 2 - 1 and rng.random() < 0.5 else 0), 95, 0.45)
    elif kind == "reggae":
        for pos, step in ((0.0, 0), (1.5, 2), (2.0, 4), (2.75, 2), (3.5, 0)):
            if rng.random() < 0.85:
                song.note(ch, t0 + pos, harmony.scale_note(harmony.degree(bar) + step, -1), 105, 0.5)
    elif kind == "reese":
        song.note(ch, t0, root, 110, beats * 0.6)
        song.note(ch, t0 + 2.5, root + rng.choice([0, 3, 5]), 100, 1.2)
    elif kind == "whole":
        song.note(ch, t0, root, 80, beats)
    elif kind == "walking":
        for b in range(beats):
            song.note(ch, t0 + b, harmony.scale_note(harmony.degree(bar) + [0, 2, 4, 5][b], -1), 95, 0.9)
    elif kind == "wobble":
        grid = rng.choice([0.5, 0.25, 1.0 / 3.0])
        n = int(round(beats / grid))
        for i in range(n):
            if rng.random() < 0.8:
                song.note(ch, t0 + i * grid, root, 110 if i % 2 == 0 else 90, grid * 0.9)
    elif kind == "waltz":
        song.note(ch, t0, root, 100, 1.0)
    elif kind == "tumbao":
        for bar_pos, step in ((1.5, 0), (3.0, 4), (3.5, 7)):
            song.note(ch, t0 + bar_pos, root + step, 100, 0.5)


def chord_bar(song, style, harmony, bar):
    kind = style["chords"]
    ch, beats = 2, song.beats_per_bar
    t0 = bar * beats
    notes = harmony.chord(bar, 1)
    rng = song.rng

    def chord(t, vel, length):
        for k in notes:
            song.note(ch, t, k, vel, length)

    if kind == "stab":
        for pos in rng.choice([[0.5, 1.5, 2.5, 3.5], [0.75, 2.25, 3.5], [1.5, 3.5]]):
            chord(t0 + pos, 85, 0.2)
    elif kind in ("pad", "strings"):
        chord(t0, 60, beats)
    elif kind == "clav":
        for i, c in enumerate(rng.choice(["x.xx.x.xx.x.x.x.", ".x.x.xx..x.x.xx."])):
            if c == "x":
                chord(t0 + i * 0.25, 70, 0.15)
    elif kind == "epiano":
        chord(t0, 70, beats * 0.9)
    elif kind == "piano":
        for b in range(beats):
            chord(t0 + b, 72 if b % 2 == 0 else 62, 0.9)
    elif kind == "power":
        root = harmony.root(bar, 1)
        for i in range(beats * 2):
            for k in (root, root + 7):
                song.note(ch, t0 + i * 0.5, k, 88, 0.45)
    elif kind == "skank":
        for pos in (1.0, 3.0):
            chord(t0 + pos, 90, 0.25)
        for i in range(beats * 2):
            if i % 2:
                song.note(3, t0 + i * 0.5, notes[0] + 12, 55, 0.2)
    elif kind == "skank8":
        for b in range(beats):
            chord(t0 + b + 0.5, 90, 0.2)
    elif kind == "arpeggio":
        seq = notes + [notes[1] + 12, notes[2]]
        for i in range(beats * 2):
            song.note(ch, t0 + i * 0.5, seq[i % len(seq)], 60, 0.9)
    elif kind == "waltz":
        for b in (1, 2):
            chord(t0 + b, 65, 0.8)
    elif kind == "montuno":
        for i in range(beats * 2):
            if i % 8 not in (0, 3):
                song.note(ch, t0 + i * 0.5, notes[i % 3] + 12, 72, 0.4)
    elif kind == "strum":
        for i in range(beats * 2):
            chord(t0 + i * 0.5, 70 if i % 2 else 55, 0.4)
    if kind == "strings":  # disco guitar chicks on the sixteenths
        for i in range(beats * 4):
            if i % 2:
                song.note(3, t0 + i * 0.25, notes[1] + 12, 50, 0.1)


def lead_phrase(song, style, harmony, bar, motif):
    kind = style["lead"]
    if kind == "none":
        return
    beats = song.beats_per_bar
    t0 = bar * beats
    rng = song.rng
    if kind == "arp":
        notes = harmony.chord(bar, 2)
        for i in range(beats * 4):
            song.note(4, t0 + i * 0.25, notes[i % 3] + (12 if (i // 3) % 2 else 0), 70, 0.2)
        return
    for pos, step, length in motif:
        if rng.random() < 0.9:
            song.note(4, t0 + pos, harmony.scale_note(harmony.degree(bar) + step, 2), 80, length)


def make_motif(rng, kind, beats):
    density = {"sparse": 3, "melody": 6, "horns": 5}.get(kind, 4)
    slots = sorted(rng.sample(range(beats * 2), min(beats * 2, density)))
    return [(s * 0.5, rng.choice([0, 1, 2, 4, 5, 7]), rng.choice([0.5, 1.0])) for s in slots]


def build(name, genre, bpm, seed, opts, outdir, variant="a"):
    style = STYLES[genre]
    if variant == "b":
        style = dict(style, **VARIANT_B.get(genre, {}))
    beats = style.get("beats", 4)
    song = Song(bpm, seed, beats, opts.get("swing", 0.5), opts.get("swing_grid", 0.5), opts.get("jitter", 6.0))
    harmony = Harmony(song.rng, style["mode"])
    bass_prog, chord_prog, lead_prog = style["programs"]
    song.program(1, bass_prog)
    song.program(2, chord_prog)
    song.program(3, 27)
    song.program(4, lead_prog)
    song.gains = dict(opts.get("gains", {}))
    bars = int(math.ceil(opts.get("seconds", 32.0) * bpm / 60.0 / beats)) + 1
    intro = opts.get("intro_bars", 0)
    breakdown = opts.get("breakdown")  # (first bar, bar count) without drums
    motifs = [make_motif(song.rng, style["lead"], beats) for _ in range(2)]
    for bar in range(bars):
        in_break = breakdown and breakdown[0] <= bar < breakdown[0] + breakdown[1]
        if bar >= intro and not in_break and not opts.get("no_drums"):
            drum_bar(song, style, bar, bars, opts)
        if bar >= intro or opts.get("intro_bass"):
            bass_bar(song, style, harmony, bar, style["kick"][0])
        chord_bar(song, style, harmony, bar)
        if bar >= intro and bar % 8 < 6:
            lead_phrase(song, style, harmony, bar, motifs[(bar // 2) % 2])
    song.write(os.path.join(outdir, "midi", name + ".mid"))
    return stored_tempo(bpm)


# name, genre, tempo, effect, options, description
SET = [
    ("house_120", "house", 120, "-", {}, "four-on-the-floor, off-beat open hats, clap on 2 and 4"),
    ("house_123", "house", 123, "-", {"swing": 0.56, "swing_grid": 0.25}, "swung sixteenth hats"),
    ("house_125_reverb_noise", "house", 125, "reverb_noise", {}, "heavy reverb and pink noise"),
    ("house_128_loud_offbeats", "house", 128, "-", {"hat_gain": 1.6}, "off-beat hats louder than the kick"),
    ("deephouse_121_quiet_intro", "house", 121, "-", {"intro_bars": 4}, "eight seconds of chords alone"),
    ("house_126_breakdown", "house", 126, "-", {"breakdown": (6, 4)}, "drums drop out for four bars"),
    ("techno_130", "techno", 130, "-", {}, "rolling bass, sixteenth hats"),
    ("techno_135", "techno", 135, "-", {}, "rolling bass, sixteenth hats"),
    ("techno_140_vinyl", "techno", 140, "vinyl", {}, "surface noise and crackle"),
    ("trance_138", "trance", 138, "-", {}, "off-beat bass, sixteenth arpeggio"),
    ("disco_112", "disco", 112, "-", {}, "octave bass, strings, guitar chicks"),
    ("disco_118", "disco", 118, "-", {}, "octave bass, strings, guitar chicks"),
    ("funk_96", "funk", 96, "-", {"swing": 0.58, "swing_grid": 0.25}, "swung sixteenths, ghost notes"),
    ("funk_104", "funk", 104, "-", {}, "syncopated kick, clavinet"),
    ("funk_108", "funk", 108, "-", {"swing": 0.55, "swing_grid": 0.25}, "light sixteenth swing"),
    ("hiphop_87", "hiphop", 87, "-", {}, "boom bap at 87"),
    ("hiphop_90_swing", "hiphop", 90, "-", {"swing": 0.62}, "swung eighths"),
    ("hiphop_84", "hiphop", 84, "-", {"swing": 0.58}, "laid-back boom bap"),
    ("hiphop_93_vinyl", "hiphop", 93, "vinyl", {}, "surface noise and crackle"),
    ("hiphop_76", "hiphop", 76, "-", {"swing": 0.6}, "slow swung beat"),
    ("hiphop_98", "hiphop", 98, "-", {}, "straight boom bap"),
    ("lofi_72", "hiphop", 72, "lofi", {"swing": 0.62, "jitter": 12.0}, "band-limited, crackle, loose timing"),
    ("pop_100", "pop", 100, "-", {}, "piano and flute"),
    ("pop_108", "pop", 108, "-", {}, "piano and flute"),
    ("pop_116", "pop", 116, "-", {}, "piano and flute"),
    ("pop_124_quiet_intro", "pop", 124, "-", {"intro_bars": 4}, "soft piano intro"),
    ("rock_120", "rock", 120, "-", {}, "power chords, eighth hats"),
    ("rock_132", "rock", 132, "-", {}, "power chords, eighth hats"),
    ("rock_145", "rock", 145, "-", {}, "power chords, eighth hats"),
    ("rock_160", "rock", 160, "-", {}, "power chords, eighth hats"),
    ("rock_150_halftime", "rock_halftime", 150, "-", {}, "half-time feel, snare on 3"),
    ("reggae_72", "reggae", 72, "-", {"swing": 0.6}, "one drop, skank on 2 and 4"),
    ("reggae_80", "reggae", 80, "-", {}, "one drop, organ bubble"),
    ("dnb_174", "dnb", 174, "-", {}, "two-step at 174"),
    ("dnb_172", "dnb", 172, "-", {}, "two-step, ride"),
    ("dnb_170_reverb_noise", "dnb", 170, "reverb_noise", {}, "heavy reverb and pink noise"),
    ("dnb_176", "dnb", 176, "-", {}, "two-step at 176"),
    ("ballad_70", "ballad", 70, "-", {}, "soft drums, piano arpeggios"),
    ("ballad_74_drumless", "ballad", 74, "-", {"no_drums": True, "intro_bass": True}, "piano, bass and strings only"),
    ("ballad_80", "ballad", 80, "-", {}, "soft drums, piano arpeggios"),
    ("ska_165", "ska", 165, "-", {}, "off-beat guitar skank, walking bass"),
    ("punk_180", "punk", 180, "-", {}, "eighth-note kicks, power chords"),
    ("dubstep_140_halftime", "dubstep", 140, "-", {}, "half-time drums, wobble bass"),
    ("waltz_96", "waltz", 96, "-", {}, "three-four time"),
    ("afrobeat_110", "afrobeat", 110, "-", {}, "shaker, congas, syncopated bass"),
    ("garage_132", "garage", 132, "-", {"swing": 0.6, "swing_grid": 0.25}, "two-step garage, swung"),
    ("electrofunk_115", "funk", 115, "-", {}, "straight sixteenths"),
    ("pop_92", "pop", 92, "-", {"swing": 0.56}, "mid-tempo pop with a light swing"),
]


# Variant b: the same genres at other tempos and mixes, and genres variant a lacks.
# "gains" scales the velocities of a MIDI channel (9 drums, 1 bass, 2 chords, 4 lead).
SET_B = [
    ("house_118_bassy", "house", 118, "-", {"gains": {1: 1.25, 9: 0.8}}, "rolling bass up front"),
    ("house_124_shaker", "house", 124, "-", {"swing": 0.54, "swing_grid": 0.25}, "shaker sixteenths, swung"),
    ("house_127_vinyl", "house", 127, "vinyl", {"intro_bars": 2}, "crackle, short intro"),
    ("techno_128_dry", "techno", 128, "-", {"gains": {2: 0.6}}, "off-beat bass, rim"),
    ("techno_142_reverb_noise", "techno", 142, "reverb_noise", {}, "heavy reverb and pink noise"),
    ("trance_134", "trance", 134, "-", {"breakdown": (8, 4)}, "rolling bass, breakdown"),
    ("nudisco_104", "nudisco", 104, "-", {}, "four-on-the-floor, octave bass, clav"),
    ("nudisco_110", "nudisco", 110, "-", {"gains": {9: 0.7}}, "quiet drums, busy arpeggio"),
    ("disco_122", "disco", 122, "-", {}, "eighth hats, strings"),
    ("funk_100", "funk", 100, "-", {"swing": 0.56, "swing_grid": 0.25}, "sixteenth hats, organ"),
    ("funk_112", "funk", 112, "-", {}, "straight, slap bass"),
    ("hiphop_82", "hiphop", 82, "-", {"swing": 0.6}, "boom bap, swung eighths"),
    ("hiphop_95", "hiphop", 95, "vinyl", {}, "surface noise and crackle"),
    ("hiphop_88_busy_hats", "hiphop", 88, "-", {"hat_gain": 1.5}, "loud sixteenth hats"),
    ("lofi_78", "hiphop", 78, "lofi", {"swing": 0.6, "jitter": 10.0}, "band-limited, crackle"),
    ("rnb_66", "rnb", 66, "-", {}, "slow R&B, sixteenth hats"),
    ("rnb_72", "rnb", 72, "-", {"swing": 0.57, "swing_grid": 0.25}, "slow R&B, swung sixteenths"),
    ("rnb_75_soft", "rnb", 75, "-", {"gains": {9: 0.6}}, "slow R&B, soft drums"),
    ("trap_140", "trap", 140, "-", {}, "half-time trap, annotated 140"),
    ("trap_145", "trap", 145, "-", {"gains": {1: 1.3}}, "half-time trap, heavy 808"),
    ("pop_96", "pop", 96, "-", {}, "sixteenth hats, guitar"),
    ("pop_112", "pop", 112, "-", {"gains": {4: 1.3}}, "loud lead"),
    ("pop_120_quiet_intro", "pop", 120, "-", {"intro_bars": 3}, "soft intro"),
    ("rock_110", "rock", 110, "-", {}, "ride, overdriven guitar"),
    ("rock_138", "rock", 138, "-", {}, "ride, overdriven guitar"),
    ("rock_170", "rock", 170, "reverb_noise", {}, "fast, reverb and noise"),
    ("country_108_shuffle", "country", 108, "-", {"swing": 0.66}, "shuffle, boom-chick bass"),
    ("country_124", "country", 124, "-", {"swing": 0.6}, "train beat"),
    ("reggae_76", "reggae", 76, "-", {}, "steppers, skank on the off-beats"),
    ("reggaeton_94", "reggaeton", 94, "-", {}, "dembow"),
    ("salsa_180", "salsa", 180, "-", {}, "two-three clave, cowbell on the beat"),
    ("dnb_168", "dnb", 168, "-", {}, "two-step, shaker"),
    ("dnb_174_vinyl", "dnb", 174, "vinyl", {}, "two-step, crackle"),
    ("dnb_178", "dnb", 178, "-", {"gains": {1: 1.3}}, "two-step, heavy bass"),
    ("ballad_68", "ballad", 68, "-", {}, "soft drums, eighth hats"),
    ("ballad_76", "ballad", 76, "-", {"swing": 0.6}, "soft drums, swung"),
    ("punk_190", "punk", 190, "-", {}, "eighth-note kicks, crash ride"),
    ("afrobeat_104", "afrobeat", 104, "-", {}, "tambourine, congas"),
    ("garage_134", "garage", 134, "-", {"swing": 0.62, "swing_grid": 0.25}, "2-step garage, swung"),
    ("garage_130", "garage", 130, "-", {"swing": 0.58, "swing_grid": 0.25}, "2-step garage"),
]


def write_crackle(path, seconds=40, rate=44100, seed=7):
    """Vinyl surface noise: soft hiss with sparse clicks at random times."""
    rng = random.Random(seed)
    n = seconds * rate
    frames = bytearray()
    level = 0.0
    for i in range(n):
        v = rng.gauss(0.0, 0.004)
        if rng.random() < 30.0 / rate:  # about 30 clicks a second, mostly faint
            level = rng.choice([0.05, 0.1, 0.2, 0.5]) * rng.choice([-1, 1])
        v += level
        level *= 0.6
        s = max(-32767, min(32767, int(v * 32767)))
        frames += struct.pack("<hh", s, s)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


# Variant mma: (groove of the mma library, meter, the two tempos). Grooves at even places
# (0, 2, ...) form the "fit" half, the others the "check" half.
MMA_SET = [
    ("50sRock", 4, (150, 170)), ("60sRock", 4, (124, 140)), ("8Beat", 4, (104, 122)),
    ("BasicRock", 4, (116, 132)), ("Ballad", 4, (66, 78)), ("BigBand", 4, (130, 150)),
    ("Blues", 4, (90, 104)), ("BoggieWoggie", 4, (140, 160)), ("BossaNova", 4, (126, 140)),
    ("BvFunk", 4, (96, 108)), ("Calypso", 4, (112, 124)), ("ChaCha", 4, (116, 124)),
    ("CountrySwing", 4, (130, 150)), ("DSoul", 4, (96, 106)), ("EasySwing", 4, (100, 116)),
    ("Folk", 4, (96, 110)), ("FolkRock", 4, (116, 128)), ("Foxtrot", 4, (110, 120)),
    ("JazzRock", 4, (112, 126)), ("Jive", 4, (150, 168)), ("LFusion", 4, (92, 104)),
    ("Mambo", 4, (170, 190)), ("Merengue", 4, (124, 138)), ("Polka", 4, (110, 124)),
    ("PopBallad", 4, (72, 84)), ("Ragtime", 4, (96, 108)), ("R&B", 4, (84, 96)),
    ("Rhumba", 4, (96, 108)), ("RockBallad", 4, (64, 76)), ("Salsa", 4, (170, 190)),
    ("Samba", 4, (96, 108)), ("ShuffleBoggie", 4, (116, 128)), ("Ska", 4, (140, 160)),
    ("SlowBlues", 4, (56, 66)), ("SoftRock", 4, (100, 112)), ("Strut", 4, (100, 110)),
    ("Swing", 4, (120, 136)), ("Tango", 4, (116, 128)), ("Trance", 4, (132, 140)),
    ("Twist", 4, (150, 164)), ("Zydeco", 4, (120, 140)), ("Waltz", 3, (90, 100)),
    ("March", 4, (112, 120)), ("BubbleRock", 4, (120, 130)), ("WesternSwing", 4, (150, 170)),
    ("Son", 4, (100, 110)),
]
MMA_CHORDS = ["C", "Am", "F", "G7", "Em", "Am", "Dm7", "G7"]


def build_mma(outdir, seed):
    """Writes variant mma's MIDI files with the mma command; returns the songs.tsv lines."""
    import subprocess
    rng = random.Random(seed)
    lines = []
    work = os.path.join(outdir, "mma")
    os.makedirs(work, exist_ok=True)
    for index, (groove, beats, tempos) in enumerate(MMA_SET):
        half = "fit" if index % 2 == 0 else "check"
        for bpm in tempos:
            slug = "".join(c for c in groove.lower() if c.isalnum())
            name = f"mma_{slug}_{bpm}"
            bars = int(math.ceil(32.0 * bpm / 60.0 / beats)) + 1
            offset = rng.randrange(len(MMA_CHORDS))
            body = [f"Tempo {bpm}", f"Groove {groove}"]
            body += [f"{bar + 1} {MMA_CHORDS[(bar + offset) % len(MMA_CHORDS)]}" for bar in range(bars)]
            source = os.path.join(work, name + ".mma")
            with open(source, "w") as out:
                out.write("\n".join(body) + "\n")
            midi = os.path.join(outdir, "midi", name + ".mid")
            subprocess.run(["mma", source, "-f", midi], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            effect = ["-", "-", "vinyl", "-", "reverb_noise"][len(lines) % 5]
            lines.append(f"{name}\t{stored_tempo(bpm):.4f}\t{half}:{groove}\t{effect}\tmma groove {groove}\n")
    return lines


def main():
    parser = argparse.ArgumentParser(description="Writes the tempo evaluation set.")
    parser.add_argument("--variant", choices=("a", "b", "mma"), default="a")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("outdir")
    args = parser.parse_args()
    outdir = args.outdir
    songs = SET if args.variant == "a" else SET_B
    base = args.seed if args.seed is not None else (0 if args.variant == "a" else 1)
    os.makedirs(os.path.join(outdir, "midi"), exist_ok=True)
    if args.variant == "mma":
        lines = build_mma(outdir, args.seed if args.seed is not None else 2)
        with open(os.path.join(outdir, "songs.tsv"), "w") as manifest:
            manifest.writelines(lines)
        write_crackle(os.path.join(outdir, "crackle.wav"))
        return
    with open(os.path.join(outdir, "songs.tsv"), "w") as manifest:
        for index, (name, genre, bpm, effect, opts, text) in enumerate(songs, start=1):
            seed = index * 7919 + base * 1_000_003
            tempo = build(name, genre, bpm, seed, opts, outdir, args.variant)
            manifest.write(f"{name}\t{tempo:.4f}\t{genre}\t{effect}\t{text}\n")
    write_crackle(os.path.join(outdir, "crackle.wav"))


if __name__ == "__main__":
    main()
