"""The package's records and its fixed words."""
import enum
from typing import NamedTuple, Optional, Protocol, Tuple

import numpy
import numpy.typing

__all__ = ["Candidate", "CancelEvent", "Columns", "KEPT_VERDICTS", "Phase", "Progress", "RGB", "Scene", "Shot", "Times",
           "Verdict"]

# A NumPy structured array of named float32 columns, one row per entry.
Columns = numpy.typing.NDArray[numpy.void]
# A frame: height x width x 3 bytes, red, green, blue.
RGB = numpy.typing.NDArray[numpy.uint8]
# Seconds, one entry a frame.
Times = numpy.typing.NDArray[numpy.float64]


class CancelEvent(Protocol):
    """What stops a run once set: a threading.Event, or anything with is_set()."""

    def is_set(self) -> bool: ...


class _Word(str, enum.Enum):
    """A fixed word: equal to its text, and shown as it."""

    def __str__(self) -> str:
        return str(self.value)

    def __format__(self, format_spec: str) -> str:
        return format(str(self.value), format_spec)


class Verdict(_Word):
    """What the transition check made of a gradual candidate. The values are
    the words of the report page and of the statistics file."""

    GRADUAL_CHANGE = "gradual-change"
    """Confirmed: a steady brightness change between unlike ends."""
    WIPE = "wipe"
    """Confirmed: a line sweeps across between unlike ends."""
    ENDS_UNREADABLE = "ends-unreadable"
    """Kept: an end frame cannot be read."""
    NO_STEADY_CHANGE = "no-steady-change"
    """Rejected: no steady change, and too weak to be a wipe."""
    NO_SWEEPING_LINE = "no-sweeping-line"
    """Rejected: no steady change, and no line sweeps across."""
    ALIKE_ENDS = "alike-ends"
    """Rejected: the frames at its two ends are alike."""
    BESIDE_ABRUPT_CUT = "beside-abrupt-cut"
    """Rejected: left to the abrupt cut beside it."""


# The verdicts that keep a candidate as a shot boundary.
KEPT_VERDICTS = frozenset({Verdict.GRADUAL_CHANGE, Verdict.WIPE, Verdict.ENDS_UNREADABLE})


class Phase(_Word):
    """Where a run is. The phases come in this order; a run may skip some."""

    OPENING = "opening"
    """The video is being probed."""
    READING_FRAMES = "reading-frames"
    """It is usable: its frames are decoded and measured."""
    CHECKING_TRANSITIONS = "checking-transitions"
    """The gradual candidates are checked against the video."""
    GROUPING_SCENES = "grouping-scenes"
    """The shots are grouped into scenes."""
    WRITING_IMAGES = "writing-images"
    """Keyframe images are encoded."""
    MAKING_THUMBNAILS = "making-thumbnails"
    """The report page's thumbnails are taken from the video."""
    FINISHED = "finished"
    """The call has done its work."""


class Shot(NamedTuple):
    """One shot: its first and last frame (1-based, inclusive) and three
    keyframes at its quarter points; a row of the shot table."""

    first_frame: int
    last_frame: int
    keyframes: Tuple[int, int, int]


class Scene(NamedTuple):
    """One scene: its first and last frame and its representative keyframes,
    five in time order, or the three of its shot for a scene of one shot."""

    first_frame: int
    last_frame: int
    keyframes: Tuple[int, ...]


class Candidate(NamedTuple):
    """One gradual-transition candidate of the curve and what the check made
    of it. In an analysis read back by load, only pair, verdict and confirmed
    are known (the statistics file holds no more); the rest is None."""

    pair: int
    """The curve entry of its centre (0-based: entry i joins frames i + 1 and i + 2)."""
    first_frame: Optional[int]
    """Its window's first frame; a confirmed one's as the check left it."""
    last_frame: Optional[int]
    score: Optional[float]
    """Its transition score on the curve before the check."""
    verdict: Verdict
    confirmed: bool
    """It stays a shot boundary."""
    steady_share: Optional[float]
    """The share of sampled pixels that change steadily; None: not measured."""
    ends_likeness: Optional[float]
    """The likeness of the frames at the window's ends; None: not measured."""
    decision: Optional[str]
    """What decided it, figures against thresholds, as the report page says it."""


class Progress(NamedTuple):
    """How far a call has come."""

    phase: Phase
    frames_done: int
    """Frames decoded so far."""
    frames_total: int
    """The container's count until the decode ends, then the frames it gave; 0: unknown."""
    total_final: bool
    """frames_total is the decode's own count, no longer an estimate."""
    images_done: int
    """Keyframe images written (or found unreadable)."""
    images_total: int


for _public in (Verdict, Phase, Shot, Scene, Candidate, Progress):
    _public.__module__ = "shotscene"
