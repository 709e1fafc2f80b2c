#!/usr/bin/env bash
# Writes the small grids that the GDAL reader tests load: one surface, sampled at the nodes
# x = 10..14 (step 1), y = 40..42 (step 0.5), z = 100 x + 10 y - 1500, with the node at
# (12, 41) missing, stored by GMT and GDAL in the formats that relief grids come in.
# Run it from this folder with GMT 6.4 and GDAL 3.6 (Debian 12: gmt, gdal-bin).
set -euo pipefail
cd "$(dirname "$0")"
export GMT_SESSION_NAME=crustdens-fixtures

# The nodes as a lon, lat, z table.
awk 'BEGIN {
  for (j = 0; j < 5; j++) for (i = 0; i < 5; i++) {
    x = 10 + i; y = 40 + 0.5 * j
    if (x == 12 && y == 41) print x, y, "NaN"; else print x, y, 100 * x + 10 * y - 1500
  }
}' > surface.xyz

# GMT netCDF, gridline registration (nodes on the region's edges).
gmt xyz2grd surface.xyz -R10/14/40/42 -I1/0.5 -fg -Gsurface_gmt.nc
# GMT netCDF, pixel registration: the same nodes as cell centres.
gmt xyz2grd surface.xyz -R9.5/14.5/39.75/42.25 -I1/0.5 -r -fg -Gsurface_pixel.nc
# GMT netCDF of 16-bit integers with scale 0.5, offset 100 and -32768 for the missing node.
gmt grdconvert surface_gmt.nc "surface_packed.nc=ns+s0.5+o100+n-32768"
# GeoTIFF of 16-bit integers with -32768 as no-data, written by GMT through GDAL.
gmt grdconvert surface_gmt.nc "surface_gmt_i16.tif=gd+n-32768:GTiff/i16"
# GDAL: netCDF-3 and netCDF-4 with CF coordinates, GeoTIFF pixel-is-area and pixel-is-point.
gdal_translate -q -of netCDF surface_gmt.nc surface_gdal.nc
gdal_translate -q -of netCDF -co FORMAT=NC4 surface_gmt.nc surface_gdal_nc4.nc
gdal_translate -q -of GTiff surface_gmt.nc surface_area.tif
gdal_translate -q -of GTiff -mo AREA_OR_POINT=Point surface_gmt.nc surface_point.tif
# Rasters the reader must refuse with a message: one file holding two grids (netCDF-4), and
# the surface labelled as UTM coordinates.
rm -f surface_two_grids.nc
gdalmdimtranslate -q -of netCDF -array name=z,dstname=bed -array name=z,dstname=surface surface_gmt.nc \
  surface_two_grids.nc
gdal_translate -q -of GTiff -a_srs EPSG:32633 surface_gmt.nc surface_utm.tif
# A virtual raster whose source file is gone: GDAL opens it, but its nodes cannot be read.
cp surface_area.tif gone.tif
gdalbuildvrt -q surface_source_gone.vrt gone.tif
rm gone.tif
rm -f gmt.history
