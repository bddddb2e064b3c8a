"""The batch's set of videos: folders searched for video files, listed
paths, each video once; where each one's results go (beside it, or under a
results folder that mirrors its folders); and which are held back because
they are no regular file or would write the results of another."""

import os
import stat
import subprocess
import sys

from batch_rules import STATE_MARK, base_path, results_key, shown

# Taken by their names: containers that hold video, or raw video streams.
VIDEO_SUFFIXES = {
    ".264", ".265", ".3g2", ".3gp", ".asf", ".avi", ".dv", ".f4v", ".flv", ".h264", ".h265",
    ".hevc", ".ivf", ".m1v", ".m2t", ".m2ts", ".m2v", ".m4v", ".mj2", ".mjpeg", ".mjpg", ".mkv",
    ".mov", ".mp4", ".mpeg", ".mpg", ".mts", ".mxf", ".nut", ".ogv", ".qt", ".rm", ".rmvb",
    ".ts", ".vob", ".webm", ".wmv", ".y4m",
}
# Passed over by their names: text, pictures, sound, documents, archives,
# and the files of this project and its readers, none of which holds a
# video the analysis could use. Every other file is probed.
NOT_VIDEO_SUFFIXES = {
    ".txt", ".srt", ".vtt", ".ass", ".ssa", ".sub", ".idx", ".csv", ".tsv", ".json", ".jsonl", ".xml",
    ".html", ".htm", ".css", ".js", ".md", ".rst", ".pdf", ".doc", ".docx", ".odt", ".rtf", ".xls",
    ".xlsx", ".ods", ".log", ".nfo", ".ini", ".cfg", ".yaml", ".yml", ".md5", ".sha1", ".sha256", ".sfv",
    ".par2", ".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".webp", ".svg", ".psd", ".exr", ".dpx",
    ".heic", ".wav", ".mp3", ".flac", ".aac", ".m4a", ".oga", ".opus", ".spx", ".aif", ".aiff",
    ".wma", ".ac3", ".mka", ".mid", ".otio", ".edl", ".fcpxml", ".mlt", ".sqlite", ".db", ".wal",
    ".shm", ".joblog", ".lock", ".videos", ".results", ".outcomes", ".py", ".sh", ".zip", ".tar",
    ".gz", ".bz2", ".xz", ".7z", ".rar", ".c", ".cc", ".cpp", ".h", ".hpp",
}
# The folders this project writes beside a video, all made from its
# pictures or cut from it: never searched.
RESULT_FOLDER_SUFFIXES = ("_Shots", "_Scenes", "_Shot_Keyframes", "_Scene_Keyframes")

# Why a file found in a folder is not run, as the table's last lines group them.
BY_NAME = "not a video by its name"
RESULT_FOLDER = "a result folder of shotscene"
NOT_REGULAR = "not a regular file"

# What the probe says of a file that opens as media but holds no video.
PROBE_VERDICTS = ("no video stream", "a still picture", "text")
# The program that opens files as the analysis does, beside these modules.
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "probe_files")


def _identity(path):
    try:
        info = os.stat(path)
        return info.st_dev, info.st_ino
    except OSError:
        return os.path.abspath(path)


def _is_regular(path):
    try:
        return stat.S_ISREG(os.stat(path).st_mode)
    except OSError:
        return False


def probe(mode, paths):
    """probe_files' answers for the paths, in order: one process for them all."""
    if not paths:
        return []
    listing = b"".join(os.fsencode(path) + b"\0" for path in paths)
    try:
        answered = subprocess.run([PROBE, mode], input=listing, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL).stdout
    except OSError as error:
        return ["no " + "cannot be probed (%s)" % error.strerror] * len(paths)
    answers = [os.fsdecode(line) for line in answered.split(b"\n")[:len(paths)]]
    return answers + ["no cannot be probed"] * (len(paths) - len(answers))


def videos_in(folder, skipped, passed_over):
    """The video files under `folder`, links to them included, in name
    order: by their suffix, or, for a suffix that names no video or sound
    (or that may name sound alone, as .ogg does), by what the demuxers find
    in them. A FIFO or device is passed over: opening it could wait for
    ever. Folders whose identity is in `skipped` and result folders are not
    entered. What is passed over is added to `passed_over` as (path, why)."""
    found = []
    unsure = []
    for root, folders, files in os.walk(folder):
        entered = []
        for name in sorted(folders):
            path = os.path.join(root, name)
            if _identity(path) in skipped or os.path.exists(os.path.join(path, STATE_MARK)):
                continue  # the batch's own
            if name.endswith(RESULT_FOLDER_SUFFIXES):
                passed_over.append((path, RESULT_FOLDER))
            else:
                entered.append(name)
        folders[:] = entered
        for name in sorted(files):
            path = os.path.join(root, name)
            suffix = os.path.splitext(name)[1].lower()
            if suffix in NOT_VIDEO_SUFFIXES:
                passed_over.append((path, BY_NAME))
            elif not _is_regular(path):
                passed_over.append((path, NOT_REGULAR))
            elif suffix in VIDEO_SUFFIXES:
                found.append(path)
            else:
                found.append(path)
                unsure.append(path)
    refused = set()
    for path, answer in zip(unsure, probe("kind", unsure)):
        if answer != "video":
            refused.add(path)
            why = answer[len("no "):] if answer.startswith("no ") else answer
            passed_over.append((path, why if why in PROBE_VERDICTS else "not media (%s)" % why))
    return [path for path in found if path not in refused]


