#!/usr/bin/python3
"""One job of a shotscene batch, as GNU parallel starts it on a host:

  batch_job.py SLOT JOBS SHOTSCENE VIDEO [WORK...]

pins itself to its share of the host's cores, does the video's work there
(see batch_work; the programs' threads follow the cores it may use), tells
the batch its outcome in its last line and ends with the job log's code
for shotscene's verdict. It ends with its parent: a batch that is killed
leaves no job running.
"""

import fcntl
import os
import signal
import sys
import tempfile

sys.dont_write_bytecode = True
import batch_rules  # noqa: E402  (beside this file)
import batch_work  # noqa: E402


def core_share(cores, part, jobs):
    """Share `part` (0-based) of `jobs` on this host: the usable cores cut
    into `jobs` runs of neighbours, as even as they come."""
    cores = sorted(cores)
    if jobs >= len(cores):
        return [cores[part % len(cores)]]
    return cores[part * len(cores) // jobs:(part + 1) * len(cores) // jobs]


def claim_share(slot, jobs):
    """The share this job runs on, held (by a lock on this host) until it ends.
    parallel numbers its slots across all hosts, so the slot only says where
    to start looking: the first share no other job of this host holds is taken."""
    folder = os.path.join(tempfile.gettempdir(), "shotscene-batch-%d" % os.getuid())
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        if os.lstat(folder).st_uid != os.getuid():
            raise OSError("the lock folder belongs to someone else")
        for step in range(jobs):
            part = (slot - 1 + step) % jobs
            name = os.path.join(folder, "share-%d-of-%d.lock" % (part, jobs))
            handle = os.open(name, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            try:
                fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return part, handle
            except OSError:
                os.close(handle)
    except OSError:
        pass
    # More jobs here than asked for (a count in the hosts file): shares are shared.
    return (slot - 1) % jobs, None


def say(line):
    sys.stdout.buffer.write(line + b"\n")
    sys.stdout.buffer.flush()


def main(arguments):
    batch_rules.end_with_parent(os.getppid())
    batch_rules.settle_temporary_folder()
    slot, jobs = int(arguments[0]), max(int(arguments[1]), 1)
    shotscene, video, work = arguments[2], arguments[3], batch_work.Work.from_words(arguments[4:])
    part, _held = claim_share(slot, jobs)
    try:
        os.sched_setaffinity(0, core_share(os.sched_getaffinity(0), part, jobs))
    except OSError:
        pass  # unpinned is slower, never wrong
    say(batch_rules.JOB_STARTED)
    runner = batch_work.Runner()
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, runner.pass_on)
    code, outcome = batch_work.run_work(runner, shotscene, video, work)
    if code < 0:
        # Ended by a signal: so is the job, and parallel logs it as unfinished.
        batch_work.end_as_signalled(code)
    # The programs' lines of standard error reach the batch on the job's own.
    for line in outcome.pop("errors"):
        sys.stderr.buffer.write(os.fsencode(line) + b"\n")
    sys.stderr.flush()
    say(batch_rules.JOB_ENDED + b" %d " % code + batch_work.encoded(outcome).encode("ascii"))
    return batch_rules.JOB_REFUSED if code == batch_rules.SHOTSCENE_REFUSED else code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
