"""The batch's set of videos: folders searched for video files, listed
paths, each video once; where each one's results go (beside it, or under a
results folder that mirrors its folders); and which are held back because
they are no regular file or would write the results of another."""

import os
import stat
import sys

from batch_rules import base_path, results_key, shown

# What a folder is searched for; anything else beside the videos (their own
# result files among them) is left alone.
VIDEO_SUFFIXES = {
    ".264", ".265", ".3g2", ".3gp", ".asf", ".avi", ".dv", ".f4v", ".flv", ".h264", ".h265",
    ".hevc", ".ivf", ".m1v", ".m2t", ".m2ts", ".m2v", ".m4v", ".mj2", ".mjpeg", ".mjpg", ".mkv",
    ".mov", ".mp4", ".mpeg", ".mpg", ".mts", ".mxf", ".nut", ".ogv", ".qt", ".rm", ".rmvb",
    ".ts", ".vob", ".webm", ".wmv", ".y4m",
}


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


def videos_in(folder, skipped):
    """The regular video files under `folder`, links to them included, in
    name order. A FIFO or device with a video's name is passed over: opening
    it could wait for ever. Folders whose identity is in `skipped` are not entered."""
    found = []
    for root, folders, files in os.walk(folder):
        folders[:] = sorted(f for f in folders if _identity(os.path.join(root, f)) not in skipped)
        for name in sorted(files):
            path = os.path.join(root, name)
            if os.path.splitext(name)[1].lower() in VIDEO_SUFFIXES and _is_regular(path):
                found.append(path)
    return found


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
    on purpose (run even when it turns out unusable, so that it is reported)."""
    skipped = {_identity(skipped_folder)} if skipped_folder else set()
    videos = []
    for path in paths:
        if os.path.isdir(path):
            videos.extend(videos_in(path, skipped))
        else:
            videos.append(path)
    return [os.path.abspath(video) for video in videos]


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
