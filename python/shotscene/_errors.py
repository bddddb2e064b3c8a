"""The package's exceptions. shotscene.Error is the base of all of them; where
a file is the cause they are also the OSError Python code catches for that
cause (a missing video is a FileNotFoundError), with errno and filename set."""
import errno as _errno
import os
from typing import Any, Optional, Tuple, Type

__all__ = ["Cancelled", "Error", "ResultDamaged", "ResultNotFound", "ResultNotRead", "ResultNotWritten",
           "VideoAccessDenied", "VideoIsADirectory", "VideoNotFound", "VideoNotOpened", "VideoUnusable",
           "library_error", "result_not_read", "system_errno"]


class Error(RuntimeError):
    """A failure of shotscene. subject names the file it concerns (may be
    empty), reason says why; str() is "subject: reason"."""

    subject: str
    reason: str

    def __init__(self, subject: str, reason: str) -> None:
        super().__init__(subject, reason)
        self.subject = subject
        self.reason = reason

    def __str__(self) -> str:
        return f"{self.subject}: {self.reason}" if self.subject else self.reason

    def __reduce__(self) -> Tuple[Any, ...]:
        # Made again from its arguments, as a worker process hands it back.
        return (type(self), self.args)


class _OSErrorFields(Error, OSError):
    """An Error that is also an OSError: errno (None when the system named no
    cause), strerror (the reason) and filename (the subject)."""

    def __init__(self, subject: str, reason: str, errno: Optional[int] = None) -> None:
        super().__init__(subject, reason)
        self.args = (subject, reason, errno)
        # OSError's own constructor does not run below Error: its fields are set here.
        self.errno = errno  # type: ignore[assignment]
        self.strerror = reason
        self.filename = subject


class VideoUnusable(Error):
    """The video cannot be used, or no longer reads as it did: "no video
    stream", "frame rate 0 is not usable", "changed during the run"."""


class VideoNotOpened(_OSErrorFields, VideoUnusable):
    """The video cannot be opened, for the reason the system gives."""


class VideoNotFound(VideoNotOpened, FileNotFoundError):
    """The video does not exist."""


class VideoAccessDenied(VideoNotOpened, PermissionError):
    """The video may not be read."""


class VideoIsADirectory(VideoNotOpened, IsADirectoryError):
    """The path names a folder, not a video."""


class ResultNotWritten(_OSErrorFields):
    """A result cannot be written (subject: which one); none of the set was put in place."""


class Cancelled(Error):
    """The cancel event was set; nothing was written."""


class ResultDamaged(Error, ValueError):
    """A result file that does not read as shotscene writes it: subject the
    file, line its line (1-based; None for the file as a whole), reason what
    is wrong. str() is "subject:line: reason"."""

    line: Optional[int]

    def __init__(self, subject: str, reason: str, line: Optional[int] = None) -> None:
        super().__init__(subject, reason)
        self.args = (subject, reason, line)
        self.line = line

    def __str__(self) -> str:
        return f"{self.subject}:{self.line}: {self.reason}" if self.line is not None else super().__str__()


class ResultNotRead(_OSErrorFields):
    """A result file cannot be read, for the reason the system gives."""


class ResultNotFound(ResultNotRead, FileNotFoundError):
    """A result file that must be there is not: no shot table under the base path."""


for _public in (Error, VideoUnusable, VideoNotOpened, VideoNotFound, VideoAccessDenied, VideoIsADirectory,
                ResultNotWritten, Cancelled, ResultDamaged, ResultNotRead, ResultNotFound):
    _public.__module__ = "shotscene"

# The library gives a system error as the system's own words (strerror):
# read back, they say which error it was.
_ERRNO_OF_TEXT = {os.strerror(number): number for number in sorted(_errno.errorcode, reverse=True)}

_VIDEO_ERROR_OF_ERRNO = {
    _errno.ENOENT: VideoNotFound,
    _errno.EACCES: VideoAccessDenied,
    _errno.EPERM: VideoAccessDenied,
    _errno.EISDIR: VideoIsADirectory,
}


def system_errno(reason: str) -> Optional[int]:
    """The errno whose words the reason is, or None."""
    return _ERRNO_OF_TEXT.get(reason)


def library_error(kind: str, subject_bytes: bytes, reason_bytes: bytes) -> Error:
    """The exception for one failure of the library; kind is "cancelled",
    "result-not-written" or "video-unusable"."""
    subject = os.fsdecode(subject_bytes)
    reason = os.fsdecode(reason_bytes)
    if kind == "cancelled":
        return Cancelled(subject, reason)
    number = system_errno(reason)
    if kind == "result-not-written":
        return ResultNotWritten(subject, reason, number)
    if number is None and reason == "not a regular file" and os.path.isdir(subject_bytes):
        number = _errno.EISDIR
    if number is None:
        return VideoUnusable(subject, reason)
    kind_of_error: Type[VideoNotOpened] = _VIDEO_ERROR_OF_ERRNO.get(number, VideoNotOpened)
    return kind_of_error(subject, reason, number)


def result_not_read(path: str, error: OSError) -> ResultNotRead:
    """The package's exception for a result file the system would not read."""
    if isinstance(error, FileNotFoundError):
        return ResultNotFound(path, error.strerror or str(error), error.errno)
    return ResultNotRead(path, error.strerror or str(error), error.errno)
