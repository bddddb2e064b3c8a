"""shotscene.analyse finds what shotscene writes: its shots and scenes are the
tables, its pairs the report's statistics file, and write() gives the very
files; two threads on two videos give two separate runs."""
import csv
import fractions
import os
import pickle
import subprocess
import threading
import time
import urllib.parse
from fractions import Fraction

import numpy
import pytest

import shotscene
from conftest import SHOTSCENE, SHOTSCENE_REPORT, files_under, made_by_ffmpeg, make_video, program_results


@pytest.fixture(scope="module")
def clip_analysis(videos):
    """One plain analysis of the clip, made once for the tests that only read it."""
    return shotscene.analyse(videos["clip"])


@pytest.fixture(scope="module")
def clip_report(videos, tmp_path_factory):
    """What shotscene-report --stats writes for the clip, made once for the tests that compare with it."""
    return program_results(SHOTSCENE_REPORT, videos["clip"], tmp_path_factory.mktemp("report"), "--stats",
                           video_first=False)


@pytest.fixture(scope="module")
def other_followed(videos):
    """The other video analysed once with its progress followed: the analysis, what it told on which
    thread, and the thread that called."""
    told = []
    analysis = shotscene.analyse(videos["other"], progress=lambda p: told.append((threading.get_ident(), p)))
    return analysis, told, threading.get_ident()


def table_rows(path):
    with open(path) as f:
        return [[int(n) for n in line.split()] for line in f.read().splitlines()]


def test_shots_and_scenes_are_the_tables_shotscene_writes(videos, clip_analysis, tmp_path):
    written = program_results(SHOTSCENE, videos["clip"], tmp_path)
    analysis = clip_analysis
    shots = [[s.first_frame, s.last_frame, *s.keyframes] for s in analysis.shots]
    assert shots == table_rows(tmp_path / "clip_shots.txt")
    scenes = [[s.first_frame, s.last_frame, *s.keyframes, 0, 0][:7] for s in analysis.scenes]
    assert scenes == table_rows(tmp_path / "clip_scenes.txt")
    assert len(analysis.shots) == 4 and written
    assert analysis.frame_count == 137
    assert analysis.frame_rate == 25.0
    assert analysis.cuts == [s.first_frame - 1 for s in analysis.shots[1:]]


def test_records_read_as_what_they_are(clip_analysis):
    analysis = clip_analysis
    first = analysis.shots[0]
    assert repr(first) == (f"Shot(first_frame=1, last_frame={first.last_frame}, "
                           f"keyframes=({first.keyframes[0]}, {first.keyframes[1]}, {first.keyframes[2]}))")
    assert repr(analysis.scenes[0]).startswith("Scene(first_frame=1, last_frame=137, keyframes=(")
    assert repr(analysis).startswith("<shotscene.Analysis of ")
    assert isinstance(analysis.shots[0], tuple)


def test_pairs_hold_a_row_per_pair_equal_to_the_statistics_file(clip_analysis, clip_report):
    written = clip_report
    analysis = clip_analysis
    pairs = analysis.pairs
    assert pairs.shape == (analysis.frame_count - 1,)
    assert pairs.dtype.names == ("hist_correlation", "hist_bhatt_similarity", "match_ratio_earlier",
                                 "match_ratio_later", "similarity")
    assert all(pairs.dtype[name] == numpy.float32 for name in pairs.dtype.names)
    rows = list(csv.DictReader(written["clip_stats.csv"].decode().splitlines()))
    assert len(rows) == len(pairs)
    verdicts = {c.pair: c.verdict for c in analysis.candidates}
    for i, row in enumerate(rows):
        assert (int(row["frame"]), int(row["next_frame"])) == (i + 1, i + 2)
        for name in pairs.dtype.names:
            assert numpy.float32(row[name]) == pairs[name][i], (i, name)
        assert numpy.float32(row["smoothed_similarity"]) == analysis.curve["smoothed_similarity"][i]
        assert row["verdict"] == verdicts.get(i, "")


