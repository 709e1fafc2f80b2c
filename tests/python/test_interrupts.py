"""Ctrl-C while a file function of the module waits for input that does not come (a FIFO that
sends nothing) or reads a device without end (/dev/zero): KeyboardInterrupt, in bounded memory;
a CRUST1.0 file without line ends is refused at its first line. Each call runs in its own
interpreter, so that Ctrl-C reaches it as it reaches a user's."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import TEST_DATA

SCRIPT = textwrap.dedent("""
    import resource, sys
    import crustdens
    function, path, data = sys.argv[1:4]
    result = crustdens.run(data + "/bnds.dat", data + "/rho.dat", upper="water")
    calls = {
        "grid_info": lambda: crustdens.grid_info(path),
        "import_crust1": lambda: crustdens.import_crust1(path, data + "/rho.dat", bottom_depth=90000),
        "reweigh": lambda: result.reweigh(path),
    }
    print("ready", flush=True)
    try:
        calls[function]()
        print("returned", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    except Exception as error:
        print(type(error).__name__, error, flush=True)
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, flush=True)
""")


def holds_open(pid, path):
    """Whether the process has path open."""
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == str(path):
                return True
        except OSError:
            pass
    return False


@pytest.mark.skipif(sys.platform != "linux", reason="FIFOs, /dev/zero and /proc")
@pytest.mark.parametrize("function", ["grid_info", "import_crust1", "reweigh"])
@pytest.mark.parametrize("source", ["fifo", "/dev/zero"])
def test_ctrl_c_while_reading_input_that_never_ends(function, source, tmp_path):
    path = tmp_path / "silent.fifo" if source == "fifo" else source
    if source == "fifo":
        os.mkfifo(path)
    child = subprocess.Popen([sys.executable, "-c", SCRIPT, function, str(path), str(TEST_DATA / "run")],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    writer = None
    try:
        assert child.stdout.readline().strip() == "ready"
        # Signalled once the call holds the input open (a FIFO then also has its writer, who
        # sends nothing): the call is waiting or reading, not about to start.
        while child.poll() is None and not holds_open(child.pid, path):
            time.sleep(0.01)
        if source == "fifo":
            writer = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        child.send_signal(signal.SIGINT)
        lines, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        if writer is not None:
            os.close(writer)
    outcome, peak_kib = lines.splitlines()[-2:]
    if function == "import_crust1" and source == "/dev/zero":
        # Refused at its first line before any Ctrl-C, unless the signal came first.
        assert outcome == "interrupted" or (
            outcome.startswith("RunError") and "/dev/zero, line 1: longer than 1048576 bytes" in outcome), outcome
    else:
        assert outcome == "interrupted"
    assert int(peak_kib) < 400 * 1024
