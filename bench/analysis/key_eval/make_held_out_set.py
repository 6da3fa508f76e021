#!/usr/bin/env python3
"""Writes the held-out key check: a set the engine's weights were never chosen on.

    make_held_out_set.py --midi-dir DIR [--midi-dir DIR ...] OUTDIR

The same layout as make_key_set.py writes (OUTDIR/midi, OUTDIR/items.tsv), with parts
  progression  chord progressions in every key, from a seed of their own
  loop         loops that start away from the tonic, from a seed of their own
  modal        dorian, phrygian, aeolian, mixolydian and lydian loops, likewise
  real         the MIDI files of the --midi-dir folders (the packages kept out of the
               evaluation set) transposed by -4 ... +5 semitones
  turntable    the progressions and loops above played at -8.0 ... +8.0 % (a random
               pitch in 0.1 steps), the tool told the pitch
run_key_eval.py scores it like the evaluation set.
"""

import argparse
import glob
import os
import random

from make_key_set import LOOPS, MODAL, MODE_OF, PROGRESSIONS, ItemList, arrange, key_name, transpose_midi


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--midi-dir", action="append", default=[])
    parser.add_argument("out")
    args = parser.parse_args()
    item = ItemList(args.out)
    midi = item.midi
    rng = random.Random(20270102)

    keyed = []
    for tonic in range(12):
        for mode in ("major", "minor"):
            label = key_name(tonic, mode).replace(" ", "_").replace("#", "s")
            name = "hprog_" + label
            degrees = rng.choice(PROGRESSIONS[mode])
            shift = rng.randrange(len(degrees))
            arrange(os.path.join(midi, name + ".mid"), tonic, mode, degrees[shift:] + degrees[:shift],
                    rng.randrange(1 << 30), rng.choice([100, 118, 124, 128, 136]))
            item(name, "progression", key_name(tonic, mode), name)
            keyed.append((name, key_name(tonic, mode)))
            name = "hloop_" + label
            arrange(os.path.join(midi, name + ".mid"), tonic, mode, rng.choice(LOOPS[mode]), rng.randrange(1 << 30),
                    rng.choice([120, 126, 130, 172]))
            item(name, "loop", key_name(tonic, mode), name)
            keyed.append((name, key_name(tonic, mode)))
    modes = list(MODAL)
    for tonic in range(12):
        for m in range(2):
            scale = modes[(tonic * 3 + m + 1) % len(modes)]
            name = "hmodal_%s_%d_%s" % (scale, tonic, m)
            arrange(os.path.join(midi, name + ".mid"), tonic, scale, rng.choice(MODAL[scale]), rng.randrange(1 << 30),
                    rng.choice([118, 122, 126, 130]), with_lead=(m == 1))
            item(name, "modal", key_name(tonic, MODE_OF[scale]), name)

    for folder in args.midi_dir:
        for path in sorted(glob.glob(os.path.join(folder, "**", "*.mid"), recursive=True)):
            if os.path.getsize(path) <= 3000:  # the longer songs only
                continue
            song = "".join(c if c.isalnum() else "_" for c in os.path.splitext(os.path.basename(path))[0])
            for shift in (0, -4, -2, 1, 3, 5):
                name = "hreal_%s_%+d" % (song, shift)
                transpose_midi(path, os.path.join(midi, name + ".mid"), shift)
                item(name, "real", "-", name, group=song, shift=shift)

    for name, truth in keyed:
        pitch = rng.choice([p for p in range(-80, 81) if p != 0]) / 10.0
        item(name + "_pitch%+g" % pitch, "turntable", truth, name, speed=1 + pitch / 100.0, pitch=pitch)

    item.write()


if __name__ == "__main__":
    main()
