"""When each frame is shown, in seconds: the one place every table takes its
times from."""
from typing import Any

import numpy

__all__ = ["frame_seconds"]


def frame_seconds(analysis: Any, frame_numbers: Any) -> Any:
    """The times of the 1-based frames (a NumPy array of them, NaN for a frame
    not known) as float64 seconds from the first frame's presentation time:
    each frame's own time where the analysis holds them, NaN where it holds
    no times."""
    numbers = numpy.asarray(frame_numbers, dtype=numpy.float64)
    seconds = numpy.full(numbers.shape, numpy.nan)
    if analysis.frame_times is None:
        return seconds
    known = ~numpy.isnan(numbers)
    seconds[known] = analysis.frame_times[numbers[known].astype(numpy.int64) - 1]
    return seconds
