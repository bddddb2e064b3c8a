"""Videos made once per test session with Debian's ffmpeg, losslessly, and
the programs built beside the module (CTest passes their paths)."""
import os
import shutil
import subprocess

import pytest

SHOTSCENE = os.environ.get("SHOTSCENE_BINARY", "shotscene")
SHOTSCENE_REPORT = os.environ.get("SHOTSCENE_REPORT_BINARY", "shotscene-report")


def make_video(path, sources, frames):
    """One shot per ffmpeg test source, each of its number of frames, cut together."""
    inputs = []
    cuts = []
    for i, (source, count) in enumerate(zip(sources, frames)):
        inputs += ["-f", "lavfi", "-i", f"{source}=s=320x240:r=25"]
        cuts.append(f"[{i}]trim=end_frame={count},setpts=PTS-STARTPTS[s{i}]")
    joined = "".join(f"[s{i}]" for i in range(len(sources)))
    graph = ";".join(cuts) + f";{joined}concat=n={len(sources)}:v=1,format=yuv420p[v]"
    subprocess.run(["ffmpeg", "-v", "error", "-y", *inputs, "-filter_complex", graph, "-map", "[v]",
                    "-c:v", "ffv1", path], check=True, timeout=120)
    return path


@pytest.fixture(scope="session")
def videos(tmp_path_factory):
    folder = tmp_path_factory.mktemp("videos")
    return {
        "clip": make_video(str(folder / "clip.avi"), ["testsrc2", "mandelbrot", "life", "testsrc2"],
                           [40, 36, 30, 31]),
        "other": make_video(str(folder / "other.avi"), ["mandelbrot", "testsrc2", "life"], [25, 50, 45]),
    }


@pytest.fixture(scope="session")
def long_video(tmp_path_factory):
    """Long enough that a run is still reading frames a second after it began."""
    folder = tmp_path_factory.mktemp("long")
    return make_video(str(folder / "long.avi"), ["testsrc2", "life", "testsrc2"], [1200, 1200, 1200])


def program_results(program, video, folder, *switches, video_first=True):
    """What a program writes beside a copy of the video: file name -> bytes."""
    os.makedirs(folder, exist_ok=True)
    copy = os.path.join(folder, "clip.avi")
    shutil.copyfile(video, copy)
    argv = [program, copy, *switches] if video_first else [program, *switches, copy]
    run = subprocess.run(argv, capture_output=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    os.remove(copy)
    return files_under(folder)


def files_under(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found
