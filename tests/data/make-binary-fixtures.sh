#!/usr/bin/env bash
# Recipe of the fixtures in tests/data/surface/: one small surface stored in every grid format.
#   z(x, y) = 100 x - 37.5 y + 0.25 x y   on x = 10..16, y = -2..2 (step 1, 7 x 5 nodes),
#   with the node (13, 1) blank. Every value is a multiple of 0.25, exact in float, double, decimal
#   text and a 16-bit Geosoft element with ZBASE 1000 and ZMULT 4.
# The surface is made by GMT; the Surfer and ESRI files are written by GDAL and GMT, the Geosoft
# files by make_geosoft_grid (built from src/tools) after the format's byte table, from the values
# that GMT exports.
# Usage: tests/data/make-binary-fixtures.sh [path/to/make_geosoft_grid]   (needs gmt and gdal_translate)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../../build/src/tools/make_geosoft_grid}"
out="$here/surface"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

gmt grdmath -R10/16/-2/2 -I1 X 100 MUL Y -37.5 MUL ADD X Y MUL 0.25 MUL ADD \
  X 13 NEQ Y 1 NEQ ADD 0 NAN 0 GT MUL = nan.nc
# GDAL turns only a declared nodata value into the Surfer blank, so store the hole as -9999.
gmt grdconvert nan.nc "$out/surface.nc"=nf+n-9999

gdal_translate -q -of GSBG "$out/surface.nc" "$out/surface_gdal.s6.grd"
gdal_translate -q -of GS7BG "$out/surface.nc" "$out/surface_gdal.s7.grd"
gdal_translate -q -of GSAG "$out/surface.nc" "$out/surface_gdal.dsaa.grd"
gdal_translate -q -of AAIGrid "$out/surface.nc" "$out/surface_gdal.asc"
gmt grdconvert nan.nc "$out/surface_gmt.s6.grd"=sf
gmt grdconvert nan.nc "$out/surface_gmt.asc"=ef
rm -f "$out"/*.aux.xml "$out"/*.prj

# Vectors as rows (KX 1: rows from the bottom, each from the left) and as columns (KX -1).
gmt grd2xyz nan.nc -ZBLa | "$tool" 7 5 1 1 1 10 -2 1000 4 "$out/surface_rows.geosoft.grd"
gmt grd2xyz nan.nc -ZLBa | "$tool" 5 7 -1 1 1 10 -2 1000 4 "$out/surface_columns.geosoft.grd"
ls -l "$out"
