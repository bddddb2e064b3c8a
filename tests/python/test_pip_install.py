"""pip installs the package from a clean clone into a fresh virtual
environment, offline, with Debian's pip, setuptools and pybind11: the build
runs the project's CMake, the installed package needs nothing of the clone,
and the README's Python example runs there as written."""
import os
import shutil
import subprocess
import sys

import pytest

from test_readme import readme_block

SOURCE = os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
pytestmark = pytest.mark.skipif(not os.path.isdir(os.path.join(SOURCE, ".git")) and
                                not os.path.isfile(os.path.join(SOURCE, ".git")),
                                reason="no git checkout to clone")


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """A clean clone and a venv (with Debian's packages) it was pip-installed into: their paths."""
    root = tmp_path_factory.mktemp("pip")
    clone = root / "clone"
    subprocess.run(["git", "clone", "-q", SOURCE, str(clone)], check=True, timeout=120)
    venv = root / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True, timeout=120)
    # No index, no links, no configuration: nothing but what is on this machine.
    offline = {"PATH": os.environ.get("PATH", ""), "HOME": str(root), "PIP_CONFIG_FILE": os.devnull,
               "CMAKE_BUILD_PARALLEL_LEVEL": "2"}
    run = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index", "-q",
                          str(clone)], capture_output=True, text=True, env=offline, timeout=900)
    assert run.returncode == 0, run.stdout + run.stderr
    return clone, venv


def venv_python(venv, code, cwd):
    return subprocess.run([str(venv / "bin" / "python"), "-c", code], capture_output=True, text=True, cwd=cwd,
                          env={"PATH": os.environ.get("PATH", "")}, timeout=120)


def test_the_package_is_installed_whole_into_the_venv(installed, tmp_path):
    clone, venv = installed
    run = venv_python(venv, "import shotscene; print(shotscene.__file__); print(shotscene._shotscene.__file__)",
                      tmp_path)
    assert run.returncode == 0, run.stderr
    package, extension = run.stdout.splitlines()
    site = str(venv / "lib")
    assert package.startswith(site) and package.endswith("/shotscene/__init__.py")
    for name in ("__init__.pyi", "py.typed"):
        assert os.path.isfile(os.path.join(os.path.dirname(package), name)), name
    # The library is inside the extension: nothing of the clone's build is needed beside it.
    needed = subprocess.run(["readelf", "-d", extension], capture_output=True, text=True, check=True).stdout
    assert "libshotscene" not in needed
    assert subprocess.run(["git", "status", "--porcelain"], cwd=clone, capture_output=True, text=True,
                          check=True).stdout == "", "the build leaves the clone as it was"


def test_the_readme_example_runs_in_the_venv(installed, videos, tmp_path):
    _, venv = installed
    os.makedirs(tmp_path / "sample")
    shutil.copyfile(videos["clip"], tmp_path / "sample" / "sample.mp4")
    run = venv_python(venv, readme_block("python"), tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0].startswith("1 40 ")
