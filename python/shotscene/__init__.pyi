import enum
import os
from fractions import Fraction
from typing import Any, Callable, Iterable, Iterator, NamedTuple, Protocol, overload

import numpy
import numpy.typing

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_RGB = numpy.typing.NDArray[numpy.uint8]
_Columns = numpy.typing.NDArray[numpy.void]

__version__: str

class _Word(str, enum.Enum): ...

class Verdict(_Word):
    GRADUAL_CHANGE = "gradual-change"
    WIPE = "wipe"
    ENDS_UNREADABLE = "ends-unreadable"
    NO_STEADY_CHANGE = "no-steady-change"
    NO_SWEEPING_LINE = "no-sweeping-line"
    ALIKE_ENDS = "alike-ends"
    BESIDE_ABRUPT_CUT = "beside-abrupt-cut"

class Phase(_Word):
    OPENING = "opening"
    READING_FRAMES = "reading-frames"
    CHECKING_TRANSITIONS = "checking-transitions"
    GROUPING_SCENES = "grouping-scenes"
    WRITING_IMAGES = "writing-images"
    FINISHED = "finished"

class Shot(NamedTuple):
    first_frame: int
    last_frame: int
    keyframes: tuple[int, int, int]

class Scene(NamedTuple):
    first_frame: int
    last_frame: int
    keyframes: tuple[int, ...]

class Candidate(NamedTuple):
    pair: int
    first_frame: int | None
    last_frame: int | None
    score: float | None
    verdict: Verdict
    confirmed: bool
    steady_share: float | None
    ends_likeness: float | None
    decision: str | None

class Progress(NamedTuple):
    phase: Phase
    frames_done: int
    frames_total: int
    total_final: bool
    images_done: int
    images_total: int

class _CancelEvent(Protocol):
    def is_set(self) -> bool: ...

class Error(RuntimeError):
    subject: str
    reason: str
    def __init__(self, subject: str, reason: str) -> None: ...

class _OSErrorFields(Error):
    def __init__(self, subject: str, reason: str, errno: int | None = None) -> None: ...

class VideoUnusable(Error): ...
class VideoNotOpened(_OSErrorFields, VideoUnusable, OSError): ...
class VideoNotFound(VideoNotOpened, FileNotFoundError): ...
class VideoAccessDenied(VideoNotOpened, PermissionError): ...
class VideoIsADirectory(VideoNotOpened, IsADirectoryError): ...
class ResultNotWritten(_OSErrorFields, OSError): ...
class Cancelled(Error): ...

class ResultDamaged(Error, ValueError):
    line: int | None
    def __init__(self, subject: str, reason: str, line: int | None = None) -> None: ...

class ResultNotRead(_OSErrorFields, OSError): ...
class ResultNotFound(ResultNotRead, FileNotFoundError): ...

class FrameIterator(Iterator[tuple[int, _RGB]]):
    def __iter__(self) -> FrameIterator: ...
    def __next__(self) -> tuple[int, _RGB]: ...
    def close(self) -> None: ...
    def __enter__(self) -> FrameIterator: ...
    def __exit__(self, *args: object) -> None: ...

class Tables(NamedTuple):
    shots: Any
    scenes: Any | None
    pairs: Any | None
    candidates: Any | None

class Analysis:
    def __init__(self, fields: Any, run: Any = None) -> None: ...
    @property
    def video_path(self) -> str | None: ...
    @property
    def result_base(self) -> str | None: ...
    @property
    def frame_rate(self) -> float | None: ...
    @property
    def frame_rate_fraction(self) -> Fraction | None: ...
    @property
    def frame_count(self) -> int: ...
    @property
    def shots(self) -> list[Shot]: ...
    @property
    def table_merges_last_shots(self) -> bool: ...
    @property
    def scenes(self) -> list[Scene] | None: ...
    @property
    def pairs(self) -> _Columns | None: ...
    @property
    def curve(self) -> _Columns | None: ...
    @property
    def candidate_curve(self) -> _Columns | None: ...
    @property
    def cuts(self) -> list[int] | None: ...
    @property
    def flashes(self) -> list[int] | None: ...
    @property
    def candidates(self) -> list[Candidate] | None: ...
    @property
    def shot_keyframes(self) -> bool: ...
    @property
    def scene_keyframes(self) -> bool: ...
    @property
    def shot_keyframe_images(self) -> list[tuple[str | None, ...]] | None: ...
    @property
    def scene_keyframe_images(self) -> list[tuple[str | None, ...]] | None: ...
    def write(
        self,
        base: _Path | None = None,
        *,
        report_page: bool = False,
        statistics: bool = False,
        progress: Callable[[Progress], object] | None = None,
        cancel: _CancelEvent | None = None,
    ) -> None: ...
    def keyframe_arrays(self, size: tuple[int, int] | None = None) -> FrameIterator: ...
    def to_pandas(self) -> Tables: ...

def analyse(
    path: _Path,
    shot_keyframes: bool = False,
    scene_keyframes: bool = False,
    progress: Callable[[Progress], object] | None = None,
    cancel: _CancelEvent | None = None,
) -> Analysis: ...
def load(video_or_base: _Path) -> Analysis: ...
def frames(path: _Path, positions: Iterable[int], size: tuple[int, int] | None = None) -> FrameIterator: ...
@overload
def base_path(video_path: bytes | os.PathLike[bytes]) -> bytes: ...
@overload
def base_path(video_path: str | os.PathLike[str]) -> str: ...
