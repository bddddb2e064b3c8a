"""Building shotscene for the benchmark: the working tree, or one commit's tree exported."""
import os
import subprocess

from common import ROOT, WORK, git_revision, log


def build_shotscene(from_commit=None, build_it=True):
    """Builds shotscene in Release with the benchmark programs (the stage counters are read
    through one of them) and returns the binary, the stage counter program (absent: no stage
    table) and the revision measured. from_commit: that commit's tree, exported with git
    archive, so work in progress in a shared working tree stays out of the measurement."""
    source = ROOT
    revision = git_revision()
    build = os.environ.get("BUILD_DIR", os.path.join(WORK, "build"))
    if from_commit:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", from_commit],
                                check=True, capture_output=True, text=True).stdout.strip()
        source = os.path.join(WORK, "source-" + commit)
        build = os.path.join(WORK, "build-" + commit)
        revision = commit
        if not os.path.isdir(source):
            os.makedirs(source)
            archive = subprocess.Popen(["git", "-C", ROOT, "archive", commit],
                                       stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
            archive.wait()
    if build_it:
        log(f"building shotscene (Release) in {build}")
        subprocess.run([os.path.join(source, "scripts", "build.sh"), "-DSHOTSCENE_BENCH=ON"],
                       check=True, env=dict(os.environ, BUILD_DIR=build, BUILD_TYPE="Release"),
                       stdout=subprocess.DEVNULL)
    return (os.path.join(build, "shotscene"), os.path.join(build, "bench", "stage_times_bench"),
            revision)
