"""The module's run is the command line's run: the same output file, the same summary, and the
same cells whichever form the records and the grid are given in."""
import warnings

import numpy as np
import pytest

import crustdens
from conftest import CELL_LINE, cli_run_json

SUMMARY_KEYS = ("weighted_density", "average_density", "cells_written", "total_volume_m3", "total_mass",
                "pairs_skipped", "cells_outside_grid", "cells_not_finite", "cell_size", "layers",
                "layers_inverted", "cells_ice_as_rock", "cells_outside_region", "column")


def assert_summary_is_the_command_lines(result, summary):
    """Every key `crustdens run --json` prints but the output path is a field of the Result, equal."""
    assert set(summary) - {"output"} == set(SUMMARY_KEYS)
    for key, value in summary.items():
        if key != "output":
            assert getattr(result, key) == value, key


def assert_same_cells(a, b, keys=SUMMARY_KEYS):
    for name in ("lon", "lat", "bottom_of_water", "density", "volume", "mass", "load"):
        np.testing.assert_array_equal(getattr(a, name), getattr(b, name), err_msg=name)
    for key in keys:
        assert getattr(a, key) == getattr(b, key), key


@pytest.mark.parametrize("density_type", ["topo", "crust"])
def test_sample_run_equals_command_line(sample, tmp_path, density_type):
    cli_output = tmp_path / "cli.dat"
    module_output = tmp_path / "module.dat"
    files = dict(boundaries=sample / "model_bnds.dat", densities=sample / "model_rho.dat")
    summary = cli_run_json("--boundaries", files["boundaries"], "--densities", files["densities"], "--grid",
                           sample / "etopo15.grd", "--type", density_type, "--output", cli_output)

    result = crustdens.run(**files, grid=sample / "etopo15.grd", type=density_type, output=module_output)

    assert_summary_is_the_command_lines(result, summary)
    assert result.cells_written > 10000
    cli_text = cli_output.read_bytes()
    assert module_output.read_bytes() == cli_text
    # The cells returned are the lines written, formatted alike.
    lines = cli_text.decode().splitlines()[1:]
    assert lines == [CELL_LINE.format(*cell) for cell in
                     zip(result.lon, result.lat, result.bottom_of_water, result.density)]


def test_grid_and_records_in_every_form_give_identical_results(sample, sample_grid):
    xr = pytest.importorskip("xarray")
    values, x, y = sample_grid
    files = dict(boundaries=sample / "model_bnds.dat", densities=sample / "model_rho.dat")
    reference = crustdens.run(**files, grid=sample / "etopo15.grd")
    assert reference.cells_written > 10000

    as_array = xr.DataArray(values, coords={"lat": y, "lon": x}, dims=("lat", "lon"))
    grids = {
        "arrays": (values, x, y),
        "float64 arrays": (values.astype(np.float64), x, y),
        "descending latitude": (values[::-1], x, y[::-1]),
        "descending longitude": (values[:, ::-1], x[::-1], y),
        "DataArray": as_array,
        "DataArray, north up": as_array.isel(lat=slice(None, None, -1)),
        "DataArray, longitude first": as_array.transpose("lon", "lat"),
        "DataArray with x and y": xr.DataArray(values, coords={"y": y, "x": x}, dims=("y", "x")),
    }
    for name, grid in grids.items():
        result = crustdens.run(**files, grid=grid)
        try:
            assert_same_cells(result, reference)
        except AssertionError as error:
            raise AssertionError(f"grid as {name}: {error}") from None

    # The records as arrays: the numbers of the files (after their header line), read by numpy.
    boundaries = np.loadtxt(files["boundaries"], skiprows=1)
    densities = np.loadtxt(files["densities"], skiprows=1)
    on_arrays = crustdens.run(boundaries, densities, grid=(values, x, y))
    assert_same_cells(on_arrays, reference, [key for key in SUMMARY_KEYS if key != "pairs_skipped"])
    # Only the files' header line was skipped.
    assert (on_arrays.pairs_skipped, reference.pairs_skipped) == (0, 1)


def test_records_as_arrays_on_the_small_fixtures(run_data):
    files = dict(boundaries=run_data / "bnds.dat", densities=run_data / "rho.dat")
    arrays = dict(boundaries=np.loadtxt(files["boundaries"]), densities=np.loadtxt(files["densities"]))
    for options in (dict(type="crust", upper="water"), dict(type="topo", upper="water", layers="ice,upsed")):
        assert_same_cells(crustdens.run(**arrays, **options), crustdens.run(**files, **options))
    grid = dict(grid=run_data / "hill_surfer6.grd")
    grid_files = dict(boundaries=run_data / "bnds_grid.dat", densities=run_data / "rho_grid.dat")
    grid_arrays = {name: np.loadtxt(path) for name, path in grid_files.items()}
    assert_same_cells(crustdens.run(**grid_arrays, **grid), crustdens.run(**grid_files, **grid))


