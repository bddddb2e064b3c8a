"""Paths are taken as os.fsencode takes them: str (surrogate escapes
included), bytes and os.PathLike name the same file the command line would
analyse; a NUL is refused as Python's own os functions refuse it."""
import os
import pathlib
import shutil

import pytest

import shotscene

UNDECODABLE = b"\xff\xfe take.avi"


class BytesPath:
    """An os.PathLike that gives bytes."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


# what, the path given for the file at the bytes name
PATH_CASES = [
    ("bytes", lambda name: name),
    ("a str with surrogate escapes, as os.listdir gives it", os.fsdecode),
    ("a pathlib.Path", lambda name: pathlib.Path(os.fsdecode(name))),
    ("an os.PathLike of bytes", BytesPath),
]


@pytest.fixture(scope="module")
def clip_shots(clip_analysis):
    return clip_analysis.shots


@pytest.mark.parametrize("what, given", PATH_CASES, ids=[c[0] for c in PATH_CASES])
def test_an_undecodable_name_is_analysed_and_written_under_its_own_bytes(videos, clip_shots, tmp_path, what, given):
    folder = os.fsencode(str(tmp_path))
    video = os.path.join(folder, UNDECODABLE)
    shutil.copyfile(videos["clip"], video)
    analysis = shotscene.analyse(given(video))
    assert analysis.shots == clip_shots
    assert analysis.video_path == os.fsdecode(video)
    analysis.write(given(os.path.join(folder, b"\xff\xfe take")))
    assert sorted(os.listdir(folder)) == sorted([UNDECODABLE] + [b"\xff\xfe take" + suffix for suffix in (
        b"_shots.txt", b"_shots.srt", b"_scenes.txt", b"_scenes.srt")])
    assert shotscene.load(given(video)).shots == clip_shots
    assert [n for n, _ in shotscene.frames(given(video), [3])] == [3]


def test_base_path_gives_the_type_it_is_given():
    assert shotscene.base_path(b"/a.b/\xff.final.mp4") == b"/a.b/\xff"
    assert shotscene.base_path("/a.b/clip.final.mp4") == "/a.b/clip"
    assert shotscene.base_path(pathlib.Path("/a.b/clip.mp4")) == "/a.b/clip"
    assert shotscene.base_path(os.fsdecode(b"/x/\xff.mp4")) == os.fsdecode(b"/x/\xff")


def test_a_missing_undecodable_name_is_told_as_os_functions_tell_it(tmp_path):
    video = os.path.join(os.fsencode(str(tmp_path)), UNDECODABLE)
    with pytest.raises(FileNotFoundError) as raised:
        shotscene.analyse(video)
    assert raised.value.filename == os.fsdecode(video)
    assert os.fsencode(raised.value.subject) == video


# what, the call with a path that holds a NUL after the name of a real video
NUL_CASES = [
    ("analyse", lambda analysis, path: shotscene.analyse(path)),
    ("frames", lambda analysis, path: shotscene.frames(path, [1])),
    ("load", lambda analysis, path: shotscene.load(path)),
    ("base_path", lambda analysis, path: shotscene.base_path(path)),
    ("write", lambda analysis, path: analysis.write(path)),
]


@pytest.fixture(scope="module")
def clip_analysis(videos):
    return shotscene.analyse(videos["clip"])


@pytest.mark.parametrize("what, call", NUL_CASES, ids=[c[0] for c in NUL_CASES])
@pytest.mark.parametrize("kind", [str, bytes])
def test_a_nul_in_a_path_is_refused_before_anything_is_read(videos, clip_analysis, tmp_path, what, call, kind):
    shutil.copyfile(videos["clip"], tmp_path / "a.avi")
    path = str(tmp_path / "a.avi") + "\0junk"
    with pytest.raises(ValueError, match="embedded null byte"):
        call(clip_analysis, path if kind is str else os.fsencode(path))
    assert os.listdir(tmp_path) == ["a.avi"]


@pytest.mark.parametrize("not_a_path", [42, None, ["a.avi"]], ids=["an int", "None", "a list"])
def test_what_is_no_path_is_a_type_error(not_a_path):
    with pytest.raises(TypeError):
        shotscene.analyse(not_a_path)
