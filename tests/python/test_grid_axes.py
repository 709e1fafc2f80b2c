"""A labelled grid's axes found as netCDF files opened with xarray have them: by the coordinates' CF
attributes (units, standard_name, axis) whatever the coordinates are called. Each grid is also run
from its file, read by GDAL, as the oracle."""
import numpy as np
import pytest

import crustdens
from conftest import shared_file

xr = pytest.importorskip("xarray")
netCDF4 = pytest.importorskip("netCDF4")

# A few 1-degree cells over a hill, all of them under the grid.
CELLS = [(lon, lat) for lon in (0.5, 1.5, 2.5) for lat in (40.5, 41.5)]


def records():
    boundaries = np.array([[lon, lat, 0.0, -100.0, -200.0, -300.0, -400.0, -5000.0, -15000.0, -25000.0,
                            -35000.0, -45000.0] for lon, lat in CELLS])
    densities = np.array([[lon, lat, 1.02, 0.92, 2.0, 2.2, 2.4, 2.7, 2.8, 2.9, 3.3] for lon, lat in CELLS])
    return boundaries, densities


def hill():
    x = np.arange(-0.5, 3.51, 0.125)
    y = np.arange(39.5, 42.51, 0.125)
    values = 800.0 + 600.0 * np.sin(x[np.newaxis, :]) * np.cos(y[:, np.newaxis] - 41.0)
    return values.astype(np.float32), x, y


def write_grid(path, x_attrs, y_attrs, x_name="COLS", y_name="ROWS", lon_first=False):
    """A netCDF grid `z` with coordinate variables of the given names and attributes."""
    values, x, y = hill()
    with netCDF4.Dataset(path, "w", format="NETCDF3_CLASSIC") as nc:
        nc.createDimension(y_name, len(y))
        nc.createDimension(x_name, len(x))
        for name, data, attrs in ((x_name, x, x_attrs), (y_name, y, y_attrs)):
            variable = nc.createVariable(name, "f8", (name,))
            variable.setncatts(attrs)
            variable[:] = data
        dims = (x_name, y_name) if lon_first else (y_name, x_name)
        z = nc.createVariable("z", "f4", dims)
        z[:] = values.T if lon_first else values
    return path


def same_cells(a, b):
    assert a.cells_written == b.cells_written == len(CELLS)
    np.testing.assert_array_equal(a.lon, b.lon)
    np.testing.assert_array_equal(a.lat, b.lat)
    np.testing.assert_allclose(a.density, b.density, rtol=1e-12)
    np.testing.assert_allclose(a.volume, b.volume, rtol=1e-12)


FOUND = [
    # (x attributes, y attributes, whether GDAL places the file's nodes by them too)
    ({"units": "degrees_east"}, {"units": "degrees_north"}, True),
    ({"units": "degree_E"}, {"units": "degreesN"}, False),
    ({"standard_name": "longitude"}, {"standard_name": "latitude"}, True),
    ({"axis": "X"}, {"axis": "Y"}, True),
    ({"units": "degrees_east", "long_name": "Longitude"}, {"axis": "Y", "units": "m"}, True),
]


@pytest.mark.parametrize("x_attrs, y_attrs, gdal_reads_it", FOUND)
@pytest.mark.parametrize("lon_first", [False, True], ids=["lat-lon", "lon-lat"])
def test_axes_are_found_by_their_cf_attributes(tmp_path, x_attrs, y_attrs, gdal_reads_it, lon_first):
    path = write_grid(tmp_path / "relief.nc", x_attrs, y_attrs, lon_first=lon_first)
    grid = xr.open_dataset(path)["z"]
    result = crustdens.run(*records(), grid=grid, type="crust")
    values, x, y = hill()
    same_cells(result, crustdens.run(*records(), grid=(values, x, y), type="crust"))
    # The file as the oracle where it holds latitude first (a variable stored longitude first is
    # the file readers' own case).
    if gdal_reads_it and not lon_first:
        same_cells(result, crustdens.run(*records(), grid=str(path), type="crust"))


NOT_FOUND = [
    # (x attributes, y attributes, the axis the message names, what it says)
    ({"units": "degrees_east"}, {"units": "m"}, "y", "found no y axis"),
    ({"units": "degrees_east"}, {"units": "degrees_east"}, "x", "COLS, ROWS all claim the x axis"),
    ({}, {}, "x", "found no x axis"),
]


@pytest.mark.parametrize("x_attrs, y_attrs, axis, says", NOT_FOUND)
def test_a_missing_or_ambiguous_axis_names_what_was_looked_for(tmp_path, x_attrs, y_attrs, axis, says):
    grid = xr.open_dataset(write_grid(tmp_path / "relief.nc", x_attrs, y_attrs))["z"]
    with pytest.raises(ValueError, match=r"^grid: ") as raised:
        crustdens.run(*records(), grid=grid)
    message = str(raised.value)
    assert says in message
    looked_for = {"x": ["named x or lon or longitude", "units degrees_east", "standard_name longitude", "axis X"],
                  "y": ["named y or lat or latitude", "units degrees_north", "standard_name latitude", "axis Y"]}
    for words in looked_for[axis]:
        assert words in message


def test_names_still_come_first(tmp_path):
    # Coordinates named lon and lat are the axes, whatever another coordinate's attributes say.
    values, x, y = hill()
    grid = xr.DataArray(values, dims=("lat", "lon"), coords={
        "lat": y, "lon": x, "ROWS": ("lat", y + 1.0, {"units": "degrees_north"})})
    same_cells(crustdens.run(*records(), grid=grid), crustdens.run(*records(), grid=(values, x, y)))


def test_the_public_etopo20_opened_with_xarray(tmp_path):
    # Its coordinates are ETOPO20X1_1081 (20.17 to 380.17, the last column repeating the first) and
    # ETOPO20Y, known by their units only.
    path = shared_file("relief", "etopo20.cdf")
    bnds, rho = shared_file("crust1.bnds"), shared_file("crust1.rho")
    boundaries, densities = crustdens.import_crust1(bnds, rho, bottom_thickness=10000)
    dataset = xr.open_dataset(path)
    assert "ETOPO20X1_1081" in dataset["ROSE"].dims
    from_xarray = crustdens.run(boundaries, densities, grid=dataset["ROSE"])
    from_file = crustdens.run(boundaries, densities, grid=path)
    assert from_xarray.cells_written == from_file.cells_written > 20000
    np.testing.assert_array_equal(from_xarray.lon, from_file.lon)
    np.testing.assert_allclose(from_xarray.density, from_file.density, rtol=1e-9)
    assert from_xarray.weighted_density == pytest.approx(from_file.weighted_density, rel=1e-12)
