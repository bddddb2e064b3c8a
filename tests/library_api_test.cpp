// The library from code: what analyse finds is what shotscene writes, write
// gives shotscene's files byte for byte, two calls at once are two separate
// runs, a cancel stops a run with nothing written, and every failure is a
// typed error that names its cause. Built against libshotscene itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <shotscene/shotscene.h>

#include "output/file_url.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

// Loading the library sets nothing in the host process: the reader's rules go
// into its environment with the first call. CTest runs this suite in a
// process of its own, and a whole run of the program runs it first, so no
// call came before it.
TEST(LibraryLoad, LeavesTheEnvironmentAloneUntilTheFirstCall) {
  const char* const variable = "OPENCV_FFMPEG_CAPTURE_OPTIONS";
  ASSERT_EQ(std::getenv(variable), nullptr) << "set when the library was loaded";
  TempDir dir;
  writeLosslessVideo(dir.file("clip.avi"), shotFrames(64, 48, {5}, {1}), 25);
  EXPECT_EQ(shotscene::readTiming(dir.file("clip.avi"), 5).frameTimes.size(), 5u);
  const char* rules = std::getenv(variable);
  ASSERT_NE(rules, nullptr) << "not set by the first call";
  EXPECT_EQ(std::string(rules).rfind("protocol_whitelist;file|format_whitelist;", 0), 0u) << rules;
}

// Two videos of different cuts and lengths, and what shotscene and
// shotscene-report --stats write for them: made once for every test here.
// The second is compared only with its run with images.
struct Clip {
  // The video's name is the same in every folder, since the result names are built from it and the
  // maps are compared by name.
  std::string video;                               // <folder>/clip.avi, only read
  int frames = 0;
  std::map<std::string, std::string> tables;       // shotscene VIDEO (the first clip)
  std::map<std::string, std::string> withImages;   // shotscene VIDEO -kf_shot -kf_scene
  std::map<std::string, std::string> withReport;   // shotscene-report --stats VIDEO (the first clip)
  std::shared_ptr<const shotscene::Analysis> plain;  // analyse(video), made on first use
};

// A run's results beside the video, by their path in its folder, the video left out.
std::map<std::string, std::string> resultsBeside(const std::string& folder) {
  std::map<std::string, std::string> state = folderState(folder);
  // The programs run beside a copy of the video, while write may fill a folder without one.
  // Leaving the video out makes both kinds of folder comparable; erasing a missing key does
  // nothing.
  state.erase("clip.avi");
  return state;
}

// What a program writes beside a copy of the video in the folder; "VIDEO" in argv stands for it.
void runBeside(const std::string& video, const std::string& folder, std::vector<std::string> argv) {
  fs::create_directories(folder);
  // Each run gets a folder and a copy of its own, so its results mix neither with those of another
  // run nor with the source clip.
  fs::copy_file(video, folder + "/clip.avi");
  for (std::string& argument : argv) {
    if (argument == "VIDEO") argument = folder + "/clip.avi";
  }
  const ProgramResult run = runProgram(argv);
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
}

// GoogleTest calls the static set-up and tear-down once for each suite built on this class, so
// CancelledRun loads and deletes a clip list of its own.
class LibraryRun : public ::testing::Test {
 protected:
  // Made once per build tree for every test here (each runs in a process of its own), then only read.
  static void SetUpTestSuite() {
    // The clips have 100 and 112 frames. The different totals let a test with two runs tell whose
    // progress it was given.
    const std::vector<std::vector<int>> cuts = {{25, 25, 25, 25}, {30, 40, 30, 12}};
    // The fingerprints of both programs and the library are part of the key, so that a rebuilt
    // binary is not compared with results made by an earlier build.
    const std::string folder =
        madeOnce("two clips and what the programs write for each, by " + programFingerprint(SHOTSCENE_BINARY) +
                     " " + programFingerprint(SHOTSCENE_REPORT_BINARY) + " " + programFingerprint(SHOTSCENE_LIBRARY),
                 [&](const std::string& made) {
                   for (std::size_t c = 0; c < cuts.size(); ++c) {
                     const std::string video = made + "/" + std::to_string(c) + "/clip.avi";
                     fs::create_directories(fs::path(video).parent_path());
                     writeLosslessVideo(video, shotFrames(320, 240, cuts[c], {11, 12, 13, 14}), 25);
                     const std::string runs = made + "/" + std::to_string(c);
                     runBeside(video, runs + "/images", {SHOTSCENE_BINARY, "VIDEO", "-kf_shot", "-kf_scene"});
                     // Only the run with images is needed for the second clip; its tables and
                     // withReport stay empty and must not be compared with anything.
                     if (c > 0) continue;
                     runBeside(video, runs + "/tables", {SHOTSCENE_BINARY, "VIDEO"});
                     runBeside(video, runs + "/report", {SHOTSCENE_REPORT_BINARY, "--stats", "VIDEO"});
                   }
                 });
    clips_ = new std::vector<Clip>();
    for (std::size_t c = 0; c < cuts.size(); ++c) {
      const std::string runs = folder + "/" + std::to_string(c);
      Clip clip;
      clip.video = runs + "/clip.avi";
      for (int length : cuts[c]) clip.frames += length;
      // The files are read into memory here, so the tests compare maps and leave the shared folder
      // untouched.
      clip.withImages = resultsBeside(runs + "/images");
      if (c == 0) {
        clip.tables = resultsBeside(runs + "/tables");
        clip.withReport = resultsBeside(runs + "/report");
      }
      clips_->push_back(clip);
    }
  }
  static void TearDownTestSuite() { delete clips_; }
  static const Clip& clip(std::size_t c) { return clips_->at(c); }

