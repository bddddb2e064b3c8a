"""Analysis.to_pandas: the findings as pandas DataFrames with typed columns."""
from typing import Any, NamedTuple, Optional

import numpy

from ._records import Verdict
from ._times import frame_seconds

_VERDICT_WORDS = [verdict.value for verdict in Verdict]

__all__ = ["Tables", "tables"]


class Tables(NamedTuple):
    """An analysis's tables (pandas DataFrames), None where it holds nothing to
    make one of. Frame numbers are int64 (Int64 where one may be missing),
    measures float32 as analysed, times float64 seconds, each <frame
    column>_seconds the time of that frame.

    shots: index shot (1-based); first_frame, last_frame, keyframe1-3,
    frames, first_frame_seconds, last_frame_seconds.
    scenes: index scene (1-based); first_frame, last_frame, shots,
    keyframe1-5 (Int64, missing for a scene of one shot's three),
    first_frame_seconds, last_frame_seconds.
    pairs: index pair (0-based, the curve's numbering); frame, next_frame,
    the five measures, smoothed_similarity, frame_seconds, next_frame_seconds.
    candidates: pair, first_frame, last_frame (Int64), score, verdict
    (categorical of the Verdict words), confirmed, steady_share,
    ends_likeness (float32, NaN where not measured), decision (string),
    first_frame_seconds, last_frame_seconds."""

    shots: Any
    scenes: Optional[Any]
    pairs: Optional[Any]
    candidates: Optional[Any]


Tables.__module__ = "shotscene"


def _pandas() -> Any:
    try:
        import pandas  # type: ignore[import]
    except ImportError as missing:
        raise ImportError("to_pandas needs pandas, which this Python cannot import: install it "
                          "(python3-pandas on Debian, pandas from pip)", name="pandas") from missing
    return pandas


def _frames(values: Any) -> Any:
    return numpy.asarray(values, dtype=numpy.int64)


def _shots(pandas: Any, analysis: Any) -> Any:
    shots = analysis.shots
    first = _frames([s.first_frame for s in shots])
    last = _frames([s.last_frame for s in shots])
    columns = {"first_frame": first, "last_frame": last}
    for k in range(3):
        columns[f"keyframe{k + 1}"] = _frames([s.keyframes[k] for s in shots])
    columns["frames"] = last - first + 1
    columns["first_frame_seconds"] = frame_seconds(analysis, first)
    columns["last_frame_seconds"] = frame_seconds(analysis, last)
    return pandas.DataFrame(columns, index=pandas.RangeIndex(1, len(shots) + 1, name="shot"))


def _scenes(pandas: Any, analysis: Any) -> Any:
    scenes = analysis.scenes
    first = _frames([s.first_frame for s in scenes])
    last = _frames([s.last_frame for s in scenes])
    shot_starts = _frames([s.first_frame for s in analysis.shots])
    columns = {"first_frame": first, "last_frame": last,
               "shots": _frames([numpy.count_nonzero((shot_starts >= f) & (shot_starts <= l))
                                 for f, l in zip(first, last)])}
    for k in range(5):
        columns[f"keyframe{k + 1}"] = pandas.array(
            [s.keyframes[k] if k < len(s.keyframes) else None for s in scenes], dtype="Int64")
    columns["first_frame_seconds"] = frame_seconds(analysis, first)
    columns["last_frame_seconds"] = frame_seconds(analysis, last)
    return pandas.DataFrame(columns, index=pandas.RangeIndex(1, len(scenes) + 1, name="scene"))


def _pairs(pandas: Any, analysis: Any) -> Any:
    pairs = analysis.pairs
    frame = numpy.arange(1, len(pairs) + 1, dtype=numpy.int64)
    columns = {"frame": frame, "next_frame": frame + 1}
    for name in pairs.dtype.names:
        columns[name] = pairs[name]
    if analysis.curve is not None:
        columns["smoothed_similarity"] = analysis.curve["smoothed_similarity"]
    columns["frame_seconds"] = frame_seconds(analysis, frame)
    columns["next_frame_seconds"] = frame_seconds(analysis, frame + 1)
    return pandas.DataFrame(columns, index=pandas.RangeIndex(0, len(pairs), name="pair"))


def _measured(values: Any) -> Any:
    return numpy.asarray([numpy.nan if v is None else v for v in values], dtype=numpy.float32)


def _candidates(pandas: Any, analysis: Any) -> Any:
    candidates = analysis.candidates
    first = pandas.array([c.first_frame for c in candidates], dtype="Int64")
    last = pandas.array([c.last_frame for c in candidates], dtype="Int64")
    columns = {
        "pair": _frames([c.pair for c in candidates]),
        "first_frame": first,
        "last_frame": last,
        "score": _measured([c.score for c in candidates]),
        "verdict": pandas.Categorical([c.verdict.value for c in candidates], categories=_VERDICT_WORDS),
        "confirmed": numpy.asarray([c.confirmed for c in candidates], dtype=bool),
        "steady_share": _measured([c.steady_share for c in candidates]),
        "ends_likeness": _measured([c.ends_likeness for c in candidates]),
        "decision": pandas.array([c.decision for c in candidates], dtype="string"),
        "first_frame_seconds": frame_seconds(analysis, first.to_numpy(dtype=numpy.float64, na_value=numpy.nan)),
        "last_frame_seconds": frame_seconds(analysis, last.to_numpy(dtype=numpy.float64, na_value=numpy.nan)),
    }
    return pandas.DataFrame(columns)


def tables(analysis: Any) -> Tables:
    pandas = _pandas()
    return Tables(
        shots=_shots(pandas, analysis),
        scenes=_scenes(pandas, analysis) if analysis.scenes is not None else None,
        pairs=_pairs(pandas, analysis) if analysis.pairs is not None else None,
        candidates=_candidates(pandas, analysis) if analysis.candidates is not None else None,
    )
