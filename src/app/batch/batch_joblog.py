"""The batch's memory between runs: GNU parallel's job log and, beside it,
the order of the batch's videos (LOG.videos), the results folder it was
begun with (LOG.results), what each finished job told of its video (its
reason, its exports: LOG.outcomes) and the lock that one batch at a time
holds on them (LOG.lock). Without a job log of the user's, the log is a
file with no name that ends with the batch, unless an interruption keeps it."""

import errno
import fcntl
import json
import os
import tempfile

from batch_rules import FINISHED_EXIT_CODES, HELD_BACK, shown

COLUMNS = b"Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n"


class BatchInUse(Exception):
    pass


def umask_mode():
    """The mode a new file takes from the umask, as every other result does."""
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def written_aside(folder):
    """A new file with no other name yet in the folder, under the umask's
    mode (a temporary file's own is the owner's alone): (descriptor, path)."""
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".shotscene-batch.")
    os.fchmod(handle, umask_mode())
    return handle, temporary


def write_replacing(path, data):
    """Written beside under a temporary name and renamed: never half a file."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = written_aside(folder)
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
    except BaseException:
        if os.path.lexists(temporary):
            os.unlink(temporary)
        raise


def write_new(path_candidates, data):
    """Written under the first of the names that no file holds yet, never
    over one: the name is taken by a link, which fails where a file is."""
    first = next(path_candidates)
    folder = os.path.dirname(os.path.abspath(first))
    handle, temporary = written_aside(folder)
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(data)
        candidate = first
        while True:
            try:
                os.link(temporary, candidate)
                return candidate
            except FileExistsError:
                candidate = next(path_candidates)
    finally:
        os.unlink(temporary)


def take_lock(joblog):
    """Holds LOG.lock for as long as the returned descriptor stays open in
    this process or a child; the kernel lets go when they end, however they
    end. A batch that holds it already is named in the message."""
    name = joblog + ".lock"
    handle = os.open(name, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o644)
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError as error:
        if error.errno not in (errno.EWOULDBLOCK, errno.EAGAIN):
            raise
        holder = os.pread(handle, 32, 0).decode("ascii", "replace").strip()
        os.close(handle)
        raise BatchInUse("%s is in use by another batch%s; wait for it to end" % (
            shown(joblog), " (process %s)" % holder if holder else ""))
    os.ftruncate(handle, 0)
    os.pwrite(handle, b"%d\n" % os.getpid(), 0)
    return handle


def read_own(path):
    """The bytes of one of the batch's own files, never through a link planted
    at its name (that raises OSError ELOOP); None when there is no such file."""
    try:
        handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except FileNotFoundError:
        return None
    with os.fdopen(handle, "rb") as stored:
        return stored.read()


def own_files(joblog):
    """The files a batch with this job log keeps beside it (and, on Slurm, its state folder)."""
    return [joblog, joblog + ".lock", joblog + ".videos", joblog + ".results", joblog + ".outcomes",
            joblog + ".slurm"]


def append_own(path, data):
    """Added at the end of one of the batch's own files, never through a link planted at its name."""
    handle = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_NOFOLLOW | os.O_CLOEXEC)
    with os.fdopen(handle, "ab") as stored:
        stored.write(data)


def _read_list(path):
    data = read_own(path)
    if data is None:
        return None
    return [os.fsdecode(entry) for entry in data.split(b"\0") if entry]


def stored_order(joblog):
    """The videos of the batch in job order, as its first run stored them, or None."""
    return _read_list(joblog + ".videos")


def store_order(joblog, videos):
    """parallel resumes by sequence number, so a resumed batch keeps the
    order it began with; videos new since then come after."""
    write_replacing(joblog + ".videos", b"".join(os.fsencode(video) + b"\0" for video in videos))


def stored_results_folder(joblog):
    """The results folder the batch of this log was begun with: '' for
    results beside the videos, None for a log with no batch yet."""
    if not os.path.lexists(joblog + ".videos"):
        return None
    folder = _read_list(joblog + ".results")
    return folder[0] if folder else ""


def store_results_folder(joblog, folder):
    if folder:
        write_replacing(joblog + ".results", os.fsencode(folder) + b"\0")
    elif os.path.lexists(joblog + ".results"):
        os.unlink(joblog + ".results")


# What a job told that the table and the catalogue need again on a resume;
# the rest (its lines, its strip of pictures) has gone where it belongs.
KEPT_OUTCOME = ("exit", "said", "reason", "exports")


