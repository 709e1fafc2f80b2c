"""Masses, loads and layers for gravity codes: each held against what it must equal by
construction of the physics, computed here independently (closed forms in long double, the
model's own boundaries, numpy integration of the real relief), not against the code's formulas."""
import json
import re

import numpy as np
import pytest

import crustdens
from conftest import REPO, crustdens_cli, read_surfer6, shared_file

xr = pytest.importorskip("xarray")

R = 6371001.0
# A cell's two flat triangles lie at most this far (relative) below the sphere's segment (1-degree
# cells: 1.3e-4).
FLAT_TRIANGLES = 2e-4


def solid_angle(lat, size):
    north = np.radians(np.minimum(lat + size / 2, 90.0)).astype(np.longdouble)
    south = np.radians(np.maximum(lat - size / 2, -90.0)).astype(np.longdouble)
    return np.longdouble(np.radians(size)) * (np.sin(north) - np.sin(south))


def shell_volume(top, bottom, lat, size):
    """The spherical shell segment over the cell, in long double: omega / 3 ((R + t)^3 - (R + b)^3),
    factored so that thin shells lose no digits."""
    outer = np.longdouble(R) + np.asarray(top, np.longdouble)
    inner = np.longdouble(R) + np.asarray(bottom, np.longdouble)
    thickness = np.asarray(top, np.longdouble) - np.asarray(bottom, np.longdouble)
    return solid_angle(lat, size) / 3 * thickness * (outer * outer + outer * inner + inner * inner)


# Cells of a small model: sea, coast and land with ice, the layers of each from the top.
MODEL = [
    # lon, lat, top of water, bottom of water, tops of ice .. under-Moho, bottom of under-Moho
    (0.5, 0.5, 0.0, -4000.0, -4000.0, -4300.0, -4800.0, -5200.0, -9000.0, -14000.0, -19000.0, -30000.0),
    (10.5, 45.5, 1200.0, 1200.0, 1200.0, 900.0, 400.0, -300.0, -9000.0, -20000.0, -30000.0, -40000.0),
    (-45.5, 72.5, 2500.0, 2500.0, 500.0, 500.0, 200.0, -100.0, -12000.0, -22000.0, -33000.0, -45000.0),
    (179.5, -89.5, 2800.0, 2800.0, 100.0, 100.0, 100.0, 100.0, -11000.0, -21000.0, -31000.0, -41000.0),
]
RHO = [1.02, 0.92, 2.1, 2.3, 2.5, 2.7, 2.85, 2.95, 3.3]


def model():
    boundaries = np.array(MODEL)
    densities = np.array([[lon, lat, *RHO] for lon, lat, *_ in MODEL])
    return boundaries, densities


def counted_stack(result):
    """(cells, counted layers) arrays of bottom, top and density of the cells, from to_layers()."""
    layers = result.to_layers()
    lat_index = np.searchsorted(layers.latitude.values, result.lat)
    lon_index = np.searchsorted(layers.longitude.values, result.lon)
    pick = {name: layers[name].values[:, lat_index, lon_index].T for name in ("bottom", "top", "density")}
    assert list(layers.layer.values) == result.layers
    return pick


def assert_stacked(stack):
    """Each layer's bottom is the top of the layer under it; no layer is upside down."""
    np.testing.assert_array_equal(stack["bottom"][:, :-1], stack["top"][:, 1:])
    assert np.all(stack["top"] >= stack["bottom"])


def test_a_model_with_the_water_as_upper_boundary_gives_back_its_boundaries():
    boundaries, densities = model()
    result = crustdens.run(boundaries, densities, type="crust", upper="water", layers=crustdens.LAYERS)
    stack = counted_stack(result)
    np.testing.assert_allclose(stack["top"], boundaries[:, 2:11], atol=1e-6, rtol=0)
    np.testing.assert_allclose(stack["bottom"], boundaries[:, 3:12], atol=1e-6, rtol=0)
    np.testing.assert_array_equal(stack["density"], np.array([RHO] * len(MODEL)) * 1000.0)
    # The shells of the model's boundaries hold a little more than its flat-faced layers.
    shells = shell_volume(stack["top"], stack["bottom"], result.lat[:, None], 1.0)
    excess = (shells - result.layer_volume) / np.where(result.layer_volume > 0, result.layer_volume, 1.0)
    assert np.all(excess >= 0) and np.all(excess < FLAT_TRIANGLES)


