"""The batch's table: one row per video (its path, the exit code of its
shotscene run or why it has none, its shots and scenes, the seconds its
job took, with a results folder the path it was analysed as, with exports
how they went, and the reason: the first line the video's run wrote on
standard error), printed for a person and written as TSV under a name
that is no other batch's."""

import itertools
import os

from batch_joblog import finished, write_new, write_replacing
from batch_rules import JOB_COMPLETED, JOB_REFUSED, SHOTSCENE_REFUSED, base_path, shown

HEADER = ["video", "exit code", "shots", "scenes", "seconds"]
TSV_HEADER = ["video", "exit_code", "shots", "scenes", "seconds"]
# Columns after those, each with its TSV name: the last is always there.
ANALYSED_AS = ("analysed as", "analysed_as")
EXPORTS = ("exports", "exports")
REASON = ("reason", "reason")
DEFAULT_NAME = "shotscene-batch.tsv"


def columns(with_analysed, with_exports):
    """The columns after the first five, in order."""
    return [ANALYSED_AS] * with_analysed + [EXPORTS] * with_exports + [REASON]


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
    if job.get("state"):
        # Ended by the scheduler (its time or memory limit, a cancel): its own word.
        return "unfinished: " + job["state"]
    if job["signal"] != 0:
        return "unfinished: signal %d" % job["signal"]
    if not finished(job):
        # No answer from shotscene: a host lost, or the job could not start.
        return "unfinished: %d" % job["exit"]
    return str(SHOTSCENE_REFUSED if job["exit"] == JOB_REFUSED else job["exit"])


def result_row(video, analysed, job, held, started, interrupted, outcome, extra_columns):
    """The row of one video; `analysed` is the path its results are named
    from (the video itself, or its link under the results folder); outcome:
    what its job told of it (its reason, its exports), or None."""
    shots = scenes = seconds = "-"
    if held is None and job is not None:
        seconds = "%.1f" % job["seconds"]
        if job["exit"] == JOB_COMPLETED and job["signal"] == 0 and not job.get("state"):
            base = base_path(analysed)
            shots, scenes = table_rows(base + "_shots.txt"), table_rows(base + "_scenes.txt")
    row = [video, exit_text(job, held, started, interrupted), shots, scenes, seconds]
    told = (outcome or {}) if held is None and job is not None else {}
    cells = {ANALYSED_AS: analysed, EXPORTS: told.get("exports", "-"), REASON: told.get("reason", "")}
    return row + [cells[column] for column in extra_columns]


def printed(rows, extra_columns):
    header = HEADER + [name for name, _ in extra_columns]
    shown_rows = [[shown(cell) for cell in row] for row in [header] + rows]
    widths = [max(len(row[c]) for row in shown_rows) for c in range(len(header))]
    lines = []
    for row in shown_rows:
        cells = [row[0].ljust(widths[0])] + [row[c].rjust(widths[c]) for c in range(1, 5)]
        cells += [row[c].ljust(widths[c]) for c in range(5, len(row))]
        lines.append("  ".join(cells).rstrip())
    return "\n".join(lines) + "\n"


def tsv_data(rows, extra_columns):
    header = TSV_HEADER + [name for _, name in extra_columns]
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


def default_table(joblog, results):
    """Where the table goes unasked: beside the job log, else in the results
    folder, else in the working folder."""
    if joblog is not None:
        return joblog + ".tsv"
    return os.path.join(results, DEFAULT_NAME) if results else DEFAULT_NAME


def write_table(data, asked, joblog, results):
    """Writes the table and returns its name and, when the name is not the
    usual one, why. A table asked for by name is replaced, as is the table
    of the same job log; a batch without either never replaces another's."""
    if asked is not None:
        write_replacing(asked, data)
        return asked, None
    if joblog is not None:
        write_replacing(joblog + ".tsv", data)
        return joblog + ".tsv", None
    usual = default_table(None, results)
    written = write_new(numbered(usual), data)
    taken = list(itertools.takewhile(lambda name: name != written, numbered(usual)))
    note = None
    if taken:
        note = "%s %s an earlier batch's, left as %s" % (
            " to ".join(dict.fromkeys([taken[0], taken[-1]])), "is" if len(taken) == 1 else "are each",
            "it is" if len(taken) == 1 else "they are")
    return written, note
