import enum
import os
from dataclasses import dataclass
from fractions import Fraction
from types import TracebackType
from typing import Any, Callable, Iterable, NamedTuple, Protocol, TypeVar, overload

from . import _shotscene

import numpy
import numpy.typing

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_RGB = numpy.typing.NDArray[numpy.uint8]
_Columns = numpy.typing.NDArray[numpy.void]

__version__: str

_W = TypeVar("_W", bound=_Word)

class _Word(str, enum.Enum):
    def __new__(cls: type[_W], value: str) -> _W: ...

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
    MAKING_THUMBNAILS = "making-thumbnails"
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

class CancelEvent(Protocol):
    def is_set(self) -> bool: ...

class Error(RuntimeError):
    subject: str
    reason: str
    def __init__(self, subject: str, reason: str) -> None: ...

class _OSErrorFields(Error, OSError):
    def __init__(self, subject: str, reason: str, errno: int | None = None) -> None: ...

class VideoUnusable(Error): ...
class VideoNotOpened(_OSErrorFields, VideoUnusable): ...
class VideoNotFound(VideoNotOpened, FileNotFoundError): ...
class VideoAccessDenied(VideoNotOpened, PermissionError): ...
class VideoIsADirectory(VideoNotOpened, IsADirectoryError): ...
class ResultNotWritten(_OSErrorFields): ...
class Cancelled(Error): ...

class ResultDamaged(Error, ValueError):
    line: int | None
    def __init__(self, subject: str, reason: str, line: int | None = None) -> None: ...

class ResultNotRead(_OSErrorFields): ...
class ResultNotFound(ResultNotRead, FileNotFoundError): ...

class FrameIterator:
    def __init__(self, reader: _shotscene.FrameReader) -> None: ...
    def __iter__(self) -> FrameIterator: ...
    def __next__(self) -> tuple[int, _RGB]: ...
    def close(self) -> None: ...
    def __enter__(self) -> FrameIterator: ...
    def __exit__(
        self, kind: type[BaseException] | None, error: BaseException | None, trace: TracebackType | None
    ) -> None: ...

class Tables(NamedTuple):
    shots: Any
    scenes: Any | None
    pairs: Any | None
    candidates: Any | None

@dataclass(frozen=True, eq=False, repr=False)
class Analysis:
    video_path: str | None
    result_base: str | None
    frame_rate: float | None
    frame_rate_fraction: Fraction | None
    frame_count: int
    frame_times: numpy.typing.NDArray[numpy.float64] | None
    nominal_rate: Fraction | None
    start_timecode: str | None
    start_timecode_frames: int | None
    shots: list[Shot]
    table_merges_last_shots: bool
    scenes: list[Scene] | None
    pairs: _Columns | None
    curve: _Columns | None
    candidate_curve: _Columns | None
    cuts: list[int] | None
    flashes: list[int] | None
    candidates: list[Candidate] | None
    shot_keyframes: bool
    scene_keyframes: bool
    shot_keyframe_images: list[tuple[str | None, ...]] | None
    scene_keyframe_images: list[tuple[str | None, ...]] | None
    run: _shotscene.Run | None = ...
    def frame_seconds(self, frame: int) -> float: ...
    def write(
        self,
        base: _Path | None = None,
        *,
        report_page: bool = False,
        statistics: bool = False,
        transitions: bool = False,
        progress: Callable[[Progress], object] | None = None,
        cancel: CancelEvent | None = None,
    ) -> None: ...
    def keyframe_arrays(self, size: tuple[int, int] | None = None) -> FrameIterator: ...
    def to_pandas(self) -> Tables: ...

def analyse(
    path: _Path,
    shot_keyframes: bool = False,
    scene_keyframes: bool = False,
    progress: Callable[[Progress], object] | None = None,
    cancel: CancelEvent | None = None,
) -> Analysis: ...
def load(video_or_base: _Path, *, times: bool = False) -> Analysis: ...
def frames(path: _Path, positions: Iterable[int], size: tuple[int, int] | None = None) -> FrameIterator: ...
@overload
def base_path(video_path: bytes | os.PathLike[bytes]) -> bytes: ...
@overload
def base_path(video_path: str | os.PathLike[str]) -> str: ...
