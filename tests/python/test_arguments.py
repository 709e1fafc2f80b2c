"""Bad arguments raise ValueError or TypeError naming the argument before anything runs; a run
that ends early raises RunError with the run's own message."""
import numpy as np
import pytest

import crustdens
from conftest import crustdens_cli


@pytest.fixture
def records(run_data):
    return np.loadtxt(run_data / "bnds.dat"), np.loadtxt(run_data / "rho.dat")


def hill():
    x = np.linspace(0.0, 4.0, 17)
    y = np.linspace(40.0, 42.0, 9)
    return np.full((9, 17), 100.0), x, y


BAD_ARGUMENTS = [
    # (what is changed, the exception, the argument named)
    (dict(boundaries=np.zeros((4, 11))), ValueError, "boundaries"),
    (dict(densities=np.zeros((4, 12))), ValueError, "densities"),
    (dict(densities=np.zeros((3, 11))), ValueError, "densities"),
    (dict(boundaries=np.zeros(12)), ValueError, "boundaries"),
    (dict(boundaries=[["a"] * 12]), TypeError, "boundaries"),
    (dict(boundaries="bnds.dat"), TypeError, "densities"),
    (dict(type="density"), ValueError, "type"),
    (dict(upper="ice"), ValueError, "upper"),
    (dict(layers=["upsed", "granite"]), ValueError, "layers"),
    (dict(layers=3), TypeError, "layers"),
    (dict(layers=[]), ValueError, "layers"),
    (dict(layers=""), ValueError, "layers"),
    (dict(layers=" , "), ValueError, "layers"),
    (dict(decimal_separator=",."), ValueError, "decimal_separator"),
    (dict(decimal_separator=";"), ValueError, "decimal_separator"),
    (dict(decimal_separator=","), ValueError, "decimal_separator"),
    (dict(threads=-1), ValueError, "threads"),
    (dict(threads=257), ValueError, "threads"),
    (dict(threads=100000), ValueError, "threads"),
    (dict(threads=2**31 - 1), ValueError, "threads"),
    (dict(threads=2**70), ValueError, "threads"),
    (dict(threads=1.5), TypeError, "threads"),
    (dict(progress="50%"), TypeError, "progress"),
    (dict(output=3), TypeError, "output"),
    (dict(cell_size=0.7), ValueError, "cell_size"),
    (dict(cell_size=0.0), ValueError, "cell_size"),
    (dict(cell_size=float("nan")), ValueError, "cell_size"),
    (dict(cell_size="7/10"), ValueError, "cell_size"),
    (dict(cell_size=[1]), TypeError, "cell_size"),
    (dict(cell_size=True), TypeError, "cell_size"),
    (dict(grid=None), ValueError, "grid"),
    (dict(grid=42), TypeError, "grid"),
    (dict(grid=(np.zeros((9, 16)), hill()[1], hill()[2])), ValueError, "grid"),
    (dict(grid=(np.zeros(17), hill()[1], hill()[2])), ValueError, "grid"),
    (dict(grid=(hill()[0], hill()[1] ** 2, hill()[2])), ValueError, "grid"),
    (dict(grid=(np.zeros((1, 17)), hill()[1], hill()[2][:1])), ValueError, "grid"),
    (dict(grid=(hill()[0], np.full(17, np.nan), hill()[2])), ValueError, "grid"),
    (dict(grid=(hill()[0][:, :1], hill()[1][:1], hill()[2])), ValueError, "grid"),
    (dict(grid=(np.full((9, 17), "high"), hill()[1], hill()[2])), TypeError, "grid"),
    (dict(grid=(hill()[0], hill()[1])), ValueError, "grid"),
    # Complex numbers and texts of digits are refused, not cast (a cast drops parts without a word).
    (dict(boundaries=[["1"] * 12]), TypeError, "boundaries"),
    (dict(densities=np.zeros((4, 11), dtype=complex)), TypeError, "densities"),
    (dict(grid=(hill()[0] + 1j, hill()[1], hill()[2])), TypeError, "grid"),
    (dict(grid=(np.full((9, 17), "100"), hill()[1], hill()[2])), TypeError, "grid"),
    (dict(grid=(np.ma.masked_array(hill()[0] + 0j), hill()[1], hill()[2])), TypeError, "grid"),
    (dict(grid=(hill()[0], hill()[1].astype(str), hill()[2])), TypeError, "grid"),
    (dict(grid=(hill()[0], hill()[1], [None] * 9)), TypeError, "grid"),
    (dict(grid=type("Labelled", (), {"values": hill()[0]})()), ValueError, "grid"),
]


