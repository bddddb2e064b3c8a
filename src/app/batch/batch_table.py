"""The batch's table: one row per video (its path, the exit code of its
shotscene run or why it has none, its shots and scenes, the seconds its
job took, and with a results folder the path it was analysed as), printed
for a person and written as TSV under a name that is no other batch's."""

import itertools
import os

from batch_joblog import finished, write_new, write_replacing
from batch_rules import JOB_COMPLETED, JOB_REFUSED, SHOTSCENE_REFUSED, base_path, shown

HEADER = ["video", "exit code", "shots", "scenes", "seconds"]
TSV_HEADER = ["video", "exit_code", "shots", "scenes", "seconds"]
ANALYSED_AS = "analysed as"
TSV_ANALYSED_AS = "analysed_as"
DEFAULT_NAME = "shotscene-batch.tsv"


def table_rows(path):
    try:
        with open(path, "rb") as table:
            return str(sum(1 for line in table if line.strip()))
    except OSError:
        return "-"


def started_jobs(to_run, known):
    """The jobs that began: those known to have begun and every job before
    them, as parallel starts its jobs in order."""
    last = max((position for position, seq in enumerate(to_run) if seq in known), default=-1)
    return set(to_run[:last + 1]) | set(known)


def exit_text(job, held, started, interrupted):
    if held is not None:
        return held
    if job is None:
        if not started:
            return "-"  # no job yet
        # Started and never ended with a verdict: killed with the batch, or lost.
        return "unfinished: stopped" if interrupted else "unfinished: no verdict"
    if job["signal"] != 0:
        return "unfinished: signal %d" % job["signal"]
    if not finished(job):
        # No answer from shotscene: a host lost, or the job could not start.
        return "unfinished: %d" % job["exit"]
    return str(SHOTSCENE_REFUSED if job["exit"] == JOB_REFUSED else job["exit"])


def result_row(video, analysed, job, held, started, interrupted):
    """The row of one video; `analysed` is the path its results are named
    from (the video itself, or its link under the results folder)."""
    shots = scenes = seconds = "-"
    if held is None and job is not None:
        seconds = "%.1f" % job["seconds"]
        if job["exit"] == JOB_COMPLETED and job["signal"] == 0:
            base = base_path(analysed)
            shots, scenes = table_rows(base + "_shots.txt"), table_rows(base + "_scenes.txt")
    return [video, exit_text(job, held, started, interrupted), shots, scenes, seconds]


def printed(rows, with_analysed):
    header = HEADER + ([ANALYSED_AS] if with_analysed else [])
    shown_rows = [[shown(cell) for cell in row] for row in [header] + rows]
    widths = [max(len(row[c]) for row in shown_rows) for c in range(len(header))]
    lines = []
    for row in shown_rows:
        cells = [row[0].ljust(widths[0])] + [row[c].rjust(widths[c]) for c in range(1, 5)]
        cells += [row[c].ljust(widths[c]) for c in range(5, len(row))]
        lines.append("  ".join(cells).rstrip())
    return "\n".join(lines) + "\n"


def tsv_data(rows, with_analysed):
    header = TSV_HEADER + ([TSV_ANALYSED_AS] if with_analysed else [])
    # A tab or a line end inside a name would break the columns; the rest of
    # a name is kept byte for byte, whatever its encoding.
    lines = [b"\t".join(os.fsencode(cell).replace(b"\t", b" ").replace(b"\n", b" ") for cell in row)
             for row in [header] + rows]
    return b"".join(line + b"\n" for line in lines)


def numbered(name):
    """name, then name-2, name-3 ... before its suffix."""
    stem, suffix = os.path.splitext(name)
    yield name
    for number in itertools.count(2):
        yield "%s-%d%s" % (stem, number, suffix)


def write_table(data, asked, joblog):
    """Writes the table and returns its name and, when the name is not the
    usual one, why. A table asked for by name is replaced, as is the table
    of the same job log; a batch without either never replaces another's."""
    if asked is not None:
        write_replacing(asked, data)
        return asked, None
    if joblog is not None:
        write_replacing(joblog + ".tsv", data)
        return joblog + ".tsv", None
    names = numbered(DEFAULT_NAME)
    written = write_new(names, data)
    taken = list(itertools.takewhile(lambda name: name != written, numbered(DEFAULT_NAME)))
    note = None
    if taken:
        note = "%s %s an earlier batch's, left as %s" % (
            " to ".join(dict.fromkeys([taken[0], taken[-1]])), "is" if len(taken) == 1 else "are each",
            "it is" if len(taken) == 1 else "they are")
    return written, note
