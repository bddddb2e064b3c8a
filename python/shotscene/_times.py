"""When each frame is shown, in seconds: the one place every table takes its
times from."""
from typing import Any

import numpy

__all__ = ["frame_seconds"]


def frame_seconds(analysis: Any, frame_numbers: Any) -> Any:
    """The times of the 1-based frames (a NumPy array of them) as float64
    seconds from the first frame; NaN throughout when the analysis knows no
    rate. Until the frames' own times are known, a frame's time is its
    position over the exact rate (or the reader's, when the stream states none)."""
    positions = numpy.asarray(frame_numbers, dtype=numpy.float64) - 1
    exact = analysis.frame_rate_fraction
    if exact is not None:
        return positions * exact.denominator / exact.numerator
    if analysis.frame_rate is None:
        return numpy.full(positions.shape, numpy.nan)
    return positions / float(analysis.frame_rate)
