"""shotscene.Analysis: what one run found, or what an earlier run's result
files hold."""
import operator
import os
from dataclasses import dataclass, field, fields
from fractions import Fraction
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple

from . import _shotscene
from ._frames import FrameIterator
from ._paths import PathArgument, path_bytes
from ._records import Candidate, CancelEvent, Columns, Progress, Scene, Shot, Times
from ._tables import Tables, tables

__all__ = ["Analysis", "frame_numbers", "frame_size", "timing_fields"]

# Frame numbers as the library takes them: C ints from 1.
_LARGEST_FRAME = 2**31 - 1


def frame_numbers(positions: Iterable[Any]) -> List[int]:
    """The positions as whole frame numbers (1-based); ValueError below 1 or
    past what a video can hold, TypeError for anything not a whole number."""
    numbers = [operator.index(position) for position in positions]
    for number in numbers:
        if not 1 <= number <= _LARGEST_FRAME:
            raise ValueError(f"frame {number}: frames are numbered from 1 to {_LARGEST_FRAME}")
    return numbers


def frame_size(size: Optional[Tuple[int, int]]) -> Tuple[int, int]:
    """(width, height) as the library takes it; (0, 0) for the video's own size."""
    if size is None:
        return 0, 0
    width, height = (operator.index(side) for side in size)
    if width <= 0 or height <= 0:
        raise ValueError(f"frame size {width}x{height}: both sides must be positive")
    return width, height


def _fraction(numerator: int, denominator: int) -> Optional[Fraction]:
    return Fraction(numerator, denominator) if numerator > 0 and denominator > 0 else None


def timing_fields(found: Dict[str, Any]) -> Dict[str, Any]:
    """The library's rates and times (numerators, denominators, arrays) as the
    fields of an Analysis."""
    timed = dict(found)
    timed["frame_rate_fraction"] = _fraction(timed.pop("frame_rate_numerator"), timed.pop("frame_rate_denominator"))
    timed["nominal_rate"] = _fraction(timed.pop("nominal_rate_numerator"), timed.pop("nominal_rate_denominator"))
    return timed


