"""shotscene-batch's job log read back when a batch resumes: a job is done
only when it ended by itself with a verdict (completed, or the video
refused); one that a signal ended, or that failed, runs again."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.environ.get("SHOTSCENE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "src", "app", "batch"))

import batch_joblog  # noqa: E402
import batch_rules  # noqa: E402


def row(seq, exit_value, signal_number):
    """A row as GNU parallel writes it: a job a signal ended has exit value 0 and the signal's number."""
    return b"%d\t:\t1766300000.000\t1.500\t0\t0\t%d\t%d\tshotscene-batch --job v%d.mp4\n" % (
        seq, exit_value, signal_number, seq)


@pytest.mark.parametrize("exit_value, signal_number, done", [
    (batch_rules.JOB_COMPLETED, 0, True),
    (batch_rules.JOB_REFUSED, 0, True),
    (0, 15, False),
    (0, 9, False),
    (1, 0, False),
    (batch_rules.HELD_BACK, 0, False),
], ids=["completed", "refused", "ended_by_SIGTERM", "ended_by_SIGKILL", "failed", "held_back_last_time"])
def test_a_job_is_done_only_when_it_ended_by_itself_with_a_verdict(exit_value, signal_number, done):
    rows = batch_joblog.parse(batch_joblog.COLUMNS + row(1, exit_value, signal_number))
    assert batch_joblog.finished(rows[1]) is done
    resumed = batch_joblog.prepared(rows, set())
    assert (row(1, exit_value, signal_number) in resumed) is done


def test_the_resumed_log_holds_back_the_videos_asked_to_wait_unless_they_are_done():
    rows = batch_joblog.parse(batch_joblog.COLUMNS + row(1, 0, 0) + row(2, 0, 15))
    resumed = batch_joblog.prepared(rows, {1, 3})
    assert resumed == (batch_joblog.COLUMNS + row(1, 0, 0) +
                       b"3\t:\t0\t0\t0\t0\t%d\t0\theld back\n" % batch_rules.HELD_BACK)
