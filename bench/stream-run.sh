#!/usr/bin/env bash
# Streamed runs on a global 15 arc-second grid in the GEBCO layout (86400 x 43200 nodes at the
# pixel centres, 3.7 billion), measured side by side in one call:
#   - a crust run and a topo run on the 1 arc-minute grid of global-run.sh, against the landed
#     whole-grid run (a crustdens built from before grids were streamed, --landed), medians of
#     --repeats wall times, alternating;
#   - the same two runs on the 15" grid as int16 netCDF (read through GDAL) and as Geosoft 16-bit;
#   - grid-info of the 15" netCDF grid against `gdalinfo -stats` on the same file, and GDAL's
#     reading of it alone (bench-gdal-read: the strips read through GDAL, nothing done with them),
#     the floor under any program that reads the grid through GDAL (crustdens reads the values
#     of a classic netCDF grid straight from the file);
#   - the peak resident memory of every process (/usr/bin/time, %M).
# The grids and the 64800-cell model are generated once by programs that write a row at a time
# (bench-gebco-grid, crustdens-sample) into a cache outside the repository, $CRUSTDENS_BENCH_CACHE
# (default ~/.cache/crustdens-bench; about 17 GB), and kept for later calls.
#
# Usage: bench/stream-run.sh [--build DIR] [--landed PATH] [--repeats N] [--no-15s]
# Needs: gdalinfo and /usr/bin/time, and the targets crustdens crustdens-sample bench-gebco-grid.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
landed=""
repeats=3
fine=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --landed) landed="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --no-15s) fine=0; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
for p in src/cli/crustdens src/tools/crustdens-sample bench/bench-gebco-grid bench/bench-gdal-read; do
  [ -x "$build/$p" ] || { echo "stream-run: $build/$p is missing; build it: cmake --build $build --target $(basename "$p")" >&2; exit 2; }
done
crustdens="$build/src/cli/crustdens"
cache="${CRUSTDENS_BENCH_CACHE:-$HOME/.cache/crustdens-bench}"
mkdir -p "$cache/out"
cd "$cache"
echo "stream-run: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores); cache $cache"

# --- the inputs, generated once
if [ ! -s sample/etopo1.grd ]; then
  echo "stream-run: generating the 1 arc-minute grid and the model ..."
  "$build/src/tools/crustdens-sample" sample --resolution 1m --grid-format surfer7 >/dev/null
fi
if [ "$fine" -eq 1 ]; then
  for f in gebco15.grd gebco15.nc; do
    if [ ! -s "$f" ]; then
      free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
      [ "$free_kb" -gt $((9 * 1024 * 1024)) ] || { echo "stream-run: less than 9 GB free under $cache" >&2; exit 2; }
      echo "stream-run: generating $f (7.5 GB) ..."
      part="${f%.*}.part.${f##*.}"  # the generator takes the format from the name's ending
      /usr/bin/time -f "stream-run: $f written in %e s" "$build/bench/bench-gebco-grid" "$part" && mv "$part" "$f"
    fi
  done
fi
bnds=sample/model_bnds.dat
rho=sample/model_rho.dat

# Wall seconds and peak MiB of one command: "seconds peak".
measure() {
  /usr/bin/time -f "%e %M" -o out/time.txt "$@" >/dev/null 2>out/stderr.txt || { cat out/stderr.txt >&2; return 1; }
  awk '{ printf "%s %.0f\n", $1, $2 / 1024 }' out/time.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run() {  # binary grid type output
  measure "$1" run --boundaries "$bnds" --densities "$rho" --grid "$2" --type "$3" --output "$4" --quiet
}

printf '\n%-34s %10s %10s %10s\n' "what" "seconds" "peak MiB" "ratio"
# --- 1 arc-minute: streamed against the landed whole-grid run
for type in crust topo; do
  : >out/new.txt; : >out/landed.txt
  for ((i = 0; i < repeats; i++)); do
    run "$crustdens" sample/etopo1.grd "$type" "out/new_$type.dat" >>out/new.txt
    [ -n "$landed" ] && run "$landed" sample/etopo1.grd "$type" "out/landed_$type.dat" >>out/landed.txt
  done
  new=$(cut -d' ' -f1 out/new.txt | median); newPeak=$(cut -d' ' -f2 out/new.txt | sort -n | tail -1)
  printf '%-34s %10s %10s\n' "1' $type, streamed" "$new" "$newPeak"
  if [ -n "$landed" ]; then
    old=$(cut -d' ' -f1 out/landed.txt | median); oldPeak=$(cut -d' ' -f2 out/landed.txt | sort -n | tail -1)
    printf '%-34s %10s %10s %10s\n' "1' $type, landed whole grid" "$old" "$oldPeak" \
      "$(awk -v a="$old" -v b="$new" 'BEGIN { printf "%.2f", a / b }')"
    cmp -s "out/new_$type.dat" "out/landed_$type.dat" && echo "  1' $type: outputs identical" || echo "  1' $type: OUTPUTS DIFFER"
  fi
  eval "oneMinute_$type=$new"
done
[ "$fine" -eq 1 ] || exit 0

# --- 15 arc-seconds
for grid in gebco15.grd gebco15.nc; do
  for type in crust topo; do
    read -r seconds peak < <(run "$crustdens" "$grid" "$type" "out/${grid}_$type.dat")
    ref=$(eval echo "\$oneMinute_$type")
    printf '%-34s %10s %10s %10s\n' "15\" $type, $grid" "$seconds" "$peak" \
      "$(awk -v a="$seconds" -v b="$ref" 'BEGIN { printf "%.1f x 1'"'"'", a / b }')"
  done
  cmp -s "out/${grid}_crust.dat" out/gebco15.grd_crust.dat || echo "  15\" crust: $grid differs from the Geosoft run"
done
read -r info infoPeak < <(measure "$crustdens" grid-info gebco15.nc)
rm -f gebco15.nc.aux.xml
read -r gdal gdalPeak < <(measure gdalinfo -stats gebco15.nc)
rm -f gebco15.nc.aux.xml
printf '%-34s %10s %10s %10s\n' "15\" grid-info, netCDF" "$info" "$infoPeak" \
  "$(awk -v a="$gdal" -v b="$info" 'BEGIN { printf "%.1f", a / b }')"
printf '%-34s %10s %10s\n' "15\" gdalinfo -stats, netCDF" "$gdal" "$gdalPeak"
read -r floor floorPeak < <(measure "$build/bench/bench-gdal-read" gebco15.nc)
printf '%-34s %10s %10s\n' "15\" GDAL reading alone, netCDF" "$floor" "$floorPeak"
read -r native nativePeak < <(measure "$crustdens" grid-info gebco15.grd)
printf '%-34s %10s %10s\n' "15\" grid-info, Geosoft" "$native" "$nativePeak"
echo "stream-run: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
