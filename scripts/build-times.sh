#!/usr/bin/env bash
# Where a Ninja build's time went: the wall time of every step in the folder's
# .ninja_log (the last build of each output), summed per target (its objects and its
# link), the largest first, then the slowest single steps.
#   scripts/build-times.sh build/test [N]
set -euo pipefail
dir="${1:?build folder}"
top="${2:-25}"
log="$dir/.ninja_log"
[ -f "$log" ] || { echo "no $log (not a Ninja build folder?)" >&2; exit 1; }

# output <tab> milliseconds <tab> target, the last record of each output only.
steps="$(awk -F'\t' '
  NR == 1 || /^#/ { next }
  { ms[$4] = $2 - $1; if (!($4 in seen)) { seen[$4] = 1 }
    if (last == "" || $2 > last) last = $2; if (first == "" || $1 < first) first = $1 }
  END {
    for (o in ms) {
      t = o
      if (match(o, /CMakeFiles\/[^\/]+\.dir\//)) t = substr(o, RSTART + 11, RLENGTH - 16)
      else { n = split(o, parts, "/"); t = parts[n]; sub(/\.a$/, "", t); sub(/^lib/, "", t) }
      printf "%s\t%d\t%s\n", o, ms[o], t
    }
    printf "#span\t%d\t\n", last - first
  }' "$log")"

span="$(echo "$steps" | awk -F'\t' '$1 == "#span" { print $2 }')"
echo "$steps" | awk -F'\t' -v span="$span" '$1 != "#span" { total += $2; n++ }
  END { printf "%d steps, %.1f s of step time, %.1f s from the first start to the last end\n\n", n, total / 1000, span / 1000 }'
printf "%-44s %9s\n" "target" "seconds"
echo "$steps" | awk -F'\t' '$1 != "#span" { per[$3] += $2 } END { for (t in per) printf "%d\t%s\n", per[t], t }' |
  sort -rn | head -n "$top" | awk -F'\t' '{ printf "%-44s %9.1f\n", $2, $1 / 1000 }'
echo
echo "slowest steps"
echo "$steps" | awk -F'\t' '$1 != "#span" { printf "%d\t%s\n", $2, $1 }' |
  sort -rn | head -n "$top" | awk -F'\t' '{ printf "%9.1f s  %s\n", $1 / 1000, $2 }'
