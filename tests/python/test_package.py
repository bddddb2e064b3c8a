"""shotscene is a typed package: its stubs hold to the built package
(stubtest), a script over it type-checks under mypy --strict and a wrong one
does not; its fixed words are enums; it says at import, not after a run, that
NumPy is missing."""
import enum
import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import shotscene
from conftest import SHOTSCENE_REPORT

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(os.path.dirname(shotscene.__file__))


needs_mypy = pytest.mark.skipif(shutil.which("mypy") is None or shutil.which("stubtest") is None,
                                reason="mypy (with stubtest) is not installed: scripts/setup.sh --tests installs it")


def mypy_environment(tmp_path):
    return dict(os.environ, MYPYPATH=PACKAGE_ROOT, MYPY_CACHE_DIR=str(tmp_path / "mypy-cache"))


@needs_mypy
def test_the_stubs_hold_to_the_built_package(tmp_path):
    run = subprocess.run(["stubtest", "--allowlist", os.path.join(HERE, "stubtest-allowlist.txt"), "shotscene"],
                         capture_output=True, text=True, cwd=tmp_path, env=mypy_environment(tmp_path), timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert os.path.isfile(os.path.join(PACKAGE_ROOT, "shotscene", "py.typed"))


@needs_mypy
def test_a_typed_script_checks_under_mypy_strict_and_runs(numbered_video, tmp_path):
    example = os.path.join(HERE, "typed_example.py")
    checked = subprocess.run(["mypy", "--strict", example], capture_output=True, text=True, cwd=tmp_path,
                             env=mypy_environment(tmp_path), timeout=120)
    assert checked.returncode == 0, checked.stdout + checked.stderr
    ran = subprocess.run([sys.executable, example, numbered_video, str(tmp_path)], capture_output=True, text=True,
                         env=os.environ, timeout=120)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.split()[:2] == ["1", "25"]


WRONG = """\
import shotscene
analysis = shotscene.analyse(42)
analysis.pairs["similarity"]
shotscene.frames("x.avi", [1], size=(1, 2, 3))
analysis.shots = []
name: bytes = shotscene.base_path("a.mp4")
for number, rgb in shotscene.frames("x.avi", [1]):
    number.upper()
"""


@needs_mypy
def test_mypy_strict_finds_each_misuse_of_the_package(tmp_path):
    (tmp_path / "wrong.py").write_text(WRONG)
    run = subprocess.run(["mypy", "--strict", "wrong.py"], capture_output=True, text=True, cwd=tmp_path,
                         env=mypy_environment(tmp_path), timeout=120)
    found = {int(line.split(":")[1]): line.rsplit("[", 1)[-1].rstrip("]") for line in run.stdout.splitlines()
             if line.startswith("wrong.py:")}
    # A path that is no path, fields None may be, frames' size, a read-only result, base_path's type, frame numbers.
    assert found == {2: "arg-type", 3: "index", 4: "arg-type", 5: "misc", 6: "assignment", 8: "attr-defined"}, \
        run.stdout


@pytest.mark.parametrize("kind, words", [
    (shotscene.Verdict, ["gradual-change", "wipe", "ends-unreadable", "no-steady-change", "no-sweeping-line",
                         "alike-ends", "beside-abrupt-cut"]),
    (shotscene.Phase, ["opening", "reading-frames", "checking-transitions", "grouping-scenes", "writing-images",
                       "making-thumbnails", "finished"]),
], ids=["Verdict", "Phase"])
def test_fixed_words_are_enums_whose_values_are_the_words(kind, words):
    assert issubclass(kind, enum.Enum)
    assert [member.value for member in kind] == words
    for word in words:
        member = kind(word)
        # Equal to the word and shown as it, as the bare word was before.
        assert member == word and str(member) == word and f"{member}" == word


def test_the_runs_own_verdicts_and_phases_are_the_enums(long_video):
    phases = []
    analysis = shotscene.analyse(long_video, progress=lambda p: phases.append(p.phase))
    assert all(type(phase) is shotscene.Phase for phase in phases) and phases[-1] is shotscene.Phase.FINISHED
    assert analysis.candidates and all(type(c.verdict) is shotscene.Verdict for c in analysis.candidates)


def test_the_version_is_the_projects():
    told = subprocess.run([SHOTSCENE_REPORT, "--version"], capture_output=True, text=True, timeout=30).stdout
    assert told == f"shotscene-report {shotscene.__version__}\n"


def test_every_public_name_says_what_it_is():
    for name in shotscene.__all__:
        if name != "__version__":
            assert (getattr(shotscene, name).__doc__ or "").strip(), name
    for call in (shotscene.analyse, shotscene.frames, shotscene.load, shotscene.Analysis.write,
                 shotscene.Analysis.keyframe_arrays, shotscene.Analysis.to_pandas):
        assert "Raises" in call.__doc__, call.__name__


NUMPY_CHILD = textwrap.dedent("""
    import sys
    try:
        import shotscene
    except ImportError as error:
        print(error.name, "shotscene._shotscene" in sys.modules, "|", error)
""")


def test_a_python_without_numpy_is_told_so_at_import(tmp_path):
    bare = tmp_path / "bare"
    # Debian's interpreter in a virtual environment without its packages: no NumPy.
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(bare)], check=True, timeout=120)
    run = subprocess.run([str(bare / "bin" / "python"), "-c", NUMPY_CHILD], capture_output=True, text=True,
                         env={"PYTHONPATH": PACKAGE_ROOT, "PATH": os.environ.get("PATH", "")}, timeout=60)
    assert run.returncode == 0, run.stderr
    name, extension_loaded, message = run.stdout.strip().split(" ", 2)
    assert (name, extension_loaded) == ("numpy", "False")
    assert "needs NumPy" in message and "python3-numpy" in message
