#!/usr/bin/env bash
# End-to-end run times on the generated sample (scripts/demo writes it), side by side in one
# call: each density type with each upper boundary, median CPU time of five runs, and the ratio
# to the crust run over the water. BUILD_DIR names the build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
program=$build/src/cli/crustdens
[ -f sample/model_bnds.dat ] || "$build/src/tools/crustdens-sample" sample >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT

median_cpu() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f "%U %S" "$program" run --boundaries sample/model_bnds.dat --densities sample/model_rho.dat \
      --grid sample/etopo15.grd --output "$out" --quiet "$@" 2>&1 >/dev/null | awk '{print $1 + $2}'
  done | sort -n | sed -n 3p
}

printf '%-28s %8s %8s\n' "run" "cpu [s]" "ratio"
base=""
for type in crust topo; do
  for upper in water grid; do
    t=$(median_cpu --type "$type" --upper "$upper")
    base=${base:-$t}
    awk -v name="--type $type --upper $upper" -v t="$t" -v b="$base" 'BEGIN { printf "%-28s %8.2f %8.2f\n", name, t, t / b }'
  done
done