def parse_outcomes(data):
    """Seq -> outcome, from lines "SEQ JSON"; a line cut short by a crash is passed over."""
    told = {}
    for line in data.splitlines():
        seq, _, text = line.partition(b" ")
        try:
            outcome = json.loads(text)
            if isinstance(outcome, dict):
                told[int(seq)] = outcome
        except ValueError:
            continue
    return told


def outcome_lines(told):
    return b"".join(b"%d %s\n" % (seq, json.dumps(outcome, ensure_ascii=True).encode("ascii"))
                    for seq, outcome in sorted(told.items()))


def parse(data):
    """Seq -> the job log's fields, for the rows of jobs that ended."""
    rows = {}
    for line in data.splitlines(keepends=True):
        fields = line.rstrip(b"\n").split(b"\t", 8)
        if len(fields) < 8 or fields[0] == b"Seq":
            continue
        try:
            rows[int(fields[0])] = {"exit": int(fields[6]), "signal": int(fields[7]), "start": float(fields[2]),
                                    "seconds": float(fields[3]), "line": line}
        except ValueError:
            continue
    return rows


def finished(row):
    return row["signal"] == 0 and row["exit"] in FINISHED_EXIT_CODES


def prepared(rows, held_back_seqs):
    """The log parallel resumes from: the jobs that ended with a verdict,
    and a row for each video held back this time, so that exactly the rest runs."""
    kept = [row["line"] for row in rows.values() if finished(row)]
    done = {seq for seq, row in rows.items() if finished(row)}
    held = [b"%d\t:\t0\t0\t0\t0\t%d\t0\theld back\n" % (seq, HELD_BACK)
            for seq in sorted(held_back_seqs) if seq not in done]
    return COLUMNS + b"".join(kept) + b"".join(held)


class JobLog:
    """The log parallel writes: the user's file, or one without a name."""

    def __init__(self, path):
        self.path = path
        self.unnamed = None
        self.told = {}
        if path is None:
            self.unnamed = tempfile.TemporaryFile()
        else:
            stored = read_own(path + ".outcomes")
            self.told = parse_outcomes(stored) if stored is not None else {}

    def tell(self, seq, outcome):
        """Keeps what the job of `seq` told; in a named log's LOG.outcomes at once."""
        kept = {key: outcome[key] for key in KEPT_OUTCOME if key in outcome}
        self.told[seq] = kept
        if self.path is not None:
            if not os.path.lexists(self.path + ".outcomes"):
                write_replacing(self.path + ".outcomes", b"")
            append_own(self.path + ".outcomes", outcome_lines({seq: kept}))

    def rows(self):
        if self.unnamed is not None:
            self.unnamed.flush()
            return parse(os.pread(self.unnamed.fileno(), os.fstat(self.unnamed.fileno()).st_size, 0))
        data = read_own(self.path)
        return {} if data is None else parse(data)

    def append(self, row):
        """One more row, as parallel adds one when a job ends."""
        if self.unnamed is not None:
            os.write(self.unnamed.fileno(), row)
            return
        if not os.path.lexists(self.path):
            write_replacing(self.path, COLUMNS)
        append_own(self.path, row)

    def prepare(self, held_back_seqs):
        rows = self.rows()
        data = prepared(rows, held_back_seqs)
        # Only a finished job's words count: the others run again.
        self.told = {seq: told for seq, told in self.told.items() if seq in rows and finished(rows[seq])}
        if self.path is not None:
            write_replacing(self.path + ".outcomes", outcome_lines(self.told))
        if self.unnamed is not None:
            self.unnamed.seek(0)
            self.unnamed.truncate()
            self.unnamed.write(data)
            self.unnamed.flush()
        else:
            write_replacing(self.path, data)

    def argument(self):
        """The name parallel is given, and the descriptors it must inherit to open it."""
        if self.unnamed is not None:
            return "/dev/fd/%d" % self.unnamed.fileno(), (self.unnamed.fileno(),)
        return self.path, ()

    def keep(self, names, videos, results_folder):
        """An unnamed log kept under the first free name, with the batch's
        order and results folder beside it, so that the batch can be
        resumed; returns the name."""
        self.unnamed.flush()
        data = os.pread(self.unnamed.fileno(), os.fstat(self.unnamed.fileno()).st_size, 0)
        kept = write_new(names, data)
        write_replacing(kept + ".outcomes", outcome_lines(self.told))
        store_order(kept, videos)
        store_results_folder(kept, results_folder)
        return kept
