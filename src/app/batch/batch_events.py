"""What the batch does as each job begins and ends, whichever runs the
jobs (GNU parallel or Slurm): the progress line, one console line per
video, the outcome kept for the table, and the video's rows in the
catalogue."""

import time

from batch_catalogue import strip_of
from batch_rules import JOB_REFUSED, SHOTSCENE_REFUSED, shown


def console_line(name, told):
    """The video's one line: the last console line of its run, and how its exports went when they failed."""
    line = shown(told.get("said") or "no answer (exit %d)" % told.get("exit", -1))
    if told.get("exports", "").startswith("failed"):
        line += "; exports " + shown(told["exports"])
    return name + b"\t" + line.encode("utf-8") + b"\n"


class JobEvents:
    def __init__(self, progress, output, names, log, catalogue=None, videos=None, analysed=None):
        """names: job number -> the video's name as shown; videos: job
        number -> video; analysed: video -> the path its results are named from."""
        self.progress = progress
        self.output = output
        self.names = names
        self.log = log
        self.catalogue = catalogue
        self.videos = videos or {}
        self.analysed = analysed

    def start(self, seq):
        self.progress.start(seq)

    def end(self, seq, code, told, seconds=None):
        """A job that ended with a verdict (code: shotscene's exit code, or
        the job log's code for it); told: its outcome, None when it said nothing readable."""
        self.progress.end(seq, code == 0)
        if told is None:
            return
        self.output.write(1, console_line(self.names[seq], told))
        self.log.tell(seq, told)
        if self.catalogue is not None and seq in self.videos:
            video = self.videos[seq]
            cell = str(SHOTSCENE_REFUSED if code in (JOB_REFUSED, SHOTSCENE_REFUSED) else code)
            if seconds is None and seq in self.progress.started:
                seconds = time.monotonic() - self.progress.started[seq]
            self.catalogue.record(video, self.analysed(video), cell, told, time.time(), seconds, strip_of(told))
