"""import_crust1: the public CRUST1.0 files into the arrays run() takes, equal to the files that
`crustdens import-crust1` writes."""
import numpy as np
import pytest

import crustdens
from conftest import crustdens_cli, shared_file


@pytest.fixture(scope="module")
def crust1():
    return shared_file("crust1.bnds"), shared_file("crust1.rho")


@pytest.mark.parametrize("bottom", [dict(bottom_thickness=10000), dict(bottom_depth=100000)])
def test_arrays_equal_the_imported_files_and_run_alike(crust1, tmp_path, bottom):
    option, metres = next(iter(bottom.items()))
    files = dict(boundaries=tmp_path / "bnds.dat", densities=tmp_path / "rho.dat")
    crustdens_cli("import-crust1", "--bnds", crust1[0], "--rho", crust1[1], "--boundaries", files["boundaries"],
                  "--densities", files["densities"], "--" + option.replace("_", "-"), metres, "--quiet")

    boundaries, densities = crustdens.import_crust1(*crust1, **bottom)

    assert boundaries.shape == (64800, 12) and densities.shape == (64800, 11)
    np.testing.assert_array_equal(boundaries, np.loadtxt(files["boundaries"]))
    np.testing.assert_array_equal(densities, np.loadtxt(files["densities"]))
    on_files = crustdens.run(**files, type="crust", upper="water")
    on_arrays = crustdens.run(boundaries, densities, type="crust", upper="water")
    assert on_arrays.weighted_density == on_files.weighted_density
    np.testing.assert_array_equal(on_arrays.density, on_files.density)


def test_bad_imports(crust1, tmp_path):
    with pytest.raises(ValueError, match="^bottom_depth: "):
        crustdens.import_crust1(*crust1)
    with pytest.raises(ValueError, match="^bottom_depth: "):
        crustdens.import_crust1(*crust1, bottom_depth=1, bottom_thickness=1)
    with pytest.raises(TypeError, match="^bottom_thickness: "):
        crustdens.import_crust1(*crust1, bottom_thickness="10 km")
    with pytest.raises(crustdens.RunError, match="lies above the Moho"):
        crustdens.import_crust1(*crust1, bottom_depth=1000)
    with pytest.raises(crustdens.RunError, match="not a CRUST1.0"):
        crustdens.import_crust1(crust1[1], crust1[0], bottom_thickness=0)
    with pytest.raises(crustdens.RunError, match="Cannot open"):
        crustdens.import_crust1(tmp_path / "none.bnds", crust1[1], bottom_thickness=0)
