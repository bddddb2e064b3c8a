"""The batch's catalogue: catalogue.sqlite, one SQLite database (WAL
journal) of every video of the batch with its shots, scenes, transitions
and keyframe images, filled from each video's result files as its job
ends; catalogue.jsonl, one JSON line per video with its shots and scenes;
and catalogue.html, the index page (batch_index_page). Each video's rows
are replaced in one transaction, so that whatever ends the batch, the
database holds every video either as it was or as it is now.

The schema (its version in PRAGMA user_version and in about):
  about(key, value)                  schema_version, made_by
  videos(video_id, path, path_bytes, analysed_as, analysed_bytes, size_bytes, modified,
         frame_count, frame_rate, duration_seconds, outcome, exit_code,
         reason, shots, scenes, transitions_known, report_page, exports,
         shotscene_version, analysed_at, seconds)
  shots(video_id, shot, first_frame, last_frame, keyframe1..3,
        start_seconds, end_seconds, scene)
  scenes(video_id, scene, first_frame, last_frame, first_shot, last_shot,
         keyframe1..5, start_seconds, end_seconds)
  transitions(video_id, kind, first_frame, last_frame, confirmed, verdict,
              score, steady_share, ends_likeness, decision, start_seconds,
              end_seconds)
  keyframes(video_id, kind, number, position, frame, path)
  strips(video_id, jpeg)             the index page's picture of its shots
  passed_over(path, reason)          what the last search did not take
Frame numbers are 1-based as in the result tables; a frame's time is
(frame - 1) / frame_rate, so a span runs from start_seconds to end_seconds
= last_frame / frame_rate."""

import base64
import csv
import datetime
import errno
import io
import json
import os
import sqlite3
import subprocess

from batch_joblog import write_replacing
from batch_rules import base_path

SCHEMA_VERSION = 1
DATABASE = "catalogue.sqlite"
LINES = "catalogue.jsonl"

SCHEMA = """
CREATE TABLE about (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE videos (
  video_id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  path_bytes BLOB NOT NULL,
  analysed_as TEXT,
  analysed_bytes BLOB NOT NULL,
  size_bytes INTEGER,
  modified TEXT,
  frame_count INTEGER,
  frame_rate REAL,
  duration_seconds REAL,
  outcome TEXT NOT NULL CHECK (outcome IN ('completed', 'failed', 'unfinished', 'not run', 'waiting')),
  exit_code TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  shots INTEGER,
  scenes INTEGER,
  transitions_known INTEGER NOT NULL DEFAULT 0,
  report_page TEXT,
  exports TEXT,
  shotscene_version TEXT NOT NULL,
  analysed_at TEXT,
  seconds REAL
);
CREATE TABLE shots (
  video_id INTEGER NOT NULL REFERENCES videos (video_id) ON DELETE CASCADE,
  shot INTEGER NOT NULL,
  first_frame INTEGER NOT NULL,
  last_frame INTEGER NOT NULL,
  keyframe1 INTEGER, keyframe2 INTEGER, keyframe3 INTEGER,
  start_seconds REAL, end_seconds REAL,
  scene INTEGER,
  PRIMARY KEY (video_id, shot)
) WITHOUT ROWID;
CREATE TABLE scenes (
  video_id INTEGER NOT NULL REFERENCES videos (video_id) ON DELETE CASCADE,
  scene INTEGER NOT NULL,
  first_frame INTEGER NOT NULL,
  last_frame INTEGER NOT NULL,
  first_shot INTEGER, last_shot INTEGER,
  keyframe1 INTEGER, keyframe2 INTEGER, keyframe3 INTEGER, keyframe4 INTEGER, keyframe5 INTEGER,
  start_seconds REAL, end_seconds REAL,
  PRIMARY KEY (video_id, scene)
) WITHOUT ROWID;
CREATE TABLE transitions (
  video_id INTEGER NOT NULL REFERENCES videos (video_id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('cut', 'gradual', 'flash')),
  first_frame INTEGER NOT NULL,
  last_frame INTEGER NOT NULL,
  confirmed INTEGER,
  verdict TEXT,
  score REAL, steady_share REAL, ends_likeness REAL,
  decision TEXT,
  start_seconds REAL, end_seconds REAL
);
CREATE TABLE keyframes (
  video_id INTEGER NOT NULL REFERENCES videos (video_id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('shot', 'scene')),
  number INTEGER NOT NULL,
  position INTEGER NOT NULL,
  frame INTEGER,
  path TEXT NOT NULL,
  PRIMARY KEY (video_id, kind, number, position)
) WITHOUT ROWID;
CREATE TABLE strips (
  video_id INTEGER PRIMARY KEY REFERENCES videos (video_id) ON DELETE CASCADE,
  jpeg BLOB NOT NULL
);
CREATE TABLE passed_over (path TEXT PRIMARY KEY, reason TEXT NOT NULL);
CREATE INDEX videos_by_shots ON videos (shots);
CREATE INDEX videos_by_outcome ON videos (outcome);
CREATE INDEX scenes_by_start ON scenes (start_seconds, video_id);
CREATE INDEX transitions_by_video ON transitions (video_id, first_frame);
CREATE INDEX transitions_by_kind ON transitions (kind, verdict, video_id);
"""

