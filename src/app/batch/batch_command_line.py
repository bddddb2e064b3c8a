"""shotscene-batch's command line, answered as the project's other
programs answer theirs: the usage first ("Usage: shotscene-batch ..."),
with the help after it on standard output for --help, or with one line
"shotscene-batch: what is wrong" on standard error for a wrong command
line, which exits with -1 (255 in a shell).

Switches and folders or videos may come in any order; "--" ends the
switches, so that a video whose name starts with '-' can follow it. A
switch's value is the next argument, or follows '=' (--jobs=4); a value
that starts with '-' takes the '=' form."""

import sys
import textwrap
import types

from batch_rules import shown

PROGRAM = "shotscene-batch"
WRONG_COMMAND_LINE = 255

USAGE = ("Usage: shotscene-batch [OPTION]... [-kf_shot] [-kf_scene] [--] FOLDER|VIDEO...\n"
         "       shotscene-batch [OPTION]... --from LIST [-0] [--] [FOLDER|VIDEO]...\n"
         "       shotscene-batch --slurm [SLURM OPTION]... [OPTION]... [--] FOLDER|VIDEO...\n"
         "       shotscene-batch --help | --version\n")

ABOUT = ("Runs shotscene on every video of folders or of a list, several at once, on this "
         "machine or over SSH hosts with GNU parallel, or as a Slurm job array, and ends with a "
         "table of every video's outcome.")

EXIT_STATUS = ("Exit status: 0 every video completed, 1 some did not (see the table), 2 the batch "
               "could not run (no video found, its job log in use, a tool missing), -1 (255 in a "
               "shell) a wrong command line, 128+N interrupted by signal N. See shotscene-batch(1).")


class WrongCommandLine(Exception):
    """What is wrong with the command line, in words for its one line."""