def test_write_gives_the_files_shotscene_writes_byte_for_byte(videos, clip_analysis, clip_report, tmp_path):
    expected = program_results(SHOTSCENE, videos["clip"], tmp_path / "program", "-kf_shot", "-kf_scene")
    analysis = shotscene.analyse(videos["clip"], shot_keyframes=True, scene_keyframes=True)
    os.makedirs(tmp_path / "module")
    analysis.write(str(tmp_path / "module" / "clip"))
    assert files_under(tmp_path / "module") == expected
    assert "clip_Shot_Keyframes/shot4_3.jpg" in expected

    os.makedirs(tmp_path / "page")
    clip_analysis.write(tmp_path / "page" / "clip", report_page=True, statistics=True, transitions=True)
    written = files_under(tmp_path / "page")
    # Away from the video, the page names it by the way there from the page's folder, so it can still play it.
    to_video = urllib.parse.quote(os.path.relpath(videos["clip"], tmp_path / "page")).encode()
    assert to_video.startswith(b"../")
    beside = clip_report["clip_report.html"]
    assert written.pop("clip_report.html") == beside.replace(b' src="clip.avi" ', b' src="' + to_video + b'" ')
    assert "clip_transitions.csv" in clip_report
    assert written == {name: data for name, data in clip_report.items() if name != "clip_report.html"}


def test_write_names_the_result_it_cannot_write(clip_analysis, tmp_path):
    analysis = clip_analysis
    with pytest.raises(shotscene.ResultNotWritten) as raised:
        analysis.write(str(tmp_path / "missing" / "clip"))
    assert raised.value.subject == str(tmp_path / "missing" / "clip_shots.txt")
    assert raised.value.reason == "No such file or directory"
    assert str(raised.value) == f"{tmp_path}/missing/clip_shots.txt: No such file or directory"
    assert os.listdir(tmp_path) == []


def test_progress_is_called_on_the_calling_thread_and_reaches_the_frame_count(other_followed):
    analysis, told, caller = other_followed
    assert {ident for ident, _ in told} == {caller}
    last = told[-1][1]
    assert last.phase == "finished"
    assert last.frames_done == analysis.frame_count == 120
    assert last.frames_total == analysis.frame_count and last.total_final
    assert [p.frames_done for _, p in told] == sorted(p.frames_done for _, p in told)


def test_progress_is_called_at_most_ten_times_a_second(long_video):
    times = []
    cancel = threading.Event()

    def progress(p):
        times.append(time.monotonic())
        if len(times) == 8:
            cancel.set()

    with pytest.raises(shotscene.Cancelled):
        shotscene.analyse(long_video, progress=progress, cancel=cancel)
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    assert len(gaps) >= 7
    # The gaps are measured here, a little after the module measured them.
    assert min(gaps) > 0.09, gaps


@pytest.mark.parametrize("make, reason", [
    (lambda folder: os.path.join(folder, "nosuch.mp4"), "No such file or directory"),
    (lambda folder: folder, "not a regular file"),
    (lambda folder: write_text(os.path.join(folder, "notes.mp4"), "no video in here\n"),
     "Invalid data found when processing input"),
], ids=["a missing file", "a folder", "a text"])
def test_an_unusable_file_raises_with_its_cause(tmp_path, make, reason):
    path = make(str(tmp_path))
    with pytest.raises(shotscene.VideoUnusable) as raised:
        shotscene.analyse(path)
    assert isinstance(raised.value, shotscene.Error) and isinstance(raised.value, RuntimeError)
    assert (raised.value.subject, raised.value.reason) == (path, reason)
    assert str(raised.value) == f"{path}: {reason}"


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


def findings(analysis):
    return (analysis.shots, analysis.scenes, analysis.pairs.tobytes(), analysis.curve.tobytes(),
            analysis.candidate_curve.tobytes(), analysis.cuts, analysis.flashes, analysis.candidates)


