"""shotscene.load reads the result files of an earlier run back: equal to
analyse on every field the files hold, None for the rest; it refuses a file
that does not read as shotscene writes it, naming the file and the line."""
import errno
import os
import shutil
import subprocess

import pytest

import shotscene
from conftest import SHOTSCENE, SHOTSCENE_REPORT

RESULT_SUFFIXES = ["_shots.txt", "_shots.srt", "_scenes.txt", "_scenes.srt", "_stats.csv", "_transitions.csv"]


def run_programs(video, folder):
    """What shotscene with both keyframe switches and then shotscene-report --stats
    (with its transitions file) write beside a copy of the video: the copy's path."""
    os.makedirs(folder)
    copy = os.path.join(folder, "clip.avi")
    shutil.copyfile(video, copy)
    for argv in ([SHOTSCENE, copy, "-kf_shot", "-kf_scene"], [SHOTSCENE_REPORT, "--stats", copy]):
        run = subprocess.run(argv, capture_output=True, timeout=120)
        assert run.returncode == 0, run.stdout + run.stderr
    return copy


@pytest.fixture(scope="module", params=["clip", "other"])
def earlier_run(request, videos, tmp_path_factory):
    """A real run's files, and what analyse finds in the same video."""
    copy = run_programs(videos[request.param], str(tmp_path_factory.mktemp(request.param) / "run"))
    return copy, shotscene.analyse(copy, shot_keyframes=True, scene_keyframes=True)


def test_load_equals_analyse_on_every_field_the_files_hold(earlier_run):
    video, analysed = earlier_run
    loaded = shotscene.load(video)
    assert loaded.video_path == video and loaded.result_base == video[:-len(".avi")]
    assert loaded.shots == analysed.shots
    assert loaded.scenes == analysed.scenes
    assert loaded.frame_count == analysed.frame_count
    assert loaded.table_merges_last_shots is analysed.table_merges_last_shots is False
    assert loaded.pairs.tobytes() == analysed.pairs.tobytes() and loaded.pairs.dtype == analysed.pairs.dtype
    assert loaded.curve.dtype.names == ("smoothed_similarity",)
    assert loaded.curve["smoothed_similarity"].tobytes() == analysed.curve["smoothed_similarity"].tobytes()
    assert loaded.candidates == analysed.candidates and loaded.candidates
    assert all(isinstance(c.verdict, shotscene.Verdict) for c in loaded.candidates)
    assert (loaded.cuts, loaded.flashes) == (analysed.cuts, analysed.flashes) and loaded.cuts
    assert (loaded.shot_keyframes, loaded.scene_keyframes) == (True, True)


def test_what_the_files_do_not_hold_is_none(earlier_run):
    loaded = shotscene.load(earlier_run[0])
    assert (loaded.frame_rate, loaded.frame_rate_fraction, loaded.candidate_curve) == (None, None, None)
    assert (loaded.frame_times, loaded.nominal_rate, loaded.start_timecode, loaded.start_timecode_frames) == \
           (None, None, None, None)
    with pytest.raises(ValueError, match="times=True"):
        loaded.frame_seconds(1)


def test_times_are_read_from_the_video_when_asked(earlier_run, results):
    video, analysed = earlier_run
    loaded = shotscene.load(video, times=True)
    assert loaded.frame_times.tobytes() == analysed.frame_times.tobytes()
    assert (loaded.frame_rate, loaded.frame_rate_fraction, loaded.nominal_rate) == \
           (analysed.frame_rate, analysed.frame_rate_fraction, analysed.nominal_rate)
    assert (loaded.start_timecode, loaded.start_timecode_frames) == (analysed.start_timecode, analysed.start_timecode_frames)
    assert loaded.frame_seconds(loaded.frame_count) == analysed.frame_seconds(analysed.frame_count)
    with pytest.raises(ValueError, match="base path"):
        shotscene.load(results, times=True)


def test_keyframe_image_paths_name_the_images_of_each_shot_and_scene(earlier_run):
    video, analysed = earlier_run
    loaded = shotscene.load(video)
    base = video[:-len(".avi")]
    assert loaded.shot_keyframe_images == [
        tuple(f"{base}_Shot_Keyframes/shot{n}_{k}.jpg" for k in (1, 2, 3)) for n in range(1, len(analysed.shots) + 1)]
    assert loaded.scene_keyframe_images == [
        tuple(f"{base}_Scene_Keyframes/scene{n}_{k}.jpg" for k in range(1, len(scene.keyframes) + 1))
        for n, scene in enumerate(analysed.scenes, 1)]
    written = {os.path.join(root, name) for root, _, names in os.walk(os.path.dirname(video)) for name in names
               if name.endswith(".jpg")}
    assert written == {path for row in loaded.shot_keyframe_images + loaded.scene_keyframe_images for path in row}


