"""The batch's jobs as the tasks of Slurm job arrays: one array a
submission (split where the cluster takes fewer tasks an array), one task
a video, each running batch_task.py on its entry of the submission's list.

Everything lives in the batch's state folder (LOG.slurm beside the job
log), which every node must see at the same path:
  submission-K.json   what the tasks of submission K do, and their videos
  arrays              "JOBID K" for every array submitted
  outcomes/SEQ.json   a task's outcome, written whole by the task
  output/JOBID_I.out  a task's standard output and error
The batch waits for its arrays, takes each outcome as it appears into the
job log and the table, and asks Slurm why a task that left none ended
(its time or memory limit, a cancel). Every path reaches sbatch as an
argument of its own; nothing goes through a shell."""

import json
import os
import selectors
import shutil
import signal
import subprocess
import time

from batch_joblog import write_replacing
from batch_rules import JOB_COMPLETED, JOB_REFUSED, SHOTSCENE_REFUSED, STATE_MARK, shown

TOOLS = ("sbatch", "squeue", "scancel", "scontrol", "sinfo")
JOB_NAME = "shotscene-batch"
POLL_SECONDS = 0.5
# After a cancel, how long the batch waits for Slurm to end the tasks (its
# KillWait is 30 s unless the cluster says otherwise).
CANCEL_WAIT_SECONDS = 120
# A task the analysis gives at most this many threads by default.
DEFAULT_TASK_CPUS = 4
# Slurm's states for a task that did not end by itself.
ENDED_BY_SLURM = {"TIMEOUT", "OUT_OF_MEMORY", "CANCELLED", "NODE_FAIL", "PREEMPTED", "BOOT_FAIL", "DEADLINE",
                  "FAILED"}


class SlurmError(Exception):
    pass


def missing_tool():
    return next((tool for tool in TOOLS if shutil.which(tool) is None), None)


def slurm(command, check=True):
    """A Slurm command's standard output as text; SlurmError with its words when it fails."""
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as error:
        raise SlurmError("%s: %s" % (command[0], error.strerror))
    if check and done.returncode != 0:
        words = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise SlurmError("%s: %s" % (command[0], words[-1] if words else "exit %d" % done.returncode))
    return done.stdout.decode("utf-8", "replace")


def node_cpus(partition):
    """The CPUs of the partition's smallest node, or None when Slurm does not say."""
    command = ["sinfo", "--noheader", "--format=%c"] + (["--partition=" + partition] if partition else [])
    counts = []
    for line in slurm(command, check=False).split():
        digits = line.rstrip("+")
        if digits.isdigit():
            counts.append(int(digits))
    return min(counts) if counts else None


