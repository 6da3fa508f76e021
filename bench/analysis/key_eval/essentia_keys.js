// Essentia's KeyExtractor through essentia.js, beside our engine in the key evaluation.
//
//   node essentia_keys.js < jobs.tsv > keys.tsv
//
// Each input line is "NAME<TAB>WAV<TAB>SECONDS"; the WAV (44100 Hz, 16-bit or float,
// mono or stereo) is mixed to mono and cut to its first SECONDS. Each output line is
// "NAME<TAB>PROFILE<TAB>KEY" for every profile, KEY as "A minor" (or "ERROR").
// Run `npm install` in this folder first.
"use strict";

const fs = require("fs");
const readline = require("readline");
const { Essentia, EssentiaWASM } = require("essentia.js");

const PROFILES = ["diatonic", "krumhansl", "temperley", "weichai", "tonictriad", "temperley2005", "thpcp", "shaath",
                  "gomez", "noland", "faraldo", "pentatonic", "edmm", "edma", "bgate", "braw"];

function readWav(path, seconds) {
  const b = fs.readFileSync(path);
  if (b.toString("ascii", 0, 4) !== "RIFF" || b.toString("ascii", 8, 12) !== "WAVE") throw new Error("not a WAV file");
  let i = 12, fmt = null;
  while (i + 8 <= b.length) {
    const id = b.toString("ascii", i, i + 4), size = b.readUInt32LE(i + 4), body = i + 8;
    if (id === "fmt ") {
      fmt = { format: b.readUInt16LE(body), channels: b.readUInt16LE(body + 2), rate: b.readUInt32LE(body + 4),
              bits: b.readUInt16LE(body + 14) };
      if (fmt.format === 0xfffe) fmt.format = b.readUInt16LE(body + 24);
    } else if (id === "data" && fmt) {
      const bytes = fmt.bits / 8, frameBytes = bytes * fmt.channels;
      let frames = Math.floor(Math.min(size, b.length - body) / frameBytes);
      if (seconds > 0) frames = Math.min(frames, Math.floor(seconds * fmt.rate));
      const mono = new Float32Array(frames);
      for (let f = 0; f < frames; ++f) {
        let sum = 0;
        for (let c = 0; c < fmt.channels; ++c) {
          const at = body + f * frameBytes + c * bytes;
          sum += fmt.format === 3 ? b.readFloatLE(at) : fmt.bits === 16 ? b.readInt16LE(at) / 32768 : b.readInt32LE(at) / 2147483648;
        }
        mono[f] = sum / fmt.channels;
      }
      return { mono, rate: fmt.rate };
    }
    i = body + size + (size & 1);
  }
  throw new Error("no audio data");
}

async function main() {
  const essentia = new Essentia(EssentiaWASM);
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    const [name, path, seconds] = line.split("\t");
    let audio;
    try {
      audio = readWav(path, Number(seconds));
    } catch (e) {
      for (const p of PROFILES) process.stdout.write(`${name}\t${p}\tERROR\n`);
      continue;
    }
    const vector = essentia.arrayToVector(audio.mono);
    for (const profile of PROFILES) {
      let key = "ERROR";
      try {
        const r = essentia.KeyExtractor(vector, true, 4096, 4096, 12, 3500, 60, 25, 0.2, profile, audio.rate);
        key = `${r.key} ${r.scale}`;
      } catch (e) {
        key = "ERROR";
      }
      process.stdout.write(`${name}\t${profile}\t${key}\n`);
    }
    vector.delete();
  }
}

main();