  // The plain analysis of a clip, shared by the tests that only read it.
  static const shotscene::Analysis& plainAnalysis(std::size_t c) {
    // Filled without a lock, so call this from the test's own thread only. The test with two
    // threads runs analyse itself and takes no more than the path, frame count and files from
    // clip.
    Clip& made = clips_->at(c);
    if (!made.plain) made.plain = std::make_shared<const shotscene::Analysis>(shotscene::analyse(made.video));
    return *made.plain;
  }

 private:
  static std::vector<Clip>* clips_;
};

std::vector<Clip>* LibraryRun::clips_ = nullptr;

// The results write leaves under <folder>/clip; the folder, gone by then, in *folder when asked.
std::map<std::string, std::string> writtenBy(const shotscene::Analysis& analysis,
                                             const shotscene::ResultOptions& results = {},
                                             std::string* folder = nullptr) {
  TempDir dir;
  shotscene::write(analysis, dir.file("clip"), results);
  if (folder) *folder = dir.path();
  return resultsBeside(dir.path());
}

TEST_F(LibraryRun, WritesWhatShotsceneWritesByteForByte) {
  const shotscene::Analysis& plain = plainAnalysis(0);
  EXPECT_TRUE(writtenBy(plain) == clip(0).tables);
  // Away from the video the page names it by the way there from its own folder; all else is the same.
  std::string folder;
  std::map<std::string, std::string> withReport = writtenBy(plain, {true, true, true}, &folder);
  std::map<std::string, std::string> expected = clip(0).withReport;
  const std::string toVideo = relativePathUrl(fs::path(clip(0).video).lexically_relative(folder).string());
  ASSERT_EQ(toVideo.rfind("../", 0), 0u) << toVideo;
  std::string& page = expected["clip_report.html"];
  ASSERT_EQ(occurrences(page, " src=\"clip.avi\" "), 1u);
  page.replace(page.find(" src=\"clip.avi\" "), 16, " src=\"" + toVideo + "\" ");
  EXPECT_TRUE(withReport == expected) << "the page, statistics and transitions of shotscene-report";

  const shotscene::Analysis withImages = shotscene::analyse(clip(0).video, {true, true});
  const std::map<std::string, std::string> written = writtenBy(withImages);
  EXPECT_TRUE(written == clip(0).withImages);
  EXPECT_EQ(written.count("clip_Shot_Keyframes/shot4_3.jpg"), 1u);
  EXPECT_EQ(written.count("clip_Scene_Keyframes/scene1_1.jpg"), 1u);
}

TEST_F(LibraryRun, AnalyseAndWriteIsTheRunOfTheProgram) {
  TempDir dir;
  fs::copy_file(clip(1).video, dir.file("clip.avi"));
  // No output prefix is given here, so the results land beside the video under its own name, as
  // they do for the program.
  shotscene::analyseAndWrite(dir.file("clip.avi"), {true, true});
  EXPECT_TRUE(resultsBeside(dir.path()) == clip(1).withImages);
}

