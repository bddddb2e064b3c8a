// The report program: the same run as shotscene, with the same console lines
// and result files, then one page that shows the shots and scenes found and
// why each boundary is where it is.
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <shotscene/shotscene.h>

#include "app/command_usage.h"
#include "app/console_run.h"

using namespace shotscene_internal;

namespace {

// Turns the command line into one analysis run and hands it to the console runner, whose return
// value becomes the exit status. The arguments are read first, into an option set for the analysis
// and another for the result files. Help, the version and a refused command line end the program
// before any video is touched. Otherwise the runner gets a callback that does the analysis and
// writing, together with the start time and the page's path.
const char* const kProgram = "shotscene-report";

const std::string& usage() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const std::string text =
      usageText(kProgram, {"[--stats] [--no-page] [-kf_shot] [-kf_scene] [--] VIDEO", "--help | --version"});
  return text;
}

const char* const kHelp =
    "Runs the analysis of shotscene on the video, with the same console lines and the\n"
    "same result files beside it, then writes <base>_report.html: one page that shows\n"
    "the shots and scenes found and why each boundary is where it is, and\n"
    "<base>_transitions.csv: each abrupt cut, gradual candidate and flash, which\n"
    "shotscene-export reads for the transitions of its timelines. On a terminal,\n"
    "standard error shows the progress and, at the end, what was found and where.\n"
    "\n"
    "  --stats      also write <base>_stats.csv: one row per pair of adjacent frames,\n"
    "               its five scores, the smoothed similarity and the check's verdict\n"
    "  --no-page    write the results and the transitions file, without the page\n"
    "  -kf_shot, -kf_scene\n"
    "               write the shot and scene keyframe images, as shotscene does\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --           the next argument is the video, even when it starts with '-'\n"
    "\n"
    "Exit status 0 when every result and the page were written, -1 (255 in a shell)\n"
    "otherwise. See shotscene-report(1) and shotscene(1).\n";

// What the command line asks for: help, the version, or the page of one video.
enum class Asked { help, version, report, wrong };

// wrong: why, in `problem`.
Asked readCommandLine(int argc, char** argv, std::string& videoPath, shotscene::Options& options,
                      shotscene::ResultOptions& results, std::string& problem) {
  std::vector<std::string> videos;
  // Set by the first "--". From then on every argument is a video, even a second "--".
  bool optionsEnded = false;
  for (int a = 1; a < argc; ++a) {
    const std::string argument = argv[a];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      // Returns at once, so help wins over an unknown switch or a missing video: "--bogus --help"
      // still shows help.
      return Asked::help;
    } else if (!optionsEnded && argument == "--version") {
      return Asked::version;
    } else if (!optionsEnded && argument == "--stats") {
      results.statistics = true;
    } else if (!optionsEnded && argument == "--no-page") {
      results.reportPage = false;
    } else if (!optionsEnded && argument == "-kf_shot") {
      options.shotKeyframes = true;
    } else if (!optionsEnded && argument == "-kf_scene") {
      // This test must follow the known switches, since it takes anything else that starts with
      // '-'. A lone "-" has size 1 and counts as a video.
      options.sceneKeyframes = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      // Reading goes on, so a later --help still counts; of several unknown switches the last is
      // the one reported.
      problem = "unknown switch \"" + argument + "\" (a video whose name starts with '-' comes after --)";
    } else {
      videos.push_back(argument);
    }
  }
  // An unknown switch is reported ahead of a wrong number of videos. Switches may have changed the
  // options by now, but videoPath is set only on success.
  if (!problem.empty()) return Asked::wrong;
  if (videos.size() != 1) {
    problem = videos.empty() ? "no video named" : "one video at a time, not " + std::to_string(videos.size());
    return Asked::wrong;
  }
  videoPath = videos.front();
  return Asked::report;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before the arguments are read, so the time handed to the runner includes that.
  const auto start = std::chrono::steady_clock::now();
  std::string videoPath;
  std::string problem;
  // The page is one of the run's results: written with them, before "Completed!".
  shotscene::Options options;
  shotscene::ResultOptions results;
  // Set before the command line is read, so that --no-page can turn it off.
  results.reportPage = true;
  // How each shot begins, for the exports' timelines.
  results.transitions = true;
  switch (readCommandLine(argc, argv, videoPath, options, results, problem)) {
    case Asked::help:
      printHelp(usage(), kHelp);
      return 0;
    case Asked::version:
      std::cout << kProgram << " " << shotscene::version() << std::endl;
      return 0;
    case Asked::wrong:
      return refuseCommandLine(kProgram, usage(), problem);
    case Asked::report:
      break;
  }
  // The callback holds references to locals of main, which outlive this call.
  return runOnConsole(
      videoPath,
      [&](const shotscene::Monitor& monitor) {
        return shotscene::analyseAndWrite(videoPath, options, results, monitor);
      },
      start, results.reportPage ? shotscene::basePath(videoPath) + "_report.html" : "");
}
