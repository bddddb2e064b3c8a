"""shotscene.FrameIterator: frames as NumPy arrays, read through the library."""
from types import TracebackType
from typing import Optional, Tuple, Type

from . import _shotscene
from ._records import RGB

__all__ = ["FrameIterator"]


class FrameIterator:
    """The frames asked for, as (frame number, numpy.ndarray) pairs in frame
    order, each once: RGB uint8 arrays of height x width x 3, one decoded at a
    time. Made by shotscene.frames and Analysis.keyframe_arrays. close(), or
    leaving a with block, lets the video go before the last frame."""

    __slots__ = ("_reader",)

    def __init__(self, reader: _shotscene.FrameReader) -> None:
        self._reader = reader

    def __iter__(self) -> "FrameIterator":
        return self

    def __next__(self) -> Tuple[int, RGB]:
        return next(self._reader)

    def close(self) -> None:
        """Lets the video go; the iterator then gives no more frames."""
        self._reader.close()

    def __enter__(self) -> "FrameIterator":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()


FrameIterator.__module__ = "shotscene"
