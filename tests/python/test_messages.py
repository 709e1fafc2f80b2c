"""What the Python module says: every warning of a run is a crustdens.RunWarning and is in
Result.messages, in the core's words (the first line not read of each file and why, cells beyond the
grid, switches without effect, cells not finite, masked entries); the ends of a run that need the
user to act name what to do (the CRUST1.0 model's own files and arrays: the import; a header line in
one file only); masked arrays, NaN and booleans in reweigh(); the cells' part of to_xarray()."""
import dataclasses
import tracemalloc
import warnings

import numpy as np
import pytest

import crustdens
from conftest import shared_file


def said_by(call):
    """(value, texts of the RunWarnings raised, texts of the other warnings)."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        value = call()
    run = [str(w.message) for w in caught if issubclass(w.category, crustdens.RunWarning)]
    return value, run, [str(w.message) for w in caught if not issubclass(w.category, crustdens.RunWarning)]


def masked(array, row, column):
    out = np.ma.masked_array(array.copy(), mask=np.zeros(array.shape, dtype=bool))
    out.mask[row, column] = True
    out.data[row, column] = 9.97e36  # what numpy.ma hides
    return out


def with_line(path, tmp_path, index, line):
    lines = path.read_text().splitlines()
    lines[index] = line
    out = tmp_path / path.name
    out.write_text("\n".join(lines) + "\n")
    return out


WARNINGS = [
    ("lines skipped", lambda d, t: dict(boundaries=d / "bnds_header.dat", densities=d / "rho_header.dat",
                                        type="crust", upper="water"),
     [r"^Line 1 of \S+bnds_header\.dat is not read: it is a header line \(\"LON LAT .*; line 1 of \S+"
      r"rho_header\.dat is not read: it is a header line .*\. 1 line pairs were not read as cells"]),
    ("a short line", lambda d, t: dict(boundaries=with_line(d / "bnds.dat", t, 2, "1 2 3"),
                                       densities=d / "rho.dat", type="crust", upper="water"),
     [r"^Line 3 of \S+bnds\.dat is not read: it holds 3 fields where a boundaries line needs 12"]),
    ("cells outside the grid", lambda d, t: dict(boundaries=d / "bnds.dat", densities=d / "rho.dat",
                                                 grid=d / "hill_surfer6.grd"),
     [r"^\d+ cells reach beyond the area the grid covers"]),
    ("switches without effect", lambda d, t: dict(boundaries=d / "bnds.dat", densities=d / "rho.dat",
                                                  upper="water", layers="upsed,midcrust,lowcrust"),
     [r"^layers: upsed,midcrust,lowcrust have no effect with type='topo', upper='water' \("]),
    ("grid unused", lambda d, t: dict(boundaries=d / "bnds.dat", densities=d / "rho.dat", upper="water",
                                      grid=d / "hill_surfer6.grd", type="crust"),
     [r"^grid: the grid is not used with upper='water'"]),
    ("cells not finite", lambda d, t: dict(boundaries=d / "bnds.dat",
                                           densities=with_line(d / "rho.dat", t, 1,
                                                               "1.5 89.5 1.02 0.92 2.1 2.3 2.45 2.75 1e308 2.95 3.35"),
                                           type="crust", upper="water"),
     [r"^1 cells were not written: their volume or density is not a finite number"]),
    ("a masked density", lambda d, t: dict(boundaries=np.loadtxt(d / "bnds.dat"),
                                           densities=masked(np.loadtxt(d / "rho.dat"), 1, 4),
                                           type="crust", upper="water"),
     [r"^Row 2 of the densities array is not read: its value in column 5 \(index 4\) is NaN \(a missing or "
      r"masked value\)\. 1 rows were not read as cells"]),
]


@pytest.mark.parametrize("arguments, expected", [case[1:] for case in WARNINGS], ids=[c[0] for c in WARNINGS])
def test_every_warning_of_a_run_is_a_run_warning_and_a_message(run_data, tmp_path, arguments, expected):
    result, run_warnings, others = said_by(lambda: crustdens.run(**arguments(run_data, tmp_path)))
    assert run_warnings == list(result.messages)
    assert others == []
    assert len(result.messages) == len(expected), result.messages
    for text, pattern in zip(result.messages, expected):
        assert __import__("re").search(pattern, text), text
    # Users filter them as any warning.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        warnings.filterwarnings("ignore", category=crustdens.RunWarning)
        crustdens.run(**arguments(run_data, tmp_path))


def test_a_masked_entry_is_skipped_and_counted_never_taken_as_its_fill(run_data):
    boundaries, densities = np.loadtxt(run_data / "bnds.dat"), np.loadtxt(run_data / "rho.dat")
    plain = crustdens.run(boundaries, densities, type="crust", upper="water")
    for name in ("boundaries", "densities"):
        arrays = dict(boundaries=boundaries, densities=densities)
        arrays[name] = masked(arrays[name], 1, 5)
        result, _, _ = said_by(lambda: crustdens.run(**arrays, type="crust", upper="water"))
        assert result.pairs_skipped == 1 and result.cells_written == plain.cells_written - 1
        np.testing.assert_array_equal(result.density, np.delete(plain.density, 1))


def test_the_models_own_files_end_the_run_with_the_import_to_run(tmp_path):
    bnds, rho = shared_file("crust1.bnds"), shared_file("crust1.rho")
    with pytest.raises(crustdens.RunError) as ended:
        crustdens.run(bnds, rho, type="crust", upper="water")
    assert "in the CRUST1.0 model's own layout (64800 lines" in ended.value.message
    assert ended.value.message.endswith(f"\ncrustdens import-crust1 --bnds {bnds} --rho {rho} --boundaries "
                                        "crust1_bnds.dat --densities crust1_rho.dat --bottom-thickness 10000")


@pytest.mark.parametrize("columns", [9, 8])
def test_arrays_of_the_models_own_shape_are_named_with_the_import(columns):
    native = np.zeros((64800, columns))
    with pytest.raises(ValueError, match=r"got shape \(64800, %d\): that is the CRUST1.0 model's own layout.*"
                                         r"crustdens\.import_crust1\('crust1\.bnds', 'crust1\.rho', "
                                         r"bottom_thickness=10000\).*crustdens import-crust1 --bnds crust1\.bnds"
                                         % columns):
        crustdens.run(native, np.zeros((64800, 11)), type="crust", upper="water")
    with pytest.raises(ValueError, match=r"\(N, 12\), got shape \(64800, 10\)$"):
        crustdens.run(np.zeros((64800, 10)), np.zeros((64800, 11)), type="crust", upper="water")


def test_a_header_line_in_one_file_only_is_named_with_both_places(run_data):
    with pytest.raises(crustdens.RunError) as ended:
        crustdens.run(run_data / "bnds_header.dat", run_data / "rho.dat", type="crust", upper="water")
    assert ended.value.message.startswith("Different longitude or latitude (line 2): line 2 of ")
    assert "is at longitude 0.5, latitude 89.5; line 2 of " in ended.value.message
    assert "at longitude 1.5, latitude 89.5. Line 1 of " in ended.value.message
    assert "bnds_header.dat is a header line that " in ended.value.message


def test_reweigh_takes_masked_entries_and_nan_as_the_run_takes_them(run_data):
    rho = np.loadtxt(run_data / "rho.dat")
    result = crustdens.run(np.loadtxt(run_data / "bnds.dat"), rho, type="crust", upper="water")
    densities = rho[:, 2:]
    # NaN in the water, which a crust run does not count, changes nothing.
    water = densities.copy()
    water[:, 0] = np.nan
    same, run_warnings, _ = said_by(lambda: result.reweigh(water))
    assert same.cells_written == result.cells_written and same.cells_not_finite == 0 and run_warnings == []
    np.testing.assert_array_equal(same.density, result.density)
    # A masked counted layer leaves its cell without a density, counted and said; never its fill.
    hidden = masked(densities, 1, 4)
    weighed, run_warnings, _ = said_by(lambda: result.reweigh(hidden))
    assert weighed.cells_written == result.cells_written - 1 and weighed.cells_not_finite == 1
    assert np.all(weighed.density < 4.0)
    assert run_warnings == ["1 " + crustdens._core.CELLS_NOT_FINITE]
    assert weighed.messages[-1] == run_warnings[0]
    with pytest.raises(TypeError, match="densities: .*bool"):
        result.reweigh(np.ones(densities.shape, dtype=bool))


def test_reweigh_reads_a_densities_file_with_a_cell_twice_as_the_run_does(run_data, tmp_path):
    bnds = (run_data / "bnds.dat").read_text().splitlines()
    rho = (run_data / "rho.dat").read_text().splitlines()
    (tmp_path / "b.dat").write_text("\n".join(bnds + bnds[:1]) + "\n")
    (tmp_path / "d.dat").write_text("\n".join(rho + rho[:1]) + "\n")
    result = crustdens.run(tmp_path / "b.dat", tmp_path / "d.dat", type="crust", upper="water")
    assert result.cells_written == len(bnds) + 1
    again = result.reweigh(tmp_path / "d.dat")
    np.testing.assert_array_equal(again.density, result.density)
    # Two different lines for a cell the result holds once: which is which cannot be told.
    single = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    (tmp_path / "two.dat").write_text("\n".join(rho + [rho[0].replace("2.0", "2.5")]) + "\n")
    with pytest.raises(ValueError, match="2 lines with different densities for the cell at lon 0.5, lat 89.5"):
        single.reweigh(tmp_path / "two.dat")


def test_the_cells_part_of_a_fine_grid_holds_no_global_grid():
    size = 1 / 60
    lon, lat = 10 + size / 2, 45 + size / 2
    boundaries = np.array([[lon, lat, 0, 0, 0, -100, -200, -300, -1000, -2000, -3000, -4000]], dtype=float)
    densities = np.array([[lon, lat, 1.02, 0.92, 2.0, 2.2, 2.4, 2.7, 2.8, 2.9, 3.3]])
    result = crustdens.run(boundaries, densities, type="crust", upper="water", cell_size=size)
    tracemalloc.start()
    try:
        part = result.to_xarray(extent="cells")
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert part.density.shape == (1, 1)
    assert part.density.item() == result.density[0]
    np.testing.assert_allclose(part.lon.attrs["actual_range"], [10, 10 + size])
    # The global grid of these cells holds 233 million; the part, its one cell.
    assert peak < 64 * 2**20


def test_the_cells_part_says_when_the_cells_lie_off_the_globe(run_data):
    result = crustdens.run(run_data / "bnds.dat", run_data / "rho.dat", type="crust", upper="water")
    off = dataclasses.replace(result, lon=result.lon[:1], lat=np.array([95.0]), density=result.density[:1],
                              volume=result.volume[:1], layer_volume=result.layer_volume[:1])
    with pytest.raises(ValueError, match="extent: every cell written lies off the globe"):
        off.to_xarray(extent="cells")
    empty = dataclasses.replace(result, lon=result.lon[:0], lat=result.lat[:0], density=result.density[:0],
                                volume=result.volume[:0], layer_volume=result.layer_volume[:0])
    with pytest.raises(ValueError, match="wrote no cell"):
        empty.to_xarray(extent="cells")
    # The part of cells on the globe is that of the global grid.
    whole, part = result.to_xarray(), result.to_xarray(extent="cells")
    np.testing.assert_array_equal(part.density.values,
                                  whole.density.sel(lon=part.lon, lat=part.lat).values)


def test_help_of_result_names_every_attribute_with_its_unit_or_shape():
    text = crustdens.Result.__doc__
    lines = [line.strip() for line in text.splitlines()]
    for field in dataclasses.fields(crustdens.Result):
        if field.name.startswith("_"):
            continue
        entry = next((line for line in lines if line.startswith(field.name + ": ")), None)
        assert entry is not None, field.name
        if field.name in ("lon", "lat", "bottom_of_water", "density", "volume"):
            assert "ndarray (N,) float64 (" in entry, entry
    assert "layer_volume: ndarray (N, 9) float64 (m3)" in text
    assert "total_volume_m3: float (m3)" in text and "weighted_density: float or None (g/cm3)" in text


def test_valid_min_alone_is_read_as_gdal_reads_it(tmp_path):
    """GDAL 3.6 blanks the values outside a valid_range, not those below a valid_min given alone;
    crustdens reads both files as GDAL does (the README says so)."""
    from scipy.io import netcdf_file
    for name, attributes, blanks in (("min", {"valid_min": np.float32(0)}, 0),
                                     ("range", {"valid_range": np.array([0, 100], dtype=np.float32)}, 1)):
        path = tmp_path / f"{name}.nc"
        with netcdf_file(path, "w") as out:
            out.createDimension("lat", 2)
            out.createDimension("lon", 3)
            for axis, values, units in (("lat", [0, 1], "degrees_north"), ("lon", [0, 1, 2], "degrees_east")):
                variable = out.createVariable(axis, "d", (axis,))
                variable[:] = values
                variable.units = units
            z = out.createVariable("z", "f", ("lat", "lon"))
            z[:] = np.array([[-5, 1, 2], [3, 4, 5]], dtype=np.float32)
            for key, value in attributes.items():
                setattr(z, key, value)
        info = crustdens.grid_info(path)
        assert (info["blank_count"], info["zmin"]) == (blanks, -5.0 if blanks == 0 else 1.0)


def test_a_cell_beyond_the_pole_is_skipped_and_said_in_either_column(run_data):
    boundaries, densities = np.loadtxt(run_data / "bnds.dat"), np.loadtxt(run_data / "rho.dat")
    boundaries[0, 1] = densities[0, 1] = 95.0
    values, x, y = np.full((181, 361), 100.0), np.linspace(-180, 180, 361), np.linspace(-90, 90, 181)
    for column in ("model", "surface"):
        result, run_warnings, _ = said_by(lambda: crustdens.run(boundaries, densities, grid=(values, x, y),
                                                                 type="crust", column=column))
        assert (result.pairs_skipped, result.cells_written) == (1, 3), column
        assert 95.0 not in result.lat
        assert run_warnings[0].startswith("Row 1 of the boundaries array is not read: its cell's centre, at "
                                          "latitude 95, lies beyond the pole"), run_warnings
