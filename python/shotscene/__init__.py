"""Shots and scenes of a video, with the measures behind every boundary.

    analysis = shotscene.analyse("clip.mp4")
    analysis.shots[:3], analysis.pairs["similarity"], analysis.write("out/clip")
    earlier = shotscene.load("archive/match.mp4")      # an earlier run's files
    for number, rgb in shotscene.frames("clip.mp4", [1, 50, 99]): ...
    tables = analysis.to_pandas()                       # pandas DataFrames

Frame numbers are 1-based, as in the result tables; row i of pairs and
curve belongs to the adjacent frames i + 1 and i + 2. Paths may be str, bytes
or os.PathLike, converted as os.fsencode converts them.
"""
try:
    import numpy as _numpy  # noqa: F401  (every analysis holds NumPy arrays)
except ImportError as _missing:
    raise ImportError("shotscene needs NumPy, which this Python cannot import: install it "
                      "(python3-numpy on Debian, numpy from pip)", name="numpy") from _missing

import os
from typing import Callable, Iterable, Optional, Tuple, Union

from . import _shotscene
from ._analysis import Analysis, frame_numbers, frame_size, timing_fields
from ._frames import FrameIterator
from ._errors import (Cancelled, Error, ResultDamaged, ResultNotFound, ResultNotRead, ResultNotWritten,
                      VideoAccessDenied, VideoIsADirectory, VideoNotFound, VideoNotOpened, VideoUnusable)
from ._paths import PathArgument, path_bytes
from ._records import Candidate, CancelEvent, Phase, Progress, Scene, Shot, Verdict
from ._results import load
from ._tables import Tables

__version__: str = _shotscene.__version__

__all__ = ["Analysis", "Candidate", "CancelEvent", "Cancelled", "Error", "FrameIterator", "Phase", "Progress",
           "ResultDamaged", "ResultNotFound", "ResultNotRead", "ResultNotWritten", "Scene", "Shot", "Tables",
           "Verdict", "VideoAccessDenied", "VideoIsADirectory", "VideoNotFound", "VideoNotOpened",
           "VideoUnusable", "analyse", "base_path", "frames", "load", "__version__"]


def analyse(path: PathArgument, shot_keyframes: bool = False, scene_keyframes: bool = False,
            progress: Optional[Callable[[Progress], object]] = None,
            cancel: Optional[CancelEvent] = None) -> Analysis:
    """Analyses the video at path and returns an Analysis; writes nothing
    (see Analysis.write). shot_keyframes and scene_keyframes ask for the
    keyframe images that write then writes (-kf_shot, -kf_scene).

    progress, when given, is called on this thread with a Progress at most
    ten times a second and once at the end. cancel, when given, is an object
    with is_set() (a threading.Event): once set, the run stops and raises
    Cancelled. Ctrl-C stops it and raises KeyboardInterrupt; an exception of
    progress stops it and comes back as it was raised. The run holds no
    interpreter lock: other threads go on, two may analyse at once.

    Raises VideoUnusable ("no video stream", "frame rate 0 is not usable"),
    which a video that cannot be opened raises as VideoNotFound (also a
    FileNotFoundError), VideoAccessDenied (PermissionError),
    VideoIsADirectory (IsADirectoryError) or VideoNotOpened (OSError), with
    errno and filename set; Cancelled; ValueError for a path with a NUL,
    TypeError for one that is not a path."""
    run = _shotscene.analyse(path_bytes(path), shot_keyframes, scene_keyframes, progress, cancel)
    return Analysis(**timing_fields(run.findings()), result_base=None, shot_keyframe_images=None,
                    scene_keyframe_images=None, run=run)


def frames(path: PathArgument, positions: Iterable[int], size: Optional[Tuple[int, int]] = None) -> FrameIterator:
    """The frames at positions (frame numbers, 1-based, in the numbering of
    analyse: the frames it measured) as (frame number, numpy.ndarray) pairs,
    in frame order and each once, whatever order positions has. Each array is
    RGB uint8, height x width x 3, as the analysis decoded the frame; with
    size=(width, height) resized to it (OpenCV's area interpolation).

    One forward pass over the video, the decode analyse reads by, that never
    seeks; one picture is decoded at a time, however many positions. The
    video is opened here, so what opening raises comes from this call.

    Raises VideoUnusable and its OSError kinds as analyse does; ValueError
    for a position below 1 or a size that is not two positive sides,
    TypeError for a position that is not a whole number. While iterating:
    IndexError for a position past the last frame (once the decode reaches
    the end), VideoUnusable for a frame that cannot be decoded (the next call
    goes on to the later ones), KeyboardInterrupt on Ctrl-C (the next call
    goes on from where the decode stopped)."""
    numbers = frame_numbers(positions)
    width, height = frame_size(size)
    return FrameIterator(_shotscene.frames(path_bytes(path), numbers, width, height))


def base_path(video_path: PathArgument) -> Union[str, bytes]:
    """Where a video's results go: its path cut before the first '.' of its
    file name ("/data/clips.final/match.mp4" -> "/data/clips.final/match").
    bytes for bytes, str otherwise."""
    base = _shotscene.base_path(path_bytes(video_path))
    return base if isinstance(os.fspath(video_path), bytes) else os.fsdecode(base)