def test_mass_and_load_in_si_units():
    boundaries, densities = model()
    result = crustdens.run(boundaries, densities, type="crust", upper="water")
    by_hand = (result.layer_volume * np.array(RHO)).sum(axis=1) * 1000.0
    np.testing.assert_allclose(result.mass, by_hand, rtol=1e-13)
    area = np.float64(R) ** 2 * np.float64(solid_angle(result.lat, 1.0))
    np.testing.assert_allclose(result.load, result.mass / area, rtol=1e-13)
    assert result.total_mass == pytest.approx((result.density * result.volume).sum() * 1000.0, rel=1e-13)
    assert result.total_mass == pytest.approx(result.mass.sum(), rel=1e-13)
    grid = result.to_xarray()
    assert grid["mass"].attrs["units"] == "kg" and grid["load"].attrs["units"] == "kg m-2"
    assert float(grid.mass.sum()) == pytest.approx(result.total_mass, rel=1e-13)
    # Other densities: masses and layer densities follow, the layer bounds stay.
    heavier = result.reweigh(np.array([RHO] * len(MODEL)) * 1.5)
    np.testing.assert_allclose(heavier.mass, result.mass * 1.5, rtol=1e-13)
    np.testing.assert_allclose(heavier.load, result.load * 1.5, rtol=1e-13)
    assert heavier.total_mass == pytest.approx(result.total_mass * 1.5, rel=1e-13)
    before, after = result.to_layers(), heavier.to_layers()
    xr.testing.assert_identical(before.top, after.top)
    np.testing.assert_allclose(after.density.values, before.density.values * 1.5, rtol=1e-15)


RUNS = [dict(type="crust", column="model"), dict(type="crust", column="surface"),
        dict(type="topo", column="model"), dict(type="topo", column="surface")]


@pytest.mark.parametrize("options", RUNS, ids=lambda o: f"{o['type']}-{o['column']}")
def test_grid_topped_layers_hold_their_volumes(sample, sample_grid, options):
    result = crustdens.run(str(sample / "model_bnds.dat"), str(sample / "model_rho.dat"), grid=sample_grid,
                           **options)
    assert result.cells_written > 1000
    stack = counted_stack(result)
    assert_stacked(stack)
    counted = [crustdens.LAYERS.index(name) for name in result.layers]
    volumes = result.layer_volume[:, counted]
    shells = shell_volume(stack["top"], stack["bottom"], result.lat[:, None], result.cell_size)
    # The layers whose top the grid sets hold exactly their computed volumes.
    grid_set = slice(None) if options["column"] == "surface" else [result.layers.index("upsed")]
    solved, computed = shells[:, grid_set], volumes[:, grid_set]
    scale = np.maximum(computed, computed.max(axis=0) * 1e-6)
    assert np.max(np.abs(solved - computed) / scale) < 1e-9
    # The whole stack holds the cell's volume but for the flat triangles of the model's layers.
    total = shells.sum(axis=1)
    assert np.max(np.abs(total - volumes.sum(axis=1)) / volumes.sum(axis=1)) < FLAT_TRIANGLES
    # The layers' masses add up to the cell's mass, and the cells' to the run's.
    layer_mass = np.nansum(stack["density"] * volumes, axis=1)
    np.testing.assert_allclose(layer_mass, result.mass, rtol=1e-12)
    assert result.total_mass == pytest.approx((result.density * result.volume).sum() * 1000.0, rel=1e-13)


def test_layers_do_not_depend_on_the_threads(sample, sample_grid):
    runs = [crustdens.run(str(sample / "model_bnds.dat"), str(sample / "model_rho.dat"), grid=sample_grid,
                          type="crust", threads=threads) for threads in (1, 2)]
    xr.testing.assert_identical(runs[0].to_layers(), runs[1].to_layers())
    np.testing.assert_array_equal(runs[0].mass, runs[1].mass)
    assert runs[0].total_mass == runs[1].total_mass


