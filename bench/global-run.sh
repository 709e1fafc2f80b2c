#!/usr/bin/env bash
# Global runs on a 1 arc-minute grid (21601 x 10801 nodes, 1.87 GB as Surfer 7), measured side by
# side in one call, and one table of figures and ratios:
#   - loading the grid, against `gdalinfo -stats` on the same file;
#   - a crust run and a topo run with the grid as upper boundary: the product's run on all cores
#     and on one, against the literal topography volume kept in the tests (bench-literal-run, one
#     thread) over a fixed sample of the cells, as time per cell: the product's whole run (its one
#     pass reads the grid and computes the cells together) against the literal run's cells alone
#     (its grid loaded whole before);
#   - the topography volume above 0 of the whole grid, against `gmt grdvolume -C0` on a netCDF
#     copy of the grid;
#   - the peak resident memory of every process, against the nodes' bytes plus 200 MB;
#   - that the output files of 1 and 2 threads, of the command line and of the literal run agree
#     byte for byte.
# The grid and the 64800-cell model are generated deterministically by crustdens-sample into
# bench-data/global-run/ (gitignored) and deleted at the end unless --keep is given.
#
# Usage: bench/global-run.sh [--build DIR] [--sample N] [--repeats N] [--keep]
#        (--build defaults to $BUILD_DIR, then build)
#   --sample N   the literal runs take every N-th cell of the model (default 10; 1: all cells)
#   --repeats N  best of N for the grid loads and the optimised runs (default 3)
# Needs: gmt, gdalinfo, /usr/bin/time (scripts/install-deps), about 3.5 GB of free disk, and the
# targets crustdens crustdens-sample load_grid bench-timed-run bench-literal-run bench-grid-volume.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$root/build}")"
sample=10
repeats=3
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --sample) sample="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done

programs=(src/tools/crustdens-sample src/tools/load_grid src/cli/crustdens
          bench/bench-timed-run bench/bench-literal-run bench/bench-grid-volume)
for p in "${programs[@]}"; do
  [ -x "$build/$p" ] || { echo "global-run: $build/$p is missing; build it: cmake --build $build --target $(basename "$p")" >&2; exit 2; }
done
for tool in gmt gdalinfo /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "global-run: $tool is missing (scripts/install-deps installs it)" >&2; exit 2; }
done

data="$root/bench-data/global-run"
mkdir -p "$data"
free_kb=$(df -Pk "$data" | awk 'NR == 2 { print $4 }')
have_grid=0; [ -s "$data/etopo1.grd" ] && [ -s "$data/etopo1.nc" ] && have_grid=1
if [ "$have_grid" -eq 0 ] && [ "$free_kb" -lt $((3500 * 1024)) ]; then
  echo "global-run: $((free_kb / 1024)) MB free under $data, 3500 MB needed" >&2
  exit 2
fi
cleanup() {
  if [ "$keep" -eq 0 ]; then rm -rf "$data"; else echo "global-run: files kept in $data"; fi
}
trap cleanup EXIT
cd "$data"
out="$data/out"
mkdir -p "$out"

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "global-run: load average before: $load_before ($(nproc) cores)"

# --- the grid, the model and the netCDF copy
if [ "$have_grid" -eq 0 ]; then
  echo "global-run: generating the 1 arc-minute grid and the model ..."
  "$build/src/tools/crustdens-sample" "$data" --resolution 1m --grid-format surfer7
  # Uncompressed netCDF, so that GMT's reading is not slowed by decompression.
  gmt grdconvert etopo1.grd=sd -fg etopo1.nc=nf --IO_NC4_DEFLATION_LEVEL=0 2>/dev/null
  rm -f gmt.history
fi
read -r nx ny < <("$build/src/tools/load_grid" etopo1.grd | awk '/^format/ { print $4, $6 }')
node_mb=$(awk -v nx="$nx" -v ny="$ny" 'BEGIN { printf "%.0f", 4 * nx * ny / 1e6 }')
limit_mb=$((node_mb + 200))
cells=$(($(wc -l <model_bnds.dat) - 1))
awk -v n="$sample" 'NR == 1 || (NR - 2) % n == 0' model_bnds.dat >sample_bnds.dat
awk -v n="$sample" 'NR == 1 || (NR - 2) % n == 0' model_rho.dat >sample_rho.dat
sampled=$(($(wc -l <sample_bnds.dat) - 1))
land=$(awk 'NR > 1 && $4 > 0' model_bnds.dat | wc -l)
echo "global-run: grid $nx x $ny nodes ($node_mb MB of nodes), model $cells cells ($land land), literal sample $sampled cells"
cat etopo1.grd etopo1.nc model_*.dat >/dev/null  # warm page cache for every reader