def task_cpus(asked, jobs, partition):
    """--cpus-per-task, else a node's share for --jobs, else the analysis's four threads."""
    if asked:
        return asked
    cpus = node_cpus(partition)
    if jobs:
        return max(1, (cpus or jobs) // jobs)
    return min(DEFAULT_TASK_CPUS, cpus) if cpus else 1


def largest_array():
    """How many tasks one array may have on this cluster (MaxArraySize)."""
    for line in slurm(["scontrol", "show", "config"], check=False).splitlines():
        name, _, value = line.partition("=")
        if name.strip() == "MaxArraySize" and value.strip().isdigit():
            return max(int(value.strip()), 1)
    return 1001


class State:
    """The state folder of one batch."""

    def __init__(self, folder):
        self.folder = folder
        for part in ("", "outcomes", "output"):
            os.makedirs(os.path.join(folder, part), exist_ok=True)
        with open(os.path.join(folder, STATE_MARK), "ab"):
            pass

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def arrays(self):
        """[(job id, submission)] in the order submitted."""
        try:
            with open(self.path("arrays")) as listed:
                return [(words[0], int(words[1])) for words in (line.split() for line in listed) if len(words) == 2]
        except (OSError, ValueError):
            return []

    def submission(self, number):
        try:
            with open(self.path("submission-%d.json" % number), "rb") as stored:
                return json.load(stored)
        except (OSError, ValueError):
            return None

    def entries(self):
        """(job id, task index) -> seq, for every array of this state."""
        found = {}
        for job, number in self.arrays():
            listed = self.submission(number)
            for index, (seq, _) in enumerate((listed or {}).get("entries", [])):
                found[(job, index)] = seq
        return found

    def next_submission(self):
        numbers = [number for _, number in self.arrays()]
        return max(numbers, default=0) + 1


def submit(state, entries, setup, settings):
    """Submits the entries [(seq, analysed path)] as arrays of at most the
    cluster's size; with a limit on tasks at once each array waits for the
    one before. Returns the job ids."""
    biggest = largest_array()
    jobs = []
    for start in range(0, len(entries), biggest):
        part = entries[start:start + biggest]
        number = state.next_submission()
        listed = dict(setup, entries=[[seq, video] for seq, video in part])
        write_replacing(state.path("submission-%d.json" % number),
                        json.dumps(listed, ensure_ascii=True).encode("ascii"))
        array = "0-%d" % (len(part) - 1) + ("%%%d" % settings["array_limit"] if settings.get("array_limit") else "")
        command = ["sbatch", "--parsable", "--job-name=" + JOB_NAME, "--array=" + array,
                   "--cpus-per-task=%d" % settings["cpus"], "--ntasks=1",
                   # A name of the pattern's own, relative to the working folder: the
                   # state folder's path is never read as a pattern.
                   "--chdir=" + state.path("output"), "--output=%A_%a.out"]
        if settings.get("partition"):
            command.append("--partition=" + settings["partition"])
        if settings.get("time"):
            command.append("--time=" + settings["time"])
        if jobs and settings.get("array_limit"):
            command.append("--dependency=afterany:" + jobs[-1])
        command += [setup["task_program"], state.folder, str(number)]
        job = slurm(command).strip().split(";")[0]
        if not job.isdigit():
            raise SlurmError("sbatch gave no job id (%s)" % job)
        with open(state.path("arrays"), "a") as listed_arrays:
            listed_arrays.write("%s %d\n" % (job, number))
        jobs.append(job)
    return jobs


def queued(jobs):
    """{(job id, task index): state} of the arrays' tasks Slurm still holds
    as pending or running, or None when it cannot be asked. Tasks pending
    together come as one line with their indices in brackets."""
    if not jobs:
        return {}
    try:
        text = slurm(["squeue", "--noheader", "--jobs=" + ",".join(jobs), "--format=%A %a %T"], check=False)
    except SlurmError:
        return None
    tasks = {}
    for line in text.splitlines():
        words = line.split()
        if len(words) == 3:
            tasks[(words[0], words[1])] = words[2]
    return tasks


def task_states(jobs):
    """{(job id, task index): (state, reason, exit code, signal, node,
    seconds)} for the tasks Slurm still remembers."""
    found = {}
    for job in jobs:
        text = slurm(["scontrol", "--oneliner", "show", "job", job], check=False)
        for line in text.splitlines():
            fields = dict(word.split("=", 1) for word in line.split() if "=" in word)
            if fields.get("ArrayJobId") != job or not fields.get("ArrayTaskId", "").isdigit():
                continue
            code, _, number = fields.get("ExitCode", "0:0").partition(":")
            found[(job, int(fields["ArrayTaskId"]))] = (
                fields.get("JobState", ""), fields.get("Reason", ""), int(code or 0), int(number or 0),
                fields.get("NodeList", ""), clock_seconds(fields.get("RunTime", "")))
    return found


def clock_seconds(text):
    """Slurm's [D-]HH:MM:SS as seconds; 0 when it is no such time."""
    days, _, clock = text.rpartition("-")
    try:
        parts = [int(p) for p in clock.split(":")]
        seconds = 0
        for part in parts:
            seconds = seconds * 60 + part
        return seconds + 86400 * int(days or 0)
    except ValueError:
        return 0


def slurm_line(output_file):
    """The line Slurm itself wrote into the task's output when it ended it."""
    try:
        with open(output_file, "rb") as written:
            lines = [os.fsdecode(line.strip()) for line in written if line.startswith(b"slurmstepd")]
    except OSError:
        return ""
    return lines[-1] if lines else ""


def log_row(seq, host, start, seconds, exit_value, signal_number, command):
    """A job log row in GNU parallel's columns, for the same resume rules."""
    return b"%d\t%s\t%.3f\t%10.3f\t0\t0\t%d\t%d\t%s\n" % (
        seq, os.fsencode(host or ":"), start, seconds, exit_value, signal_number, os.fsencode(command))


class CaughtSignals:
    """TERM, INT and HUP kept in the order they come while the batch submits
    and waits, instead of ending it: an array is never left behind by a
    signal that came while sbatch ran."""

    NUMBERS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)

    def __enter__(self):
        self.seen = []
        # A signal handled while the batch waits ends the wait at once.
        self.woken, self.wake = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        self.before_wakeup = signal.set_wakeup_fd(self.wake)
        self.handlers = {number: signal.signal(number, lambda n, frame: self.seen.append(n))
                         for number in self.NUMBERS}
        return self

    def __exit__(self, *exception):
        signal.set_wakeup_fd(self.before_wakeup)
        for number, handler in self.handlers.items():
            signal.signal(number, handler)
        os.close(self.woken)
        os.close(self.wake)
        return False


