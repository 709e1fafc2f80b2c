"""Result.layer_volume: the nine layer volumes of every written cell, the counted ones adding up to
its volume; the same in to_xarray() and in the netCDF grid of the command line."""
import numpy as np
import pytest

import crustdens
from conftest import crustdens_cli


def counted_sum(result, rho):
    """Each cell's volume from its layer volumes by the counting rules of the run's layers: in a topo run
    only the layers of positive density count."""
    counted = np.array([name in result.layers for name in crustdens.LAYERS])
    weights = np.broadcast_to(counted, result.layer_volume.shape)
    if result.type == "topo":
        weights = weights & (rho > 0)
    return np.where(weights, result.layer_volume, 0.0).sum(axis=1)


@pytest.mark.parametrize("density_type", ["topo", "crust"])
@pytest.mark.parametrize("upper", ["water", "grid"])
def test_counted_layer_volumes_add_up_to_the_cell_volume(run_data, density_type, upper):
    suffix = "_grid" if upper == "grid" else ""
    bnds, rho = np.loadtxt(run_data / f"bnds{suffix}.dat"), np.loadtxt(run_data / f"rho{suffix}.dat")
    grid = run_data / "hill_surfer6.grd" if upper == "grid" else None
    result = crustdens.run(bnds, rho, grid=grid, type=density_type, upper=upper, layers=crustdens.LAYERS)
    assert result.layer_volume.shape == (result.cells_written, 9)
    assert result.layer_volume.dtype == np.float64
    row_of = {(lon, lat): row for row, (lon, lat) in enumerate(rho[:, :2].tolist())}
    cell_rho = rho[[row_of[c] for c in zip(result.lon.tolist(), result.lat.tolist())], 2:]
    np.testing.assert_allclose(counted_sum(result, cell_rho), result.volume, rtol=1e-12)
    # The density is the volume-weighted mean over those layers.
    np.testing.assert_allclose((result.layer_volume * cell_rho).sum(axis=1) / result.volume, result.density,
                               rtol=1e-12)
    uncounted = [k for k, name in enumerate(crustdens.LAYERS) if name not in result.layers]
    assert np.all(result.layer_volume[:, uncounted] == 0.0)


def test_to_xarray_and_the_netcdf_grid_hold_the_layer_volumes(run_data, tmp_path):
    xr = pytest.importorskip("xarray")
    files = [run_data / "bnds.dat", run_data / "rho.dat"]
    result = crustdens.run(*files, type="crust", upper="water", layers=crustdens.LAYERS)
    dataset = result.to_xarray()
    assert dataset.layer_volume.dims == ("layer", "lat", "lon")
    assert list(dataset.layer.values) == list(crustdens.LAYERS)
    assert dataset.layer_volume.attrs["units"] == "m3"
    at_cells = dataset.layer_volume.sel(lon=xr.DataArray(result.lon), lat=xr.DataArray(result.lat))
    np.testing.assert_array_equal(at_cells.values.T, result.layer_volume)
    assert int(dataset.layer_volume.notnull().sum()) == 9 * result.cells_written
    # The cells' extent cuts the layer volumes as it cuts the density.
    regional = result.to_xarray(extent="cells")
    assert regional.layer_volume.shape == (9,) + regional.density.shape
    assert int(regional.layer_volume.notnull().sum()) == 9 * result.cells_written

    try:
        grid = tmp_path / "density.nc"
        crustdens_cli("run", "--boundaries", files[0], "--densities", files[1], "--type", "crust", "--upper",
                      "water", "--layers", ",".join(crustdens.LAYERS), "--output", tmp_path / "out.dat",
                      "--grid-output", grid)
        written = xr.open_dataset(grid)
    except ValueError as error:  # no netCDF engine for xarray
        pytest.skip(str(error))
    with written:
        assert written.layer_volume.dims == ("layer", "lat", "lon")
        assert list(written.layer.values) == list(crustdens.LAYERS)
        assert written.layer_volume.attrs["units"] == "m3"
        np.testing.assert_array_equal(written.layer_volume.values, dataset.layer_volume.values)
        np.testing.assert_array_equal(written.density.values, dataset.density.values)
