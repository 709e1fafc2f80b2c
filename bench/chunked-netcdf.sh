#!/usr/bin/env bash
# grid-info of a global netCDF-4 grid stored in one-column chunks (10800 x 5400 floats, written by
# the netCDF library: bench-column-chunks), two builds side by side against GDAL's own reading,
# `gdalinfo -stats` (which reads block by block, each chunk once). For each: the best of --repeats calls, alternating, as CPU
# seconds (user + system: the machine may be shared) and wall seconds, the peak resident memory, and
# the ratio to the new build's CPU time.
#
# Usage: bench/chunked-netcdf.sh --old CRUSTDENS [--build DIR] [--repeats N]
# Needs: gdalinfo, /usr/bin/time, and the targets crustdens bench-column-chunks.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
old=""
repeats=3
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old="$(realpath "$2")"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[ -x "$old" ] || { echo "chunked-netcdf: --old must name a crustdens program" >&2; exit 2; }
for p in src/cli/crustdens bench/bench-column-chunks; do
  [ -x "$build/$p" ] || { echo "chunked-netcdf: $build/$p is missing; build it: cmake --build $build --target $(basename "$p")" >&2; exit 2; }
done
work="$root/bench-data/chunked-netcdf"
mkdir -p "$work"
grid="$work/column_chunks.nc"
[ -s "$grid" ] || "$build/bench/bench-column-chunks" "$grid"
echo "chunked-netcdf: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores); $(du -h "$grid" | cut -f1) file"

# "cpu wall peak_kb" of one call.
measure() {
  rm -f "$grid.aux.xml"
  /usr/bin/time -f "%U %S %e %M" -o "$work/time.txt" "$@" >/dev/null
  awk '{ printf "%.2f %.2f %d\n", $1 + $2, $3, $4 }' "$work/time.txt"
}
declare -A best
names=(old new gdalinfo)
for ((k = 0; k < repeats; k++)); do
  for name in "${names[@]}"; do
    case "$name" in
      old) line=$(measure "$old" grid-info "$grid") ;;
      new) line=$(measure "$build/src/cli/crustdens" grid-info "$grid") ;;
      gdalinfo) line=$(measure gdalinfo -stats "$grid") ;;
    esac
    prev="${best[$name]:-}"
    if [ -z "$prev" ] || awk -v a="${line%% *}" -v b="${prev%% *}" 'BEGIN { exit !(a < b) }'; then best[$name]="$line"; fi
  done
done
rm -f "$grid.aux.xml"
newcpu="${best[new]%% *}"
printf "%-10s %10s %10s %12s %12s\n" reader cpu_s wall_s peak_MiB cpu/new
for name in "${names[@]}"; do
  read -r cpu wall kb <<<"${best[$name]}"
  printf "%-10s %10s %10s %12d %12.2f\n" "$name" "$cpu" "$wall" $((kb / 1024)) "$(awk -v a="$cpu" -v b="$newcpu" 'BEGIN { print a / b }')"
done