@pytest.mark.parametrize("change, error, name", BAD_ARGUMENTS,
                         ids=[f"{name}-{i}" for i, (_, _, name) in enumerate(BAD_ARGUMENTS)])
def test_bad_argument_is_named(records, tmp_path, change, error, name):
    arguments = dict(boundaries=records[0], densities=records[1], grid=hill())
    arguments.update(change)
    with pytest.raises(error, match=rf"^{name}: "):
        crustdens.run(**arguments)
    assert not any(tmp_path.iterdir())


def test_no_layer_is_refused_in_the_words_of_the_command_line(records, tmp_path):
    usage = crustdens_cli("run", "--boundaries", tmp_path / "b.dat", "--densities", tmp_path / "r.dat", "--upper",
                          "water", "--layers", "", "--output", tmp_path / "out.dat", check=False)
    assert usage.returncode == 2
    with pytest.raises(ValueError) as raised:
        crustdens.run(*records, upper="water", layers=[])
    # The reason after the option's name, and the known layers, as the command line has them.
    reason = "is empty: name the layers to include, for instance "
    assert reason in usage.stderr and str(raised.value).startswith("layers: " + reason)
    known = usage.stderr.split("(known: ")[1].split(")")[0]
    assert str(raised.value).endswith(f"(known: {known.replace(',', ', ')})")


def test_mismatched_pair_raises_run_error_after_writing_the_cells_before_it(run_data, tmp_path):
    output = tmp_path / "out.dat"
    with pytest.raises(crustdens.RunError, match=r"^Different longitude or latitude \(line 3\): ") as raised:
        crustdens.run(run_data / "bnds.dat", run_data / "rho_mismatch3.dat", type="crust", upper="water",
                      output=output)
    assert raised.value.message == (f"Different longitude or latitude (line 3): line 3 of {run_data / 'bnds.dat'} is "
                                    "at longitude -179.5, latitude -89.5; line 3 of "
                                    f"{run_data / 'rho_mismatch3.dat'} at longitude -178.5, latitude -89.5")
    # The header and the two cells before the mismatch.
    assert len(output.read_text().splitlines()) == 3


def test_mismatched_rows_raise_run_error(records):
    boundaries, densities = records
    densities[2, 0] += 1.0
    with pytest.raises(crustdens.RunError, match=r"^Different longitude or latitude \(row 3\): row 3 of "
                                                 r"the boundaries array is at longitude"):
        crustdens.run(boundaries, densities, type="crust", upper="water")


@pytest.mark.parametrize("grid, run_message, info_message", [
    ("missing.grd", "missing.grd", "missing.grd"),
    ("run/not_a_grid.txt", "Grid file is in none of the known grid formats",
     "Grid file is in none of the known grid formats: .*gdal_translate -of GS7BG"),
])
def test_unreadable_grid_raises_run_error(records, run_data, grid, run_message, info_message):
    path = run_data.parent / grid
    with pytest.raises(crustdens.RunError, match=run_message):
        crustdens.run(*records, grid=path)
    with pytest.raises(crustdens.RunError, match=info_message):
        crustdens.grid_info(path)


def test_output_naming_an_input_is_refused(run_data, tmp_path):
    boundaries = tmp_path / "bnds.dat"
    boundaries.write_bytes((run_data / "bnds.dat").read_bytes())
    with pytest.raises(crustdens.RunError, match="must not be one of the input files"):
        crustdens.run(boundaries, run_data / "rho.dat", upper="water", output=boundaries)
    assert boundaries.read_bytes() == (run_data / "bnds.dat").read_bytes()


def test_rows_of_which_none_is_a_cell_raise_run_error(records):
    boundaries, densities = records
    boundaries[:, 4] = np.nan
    with pytest.raises(crustdens.RunError, match=r"^No line pair was read as a cell \(4 rows skipped"):
        crustdens.run(boundaries, densities, type="crust", upper="water")


def test_a_grid_with_upper_water_is_said_unused_as_the_command_line_says_it(records):
    with pytest.warns(RuntimeWarning, match=r"^grid: the grid is not used with upper='water': the model's bottom "):
        with_grid = crustdens.run(*records, grid=hill(), upper="water")
    without = crustdens.run(*records, upper="water")
    np.testing.assert_array_equal(with_grid.density, without.density)
    assert with_grid.cells_written == without.cells_written > 0
