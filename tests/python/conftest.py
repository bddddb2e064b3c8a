"""Videos made with Debian's ffmpeg, losslessly, once per build tree for
every test file (each runs in a process of its own), and the programs built
beside the module (CTest passes their paths)."""
import fcntl
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import pytest

SHOTSCENE = os.environ.get("SHOTSCENE_BINARY", "shotscene")
SHOTSCENE_REPORT = os.environ.get("SHOTSCENE_REPORT_BINARY", "shotscene-report")


def fingerprint(program):
    """Changes whenever the program at the path is replaced: its size, time and inode."""
    where = shutil.which(program) or program
    try:
        status = os.stat(where)
    except OSError:
        return where + " missing"
    return f"{where} {status.st_size} {status.st_mtime_ns} {status.st_ino}"


def made_once(key, make):
    """The folder that holds what make(folder) puts into the folder it is given,
    made once per build tree under a name drawn from the key (everything the
    contents depend on), then only read. The first test file that asks makes
    it while any other waits; without a build tree it is made for this file."""
    if not os.path.isabs(SHOTSCENE):
        folder = tempfile.mkdtemp(prefix="shotscene-made-")
        make(folder)
        return folder
    store = os.path.join(os.path.dirname(SHOTSCENE), "tests", "made-once")
    os.makedirs(store, exist_ok=True)
    name = "python-" + hashlib.sha256(key.encode()).hexdigest()[:16]
    folder = os.path.join(store, name)
    if not os.path.isdir(folder):
        with open(folder + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if not os.path.isdir(folder):
                # Made aside and renamed into place: a folder under its name is whole.
                making = folder + ".making"
                shutil.rmtree(making, ignore_errors=True)
                os.makedirs(making)
                make(making)
                os.rename(making, folder)
    # The folder's time says when it was last used: the C++ tests remove
    # what no run has used for two days.
    os.utime(folder)
    return folder


def made_by_ffmpeg(name, arguments):
    """The video ffmpeg makes from its arguments (the output's name after them),
    made once for every test file: its path."""
    command = ["ffmpeg", "-v", "error", "-y", *arguments]
    folder = made_once(fingerprint("ffmpeg") + "\n" + "\0".join(command + [name]),
                       lambda made: subprocess.run(command + [os.path.join(made, name)], check=True, timeout=120))
    return os.path.join(folder, name)


def make_video(name, sources, frames, rate="25", encoding=("-c:v", "ffv1")):
    """One shot per ffmpeg test source, each of its number of frames, cut together
    (320x240, lossless unless told): the path of the video, made once for every test file."""
    inputs = []
    cuts = []
    for i, (source, count) in enumerate(zip(sources, frames)):
        inputs += ["-f", "lavfi", "-i", f"{source}=s=320x240:r={rate}"]
        cuts.append(f"[{i}]trim=end_frame={count},setpts=PTS-STARTPTS[s{i}]")
    joined = "".join(f"[s{i}]" for i in range(len(sources)))
    graph = ";".join(cuts) + f";{joined}concat=n={len(sources)}:v=1,format=yuv420p[v]"
    return made_by_ffmpeg(name, [*inputs, "-filter_complex", graph, "-map", "[v]", *encoding])


def numbered_level(frame):
    """The grey level in RGB of the frame (1-based) of numbered_video: its luma
    16 + 3 * (frame - 1), as BT.601's limited range shows it."""
    return 3 * (frame - 1) * 255 / 219


@pytest.fixture(scope="session")
def videos():
    return {
        "clip": make_video("clip.avi", ["testsrc2", "mandelbrot", "life", "testsrc2"], [40, 36, 30, 31]),
        "other": make_video("other.avi", ["mandelbrot", "testsrc2", "life"], [25, 50, 45]),
    }


@pytest.fixture(scope="session")
def numbered_video():
    """60 grey frames of 64x48 at 25 fps, each a level brighter than the one
    before (see numbered_level): a frame's level says its number."""
    return made_by_ffmpeg("numbered.avi", ["-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=2.4,format=yuv420p,"
                                           "geq=lum=16+3*N:cb=128:cr=128", "-c:v", "ffv1"])


@pytest.fixture(scope="session")
def long_video():
    """Long enough that a run is still reading frames a second after it began."""
    return make_video("long.avi", ["testsrc2", "life", "testsrc2"], [1200, 1200, 1200])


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


def answer_after_sigint(child_code, *arguments):
    """Runs the Python code in a child, sends it SIGINT once it prints "reading",
    and gives the next line it prints; the child must then end with 0."""
    child = subprocess.Popen([sys.executable, "-c", child_code, *arguments], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    try:
        assert child.stdout.readline() == "reading\n"
        child.send_signal(signal.SIGINT)
        answer = child.stdout.readline()
        assert child.wait(timeout=30) == 0
    finally:
        child.kill()
        child.wait()
    return answer
