#!/usr/bin/python3
"""One task of a shotscene batch's Slurm job array, as sbatch runs it on a
node (from a copy in Slurm's spool, so it takes the way to the batch's
modules from the submission):

  batch_task.py STATE SUBMISSION

does the work of the video at its index of the submission's list on the
CPUs Slurm gave it (the programs' threads follow them), and leaves its
outcome in STATE/outcomes/SEQ.json, written whole, before it ends."""

import json
import os
import signal
import socket
import sys
import time

sys.dont_write_bytecode = True


def main(arguments):
    state, submission = arguments[0], int(arguments[1])
    with open(os.path.join(state, "submission-%d.json" % submission), "rb") as stored:
        setup = json.load(stored)
    sys.path.insert(0, setup["modules"])
    import batch_joblog  # noqa: E402  (the batch's modules, where the submission says)
    import batch_rules  # noqa: E402
    import batch_work  # noqa: E402
    batch_rules.settle_temporary_folder()

    seq, video = setup["entries"][int(os.environ["SLURM_ARRAY_TASK_ID"])]
    work = batch_work.Work.from_words(setup["work"])
    runner = batch_work.Runner()
    # Slurm ends a task that runs out of time with TERM, then KILL.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, runner.pass_on)
    start = time.time()
    code, told = batch_work.run_work(runner, setup["shotscene"], video, work)
    told = told or {}
    told.update(seq=seq, host=os.environ.get("SLURMD_NODENAME") or socket.gethostname(), start=start,
                seconds=time.time() - start,
                command="slurm array task %s_%s" % (os.environ.get("SLURM_ARRAY_JOB_ID", ""),
                                                    os.environ.get("SLURM_ARRAY_TASK_ID")))
    if code < 0:
        told["signal"] = -code
    # Written whole under its name, as every node sees it whole or not at all.
    batch_joblog.write_replacing(os.path.join(state, "outcomes", "%d.json" % seq),
                                 batch_work.encoded(told).encode("ascii"))
    if code < 0:
        batch_work.end_as_signalled(code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
