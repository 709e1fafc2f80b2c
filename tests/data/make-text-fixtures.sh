#!/bin/sh
# Writes the text grid fixtures in textgrids/ with GMT and GDAL, so that the readers are tested
# on files that other software wrote. Run from anywhere; needs gmt (6.4) and gdal_translate
# (3.6). The figures the tests compare with come from the gdalinfo and gdallocationinfo
# commands at the end (their output is recorded in tests/grid/TextGridFixtureTest.cpp).
set -eu
cd "$(dirname "$0")/textgrids"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GDAL_PAM_ENABLED=NO  # no .aux.xml files beside the grids

# A smooth 13 x 9 relief on a 0.5 degree lattice (gridline registered, x -3..3, y 40..44) with
# values of two decimals, and one hole (NaN) at x = 1, y = 42.
gmt grdmath -R-3/3/40/44 -I0.5 X 30 MUL COSD Y 45 MUL SIND MUL 1200 MUL X Y MUL 17 MUL ADD 150.25 SUB \
  = "$work/base.nc"
gmt grdmath "$work/base.nc" X 1 EQ Y 42 EQ MUL 1 NAN ADD = "$work/relief.nc"

# Surfer ASCII by GDAL: CR LF line ends, rows wrapped after 10 values, blank node 1.70141e+38.
gdal_translate -q -of GSAG "$work/relief.nc" relief-gsag.grd
# The same file with LF line ends.
tr -d '\r' < relief-gsag.grd > relief-gsag-lf.grd
# ESRI ASCII by GDAL: padded header, xllcorner at the cell corner, NODATA_value nan.
gdal_translate -q -of AAIGrid "$work/relief.nc" relief-aaigrid.asc
# ESRI ASCII by GDAL as 16-bit integers: whole numbers, NODATA_value -32768.
gdal_translate -q -of AAIGrid -ot Int16 -a_nodata -32768 "$work/relief.nc" relief-aaigrid-int16.asc
# ESRI ASCII by GMT: xllcenter/yllcenter, tab-separated nodes, nodata_value -9999.
gmt grdconvert "$work/relief.nc" -Grelief-gmt.asc=ef 2>/dev/null
rm -f gmt.history

for f in relief-gsag.grd relief-aaigrid.asc relief-aaigrid-int16.asc relief-gmt.asc; do
  echo "== $f"
  gdalinfo -stats "$f" | grep -E 'Size is|Origin|Pixel Size|STATISTICS_|NoData'
  # Nodes at (pixel, line), line 0 being the northern row.
  for at in "0 0" "12 8" "5 3" "8 4"; do
    echo "node $at: $(gdallocationinfo -valonly "$f" $at)"
  done
done
