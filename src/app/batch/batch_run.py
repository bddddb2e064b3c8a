"""GNU parallel running the batch's jobs. It ends with the batch, however
the batch ends (SIGKILL included), and a signal to the batch is passed on
to it: TERM and INT stop the jobs, HUP lets the running ones finish.
Its output comes line by line, each line after its job's number: the
lines of a job are shown together, after the video's name and a tab, when
the job ends, and its first and last lines tell the progress line when it
began and ended."""

import os
import selectors
import signal
import subprocess
import sys

from batch_rules import JOB_ENDED, JOB_STARTED, end_with_parent, shown

PASSED_ON = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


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


def run_parallel(command, keep_fds, names, progress, output):
    """Runs parallel to its end; returns the first signal that interrupted
    the batch, or None. `names`: job number -> the video's name as shown."""
    batch = os.getpid()
    parallel = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, pass_fds=keep_fds,
                                preexec_fn=lambda: end_with_parent(batch))
    interrupted = []

    def pass_on(number, frame):
        interrupted.append(number)
        parallel.send_signal(number)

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
            progress.start(seq)
            lines.setdefault(seq, [])
        elif stream == 1 and text.startswith(JOB_ENDED + b" "):
            progress.end(seq, text[len(JOB_ENDED) + 1:] == b"0")
            show(seq)
        elif seq in shown_already:
            output.write(stream, names[seq] + b"\t" + text + b"\n")
        else:
            lines.setdefault(seq, []).append((stream, text))

    def show(seq):
        shown_already.add(seq)
        for stream, text in lines.pop(seq, []):
            output.write(stream, names[seq] + b"\t" + text + b"\n")

    selector = selectors.DefaultSelector()
    pending = {}
    for stream, pipe in ((1, parallel.stdout), (2, parallel.stderr)):
        selector.register(pipe, selectors.EVENT_READ, stream)
        pending[stream] = b""
    try:
        while selector.get_map():
            for key, _ in selector.select(timeout=0.5):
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
        for number, handler in before.items():
            signal.signal(number, handler)
    return interrupted[0] if interrupted else None


def display_names(videos):
    """Job number -> the video's name as shown on a terminal, as bytes."""
    return {seq: shown(video).encode("utf-8") for seq, video in videos.items()}
