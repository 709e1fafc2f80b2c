"""to_xarray(): the cells on the global grid of the run's cells (1 x 1 degree unless cell_size says
otherwise), the same grid and attributes as the command line's netCDF result grid (read here
through GDAL's command-line tools)."""
import json
import shutil
import subprocess

import numpy as np
import pytest

import crustdens
from conftest import SAMPLE, cli_run_json, crustdens_cli


def gdal_value(text):
    """A netCDF attribute as gdalinfo prints it: a number, a list of numbers, or text."""
    if text.startswith("{") and text.endswith("}"):
        return [float(v) for v in text[1:-1].split(",")]
    try:
        return float(text)
    except ValueError:
        return text


def dataset_value(value):
    if isinstance(value, np.ndarray):
        return [float(v) for v in value]
    if isinstance(value, (int, float, np.integer, np.floating)):
        return float(value)
    return value


def test_dataset_equals_the_netcdf_result_grid(sample, tmp_path):
    pytest.importorskip("xarray")
    if not shutil.which("gdalinfo"):
        pytest.skip("gdalinfo (gdal-bin) is not installed")
    files = dict(boundaries=sample / "model_bnds.dat", densities=sample / "model_rho.dat")
    netcdf = tmp_path / "topo.nc"
    crustdens_cli("run", "--boundaries", files["boundaries"], "--densities", files["densities"], "--grid",
                  sample / "etopo15.grd", "--output", tmp_path / "topo.dat", "--grid-output", netcdf, "--quiet")
    result = crustdens.run(**files, grid=sample / "etopo15.grd")
    dataset = result.to_xarray()

    # Every attribute of the file is in the Dataset with its value; the history differs.
    info = json.loads(subprocess.run(["gdalinfo", "-json", "-mdd", "all", str(netcdf)], capture_output=True,
                                     text=True, check=True).stdout)
    for key, text in info["metadata"][""].items():
        variable, name = key.split("#")
        if name == "history":
            continue
        attrs = dataset.attrs if variable == "NC_GLOBAL" else dataset[variable].attrs
        if name == "_FillValue":
            assert np.isnan(dataset[variable].encoding["_FillValue"])
            continue
        assert name in attrs, key
        assert dataset_value(attrs[name]) == pytest.approx(gdal_value(text), rel=1e-15), key

    # The density at every cell centre, as GDAL reads it from the file.
    lon, lat = np.meshgrid(dataset.lon.values, dataset.lat.values)
    points = "".join(f"{x} {y}\n" for x, y in zip(lon.ravel(), lat.ravel()))
    # The file holds layer_volume too: GDAL names the density as a subdataset.
    values = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", f'NETCDF:"{netcdf}":density'], input=points,
                            capture_output=True, text=True, check=True).stdout.split()
    from_file = np.array([float(v) for v in values]).reshape(lon.shape)
    np.testing.assert_array_equal(np.isnan(dataset.density.values), np.isnan(from_file))
    written = ~np.isnan(from_file)
    # gdallocationinfo prints 15 significant digits.
    np.testing.assert_allclose(dataset.density.values[written], from_file[written], rtol=1e-14)


def test_cells_land_on_their_centres(sample):
    pytest.importorskip("xarray")
    result = crustdens.run(sample / "model_bnds.dat", sample / "model_rho.dat", type="crust", upper="water")
    dataset = result.to_xarray()
    assert dataset.density.shape == (180, 360)
    assert int(dataset.density.count()) == result.cells_written
    at_cells = dataset.sel(lon=crustdens_points(result.lon), lat=crustdens_points(result.lat))
    np.testing.assert_array_equal(at_cells.density.values, result.density)
    np.testing.assert_array_equal(at_cells.volume.values, result.volume)
    assert float(dataset.volume.sum()) == pytest.approx(result.total_volume_m3, rel=1e-12)


def crustdens_points(values):
    import xarray as xr
    return xr.DataArray(values, dims="cell")


