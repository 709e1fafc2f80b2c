#!/usr/bin/env bash
# What --layers-output costs, side by side in one call: CRUST1.0 runs with and without the layers
# file (and the result grid with its masses, for scale), crust and topo, over the 20' ETOPO relief
# beside the project and with the model's water as upper boundary (the cheapest run, where the
# stacks weigh most); each pair alternating, --repeats times, the medians of the CPU time (user +
# system), of the wall time and of the peak resident memory, and the ratios with / without.
#
# Usage: bench/layers-run.sh [--build DIR] [--repeats N]
# Needs: /usr/bin/time, the target crustdens, ../shared/data.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
repeats=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
crustdens="$build/src/cli/crustdens"
shared="$root/../shared/data"
work="$root/bench-data/layers-run"
mkdir -p "$work"
cd "$work"
echo "layers-run: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

"$crustdens" import-crust1 --bnds "$shared/crust1.bnds" --rho "$shared/crust1.rho" --boundaries bnds.dat \
  --densities rho.dat --bottom-thickness 10000 --quiet

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-14s %-6s %9s %9s %7s %9s %9s %7s %9s %9s\n' upper type "cpu" "+layers" ratio "wall s" "+layers" ratio \
  "MiB" "+layers"
for upper in grid water; do
  for type in crust topo; do
    : >plain.t; : >layers.t
    grid=()
    [ "$upper" = grid ] && grid=(--grid "$shared/relief/etopo20.cdf")
    for ((r = 0; r < repeats; r++)); do
      /usr/bin/time -f "%U %S %e %M" -a -o plain.t "$crustdens" run --boundaries bnds.dat --densities rho.dat \
        "${grid[@]}" --upper "$upper" --type "$type" --output plain.dat --quiet >/dev/null 2>>warnings.txt
      /usr/bin/time -f "%U %S %e %M" -a -o layers.t "$crustdens" run --boundaries bnds.dat --densities rho.dat \
        "${grid[@]}" --upper "$upper" --type "$type" --output layers.dat --layers-output layers.nc --quiet \
        >/dev/null 2>>warnings.txt
    done
    pc=$(awk '{ print $1 + $2 }' plain.t | median) lc=$(awk '{ print $1 + $2 }' layers.t | median)
    pw=$(awk '{ print $3 }' plain.t | median) lw=$(awk '{ print $3 }' layers.t | median)
    pm=$(awk '{ print $4 / 1024 }' plain.t | median) lm=$(awk '{ print $4 / 1024 }' layers.t | median)
    name=$([ "$upper" = grid ] && echo "20' ETOPO" || echo "model's water")
    printf '%-14s %-6s %9.3f %9.3f %7.2f %9.3f %9.3f %7.2f %9.1f %9.1f\n' "$name" "$type" "$pc" "$lc" \
      "$(echo "$lc / $pc" | bc -l)" "$pw" "$lw" "$(echo "$lw / $pw" | bc -l)" "$pm" "$lm"
  done
done
echo "layers-run: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
