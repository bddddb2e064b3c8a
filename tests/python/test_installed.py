"""cmake --install puts the package where Debian's interpreter finds it, and
the installed package, its extension beside the installed library, analyses
a video."""
import os
import shutil
import subprocess
import sys

import pytest

PREFIX = os.environ.get("SHOTSCENE_TEST_PREFIX")
MODULE_DIR = os.environ.get("SHOTSCENE_PYTHON_INSTALL_DIR")
pytestmark = pytest.mark.skipif(not PREFIX or not MODULE_DIR, reason="no install prefix given (CTest gives one)")


def test_the_default_prefix_puts_the_module_where_the_interpreter_looks():
    searched = subprocess.run([sys.executable, "-c", "import sys; print('\\n'.join(sys.path))"],
                              capture_output=True, text=True, check=True, env={}).stdout.splitlines()
    assert os.path.join("/usr/local", MODULE_DIR) in searched


def test_the_installed_module_prints_the_first_three_shots(videos):
    env = {"PATH": os.environ.get("PATH", ""), "PYTHONPATH": os.path.join(PREFIX, MODULE_DIR)}
    run = subprocess.run([sys.executable, "-c",
                          "import shotscene; print(shotscene.__file__); print(shotscene.analyse(%r).shots[:3])"
                          % videos["clip"]], capture_output=True, text=True, env=env, timeout=120)
    assert run.returncode == 0, run.stderr
    where, shots = run.stdout.splitlines()
    assert where == os.path.join(PREFIX, MODULE_DIR, "shotscene", "__init__.py")
    assert shots.startswith("[Shot(first_frame=1, last_frame=40, keyframes=(") and shots.count("Shot(") == 3


def test_the_python_pages_examples_run_with_the_installed_package(videos, tmp_path):
    from test_docs_example import earlier_run, page_blocks
    os.makedirs(tmp_path / "sample")
    shutil.copyfile(videos["clip"], tmp_path / "sample" / "sample.mp4")
    env = {"PATH": os.environ.get("PATH", ""), "PYTHONPATH": os.path.join(PREFIX, MODULE_DIR)}
    first, second = page_blocks("python")
    run = subprocess.run([sys.executable, "-c", first], capture_output=True, text=True, env=env, cwd=tmp_path,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0].startswith("1 40 ")
    earlier_run(tmp_path)
    run = subprocess.run([sys.executable, "-c", second], capture_output=True, text=True, env=env, cwd=tmp_path,
                         timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[0].endswith(" (224, 224, 3) uint8")
