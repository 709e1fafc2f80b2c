"""Progress reports and the ways a run is stopped: a progress callback that raises, and Ctrl-C."""
import os
import signal
import subprocess
import sys
import textwrap

import pytest

import crustdens


@pytest.fixture(scope="module")
def full_run(sample):
    """The cells a whole topo run on the sample writes, with the model's water as upper boundary: a
    run that reports its progress line by line (a grid run reports it block by block of the grid's
    rows, a few times for the sample's small grid)."""
    return crustdens.run(sample / "model_bnds.dat", sample / "model_rho.dat", upper="water")


def written_cells(output):
    text = output.read_text()
    assert text.endswith("\n")
    return len(text.splitlines()) - 1


@pytest.mark.parametrize("upper", ["water", "grid"])
def test_progress_increases_to_one(sample, upper):
    fractions = []
    result = crustdens.run(sample / "model_bnds.dat", sample / "model_rho.dat", upper=upper,
                           grid=sample / "etopo15.grd" if upper == "grid" else None, progress=fractions.append)
    assert result.cells_written > 0
    assert all(a < b for a, b in zip(fractions, fractions[1:])), fractions
    assert 0.0 <= fractions[0] and fractions[-1] == 1.0
    if upper == "water":
        assert len(fractions) > 10
    else:
        # The grid's pass is nearly all of the run, and its progress reaches the callback.
        assert any(0.5 <= f < 1.0 for f in fractions), fractions


@pytest.mark.parametrize("threads", [1, 2])
def test_progress_goes_on_during_the_pass_over_the_grid(sample, threads):
    # The sample's 15 arc-minute grid (721 rows) is read in one block: the pass reports as the
    # cells under it are done, not only at its end. Reading the model's lines and writing them
    # take a few hundredths of the run at either end; all between is the grid's pass.
    fractions = []
    crustdens.run(sample / "model_bnds.dat", sample / "model_rho.dat", grid=sample / "etopo15.grd",
                  threads=threads, progress=fractions.append)
    during_pass = {f for f in fractions if 0.05 < f < 0.95}
    assert len(during_pass) >= 100, sorted(during_pass)


def test_an_exception_in_the_progress_callback_stops_the_run(sample, full_run, tmp_path):
    class Stop(Exception):
        pass

    calls = []

    def progress(fraction):
        calls.append(fraction)
        if fraction > 0.2:
            raise Stop

    output = tmp_path / "out.dat"
    with pytest.raises(Stop):
        crustdens.run(sample / "model_bnds.dat", sample / "model_rho.dat", upper="water", progress=progress,
                      output=output)
    assert calls[-1] > 0.2 and calls[-1] < 0.5
    assert 0 < written_cells(output) < full_run.cells_written / 2


# Started as its own interpreter, so that Ctrl-C reaches it as it reaches a user's.
CTRL_C_SCRIPT = textwrap.dedent("""
    import sys, time
    import crustdens
    folder, output = sys.argv[1], sys.argv[2]
    def progress(fraction):
        if fraction > 0:
            print("running", flush=True)
        time.sleep(0.02)  # a long run: about 20 s without the interrupt
    try:
        crustdens.run(folder + "/model_bnds.dat", folder + "/model_rho.dat", upper="water", progress=progress,
                      output=output, threads=1)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
""")


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT")
def test_ctrl_c_cancels_the_run(sample, full_run, tmp_path):
    output = tmp_path / "out.dat"
    child = subprocess.Popen([sys.executable, "-c", CTRL_C_SCRIPT, str(sample), str(output)],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline().strip() == "running"
        child.send_signal(signal.SIGINT)
        remaining, _ = child.communicate(timeout=10)
    finally:
        child.kill()
    assert remaining.splitlines()[-1] == "interrupted"
    assert child.returncode == 0
    # Cancelled before its first cell line, the run creates no output.
    assert not output.exists() or written_cells(output) < full_run.cells_written / 4
