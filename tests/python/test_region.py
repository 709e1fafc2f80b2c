"""run(region=...) keeps the cells a model cut to the region by hand holds: the same cells, volumes
and densities, the others counted in cells_outside_region; bad regions are ValueErrors."""
import warnings

import numpy as np
import pytest

import crustdens

REST = [1200, 1200, 1200, 1100, 1100, 1000, -10000, -20000, -35000, -60000]
RHO = [1.02, 0.92, 1.9, 2.25, 2.5, 2.7, 2.82, 2.97, 3.31]
# Centres around the dateline and the equator, and under GRID (nodes 8..14 E, 43..48 N).
CENTRES = [(-179.5, 0.5), (-170.5, 0.5), (-169.5, 0.5), (0.5, 0.5), (10.5, 0.5), (179.5, 0.5),
           (170.5, -10.5), (8.5, 43.5), (10.5, 45.5), (13.5, 47.5), (14.5, 45.5)]
X, Y = np.arange(8.0, 14.01, 0.5), np.arange(43.0, 48.01, 0.5)
GRID = (np.full((len(Y), len(X)), 300.0), X, Y)


def model(kept):
    bnds = np.array([[*CENTRES[i], *REST] for i in kept], dtype=float).reshape(-1, 12)
    rho = np.array([[*CENTRES[i], *RHO] for i in kept], dtype=float).reshape(-1, 11)
    return bnds, rho


def quiet_run(*args, **kwargs):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = crustdens.run(*args, **kwargs)
    return result, " ".join(str(w.message) for w in caught)


@pytest.mark.parametrize("region, upper, kept", [
    ((-175, 5, -5, 5), "water", [1, 2, 3]),
    ((170, -170, -11, 1), "water", [0, 1, 5, 6]),     # across the dateline
    ("170/-170/-11/1", "water", [0, 1, 5, 6]),        # as --region takes it
    ([170.0, 190.0, -11.0, 1.0], "water", [0, 1, 5, 6]),  # the same in 0..360 form
    ((0.5, 10.5, 0.5, 45.5), "water", [3, 4, 7, 8]),  # edges included
    ((-180, 180, -90, 90), "water", list(range(len(CENTRES)))),
    ((20, 30, 40, 50), "water", []),                  # none left
    ("grid", "grid", [7, 8, 9]),
])
def test_region_keeps_the_cells_of_a_cut_model(region, upper, kept):
    grid = GRID if upper == "grid" else None
    kept_run, said = quiet_run(*model(range(len(CENTRES))), grid=grid, upper=upper, type="crust",
                               region=region, cell_size=1)
    cut, _ = quiet_run(*model(kept), grid=grid, upper=upper, type="crust", cell_size=1)
    for name in ("lon", "lat", "density", "volume", "mass"):
        np.testing.assert_array_equal(getattr(kept_run, name), getattr(cut, name), err_msg=name)
    assert kept_run.cells_written == len(kept)
    assert kept_run.cells_outside_region == len(CENTRES) - len(kept)
    assert cut.cells_outside_region == 0
    assert kept_run.total_volume_m3 == cut.total_volume_m3
    assert ("outside the region" in said) == (len(kept) < len(CENTRES))


@pytest.mark.parametrize("region, upper, error, match", [
    ((0, 10, 5, -5), "water", ValueError, "south limit"),
    ((0, 10, -91, 0), "water", ValueError, "latitudes"),
    ((0, 10, 0), "water", ValueError, "west, east, south, north"),
    ((0, float("nan"), 0, 5), "water", ValueError, "W/E/S/N"),
    ("europe", "water", ValueError, "grid"),
    ("grid", "water", ValueError, "upper='grid'"),
    (("a", "b", "c", "d"), "water", TypeError, "region"),
    (5, "water", TypeError, "region"),
])
def test_bad_regions_are_refused(region, upper, error, match):
    with pytest.raises(error, match=match):
        crustdens.run(*model(range(len(CENTRES))), upper=upper, type="crust", region=region)