# Runs a command once: its standard output goes to $out/<name>.txt, and "wall_s cpu_s peak_rss_mb"
# to $out/<name>.time.
measure() {
  local name="$1"; shift
  /usr/bin/time -f "%e %U %S %M" -o "$out/$name.time.raw" "$@" >"$out/$name.txt" 2>"$out/$name.err" ||
    { echo "global-run: $name failed:" >&2; cat "$out/$name.err" >&2; exit 1; }
  # GNU time gives the peak resident set in KiB; the table shows MB (10^6 bytes).
  awk '{ printf "%.3f %.3f %.0f\n", $1, $2 + $3, $4 * 1024 / 1e6 }' "$out/$name.time.raw" >"$out/$name.time"
}
field() { awk -v k="$2" '$1 == k { print $2 }' "$out/$1.txt"; }
wall() { cut -d' ' -f1 "$out/$1.time"; }
rss() { cut -d' ' -f3 "$out/$1.time"; }
# The best of several runs: keeps the files of the fastest under <name>.
best_of() {
  local name="$1"; shift
  local best=""
  for i in $(seq "$repeats"); do
    measure "$name.try" "$@"
    local w; w=$(wall "$name.try")
    if [ -z "$best" ] || awk -v a="$w" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$w"
      for ext in txt time; do mv "$out/$name.try.$ext" "$out/$name.$ext"; done
    fi
  done
}

# --- grid load: ours and GDAL's, alternating which goes first
echo "global-run: grid loads ..."
best_load="" best_gdal=""
for i in $(seq "$repeats"); do
  for side in $( [ $((i % 2)) -eq 1 ] && echo "gdal ours" || echo "ours gdal"); do
    rm -f etopo1.grd.aux.xml
    if [ "$side" = ours ]; then
      measure load.try "$build/src/tools/load_grid" etopo1.grd
      w=$(wall load.try); if [ -z "$best_load" ] || awk -v a="$w" -v b="$best_load" 'BEGIN { exit !(a < b) }'; then
        best_load=$w; mv "$out/load.try.time" "$out/load.time"; mv "$out/load.try.txt" "$out/load.txt"; fi
    else
      measure gdal.try gdalinfo -stats etopo1.grd
      w=$(wall gdal.try); if [ -z "$best_gdal" ] || awk -v a="$w" -v b="$best_gdal" 'BEGIN { exit !(a < b) }'; then
        best_gdal=$w; mv "$out/gdal.try.time" "$out/gdal.time"; mv "$out/gdal.try.txt" "$out/gdal.txt"; fi
    fi
  done
done
rm -f etopo1.grd.aux.xml

# --- crust and topo runs
run_args() { echo --boundaries "$1_bnds.dat" --densities "$1_rho.dat" --grid etopo1.grd --type "$2"; }
for type in crust topo; do
  echo "global-run: $type runs ..."
  # shellcheck disable=SC2046
  best_of "$type.all" "$build/bench/bench-timed-run" $(run_args model "$type") --output "$out/$type.all.dat" --threads 0
  # shellcheck disable=SC2046
  measure "$type.one" "$build/bench/bench-timed-run" $(run_args model "$type") --output "$out/$type.one.dat" --threads 1
  measure "$type.two" "$build/src/cli/crustdens" run --boundaries model_bnds.dat --densities model_rho.dat \
    --grid etopo1.grd --upper grid --type "$type" --output "$out/$type.cli.dat" --threads 2 --quiet
  # shellcheck disable=SC2046
  measure "$type.sample" "$build/bench/bench-timed-run" $(run_args sample "$type") --output "$out/$type.sample.dat" --threads 0
  # shellcheck disable=SC2046
  measure "$type.literal" "$build/bench/bench-literal-run" $(run_args sample "$type") --output "$out/$type.literal.dat"
  # The full run's lines of the sampled cells, for comparison with the literal run.
  awk 'NR == FNR { if (FNR > 1) keep[($1 + 0) " " ($2 + 0)] = 1; next }
       FNR == 1 || (($1 + 0) " " ($2 + 0)) in keep' sample_bnds.dat "$out/$type.all.dat" >"$out/$type.all-sampled.dat"