// Read without analysing, a video's times and rates are those its analysis tells.
TEST_F(LibraryRun, ReadsTheTimingOfAVideoAsItsAnalysisTellsIt) {
  const shotscene::Analysis& analysis = plainAnalysis(0);
  const shotscene::VideoTiming timing = shotscene::readTiming(clip(0).video, analysis.frameCount);
  EXPECT_EQ(timing.frameTimes, analysis.frameTimes);
  EXPECT_EQ(timing.frameRate, analysis.frameRate);
  EXPECT_EQ(std::make_pair(timing.frameRateNumerator, timing.frameRateDenominator), std::make_pair(25, 1));
  EXPECT_EQ(std::make_pair(timing.nominalRateNumerator, timing.nominalRateDenominator),
            std::make_pair(analysis.nominalRateNumerator, analysis.nominalRateDenominator));
  EXPECT_EQ(timing.startTimecode, analysis.startTimecode);
  TempDir dir;
  EXPECT_THROW(shotscene::readTiming(dir.file("nosuch.avi"), 10), shotscene::VideoUnusable);
}

TEST_F(LibraryRun, FindsTheShotsAndScenesTheTablesHold) {
  for (std::size_t c = 0; c < 2; ++c) {
    const shotscene::Analysis& analysis = plainAnalysis(c);
    TempDir dir;
    shotscene::write(analysis, dir.file("clip"));
    const std::vector<std::vector<int>> shotRows = readIntRows(dir.file("clip_shots.txt"), 5);
    ASSERT_EQ(analysis.shots.size(), shotRows.size());
    for (std::size_t s = 0; s < shotRows.size(); ++s) {
      const shotscene::Shot& shot = analysis.shots[s];
      // A shot row is the first frame, the last frame and the three keyframes, in that order.
      EXPECT_EQ((std::vector<int>{shot.firstFrame, shot.lastFrame, shot.keyframes[0], shot.keyframes[1],
                                  shot.keyframes[2]}),
                shotRows[s]);
    }
    const std::vector<std::vector<int>> sceneRows = readIntRows(dir.file("clip_scenes.txt"), 7);
    ASSERT_EQ(analysis.scenes.size(), sceneRows.size());
    for (std::size_t s = 0; s < sceneRows.size(); ++s) {
      std::vector<int> row{analysis.scenes[s].firstFrame, analysis.scenes[s].lastFrame};
      row.insert(row.end(), analysis.scenes[s].keyframes.begin(), analysis.scenes[s].keyframes.end());
      // A scene row has seven columns, and unused keyframe places hold 0. A scene with two
      // keyframes gives first, last, k1, k2, 0, 0, 0.
      row.resize(7, 0);
      EXPECT_EQ(row, sceneRows[s]);
    }
    EXPECT_EQ(analysis.frameCount, clip(c).frames);
    EXPECT_EQ(analysis.frameRate, 25.0f);
    // One pair for each two neighbouring frames: 99 for the 100 frames of the first clip, 111 for
    // the 112 of the second.
    EXPECT_EQ(analysis.pairs.size(), static_cast<std::size_t>(clip(c).frames - 1));
    EXPECT_EQ(analysis.curve.size(), analysis.pairs.size());
    // Every shot after the first starts after an abrupt cut here: hard cuts only.
    ASSERT_EQ(analysis.cuts.size() + 1, analysis.shots.size());
    // A cut is the number of the last frame before it, counted from 1: a cut at 25 goes with a
    // next shot that starts at 26.
    for (std::size_t s = 0; s < analysis.cuts.size(); ++s) EXPECT_EQ(analysis.cuts[s] + 1, analysis.shots[s + 1].firstFrame);
  }
}

// The frame counts one run's progress reached, told on the calling thread.
struct Followed {
  std::vector<shotscene::Progress> told;
  bool otherThread = false;
  // Call this on the thread that will run the analysis, since the caller's id is taken here and
  // not when the run starts. The callback keeps a pointer to this object, which must stay in place
  // until the run ends.
  shotscene::Monitor monitor() {
    const std::thread::id caller = std::this_thread::get_id();
    shotscene::Monitor m;
    m.progress = [this, caller](const shotscene::Progress& p) {
      if (std::this_thread::get_id() != caller) otherThread = true;
      told.push_back(p);
    };
    return m;
  }
};