def listed_paths(list_file, null):
    """The paths of a list file, one a line (NUL-separated with `null`); - is standard input."""
    if list_file == "-":
        data = sys.stdin.buffer.read()
    else:
        with open(list_file, "rb") as listed:
            data = listed.read()
    parts = data.split(b"\0") if null else data.split(b"\n")
    return [os.fsdecode(part) for part in parts if part.strip()]


def gather(paths, skipped_folder):
    """Every video of the batch, as absolute paths in the order given: a
    folder is searched with its subfolders, any other path is a video named
    on purpose (run even when it turns out unusable, so that it is reported);
    and the files the search passed over, as (absolute path, why)."""
    skipped = {_identity(skipped_folder)} if skipped_folder else set()
    videos = []
    passed_over = []
    for path in paths:
        if os.path.isdir(path):
            videos.extend(videos_in(path, skipped, passed_over))
        else:
            videos.append(path)
    return [os.path.abspath(video) for video in videos], [(os.path.abspath(p), why) for p, why in passed_over]


def passed_over_lines(passed_over, listed):
    """The table's last lines: how many files the search passed over and
    why, and with `listed` each one by name."""
    if not passed_over:
        return []
    counts = {}
    for _, why in passed_over:
        counts[why] = counts.get(why, 0) + 1
    groups = "; ".join("%s: %d" % (why, count) for why, count in sorted(counts.items(), key=lambda c: (-c[1], c[0])))
    lines = ["Passed over: %d (%s)%s" % (len(passed_over), groups, "" if listed else "; --list-skipped names them")]
    if listed:
        lines += ["  %s: %s" % (shown(path), why) for path, why in passed_over]
    return lines


def add_new(order, videos, analysed):
    """`order` followed by the videos it does not hold yet. A path to a
    video that is already there with the same results (through a linked
    folder, say) is the same job and is not added."""
    seen = {(results_key(analysed(video)), _identity(video)) for video in order}
    seen_paths = set(order)
    result = list(order)
    for video in videos:
        key = (results_key(analysed(video)), _identity(video))
        if video not in seen_paths and key not in seen:
            seen.add(key)
            seen_paths.add(video)
            result.append(video)
    return result


def not_regular(video):
    """Why a path cannot be analysed without opening it, or None. A path that
    does not exist is run: shotscene says why it cannot use it."""
    try:
        mode = os.stat(video).st_mode
    except OSError:
        return None
    if stat.S_ISREG(mode):
        return None
    for test, kind in ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a FIFO"), (stat.S_ISSOCK, "a socket"),
                       (stat.S_ISCHR, "a device"), (stat.S_ISBLK, "a device")):
        if test(mode):
            return kind + ", not a regular file"
    return "not a regular file"


def colliding(videos, analysed):
    """Videos whose results would land on another's (the same folder and the
    same name up to the first dot: clip.mp4 and clip.mkv, .a.mp4 and .b.mp4):
    video -> the others of its group, in the batch's order."""
    groups = {}
    for video in videos:
        groups.setdefault(results_key(analysed(video)), []).append(video)
    return {video: [other for other in group if other != video]
            for group in groups.values() if len(group) > 1 for video in group}


def mirrored(video, results_folder):
    """Where a video is analysed under the results folder: its absolute path, mirrored."""
    return os.path.join(results_folder, os.path.abspath(video).lstrip(os.sep))


def make_mirror(video, link, results_folder):
    """Makes `link` a link to the video, in real folders under the results
    folder (results never land through a link). None when done, else why not."""
    current = results_folder
    for part in os.path.relpath(os.path.dirname(link), results_folder).split(os.sep):
        if part in ("", "."):
            continue
        current = os.path.join(current, part)
        try:
            os.mkdir(current)
        except FileExistsError:
            pass
        except OSError as error:
            return "cannot make %s: %s" % (shown(current), error.strerror)
        if not stat.S_ISDIR(os.lstat(current).st_mode):
            return "%s is no folder" % shown(current)
    target = os.path.abspath(video)
    try:
        if os.readlink(link) == target:
            return None
    except FileNotFoundError:
        pass
    except OSError:
        return "%s is there and is no link" % shown(link)
    # A new link renamed over the old: the name is never missing or half made.
    temporary = os.path.join(os.path.dirname(link), ".shotscene-batch-link-%d" % os.getpid())
    try:
        if os.path.lexists(temporary):
            os.unlink(temporary)
        os.symlink(target, temporary)
        os.replace(temporary, link)
    except OSError as error:
        return "cannot make %s: %s" % (shown(link), error.strerror)
    return None


def held_back(videos, analysed):
    """video -> (the table's reason, the message or None) for every video
    the batch does not run; the messages name each colliding group once."""
    reasons = {}
    for video in videos:
        why = not_regular(video)
        if why is not None:
            reasons[video] = ("not run: " + why, "not run: %s is %s" % (shown(video), why))
    runnable = [video for video in videos if video not in reasons]
    told = set()
    for video, others in colliding(runnable, analysed).items():
        names = ", ".join(shown(os.path.basename(other)) for other in others)
        message = None
        if video not in told:
            group = [video] + others
            told.update(group)
            message = "not run: %s share the base path %s: their results would overwrite each other" % (
                " and ".join(shown(member) for member in group), shown(base_path(analysed(video))))
        reasons[video] = ("not run: same base path as " + names, message)
    return reasons
