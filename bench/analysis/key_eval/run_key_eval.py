#!/usr/bin/env python3
"""The key evaluation: our engine (key_file_tool) beside Essentia's KeyExtractor.

    run_key_eval.py [--tool PATH] [--no-essentia] [--half fit|check] [OUTDIR]

OUTDIR (default /tmp/morvel-key-eval) is what render_key_set.sh built. Runs
build/test/bench/analysis/key_file_tool on every excerpt (with --seconds and --pitch as
items.tsv says) and, unless --no-essentia, essentia_keys.js (essentia.js from npm,
installed into this folder by `npm install` on first use) with each of its profiles, and
prints one table row per engine and one column per part of the set:
  progression ... take60  MIREX-weighted score in percent (same key 1, perfect fifth 0.5,
                          relative 0.3, parallel 0.2); an excerpt without a key scores 0
  real                    the share of transposed pairs (the song at 0 and at k semitones)
                          whose estimates lie exactly k apart, in percent
  turntable               the share of excerpts whose key at 0 % is exact, in percent;
                          Essentia knows no pitch, so its key is moved back by the whole
                          semitones nearest to 12 log2(1 + p / 100)
--half keeps one half of the set: the excerpts made from one rendered source (for "real",
one song at all its shifts) all fall in the same half, by the CRC-32 of the source's name
(the song's for "real"): even in the "fit" half, odd in the "check" half. Weights are
chosen on the fit half and checked on the other.
Writes every estimate to OUTDIR/estimates.tsv; Essentia's are kept in OUTDIR/essentia.tsv
and reused by later runs.
"""

import argparse
import collections
import math
import os
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
PITCH = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
PARTS = ["progression", "loop", "modal", "bassdrums", "real", "detuned", "turntable", "take20", "take30", "take60"]


def parse_key(text):
    """(pitch class, 'major'|'minor') from "F# minor", "Bb major", "Ab major"; None otherwise."""
    parts = text.split()
    if len(parts) != 2 or parts[1] not in ("major", "minor") or not parts[0] or parts[0][0] not in PITCH:
        return None
    pc = PITCH[parts[0][0]]
    for sign in parts[0][1:]:
        pc += 1 if sign == "#" else -1 if sign == "b" else 0
    return pc % 12, parts[1]


def mirex(est, truth):
    if est is None:
        return 0.0
    if est == truth:
        return 1.0
    (e, em), (t, tm) = est, truth
    if em == tm and (e - t) % 12 in (5, 7):
        return 0.5
    if em != tm:
        relative = (t + 3) % 12 if tm == "minor" else (t - 3) % 12
        if e == relative:
            return 0.3
        if e == t:
            return 0.2
    return 0.0


def run_ours(tool, out, items):
    """Our estimates by name: the tool called once per (seconds, pitch)."""
    groups = collections.defaultdict(list)
    for it in items:
        groups[(it["seconds"], it["pitch"])].append(it)
    found = {}
    for (seconds, pitch), members in groups.items():
        for start in range(0, len(members), 200):
            chunk = members[start:start + 200]
            args = [tool, "--seconds=" + seconds] + (["--pitch=" + pitch] if float(pitch) != 0 else [])
            args += [os.path.join(out, "wav", it["name"] + ".wav") for it in chunk]
            result = subprocess.run(args, capture_output=True, text=True)
            for line in result.stdout.splitlines():
                fields = line.split("\t")
                name = os.path.splitext(os.path.basename(fields[0]))[0]
                found[name] = fields[1] if len(fields) >= 4 else "ERROR"
    return found


def run_essentia(out, items, jobs=4):
    """Essentia's estimates by profile and name, kept in OUTDIR/essentia.tsv: Essentia does
    not change between runs, so a later run reuses them and runs only the excerpts missing
    there (delete the file to run it all again). Runs `jobs` node processes at a time, each
    on at most 40 excerpts (essentia.js does not give back all of its memory)."""
    if not os.path.isdir(os.path.join(HERE, "node_modules", "essentia.js")):
        subprocess.run(["npm", "install", "--no-audit", "--no-fund"], cwd=HERE, check=True)
    kept = os.path.join(out, "essentia.tsv")

    def read_kept():
        by_profile = collections.defaultdict(dict)
        if os.path.exists(kept):
            for line in open(kept):
                fields = line.rstrip("\n").split("\t")
                if len(fields) == 3:
                    by_profile[fields[1]][fields[0]] = fields[2]
        return by_profile

    done = read_kept()
    missing = [it for it in items if not done or any(it["name"] not in found for found in done.values())]
    chunks = [missing[i:i + 40] for i in range(0, len(missing), 40)]
    running = []
    with open(kept, "a") as log:
        while chunks or running:
            while chunks and len(running) < jobs:
                chunk = chunks.pop(0)
                text = "".join("%s\t%s\t%s\n" % (it["name"], os.path.join(out, "wav", it["name"] + ".wav"),
                                                 it["seconds"]) for it in chunk)
                process = subprocess.Popen(["node", os.path.join(HERE, "essentia_keys.js")], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, text=True)
                process.stdin.write(text)
                process.stdin.close()
                running.append(process)
            process = running.pop(0)
            output = process.stdout.read()
            process.wait()
            log.write(output)
            log.flush()
    return read_kept()


