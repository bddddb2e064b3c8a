"""The Python page's example, as the page has it, runs: it prints the
shots and, where matplotlib is there, plots the curve."""
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import shotscene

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


def page_block(language):
    with open(PAGE) as f:
        text = f.read()
    blocks = re.findall(r"```" + language + r"\n(.*?)```", text, re.S)
    assert len(blocks) == 1, f"one {language} example on docs/python.md"
    return blocks[0]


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
