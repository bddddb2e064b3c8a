"""shotscene.load: the result files of an earlier run read back into an
Analysis, each file checked against the layout shotscene writes."""
import csv
import errno
import os
import re
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy

from . import _shotscene
from ._analysis import Analysis
from ._errors import ResultDamaged, ResultNotFound, result_not_read
from ._paths import PathArgument, path_bytes
from ._records import KEPT_VERDICTS, Candidate, Scene, Shot, Verdict

__all__ = ["load"]

_SHOT_ROW = re.compile(r"(\d+) (\d+) (\d+) (\d+) (\d+)")
_SCENE_ROW = re.compile(r"(\d+) (\d+) (\d+) (\d+) (\d+) (\d+) (\d+)")
_TIME = r"\d{2,}:\d{2}:\d{2}\.\d{3}"
_TIMELINE_SPAN = re.compile(f"{_TIME} --> {_TIME}")

_PAIR_COLUMNS = ("hist_correlation", "hist_bhatt_similarity", "match_ratio_earlier", "match_ratio_later",
                 "similarity")
_STATISTICS_HEADER = ["video", "frame", "next_frame", *_PAIR_COLUMNS, "smoothed_similarity", "verdict"]


def _read_text(path: str) -> Optional[str]:
    """The file's text, None when it is not there."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    except OSError as error:
        raise result_not_read(path, error) from error
    return data.decode("utf-8", "surrogateescape")


def _last_line(text: str) -> int:
    """The number of the file's last line that holds anything."""
    return text.rstrip("\n").count("\n") + 1


def _lines(path: str, text: str, ends_with_newline: bool) -> List[str]:
    """The file's lines; a file written line by line ends with a line end."""
    if not text:
        raise ResultDamaged(path, "is empty")
    if text.endswith("\n"):
        text = text[:-1]
    elif ends_with_newline:
        raise ResultDamaged(path, "its last line is cut short", _last_line(text))
    return text.split("\n")


def _follow_each_other(path: str, spans: Sequence[Tuple[int, int]], what: str) -> None:
    """Spans from frame 1 on, each beginning where the one before it ended."""
    expected = 1
    for line, (first, last) in enumerate(spans, 1):
        if first != expected:
            raise ResultDamaged(path, f"the {what} begins at frame {first}, not at {expected}", line)
        if last < first:
            raise ResultDamaged(path, f"the {what} ends at frame {last}, before its first frame {first}", line)
        expected = last + 1


def _shot_table(path: str, text: str) -> List[Shot]:
    shots = []
    for line, row in enumerate(_lines(path, text, ends_with_newline=True), 1):
        matched = _SHOT_ROW.fullmatch(row)
        if matched is None:
            raise ResultDamaged(path, "expected five whole numbers: first frame, last frame, three keyframes", line)
        first, last, *keyframes = (int(n) for n in matched.groups())
        shots.append(Shot(first, last, (keyframes[0], keyframes[1], keyframes[2])))
    _follow_each_other(path, [(s.first_frame, s.last_frame) for s in shots], "shot")
    return shots


def _scene_table(path: str, text: str, frame_count: int) -> List[Scene]:
    scenes = []
    rows = _lines(path, text, ends_with_newline=False)
    for line, row in enumerate(rows, 1):
        matched = _SCENE_ROW.fullmatch(row)
        if matched is None:
            raise ResultDamaged(path, "expected seven whole numbers: first frame, last frame, five keyframes", line)
        first, last, *keyframes = (int(n) for n in matched.groups())
        # A scene of one shot keeps that shot's three keyframes; the table writes 0 0 after them.
        if keyframes[3:] == [0, 0]:
            keyframes = keyframes[:3]
        scenes.append(Scene(first, last, tuple(keyframes)))
    _follow_each_other(path, [(s.first_frame, s.last_frame) for s in scenes], "scene")
    if scenes[-1].last_frame != frame_count:
        raise ResultDamaged(path, f"the scenes end at frame {scenes[-1].last_frame}, the shots at {frame_count}",
                            len(rows))
    return scenes


def _timeline_spans(path: str, text: str, label: str) -> int:
    """The number of blocks of a subtitle timeline, each checked."""
    if not text.endswith("\n\n"):
        raise ResultDamaged(path, "its last block is cut short", _last_line(text))
    blocks = text[:-2].split("\n\n") if text else []
    line = 1
    for number, block in enumerate(blocks, 1):
        lines = block.split("\n")
        if len(lines) != 3 or lines[0] != str(number):
            raise ResultDamaged(path, f"expected block {number}: its number, its times and its label", line)
        if _TIMELINE_SPAN.fullmatch(lines[1]) is None:
            raise ResultDamaged(path, "expected the times HH:MM:SS.mmm --> HH:MM:SS.mmm", line + 1)
        if not lines[2].startswith(label):
            raise ResultDamaged(path, f"expected the label {label}{number}", line + 2)
        line += 4
    return len(blocks)


class _Statistics:
    def __init__(self) -> None:
        self.pairs: Any = None
        self.curve: Any = None
        self.candidates: List[Candidate] = []


