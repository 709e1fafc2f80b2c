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


# A netCDF variable named in either spelling: the same fields as the command line prints.
@pytest.mark.parametrize("spelling", ["{}?surface", 'NETCDF:"{}":bed'])
def test_a_netcdf_variable_is_chosen_by_name(spelling):
    path = spelling.format(TEST_DATA / "gdal/surface_two_grids.nc")
    printed = json.loads(crustdens_cli("grid-info", path, "--json").stdout)
    assert crustdens.grid_info(path) == printed
    assert printed["format"] == "gdal:netCDF"


# No valid node: the statistics are None (null in JSON); one valid node: its own mean, deviation 0.
@pytest.mark.parametrize("nodes, zmin, zmean, zstddev", [
    ("-9999 -9999\n-9999 -9999\n", None, None, None),
    ("-9999 -9999\n1.25 -9999\n", 1.25, 1.25, 0.0),
])
def test_statistics_of_no_node_and_of_one(tmp_path, nodes, zmin, zmean, zstddev):
    path = tmp_path / "grid.asc"
    path.write_text("ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n" + nodes)
    info = crustdens.grid_info(path)
    assert info == json.loads(crustdens_cli("grid-info", path, "--json").stdout)
    assert (info["zmin"], info["zmax"], info["zmean"], info["zstddev"]) == (zmin, zmin, zmean, zstddev)


# A run takes a netCDF variable named in the path as it takes the grid's own file.
def test_a_run_takes_a_netcdf_variable_as_its_grid(tmp_path):
    import subprocess

    import numpy as np
    run_data = TEST_DATA / "run"
    netcdf = tmp_path / "hill.nc"
    subprocess.run(["gdal_translate", "-q", "-of", "netCDF", str(run_data / "hill_esri.asc"), str(netcdf)],
                   check=True)
    records = np.loadtxt(run_data / "bnds.dat"), np.loadtxt(run_data / "rho.dat")
    plain = crustdens.run(*records, grid=run_data / "hill_esri.asc", type="crust")
    chosen = crustdens.run(*records, grid=f"{netcdf}?Band1", type="crust")
    assert chosen.cells_written == plain.cells_written
    assert chosen.weighted_density == pytest.approx(plain.weighted_density, rel=1e-12)