def test_a_row_with_a_missing_value_is_skipped_as_a_line_that_does_not_parse(run_data):
    boundaries = np.loadtxt(run_data / "bnds.dat")
    densities = np.loadtxt(run_data / "rho.dat")
    boundaries[1, 5] = np.nan
    result = crustdens.run(boundaries, densities, type="crust", upper="water")
    full = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    assert result.cells_written == full.cells_written - 1
    assert (result.pairs_skipped, full.pairs_skipped) == (1, 0)
    np.testing.assert_array_equal(result.density, np.delete(full.density, 1))


def test_summary_of_a_run_without_cells_is_none_not_nan(run_data):
    # The ocean cell has no land: a topo run writes nothing.
    result = crustdens.run(run_data / "bnds_ocean.dat", run_data / "rho_ocean.dat", upper="water")
    assert result.cells_written == 0
    assert result.weighted_density is None
    assert result.lon.shape == (0,)


@pytest.mark.parametrize("files, options", [
    (("bnds_header.dat", "rho_header.dat"), dict(type="crust", upper="water")),
    (("bnds.dat", "rho.dat"), dict(grid="hill_surfer6.grd")),
], ids=["header line", "cells beyond the grid"])
def test_counts_equal_the_command_line(run_data, tmp_path, files, options):
    boundaries, densities = (run_data / name for name in files)
    arguments = ["--boundaries", boundaries, "--densities", densities, "--output", tmp_path / "cli.dat"]
    arguments += ["--type", options.get("type", "topo"), "--upper", options.get("upper", "grid")]
    if "grid" in options:
        options["grid"] = run_data / options["grid"]
        arguments += ["--grid", options["grid"]]
    summary = cli_run_json(*arguments)
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        result = crustdens.run(boundaries, densities, **options)
    assert_summary_is_the_command_lines(result, summary)
    assert result.pairs_skipped + result.cells_outside_grid > 0
    # A completed run's messages (the cells beyond the grid) are warnings.
    assert [str(w.message) for w in said] == list(result.messages)
    assert ("cells reach beyond" in " ".join(result.messages)) == (result.cells_outside_grid > 0)


@pytest.mark.parametrize("density_type", ["topo", "crust"])
def test_surface_column_equals_command_line(sample, tmp_path, density_type):
    files = dict(boundaries=sample / "model_bnds.dat", densities=sample / "model_rho.dat")
    summary = cli_run_json("--boundaries", files["boundaries"], "--densities", files["densities"], "--grid",
                           sample / "etopo15.grd", "--type", density_type, "--column", "surface", "--layers",
                           "ice,upsed,midsed,lowsed,upcrust,midcrust,lowcrust,undermoho",
                           "--output", tmp_path / "cli.dat")
    assert summary["column"] == "surface"
    layers = "ice,upsed,midsed,lowsed,upcrust,midcrust,lowcrust,undermoho"

    result = crustdens.run(**files, grid=sample / "etopo15.grd", type=density_type, column="surface",
                           layers=layers, output=tmp_path / "module.dat")
    model = crustdens.run(**files, grid=sample / "etopo15.grd", type=density_type, layers=layers)

    assert_summary_is_the_command_lines(result, summary)
    assert (tmp_path / "module.dat").read_bytes() == (tmp_path / "cli.dat").read_bytes()
    # The ice counts as ice in the surface column, never in the model's.
    assert result.layers[0] == "ice" and "ice" not in model.layers
    assert result.weighted_density != model.weighted_density


def test_surface_column_without_the_grid_says_it_changes_nothing(run_data):
    files = dict(boundaries=run_data / "bnds.dat", densities=run_data / "rho.dat")
    with pytest.warns(RuntimeWarning, match="column='surface' has no effect with upper='water'"):
        surface = crustdens.run(**files, upper="water", column="surface")
    # The summary keeps the choice asked for, as `crustdens run --json` does.
    assert surface.column == "surface"
    assert_same_cells(surface, crustdens.run(**files, upper="water"), keys=SUMMARY_KEYS[:-1])
    with pytest.raises(ValueError, match="column"):
        crustdens.run(**files, upper="water", column="relief")