class Waiter:
    """Waits for the batch's arrays while the batch takes their outcomes;
    TERM and INT cancel them, HUP cancels the tasks not begun yet."""

    def __init__(self, state, jobs, events, log, output, names, caught):
        self.state = state
        self.jobs = list(jobs)
        self.events = events
        self.log = log
        self.output = output
        self.names = names
        self.caught = caught
        self.signals = caught.seen
        self.entries = state.entries()
        self.task_of = {seq: task for task, seq in self.entries.items() if task[0] in self.jobs}
        self.collected = set(log.rows())
        self.signalled = {}  # seq -> the outcome of a task a signal ended
        self.ended_by_slurm = {}  # seq -> (the table's word, the reason)

    def take_outcomes(self):
        folder = self.state.path("outcomes")
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".json") or not name[:-5].isdigit():
                continue
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as stored:
                    told = json.load(stored)
            except (OSError, ValueError):
                continue  # another write on its way, or a file of no task
            seq = int(name[:-5])
            self.take(seq, told)
            os.unlink(path)

    def take(self, seq, told):
        if seq in self.collected or seq not in self.names:
            return
        self.events.start(seq)
        for line in told.get("errors", []):
            self.output.write(2, self.names[seq] + b"\t" + os.fsencode(line) + b"\n")
        if told.get("signal"):
            # Ended by a signal: Slurm may know why (its time limit); asked once the array is done.
            self.signalled[seq] = told
            return
        self.collected.add(seq)
        self.forget_output(seq)
        code = told.get("exit", -1)
        exit_value = JOB_REFUSED if code == SHOTSCENE_REFUSED else code
        self.log.append(log_row(seq, told.get("host"), told.get("start", time.time()), told.get("seconds", 0.0),
                                exit_value, 0, told.get("command", "")))
        self.events.end(seq, code, told, told.get("seconds"))

    def forget_output(self, seq):
        """A finished task's output file: what it held the batch has shown."""
        if seq in self.task_of:
            try:
                os.unlink(self.state.path("output", "%s_%d.out" % self.task_of[seq]))
            except FileNotFoundError:
                pass

    def started(self, tasks):
        for (job, index), state in tasks.items():
            if state == "RUNNING" and index.isdigit() and (job, int(index)) in self.entries:
                self.events.start(self.entries[(job, int(index))])

    def cancel(self, number):
        pending_only = ["--state=PENDING"] if number == signal.SIGHUP else []
        try:
            slurm(["scancel"] + pending_only + self.jobs, check=False)
        except SlurmError:
            pass

    def wait(self):
        """Returns the first signal that interrupted the batch, or None."""
        selector = selectors.DefaultSelector()
        selector.register(self.caught.woken, selectors.EVENT_READ)
        cancelled = 0
        cancelled_at = None
        unreachable = False
        try:
            while True:
                if len(self.signals) > cancelled:
                    for number in self.signals[cancelled:]:
                        self.cancel(number)
                    cancelled = len(self.signals)
                    cancelled_at = cancelled_at or time.monotonic()
                self.take_outcomes()
                tasks = queued(self.jobs)
                if tasks is None:
                    if not unreachable:
                        self.output.write(2, b"shotscene-batch: Slurm cannot be asked about the array; "
                                             b"waiting for it to answer\n")
                        unreachable = True
                elif not tasks:
                    break
                else:
                    self.started(tasks)
                if cancelled_at is not None and time.monotonic() - cancelled_at > CANCEL_WAIT_SECONDS:
                    break
                self.events.progress.draw()
                for key, _ in selector.select(timeout=POLL_SECONDS):
                    os.read(self.caught.woken, 512)
            self.take_outcomes()
            self.settle()
        finally:
            self.events.progress.clear()
            selector.close()
        return self.signals[0] if self.signals else None

    def settle(self):
        """Tasks that ended without a verdict: why, as Slurm says it."""
        known = task_states(self.jobs)
        for (job, index), seq in self.entries.items():
            if job not in self.jobs or seq in self.collected:
                continue
            told = self.signalled.get(seq)
            state, reason, code, number, node, seconds = known.get((job, index), ("", "", 0, 0, "", 0))
            if told is None and state not in ENDED_BY_SLURM and state != "COMPLETED":
                continue  # not begun, or Slurm has forgotten it
            if told is None and not seconds and node in ("", "(null)", "None"):
                continue  # cancelled before it began: no job yet, as in a batch on parallel
            self.collected.add(seq)
            word = state if state in ENDED_BY_SLURM - {"FAILED"} else None
            if state == "CANCELLED" and self.signals:
                word = "stopped"  # by this batch, as parallel's jobs are
            if told is not None:
                node, seconds, number = told.get("host", node), told.get("seconds", seconds), told["signal"]
            elif word is None:
                word = "no verdict"
            line = slurm_line(self.state.path("output", "%s_%d.out" % (job, index)))
            if word is not None:
                self.ended_by_slurm[seq] = (word, line or (state + (" (%s)" % reason if reason not in ("", "None")
                                                                    else "")))
            # Never a finished job's row: the next run takes the video again.
            exit_value = 0 if number else (code if code not in (JOB_COMPLETED, JOB_REFUSED) else -1)
            self.log.append(log_row(seq, node, time.time() - seconds, seconds, exit_value, number,
                                    "slurm array task %s_%d" % (job, index)))


def active_jobs(state):
    """The batch's arrays Slurm still holds, from an earlier run (one that
    returned at once, or was killed)."""
    jobs = [job for job, _ in state.arrays()]
    tasks = queued(jobs)
    if not tasks:
        return []
    return sorted({job for job, _ in tasks})


def shown_job_ids(jobs):
    return ", ".join(shown(job) for job in jobs)
