#!/usr/bin/env bash
# Loads a Surfer 7 grid of 10801 x 5401 nodes (2 arc-minutes, the whole globe; 466 MB of doubles)
# with this project's reader and with GDAL (`gdalinfo -stats`), side by side in one run, and prints
# the ratio of the best times. Both read from a warm page cache and both compute the statistics.
# The grid is generated deterministically by GMT and written by GDAL, then kept in the build folder.
# Usage: bench/surfer7-load.sh [BUILD_DIR] [REPEATS]   (BUILD_DIR defaults to $BUILD_DIR, then build)     (needs gmt, gdal_translate, gdalinfo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-${BUILD_DIR:-$root/build}}" && pwd)"
repeats="${2:-6}"
loader="$build/src/tools/load_grid"
data="$build/bench-data"
grid="$data/relief_2m.s7.grd"
[ -x "$loader" ] || { echo "build the load_grid tool first: cmake --build $build --target load_grid" >&2; exit 2; }
mkdir -p "$data"

if [ ! -s "$grid" ]; then
  echo "generating $grid ..."
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # A smooth relief with some short-wave texture, blank north of 88N.
  (cd "$work" &&
    gmt grdmath -R-180/180/-90/90 -I2m X 3 MUL SIND Y 2 MUL COSD MUL 4000 MUL \
      X Y MUL 0.7 MUL SIND 600 MUL ADD Y 88 LE 0 NAN MUL = relief.nc &&
    gmt grdconvert relief.nc relief9.nc=nf+n-99999 &&
    gdal_translate -q -of GS7BG relief9.nc "$grid")
  rm -f "$grid.aux.xml"
fi
ls -l "$grid"

# Prints "wall cpu" seconds of one command (cpu = user + system).
seconds() { /usr/bin/time -f "%e %U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }'; }
smaller() { awk -v b="$1" -v t="$2" 'BEGIN { print (b == "" || t + 0 < b + 0) ? t : b }'; }

# Warm the page cache, then time each side the same number of times and keep the best wall and
# the best cpu time of each. The side that runs second pays for the memory the first one just gave
# back (on a virtual machine the host must back it again), so the order alternates. The machine
# may be shared: cpu time is the steadier figure.
cat "$grid" >/dev/null
ours_wall="" ours_cpu="" gdal_wall="" gdal_cpu=""
for i in $(seq "$repeats"); do
  rm -f "$grid.aux.xml"
  if [ $((i % 2)) -eq 1 ]; then
    read -r gw gc < <(seconds gdalinfo -stats "$grid")
    read -r ow oc < <(seconds "$loader" "$grid")
  else
    read -r ow oc < <(seconds "$loader" "$grid")
    read -r gw gc < <(seconds gdalinfo -stats "$grid")
  fi
  echo "run $i: load_grid wall ${ow} s cpu ${oc} s | gdalinfo -stats wall ${gw} s cpu ${gc} s"
  ours_wall=$(smaller "$ours_wall" "$ow"); ours_cpu=$(smaller "$ours_cpu" "$oc")
  gdal_wall=$(smaller "$gdal_wall" "$gw"); gdal_cpu=$(smaller "$gdal_cpu" "$gc")
done
rm -f "$grid.aux.xml"

echo "--- what each side computed"
"$loader" "$grid"
gdalinfo -stats "$grid" | grep -E "Size is|Minimum=|NoData"
rm -f "$grid.aux.xml"
echo "--- best of $repeats"
echo "load_grid:       wall $ours_wall s, cpu $ours_cpu s"
echo "gdalinfo -stats: wall $gdal_wall s, cpu $gdal_cpu s"
awk -v gw="$gdal_wall" -v ow="$ours_wall" -v gc="$gdal_cpu" -v oc="$ours_cpu" 'BEGIN {
  printf "load_grid is %.1f times as fast as gdalinfo -stats (wall), %.1f times (cpu)\n", gw / ow, gc / oc }'