def positive(name, text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise WrongCommandLine("%s takes a number from 1, not %s" % (name, repr(text)))
    return value


def export_formats(name, text):
    formats = [word for word in text.split(",") if word]
    if not formats or any(not word.replace("-", "").isalnum() for word in formats):
        raise WrongCommandLine("%s takes formats separated by commas (csv,edl), not %s" % (name, repr(text)))
    return list(dict.fromkeys(formats))


def as_given(name, text):
    return text


FLAG, VALUE, OPTIONAL_VALUE = "flag", "value", "optional value"


class Switch(types.SimpleNamespace):
    """names: how it is written; dest: its option's name; takes: FLAG,
    VALUE or OPTIONAL_VALUE; metavar: its value in the help; read: the
    value's check and conversion; slurm: one of the Slurm switches."""

    def __init__(self, names, dest, takes, help, metavar="", read=as_given, slurm=False):
        super().__init__(names=names, dest=dest, takes=takes, help=help, metavar=metavar, read=read, slurm=slurm)

    def shown_names(self):
        written = ", ".join(self.names)
        if self.takes == VALUE:
            return written + " " + self.metavar
        if self.takes == OPTIONAL_VALUE:
            return written + " [%s]" % self.metavar
        return written


SWITCHES = [
    Switch(["-kf_shot"], "kf_shot", FLAG, "passed to shotscene: write every shot's keyframe images too"),
    Switch(["-kf_scene"], "kf_scene", FLAG, "passed to shotscene: write every scene's keyframe images too"),
    Switch(["--from"], "list_file", VALUE, "also the folders and videos listed in LIST, one a line; "
           "--from - reads standard input", "LIST"),
    Switch(["-0", "--null"], "null", FLAG, "the --from list is separated by NUL characters, not line ends "
           "(as find -print0 writes it)"),
    Switch(["--jobs"], "jobs", VALUE, "videos analysed at once on each host (default: a quarter of this "
           "machine's usable cores, at least 1); with --slurm, each task's share of a node's CPUs is 1/N",
           "N", positive),
    Switch(["--hosts"], "hosts", VALUE, "run on the SSH hosts of FILE (GNU parallel's --sshloginfile format; "
           "':' is this machine)", "FILE"),
    Switch(["--joblog"], "joblog", VALUE, "keep the job log in FILE; when it exists, run only the videos that "
           "did not finish", "FILE"),
    Switch(["--results"], "results", VALUE, "write every video's results under DIR, in folders that mirror the "
           "videos' own, for videos in folders that cannot be written", "DIR"),
    Switch(["--table"], "table", VALUE, "where the final table is written as TSV (default: LOG.tsv with "
           "--joblog LOG, else shotscene-batch.tsv in the results folder or here, or a new name when that is "
           "another batch's)", "FILE"),
    Switch(["--report"], "report", FLAG, "also write each video's report page (<base>_report.html, as "
           "shotscene-report does) in the same job"),
    Switch(["--export"], "exports", VALUE, "also write the video's exports in these formats of "
           "shotscene-export (csv, edl, otio, split, ...) in the same job, right after its analysis",
           "FMT[,FMT]", export_formats),
    Switch(["--catalogue"], "catalogue", OPTIONAL_VALUE, "keep catalogue.sqlite, catalogue.jsonl and "
           "catalogue.html in DIR (without DIR: beside the table; then give it after the folders, or as "
           "--catalogue=): every video's shots, scenes, transitions and keyframes, filled as each job ends",
           "DIR"),
    Switch(["--list-skipped"], "list_skipped", FLAG, "name every file the folder search passed over, with why, "
           "after the table"),
    Switch(["-h", "--help"], "help", FLAG, "show this text"),
    Switch(["--version"], "version", FLAG, "show the version"),
    Switch(["--slurm"], "slurm", FLAG, "run the jobs as the tasks of a Slurm job array (sbatch), one task a "
           "video", slurm=True),
    Switch(["--partition"], "partition", VALUE, "the partition the tasks run in", "P", slurm=True),
    Switch(["--time"], "time", VALUE, "each task's time limit, as sbatch --time takes it", "T", slurm=True),
    Switch(["--array-limit"], "array_limit", VALUE, "at most N tasks running at once", "N", positive, slurm=True),
    Switch(["--cpus-per-task"], "cpus_per_task", VALUE, "CPUs for each task (default: a node's CPUs divided "
           "by --jobs, or 4)", "N", positive, slurm=True),
    Switch(["--no-wait"], "no_wait", FLAG, "return once the array is submitted, with its job id and the "
           "command that collects the table", slurm=True),
    Switch(["--collect"], "collect", FLAG, "submit nothing: wait for the batch of --joblog to end, then write "
           "its table (and catalogue)", slurm=True),
]
BY_NAME = {name: switch for switch in SWITCHES for name in switch.names}
HELP_COLUMN = 22
WIDTH = 79


def help_text():
    """The help that follows the usage: what the batch does, every switch, the exit status."""
    def entry(first, text):
        indent = " " * HELP_COLUMN
        lead = "  " + first
        lead = lead + "\n" + indent if len(lead) > HELP_COLUMN - 2 else lead.ljust(HELP_COLUMN)
        wrapped = textwrap.fill(text, WIDTH, initial_indent=indent, subsequent_indent=indent, break_on_hyphens=False)
        return lead + wrapped[HELP_COLUMN:] + "\n"

    text = textwrap.fill(ABOUT, WIDTH) + "\n\n"
    text += entry("FOLDER|VIDEO", "folders to search for videos (with their subfolders), or video files")
    text += "".join(entry(s.shown_names(), s.help) for s in SWITCHES if not s.slurm)
    text += entry("--", "the next arguments are folders or videos, even when they start with '-'")
    text += "\nSLURM OPTION (with --slurm the videos are the tasks of one job array):\n"
    text += "".join(entry(s.shown_names(), s.help) for s in SWITCHES if s.slurm)
    return text + "\n" + textwrap.fill(EXIT_STATUS, WIDTH) + "\n"


def parse(argv):
    """The options the command line asks for; their .asked is "help",
    "version" or "run". Raises WrongCommandLine for the first thing wrong,
    unless help or the version is asked for anywhere among the switches."""
    options = types.SimpleNamespace(paths=[], asked="run", **{s.dest: None for s in SWITCHES})
    for switch in SWITCHES:
        if switch.takes == FLAG:
            setattr(options, switch.dest, False)
    options.exports = []
    problem = None
    ended = False
    at = 0
    while at < len(argv):
        argument = argv[at]
        at += 1
        if ended or argument == "-" or not argument.startswith("-"):
            options.paths.append(argument)
            continue
        if argument == "--":
            ended = True
            continue
        name, equals, value = argument.partition("=") if argument.startswith("--") else (argument, "", "")
        switch = BY_NAME.get(name)
        if switch is None:
            problem = problem or ("unknown switch \"%s\" (a video whose name starts with '-' comes after --)"
                                  % shown(argument))
            continue
        if switch.dest in ("help", "version"):
            if not equals:
                options.asked = switch.dest
                return options
        if switch.takes == FLAG:
            if equals:
                problem = problem or "%s takes no value" % name
            else:
                setattr(options, switch.dest, True)
            continue
        if not equals:
            following = argv[at] if at < len(argv) else None
            if following is not None and (following == "-" or not following.startswith("-")):
                value = following
                at += 1
            elif switch.takes == OPTIONAL_VALUE:
                value = ""
            else:
                problem = problem or "%s takes a value: %s %s" % (name, name, switch.metavar)
                continue
        try:
            setattr(options, switch.dest, switch.read(name, value))
        except WrongCommandLine as wrong:
            problem = problem or str(wrong)
    if problem is None:
        problem = combination_problem(options)
    if problem is not None:
        raise WrongCommandLine(problem)
    return options


def combination_problem(options):
    """What is wrong with switches that are each right, or None."""
    if not options.paths and options.list_file is None:
        return "no folder or video named, nor --from LIST"
    slurm_only = [s.names[-1] for s in SWITCHES
                  if s.slurm and s.dest != "slurm" and getattr(options, s.dest) not in (None, False)]
    if slurm_only and not options.slurm:
        return "%s %s only with --slurm" % (" and ".join(slurm_only), "works" if len(slurm_only) == 1 else "work")
    if options.slurm and options.hosts is not None:
        return "--slurm and --hosts: the jobs run either on the cluster or on the hosts"
    if options.collect and options.joblog is None:
        return "--collect takes the --joblog of the batch it collects"
    if options.collect and options.no_wait:
        return "--collect waits for the batch: not with --no-wait"
    return None


def refuse(reason):
    """The usage and "shotscene-batch: reason" on standard error; exits as a wrong command line does."""
    sys.stderr.write(USAGE + PROGRAM + ": " + reason + "\n")
    sys.stderr.flush()
    sys.exit(WRONG_COMMAND_LINE)


def read_command_line(argv, version):
    """The options of a run; help and the version are answered here, and a
    wrong command line refused."""
    try:
        options = parse(argv)
    except WrongCommandLine as wrong:
        refuse(str(wrong))
    if options.asked == "help":
        sys.stdout.write(USAGE + "\n" + help_text())
        sys.exit(0)
    if options.asked == "version":
        sys.stdout.write("%s %s\n" % (PROGRAM, version))
        sys.exit(0)
    return options
