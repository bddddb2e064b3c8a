"""The Python page's examples, as the page has them, run: the first prints
the shots and, where matplotlib is there, plots the curve; the second reads
an earlier run back and gives its keyframes and, where pandas is there, its
shot table."""
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import shotscene
from conftest import SHOTSCENE_REPORT

PAGE = os.path.join(os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                    "docs", "python.md")

# Stands in for matplotlib: records what the example plots and saves.
FAKE_PYPLOT = textwrap.dedent("""
    plotted = []
    def plot(values, *args, **kwargs):
        plotted.append(len(values))
    def savefig(path, *args, **kwargs):
        with open(path, "w") as f:
            f.write(" ".join(str(n) for n in plotted))
""")


def page_blocks(language):
    with open(PAGE) as f:
        text = f.read()
    blocks = re.findall(r"```" + language + r"\n(.*?)```", text, re.S)
    assert len(blocks) == 2, f"two {language} examples on docs/python.md"
    return blocks


def page_block(language):
    """The page's first example."""
    return page_blocks(language)[0]


@pytest.fixture
def sample(videos, tmp_path):
    os.makedirs(tmp_path / "sample")
    shutil.copyfile(videos["clip"], tmp_path / "sample" / "sample.mp4")
    return tmp_path


def run_example(folder, extra_path=None):
    env = dict(os.environ)
    if extra_path:
        env["PYTHONPATH"] = extra_path + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, "-c", page_block("python")], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=120)


def fake_matplotlib(folder, pyplot):
    os.makedirs(folder / "matplotlib")
    (folder / "matplotlib" / "__init__.py").write_text("" if pyplot else "raise ImportError('not here')\n")
    if pyplot:
        (folder / "matplotlib" / "pyplot.py").write_text(FAKE_PYPLOT)
    return str(folder)


def test_the_python_example_prints_the_shots_and_plots_the_curve(sample, tmp_path):
    assert len(page_block("python").strip().splitlines()) <= 10
    run = run_example(sample, fake_matplotlib(tmp_path / "fake", pyplot=True))
    assert run.returncode == 0, run.stderr
    analysis = shotscene.analyse(str(sample / "sample" / "sample.mp4"))
    shots = [f"{s.first_frame} {s.last_frame} {s.keyframes}" for s in analysis.shots]
    assert run.stdout.splitlines() == shots
    assert len(shots) == 4
    assert (sample / "sample" / "sample_curve.png").read_text() == str(analysis.frame_count - 1)


def test_the_python_example_says_so_without_matplotlib(sample, tmp_path):
    run = run_example(sample, fake_matplotlib(tmp_path / "absent", pyplot=False))
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == "matplotlib is not installed: no plot of the curve"


def earlier_run(folder):
    """shotscene-report --stats on the sample in the folder, as the page has it."""
    run = subprocess.run([SHOTSCENE_REPORT, "--stats", "sample/sample.mp4"], cwd=folder, capture_output=True,
                         timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr


def run_second_example(folder, extra_path=None):
    env = dict(os.environ)
    if extra_path:
        env["PYTHONPATH"] = extra_path + os.pathsep + env.get("PYTHONPATH", "")
    return subprocess.run([sys.executable, "-c", page_blocks("python")[1]], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=120)


def fake_module_missing(folder, name):
    os.makedirs(folder / name)
    (folder / name / "__init__.py").write_text("raise ImportError('not here')\n")
    return str(folder)


def test_the_second_example_reads_an_earlier_run_back(sample, tmp_path):
    assert len(page_blocks("python")[1].strip().splitlines()) <= 10
    earlier_run(sample)
    analysis = shotscene.analyse(str(sample / "sample" / "sample.mp4"))
    keyframes = sorted({k for shot in analysis.shots for k in shot.keyframes})
    run = run_second_example(sample)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[:len(keyframes)] == [f"{k} (224, 224, 3) uint8" for k in keyframes]
    assert lines[len(keyframes)].split() == ["first_frame", "last_frame", "frames"]
    assert len(lines) == len(keyframes) + 2 + len(analysis.shots)

    without = run_second_example(sample, fake_module_missing(tmp_path / "absent", "pandas"))
    assert without.returncode == 0, without.stderr
    assert without.stdout.splitlines()[-1] == "pandas is not installed: no tables"