def test_half_degree_cells_reach_the_run_and_the_dataset(tmp_path):
    pytest.importorskip("xarray")
    if not SAMPLE:
        pytest.skip("CRUSTDENS_SAMPLE is not set (run the tests through ctest)")
    subprocess.run([SAMPLE, str(tmp_path), "--cell-size", "0.5"], check=True, stdout=subprocess.DEVNULL)
    files = dict(boundaries=tmp_path / "model_bnds.dat", densities=tmp_path / "model_rho.dat")
    result = crustdens.run(**files, type="crust", upper="water", cell_size=0.5)
    summary = cli_run_json("--boundaries", files["boundaries"], "--densities", files["densities"], "--type",
                           "crust", "--upper", "water", "--cell-size", "0.5", "--output", tmp_path / "out.dat")
    assert result.cell_size == summary["cell_size"] == 0.5
    assert result.total_volume_m3 == summary["total_volume_m3"]
    dataset = result.to_xarray()
    assert dataset.density.shape == (360, 720)
    assert dataset.attrs["title"] == "Volume-weighted mean density per 0.5 x 0.5 degree cell"
    np.testing.assert_array_equal(dataset.lon.values[:2], [-179.75, -179.25])
    np.testing.assert_array_equal(dataset.lat.values[-2:], [89.25, 89.75])
    at_cells = dataset.sel(lon=crustdens_points(result.lon), lat=crustdens_points(result.lat))
    np.testing.assert_array_equal(at_cells.density.values, result.density)
    assert int(dataset.density.count()) == result.cells_written


def test_a_regional_model_gives_a_regional_dataset(sample, tmp_path):
    pytest.importorskip("xarray")
    boundaries = np.loadtxt(sample / "model_bnds.dat", skiprows=1)
    densities = np.loadtxt(sample / "model_rho.dat", skiprows=1)
    lon, lat = boundaries[:, 0], boundaries[:, 1]
    region = (lon > 10) & (lon < 30) & (lat > -20) & (lat < 5)
    result = crustdens.run(boundaries[region], densities[region], type="crust", upper="water")
    assert result.cells_written == 20 * 25
    regional = result.to_xarray(extent="cells")
    np.testing.assert_array_equal(regional.lon.values, np.arange(10.5, 30.0))
    np.testing.assert_array_equal(regional.lat.values, np.arange(-19.5, 5.0))
    assert list(regional.lon.attrs["actual_range"]) == [10.0, 30.0]
    assert list(regional.lat.attrs["actual_range"]) == [-20.0, 5.0]
    whole = result.to_xarray()
    assert whole.density.shape == (180, 360)
    for name in ("density", "volume"):
        np.testing.assert_array_equal(regional[name].values,
                                      whole[name].sel(lon=regional.lon, lat=regional.lat).values)
        assert regional[name].attrs.keys() == whole[name].attrs.keys()
        np.testing.assert_array_equal(regional[name].attrs["actual_range"], whole[name].attrs["actual_range"])
    assert int(regional.density.count()) == result.cells_written

    # Written to netCDF, GDAL places it on the region.
    if not shutil.which("gdalinfo"):
        pytest.skip("gdalinfo (gdal-bin) is not installed")
    regional.to_netcdf(tmp_path / "region.nc")
    info = json.loads(subprocess.run(["gdalinfo", "-json", f"NETCDF:{tmp_path / 'region.nc'}:density"],
                                     capture_output=True, text=True, check=True).stdout)
    assert info["size"] == [20, 25]
    assert info["cornerCoordinates"]["lowerLeft"] == pytest.approx([10.0, -20.0])
    assert info["cornerCoordinates"]["upperRight"] == pytest.approx([30.0, 5.0])


def test_the_extent_of_no_cells_and_unknown_extents_are_refused(run_data, sample):
    pytest.importorskip("xarray")
    nothing = crustdens.run(run_data / "bnds_ocean.dat", run_data / "rho_ocean.dat", upper="water")
    assert nothing.cells_written == 0
    assert int(nothing.to_xarray().density.count()) == 0
    with pytest.raises(ValueError, match="^extent: the run wrote no cell"):
        nothing.to_xarray(extent="cells")
    with pytest.raises(ValueError, match="^extent: expected one of 'global', 'cells'"):
        nothing.to_xarray(extent="region")