def test_two_threads_on_two_videos_give_two_separate_runs(videos, clip_analysis, other_followed):
    alone = {"clip": findings(clip_analysis), "other": findings(other_followed[0])}
    together = {}
    last_told = {}

    def run(name):
        told = []
        together[name] = findings(shotscene.analyse(videos[name], progress=told.append))
        last_told[name] = told[-1].frames_done

    threads = [threading.Thread(target=run, args=(name,)) for name in ("clip", "other")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert together == alone
    assert last_told == {"clip": 137, "other": 120}


def test_repr_counts_shots_and_scenes_in_words(clip_analysis, numbered_video):
    assert repr(clip_analysis) == f"<shotscene.Analysis of {clip_analysis.video_path!r}: 137 frames, 4 shots, 1 scene>"
    assert repr(shotscene.analyse(numbered_video)).endswith(": 60 frames, 1 shot, 1 scene>")


def two_shots(name, rate, *encoding):
    return lambda: make_video(name, ["testsrc2", "mandelbrot"], [30, 30], rate=rate, encoding=encoding or ("-c:v", "ffv1"))


def variable_rate():
    """25 frames at 25 a second, then 25 at 50 a second."""
    return made_by_ffmpeg("variable.mp4", ["-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-vf",
                                           "setpts='if(lt(N,25),N/25,N/50+0.5)/TB'", "-fps_mode", "passthrough",
                                           "-c:v", "libx264", "-pix_fmt", "yuv420p"])


# what, the video, the rate the analysis states
RATES = [
    ("NTSC in AVI", two_shots("ntsc.avi", "30000/1001"), Fraction(30000, 1001)),
    ("PAL in AVI", two_shots("pal.avi", "25"), Fraction(25)),
    ("film NTSC in Matroska, timed in milliseconds", two_shots("film.mkv", "24000/1001"), Fraction(24000, 1001)),
    ("a variable rate in MP4: the reader's is the stream's base rate", variable_rate, Fraction(1250, 39)),
]


@pytest.mark.parametrize("what, make, stated", RATES, ids=[c[0] for c in RATES])
def test_the_frame_rate_is_also_the_exact_rate_the_stream_states(what, make, stated):
    analysis = shotscene.analyse(make())
    assert analysis.frame_rate_fraction == stated
    assert isinstance(analysis.frame_rate, float)
    # frame_rate stays the reader's float32; the fraction is that very rate, exactly.
    assert numpy.float32(float(stated)) == numpy.float32(analysis.frame_rate)


def sent_back(analysis):
    """The analysis as a worker process of multiprocessing hands it back."""
    return pickle.loads(pickle.dumps(analysis))


def test_an_analysis_comes_back_from_another_process_with_its_findings(clip_analysis, tmp_path):
    again = sent_back(clip_analysis)
    assert findings(again) == findings(clip_analysis)
    assert (again.video_path, again.frame_rate_fraction) == (clip_analysis.video_path, clip_analysis.frame_rate_fraction)
    assert [n for n, _ in again.keyframe_arrays()] == [n for n, _ in clip_analysis.keyframe_arrays()]
    with pytest.raises(ValueError, match="holds no run of analyse"):
        again.write(str(tmp_path / "clip"))
    assert os.listdir(tmp_path) == []


def test_frame_times_rate_and_start_timecode_are_the_videos(clip_analysis, tmp_path):
    # The clip keeps to 25 a second and carries no timecode.
    times = clip_analysis.frame_times
    assert times.dtype == "float64" and len(times) == clip_analysis.frame_count
    assert times[0] == 0 and clip_analysis.frame_seconds(2) == pytest.approx(0.04, abs=1e-9)
    assert clip_analysis.frame_seconds(clip_analysis.frame_count) == times[-1]
    with pytest.raises(IndexError):
        clip_analysis.frame_seconds(0)
    assert clip_analysis.nominal_rate == fractions.Fraction(25)
    assert clip_analysis.start_timecode is None and clip_analysis.start_timecode_frames is None

    # Ten frames at 29.97 with a drop-frame timecode track, the last two shown a fifth of a second apart.
    video = tmp_path / "tc.mov"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=160x120:r=30000/1001",
                    "-frames:v", "10", "-vf", "setpts='if(lt(N,9),N,N+5)'", "-fps_mode", "passthrough",
                    "-c:v", "libx264", "-timecode", "01:00:00;00", str(video)], check=True, timeout=120)
    timed = shotscene.analyse(video)
    assert timed.nominal_rate == fractions.Fraction(30000, 1001)
    assert timed.start_timecode == "01:00:00;00" and timed.start_timecode_frames == 107892
    assert timed.frame_seconds(9) == pytest.approx(8 * 1001 / 30000, abs=1e-6)
    assert timed.frame_seconds(10) == pytest.approx(14 * 1001 / 30000, abs=1e-6)
