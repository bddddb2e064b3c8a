"""Analysis.to_pandas gives the shots, scenes, pairs and candidates as
DataFrames with typed columns, each frame's own time in seconds beside its
number; pandas is needed only when they are asked for."""
import os
import shutil
import subprocess
import sys
import textwrap
from fractions import Fraction

import numpy
import pytest

try:
    import pandas
except ImportError:
    pytest.skip("python3-pandas is not installed: scripts/setup.sh --tests installs it", allow_module_level=True)

import shotscene
from conftest import made_by_ffmpeg, make_video

NTSC = Fraction(30000, 1001)

COLUMNS = {
    "shots": {"first_frame": "int64", "last_frame": "int64", "keyframe1": "int64", "keyframe2": "int64",
              "keyframe3": "int64", "frames": "int64", "first_frame_seconds": "float64",
              "last_frame_seconds": "float64"},
    "scenes": {"first_frame": "int64", "last_frame": "int64", "shots": "int64", "keyframe1": "Int64",
               "keyframe2": "Int64", "keyframe3": "Int64", "keyframe4": "Int64", "keyframe5": "Int64",
               "first_frame_seconds": "float64", "last_frame_seconds": "float64"},
    "pairs": {"frame": "int64", "next_frame": "int64", "hist_correlation": "float32",
              "hist_bhatt_similarity": "float32", "match_ratio_earlier": "float32", "match_ratio_later": "float32",
              "similarity": "float32", "smoothed_similarity": "float32", "frame_seconds": "float64",
              "next_frame_seconds": "float64"},
    "candidates": {"pair": "int64", "first_frame": "Int64", "last_frame": "Int64", "score": "float32",
                   "verdict": "category", "confirmed": "bool", "steady_share": "float32",
                   "ends_likeness": "float32", "decision": "string", "first_frame_seconds": "float64",
                   "last_frame_seconds": "float64"},
}
INDEX = {"shots": "shot", "scenes": "scene", "pairs": "pair", "candidates": None}


@pytest.fixture(scope="module")
def ntsc_analysis(tmp_path_factory):
    """A video at 30000/1001 frames a second, analysed and its results written with statistics."""
    video = make_video("ntsc.avi", ["testsrc2", "mandelbrot", "life"], [40, 36, 30], rate="30000/1001")
    folder = tmp_path_factory.mktemp("ntsc")
    analysis = shotscene.analyse(video)
    analysis.write(str(folder / "ntsc"), statistics=True)
    return analysis, str(folder / "ntsc")


@pytest.fixture(scope="module")
def analysed_tables(ntsc_analysis):
    return ntsc_analysis[0].to_pandas()


@pytest.fixture(scope="module")
def loaded_tables(ntsc_analysis):
    return shotscene.load(ntsc_analysis[1]).to_pandas()


@pytest.mark.parametrize("origin", ["analysed_tables", "loaded_tables"])
@pytest.mark.parametrize("table", list(COLUMNS))
def test_each_table_has_its_columns_typed(request, origin, table):
    frame = getattr(request.getfixturevalue(origin), table)
    assert isinstance(frame, pandas.DataFrame)
    assert {name: str(dtype) for name, dtype in frame.dtypes.items()} == COLUMNS[table]
    assert frame.index.name == INDEX[table]
    assert len(frame) > 0


def seconds(frames):
    """Exactly (frame - 1) * 1001 / 30000, as a float64: the times of a video that keeps to its rate."""
    return [float((frame - 1) * NTSC.denominator) / NTSC.numerator for frame in frames]


def test_the_shots_are_the_analysis_shots_with_their_times(ntsc_analysis, analysed_tables):
    analysis = ntsc_analysis[0]
    shots = analysed_tables.shots
    assert analysis.frame_rate_fraction == NTSC
    assert list(shots.index) == list(range(1, len(analysis.shots) + 1))
    assert [(row.first_frame, row.last_frame, (row.keyframe1, row.keyframe2, row.keyframe3))
            for row in shots.itertuples()] == [tuple(shot) for shot in analysis.shots]
    assert list(shots.frames) == [shot.last_frame - shot.first_frame + 1 for shot in analysis.shots]
    assert list(shots.first_frame_seconds) == seconds(shots.first_frame)
    assert list(shots.last_frame_seconds) == seconds(shots.last_frame)


def test_the_pairs_are_the_analysis_pairs(ntsc_analysis, analysed_tables):
    analysis = ntsc_analysis[0]
    pairs = analysed_tables.pairs
    assert list(pairs.frame) == list(range(1, analysis.frame_count))
    for name in analysis.pairs.dtype.names:
        assert pairs[name].to_numpy().tobytes() == analysis.pairs[name].tobytes()
    assert pairs.smoothed_similarity.to_numpy().tobytes() == analysis.curve["smoothed_similarity"].tobytes()
    assert list(pairs.next_frame_seconds) == seconds(pairs.next_frame)