TEST_F(LibraryRun, TellsProgressOnTheCallingThreadInPhaseOrderEndingAtTheFrameCount) {
  Followed followed;
  const shotscene::Analysis analysis = shotscene::analyse(clip(1).video, {}, followed.monitor());
  EXPECT_FALSE(followed.otherThread);
  ASSERT_GE(followed.told.size(), 2u);
  // Equal neighbours are allowed, because several calls may come within one phase or without a new
  // frame. The comparison of phases relies on the enum listing them in running order.
  for (std::size_t t = 1; t < followed.told.size(); ++t) {
    EXPECT_LE(followed.told[t - 1].phase, followed.told[t].phase) << "phases never go back";
    EXPECT_LE(followed.told[t - 1].framesDone, followed.told[t].framesDone);
  }
  const shotscene::Progress& last = followed.told.back();
  EXPECT_EQ(last.phase, shotscene::Phase::finished);
  EXPECT_EQ(last.framesDone, analysis.frameCount);
  EXPECT_EQ(last.framesTotal, analysis.frameCount);
  EXPECT_TRUE(last.totalFinal);
}

// The report page's thumbnails are a phase of their own, after the keyframe
// images and only when the page is asked for, so that no one reads them as images.
TEST_F(LibraryRun, TellsTheReportPagesThumbnailsAsAPhaseOfTheirOwn) {
  for (const bool page : {true, false}) {
    TempDir dir;
    fs::copy_file(clip(0).video, dir.file("clip.avi"));
    Followed followed;
    shotscene::analyseAndWrite(dir.file("clip.avi"), {true, false}, {page, false}, followed.monitor());
    std::vector<shotscene::Phase> phases;
    for (const shotscene::Progress& p : followed.told) {
      if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
    }
    const auto images = std::find(phases.begin(), phases.end(), shotscene::Phase::writingImages);
    ASSERT_NE(images, phases.end());
    std::vector<shotscene::Phase> after(images, phases.end());
    std::vector<shotscene::Phase> expected{shotscene::Phase::writingImages, shotscene::Phase::finished};
    if (page) expected.insert(expected.begin() + 1, shotscene::Phase::makingThumbnails);
    EXPECT_EQ(after, expected) << (page ? "with the page" : "without it");
  }
}

TEST_F(LibraryRun, TwoRunsInTwoThreadsAreTwoSeparateRuns) {
  std::map<std::string, std::string> written[2];
  Followed followed[2];
  // An exception that leaves a thread's function ends the whole process, so its text is kept here
  // and checked after the join.
  std::string failure[2];
  std::vector<std::thread> runs;
  for (int c = 0; c < 2; ++c) {
    // c is captured by value because the loop goes on changing it while the threads run. Each
    // thread writes only the elements at its own index, so the arrays need no lock.
    runs.emplace_back([&, c] {
      try {
        TempDir dir;
        shotscene::write(shotscene::analyse(clip(c).video, {true, true}, followed[c].monitor()), dir.file("clip"));
        written[c] = resultsBeside(dir.path());
      } catch (const std::exception& error) {
        failure[c] = error.what();
      }
    });
  }
  for (std::thread& run : runs) run.join();
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(failure[c], "");
    EXPECT_TRUE(written[c] == clip(c).withImages) << "clip " << c;
    ASSERT_FALSE(followed[c].told.empty());
    EXPECT_EQ(followed[c].told.back().framesDone, clip(c).frames) << "each run its own progress";
  }
}

struct CancelCase {
  const char* what;
  shotscene::Phase at;  // the cancel is set once the progress tells this phase
};

// LibraryRun already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class CancelledRun : public LibraryRun, public ::testing::WithParamInterface<CancelCase> {};

// What "within a few frames" allows: the frames and images already on their
// way when the flag is set (the decoder's and the workers' share).
constexpr long kFramesInFlight = 64;
constexpr long kImagesInFlight = 16;

