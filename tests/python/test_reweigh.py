"""Result.reweigh: other densities weighed over the cells of a result give what a fresh run over
those cells with those densities gives, to 1e-12 relative, for topo and crust, with and without a
grid; a stack gives one Result per model; a densities file is matched to the cells by centre."""
import numpy as np
import pytest

import crustdens

# The summary keys that densities change; pairs_skipped and cells_outside_grid tell of the run's inputs
# and stay the run's.
WEIGHED_KEYS = ("weighted_density", "average_density", "cells_written", "total_volume_m3", "total_mass",
                "cells_not_finite", "cell_size", "layers")


def load(path, header=False):
    return np.loadtxt(path, ndmin=2, skiprows=1 if header else 0)


def other_densities(rho, seed):
    """Every layer's density changed apart; some upper sediments 0 (a topo cell over the grid's relief
    then gets no density), some middle sediments below 0."""
    generator = np.random.default_rng(seed)
    other = rho.copy()
    other[:, 2:] *= generator.uniform(0.8, 1.2, size=other[:, 2:].shape)
    rows = np.arange(len(other))
    other[rows % 5 == 1, 4] = 0.0
    other[rows % 7 == 2, 5] = -0.5
    return other


def rows_of(result, records):
    """The row of the records at each cell of the result."""
    row_of = {(lon, lat): row for row, (lon, lat) in enumerate(records[:, :2].tolist())}
    return np.array([row_of[centre] for centre in zip(result.lon.tolist(), result.lat.tolist())], dtype=int)


def assert_same_result(actual, expected):
    for key in WEIGHED_KEYS:
        a, e = getattr(actual, key), getattr(expected, key)
        if isinstance(e, float):
            assert a == pytest.approx(e, rel=1e-12, abs=0.0), key
        else:
            assert a == e, key
    for name in ("lon", "lat", "bottom_of_water"):
        np.testing.assert_array_equal(getattr(actual, name), getattr(expected, name), err_msg=name)
    for name in ("density", "volume", "layer_volume", "mass", "load"):
        np.testing.assert_allclose(getattr(actual, name), getattr(expected, name), rtol=1e-12, atol=0, err_msg=name)
    # The layers: the same shells, with the new densities.
    layers, expected_layers = actual.to_layers(), expected.to_layers()
    for name in ("bottom", "top", "density"):
        np.testing.assert_allclose(layers[name].values, expected_layers[name].values, rtol=1e-12, atol=1e-9,
                                   err_msg=name)


def fixture_cases(run_data):
    hill = str(run_data / "hill_surfer6.grd")
    return {
        "no grid": (load(run_data / "bnds.dat"), load(run_data / "rho.dat"), dict(upper="water")),
        "grid": (load(run_data / "bnds_grid.dat"), load(run_data / "rho_grid.dat"), dict(grid=hill)),
        "grid, surface column": (load(run_data / "bnds_grid.dat"), load(run_data / "rho_grid.dat"),
                                 dict(grid=hill, column="surface")),
    }


@pytest.mark.parametrize("density_type", ["topo", "crust"])
@pytest.mark.parametrize("boundary", ["no grid", "grid", "grid, surface column"])
def test_fixtures_reweighed_equal_fresh_runs(run_data, density_type, boundary):
    bnds, rho, upper = fixture_cases(run_data)[boundary]
    layers = list(crustdens.LAYERS)
    base = crustdens.run(bnds, rho, type=density_type, layers=layers, **upper)
    assert base.cells_written >= 2
    rows = rows_of(base, bnds)
    # The run's own densities among others.
    models = np.stack([rho] + [other_densities(rho, seed) for seed in range(3)])

    reweighed = base.reweigh(models[:, rows, 2:])
    assert isinstance(reweighed, list) and len(reweighed) == len(models)
    for model, result in zip(models, reweighed):
        fresh = crustdens.run(bnds[rows], model[rows], type=density_type, layers=layers, **upper)
        assert_same_result(result, fresh)
        assert (result.pairs_skipped, result.cells_outside_grid) == (base.pairs_skipped, base.cells_outside_grid)
        assert result.output is None
    # Densities that change no cell give the cells of the result again.
    np.testing.assert_array_equal(reweighed[0].density, base.density)


