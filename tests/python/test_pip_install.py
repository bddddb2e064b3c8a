"""pip installs the package from a clean clone into a fresh virtual
environment, offline, with Debian's pip, setuptools and pybind11: the build
runs the project's CMake, the installed package needs nothing of the clone,
and the Python page's examples run there as written."""
import os
import shutil
import subprocess
import sys

import pytest

from test_docs_example import earlier_run, page_blocks

SOURCE = os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def missing():
    """What this machine lacks for the test, in the words of the package to install; None when nothing."""
    if shutil.which("git") is None:
        return "git"
    if not os.path.exists(os.path.join(SOURCE, ".git")):
        return "a git checkout of the source to clone"
    for module, package in (("pip", "python3-pip"), ("setuptools", "python3-setuptools"), ("wheel", "python3-wheel")):
        if subprocess.run([sys.executable, "-c", f"import {module}"], capture_output=True).returncode != 0:
            return package
    return None


LACKING = missing()
pytestmark = pytest.mark.skipif(LACKING is not None,
                                reason=f"{LACKING} is not there: scripts/setup.sh --tests installs what the test needs")


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """A clean clone and a venv (with Debian's packages) it was pip-installed into: their paths."""
    root = tmp_path_factory.mktemp("pip")
    clone = root / "clone"
    subprocess.run(["git", "clone", "-q", SOURCE, str(clone)], check=True, timeout=120)
    venv = root / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], capture_output=True,
                          text=True, timeout=120)
    if made.returncode != 0:
        pytest.skip(f"no virtual environment with pip (python3-venv): {made.stdout}{made.stderr}")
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


def test_the_python_pages_examples_run_in_the_venv(installed, videos, tmp_path):
    _, venv = installed
    os.makedirs(tmp_path / "sample")
    shutil.copyfile(videos["clip"], tmp_path / "sample" / "sample.mp4")
    first, second = page_blocks("python")
    run = venv_python(venv, first, tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0].startswith("1 40 ")
    earlier_run(tmp_path)
    run = venv_python(venv, second, tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0].endswith(" (224, 224, 3) uint8")


def test_a_video_only_opencvs_reader_reads_is_analysed_in_the_venv(installed, tmp_path):
    """A 4:4:4 FFV1 video goes through OpenCV's reader, a module of its own that the package carries."""
    _, venv = installed
    video = tmp_path / "full_chroma.avi"
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25",
                    "-frames:v", "30", "-c:v", "ffv1", "-pix_fmt", "yuv444p", str(video)], check=True, timeout=60)
    run = venv_python(venv, f"import shotscene; print(shotscene.analyse({str(video)!r}).frame_count)", tmp_path)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == "30"
