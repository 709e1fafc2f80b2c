"""Ctrl-C while a file function of the module waits for input that does not come (a FIFO that
sends nothing) or reads a device without end (/dev/zero): KeyboardInterrupt, in bounded memory;
a CRUST1.0 file without line ends is refused at its first line, /dev/zero as a grid at once. Each call runs in its own
interpreter, so that Ctrl-C reaches it as it reaches a user's."""
import os
import signal
import subprocess
import sys
import textwrap
import threading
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


# What refuses a device without line ends at once, with no Ctrl-C sent: no grid format starts with
# NUL bytes, and a CRUST1.0 line is read in at most 1 MiB.
REFUSED = {("grid_info", "/dev/zero"): "none of the known grid formats",
           ("import_crust1", "/dev/zero"): "/dev/zero, line 1: longer than 1048576 bytes"}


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
    refusal = REFUSED.get((function, source))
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
        if refusal is None:
            child.send_signal(signal.SIGINT)
        lines, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        if writer is not None:
            os.close(writer)
    outcome, peak_kib = lines.splitlines()[-2:]
    if refusal:
        assert outcome.startswith("RunError") and refusal in outcome, outcome
    else:
        assert outcome == "interrupted"
    assert int(peak_kib) < 400 * 1024


RUN_FROM_STDIN = textwrap.dedent("""
    import sys
    import crustdens
    data = sys.argv[1]
    print("ready", flush=True)
    try:
        crustdens.run(data + "/bnds.dat", data + "/rho.dat", grid="/vsistdin/")
        print("returned", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
""")


def waits_for_input(pid):
    """Whether a thread of the process is in read() or poll() (x86-64 system call numbers)."""
    folder = f"/proc/{pid}/task"
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "syscall")) as syscall:
                if syscall.read().split()[0] in ("0", "7", "271"):
                    return True
        except OSError:
            pass
    return False


@pytest.mark.skipif(sys.platform != "linux" or os.uname().machine != "x86_64", reason="x86-64 Linux /proc")
def test_ctrl_c_while_gdal_waits_for_the_standard_input():
    """A grid read through GDAL's /vsistdin/ from a pipe that sends nothing."""
    child = subprocess.Popen([sys.executable, "-c", RUN_FROM_STDIN, str(TEST_DATA / "run")],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline().strip() == "ready"
        while child.poll() is None and not waits_for_input(child.pid):
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        # The pipe stays open: only the signal can end the wait (communicate() would close it).
        out = []
        reader = threading.Thread(target=lambda: out.append(child.stdout.read()), daemon=True)
        reader.start()
        reader.join(60)
        ended = not reader.is_alive()
    finally:
        child.kill()
        child.stdin.close()
        child.wait()
    assert ended, "the run did not end on Ctrl-C"
    assert out[0].splitlines()[-1] == "interrupted"
