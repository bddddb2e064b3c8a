"""Paths as the library takes them: bytes, converted as os.fsencode converts
(str with surrogate escapes, bytes, os.PathLike), refused with a NUL as
Python's own os functions refuse it."""
import os
from typing import Union

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

__all__ = ["PathArgument", "path_bytes"]


def path_bytes(path: PathArgument) -> bytes:
    encoded = os.fsencode(path)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded
