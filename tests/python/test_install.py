"""`cmake --install` lays out a package that imports: installed into a scratch root (DESTDIR)
and imported from there by a fresh interpreter."""
import os
import subprocess
import sys
from pathlib import Path

import pytest


def site_paths():
    """The folders a fresh interpreter of this kind looks in, without PYTHONPATH."""
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return subprocess.run([sys.executable, "-c", "import sys; print(*sys.path, sep='\\n')"], env=clean,
                          capture_output=True, text=True, check=True).stdout.split("\n")


def test_installed_package_imports(tmp_path):
    cmake = os.environ.get("CRUSTDENS_CMAKE")
    build = os.environ.get("CRUSTDENS_BUILD_DIR")
    install_dir = os.environ.get("CRUSTDENS_PYTHON_INSTALL_DIR")
    if not (cmake and build and install_dir):
        pytest.skip("run through ctest, which names cmake and the build folder")
    env = dict(os.environ, DESTDIR=str(tmp_path))
    subprocess.run([cmake, "--install", build, "--component", "python"], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    folder = Path(os.environ["CRUSTDENS_INSTALL_PREFIX"]) / install_dir
    root = tmp_path / folder.relative_to(folder.anchor)
    assert sorted(p.name for p in (root / "crustdens").iterdir() if not p.name.endswith(".so")) == [
        "__init__.py", "__init__.pyi", "_axes.py", "_extent.py", "py.typed"]
    # Debian's interpreter looks there under /usr/local (cmake --install) and /usr (the package).
    if Path(sys.executable).parent == Path("/usr/bin") and not Path(install_dir).is_absolute():
        for prefix in ("/usr/local", "/usr"):
            assert str(Path(prefix) / install_dir) in site_paths(), prefix
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    printed = subprocess.run(
        [sys.executable, "-c", "import crustdens, sys; print(crustdens.__version__, crustdens.__file__)"],
        env=dict(clean, PYTHONPATH=str(root)), capture_output=True, text=True, check=True).stdout.split()
    assert printed[1] == str(root / "crustdens" / "__init__.py")
    assert printed[0] == os.environ["CRUSTDENS_VERSION"]