TEST_P(CancelledRun, StopsTheRunWithinAFewFramesWithNothingWritten) {
  TempDir dir;
  const std::string video = dir.file("long.avi");
  // Long enough that the frames are still being read when the cancel comes,
  // and of 30 shots, so that the images take a while too; made once, copied by each case.
  static const std::string made = madeOnce("a clip of 30 shots of 15 frames", [](const std::string& folder) {
                                    std::vector<int> seeds;
                                    for (int s = 1; s <= 30; ++s) seeds.push_back(20 + s);
                                    writeLosslessVideo(folder + "/long.avi",
                                                       shotFrames(320, 240, std::vector<int>(30, 15), seeds), 25);
                                  }) +
                                  "/long.avi";
  fs::copy_file(made, video);
  std::atomic<bool> cancel{false};
  shotscene::Progress atCancel;
  shotscene::Progress atTheEnd;
  shotscene::Monitor monitor;
  monitor.cancel = &cancel;
  monitor.progress = [&](const shotscene::Progress& p) {
    const bool due = p.phase >= GetParam().at && (p.phase != shotscene::Phase::readingFrames || p.framesDone > 0) &&
                     (p.phase != shotscene::Phase::writingImages || p.imagesDone > 0);
    if (due && !cancel) {
      cancel = true;
      atCancel = p;
    }
    atTheEnd = p;
  };
  try {
    shotscene::analyseAndWrite(video, {true, true}, {}, monitor);
    FAIL() << "the run went through";
  } catch (const shotscene::Cancelled& error) {
    EXPECT_EQ(error.subject(), video);
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"long.avi"}) << "nothing written, nothing left";
  EXPECT_LE(atTheEnd.framesDone - atCancel.framesDone, kFramesInFlight) << "frames decoded after the cancel";
  EXPECT_LE(atTheEnd.imagesDone - atCancel.imagesDone, kImagesInFlight) << "images written after the cancel";
  if (GetParam().at == shotscene::Phase::readingFrames) {
    EXPECT_LT(atTheEnd.framesDone, 450) << "stopped in the decode";
  }
  if (GetParam().at == shotscene::Phase::writingImages) {
    EXPECT_LT(atTheEnd.imagesDone, atTheEnd.imagesTotal) << "stopped in the image pass";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CancelledRun,
    ::testing::Values(CancelCase{"while the frames are read", shotscene::Phase::readingFrames},
                      CancelCase{"while the transitions are checked", shotscene::Phase::checkingTransitions},
                      CancelCase{"while the scenes are grouped", shotscene::Phase::groupingScenes},
                      CancelCase{"while the keyframe images are written", shotscene::Phase::writingImages}),
    CaseName());

TEST_F(LibraryRun, AProgressCallbackThatThrowsStopsTheRunAndItsExceptionComesBack) {
  TempDir dir;
  fs::copy_file(clip(0).video, dir.file("clip.avi"));
  shotscene::Monitor monitor;
  monitor.progress = [](const shotscene::Progress& p) {
    // A standard exception type, so the check below shows that the callback's own exception comes
    // through rather than one of the library's errors.
    if (p.phase == shotscene::Phase::readingFrames) throw std::out_of_range("enough");
  };
  EXPECT_THROW(shotscene::analyseAndWrite(dir.file("clip.avi"), {}, {}, monitor), std::out_of_range);
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip.avi"});
}

struct UnusableCase {
  const char* what;
  const char* name;     // in a fresh folder
  const char* content;  // nullptr: nothing made; "/": a folder
  const char* reason;
};

// Needs none of the made clips, so it derives from the plain test class and skips the set-up of
// LibraryRun.
class UnusableVideo : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableVideo, IsAVideoUnusableErrorNamingItsCause) {
  const UnusableCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file(c.name);
  // The null check has to come first, since building a std::string from a null pointer is
  // undefined.
  if (c.content != nullptr && std::string(c.content) == "/") {
    fs::create_directory(path);
  } else if (c.content != nullptr) {
    std::ofstream(path, std::ios::binary) << c.content;
  }
  try {
    shotscene::analyse(path);
    FAIL() << "analysed";
  } catch (const shotscene::VideoUnusable& error) {
    EXPECT_EQ(error.subject(), path);
    EXPECT_EQ(error.reason(), c.reason);
    EXPECT_EQ(std::string(error.what()), path + ": " + c.reason);
  }
  try {
    shotscene::analyseAndWrite(path);
    // Caught as the base class this time: a host that handles only Error must still be able to
    // tell the kind of failure.
    FAIL() << "analysed";
  } catch (const shotscene::Error& error) {
    EXPECT_NE(dynamic_cast<const shotscene::VideoUnusable*>(&error), nullptr) << error.what();
  }
  // The one entry allowed is the input itself; for the missing file even that is absent.
  EXPECT_EQ(everythingUnder(dir.path()).size(), c.content == nullptr ? 0u : 1u) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnusableVideo,
    ::testing::Values(UnusableCase{"a missing file", "nosuch.mp4", nullptr, "No such file or directory"},
                      UnusableCase{"a folder", "folder.mp4", "/", "not a regular file"},
                      UnusableCase{"an empty file", "empty.mp4", "", "Invalid data found when processing input"},
                      UnusableCase{"a text", "notes.mp4", "no video in here\n",
                                   "Invalid data found when processing input"}),
    CaseName());

