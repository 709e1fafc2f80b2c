#!/usr/bin/env bash
# Loads a global 2 arc-minute ESRI ASCII grid (10801 x 5401 nodes, as large as a 2-minute
# ETOPO text grid) with "crustdens grid-info" and with "gdalinfo -stats", side by side in one
# run; both read every node and compute the statistics. Prints the wall times of each round and
# the ratio of the medians.
#
#   bench/text-grid-load.sh [BUILD_DIR] [ROUNDS]   (BUILD_DIR defaults to $BUILD_DIR, then build)
#
# The grids are written once into $BENCH_DATA (default: BUILD_DIR/bench-data) by a small
# deterministic generator: one with whole metres (as NOAA distributes ETOPO text grids), one with
# one decimal.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${BUILD_DIR:-$here/../build}}" && pwd)
rounds=${2:-5}
crustdens=$build/src/cli/crustdens
data=${BENCH_DATA:-$build/bench-data}
mkdir -p "$data"
[ -x "$crustdens" ] || { echo "no $crustdens: build the crustdens target first" >&2; exit 2; }
command -v gdalinfo >/dev/null || { echo "gdalinfo not found" >&2; exit 2; }

make_grid() {  # path, decimals
  [ -s "$1" ] && return
  echo "writing $1 ..." >&2
  python3 - "$1" "$2" <<'PY'
import math, sys
path, decimals = sys.argv[1], int(sys.argv[2])
nx, ny, step = 10801, 5401, 2.0 / 60.0
# Relief-like values: long waves in longitude and latitude plus a short wave, in metres.
wx1 = [math.sin(math.radians(-180 + i * step) * 3) for i in range(nx)]
wx2 = [math.cos(math.radians(-180 + i * step) * 7) for i in range(nx)]
wx3 = [math.sin(math.radians(-180 + i * step) * 97) for i in range(nx)]
fmt = "%.{}f".format(decimals) if decimals else None
with open(path + ".part", "w") as out:
    out.write("ncols        %d\nnrows        %d\nxllcorner    -180\nyllcorner    -90\n"
              "cellsize     %r\nNODATA_value -99999\n" % (nx, ny, step))
    for r in range(ny):
        lat = math.radians(90 - r * step)
        a, b, c = 4000.0 * math.cos(2 * lat), 1500.0 * math.sin(5 * lat), 300.0 * math.cos(61 * lat)
        row = [a * x1 + b * x2 + c * x3 - 1500.0 for x1, x2, x3 in zip(wx1, wx2, wx3)]
        if fmt:
            out.write(" ".join(fmt % v for v in row))
        else:
            out.write(" ".join(str(int(round(v))) for v in row))
        out.write("\n")
import os
os.replace(path + ".part", path)
PY
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
times=$(mktemp)
trap 'rm -f "$times"' EXIT
timed() {  # runs the command; prints "wall user system" in seconds
  /usr/bin/time -o "$times" -f '%e %U %S' "$@" >/dev/null
  cat "$times"
}

bench() {  # path, label
  local grid=$1 label=$2
  cat "$grid" >/dev/null  # both read from the page cache
  echo "== $label: $(basename "$grid") ($(du -h "$grid" | cut -f1), 10801 x 5401 nodes), $(nproc) processors"
  echo "   crustdens grid-info: $("$crustdens" grid-info --json "$grid" | tr -d ' \n' | sed 's/.*"zmean":\([^,]*\),"zstddev":\([^,]*\),.*/mean \1, sample stddev \2/')"
  rm -f "$grid.aux.xml"
  echo "   gdalinfo -stats:     $(gdalinfo -stats "$grid" | grep -E 'STATISTICS_(MEAN|STDDEV)' | tr -d ' ' | tr '\n' ' ')(population stddev)"
  local ours=() theirs=() a b
  echo "   wall / user / system seconds"
  for ((i = 1; i <= rounds; i++)); do
    a=$(timed "$crustdens" grid-info "$grid")
    rm -f "$grid.aux.xml"  # otherwise gdalinfo reuses the statistics it saved
    b=$(timed gdalinfo -stats "$grid")
    rm -f "$grid.aux.xml"
    ours+=("${a%% *}")
    theirs+=("${b%% *}")
    printf '   round %d: crustdens %s, gdalinfo %s\n' "$i" "${a// / \/ }" "${b// / \/ }"
  done
  a=$(printf '%s\n' "${ours[@]}" | median)
  b=$(printf '%s\n' "${theirs[@]}" | median)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "   median wall: crustdens %.2f s, gdalinfo %.2f s, ratio %.1f\n", a, b, b / a }'
}

make_grid "$data/global-2min-whole.asc" 0
make_grid "$data/global-2min-decimal.asc" 1
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
bench "$data/global-2min-whole.asc" "whole metres"
bench "$data/global-2min-decimal.asc" "one decimal"
