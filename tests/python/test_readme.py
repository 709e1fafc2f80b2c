"""The README's Python, run as written: the notebook example of its Python section and the
one-line xarray check of a result grid, on the real CRUST1.0 files and a real ETOPO netCDF grid
under the name the README gives it. What they print is held against the command line."""
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

from conftest import REPO, cli_run_json, crustdens_cli, shared_file

README = (REPO / "README.md").read_text()
RELIEF_NAME = "ETOPO_2022_v1_60s_N90W180_surface.nc"


def python_example():
    """The one ```python block of the README."""
    blocks = re.findall(r"^```python\n(.*?)^```$", README, flags=re.S | re.M)
    assert len(blocks) == 1, "the README holds one Python example"
    return blocks[0]


def xarray_line():
    """The README's shell line that opens a result grid with xarray."""
    lines = [line for line in README.splitlines() if line.startswith("python3 -c") and "xr.open_dataset" in line]
    assert len(lines) == 1, lines
    return lines[0]


def written_densities(output):
    """The density column of an output file (written to three decimals)."""
    return np.loadtxt(output, skiprows=1, usecols=3)


@pytest.fixture
def folder(tmp_path):
    """A folder with the files the README names: the CRUST1.0 files and, under the ETOPO 2022
    name, the public 20 arc-minute ETOPO as a GMT netCDF grid (lon -180..180, cell-centred nodes,
    variable z, as ETOPO 2022 is)."""
    for name in ("crust1.bnds", "crust1.rho"):
        (tmp_path / name).symlink_to(shared_file(name))
    (tmp_path / RELIEF_NAME).symlink_to(shared_file("derived", "etopo20_pm180.nc"))
    return tmp_path


def test_the_python_example_runs_as_written(folder):
    pytest.importorskip("matplotlib")
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-c", python_example()], cwd=folder, env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    # The progress, each fraction over the one before, ends at 100 %, and the summary follows it.
    last = done.stdout.rstrip("\n").split("\n")[-1].split("\r")[-1]
    assert last.startswith("100.0%"), done.stdout[-200:]
    weighted, average, cells = last[len("100.0%"):].split()

    crustdens_cli("import-crust1", "--bnds", folder / "crust1.bnds", "--rho", folder / "crust1.rho",
                  "--boundaries", folder / "bnds.dat", "--densities", folder / "rho.dat", "--bottom-thickness",
                  "10000")
    expected = cli_run_json("--boundaries", folder / "bnds.dat", "--densities", folder / "rho.dat", "--grid",
                            folder / RELIEF_NAME, "--type", "topo", "--output", folder / "out.dat")
    assert int(cells) == expected["cells_written"] > 10000
    assert float(weighted) == pytest.approx(expected["weighted_density"], rel=1e-15)
    assert float(average) == pytest.approx(expected["average_density"], rel=1e-15)


def test_the_result_grid_opens_in_xarray_as_written(folder):
    if not shutil.which("bash"):
        pytest.skip("bash is not installed")
    crustdens_cli("import-crust1", "--bnds", folder / "crust1.bnds", "--rho", folder / "crust1.rho",
                  "--boundaries", folder / "crust1_bnds.dat", "--densities", folder / "crust1_rho.dat",
                  "--bottom-thickness", "10000")
    expected = cli_run_json("--boundaries", folder / "crust1_bnds.dat", "--densities", folder / "crust1_rho.dat",
                            "--grid", folder / RELIEF_NAME, "--type", "topo", "--output", folder / "topo_density.dat",
                            "--grid-output", folder / "topo_density.nc")
    # Debian's python3, for which install-deps installs xarray's netCDF engine.
    env = dict(os.environ, PATH=os.pathsep.join([os.path.dirname(sys.executable), os.environ.get("PATH", "")]))
    done = subprocess.run(["bash", "-c", xarray_line()], cwd=folder, env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    # The grid holds each written cell once (one line of the model a cell): its mean is theirs.
    assert float(done.stdout) == pytest.approx(np.mean(written_densities(folder / "topo_density.dat")), abs=5e-4)
    assert expected["cells_written"] > 10000