@pytest.mark.parametrize("density_type", ["topo", "crust"])
def test_sample_with_its_grid_reweighed_equals_a_fresh_run(sample, density_type):
    bnds, rho = load(sample / "model_bnds.dat", header=True), load(sample / "model_rho.dat", header=True)
    grid = sample / "etopo15.grd"
    base = crustdens.run(bnds, rho, grid=grid, type=density_type)
    assert base.cells_written > 10000
    rows = rows_of(base, bnds)
    other = other_densities(rho, 7)
    reweighed = base.reweigh(other[rows, 2:])
    fresh = crustdens.run(bnds[rows], other[rows], grid=grid, type=density_type)
    if density_type == "topo":
        # Upper sediments of density 0 under relief: those cells get no density.
        assert reweighed.cells_written < base.cells_written
    assert_same_result(reweighed, fresh)
    # A reweighed result is weighed again over the cells it kept.
    again = reweighed.reweigh(rho[rows_of(reweighed, bnds), 2:])
    assert_same_result(again, crustdens.run(bnds[rows_of(reweighed, bnds)], rho[rows_of(reweighed, bnds)],
                                            grid=grid, type=density_type))


def test_densities_file_is_matched_to_the_cells_by_centre(run_data, tmp_path):
    bnds, rho = load(run_data / "bnds.dat"), load(run_data / "rho.dat")
    base = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    other = other_densities(rho, 1)
    path = tmp_path / "other_rho.dat"
    # Reversed, behind a header line, in full precision.
    with open(path, "w") as out:
        out.write("LON LAT Water Ice Up_sed Mid_sed Low_sed Up_crust Mid_crust Low_crust Under_Moho\n")
        for row in other[::-1]:
            out.write(" ".join(repr(float(v)) for v in row) + "\n")
    from_file = base.reweigh(path)
    assert_same_result(from_file, base.reweigh(other[rows_of(base, bnds), 2:]))
    assert_same_result(from_file, crustdens.run(bnds, other, type="crust", upper="water"))


@pytest.mark.parametrize("densities, error, text", [
    (np.zeros((3, 9)), ValueError, "densities: expected shape (4, 9)"),
    (np.zeros((4, 11)), ValueError, "densities: expected shape"),
    (np.zeros((2, 3, 4, 9)), ValueError, "densities: expected shape"),
    (np.full((4, 9), "2.7"), TypeError, "densities:"),
])
def test_wrong_densities_are_refused(run_data, densities, error, text):
    base = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    with pytest.raises(error) as raised:
        base.reweigh(densities)
    assert text in str(raised.value)


def test_a_file_without_a_cell_or_unreadable_is_refused(run_data, tmp_path):
    base = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    with pytest.raises(ValueError, match="has no line for the cell at lon -179.5, lat -89.5"):
        base.reweigh(run_data / "rho_short.dat")
    with pytest.raises(crustdens.RunError, match="Cannot open file"):
        base.reweigh(tmp_path / "missing.dat")


def test_a_pickled_result_reweighs_as_the_result(run_data):
    import pickle

    bnds, rho, upper = fixture_cases(run_data)["grid"]
    base = crustdens.run(bnds, rho, type="topo", **upper)
    copy = pickle.loads(pickle.dumps(base))
    np.testing.assert_array_equal(copy.layer_volume, base.layer_volume)
    other = other_densities(rho, 3)[rows_of(base, bnds), 2:]
    assert_same_result(copy.reweigh(other), base.reweigh(other))


@pytest.mark.parametrize("damage, match", [
    (dict(type="magma"), "type must be 'topo' or 'crust'"),
    (dict(column=None), "column"),
    (dict(include=[True] * 8), "nine layer switches"),
    (dict(cell_size=0.7), "cell"),
    (dict(land=np.zeros(1, dtype=bool)), "disagree"),
])
def test_a_damaged_pickle_state_is_refused_by_name(run_data, damage, match):
    base = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    state = base._shapes.__getstate__()
    assert set(state) >= {"type", "upper", "column", "include", "cell_size", "layer_volume", "land", "averaged"}
    shapes = type(base._shapes).__new__(type(base._shapes))
    with pytest.raises((ValueError, TypeError), match=match):
        shapes.__setstate__({**state, **damage})
    missing = dict(state)
    del missing["averaged"]
    with pytest.raises(ValueError, match="the state has no averaged"):
        type(base._shapes).__new__(type(base._shapes)).__setstate__(missing)
