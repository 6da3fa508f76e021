#!/usr/bin/env bash
# Builds the tempo evaluation set outside the repository:
#
#   bench/analysis/eval/render_eval_set.sh [OUTDIR [make_eval_set options]]
#       (default /tmp/morvel-tempo-eval; the independent check set:
#        bench/analysis/eval/render_eval_set.sh /tmp/morvel-tempo-eval-b --variant b;
#        --seed N redraws a variant's arrangements at the same tempos for a fresh check:
#        bench/analysis/eval/render_eval_set.sh /tmp/morvel-tempo-eval-c --variant b --seed 9173;
#        the set arranged by the grooves of the Debian package mma, in a fit and a check half:
#        bench/analysis/eval/render_eval_set.sh /tmp/morvel-tempo-eval-mma --variant mma)
#
# Writes the MIDI arrangements (make_eval_set.py), renders each with FluidSynth and the
# FluidR3 General MIDI sound font to 44100 Hz stereo, applies the excerpt's effect with
# SoX (reverb and pink noise; vinyl crackle; a band-limited lo-fi chain) and keeps the
# first 30 seconds as OUTDIR/wav/<name>.wav. OUTDIR/songs.tsv lists the excerpts with
# their true tempos; the tempo_eval tool (bench/analysis/tempo_eval.cpp) reads it:
#   build/test/bench/analysis/tempo_eval /tmp/morvel-tempo-eval
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-/tmp/morvel-tempo-eval}"
(($#)) && shift
font=/usr/share/sounds/sf2/FluidR3_GM.sf2

need=()
command -v fluidsynth >/dev/null || need+=(fluidsynth)
[[ -f "$font" ]] || need+=(fluid-soundfont-gm)
command -v sox >/dev/null || need+=(sox)
command -v python3 >/dev/null || need+=(python3)
[[ " $* " == *" mma "* ]] && ! command -v mma >/dev/null && need+=(mma)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

mkdir -p "$out/wav" "$out/raw"
python3 "$here/make_eval_set.py" "$@" "$out"

while IFS=$'\t' read -r name bpm genre effect text; do
  raw="$out/raw/$name.wav"
  wav="$out/wav/$name.wav"
  fluidsynth -ni -q -g 0.5 -r 44100 -F "$raw" "$font" "$out/midi/$name.mid" >/dev/null 2>&1
  case "$effect" in
    reverb_noise)
      sox -q -n -r 44100 -c 2 "$out/raw/noise.wav" synth 31 pinknoise vol 0.06
      sox -q "$raw" "$out/raw/wet.wav" reverb 80 50 100 100 20
      sox -q -m "$out/raw/wet.wav" "$out/raw/noise.wav" "$wav" trim 0 30 norm -3
      ;;
    vinyl)
      sox -q -m "$raw" "$out/crackle.wav" "$wav" trim 0 30 norm -3
      ;;
    lofi)
      sox -q "$raw" "$out/raw/band.wav" sinc 80-3500 overdrive 4
      sox -q -m "$out/raw/band.wav" "$out/crackle.wav" "$wav" trim 0 30 norm -3
      ;;
    *)
      sox -q "$raw" "$wav" trim 0 30 norm -3
      ;;
  esac
  printf '%s\t%s BPM\t%s\n' "$name" "$bpm" "$effect"
done <"$out/songs.tsv"
rm -rf "$out/raw"
echo "Rendered $(wc -l <"$out/songs.tsv") excerpts into $out/wav"
