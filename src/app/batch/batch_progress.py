"""Time left in a batch, and the line that shows it on a terminal.

A video's run takes time roughly in proportion to its size, so the
seconds per byte of the videos completed so far tell how long the others
take: the pending ones in full, the running ones less what they have run.
A job that runs past its estimate is given a tenth of its time so far
more, never nothing: the last long job does not sit at no time left."""

import heapq
import os
import time


def seconds_per_byte(completed):
    """From (seconds, bytes) of completed jobs; None before the first."""
    seconds = sum(s for s, b in completed if b > 0)
    size = sum(b for s, b in completed if b > 0)
    return seconds / size if size > 0 else None


def job_left(rate, size, elapsed):
    return max(rate * size - elapsed, elapsed / 10)


def time_left(completed, running, pending, slots):
    """Seconds until the last job ends, or None while nothing tells.
    completed: (seconds, bytes) of jobs that ended; running: (elapsed
    seconds, bytes) of the jobs running now; pending: bytes of each job not
    started yet, in the order they start; slots: jobs run at once."""
    rate = seconds_per_byte(completed)
    if rate is None:
        return None
    free = [job_left(rate, size, elapsed) for elapsed, size in running]
    free += [0.0] * max(slots - len(free), 0)
    heapq.heapify(free)
    end = max(free) if free else 0.0
    for size in pending:
        # The next job starts on the slot that comes free first.
        finish = heapq.heappop(free) + rate * size
        end = max(end, finish)
        heapq.heappush(free, finish)
    return end


def clock_text(seconds):
    total = int(seconds + 0.5)
    if total >= 3600:
        return "%d:%02d:%02d" % (total // 3600, total // 60 % 60, total % 60)
    return "%d:%02d" % (total // 60, total % 60)


def size_of(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


class Progress:
    """Jobs of one batch as they start and end; when standard error is a
    terminal, one line there tells videos done of the total, jobs running
    and the time left, redrawn at most twice a second."""

    CLEAR = "\r\033[K"

    def __init__(self, stream, videos, to_run, ended_before, slots):
        """videos: job number -> path; to_run: the job numbers this run
        starts, in order; ended_before: job number -> (seconds, completed)
        of the jobs that ended in earlier runs."""
        self.stream = stream
        self.shown = stream.isatty()
        self.sizes = {seq: size_of(video) for seq, video in videos.items()}
        self.to_run = list(to_run)
        self.total = len(to_run) + len(ended_before)
        self.done = len(ended_before)
        self.completed = [(seconds, self.sizes.get(seq, 0))
                          for seq, (seconds, completed) in ended_before.items() if completed]
        self.started = {}
        self.ended = set()
        self.slots = max(slots, 1)
        self.drawn = False
        self.last_draw = 0.0

    def start(self, seq):
        self.started.setdefault(seq, time.monotonic())

    def end(self, seq, completed):
        if seq in self.ended or seq not in self.started:
            return
        self.ended.add(seq)
        self.done += 1
        if completed:
            self.completed.append((time.monotonic() - self.started[seq], self.sizes.get(seq, 0)))

    def text(self):
        now = time.monotonic()
        running = [seq for seq in self.started if seq not in self.ended]
        pending = [self.sizes.get(seq, 0) for seq in self.to_run if seq not in self.started]
        left = time_left(self.completed, [(now - self.started[seq], self.sizes.get(seq, 0)) for seq in running],
                         pending, self.slots)
        text = "%d of %d videos done, %d running" % (self.done, self.total, len(running))
        if left is not None and (running or pending):
            text += ", about %s left" % clock_text(left)
        return text

    def draw(self, force=False):
        if not self.shown or (not force and time.monotonic() - self.last_draw < 0.5):
            return
        self.last_draw = time.monotonic()
        try:
            width = os.get_terminal_size(self.stream.fileno()).columns - 1
        except OSError:
            width = 0
        width = width if width >= 20 else 79
        # A longer line would wrap, and the carriage return would clear only its last part.
        self._write(self.CLEAR + self.text()[:width])
        self.drawn = True

    def clear(self):
        if self.drawn:
            self._write(self.CLEAR)
            self.drawn = False

    def _write(self, text):
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            self.shown = False