def _statistics(path: str, text: str, frame_count: int) -> _Statistics:
    found = _Statistics()
    rows = list(csv.reader(_lines(path, text, ends_with_newline=True)))
    if rows[0] != _STATISTICS_HEADER:
        raise ResultDamaged(path, "expected the header " + ",".join(_STATISTICS_HEADER), 1)
    body = rows[1:]
    if len(body) != frame_count - 1:
        raise ResultDamaged(path, f"holds {len(body)} pairs of frames where the shots span {frame_count} frames")
    pairs = numpy.zeros(len(body), dtype=[(name, "<f4") for name in _PAIR_COLUMNS])
    curve = numpy.zeros(len(body), dtype=[("smoothed_similarity", "<f4")])
    for i, row in enumerate(body):
        line = i + 2
        if len(row) != len(_STATISTICS_HEADER):
            raise ResultDamaged(path, f"expected {len(_STATISTICS_HEADER)} fields", line)
        if row[1:3] != [str(i + 1), str(i + 2)]:
            raise ResultDamaged(path, f"expected the pair of frames {i + 1} and {i + 2}", line)
        try:
            # Each written as the shortest text that reads back as the very float32.
            for name, value in zip(_PAIR_COLUMNS, row[3:8]):
                pairs[name][i] = numpy.float32(value)
            curve["smoothed_similarity"][i] = numpy.float32(row[8])
        except ValueError:
            raise ResultDamaged(path, "expected six numbers after the frames", line) from None
        if row[9]:
            try:
                verdict = Verdict(row[9])
            except ValueError:
                raise ResultDamaged(path, f"no such verdict: {row[9]!r}", line) from None
            found.candidates.append(Candidate(i, None, None, None, verdict, verdict in KEPT_VERDICTS,
                                              None, None, None))
    found.pairs = pairs
    found.curve = curve
    return found


def _images(folder: str, names: List[List[str]]) -> Optional[List[Tuple[Optional[str], ...]]]:
    """The paths of the images by name, None where one is not there; None without the folder."""
    if not os.path.isdir(folder):
        return None
    present = set(os.listdir(folder))
    return [tuple(os.path.join(folder, name) if name in present else None for name in row) for row in names]


def _paths_of(video_or_base: PathArgument) -> Tuple[Optional[str], str]:
    """The video (None for a base path) and the base path the results are under."""
    given = os.fsdecode(path_bytes(video_or_base))
    base = os.fsdecode(_shotscene.base_path(os.fsencode(given)))
    # A name with a '.' in it is a video's; one without is a base path, unless it is the video itself.
    is_video = given != base or os.path.isfile(given)
    return (given if is_video else None), base


def load(video_or_base: PathArgument) -> Analysis:
    """The results of an earlier run, read back from its files under the
    video's base path (or the base path itself): the shot table, and where
    present the shot timeline, the scene table and timeline, the statistics
    file (<base>_stats.csv: pairs, the curve's smoothed_similarity and the
    candidates' verdicts) and the keyframe image folders. Returns an Analysis
    whose fields the files do not hold are None; it can give its keyframes'
    frames (from the video, when given one) and its tables, not write.

    Raises ResultNotFound (a FileNotFoundError) without a shot table,
    ResultNotRead (an OSError) for a file the system would not read, and
    ResultDamaged (a ValueError) for a file that does not read as shotscene
    writes it, naming the file and the line."""
    video_path, base = _paths_of(video_or_base)
    shots_name = base + "_shots.txt"
    shot_text = _read_text(shots_name)
    if shot_text is None:
        raise ResultNotFound(shots_name, os.strerror(errno.ENOENT), errno.ENOENT)
    shots = _shot_table(shots_name, shot_text)
    frame_count = shots[-1].last_frame

    fields: Dict[str, Any] = dict(video_path=video_path, result_base=base, frame_rate=None, frame_rate_numerator=0,
                                  frame_rate_denominator=0, frame_count=frame_count, shots=shots,
                                  table_merges_last_shots=False, scenes=None, pairs=None, curve=None,
                                  candidate_curve=None, cuts=None, flashes=None, candidates=None)
    timeline_name = base + "_shots.srt"
    timeline = _read_text(timeline_name)
    if timeline is not None:
        spans = _timeline_spans(timeline_name, timeline, "Shot")
        # The timeline lists every shot; a table whose keyframe could not be read merges the last two.
        if spans not in (len(shots), len(shots) + 1):
            raise ResultDamaged(timeline_name, f"lists {spans} shots where the shot table holds {len(shots)}")
        fields["table_merges_last_shots"] = spans == len(shots) + 1

    scene_name = base + "_scenes.txt"
    scene_text = _read_text(scene_name)
    if scene_text is not None:
        scenes = _scene_table(scene_name, scene_text, frame_count)
        fields["scenes"] = scenes
        scene_timeline_name = scene_name[:-4] + ".srt"
        scene_timeline = _read_text(scene_timeline_name)
        if scene_timeline is not None:
            spans = _timeline_spans(scene_timeline_name, scene_timeline, "Scene")
            if spans != len(scenes):
                raise ResultDamaged(scene_timeline_name, f"lists {spans} scenes where the scene table holds {len(scenes)}")

    statistics_name = base + "_stats.csv"
    statistics_text = _read_text(statistics_name)
    if statistics_text is not None:
        statistics = _statistics(statistics_name, statistics_text, frame_count)
        fields.update(pairs=statistics.pairs, curve=statistics.curve, candidates=statistics.candidates)

    shot_images = _images(base + "_Shot_Keyframes",
                          [[f"shot{n}_{k}.jpg" for k in (1, 2, 3)] for n in range(1, len(shots) + 1)])
    scene_images = None
    if fields["scenes"] is not None:
        scene_images = _images(base + "_Scene_Keyframes",
                               [[f"scene{n}_{k}.jpg" for k in range(1, len(scene.keyframes) + 1)]
                                for n, scene in enumerate(fields["scenes"], 1)])
    fields.update(shot_keyframes=shot_images is not None, scene_keyframes=scene_images is not None,
                  shot_keyframe_images=shot_images, scene_keyframe_images=scene_images)
    return Analysis(**fields)
