"""GNU parallel running the batch's jobs. It ends with the batch, however
the batch ends (SIGKILL included). It runs in a process group of its own,
so that a signal from the terminal reaches the batch alone, which passes it
on: TERM and INT stop the jobs, HUP lets the running ones finish, Ctrl-Z
holds them. Its output comes line by line, each line after its job's
number: a job's lines of standard error are shown together, after the
video's name and a tab, when the job ends, and its first and last lines of
standard output tell the batch when it began and ended and how."""

import os
import selectors
import signal
import subprocess
import sys
import time

from batch_rules import JOB_ENDED, JOB_STARTED, end_with_parent, shown
from batch_work import decoded

PASSED_ON = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGTSTP)
# parallel reads its jobs' output between naps of up to a second and drops
# what it has not read when it stops them. Before a stop it is woken a few
# times (a SIGCHLD ends its nap) so that the jobs' first lines reach the
# batch, which then knows which jobs were running.
DRAIN_SECONDS = 0.3
WAKE_EVERY_SECONDS = 0.05


class Output:
    """Standard output and error of the batch: bytes written as they are,
    the progress line taken away first. A closed stream (a pipe into head)
    is given up on, and the batch goes on."""

    def __init__(self, progress):
        self.progress = progress
        self.streams = {1: sys.stdout.buffer, 2: sys.stderr.buffer}

    def write(self, stream, data):
        target = self.streams.get(stream)
        if target is None:
            return
        self.progress.clear()
        try:
            sys.stdout.flush()
            target.write(data)
            target.flush()
        except (OSError, ValueError):
            self.streams.pop(stream, None)


def start_parallel(command, keep_fds):
    batch = os.getpid()

    def prepare():
        os.setpgid(0, 0)
        end_with_parent(batch)

    return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            pass_fds=keep_fds, preexec_fn=prepare)


def run_parallel(command, keep_fds, names, events, output):
    """Runs parallel to its end; returns the first signal that interrupted
    the batch, or None. `names`: job number -> the video's name as shown;
    events.start(seq) and events.end(seq, code, outcome) as jobs begin and end."""
    progress = events.progress
    parallel = start_parallel(command, keep_fds)
    interrupted = []
    stopping = {}  # the signal that stops the jobs, and when it is passed on

    def pass_on(number, frame):
        if number == signal.SIGTSTP:
            # Held with its jobs, and on again with them.
            parallel.send_signal(signal.SIGTSTP)
            os.kill(os.getpid(), signal.SIGSTOP)
            parallel.send_signal(signal.SIGCONT)
            return
        if not interrupted:
            interrupted.append(number)
        if number == signal.SIGHUP or stopping:
            parallel.send_signal(number)
        else:
            stopping.update(signal=number, at=time.monotonic() + DRAIN_SECONDS)

    before = {number: signal.signal(number, pass_on) for number in PASSED_ON}
    lines = {}  # job number -> [(stream, text)], until the job ends
    shown_already = set()

    def job_line(stream, line):
        number, tab, text = line.partition(b"\t")
        seq = int(number) if tab and number.isdigit() else None
        if seq not in names:
            output.write(stream, line + b"\n")  # parallel's own words
            return
        if stream == 1 and text == JOB_STARTED:
            events.start(seq)
            lines.setdefault(seq, [])
        elif stream == 1 and text.startswith(JOB_ENDED + b" "):
            code, _, told = text[len(JOB_ENDED) + 1:].partition(b" ")
            show(seq)
            events.end(seq, int(code) if code.lstrip(b"-").isdigit() else -1, decoded(told.decode("ascii", "replace")))
        elif seq in shown_already:
            output.write(stream, names[seq] + b"\t" + text + b"\n")
        else:
            lines.setdefault(seq, []).append((stream, text))

    def show(seq):
        shown_already.add(seq)
        for stream, text in lines.pop(seq, []):
            output.write(stream, names[seq] + b"\t" + text + b"\n")

    selector = selectors.DefaultSelector()
    # A signal handled while the loop waits ends the wait at once.
    woken, wake = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
    selector.register(woken, selectors.EVENT_READ, None)
    before_wakeup = signal.set_wakeup_fd(wake)
    pending = {}
    for stream, pipe in ((1, parallel.stdout), (2, parallel.stderr)):
        selector.register(pipe, selectors.EVENT_READ, stream)
        pending[stream] = b""
    try:
        while len(selector.get_map()) > 1:
            timeout = 0.5
            if "at" in stopping:
                if time.monotonic() < stopping["at"]:
                    parallel.send_signal(signal.SIGCHLD)
                    timeout = WAKE_EVERY_SECONDS
                else:
                    del stopping["at"]
                    parallel.send_signal(stopping["signal"])
            for key, _ in selector.select(timeout=timeout):
                if key.fileobj == woken:
                    os.read(woken, 512)  # a signal came: look at the state again
                    continue
                data = os.read(key.fileobj.fileno(), 1 << 16)
                stream = key.data
                if not data:
                    selector.unregister(key.fileobj)
                    if pending[stream]:
                        job_line(stream, pending[stream])
                    continue
                *complete, pending[stream] = (pending[stream] + data).split(b"\n")
                for line in complete:
                    job_line(stream, line)
            progress.draw()
        parallel.wait()
    finally:
        for seq in sorted(lines):
            show(seq)  # jobs that were stopped or lost: what they said
        progress.clear()
        signal.set_wakeup_fd(before_wakeup)
        os.close(woken)
        os.close(wake)
        for number, handler in before.items():
            signal.signal(number, handler)
    return interrupted[0] if interrupted else None


def display_names(videos):
    """Job number -> the video's name as shown on a terminal, as bytes."""
    return {seq: shown(video).encode("utf-8") for seq, video in videos.items()}
