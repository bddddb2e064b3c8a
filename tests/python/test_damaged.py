"""A damaged stream that makes OpenCV's reader throw reaches Python as an
analysis of its damaged frames or as shotscene.VideoUnusable, never as a
bare RuntimeError or an abort of the interpreter."""
import os
import subprocess

import pytest

import shotscene
from conftest import fingerprint, made_once


def program_stream():
    command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=720x528:r=25", "-f", "lavfi",
               "-i", "sine=d=3", "-t", "3", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"]
    folder = made_once(fingerprint("ffmpeg") + "\n" + "\0".join(command),
                       lambda made: subprocess.run(command + [os.path.join(made, "ps.mpg")], check=True, timeout=120))
    return os.path.join(folder, "ps.mpg")


def damaged(path, h, v):
    """The stream with its first sequence extension claiming (720 + 4096 h) x (528 + 4096 v) pixels."""
    data = bytearray(open(program_stream(), "rb").read())
    extension = data.find(b"\x00\x00\x01\xb5", data.find(b"\x00\x00\x01\xb3"))
    data[extension + 5] = (data[extension + 5] & 0xFE) | (h >> 1)
    data[extension + 6] = (data[extension + 6] & 0x1F) | ((h & 1) << 7) | (v << 5)
    with open(path, "wb") as out:
        out.write(data)
    return path


@pytest.mark.parametrize("h, v", [(1, 2), (2, 3)])
def test_a_damaged_program_stream_is_an_analysis_or_an_unusable_video(tmp_path, h, v):
    video = damaged(str(tmp_path / "claims.mpg"), h, v)
    try:
        analysis = shotscene.analyse(video)
    except shotscene.Error as error:
        assert isinstance(error, shotscene.VideoUnusable), error
        return
    assert analysis.frame_count > 0
    assert analysis.shots[-1].last_frame == analysis.frame_count
