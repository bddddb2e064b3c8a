"""What the batch and its jobs agree on: where a video's results go, what a
job's exit code means, the lines a job adds to its output, how a name that
may be any string of bytes is shown to a person or to a shell, and how each
process of the batch ends with the one that started it."""

import ctypes
import os
import shlex
import signal
import tempfile

# shotscene's verdicts: 0 completed, 255 (its -1) a video it cannot use or
# results it cannot write; running it again would give the same answer. ssh
# also ends with 255 when it cannot reach a host, so in the job log the
# second verdict is written as its own code, which no host, shell or signal
# gives. Any other ending (a signal, a lost host) did not finish and is run again.
JOB_COMPLETED = 0
JOB_REFUSED = 100
SHOTSCENE_REFUSED = 255
FINISHED_EXIT_CODES = {JOB_COMPLETED, JOB_REFUSED}
# A video the batch holds back (its name collides, it is no regular file)
# has a row of this code in the job log, so that parallel passes over it;
# every run drops those rows and decides again.
HELD_BACK = 101

# In the state folder of a batch on Slurm, which a folder search never enters.
STATE_MARK = ".shotscene-batch-state"

# A job's first and last lines of standard output: they tell the batch when
# the job began and ended, on whichever host it runs.
JOB_STARTED = b"@shotscene-batch started"
JOB_ENDED = b"@shotscene-batch ended"


def base_path(video):
    """The result files' common name: the path up to the first dot of the
    file name, the whole path when the name has none; the folders as they
    are written, as shotscene cuts it."""
    dot = video.find(".", video.rfind("/") + 1)
    return video if dot < 0 else video[:dot]


_case_blind_folders = {}


def case_blind(folder):
    """Whether the folder's file system takes Clip and clip for one name
    (as on macOS, Windows or a FAT stick): an entry's name with its letters'
    case swapped leads to that same entry."""
    where = os.path.abspath(folder or ".")
    if where not in _case_blind_folders:
        blind = False
        try:
            for name in os.listdir(where):
                swapped = name.swapcase()
                if swapped == name:
                    continue
                try:
                    entry, other = os.lstat(os.path.join(where, name)), os.lstat(os.path.join(where, swapped))
                except OSError:
                    break  # not there: the folder tells names apart by case
                blind = (entry.st_dev, entry.st_ino) == (other.st_dev, other.st_ino)
                break
        except OSError:
            pass
        _case_blind_folders[where] = blind
    return _case_blind_folders[where]


def results_key(video):
    """Two videos with the same key write the same result files: the same
    folder (however it is reached) and the same name up to the first dot,
    whatever its letters' case where the folder does not tell them apart."""
    folder, name = os.path.split(base_path(video))
    try:
        info = os.stat(folder or ".")
        where = ("folder", info.st_dev, info.st_ino)
    except OSError:
        where = ("path", os.path.abspath(folder))
    return where, name.casefold() if case_blind(folder) else name


_NAMED_ESCAPES = {"\t": "\\t", "\n": "\\n", "\r": "\\r"}


def shown(name):
    """A name as a person may see it: bytes that are no UTF-8 as \\xNN, and
    anything that would move the cursor, wrap or turn the text as an escape."""
    text = os.fsencode(name).decode("utf-8", "backslashreplace")
    out = []
    for c in text:
        if c.isprintable():
            out.append(c)
        elif c in _NAMED_ESCAPES:
            out.append(_NAMED_ESCAPES[c])
        elif ord(c) < 0x100:
            out.append("\\x%02x" % ord(c))
        else:
            out.append("\\u%04x" % ord(c) if ord(c) < 0x10000 else "\\U%08x" % ord(c))
    return "".join(out)


def shell_word(argument):
    """The argument as one word a shell reads back byte for byte."""
    raw = os.fsencode(argument)
    try:
        text = raw.decode("utf-8")
        if text.isprintable():
            return shlex.quote(text)
    except UnicodeDecodeError:
        pass
    # Bytes a terminal cannot show, written as ANSI-C quoting (bash, zsh, ksh).
    out = []
    for byte in raw:
        if byte in b"'\\":
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7f:
            out.append(chr(byte))
        else:
            out.append("\\x%02x" % byte)
    return "$'" + "".join(out) + "'"


PR_SET_PDEATHSIG = 1


def end_with_parent(parent):
    """The kernel sends TERM to this process when `parent` ends, however it
    ends (SIGKILL included); if `parent` is gone already, so is this process."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        return
    if os.getppid() != parent:
        os.kill(os.getpid(), signal.SIGTERM)


def settle_temporary_folder():
    """Names the folder Python's temporary files go to outright: the
    environment's TMPDIR when it is a folder, else /tmp. Asked to find it
    itself, Python writes a probe file into each folder it considers, and a
    batch killed at that moment would leave the probe behind."""
    named = os.environ.get("TMPDIR", "")
    tempfile.tempdir = named if named and os.path.isdir(named) else "/tmp"