@pytest.fixture
def results(earlier_run, tmp_path):
    """A copy of the run's result files (not the video) under tmp_path: its base path."""
    source = earlier_run[0][:-len(".avi")]
    base = str(tmp_path / "clip")
    for suffix in RESULT_SUFFIXES:
        shutil.copyfile(source + suffix, base + suffix)
    return base


def test_a_base_path_loads_the_same_results_without_a_video(earlier_run, results):
    loaded = shotscene.load(results)
    assert loaded.video_path is None and loaded.result_base == results
    assert loaded.shots == earlier_run[1].shots
    assert (loaded.shot_keyframes, loaded.shot_keyframe_images, loaded.scene_keyframe_images) == (False, None, None)
    with pytest.raises(ValueError, match="name no video"):
        loaded.keyframe_arrays()
    with pytest.raises(ValueError, match="holds no run of analyse"):
        loaded.write(results + "_again")


def test_a_shot_table_alone_gives_shots_and_none_for_the_rest(earlier_run, results):
    for suffix in RESULT_SUFFIXES[1:]:
        os.remove(results + suffix)
    loaded = shotscene.load(results)
    assert loaded.shots == earlier_run[1].shots
    assert (loaded.scenes, loaded.pairs, loaded.curve, loaded.candidates) == (None, None, None, None)


def test_the_statistics_alone_tell_each_candidates_pair_and_verdict(earlier_run, results):
    os.remove(results + "_transitions.csv")
    loaded = shotscene.load(results)
    assert [(c.pair, c.verdict, c.confirmed) for c in loaded.candidates] == \
           [(c.pair, c.verdict, c.confirmed) for c in earlier_run[1].candidates]
    assert all((c.first_frame, c.last_frame, c.score, c.steady_share, c.ends_likeness, c.decision) ==
               (None,) * 6 for c in loaded.candidates)
    assert (loaded.cuts, loaded.flashes) == (None, None)


def test_the_transitions_alone_tell_the_cuts_and_flashes(earlier_run, results):
    os.remove(results + "_stats.csv")
    loaded = shotscene.load(results)
    assert (loaded.cuts, loaded.flashes) == (earlier_run[1].cuts, earlier_run[1].flashes)
    # Without the statistics no candidate's pair is known.
    assert (loaded.candidates, loaded.pairs) == (None, None)


def test_a_table_that_merged_its_last_two_shots_is_told_by_the_timeline(results):
    with open(results + "_shots.txt") as f:
        rows = f.read().splitlines()
    last = rows.pop().split()
    before = rows.pop().split()
    rows.append(" ".join([before[0], last[1], *before[2:]]))
    with open(results + "_shots.txt", "w") as f:
        f.write("\n".join(rows) + "\n")
    loaded = shotscene.load(results)
    assert loaded.table_merges_last_shots is True
    assert [s.last_frame for s in loaded.shots][-1] == int(last[1])


def edit_line(line, change):
    """An edit of the file's line (1-based) by change(text) -> text, its line end kept."""
    def edit(text):
        lines = text.split("\n")
        row = lines[line - 1]
        end = "\r" if row.endswith("\r") else ""
        lines[line - 1] = change(row[:len(row) - len(end)]) + end
        return "\n".join(lines)
    return edit


def swap_first_two_shot_rows(text):
    lines = text.split("\n")
    lines[0], lines[1] = lines[1], lines[0]
    return "\n".join(lines)


