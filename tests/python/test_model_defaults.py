"""What a run takes from the model when the caller says nothing: the cell size read from the
centres (in every typed form the same as given), inverted layers taken as empty and counted, ice
weighed as rock counted, and each written cell's row in the model, by which reweigh takes
densities for every row of the model."""
import numpy as np
import pytest

import crustdens

REST = [1200, 1200, 1000, 800, 500, 200, -10000, -20000, -30000, -40000]
RHO = [1.03, 0.92, 1.8, 2.1, 2.3, 2.7, 2.8, 2.9, 3.3]


def block(size, lon0, lat0, nx, ny):
    centres = [(lon0 + i * size, lat0 + j * size) for j in range(ny) for i in range(nx)]
    bnds = np.array([[lon, lat, *REST] for lon, lat in centres], dtype=float)
    rho = np.array([[lon, lat, *RHO] for lon, lat in centres], dtype=float)
    return bnds, rho


@pytest.mark.parametrize("size, lon0, lat0, typed", [
    (2.0, 11.0, 41.0, (None, 2, 2.0, "2", "+2", "4/2")),
    (0.5, 10.25, 40.25, (None, 0.5, "1/2", "0.5", "+0.5")),
    (1.0, 10.5, 45.5, (None, 1, "1", "1/1")),
])
def test_cell_size_read_from_the_centres_or_typed(size, lon0, lat0, typed):
    bnds, rho = block(size, lon0, lat0, 3, 2)
    results = [crustdens.run(bnds, rho, upper="water", type="crust", cell_size=given) for given in typed]
    for given, result in zip(typed, results):
        assert result.cell_size == size, given
        assert result.total_volume_m3 == results[0].total_volume_m3, given
    if size != 1.0:
        # Taken as 1-degree cells the volumes are another size's.
        with pytest.warns(RuntimeWarning, match="not the centre of a 1 x 1 degree cell"):
            one = crustdens.run(bnds, rho, upper="water", type="crust", cell_size=1)
        assert one.total_volume_m3 != pytest.approx(results[0].total_volume_m3, rel=1e-3)


def test_inverted_layer_is_empty_and_counted():
    bnds, rho = block(1.0, 10.5, 45.5, 2, 1)
    flat = bnds.copy()
    bnds[1, 2 + 7] = bnds[1, 2 + 6] + 1000.0  # the bottom of the middle crust 1 km above its top
    flat[1, 2 + 7] = flat[1, 2 + 6]
    with pytest.warns(RuntimeWarning, match="bottom lies above its top in the cell at 11.5 45.5"):
        inverted = crustdens.run(bnds, rho, upper="water", type="crust")
    expected = crustdens.run(flat, rho, upper="water", type="crust")
    assert inverted.layers_inverted == 1 and expected.layers_inverted == 0
    np.testing.assert_array_equal(inverted.volume, expected.volume)
    np.testing.assert_array_equal(inverted.density, expected.density)


def test_ice_weighed_as_rock_is_counted():
    x, y = np.arange(9.0, 13.01, 0.1), np.arange(43.0, 47.01, 0.1)
    flat = (np.full((len(y), len(x)), 500.0), x, y)
    bnds, rho = block(1.0, 10.5, 44.5, 2, 1)
    bnds[:, 2:8] = [500, 500, 500, 100, 0, -100]
    no_ice = bnds.copy()
    bnds[0, 2 + 2] = 200.0  # 300 m of ice over the first cell
    for density_type in ("topo", "crust"):
        with pytest.warns(RuntimeWarning, match="1 cells hold ice .* --column surface --layers ice,upsed"):
            model = crustdens.run(bnds, rho, grid=flat, type=density_type)
        assert model.cells_ice_as_rock == 1 and model.cells_written == 2
        surface = crustdens.run(bnds, rho, grid=flat, type=density_type, column="surface",
                                layers=["ice", *crustdens.LAYERS[2:]])
        assert surface.cells_ice_as_rock == 0
        assert crustdens.run(no_ice, rho, grid=flat, type=density_type).cells_ice_as_rock == 0


def test_rows_of_the_model_and_reweigh_by_them(run_data):
    # A header line and an ocean cell a topo run does not write: rows count the cells read.
    base = crustdens.run(str(run_data / "bnds_header.dat"), str(run_data / "rho_header.dat"), upper="water")
    records = np.loadtxt(run_data / "rho_header.dat", skiprows=1, ndmin=2)
    bnds = np.loadtxt(run_data / "bnds_header.dat", skiprows=1, ndmin=2)
    assert base.cells_written < len(records)
    np.testing.assert_array_equal(bnds[base.row, 0], base.lon)
    np.testing.assert_array_equal(bnds[base.row, 1], base.lat)
    other = records[:, 2:] * 1.1
    by_model = base.reweigh(other)
    by_cells = base.reweigh(other[base.row])
    np.testing.assert_array_equal(by_model.density, by_cells.density)
    np.testing.assert_array_equal(by_model.row, base.row)
    stacked = base.reweigh(np.stack([records[:, 2:], other]))
    np.testing.assert_array_equal(stacked[0].density, base.density)
    odd = other[:-1]
    assert len(odd) != base.cells_written
    with pytest.raises(ValueError, match="rows of the model"):
        base.reweigh(odd)
    # Rows of arrays given are the arrays' own, skipped rows counted.
    arrays = crustdens.run(np.vstack([np.full(12, np.nan), bnds]), np.vstack([np.full(11, np.nan), records]),
                           upper="water")
    np.testing.assert_array_equal(arrays.row, base.row + 1)