// A damaged stream that makes OpenCV's reader throw is a video with damaged
// frames (or an unusable one) to a caller, never an exception of another kind.
TEST(DamagedVideo, IsAnAnalysisOrAShotsceneErrorNeverAnotherException) {
  TempDir dir;
  for (const auto& [h, v] : {std::pair<int, int>{1, 2}, {2, 3}}) {
    const std::string video = dir.file("claims" + std::to_string(h) + std::to_string(v) + ".mpg");
    writeDamagedProgramStream(video, h, v);
    try {
      const shotscene::Analysis analysis = shotscene::analyse(video, {true, true});
      EXPECT_GT(analysis.frameCount, 0);
      shotscene::write(analysis, shotscene::basePath(video));
      EXPECT_TRUE(fs::is_regular_file(shotscene::basePath(video) + "_shots.txt"));
    } catch (const shotscene::Error& error) {
      EXPECT_NE(dynamic_cast<const shotscene::VideoUnusable*>(&error), nullptr) << error.what();
    }
  }
}

// A base without a file name would name results "_shots.txt" in a folder the
// caller did not mean: refused, nothing written.
TEST_F(LibraryRun, WriteRefusesABaseWithoutAFileName) {
  const shotscene::Analysis& analysis = plainAnalysis(0);
  TempDir dir;
  for (const std::string& base : {std::string(""), std::string("/"), dir.path() + "/"}) {
    try {
      shotscene::write(analysis, base);
      ADD_FAILURE() << "written under \"" << base << "\"";
    } catch (const shotscene::ResultNotWritten& error) {
      EXPECT_EQ(error.subject(), base);
      EXPECT_EQ(error.reason(), "names no file: the base path ends without a file name");
    }
  }
  EXPECT_TRUE(folderEntries(dir.path()).empty());
  EXPECT_FALSE(fs::exists("_shots.txt"));
}

// write writes what the analysis says now: its own shots and scenes in the
// tables and timelines, also once they were changed after analyse.
TEST_F(LibraryRun, WritesTheShotsAndScenesTheAnalysisHoldsNow) {
  shotscene::Analysis analysis = plainAnalysis(0);
  ASSERT_EQ(analysis.shots.size(), 4u);
  analysis.shots.clear();
  analysis.scenes.clear();
  std::map<std::string, std::string> written = writtenBy(analysis);
  EXPECT_EQ(written.at("clip_shots.txt"), "");
  EXPECT_EQ(written.at("clip_shots.srt"), "");
  EXPECT_EQ(written.at("clip_scenes.txt"), "");
  EXPECT_EQ(written.at("clip_scenes.srt"), "");

  analysis = plainAnalysis(0);
  analysis.shots.resize(2);
  analysis.shots.back().lastFrame = 100;
  analysis.scenes = {{1, 100, {13, 25, 38, 63, 88}}};
  written = writtenBy(analysis);
  EXPECT_EQ(written.at("clip_shots.txt"), "1 25 7 13 19\n26 100 32 38 44\n");
  EXPECT_EQ(written.at("clip_scenes.txt"), "1 100 13 25 38 63 88");
  EXPECT_EQ(written.at("clip_shots.srt"),
            "1\n00:00:00.040 --> 00:00:01.000\nShot1 \n\n2\n00:00:01.040 --> 00:00:04.000\nShot1 Shot2 \n\n");
}

// An analysis made by hand is written as a run would write one that found it.
TEST_F(LibraryRun, WritesAnAnalysisMadeByHandWithTheImagesOfItsVideo) {
  TempDir dir;
  fs::copy_file(clip(0).video, dir.file("clip.avi"));
  shotscene::Analysis made;
  made.videoPath = dir.file("clip.avi");
  made.frameRate = 25;
  made.frameCount = 100;
  made.shots = {{1, 50, {13, 25, 38}}, {51, 100, {63, 75, 88}}};
  made.scenes = {{1, 100, {13, 25, 38, 63, 88}}};
  made.shotKeyframes = true;
  made.sceneKeyframes = true;
  shotscene::write(made, dir.file("made"));
  EXPECT_EQ(readFile(dir.file("made_shots.txt")), "1 50 13 25 38\n51 100 63 75 88\n");
  EXPECT_EQ(readFile(dir.file("made_scenes.txt")), "1 100 13 25 38 63 88");
  EXPECT_EQ(folderEntries(dir.file("made_Shot_Keyframes")).size(), 6u);
  EXPECT_EQ(folderEntries(dir.file("made_Scene_Keyframes")).size(), 5u);
  // The run's own image of the same frame: its first shot's middle keyframe is frame 13.
  ASSERT_EQ(plainAnalysis(0).shots[0].keyframes[1], 13);
  EXPECT_EQ(readFile(dir.file("made_Shot_Keyframes/shot1_1.jpg")),
            clip(0).withImages.at("clip_Shot_Keyframes/shot1_2.jpg"));
}