def test_the_scenes_and_candidates_are_the_analysis_ones(ntsc_analysis, analysed_tables):
    analysis = ntsc_analysis[0]
    scenes = analysed_tables.scenes
    assert [(row.first_frame, row.last_frame) for row in scenes.itertuples()] == \
           [(scene.first_frame, scene.last_frame) for scene in analysis.scenes]
    assert scenes.shots.sum() == len(analysis.shots)
    keyframes = scenes[[f"keyframe{k}" for k in range(1, 6)]]
    assert [tuple(k for k in row if not pandas.isna(k)) for row in keyframes.itertuples(index=False)] == \
           [scene.keyframes for scene in analysis.scenes]
    candidates = analysed_tables.candidates
    assert list(candidates.pair) == [c.pair for c in analysis.candidates]
    assert list(candidates.verdict) == [c.verdict.value for c in analysis.candidates]
    assert list(candidates.decision) == [c.decision for c in analysis.candidates]
    assert numpy.isnan(candidates.steady_share).tolist() == [c.steady_share is None for c in analysis.candidates]


def test_a_loaded_analysis_with_its_times_gives_the_same_tables(ntsc_analysis, analysed_tables):
    video = ntsc_analysis[0].video_path
    folder = os.path.dirname(ntsc_analysis[1])
    shutil.copyfile(video, os.path.join(folder, "ntsc.avi"))
    timed = shotscene.load(os.path.join(folder, "ntsc.avi"), times=True).to_pandas()
    for table in ("shots", "scenes", "pairs"):
        pandas.testing.assert_frame_equal(getattr(timed, table), getattr(analysed_tables, table))


def variable_rate_video():
    """25 frames of one shot at 25 a second, then 25 of another at 50 a second."""
    return made_by_ffmpeg("variable.mp4", [
        "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25", "-f", "lavfi", "-i", "mandelbrot=s=320x240:r=50",
        "-filter_complex", "[0]trim=end_frame=25,setpts=PTS-STARTPTS[a];[1]trim=end_frame=25,setpts=PTS-STARTPTS[b];"
        "[a][b]concat=n=2:v=1,format=yuv420p[v]", "-map", "[v]", "-fps_mode", "passthrough", "-c:v", "libx264",
        "-video_track_timescale", "100"])


def test_the_seconds_are_each_frames_own_time_on_a_variable_rate_video():
    analysis = shotscene.analyse(variable_rate_video())
    shots = analysis.to_pandas().shots
    assert list(shots.first_frame) == [1, 26]
    # Frame 26 is shown a second in, not at 25 / rate; frame 50 24 frames of 50 a second later.
    assert shots.first_frame_seconds.tolist() == pytest.approx([0.0, 1.0], abs=1e-6)
    assert shots.last_frame_seconds.tolist() == pytest.approx([24 / 25, 1.0 + 24 / 50], abs=1e-6)
    assert shots.last_frame_seconds.tolist() == [analysis.frame_seconds(25), analysis.frame_seconds(50)]


def test_a_loaded_analysis_gives_the_same_frames_and_measures_with_unknown_times(analysed_tables, loaded_tables):
    for table in ("shots", "scenes", "pairs"):
        known = [c for c in COLUMNS[table] if not c.endswith("_seconds")]
        pandas.testing.assert_frame_equal(getattr(loaded_tables, table)[known], getattr(analysed_tables, table)[known])
        timed = getattr(loaded_tables, table)[[c for c in COLUMNS[table] if c.endswith("_seconds")]]
        assert timed.isna().all().all()
    candidates = loaded_tables.candidates
    assert list(candidates.verdict) == list(analysed_tables.candidates.verdict)
    assert candidates.first_frame.isna().all() and candidates.decision.isna().all()


def test_pandas_is_imported_only_when_the_tables_are_asked_for(numbered_video):
    child = textwrap.dedent("""
        import sys
        import shotscene
        print("pandas" in sys.modules)
        sys.modules["pandas"] = None  # as if it were not installed
        analysis = shotscene.analyse(sys.argv[1])
        try:
            analysis.to_pandas()
        except ImportError as error:
            print(error.name, "|", error)
    """)
    run = subprocess.run([sys.executable, "-c", child, numbered_video], capture_output=True, text=True, timeout=60,
                         env=os.environ)
    assert run.returncode == 0, run.stderr
    imported, refused = run.stdout.splitlines()
    assert imported == "False"
    assert refused.startswith("pandas | to_pandas needs pandas") and "python3-pandas" in refused