@dataclass(frozen=True, eq=False, repr=False)
class Analysis:
    """Everything one run found (shotscene.analyse), or what the result files
    of an earlier run hold (shotscene.load), where a field the files do not
    hold is None. Made by those two, not by hand. Frame numbers are 1-based,
    as in the result tables; row i of pairs and curve belongs to the
    adjacent frames i + 1 and i + 2.

    video_path: the video, as given (a str, os.fsdecode of the bytes); None
        when load was given a base path.
    result_base: the base path load read the results under; None from analyse.
    frame_rate: frames per second as the video's reader gives it (a float32
        value); None when read back from files alone.
    frame_rate_fraction: the same rate exactly, as the stream states it
        (Fraction(30000, 1001)); None when no rate the stream states is the
        reader's, or when read back from files alone.
    frame_count: the frames the decode delivered.
    frame_times: when each frame is shown, a NumPy float64 array, entry i
        for frame i + 1: seconds from the first frame's presentation time to
        the frame's own, as the decode timestamps it; None when read back
        from files alone (load(..., times=True) reads them from the video).
    nominal_rate: the stream's own rate, the grid a timecode counts on, as a
        Fraction; start_timecode ("01:00:00;00") and start_timecode_frames
        (107892): the timecode the video carries for its first frame, None
        for both without one. Read back, the three like frame_times.
    shots: every shot in time order, Shot(first_frame, last_frame,
        keyframes). Read back: the shot table's rows (one fewer than the
        timeline's shots where table_merges_last_shots).
    table_merges_last_shots: with shot keyframes, when one could not be
        read: the shot table holds one row fewer, its last row running to
        the end.
    scenes: every scene, Scene(first_frame, last_frame, keyframes), five
        keyframes or its shot's three; None when read back without a scene
        table.
    pairs: a NumPy structured array, row i for frames i + 1 and i + 2:
        hist_correlation, hist_bhatt_similarity, match_ratio_earlier,
        match_ratio_later, similarity (float32). Read back: from the
        statistics file, None without one.
    curve: the smoothed similarity curve after the check, one row per pair:
        smoothed_similarity, slope, minimum_depth, left_bound, right_bound,
        transition_score, transition_start, transition_end (float32). Read
        back: its smoothed_similarity column alone, from the statistics file.
    candidate_curve: the same curve as found, before the check looked at its
        candidates; None when read back.
    cuts: the last frame before each abrupt cut. Read back: from the
        transitions file, None without one.
    flashes: the single frames taken for flashes, not cuts; read back likewise.
    candidates: every gradual candidate the check looked at, with its
        verdict and what decided it. Read back: from the statistics file
        (pair, verdict and confirmed) and the transitions file (the rest),
        None without the statistics.
    shot_keyframes, scene_keyframes: the keyframe images were asked of
        analyse (write writes them), or are there (load).
    shot_keyframe_images: read back, for each row of shots the paths of its
        three keyframe images (None for one that is not there); None without
        the image folder, and from analyse.
    scene_keyframe_images: read back, for each scene the paths of its
        keyframe images; a scene image shows the frame after its keyframe.
    """

    video_path: Optional[str]
    result_base: Optional[str]
    frame_rate: Optional[float]
    frame_rate_fraction: Optional[Fraction]
    frame_count: int
    frame_times: Optional[Times]
    nominal_rate: Optional[Fraction]
    start_timecode: Optional[str]
    start_timecode_frames: Optional[int]
    shots: List[Shot]
    table_merges_last_shots: bool
    scenes: Optional[List[Scene]]
    pairs: Optional[Columns]
    curve: Optional[Columns]
    candidate_curve: Optional[Columns]
    cuts: Optional[List[int]]
    flashes: Optional[List[int]]
    candidates: Optional[List[Candidate]]
    shot_keyframes: bool
    scene_keyframes: bool
    shot_keyframe_images: Optional[List[Tuple[Optional[str], ...]]]
    scene_keyframe_images: Optional[List[Tuple[Optional[str], ...]]]
    run: Optional[_shotscene.Run] = field(default=None, repr=False)
    """The library's own analysis behind it: None when read back."""

    def frame_seconds(self, frame: int) -> float:
        """Seconds from the first frame's presentation time to the 1-based
        frame's. Raises IndexError outside 1 to frame_count, ValueError for an
        analysis read back without its frame times."""
        number = operator.index(frame)
        if not 1 <= number <= self.frame_count:
            raise IndexError(f"frame {number} is not one of frames 1 to {self.frame_count}")
        if self.frame_times is None:
            raise ValueError("read back from files alone, the analysis holds no frame times: load it with times=True")
        return float(self.frame_times[number - 1])

    def write(self, base: Optional[PathArgument] = None, *, report_page: bool = False, statistics: bool = False,
              transitions: bool = False, progress: Optional[Callable[[Progress], object]] = None,
              cancel: Optional[CancelEvent] = None) -> None:
        """Writes the result files under base (default: beside the video), byte
        for byte as shotscene does, all of them or none, with the keyframe
        images analyse was asked for; report_page, statistics and transitions
        add <base>_report.html, <base>_stats.csv and <base>_transitions.csv
        (each abrupt cut, gradual candidate and flash). progress and cancel as for
        analyse. Raises ResultNotWritten (an OSError), VideoUnusable when the
        video is no longer the file analysed, Cancelled; ValueError for an
        analysis read back by load or sent from another process, which holds
        too little to write."""
        if self.run is None or self.video_path is None:
            raise ValueError("this analysis holds no run of analyse (it was read back from result files, or came "
                             "from another process): only the analysis itself can write its results")
        where = path_bytes(base) if base is not None else _shotscene.base_path(os.fsencode(self.video_path))
        self.run.write(where, report_page, statistics, transitions, progress, cancel)

    def keyframe_arrays(self, size: Optional[Tuple[int, int]] = None) -> FrameIterator:
        """The shots' keyframes as (frame number, RGB array) pairs in frame
        order, each frame once, as shotscene.frames gives them (size likewise).
        Read from the video analysed, which must still be that file; an
        analysis read back by load reads its video_path. Raises VideoUnusable,
        ValueError when load was given a base path and so knows no video."""
        numbers = sorted({keyframe for shot in self.shots for keyframe in shot.keyframes})
        width, height = frame_size(size)
        if self.run is not None:
            return FrameIterator(self.run.frames(numbers, width, height))
        if self.video_path is None:
            raise ValueError(f"results under {self.result_base!r} name no video: load them by the video's path")
        return FrameIterator(_shotscene.frames(path_bytes(self.video_path), numbers, width, height))

    def to_pandas(self) -> Tables:
        """The shots, scenes, pairs and candidates as pandas DataFrames with
        typed columns and each frame's time in seconds (see Tables). Raises
        ImportError when pandas is not installed."""
        return tables(self)

    def __reduce__(self) -> Tuple[Any, ...]:
        # Sent to another process (multiprocessing pickles it), it leaves the
        # library's run behind: it then reads frames as a loaded one does.
        return (type(self), tuple(getattr(self, f.name) for f in fields(self) if f.name != "run"))

    def __repr__(self) -> str:
        shots = len(self.shots)
        where = f"of {self.video_path!r}" if self.video_path is not None else f"loaded from {self.result_base!r}"
        text = f"<shotscene.Analysis {where}: {self.frame_count} frames, {shots} shot{'' if shots == 1 else 's'}"
        if self.scenes is not None:
            text += f", {len(self.scenes)} scene{'' if len(self.scenes) == 1 else 's'}"
        return text + ">"


Analysis.__module__ = "shotscene"
