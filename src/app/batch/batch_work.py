"""The work of one job, on whichever host runs it: the video's analysis
(shotscene, or shotscene-report when a page or the transitions are asked
for: the same run and the same result files, plus its own), then its
exports and, for the catalogue's index page, a strip of its shots'
keyframes. The outcome it gives the batch: the analysis's exit code, its
last console line, the first line of its standard error, and how the
exports went."""

import base64
import json
import os
import signal
import subprocess
import tempfile

import batch_rules

# The analysis's switches, passed on as shotscene takes them.
SWITCHES = ("-kf_shot", "-kf_scene")
# At most this many shots' middle keyframes make a video's strip, each this big.
STRIP_PICTURES = 8
STRIP_PICTURE_SIZE = (64, 36)


class Work:
    """What a job does besides the analysis, as words on its command line."""

    def __init__(self, switches=(), page=False, transitions=False, exports=(), strip=False):
        self.switches = [s for s in SWITCHES if s in switches]
        self.page = page
        self.transitions = transitions
        self.exports = list(exports)
        self.strip = strip

    def words(self):
        words = list(self.switches)
        words += ["--page"] if self.page else []
        words += ["--transitions"] if self.transitions and not self.page else []
        words += ["--export=" + ",".join(self.exports)] if self.exports else []
        words += ["--strip"] if self.strip else []
        return words

    @classmethod
    def from_words(cls, words):
        exports = [w[len("--export="):].split(",") for w in words if w.startswith("--export=")]
        return cls(switches=words, page="--page" in words, transitions="--transitions" in words,
                   exports=exports[0] if exports else (), strip="--strip" in words)

    def by_report(self):
        """The report program analyses: its page or its transitions file is wanted."""
        return self.page or self.transitions


def companion(shotscene, name):
    """A program of the project installed beside shotscene."""
    return os.path.join(os.path.dirname(shotscene), name)


def analysis_command(shotscene, video, work):
    if not work.by_report():
        return [shotscene, video] + work.switches
    page = [] if work.page else ["--no-page"]
    return [companion(shotscene, "shotscene-report")] + work.switches + page + ["--", video]


def lines_of(data):
    return [os.fsdecode(line) for line in data.split(b"\n") if line.strip()]


class Runner:
    """Runs the job's programs one after another; a signal the job gets goes
    on to the one running. A program a signal ends ends the work."""

    def __init__(self):
        self.current = None
        self.parent = os.getpid()

    def pass_on(self, number, frame):
        if self.current is not None:
            self.current.send_signal(number)

    def run(self, command):
        """(exit code, standard output lines, standard error bytes); the
        code is -N after signal N, 127 when the program cannot start."""
        parent = self.parent
        try:
            self.current = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE,
                                            preexec_fn=lambda: batch_rules.end_with_parent(parent))
        except OSError as error:
            return 127, [], ("%s: %s\n" % (batch_rules.shown(command[0]), error.strerror)).encode()
        out, err = self.current.communicate()
        code = self.current.returncode
        self.current = None
        return code, lines_of(out), err


def first_line(data):
    lines = lines_of(data)
    return lines[0] if lines else ""


def strip_picture(keyframes):
    """One JPEG of the shots' middle keyframes side by side, small, made by
    ffmpeg; None when there are none or ffmpeg cannot make it."""
    if not keyframes:
        return None
    width, height = STRIP_PICTURE_SIZE
    command = ["ffmpeg", "-nostdin", "-v", "error"]
    chains = []
    for n, path in enumerate(keyframes):
        # No pattern, no protocol: the name is a file, whatever it holds.
        command += ["-f", "image2", "-pattern_type", "none", "-i", "file:" + path]
        chains.append("[%d:v]scale=%d:%d:force_original_aspect_ratio=decrease,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,"
                      "setsar=1[p%d]" % (n, width, height, width, height, n))
    joined = "".join("[p%d]" % n for n in range(len(keyframes)))
    chains.append(joined + ("hstack=inputs=%d" % len(keyframes) if len(keyframes) > 1 else "null") + "[strip]")
    with tempfile.TemporaryDirectory(prefix="shotscene-batch-strip.") as folder:
        out = os.path.join(folder, "strip.jpg")
        command += ["-filter_complex", ";".join(chains), "-map", "[strip]", "-frames:v", "1", "-q:v", "7", out]
        try:
            made = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0
        except OSError:
            return None
        if not made or not os.path.exists(out):
            return None
        with open(out, "rb") as picture:
            return picture.read()


def strip_keyframes(base):
    """The middle keyframe images of up to STRIP_PICTURES shots spread over
    the video, where its shot keyframe folder holds them."""
    folder = base + "_Shot_Keyframes"
    try:
        with open(base + "_shots.txt", "rb") as table:
            shots = sum(1 for line in table if line.strip())
    except OSError:
        return []
    count = min(shots, STRIP_PICTURES)
    picked = sorted({n * shots // count + 1 for n in range(count)})
    paths = [os.path.join(folder, "shot%d_2.jpg" % shot) for shot in picked]
    return [path for path in paths if os.path.isfile(path)]


def run_work(runner, shotscene, video, work):
    """The outcome of one video's job, or -N when signal N ended it."""
    code, said, errors = runner.run(analysis_command(shotscene, video, work))
    if code < 0:
        return code, None
    outcome = {"exit": code, "said": said[-1] if said else "", "reason": first_line(errors) if code else "",
               "errors": lines_of(errors)}
    if code == 0 and work.exports:
        done, _, export_errors = runner.run([companion(shotscene, "shotscene-export"), "--", video] + work.exports)
        if done < 0:
            return done, None
        outcome["errors"] += lines_of(export_errors)
        outcome["exports"] = "written" if done == 0 else "failed: " + (first_line(export_errors) or "exit %d" % done)
    if code == 0 and work.strip:
        picture = strip_picture(strip_keyframes(batch_rules.base_path(video)))
        if picture is not None:
            outcome["strip"] = base64.b64encode(picture).decode("ascii")
    return code, outcome


def encoded(outcome):
    """The outcome as one line of ASCII: names of any bytes survive the trip."""
    return json.dumps(outcome, ensure_ascii=True, separators=(",", ":"))


def decoded(text):
    try:
        outcome = json.loads(text)
    except ValueError:
        return None
    return outcome if isinstance(outcome, dict) else None


def end_as_signalled(code):
    """Ends this process by the signal that ended its program, so that
    whoever waits for it sees the same. SIGKILL (the out-of-memory killer's)
    takes no handler and needs none."""
    if -code != signal.SIGKILL:
        signal.signal(-code, signal.SIG_DFL)
    os.kill(os.getpid(), -code)