# The transitions file of shotscene-report, and the kinds the catalogue takes.
TRANSITIONS_HEADER = ["video", "kind", "first_frame", "last_frame", "confirmed", "verdict", "score",
                      "steady_share", "ends_likeness", "decision"]
TRANSITION_KINDS = ("cut", "gradual", "flash")
# Results put in place together are seconds apart at most; a transitions
# file older than that beside the shot table is another run's.
SAME_RUN_SECONDS = 5.0


class CatalogueError(Exception):
    pass


def text_of(path):
    """A name as text for queries: bytes that are no UTF-8 as \\xNN; the
    exact bytes are kept beside it."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def utc_text(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).isoformat(timespec="milliseconds")


def read_rows(path, width):
    """The rows of a result table of `width` numbers a line; None when it cannot be read."""
    try:
        with open(path, "rb") as table:
            rows = [[int(cell) for cell in line.split()] for line in table if line.strip()]
    except (OSError, ValueError):
        return None
    return rows if all(len(row) == width for row in rows) else None


def number(cell, kind=float):
    return kind(cell) if cell != "" else None


def read_transitions(path, shots_table):
    """The rows of the video's transitions file as the catalogue stores them,
    or None where there is none of this run or it is not in the known form."""
    try:
        if os.stat(path).st_mtime < os.stat(shots_table).st_mtime - SAME_RUN_SECONDS:
            return None
        with open(path, "rb") as stored:
            data = stored.read().decode("utf-8", "surrogateescape")
    except OSError:
        return None
    reader = csv.reader(io.StringIO(data, newline=""))
    if next(reader, None) != TRANSITIONS_HEADER:
        return None
    rows = []
    try:
        for cells in reader:
            if len(cells) != len(TRANSITIONS_HEADER) or cells[1] not in TRANSITION_KINDS:
                continue  # a kind this catalogue does not know yet
            rows.append((cells[1], int(cells[2]), int(cells[3]), number(cells[4], int), cells[5] or None,
                         number(cells[6]), number(cells[7]), number(cells[8]), cells[9] or None))
    except ValueError:
        return None
    return rows


class RateProbe:
    """The frame rate of each video as the analysis reads it, from one
    probe_files process that lives as long as the catalogue."""

    def __init__(self, program):
        self.program = program
        self.process = None

    def rate(self, video):
        try:
            if self.process is None:
                self.process = subprocess.Popen([self.program, "rate"], stdin=subprocess.PIPE,
                                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            self.process.stdin.write(os.fsencode(video) + b"\0")
            self.process.stdin.flush()
            answer = float(self.process.stdout.readline())
        except (OSError, ValueError):
            self.close()
            return None
        return answer if answer > 0 else None

    def close(self):
        if self.process is not None:
            for pipe in (self.process.stdin, self.process.stdout):
                try:
                    pipe.close()
                except OSError:
                    pass
            self.process.wait()
            self.process = None


def seconds_at(frame, rate):
    return (frame - 1) / rate if rate else None


def span_seconds(first, last, rate):
    return (seconds_at(first, rate), last / rate if rate else None)


def outcome_word(exit_cell):
    if exit_cell == "0":
        return "completed"
    if exit_cell == "255":
        return "failed"
    if exit_cell.startswith("unfinished"):
        return "unfinished"
    if exit_cell.startswith("not run"):
        return "not run"
    return "waiting"


class Catalogue:
    """The database in `folder`, made with its schema when new."""

    def __init__(self, folder, version, probe_program):
        self.folder = folder
        self.version = version
        self.rates = RateProbe(probe_program)
        path = os.path.join(folder, DATABASE)
        try:
            # Made under the umask as every result is (SQLite's own default
            # leaves out the group's write); its journal files take its mode.
            # Never through a link planted at its name.
            os.close(os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666))
            self.db = sqlite3.connect(path, timeout=60, isolation_level=None)
            self.db.execute("PRAGMA journal_mode = WAL")
            self.db.execute("PRAGMA foreign_keys = ON")
            self._schema()
        except OSError as error:
            raise CatalogueError("%s: %s" % (path, "a symbolic link, not followed" if error.errno == errno.ELOOP
                                             else error.strerror))
        except sqlite3.Error as error:
            raise CatalogueError("%s: %s" % (path, error))

    def _schema(self):
        found = self.db.execute("PRAGMA user_version").fetchone()[0]
        if found == SCHEMA_VERSION:
            return
        if found > SCHEMA_VERSION:
            raise sqlite3.DatabaseError("schema version %d is newer than this batch's %d" % (found, SCHEMA_VERSION))
        tables = self.db.execute("SELECT count(*) FROM sqlite_master").fetchone()[0]
        if tables:
            raise sqlite3.DatabaseError("not a catalogue of shotscene-batch")
        self.db.execute("BEGIN IMMEDIATE")
        for statement in SCHEMA.split(";"):
            if statement.strip():
                self.db.execute(statement)
        self.db.executemany("INSERT INTO about (key, value) VALUES (?, ?)",
                            [("schema_version", str(SCHEMA_VERSION)), ("made_by", "shotscene-batch " + self.version)])
        self.db.execute("PRAGMA user_version = %d" % SCHEMA_VERSION)
        self.db.execute("COMMIT")

    def close(self):
        self.rates.close()
        self.db.close()

    def exit_cells(self):
        """path_bytes -> the exit code cell each video has now."""
        return {bytes(path): cell for path, cell in self.db.execute("SELECT path_bytes, exit_code FROM videos")}

    def record(self, video, analysed, exit_cell, told, ended_at, seconds, strip=None):
        """Replaces the video's rows with what its results say now, in one transaction."""
        facts = {"path": text_of(video), "path_bytes": os.fsencode(video),
                 "analysed_as": text_of(analysed) if analysed != video else None,
                 "analysed_bytes": os.fsencode(analysed),
                 "outcome": outcome_word(exit_cell), "exit_code": exit_cell,
                 "reason": text_of((told or {}).get("reason", "")),
                 "exports": text_of(told["exports"]) if (told or {}).get("exports") else None,
                 "shotscene_version": self.version,
                 "analysed_at": utc_text(ended_at) if ended_at else None, "seconds": seconds,
                 "size_bytes": None, "modified": None, "frame_count": None, "frame_rate": None,
                 "duration_seconds": None, "shots": None, "scenes": None, "transitions_known": 0,
                 "report_page": None}
        try:
            info = os.stat(video)
            facts["size_bytes"], facts["modified"] = info.st_size, utc_text(info.st_mtime)
        except OSError:
            pass
        details = self._details(analysed, facts) if exit_cell == "0" else None
        self._replace(facts, details, strip)

    def _details(self, analysed, facts):
        base = base_path(analysed)
        shots = read_rows(base + "_shots.txt", 5)
        scenes = read_rows(base + "_scenes.txt", 7)
        if shots is None or scenes is None:
            return None
        rate = self.rates.rate(analysed)
        facts["frame_rate"] = rate
        facts["frame_count"] = shots[-1][1] if shots else 0
        facts["duration_seconds"] = facts["frame_count"] / rate if rate else None
        facts["shots"], facts["scenes"] = len(shots), len(scenes)
        transitions = read_transitions(base + "_transitions.csv", base + "_shots.txt")
        facts["transitions_known"] = int(transitions is not None)
        if os.path.isfile(base + "_report.html"):
            facts["report_page"] = text_of(base + "_report.html")

        # Both tables run in time order: each shot is in the scene that holds its first frame.
        shot_rows = []
        members = {}
        scene = 0
        for n, s in enumerate(shots, 1):
            while scene < len(scenes) and scenes[scene][1] < s[0]:
                scene += 1
            inside = scene + 1 if scene < len(scenes) and scenes[scene][0] <= s[0] else None
            if inside is not None:
                members.setdefault(inside, []).append(n)
            shot_rows.append((n, s[0], s[1], s[2], s[3], s[4]) + span_seconds(s[0], s[1], rate) + (inside,))
        scene_rows = []
        for n, s in enumerate(scenes, 1):
            inside = members.get(n, [None])
            keys = [k if k > 0 else None for k in s[2:7]]
            scene_rows.append((n, s[0], s[1], inside[0], inside[-1], *keys, *span_seconds(s[0], s[1], rate)))
        transition_rows = [row + span_seconds(row[1], row[2], rate) for row in (transitions or [])]
        keyframes = []
        for kind, folder, records, places in (("shot", "_Shot_Keyframes", shots, range(2, 5)),
                                              ("scene", "_Scene_Keyframes", scenes, range(2, 7))):
            if not os.path.isdir(base + folder):
                continue
            for n, record in enumerate(records, 1):
                frames = [record[p] for p in places if record[p] > 0]
                for position, frame in enumerate(frames, 1):
                    image = os.path.join(base + folder, "%s%d_%d.jpg" % (kind, n, position))
                    if os.path.isfile(image):
                        keyframes.append((kind, n, position, frame, text_of(image)))
        return shot_rows, scene_rows, transition_rows, keyframes

    def _replace(self, facts, details, strip):
        columns = list(facts)
        try:
            self.db.execute("BEGIN IMMEDIATE")
            found = self.db.execute("SELECT video_id FROM videos WHERE path_bytes = ?",
                                    (facts["path_bytes"],)).fetchone()
            if found is None:
                # Another path of the same text (a name that is no UTF-8 written out) gives way.
                self.db.execute("DELETE FROM videos WHERE path = ?", (facts["path"],))
                cursor = self.db.execute("INSERT INTO videos (%s) VALUES (%s)" % (
                    ", ".join(columns), ", ".join("?" * len(columns))), [facts[c] for c in columns])
                video_id = cursor.lastrowid
            else:
                video_id = found[0]
                for table in ("shots", "scenes", "transitions", "keyframes", "strips"):
                    self.db.execute("DELETE FROM %s WHERE video_id = ?" % table, (video_id,))
                self.db.execute("UPDATE videos SET %s WHERE video_id = ?" % ", ".join(c + " = ?" for c in columns),
                                [facts[c] for c in columns] + [video_id])
            if details is not None:
                for table, rows in zip(("shots", "scenes", "transitions", "keyframes"), details):
                    if rows:
                        self.db.executemany("INSERT INTO %s VALUES (%s)" % (table, ", ".join("?" * (len(rows[0]) + 1))),
                                            [(video_id,) + tuple(row) for row in rows])
                if strip:
                    self.db.execute("INSERT INTO strips VALUES (?, ?)", (video_id, strip))
            self.db.execute("COMMIT")
        except BaseException:
            if self.db.in_transaction:
                self.db.execute("ROLLBACK")
            raise

    def note_passed_over(self, passed_over):
        """The files the last search passed over, in place of the earlier ones."""
        self.db.execute("BEGIN IMMEDIATE")
        self.db.execute("DELETE FROM passed_over")
        self.db.executemany("INSERT OR REPLACE INTO passed_over VALUES (?, ?)",
                            [(text_of(path), why) for path, why in passed_over])
        self.db.execute("COMMIT")

    def video_lines(self):
        """catalogue.jsonl's text: every video with its shots and scenes, by path."""
        out = []
        shots, scenes = {}, {}
        for video_id, first, last, k1, k2, k3 in self.db.execute(
                "SELECT video_id, first_frame, last_frame, keyframe1, keyframe2, keyframe3 FROM shots "
                "ORDER BY video_id, shot"):
            shots.setdefault(video_id, []).append({"first_frame": first, "last_frame": last, "keyframes": [k1, k2, k3]})
        for row in self.db.execute("SELECT video_id, first_frame, last_frame, keyframe1, keyframe2, keyframe3, "
                                   "keyframe4, keyframe5 FROM scenes ORDER BY video_id, scene"):
            scenes.setdefault(row[0], []).append({"first_frame": row[1], "last_frame": row[2],
                                                  "keyframes": [k for k in row[3:] if k is not None]})
        fields = ("path", "analysed_as", "size_bytes", "modified", "frame_count", "frame_rate", "duration_seconds",
                  "outcome", "exit_code", "reason", "report_page", "exports", "shotscene_version", "analysed_at")
        for row in self.db.execute("SELECT video_id, %s FROM videos ORDER BY path" % ", ".join(fields)):
            line = dict(zip(fields, row[1:]))
            line["shots"] = shots.get(row[0], [])
            line["scenes"] = scenes.get(row[0], [])
            out.append(json.dumps(line, ensure_ascii=False, separators=(",", ":")))
        return "".join(line + "\n" for line in out).encode("utf-8", "surrogateescape")

    def write_lines(self):
        write_replacing(os.path.join(self.folder, LINES), self.video_lines())


def strip_of(told):
    """The strip picture a job sent, as bytes, or None."""
    text = (told or {}).get("strip")
    if not text:
        return None
    try:
        return base64.b64decode(text, validate=True)
    except ValueError:
        return None