def score(estimates, items, moved_back):
    """Per part: a percentage, or None when the part has no excerpt."""
    sums, counts = collections.defaultdict(float), collections.defaultdict(int)
    real = collections.defaultdict(dict)
    for it in items:
        est = parse_key(estimates.get(it["name"], "ERROR"))
        part = it["part"]
        if part == "real":
            real[it["group"]][int(it["shift"])] = est
            continue
        truth = parse_key(it["truth"])
        if part == "turntable":
            if est is not None and moved_back:
                est = ((est[0] - round(12 * math.log2(1 + float(it["pitch"]) / 100))) % 12, est[1])
            sums[part] += 1.0 if est == truth else 0.0
        else:
            sums[part] += mirex(est, truth)
        counts[part] += 1
    for song, shifts in real.items():
        base = shifts.get(0)
        for k, est in shifts.items():
            if k == 0:
                continue
            counts["real"] += 1
            if base is not None and est is not None and est == ((base[0] + k) % 12, base[1]):
                sums["real"] += 1
    return {p: (100.0 * sums[p] / counts[p] if counts[p] else None) for p in PARTS}, counts


def half_of(item):
    """ "fit" or "check": the half of the set an excerpt belongs to (see --half)."""
    source = item["group"] if item["part"] == "real" else item["source"]
    return "fit" if zlib.crc32(source.encode()) % 2 == 0 else "check"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "test", "bench", "analysis", "key_file_tool"))
    parser.add_argument("--no-essentia", action="store_true")
    parser.add_argument("--half", choices=("fit", "check"))
    parser.add_argument("out", nargs="?", default="/tmp/morvel-key-eval")
    args = parser.parse_args()
    names = ["name", "part", "truth", "source", "speed", "pitch", "seconds", "group", "shift"]
    items = [dict(zip(names, line.rstrip("\n").split("\t"))) for line in open(os.path.join(args.out, "items.tsv"))]
    # A song whose rendering came out empty (a MIDI file FluidSynth cannot play) is left out.
    items = [it for it in items if os.path.getsize(os.path.join(args.out, "wav", it["name"] + ".wav")) > 44100 * 4 * 5]
    if args.half:
        items = [it for it in items if half_of(it) == args.half]

    engines = [("ours", run_ours(args.tool, args.out, items), False)]
    if not args.no_essentia:
        for profile, found in run_essentia(args.out, items).items():
            if all(found.get(it["name"], "ERROR") == "ERROR" for it in items):
                print("essentia:%s fails on every excerpt (not usable in this essentia.js); left out" % profile)
                continue
            engines.append(("essentia:" + profile, found, True))

    with open(os.path.join(args.out, "estimates.tsv"), "w") as log:
        for engine, found, _ in engines:
            for it in items:
                log.write("%s\t%s\t%s\t%s\t%s\n" % (engine, it["name"], it["part"], it["truth"], found.get(it["name"], "")))

    table = [(engine, *score(found, items, moved_back)) for engine, found, moved_back in engines]
    counts = table[0][2]
    print("| engine | " + " | ".join("%s (%d)" % (p, counts[p]) for p in PARTS) + " |")
    print("|---|" + "---|" * len(PARTS))
    for engine, scores, _ in table:
        print("| %s | " % engine + " | ".join("-" if scores[p] is None else "%.1f" % scores[p] for p in PARTS) + " |")
    best = {p: max((s[p] for e, s, _ in table[1:] if s[p] is not None), default=None) for p in PARTS}
    if len(table) > 1:
        print("| essentia, best profile per part | " +
              " | ".join("-" if best[p] is None else "%.1f" % best[p] for p in PARTS) + " |")


if __name__ == "__main__":
    sys.exit(main())
