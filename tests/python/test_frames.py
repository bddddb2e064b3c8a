"""shotscene.frames and Analysis.keyframe_arrays give the frames the analysis
measured, in its own 1-based numbering, as RGB arrays from one forward pass:
the keyframes are the frames the keyframe images were encoded from."""
import os
import shutil
import subprocess
import textwrap

import numpy
import pytest

import shotscene
from conftest import answer_after_sigint, numbered_level


def level(rgb):
    return float(rgb.mean())


def test_frames_are_given_in_frame_order_each_once_in_the_analysis_numbering(numbered_video):
    given = list(shotscene.frames(numbered_video, [30, 7, 60, 7, 1]))
    assert [number for number, _ in given] == [1, 7, 30, 60]
    for number, rgb in given:
        assert rgb.dtype == numpy.uint8 and rgb.shape == (48, 64, 3) and rgb.flags["C_CONTIGUOUS"]
        # A frame's level says its number: its neighbours are 3.5 levels away.
        assert abs(level(rgb) - numbered_level(number)) < 1.2, number
    assert shotscene.analyse(numbered_video).frame_count == 60


def test_frames_are_resized_to_the_size_asked(numbered_video):
    ((number, rgb),) = shotscene.frames(numbered_video, [30], size=(32, 20))
    assert rgb.shape == (20, 32, 3) and abs(level(rgb) - numbered_level(30)) < 1.2


def test_a_position_past_the_last_frame_is_an_index_error_after_the_frames_before_it(numbered_video):
    frames = shotscene.frames(numbered_video, [5, 61])
    assert next(frames)[0] == 5
    with pytest.raises(IndexError, match="frame 61 is past the last frame, 60"):
        next(frames)
    with pytest.raises(StopIteration):
        next(frames)


# what, the positions, the size, the error
REFUSED = [
    ("frame 0", [0], None, ValueError),
    ("a negative frame", [3, -1], None, ValueError),
    ("a frame past what a video holds", [2**31], None, ValueError),
    ("a frame as text", ["1"], None, TypeError),
    ("a frame as a float", [1.5], None, TypeError),
    ("a side of 0", [1], (0, 24), ValueError),
    ("a negative side", [1], (32, -24), ValueError),
    ("one side only", [1], (32,), ValueError),
]


@pytest.mark.parametrize("what, positions, size, error", REFUSED, ids=[c[0] for c in REFUSED])
def test_what_no_frame_can_be_is_refused_before_the_video_is_read(numbered_video, what, positions, size, error):
    with pytest.raises(error):
        shotscene.frames(numbered_video, positions, size)


def test_numpy_positions_are_frame_numbers_too(numbered_video):
    assert [n for n, _ in shotscene.frames(numbered_video, numpy.array([9, 2], dtype=numpy.int64))] == [2, 9]


def test_a_video_that_cannot_be_opened_is_told_by_frames_itself(tmp_path):
    with pytest.raises(shotscene.VideoNotFound):
        shotscene.frames(str(tmp_path / "nosuch.avi"), [1])


def test_a_closed_iterator_gives_no_more_frames(numbered_video):
    with shotscene.frames(numbered_video, [1, 2, 3]) as frames:
        assert next(frames)[0] == 1
    assert list(frames) == []


def jpeg_rgb(path, shape):
    """The JPEG decoded by Debian's ffmpeg."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         capture_output=True, check=True, timeout=60).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(shape)


def mean_difference(a, b):
    return float(numpy.abs(a.astype(numpy.int16) - b.astype(numpy.int16)).mean())


@pytest.fixture(scope="module")
def written_keyframes(videos, tmp_path_factory):
    """The clip analysed with shot keyframes and its results written: the analysis and the base path."""
    folder = tmp_path_factory.mktemp("keyframes")
    video = str(folder / "clip.avi")
    shutil.copyfile(videos["clip"], video)
    analysis = shotscene.analyse(video, shot_keyframes=True)
    analysis.write()
    return analysis, str(folder / "clip")


def test_the_keyframes_are_the_frames_of_the_keyframe_images(written_keyframes):
    analysis, base = written_keyframes
    arrays = dict(analysis.keyframe_arrays())
    assert sorted(arrays) == sorted({k for shot in analysis.shots for k in shot.keyframes})
    # Each image is its own frame within JPEG's loss, and nearer to it than to the frames beside it.
    around = dict(shotscene.frames(analysis.video_path, [k + d for k in arrays for d in (-1, 1)]))
    for n, shot in enumerate(analysis.shots, 1):
        for k, keyframe in enumerate(shot.keyframes, 1):
            image = jpeg_rgb(f"{base}_Shot_Keyframes/shot{n}_{k}.jpg", arrays[keyframe].shape)
            own = mean_difference(image, arrays[keyframe])
            assert own < 2.5, (n, k)
            assert own < min(mean_difference(image, around[keyframe - 1]),
                             mean_difference(image, around[keyframe + 1])), (n, k)


def test_a_loaded_analysis_gives_the_same_keyframes(written_keyframes):
    analysis, _ = written_keyframes
    loaded = shotscene.load(analysis.video_path)
    assert [(n, a.tobytes()) for n, a in loaded.keyframe_arrays(size=(64, 48))] == \
           [(n, a.tobytes()) for n, a in analysis.keyframe_arrays(size=(64, 48))]


def test_keyframes_of_a_video_changed_since_it_was_analysed_are_refused(videos, tmp_path):
    video = str(tmp_path / "clip.avi")
    shutil.copyfile(videos["clip"], video)
    analysis = shotscene.analyse(video)
    os.remove(video)
    shutil.copyfile(videos["other"], video)
    with pytest.raises(shotscene.VideoUnusable) as raised:
        analysis.keyframe_arrays()
    assert (raised.value.subject, raised.value.reason) == (video, "changed since it was analysed")


# An interrupt noticed only once the decode had reached the frame would leave
# nothing to go on with; one that stopped the decode on the way lets it go on.
CHILD = textwrap.dedent("""
    import sys
    import shotscene
    frames = shotscene.frames(sys.argv[1], [1, 3600])
    next(frames)
    try:
        print("reading", flush=True)
        next(frames)
        print("completed", flush=True)
    except KeyboardInterrupt:
        print("interrupted, then", [number for number, _ in frames], flush=True)
""")


def test_sigint_stops_the_decode_on_the_way_to_a_frame_and_it_can_go_on(long_video):
    assert answer_after_sigint(CHILD, long_video) == "interrupted, then [3600]\n"