# what, the file, its edit, the line named (None: the file; or found in the text), what the reason says
DAMAGE = [
    ("a shot row of four numbers", "_shots.txt", edit_line(2, lambda row: row.rsplit(" ", 1)[0]), 2, "five whole"),
    ("a word in a shot row", "_shots.txt", edit_line(1, lambda row: row.replace(" ", " x ", 1)), 1, "five whole"),
    ("a shot table cut inside its first row", "_shots.txt", lambda text: text.split("\n")[0][:-3], 1, "cut short"),
    ("shots out of order", "_shots.txt", swap_first_two_shot_rows, 1, "begins at frame"),
    ("an empty shot table", "_shots.txt", lambda text: "", None, "is empty"),
    ("a scene row of six numbers", "_scenes.txt", edit_line(1, lambda row: row.rsplit(" ", 1)[0]), 1, "seven whole"),
    ("scenes that end before the shots", "_scenes.txt",
     edit_line(1, lambda row: " ".join([row.split()[0], "5", *row.split()[2:]])), 1, "the shots at"),
    ("a timeline block without its label", "_shots.srt", edit_line(3, lambda row: "Take1"), 3, "its label"),
    ("a shot row in other digits", "_shots.txt", edit_line(1, lambda row: row.replace("1", "\u0661", 1)), 1,
     "five whole"),
    ("a transition's frame in other digits", "_transitions.csv",
     edit_line(2, lambda row: ",".join(cell if i != 2 else "\u00b2" for i, cell in enumerate(row.split(",")))), 2,
     "whole numbers"),
    ("a timeline time without its milliseconds", "_shots.srt", edit_line(2, lambda row: row[:-4]), 2, "times"),
    ("a timeline a shot short", "_shots.srt", lambda text: text.rsplit("\n\n", 2)[0] + "\n\n", None, "lists"),
    ("a scene timeline cut short", "_scenes.srt", lambda text: text[:-1], 3, "cut short"),
    ("a statistics file with another header", "_stats.csv", edit_line(1, lambda row: row.replace("similarity,", "s,", 1)),
     1, "header"),
    ("a measure that is no number", "_stats.csv", edit_line(4, lambda row: row.replace(",0.", ",zero.", 1)), 4,
     "six numbers"),
    ("a pair of the wrong frames", "_stats.csv", edit_line(3, lambda row: row.replace(",2,3,", ",2,4,", 1)), 3,
     "frames 2 and 3"),
    ("an unknown verdict", "_stats.csv", edit_line(3, lambda row: row + "maybe"), 3, "no such verdict"),
    ("a statistics file a pair short", "_stats.csv", lambda text: text.rsplit("\n", 2)[0] + "\n", None, "pairs of"),
    ("a transition of no known kind", "_transitions.csv", edit_line(2, lambda row: row.replace(",gradual,", ",fade,")
                                                                    .replace(",cut,", ",fade,")), 2, "no such row"),
    ("a cut over three frames", "_transitions.csv", edit_line(2, lambda row: cut_over_three(row)), 2, "no such row"),
    ("a confirmed mark against its verdict", "_transitions.csv", lambda text: edit_first_gradual(text, confirm),
     lambda text: 1 + next(i for i, row in enumerate(text.split("\n")) if ",gradual," in row), "is confirmed"),
    ("a candidate's row left out", "_transitions.csv", lambda text: edit_first_gradual(text, lambda row: None),
     None, "0 gradual rows"),
]


def confirm(row):
    cells = row.split(",")
    cells[4] = "1"
    return ",".join(cells)


def edit_first_gradual(text, change):
    """The first gradual row changed by change(row) -> row, or left out for None."""
    lines = text.split("\r\n")
    first = next(i for i, line in enumerate(lines) if ",gradual," in line)
    changed = change(lines[first])
    lines[first:first + 1] = [] if changed is None else [changed]
    return "\r\n".join(lines)


def cut_over_three(row):
    cells = row.split(",")
    cells[1], cells[3] = "cut", str(int(cells[2]) + 2)
    return ",".join(cells)



@pytest.mark.parametrize("what, suffix, edit, line, reason", DAMAGE, ids=[c[0] for c in DAMAGE])
def test_a_damaged_file_is_refused_naming_the_file_and_the_line(results, what, suffix, edit, line, reason):
    path = results + suffix
    with open(path, newline="") as f:
        text = f.read()
    with open(path, "w", newline="") as f:
        f.write(edit(text))
    if callable(line):
        line = line(text)
    with pytest.raises(shotscene.ResultDamaged) as raised:
        shotscene.load(results)
    error = raised.value
    assert isinstance(error, ValueError) and isinstance(error, shotscene.Error)
    assert (error.subject, error.line) == (path, line)
    assert reason in error.reason
    assert str(error) == (f"{path}:{line}: {error.reason}" if line else f"{path}: {error.reason}")


def test_no_shot_table_is_a_file_not_found_error(tmp_path):
    with pytest.raises(shotscene.ResultNotFound) as raised:
        shotscene.load(str(tmp_path / "clip.mp4"))
    error = raised.value
    assert isinstance(error, FileNotFoundError) and isinstance(error, shotscene.Error)
    assert (error.errno, error.filename) == (errno.ENOENT, str(tmp_path / "clip_shots.txt"))


def test_a_result_the_system_will_not_read_is_an_os_error(results):
    os.remove(results + "_scenes.txt")
    os.mkdir(results + "_scenes.txt")
    with pytest.raises(shotscene.ResultNotRead) as raised:
        shotscene.load(results)
    assert isinstance(raised.value, OSError) and not isinstance(raised.value, FileNotFoundError)
    assert (raised.value.errno, raised.value.filename) == (errno.EISDIR, results + "_scenes.txt")


@pytest.mark.parametrize("verdict", list(shotscene.Verdict), ids=str)
def test_a_loaded_candidate_is_confirmed_as_its_verdict_says(results, verdict):
    os.remove(results + "_transitions.csv")
    path = results + "_stats.csv"
    with open(path) as f:
        lines = f.read().split("\n")
    row = lines[2].split(",")
    lines[2] = ",".join(row[:-1] + [verdict.value])
    with open(path, "w") as f:
        f.write("\n".join(lines))
    loaded = shotscene.load(results)
    (candidate,) = [c for c in loaded.candidates if c.pair == 1]
    assert candidate.verdict is verdict
    assert candidate.confirmed == (verdict in (shotscene.Verdict.GRADUAL_CHANGE, shotscene.Verdict.WIPE,
                                               shotscene.Verdict.ENDS_UNREADABLE))