def test_the_command_line_writes_what_python_gives(sample, tmp_path):
    bnds, rho, grid = sample / "model_bnds.dat", sample / "model_rho.dat", sample / "etopo15.grd"
    layers_file, grid_file, out = tmp_path / "layers.nc", tmp_path / "cells.nc", tmp_path / "out.dat"
    done = crustdens_cli("run", "--boundaries", bnds, "--densities", rho, "--grid", grid, "--type", "crust",
                         "--output", out, "--layers-output", layers_file, "--grid-output", grid_file,
                         "--columns", "lon,lat,density,volume,mass,load", "--json", "--quiet")
    summary = json.loads(done.stdout)
    python = crustdens.run(str(bnds), str(rho), grid=str(grid), type="crust")
    assert summary["total_mass"] == python.total_mass
    written = xr.open_dataset(layers_file)
    expected = python.to_layers()
    for name in ("bottom", "top", "density"):
        np.testing.assert_array_equal(written[name].values, expected[name].values)
        assert written[name].attrs == expected[name].attrs
    assert list(written.layer.values) == list(expected.layer.values)
    np.testing.assert_array_equal(written.longitude.values, expected.longitude.values)
    np.testing.assert_array_equal(written.latitude.values, expected.latitude.values)
    assert written.attrs["sphere_radius"] == R
    cells = xr.open_dataset(grid_file)
    assert (cells["mass"].attrs["units"], cells["load"].attrs["units"]) == ("kg", "kg m-2")
    assert cells["mass"].attrs["long_name"] == python.to_xarray()["mass"].attrs["long_name"]
    np.testing.assert_array_equal(cells.mass.values, python.to_xarray().mass.values)
    np.testing.assert_array_equal(cells["load"].values, python.to_xarray()["load"].values)
    # The chosen columns under a header naming them.
    lines = out.read_text().splitlines()
    assert lines[0].split() == ["lon", "lat", "density", "volume", "mass", "load"]
    table = np.loadtxt(out, skiprows=1)
    np.testing.assert_allclose(table[:, 4], python.mass, rtol=1e-9)
    np.testing.assert_allclose(table[:, 5], python.load, rtol=1e-9)
    np.testing.assert_allclose(table[:, 3], python.volume, rtol=1e-9)


@pytest.mark.parametrize("clash", ["boundaries", "grid-output", "name"])
def test_a_layers_file_that_would_replace_another_file_is_refused(sample, tmp_path, clash):
    bnds, rho = sample / "model_bnds.dat", sample / "model_rho.dat"
    target = {"boundaries": bnds, "grid-output": tmp_path / "cells.nc", "name": tmp_path / "layers.txt"}[clash]
    before = bnds.read_bytes()
    done = crustdens_cli("run", "--boundaries", bnds, "--densities", rho, "--upper", "water", "--output",
                         tmp_path / "out.dat", "--grid-output", tmp_path / "cells.nc", "--layers-output", target,
                         check=False)
    assert done.returncode == 2, done.stderr
    assert "--layers-output" in done.stderr
    assert bnds.read_bytes() == before and not (tmp_path / "out.dat").exists()


def test_unknown_or_repeated_columns_are_refused(sample, tmp_path):
    for columns, why in (("lon,mass,lon", "named twice"), ("lon,weight", "unknown column 'weight'"), ("", "empty")):
        done = crustdens_cli("run", "--boundaries", sample / "model_bnds.dat", "--densities",
                             sample / "model_rho.dat", "--upper", "water", "--output", tmp_path / "o.dat",
                             "--columns", columns, check=False)
        assert done.returncode == 2 and why in done.stderr, done.stderr


