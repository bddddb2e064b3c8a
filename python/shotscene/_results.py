"""shotscene.load: the result files of an earlier run read back into an
Analysis, each file checked against the layout shotscene writes."""
import csv
import errno
import io
import os
import re
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy

from . import _shotscene
from ._analysis import Analysis, timing_fields
from ._errors import ResultDamaged, ResultNotFound, result_not_read
from ._paths import PathArgument, path_bytes
from ._records import KEPT_VERDICTS, Candidate, Scene, Shot, Verdict

__all__ = ["load"]

# Numbers as shotscene writes them: ASCII digits only.
_SHOT_ROW = re.compile(r"(\d+) (\d+) (\d+) (\d+) (\d+)", re.ASCII)
_SCENE_ROW = re.compile(r"(\d+) (\d+) (\d+) (\d+) (\d+) (\d+) (\d+)", re.ASCII)
_TIME = r"\d{2,}:\d{2}:\d{2}\.\d{3}"
_TIMELINE_SPAN = re.compile(f"{_TIME} --> {_TIME}", re.ASCII)
_WHOLE = re.compile(r"\d+", re.ASCII)

_PAIR_COLUMNS = ("hist_correlation", "hist_bhatt_similarity", "match_ratio_earlier", "match_ratio_later",
                 "similarity")
_STATISTICS_HEADER = ["video", "frame", "next_frame", *_PAIR_COLUMNS, "smoothed_similarity", "verdict"]
_TRANSITIONS_HEADER = ["video", "kind", "first_frame", "last_frame", "confirmed", "verdict", "score", "steady_share",
                       "ends_likeness", "decision"]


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
            raise ResultDamaged(path, f"expected its label, {label} and a number", line + 2)
        line += 4
    return len(blocks)


def _csv_rows(path: str, text: str, header: List[str]) -> List[Tuple[int, List[str]]]:
    """The rows after the header, each with the line it ends on, of a CSV file
    written row by row (quoted fields may hold commas)."""
    if not text:
        raise ResultDamaged(path, "is empty")
    if not text.endswith("\n"):
        raise ResultDamaged(path, "its last line is cut short", _last_line(text))
    reader = csv.reader(io.StringIO(text, newline=""))
    rows = []
    for row in reader:
        rows.append((reader.line_num, row))
    if rows[0][1] != header:
        raise ResultDamaged(path, "expected the header " + ",".join(header), 1)
    for line, row in rows[1:]:
        if len(row) != len(header):
            raise ResultDamaged(path, f"expected {len(header)} fields", line)
    return rows[1:]


def _float32(value: str) -> float:
    # Each written as the shortest text that reads back as the very float32.
    return float(numpy.float32(value))


def _verdict(path: str, word: str, line: int) -> Verdict:
    try:
        return Verdict(word)
    except ValueError:
        raise ResultDamaged(path, f"no such verdict: {word!r}", line) from None


class _Statistics:
    def __init__(self) -> None:
        self.pairs: Any = None
        self.curve: Any = None
        self.candidates: List[Candidate] = []


def _statistics(path: str, text: str, frame_count: int) -> _Statistics:
    found = _Statistics()
    rows = _csv_rows(path, text, _STATISTICS_HEADER)
    if len(rows) != frame_count - 1:
        raise ResultDamaged(path, f"holds {len(rows)} pairs of frames where the shots span {frame_count} frames")
    pairs = numpy.zeros(len(rows), dtype=[(name, "<f4") for name in _PAIR_COLUMNS])
    curve = numpy.zeros(len(rows), dtype=[("smoothed_similarity", "<f4")])
    for i, (line, row) in enumerate(rows):
        if row[1:3] != [str(i + 1), str(i + 2)]:
            raise ResultDamaged(path, f"expected the pair of frames {i + 1} and {i + 2}", line)
        try:
            for name, value in zip(_PAIR_COLUMNS, row[3:8]):
                pairs[name][i] = numpy.float32(value)
            curve["smoothed_similarity"][i] = numpy.float32(row[8])
        except ValueError:
            raise ResultDamaged(path, "expected six numbers after the frames", line) from None
        if row[9]:
            verdict = _verdict(path, row[9], line)
            found.candidates.append(Candidate(i, None, None, None, verdict, verdict in KEPT_VERDICTS,
                                              None, None, None))
    found.pairs = pairs
    found.curve = curve
    return found


class _Transitions:
    def __init__(self) -> None:
        self.cuts: List[int] = []
        self.flashes: List[int] = []
        # Each gradual row: its line and the candidate it tells, but for its pair.
        self.gradual: List[Tuple[int, Candidate]] = []


