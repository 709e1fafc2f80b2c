#!/usr/bin/env bash
# The surface column against the model's column, side by side in one call: crust and topo runs of
# CRUST1.0 over the 20' ETOPO relief beside the project, over the 1 arc-minute grid of
# crustdens-sample and, when present in the cache of stream-run.sh, over the 15" grid in the GEBCO
# layout; each pair alternating, --repeats times, the medians of the CPU time (user + system, less
# disturbed than the wall time on a shared machine) and of the wall time, and their ratio
# surface / model. The surface column's runs count the ice (--layers ice,...).
#
# Usage: bench/column-run.sh [--build DIR] [--repeats N] [--no-15s]
# Needs: /usr/bin/time, the targets crustdens and crustdens-sample, ../shared/data.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
repeats=3
fine=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --no-15s) fine=0; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
crustdens="$build/src/cli/crustdens"
shared="$root/../shared/data"
cache="${CRUSTDENS_BENCH_CACHE:-$HOME/.cache/crustdens-bench}"
work="$root/bench-data/column-run"
mkdir -p "$work"
cd "$work"
echo "column-run: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

"$crustdens" import-crust1 --bnds "$shared/crust1.bnds" --rho "$shared/crust1.rho" --boundaries bnds.dat \
  --densities rho.dat --bottom-thickness 10000 --quiet
[ -s sample1m/etopo1.grd ] || "$build/src/tools/crustdens-sample" sample1m --resolution 1m >/dev/null

grids=("20' ETOPO:$shared/relief/etopo20.cdf" "1' sample:sample1m/etopo1.grd")
[ "$fine" -eq 1 ] && [ -s "$cache/gebco15.grd" ] && grids+=("15\" GEBCO layout:$cache/gebco15.grd")
layers=ice,upsed,midsed,lowsed,upcrust,midcrust,lowcrust,undermoho

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-20s %-6s %12s %12s %8s %10s %10s %8s\n' grid type "model cpu" "surface cpu" ratio "model s" "surface s" ratio
for entry in "${grids[@]}"; do
  name="${entry%%:*}" grid="${entry#*:}"
  for type in crust topo; do
    : >model.t; : >surface.t
    for ((r = 0; r < repeats; r++)); do
      for column in model surface; do
        /usr/bin/time -f "%U %S %e" -a -o "$column.t" "$crustdens" run --boundaries bnds.dat --densities rho.dat \
          --grid "$grid" --type "$type" --column "$column" --layers "$layers" --output "$column.dat" --quiet \
          >/dev/null 2>>warnings.txt
      done
    done
    mc=$(awk '{ print $1 + $2 }' model.t | median) sc=$(awk '{ print $1 + $2 }' surface.t | median)
    mw=$(awk '{ print $3 }' model.t | median) sw=$(awk '{ print $3 }' surface.t | median)
    printf '%-20s %-6s %12.2f %12.2f %8.2f %10.2f %10.2f %8.2f\n' "$name" "$type" "$mc" "$sc" \
      "$(echo "$sc / $mc" | bc -l)" "$mw" "$sw" "$(echo "$sw / $mw" | bc -l)"
  done
done
echo "column-run: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