done

# --- the volume above 0 of the whole grid
echo "global-run: whole-grid volumes ..."
best_of volume "$build/bench/bench-grid-volume" etopo1.grd
best_of gmt gmt grdvolume etopo1.nc -C0 -Sk
rm -f gmt.history
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- the table
same() { if cmp -s "$1" "$2"; then echo "identical"; else echo "DIFFERENT"; fi; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
per_cell_us() { awk -v s="$(field "$1" "$3")" -v n="$2" 'BEGIN { printf "%.1f", 1e6 * s / n }'; }
ok() { awk -v r="$1" -v t="$2" -v dir="${3:-min}" 'BEGIN { print (dir == "min" ? r >= t : r <= t) ? "met" : "MISSED" }'; }

echo
echo "== global-run: ${nx} x ${ny} nodes, ${cells} cells, literal sample ${sampled} cells; load average ${load_before} before, ${load_after} after"
printf '%-44s %14s %14s %9s  %s\n' "measure" "ours" "reference" "ratio" "target"
row() { printf '%-44s %14s %14s %9s  %s\n' "$@"; }
r=$(ratio "$(wall gdal)" "$(wall load)")
row "grid load, wall s (vs gdalinfo -stats)" "$(wall load)" "$(wall gdal)" "$r" ">= 5: $(ok "$r" 5)"
for type in crust topo; do
  all=$(per_cell_us "$type.all" "$cells" run_s); one=$(per_cell_us "$type.one" "$cells" run_s)
  lit=$(per_cell_us "$type.literal" "$sampled" cells_s); smp=$(per_cell_us "$type.sample" "$sampled" run_s)
  r=$(ratio "$lit" "$all")
  if [ "$type" = crust ]; then target=">= 20: $(ok "$r" 20)"; else target="-"; fi
  row "$type run, us/cell, all cores (vs literal)" "$all" "$lit" "$r" "$target"
  row "$type run, us/cell, 1 thread (vs literal)" "$one" "$lit" "$(ratio "$lit" "$one")" "-"
  row "$type run, us/cell, sampled cells (vs literal)" "$smp" "$lit" "$(ratio "$lit" "$smp")" "-"
  row "$type run, command line --threads 2, wall s" "$(wall "$type.two")" "" "" "-"
done
r=$(ratio "$(wall gmt)" "$(wall volume)")
row "volume above 0, wall s (vs gmt grdvolume)" "$(wall volume)" "$(wall gmt)" "$r" ">= 2: $(ok "$r" 2)"
row "  of which loading the grid, s" "$(field volume load_s)" "" "" ""
ours_km=$(awk -v v="$(field volume volume_m3)" 'BEGIN { printf "%.6e", v / 1e9 }')
gmt_km=$(awk '{ printf "%.6e", $3 / 1e3 }' "$out/gmt.txt")
row "  volume, km3 (vs GMT)" "$ours_km" "$gmt_km" "$(awk -v a="$ours_km" -v b="$gmt_km" 'BEGIN { printf "%.5f", a / b }')" ""
echo
printf '%-44s %14s %14s  %s\n' "peak resident memory, MB" "" "limit" ""
for name in load gdal crust.all crust.one crust.two crust.literal topo.all topo.one topo.two topo.literal volume gmt; do
  printf '%-44s %14s %14s  %s\n' "  $name" "$(rss "$name")" "$limit_mb" "$( [ "$(rss "$name")" -le "$limit_mb" ] && echo within || echo ABOVE)"
done
echo
echo "output files"
for type in crust topo; do
  echo "  $type: all cores vs 1 thread: $(same "$out/$type.all.dat" "$out/$type.one.dat");" \
    "vs command line --threads 2: $(same "$out/$type.all.dat" "$out/$type.cli.dat");" \
    "sampled cells, literal vs optimised: $(same "$out/$type.literal.dat" "$out/$type.sample.dat");" \
    "literal vs the full run's lines of those cells: $(same "$out/$type.literal.dat" "$out/$type.all-sampled.dat")"
  echo "  $type: weighted density all cores $(field "$type.all" weighted_density), 1 thread $(field "$type.one" weighted_density);" \
    "sample literal $(field "$type.literal" weighted_density), optimised $(field "$type.sample" weighted_density);" \
    "cells written $(field "$type.all" cells_written)"
done
