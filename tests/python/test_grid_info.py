"""grid_info() returns what `crustdens grid-info --json` prints, for every format it reads."""
import json

import pytest

import crustdens
from conftest import TEST_DATA, crustdens_cli

GRIDS = ["surface/surface_gdal.s7.grd", "surface/surface_gmt.s6.grd", "surface/surface_rows.geosoft.grd",
         "surface/surface_gdal.dsaa.grd", "surface/surface_gmt.asc", "gdal/surface_gmt.nc",
         "gdal/surface_area.tif"]


@pytest.mark.parametrize("name", GRIDS)
def test_grid_info_equals_the_command_line(name):
    path = TEST_DATA / name
    printed = json.loads(crustdens_cli("grid-info", path, "--json").stdout)
    info = crustdens.grid_info(path)
    assert list(info) == list(printed)
    assert info == printed
