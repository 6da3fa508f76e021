#!/usr/bin/env bash
# Builds the key evaluation set outside the repository:
#
#   bench/analysis/key_eval/render_key_set.sh [OUTDIR]     (default /tmp/morvel-key-eval)
#   bench/analysis/key_eval/render_key_set.sh --held-out [OUTDIR]   (default /tmp/morvel-key-heldout)
#
# Writes the MIDI files and OUTDIR/items.tsv (make_key_set.py; the real-music part from
# the MIDI files of the Debian packages simutrans-data and freedink-data, fetched with
# apt-get download and unpacked into OUTDIR/deb, not installed), renders each MIDI file once with FluidSynth and
# the FluidR3 General MIDI sound font to 44100 Hz stereo (the first 64 seconds, normalised
# to -3 dB) and makes each excerpt played at its speed with SoX ("speed": pitch and tempo
# together, as a turntable's pitch fader or a detuned record does). Then:
#   bench/analysis/key_eval/run_key_eval.py OUTDIR        (the comparison table)
#
# --held-out builds the check that no weight was ever chosen on instead
# (make_held_out_set.py): progressions, loops and modal loops from a seed of their own,
# the MIDI files of openttd-openmsx, pianobooster and planetblupi-music-midi transposed,
# and turntable pitches anywhere from -8.0 to +8.0 % in 0.1 steps.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
held_out=0
if [[ "${1:-}" == "--held-out" ]]; then
  held_out=1
  shift
fi
if ((held_out)); then
  out="${1:-/tmp/morvel-key-heldout}"
  packages=(openttd-openmsx pianobooster planetblupi-music-midi)
else
  out="${1:-/tmp/morvel-key-eval}"
  packages=(simutrans-data freedink-data)
fi
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
jobs="${JOBS:-4}"

need=()
command -v fluidsynth >/dev/null || need+=(fluidsynth)
[[ -f "$font" ]] || need+=(fluid-soundfont-gm)
command -v sox >/dev/null || need+=(sox)
command -v python3 >/dev/null || need+=(python3)
if ((${#need[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

mkdir -p "$out/wav" "$out/raw" "$out/deb"
for package in "${packages[@]}"; do
  if [[ ! -d "$out/deb/$package" ]]; then
    (cd "$out/deb" && apt-get download "$package" && dpkg -x "$package"_*.deb "$package")
  fi
done
if ((held_out)); then
  python3 "$here/make_held_out_set.py" --midi-dir "$out/deb/openttd-openmsx/usr/share/games/openttd/baseset/openmsx" \
    --midi-dir "$out/deb/pianobooster/usr/share/doc/pianobooster" \
    --midi-dir "$out/deb/planetblupi-music-midi/usr/share/planetblupi/music" "$out"
else
  python3 "$here/make_key_set.py" --midi-dir "$out/deb/simutrans-data/usr/share/games/simutrans/music" \
    --midi-dir "$out/deb/freedink-data/usr/share/games/dink/dink/Sound" "$out"
fi

render() {
  local out="$1" font="$2" name="$3"
  [[ -s "$out/raw/$name.wav" ]] && return 0
  fluidsynth -ni -q -g 0.5 -r 44100 -F "$out/raw/$name.full.wav" "$font" "$out/midi/$name.mid" >/dev/null 2>&1
  sox -q "$out/raw/$name.full.wav" "$out/raw/$name.wav" trim 0 64 norm -3 || true
  rm -f "$out/raw/$name.full.wav"
}
export -f render
cut -f4 "$out/items.tsv" | sort -u | xargs -P "$jobs" -I{} bash -c 'render "$@"' _ "$out" "$font" {}

while IFS=$'\t' read -r name part truth source speed pitch seconds group shift; do
  if [[ "$speed" == "1.000000" ]]; then
    ln -f "$out/raw/$source.wav" "$out/wav/$name.wav"
  elif [[ ! -s "$out/wav/$name.wav" ]]; then
    sox -q "$out/raw/$source.wav" "$out/wav/$name.wav" speed "$speed"
  fi
done <"$out/items.tsv"
echo "Rendered $(wc -l <"$out/items.tsv") excerpts into $out/wav"