struct RefusedWriteCase {
  const char* what;
  bool fromAnalyse;  // the analysis of the first clip, else one made by hand of the same clip
  std::function<void(shotscene::Analysis&)> change;
  shotscene::ResultOptions results;
  const char* subject;  // after the base; "" for the video
  const char* reason;
};

void PrintTo(const RefusedWriteCase& c, std::ostream* os) { *os << c.what; }

class RefusedWrite : public LibraryRun, public ::testing::WithParamInterface<RefusedWriteCase> {};

// What write cannot do is a shotscene::Error that says so, and nothing is written.
TEST_P(RefusedWrite, IsAShotsceneErrorThatSaysWhatItCannotDo) {
  const RefusedWriteCase& c = GetParam();
  TempDir dir;
  fs::copy_file(clip(0).video, dir.file("clip.avi"));
  shotscene::Analysis analysis;
  if (c.fromAnalyse) {
    analysis = shotscene::analyse(dir.file("clip.avi"));
  } else {
    analysis.videoPath = dir.file("clip.avi");
    analysis.frameRate = 25;
    analysis.frameCount = 100;
    analysis.shots = {{1, 100, {25, 50, 75}}};
    analysis.scenes = {{1, 100, {25, 50, 75}}};
  }
  c.change(analysis);
  try {
    shotscene::write(analysis, dir.file("clip"), c.results);
    ADD_FAILURE() << "written";
  } catch (const shotscene::Error& error) {
    EXPECT_EQ(error.subject(), *c.subject ? dir.file("clip") + c.subject : analysis.videoPath);
    EXPECT_EQ(error.reason(), c.reason);
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip.avi"}) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(
    Analyses, RefusedWrite,
    ::testing::Values(
        RefusedWriteCase{"the page of an analysis made by hand", false, [](shotscene::Analysis&) {},
                         {true, false, false}, "_report.html",
                         "needs the measures analyse found, which this analysis does not hold"},
        RefusedWriteCase{"the statistics of shots other than analyse found", true,
                         [](shotscene::Analysis& a) { a.shots.pop_back(); }, {false, true, false}, "_stats.csv",
                         "needs the measures analyse found for these very shots and scenes"},
        RefusedWriteCase{"the transitions of a frame rate other than analyse found", true,
                         [](shotscene::Analysis& a) { a.frameRate = 30; }, {false, false, true},
                         "_transitions.csv", "needs the measures analyse found for these very shots and scenes"},
        RefusedWriteCase{"a scene of six keyframes", false,
                         [](shotscene::Analysis& a) { a.scenes[0].keyframes = {10, 20, 30, 40, 50, 60}; }, {},
                         "_scenes.txt", "scene 1 has 6 keyframes; a scene holds at most five"},
        RefusedWriteCase{"shots without a frame rate", false, [](shotscene::Analysis& a) { a.frameRate = 0; }, {},
                         "_shots.srt", "needs a frame rate above 0, not 0.000000"},
        RefusedWriteCase{"the image of a frame past the video's end", false,
                         [](shotscene::Analysis& a) {
                           a.shots[0].keyframes[2] = 150;
                           a.shotKeyframes = true;
                         },
                         {}, "_Shot_Keyframes/shot1_3.jpg", "shows frame 150, which the video does not give"},
        RefusedWriteCase{"the images of a video that is not there", false,
                         [](shotscene::Analysis& a) {
                           a.videoPath += ".gone";
                           a.sceneKeyframes = true;
                         },
                         {}, "", "No such file or directory"}),
    CaseName());

TEST_F(LibraryRun, AResultThatCannotBeWrittenIsAResultNotWrittenErrorNamingIt) {
  const shotscene::Analysis analysis = shotscene::analyse(clip(0).video, {true, false});
  TempDir dir;
  try {
    // The parent folder does not exist, and write is expected to report that rather than create
    // it. The error names the full path of a result, not the prefix that was passed in.
    shotscene::write(analysis, dir.file("missing/clip"));
    FAIL() << "written";
  } catch (const shotscene::ResultNotWritten& error) {
    EXPECT_EQ(error.subject(), dir.file("missing/clip_shots.txt"));
    EXPECT_EQ(error.reason(), "No such file or directory");
  }
  // A link at a result's name is refused, never written through.
  TempDir outside;
  std::ofstream(outside.file("theirs"), std::ios::binary) << "their text\n";
  fs::create_symlink(outside.file("theirs"), dir.file("clip_scenes.srt"));
  EXPECT_THROW(shotscene::write(analysis, dir.file("clip")), shotscene::ResultNotWritten);
  EXPECT_EQ(readFile(outside.file("theirs")), "their text\n");
  // Only the link made above remains: one refused name holds back the whole set, including results
  // whose names were free.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_scenes.srt"}) << "none of the set in place";
}

// A host may set the reader's options for a use of its own after the library
// opened its first video: a list naming other files is still refused.
TEST_F(LibraryRun, RefusesAListOfOtherFilesWhateverTheHostSetsForTheReader) {
  // Makes the library open a video before the variable changes, which matters because each test
  // has a process of its own.
  plainAnalysis(0);
  TempDir dir;
  // The listed file exists and can be read, so a refusal is due to the list and not to a missing
  // source.
  fs::copy_file(clip(0).video, dir.file("source.avi"));
  // The first line marks an FFmpeg concat script, which is recognised by its content despite the
  // .mp4 ending.
  std::ofstream(dir.file("list.mp4"), std::ios::binary) << "ffconcat version 1.0\nfile source.avi\n";
  const char* const variable = "OPENCV_FFMPEG_CAPTURE_OPTIONS";
  // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
  const std::string ours = getenv(variable) != nullptr ? getenv(variable) : "";
  setenv(variable, "probesize;5000000", 1);
  try {
    shotscene::analyse(dir.file("list.mp4"));
    // ADD_FAILURE lets the test go on to restore the variable; FAIL would return from here and
    // leave it changed.
    ADD_FAILURE() << "the list was read";
  } catch (const shotscene::VideoUnusable& error) {
    EXPECT_EQ(error.reason(), "refused: playlist or other non-media container");
  }
  setenv(variable, ours.c_str(), 1);
}

// The verdicts' words are the report page's and the statistics file's.
TEST(VerdictNames, AreTheWordsOfThePageAndTheStatistics) {
  const std::pair<shotscene::Verdict, std::string> words[] = {
      {shotscene::Verdict::gradualChange, "gradual-change"},  {shotscene::Verdict::wipe, "wipe"},
      {shotscene::Verdict::endsUnreadable, "ends-unreadable"}, {shotscene::Verdict::noSteadyChange, "no-steady-change"},
      {shotscene::Verdict::noSweepingLine, "no-sweeping-line"}, {shotscene::Verdict::alikeEnds, "alike-ends"},
      {shotscene::Verdict::besideAbruptCut, "beside-abrupt-cut"}};
  for (const auto& [verdict, word] : words) EXPECT_EQ(shotscene::verdictName(verdict), word);
}

TEST(LibraryExports, OnlyThePublicApi) {
  // The posix format puts the symbol's name first on its line, so the test of how a line starts
  // works on the demangled name.
  const ProgramResult symbols =
      runProgram({"nm", "-D", "--defined-only", "--demangle", "--format=posix", SHOTSCENE_LIBRARY});
  ASSERT_EQ(symbols.exitCode, 0) << symbols.errors;
  int exported = 0;
  std::size_t from = 0;
  while (from < symbols.output.size()) {
    const std::size_t end = symbols.output.find('\n', from);
    // Without a final newline end is npos, and the length is still large enough for substr to take
    // the rest of the text.
    const std::string line = symbols.output.substr(from, end - from);
    from = end == std::string::npos ? symbols.output.size() : end + 1;
    if (line.empty()) continue;
    bool ours = false;
    // Type information and vtables are allowed beside the functions: a program needs the type
    // information to catch the library's exceptions by their type.
    for (const char* start : {"shotscene::", "typeinfo for shotscene::", "typeinfo name for shotscene::",
                              "vtable for shotscene::"}) {
      if (line.rfind(start, 0) == 0) ours = true;
    }
    EXPECT_TRUE(ours) << line;
    ++exported;
  }
  // An empty symbol list would pass the loop without a single check, so a minimum number is
  // required.
  EXPECT_GE(exported, 8);
  const ProgramResult soname = runProgram({"readelf", "-d", SHOTSCENE_LIBRARY});
  // The soname ends in the first character of the version text: a version 3.1.4 would need
  // libshotscene.so.3.
  EXPECT_NE(soname.output.find("Library soname: [libshotscene.so." + std::string(SHOTSCENE_VERSION).substr(0, 1) + "]"),
            std::string::npos)
      << soname.output;
  EXPECT_STREQ(shotscene::version(), SHOTSCENE_VERSION);
}

}  // namespace
