#!/usr/bin/env bash
# Writes the map fixtures: small run output files in the layout a run writes (a header line,
# then "%15.8f %15.8f %12.3f %12.3f" of lon, lat, bot_water, density), with the shell's printf.
set -euo pipefail
cd "$(dirname "$0")"

header() { printf '       Lon[deg]        Lat[deg]    bot_water         Dens\n'; }

# Six of the sixteen cells between 28 and 32 degrees east and north; the 30-degree graticule
# lines cross the block. Densities 2.0 and 3.0 fix the colour scale's ends.
{
  header
  printf '%15.8f %15.8f %12.3f %12.3f\n' \
    28.5 31.5 -3200.0 2.000 \
    29.5 31.5 -2500.5 2.600 \
    30.5 30.5 120.0 2.800 \
    29.5 29.5 -800.25 2.392 \
    28.5 28.5 15.0 2.600 \
    31.5 28.5 2200.0 3.000
} > small-run.dat
