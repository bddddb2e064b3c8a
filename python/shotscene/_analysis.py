"""shotscene.Analysis: what one run found, or what an earlier run's result
files hold."""
import operator
import os
from fractions import Fraction
from typing import Any, Callable, Iterable, Mapping, Optional, Sequence, Tuple

from . import _shotscene
from ._paths import PathArgument, path_bytes

# Frame numbers as the library takes them: C ints from 1.
_LARGEST_FRAME = 2**31 - 1


def frame_numbers(positions: Iterable[Any]) -> Sequence[int]:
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


def _field(name: str, doc: str) -> Any:
    return property(lambda self: self._fields[name], doc=doc)


class Analysis:
    """Everything one run found (shotscene.analyse), or what the result files
    of an earlier run hold (shotscene.load), where a field the files do not
    hold is None. Frame numbers are 1-based, as in the result tables; row i
    of pairs and curve belongs to the adjacent frames i + 1 and i + 2."""

    __slots__ = ("_fields", "_run")

    def __init__(self, fields: Mapping[str, Any], run: Any = None) -> None:
        """Made by shotscene.analyse and shotscene.load, not by hand."""
        self._fields = dict(fields)
        self._run = run

    video_path = _field("video_path", "The video, as given to analyse or load; None when load was given a base path.")
    result_base = _field("result_base", "The base path load read the results under; None from analyse.")
    frame_rate = _field("frame_rate", "Frames per second as the video's reader gives it (a float32 value); "
                                      "None when read back from files alone.")
    frame_count = _field("frame_count", "Frames the decode delivered.")
    shots = _field("shots", "Every shot in time order: Shot(first_frame, last_frame, keyframes). Read back, "
                            "the shot table's rows (one fewer where table_merges_last_shots).")
    table_merges_last_shots = _field("table_merges_last_shots",
                                     "With shot keyframes, when one could not be read: the shot table holds one "
                                     "row fewer, its last row running to the end.")
    scenes = _field("scenes", "Every scene: Scene(first_frame, last_frame, keyframes), five keyframes or its "
                              "shot's three. None when read back without a scene table.")
    pairs = _field("pairs", "A NumPy structured array, row i for frames i + 1 and i + 2: hist_correlation, "
                            "hist_bhatt_similarity, match_ratio_earlier, match_ratio_later, similarity "
                            "(float32). Read back: from the statistics file, None without one.")
    curve = _field("curve", "The smoothed similarity curve after the check, one row per pair (eight float32 "
                            "columns). Read back: only its smoothed_similarity column, from the statistics file.")
    candidate_curve = _field("candidate_curve", "The same curve as found, before the check looked at its "
                                                "candidates. None when read back.")
    cuts = _field("cuts", "The last frame before each abrupt cut. None when read back.")
    flashes = _field("flashes", "The single frames taken for flashes, not cuts. None when read back.")
    candidates = _field("candidates", "Every gradual candidate the check looked at, with its verdict and what "
                                      "decided it. Read back: from the statistics file (pair, verdict and "
                                      "confirmed), None without one.")
    shot_keyframes = _field("shot_keyframes", "The shot keyframe images were asked for (analyse) or are there (load).")
    scene_keyframes = _field("scene_keyframes", "The same for the scene keyframe images.")
    shot_keyframe_images = _field("shot_keyframe_images",
                                  "Read back: for each shot, the paths of its three keyframe images (None for one "
                                  "that is not there); None without the image folder, and from analyse.")
    scene_keyframe_images = _field("scene_keyframe_images",
                                   "Read back: for each scene, the paths of its keyframe images; None without "
                                   "the image folder, and from analyse.")

    @property
    def frame_rate_fraction(self) -> Optional[Fraction]:
        """The frame rate exactly, as the stream states it (Fraction(30000, 1001));
        None when no rate the stream states is the reader's, or when read back
        from files alone."""
        numerator = self._fields.get("frame_rate_numerator", 0)
        denominator = self._fields.get("frame_rate_denominator", 0)
        return Fraction(numerator, denominator) if numerator > 0 and denominator > 0 else None

    def write(self, base: Optional[PathArgument] = None, *, report_page: bool = False, statistics: bool = False,
              progress: Optional[Callable[[Any], object]] = None, cancel: Any = None) -> None:
        """Writes the result files under base (default: beside the video), byte
        for byte as shotscene does, all of them or none, with the keyframe
        images analyse was asked for; report_page and statistics add
        <base>_report.html and <base>_stats.csv. progress and cancel as for
        analyse. Raises ResultNotWritten (an OSError), VideoUnusable when the
        video is no longer the file analysed, Cancelled; ValueError for an
        analysis read back by load, which holds too little to write."""
        if self._run is None:
            raise ValueError("an analysis read back from result files cannot write them again: analyse the video")
        where = path_bytes(base) if base is not None else _shotscene.base_path(os.fsencode(self.video_path))
        self._run.write(where, report_page, statistics, progress, cancel)

    def keyframe_arrays(self, size: Optional[Tuple[int, int]] = None) -> "_shotscene.FrameIterator":
        """The shots' keyframes as (frame number, RGB array) pairs in frame
        order, each frame once, as shotscene.frames gives them (size likewise).
        Read from the video analysed, which must still be that file; an
        analysis read back by load reads its video_path. Raises VideoUnusable,
        ValueError when load was given a base path and so knows no video."""
        numbers = sorted({keyframe for shot in self.shots for keyframe in shot.keyframes})
        width, height = frame_size(size)
        if self._run is not None:
            return self._run.frames(numbers, width, height)
        if self.video_path is None:
            raise ValueError(f"results under {self.result_base!r} name no video: load them by the video's path")
        return _shotscene.frames(path_bytes(self.video_path), numbers, width, height)

    def to_pandas(self) -> Any:
        """The shots, scenes, pairs and candidates as pandas DataFrames with
        typed columns and each frame's time in seconds (see Tables). Raises
        ImportError when pandas is not installed."""
        from ._tables import tables
        return tables(self)

    def __repr__(self) -> str:
        shots = len(self.shots)
        where = f"of {self.video_path!r}" if self.video_path is not None else f"loaded from {self.result_base!r}"
        text = f"<shotscene.Analysis {where}: {self.frame_count} frames, {shots} shot{'' if shots == 1 else 's'}"
        if self.scenes is not None:
            text += f", {len(self.scenes)} scene{'' if len(self.scenes) == 1 else 's'}"
        return text + ">"


Analysis.__module__ = "shotscene"
