"""Every failure is a shotscene.Error; where a file is the cause it is also the
OSError Python code catches for that cause, with errno and filename set, and
it reaches a parent process whole (multiprocessing pickles it)."""
import errno
import os
import pickle
import subprocess
import sys
import threading

import pytest

import shotscene


def make_fifo(folder):
    path = os.path.join(folder, "pipe.avi")
    os.mkfifo(path)
    return path


def make_text(folder):
    path = os.path.join(folder, "notes.avi")
    with open(path, "w") as f:
        f.write("no video in here\n")
    return path


def through_a_file(folder):
    make_text(folder)
    return os.path.join(folder, "notes.avi", "clip.avi")


# what, the path made in a folder, the class, the built-in class it also is (None: no OSError), errno, reason
VIDEO_CASES = [
    ("a missing file", lambda folder: os.path.join(folder, "nosuch.mp4"), shotscene.VideoNotFound,
     FileNotFoundError, errno.ENOENT, "No such file or directory"),
    ("a folder", lambda folder: folder, shotscene.VideoIsADirectory, IsADirectoryError, errno.EISDIR,
     "not a regular file"),
    ("a path through a file", through_a_file, shotscene.VideoNotOpened, OSError, errno.ENOTDIR,
     "Not a directory"),
    ("a FIFO", make_fifo, shotscene.VideoUnusable, None, None, "not a regular file"),
    ("a text", make_text, shotscene.VideoUnusable, None, None, "Invalid data found when processing input"),
]


def open_by_analyse(path):
    shotscene.analyse(path)


def open_by_frames(path):
    shotscene.frames(path, [1])


@pytest.mark.parametrize("call", [open_by_analyse, open_by_frames], ids=["analyse", "frames"])
@pytest.mark.parametrize("what, make, kind, builtin, number, reason", VIDEO_CASES, ids=[c[0] for c in VIDEO_CASES])
def test_a_video_that_cannot_be_used_raises_the_error_of_its_cause(tmp_path, call, what, make, kind, builtin, number,
                                                                   reason):
    path = make(str(tmp_path))
    with pytest.raises(shotscene.Error) as raised:
        call(path)
    error = raised.value
    assert type(error) is kind
    assert isinstance(error, shotscene.VideoUnusable) and isinstance(error, RuntimeError)
    assert (error.subject, error.reason) == (path, reason)
    assert str(error) == f"{path}: {reason}"
    if builtin is None:
        assert not isinstance(error, OSError)
    else:
        assert isinstance(error, builtin)
        assert (error.errno, error.strerror, error.filename) == (number, reason, path)


UNREADABLE_CHILD = """
import json, sys
import shotscene
try:
    shotscene.analyse(sys.argv[1])
except PermissionError as error:
    print(json.dumps([type(error).__name__, error.errno, error.filename, isinstance(error, shotscene.Error)]))
"""


def test_a_video_that_may_not_be_read_is_a_permission_error(videos, tmp_path):
    path = str(tmp_path / "locked.avi")
    with open(videos["clip"], "rb") as source, open(path, "wb") as locked:
        locked.write(source.read())
    os.chmod(path, 0)
    # Root reads any file: the run is then made by a user who may not.
    as_nobody = {"user": 65534} if os.geteuid() == 0 else {}
    run = subprocess.run([sys.executable, "-c", UNREADABLE_CHILD, path], capture_output=True, text=True, timeout=60,
                         env=os.environ, **as_nobody)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == f'["VideoAccessDenied", {errno.EACCES}, "{path}", true]'


def make_folder_at(path):
    os.makedirs(path)


def make_link_at(path):
    os.symlink("elsewhere.txt", path)


# what, the base in a folder, what to put where the shot table goes, errno, reason
RESULT_CASES = [
    ("a missing folder", "missing/clip", None, errno.ENOENT, "No such file or directory"),
    ("a folder in the table's place", "clip", make_folder_at, errno.EISDIR, "Is a directory"),
    ("a link in the table's place", "clip", make_link_at, None, "a symbolic link, not followed"),
]


@pytest.fixture(scope="module")
def clip_analysis(videos):
    return shotscene.analyse(videos["clip"])


@pytest.mark.parametrize("what, base, plant, number, reason", RESULT_CASES, ids=[c[0] for c in RESULT_CASES])
def test_a_result_that_cannot_be_written_is_an_os_error(clip_analysis, tmp_path, what, base, plant, number, reason):
    table = str(tmp_path / base) + "_shots.txt"
    if plant:
        plant(table)
    with pytest.raises(shotscene.ResultNotWritten) as raised:
        clip_analysis.write(str(tmp_path / base))
    error = raised.value
    assert isinstance(error, shotscene.Error) and isinstance(error, OSError)
    assert not isinstance(error, shotscene.VideoUnusable)
    assert (error.errno, error.filename, error.strerror) == (number, table, reason)
    assert (error.subject, error.reason) == (table, reason)


def test_a_cancelled_run_is_no_os_error(videos):
    cancel = threading.Event()
    cancel.set()
    with pytest.raises(shotscene.Cancelled) as raised:
        shotscene.analyse(videos["clip"], cancel=cancel)
    assert isinstance(raised.value, shotscene.Error) and not isinstance(raised.value, OSError)
    assert (raised.value.subject, raised.value.reason) == (videos["clip"], "cancelled")


@pytest.mark.parametrize("error", [
    shotscene.VideoNotFound("/a/b.mp4", "No such file or directory", errno.ENOENT),
    shotscene.VideoUnusable("/a/b.mp4", "no video stream"),
    shotscene.ResultNotWritten("/a/b_shots.txt", "a symbolic link, not followed", None),
    shotscene.ResultDamaged("/a/b_shots.txt", "expected five whole numbers", 3),
    shotscene.Cancelled("/a/b.mp4", "cancelled"),
], ids=lambda error: type(error).__name__)
def test_an_error_comes_back_from_another_process_whole(error):
    again = pickle.loads(pickle.dumps(error))
    assert type(again) is type(error)
    assert (str(again), again.subject, again.reason) == (str(error), error.subject, error.reason)
    assert getattr(again, "errno", None) == getattr(error, "errno", None)
    assert getattr(again, "filename", None) == getattr(error, "filename", None)
    assert getattr(again, "line", None) == getattr(error, "line", None)
