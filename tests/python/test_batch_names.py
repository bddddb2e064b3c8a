"""shotscene-batch's rule for videos whose results would overwrite each
other: one folder and one name up to the first dot, compared letter case
and all where the folder tells names apart by case, and without regard to
case where it does not (macOS, Windows, a FAT stick: Clip.mp4 and clip.mkv
write the same clip_shots.txt there)."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "src", "app", "batch"))

import batch_rules  # noqa: E402
import batch_videos  # noqa: E402


@pytest.fixture
def folder(tmp_path):
    for name in ("Clip.mp4", "clip.mkv", "other.avi"):
        (tmp_path / name).write_bytes(b"")
    batch_rules._case_blind_folders.clear()
    yield tmp_path
    batch_rules._case_blind_folders.clear()


def case_blind_lstat(folder, real_lstat):
    """os.lstat as a case-blind file system answers in the folder: a name
    finds the entry whose name differs from it by case alone."""
    def lstat(path, *args, **kwargs):
        where, name = os.path.split(str(path))
        if where == str(folder):
            for entry in os.listdir(where):
                if entry.casefold() == name.casefold():
                    return real_lstat(os.path.join(where, entry), *args, **kwargs)
        return real_lstat(path, *args, **kwargs)
    return lstat


def videos(folder):
    return [str(folder / name) for name in ("Clip.mp4", "clip.mkv", "other.avi")]


def test_a_folder_that_tells_case_apart_runs_both(folder):
    assert not batch_rules.case_blind(str(folder))
    assert batch_videos.colliding(videos(folder), lambda video: video) == {}


def test_a_case_blind_folder_holds_both_back_by_name(folder, monkeypatch):
    monkeypatch.setattr(os, "lstat", case_blind_lstat(folder, os.lstat))
    assert batch_rules.case_blind(str(folder))
    clip, other_clip, other = videos(folder)
    assert batch_videos.colliding(videos(folder), lambda video: video) == {clip: [other_clip], other_clip: [clip]}
    held = batch_videos.held_back(videos(folder), lambda video: video)
    assert held[clip][0] == "not run: same base path as clip.mkv"
    assert other not in held