def node_topo_mass(boundaries, densities, values, x, y):
    """The topographic mass of a surface-column topo run, integrated here over the grid's nodes:
    each node above sea level stands for a spacing in longitude by a spacing in latitude of the
    sphere, its column from sea level up to the relief split among the layers (upper sediments to
    upper crust) of the model cell it lies in, the uppermost layer present reaching up to the
    relief, each part weighed by its density and its shell factor (r / R)^2 over its height."""
    if np.isclose(x[-1] - x[0], 360.0):
        values, x = values[:, :-1], x[:-1]  # the last column repeats the first
    dx, dy = x[1] - x[0], y[1] - y[0]
    lon, lat = np.meshgrid(x, y)
    h = values.astype(np.float64)
    land = np.isfinite(h) & (h > 0)
    lon, lat, h = lon[land], lat[land], h[land]
    table = np.full((180, 360), -1)
    table[np.floor(boundaries[:, 1]).astype(int) + 90, np.floor(boundaries[:, 0]).astype(int) + 180] = \
        np.arange(len(boundaries))
    row = np.clip(np.floor(lat).astype(int) + 90, 0, 179)
    column = np.floor((lon + 180.0) % 360.0).astype(int) % 360
    cell = table[row, column]
    area = np.radians(dx) * (np.sin(np.radians(np.minimum(lat + dy / 2, 90))) -
                             np.sin(np.radians(np.maximum(lat - dy / 2, -90)))) * R ** 2
    bounds, rho = boundaries[cell, 2:], densities[cell, 2:]
    mass = np.zeros_like(h)
    first = np.full(h.shape, True)
    for k in range(2, 6):
        top, bottom = bounds[:, k], bounds[:, k + 1]
        present = top > bottom
        low = np.maximum(bottom, 0.0)
        high = np.where(first, h, np.minimum(h, np.maximum(top, 0.0)))
        part = np.where(present, np.clip(high - low, 0.0, None), 0.0)
        shell = 1.0 + (low + high) / R + (low * low + low * high + high * high) / (3.0 * R * R)
        mass += rho[:, k] * 1000.0 * part * shell
        first &= ~present
    return float((mass * area).sum())


def refined(values, x, y, factor):
    """The relief at `factor` x `factor` points around each node of a pixel-registered global grid,
    interpolated linearly along its rows and then its columns (periodic in longitude), so that the
    node integration follows the coasts as closely as the triangulated surface does."""
    step_x, step_y = x[1] - x[0], y[1] - y[0]
    offsets = (np.arange(factor) - (factor - 1) / 2) / factor
    xs = (x[:, None] + offsets * step_x).ravel()
    ys = (y[:, None] + offsets * step_y).ravel()
    at_x = (xs - x[0]) / step_x
    column = np.floor(at_x).astype(int)
    fx = at_x - column
    along = values[:, column % len(x)] * (1 - fx) + values[:, (column + 1) % len(x)] * fx
    at_y = np.clip((ys - y[0]) / step_y, 0, len(y) - 1)
    row = np.minimum(np.floor(at_y).astype(int), len(y) - 2)
    fy = (at_y - row)[:, None]
    return along[row] * (1 - fy) + along[row + 1] * fy, xs, ys


def test_the_global_topographic_mass_of_crust1_over_etopo20(tmp_path):
    bnds, rho = shared_file("crust1.bnds"), shared_file("crust1.rho")
    path = shared_file("derived", "etopo20_surfer6.grd")
    boundaries, densities = crustdens.import_crust1(bnds, rho, bottom_thickness=10000)
    result = crustdens.run(boundaries, densities, grid=str(path), type="topo", column="surface")
    values, x, y = read_surfer6(path)
    # 9 points a node: the node-block integration's error along the coasts (2e-3 at the nodes
    # alone) falls below 2e-4.
    independent = node_topo_mass(boundaries, densities, *refined(values.astype(np.float64), x, y, 3))
    assert result.total_mass == pytest.approx(independent, rel=5e-4)
    assert result.total_mass == pytest.approx(result.mass.sum(), rel=1e-12)


def test_the_readme_gravity_example_runs(sample, tmp_path, monkeypatch):
    readme = (REPO / "README.md").read_text()
    section = readme.split("## Masses, loads and layers for gravity codes", 1)[1].split("\n## ", 1)[0]
    code = re.findall(r"^```py\n(.*?)^```$", section, flags=re.S | re.M)
    assert len(code) == 1
    for name in ("model_bnds.dat", "model_rho.dat", "etopo15.grd"):
        (tmp_path / name).symlink_to(sample / name)
    monkeypatch.chdir(tmp_path)
    exec(compile(code[0], "README", "exec"), {})
