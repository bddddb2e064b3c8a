"""One base path for every side: the result files' common name, the video
path cut before the first dot of its file name, is the same in the library
(shotscene.base_path, the programs' own rule) and in shotscene-batch's
Python."""
import os
import sys

import pytest

import shotscene

sys.path.insert(0, os.path.join(os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "src", "app", "batch"))

import batch_rules  # noqa: E402

# what, the video's path, its base path
CASES = [
    ("a name with two dots is cut at the first", b"/data/match.final.mp4", b"/data/match"),
    ("dots in the folders stay", b"/data/clips.v2/match.mp4", b"/data/clips.v2/match"),
    ("a leading dot leaves the folder and nothing of the name", b"/data/.clip.mp4", b"/data/"),
    ("a leading dot with no folder leaves nothing", b".clip.mp4", b""),
    ("no dot keeps the whole path", b"/data/clip", b"/data/clip"),
    ("no dot in the name, one in a folder", b"/data.v2/clip", b"/data.v2/clip"),
    ("spaces stay", b"my clips/a take.mp4", b"my clips/a take"),
    ("bytes that are not UTF-8 stay as they are", b"/data/\xff\xfe take.final.avi", b"/data/\xff\xfe take"),
    ("a relative path", b"../clip.mp4", b"../clip"),
    ("a doubled slash before the name stays", b"/data//clip.mp4", b"/data//clip"),
    ("a path ending in a slash names no file", b"/data/", b"/data/"),
]


@pytest.mark.parametrize("path, base", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_the_library_and_the_batch_cut_the_same_base_path(path, base):
    assert shotscene.base_path(path) == base
    assert shotscene.base_path(os.fsdecode(path)) == os.fsdecode(base)
    # The batch holds paths as str, undecodable bytes as surrogate escapes.
    assert batch_rules.base_path(os.fsdecode(path)) == os.fsdecode(base)