def _transitions(path: str, text: str, frame_count: int) -> _Transitions:
    found = _Transitions()
    before = (0, 0)
    for line, row in _csv_rows(path, text, _TRANSITIONS_HEADER):
        kind, first_text, last_text = row[1:4]
        if not (_WHOLE.fullmatch(first_text) and _WHOLE.fullmatch(last_text)):
            raise ResultDamaged(path, "expected its first and last frame as whole numbers", line)
        first, last = int(first_text), int(last_text)
        if not 1 <= first <= last <= frame_count or (first, last) < before:
            raise ResultDamaged(path, f"frames {first} to {last} are not the next within 1 to {frame_count}", line)
        before = (first, last)
        if kind == "cut" and last == first + 1:
            found.cuts.append(first)
        elif kind == "flash" and last == first:
            found.flashes.append(first)
        elif kind == "gradual":
            verdict = _verdict(path, row[5], line)
            if row[4] != ("1" if verdict in KEPT_VERDICTS else "0"):
                raise ResultDamaged(path, f"a {verdict.value} candidate is confirmed {row[4]!r}", line)
            try:
                figures = [_float32(row[6])] + [_float32(cell) if cell else None for cell in row[7:9]]
            except ValueError:
                raise ResultDamaged(path, "expected a score and the figures measured as numbers", line) from None
            found.gradual.append((line, Candidate(-1, first, last, figures[0], verdict, verdict in KEPT_VERDICTS,
                                                  figures[1], figures[2], row[9])))
        else:
            raise ResultDamaged(path, f"no such row: a {kind!r} from frame {first} to {last}", line)
    return found


def _told_candidates(path: str, candidates: List[Candidate], gradual: List[Tuple[int, Candidate]]) -> List[Candidate]:
    """The statistics file's candidates with what the transitions file tells of
    each: the one gradual row of its verdict whose window holds its pair."""
    told = []
    rows = list(gradual)
    for candidate in candidates:
        fits = [i for i, (_, row) in enumerate(rows) if row.verdict is candidate.verdict and
                row.first_frame is not None and row.last_frame is not None and
                row.first_frame <= candidate.pair + 1 and candidate.pair + 2 <= row.last_frame]
        if len(fits) != 1:
            raise ResultDamaged(path, f"{len(fits)} gradual rows where the statistics file has one "
                                      f"{candidate.verdict.value} candidate at frames {candidate.pair + 1} and "
                                      f"{candidate.pair + 2}")
        _, row = rows.pop(fits[0])
        told.append(row._replace(pair=candidate.pair))
    if rows:
        raise ResultDamaged(path, "a gradual row the statistics file has no candidate for", rows[0][0])
    return told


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


def load(video_or_base: PathArgument, *, times: bool = False) -> Analysis:
    """The results of an earlier run, read back from its files under the
    video's base path (or the base path itself): the shot table, and where
    present the shot timeline, the scene table and timeline, the statistics
    file (<base>_stats.csv: pairs, the curve's smoothed_similarity and each
    candidate's pair and verdict), the transitions file
    (<base>_transitions.csv: cuts, flashes and, with the statistics, the rest
    of each candidate) and the keyframe image folders. Returns an Analysis
    whose fields the files do not hold are None; it can give its keyframes'
    frames (from the video, when given one) and its tables, not write.

    With times=True, the frame rate, each frame's time and the start
    timecode are read from the video, which must then be given (its packets
    are read, not its pictures), as analyse tells them.

    Raises ResultNotFound (a FileNotFoundError) without a shot table,
    ResultNotRead (an OSError) for a file the system would not read, and
    ResultDamaged (a ValueError) for a file that does not read as shotscene
    writes it, naming the file and the line; with times=True, VideoUnusable
    and its OSError kinds as analyse raises them, and ValueError for a base
    path."""
    video_path, base = _paths_of(video_or_base)
    shots_name = base + "_shots.txt"
    shot_text = _read_text(shots_name)
    if shot_text is None:
        raise ResultNotFound(shots_name, os.strerror(errno.ENOENT), errno.ENOENT)
    shots = _shot_table(shots_name, shot_text)
    frame_count = shots[-1].last_frame

    fields: Dict[str, Any] = dict(video_path=video_path, result_base=base, frame_rate=None, frame_rate_fraction=None,
                                  frame_count=frame_count, frame_times=None, nominal_rate=None, start_timecode=None,
                                  start_timecode_frames=None, shots=shots, table_merges_last_shots=False,
                                  scenes=None, pairs=None, curve=None, candidate_curve=None, cuts=None,
                                  flashes=None, candidates=None)
    if times:
        if video_path is None:
            raise ValueError(f"times=True reads the video, and {video_or_base!r} is a base path: give the video")
        fields.update(timing_fields(_shotscene.read_timing(path_bytes(video_path), frame_count)))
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
    transitions_name = base + "_transitions.csv"
    transitions_text = _read_text(transitions_name)
    if transitions_text is not None:
        transitions = _transitions(transitions_name, transitions_text, frame_count)
        fields.update(cuts=transitions.cuts, flashes=transitions.flashes)
        if fields["candidates"] is not None:
            fields["candidates"] = _told_candidates(transitions_name, fields["candidates"], transitions.gradual)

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
