"""Shared fixtures of the Python package's tests: the programs built beside the module, the
generated sample, and an independent reader of the sample's Surfer 6 grid."""
import json
import os
import struct
import subprocess
from pathlib import Path

import numpy as np
import pytest

REPO = Path(__file__).resolve().parents[2]
TEST_DATA = Path(os.environ.get("CRUSTDENS_TEST_DATA", REPO / "tests" / "data"))
SHARED_DATA = Path(os.environ.get("CRUSTDENS_SHARED_DATA", REPO.parent / "shared" / "data"))
PROGRAM = os.environ.get("CRUSTDENS_PROGRAM", "")
SAMPLE = os.environ.get("CRUSTDENS_SAMPLE", "")

# One cell line of the output file, as the command line writes it.
CELL_LINE = "{:15.8f} {:15.8f} {:12.3f} {:12.3f}"


def crustdens_cli(*args, check=True):
    """Runs the command-line program; the completed process."""
    if not PROGRAM:
        pytest.skip("CRUSTDENS_PROGRAM is not set (run the tests through ctest)")
    result = subprocess.run([PROGRAM, *map(str, args)], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"crustdens {' '.join(map(str, args))} failed: {result.stderr}")
    return result


def cli_run_json(*args):
    return json.loads(crustdens_cli("run", *args, "--json", "--quiet").stdout)


@pytest.fixture(scope="session")
def sample(tmp_path_factory):
    """The generated global sample: model_bnds.dat, model_rho.dat and the 15 arc-minute grid
    etopo15.grd (Surfer 6 binary)."""
    if not SAMPLE:
        pytest.skip("CRUSTDENS_SAMPLE is not set (run the tests through ctest)")
    folder = tmp_path_factory.mktemp("sample")
    subprocess.run([SAMPLE, str(folder)], check=True, stdout=subprocess.DEVNULL)
    return folder


def read_surfer6(path):
    """(values, x, y) of a Surfer 6 binary grid, read here byte by byte: rows from the south."""
    data = Path(path).read_bytes()
    tag, nx, ny, xlo, xhi, ylo, yhi, _, _ = struct.unpack_from("<4shh6d", data)
    assert tag == b"DSBB"
    values = np.frombuffer(data, dtype="<f4", count=nx * ny, offset=56).reshape(ny, nx)
    return values, np.linspace(xlo, xhi, nx), np.linspace(ylo, yhi, ny)


@pytest.fixture(scope="session")
def sample_grid(sample):
    return read_surfer6(sample / "etopo15.grd")


@pytest.fixture
def run_data():
    return TEST_DATA / "run"


def shared_file(*parts):
    """A file of the real data beside the project (DESIGN.md): the test skips when the folder is
    absent, as in a fresh clone, and fails under CI=true, where it is always present."""
    path = SHARED_DATA.joinpath(*parts)
    if not path.exists():
        if os.environ.get("CI") == "true":
            pytest.fail(f"{path} is missing; CI has the real data")
        pytest.skip(f"{path} is not there (the real data beside the project)")
    return path
