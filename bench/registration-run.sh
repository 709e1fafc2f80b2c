#!/usr/bin/env bash
# Global crust and topo runs of two builds side by side, on grids in both registrations: the
# 1 arc-minute grid of global-run.sh with its nodes on the cell edges (gridline), the same values
# moved half a spacing to the cell centres (pixel: every cell cuts the squares along its edges),
# and the 15 arc-second GEBCO-layout Geosoft grid of stream-run.sh (pixel). For each run: the
# median wall time of --repeats calls of each build, alternating, their peak resident memory and
# the ratio old / new (above 1: the new build is faster); then whether the two builds wrote the
# same file.
#
# The grids live in $CRUSTDENS_BENCH_CACHE (default ~/.cache/crustdens-bench), made on the first
# call: sample/ by crustdens-sample, gebco15.grd by bench-gebco-grid (as stream-run.sh makes them),
# sample/etopo1_pixel.grd by gdal_translate from sample/etopo1.grd.
#
# Usage: bench/registration-run.sh --old CRUSTDENS [--build DIR] [--repeats N] [--no-15s]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
old=""
repeats=5
fine=1
while [ $# -gt 0 ]; do
  case "$1" in
    --old) old="$(realpath "$2")"; shift 2 ;;
    --build) build="$(cd "$2" && pwd)"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --no-15s) fine=0; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
[ -x "$old" ] || { echo "registration-run: --old must name a crustdens program" >&2; exit 2; }
new="$build/src/cli/crustdens"
cache="${CRUSTDENS_BENCH_CACHE:-$HOME/.cache/crustdens-bench}"
mkdir -p "$cache/out"
cd "$cache"
if [ ! -s sample/etopo1.grd ]; then "$build/src/tools/crustdens-sample" sample --resolution 1m --grid-format surfer7 >/dev/null; fi
if [ ! -s sample/etopo1_pixel.grd ]; then
  gdal_translate -q -of GS7BG -srcwin 0 0 21600 10800 -a_ullr -180 90 180 -90 sample/etopo1.grd sample/etopo1_pixel.grd
fi
grids=(sample/etopo1.grd sample/etopo1_pixel.grd)
if [ "$fine" -eq 1 ]; then
  if [ ! -s gebco15.grd ]; then "$build/bench/bench-gebco-grid" gebco15.part.grd && mv gebco15.part.grd gebco15.grd; fi
  grids+=(gebco15.grd)
  # The same grid as int16 netCDF, when bench/stream-run.sh has made it.
  if [ -s gebco15.nc ]; then grids+=(gebco15.nc); fi
fi
echo "registration-run: load average before: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

# One call: prints "seconds peak_kb".
call() {  # program grid type output
  /usr/bin/time -f "%e %M" -o out/time.txt "$1" run --boundaries sample/model_bnds.dat \
    --densities sample/model_rho.dat --grid "$2" --type "$3" --output "$4" --quiet >/dev/null 2>&1
  cat out/time.txt
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-34s %9s %9s %9s %9s %7s\n' "run" "old s" "new s" "old MiB" "new MiB" "old/new"
for grid in "${grids[@]}"; do
  for type in crust topo; do
    : >out/old.times
    : >out/new.times
    for ((i = 0; i < repeats; i++)); do
      call "$old" "$grid" "$type" out/old.dat >>out/old.times
      call "$new" "$grid" "$type" out/new.dat >>out/new.times
    done
    os=$(cut -d' ' -f1 out/old.times | median)
    ns=$(cut -d' ' -f1 out/new.times | median)
    om=$(cut -d' ' -f2 out/old.times | sort -n | tail -1)
    nm=$(cut -d' ' -f2 out/new.times | sort -n | tail -1)
    same=$(cmp -s out/old.dat out/new.dat && echo "same file" || echo "files differ")
    printf '%-34s %9.2f %9.2f %9d %9d %7.3f  %s\n' "$(basename "$grid") $type" "$os" "$ns" $((om / 1024)) \
      $((nm / 1024)) "$(echo "$os / $ns" | bc -l)" "$same"
  done
done
echo "registration-run: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
