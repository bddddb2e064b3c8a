#pragma once
// shotscene from code: one call analyses a video into shots and scenes and
// returns everything the run found, the measures behind every boundary
// included; another writes that analysis's result files, byte for byte as the
// shotscene program writes them.
//
//   shotscene::Analysis analysis = shotscene::analyse("clip.mp4");
//   for (const shotscene::Shot& shot : analysis.shots) { ... }
//   shotscene::write(analysis, shotscene::basePath(analysis.videoPath));
//
// Numbering: frame numbers are 1-based, as in the result tables (frame 1 is
// the first frame, frameCount the last). Pair and curve entries are indexed
// from 0: entry i belongs to the adjacent frames i + 1 and i + 2.
//
// Failures are thrown as shotscene::Error, one subclass per cause (see
// below); the library never prints and never ends the process.
//
// Threads: two calls may run at once on two threads, each giving what a
// separate run would. Each call analyses on a thread of its own and sizes
// its pools to the cores the process may use; the calling thread waits and
// meanwhile calls the progress callback. The first call sets, once for the
// process: FFmpeg's log callback (silent), OpenCV's own thread count (0: its
// loops run on the calling thread), glibc's malloc arena limit (2), and the
// environment variable OPENCV_FFMPEG_CAPTURE_OPTIONS, through which every
// video is opened as a local regular media file only.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(_WIN32)
#define SHOTSCENE_API
#else
#define SHOTSCENE_API __attribute__((visibility("default")))
#endif

namespace shotscene {

// The library's version, as every program of the project says it ("1.0.0").
SHOTSCENE_API const char* version();

// Where a video's results go: the video path cut before the first '.' of its
// file name ("/data/clips.final/match.mp4" -> "/data/clips.final/match"); the
// whole path when the file name has none. Results are this followed by
// "_shots.txt", "_scenes.srt", ...
SHOTSCENE_API std::string basePath(const std::string& videoPath);

// One shot: its first and last frame (inclusive) and three keyframes at its
// quarter points. A row of the shot table.
struct Shot {
  int firstFrame = 0;
  int lastFrame = 0;
  std::array<int, 3> keyframes{};
};

// One scene: its first and last frame and its representative keyframes, five
// in time order, or the three of its shot for a scene of one shot. A record
// of the scene table (which writes 0 0 for the two missing keyframes).
struct Scene {
  int firstFrame = 0;
  int lastFrame = 0;
  std::vector<int> keyframes;
};

// The measures of one pair of adjacent frames; all zero when the later frame
// cannot be read.
struct PairScores {
  float histCorrelation = 0;      // colour histograms, correlation
  float histBhattSimilarity = 0;  // colour histograms, 1 - Bhattacharyya distance
  float matchRatioEarlier = 0;    // share of the earlier frame's corners matched in the later
  float matchRatioLater = 0;      // share of the later frame's corners matched in the earlier
  float similarity = 0;           // the one score cuts and the curve are found from
};

// One entry of the smoothed similarity curve. Bounds and transition ends are
// curve indices (entry i: frames i + 1 and i + 2) held as floats.
struct CurvePoint {
  float smoothedSimilarity = 0;  // mean similarity of the eleven pairs centred here
  float slope = 0;
  float minimumDepth = 0;  // at a local minimum: its rise to both bounds
  float leftBound = 0;
  float rightBound = 0;
  float transitionScore = 0;  // > 0 at a gradual candidate's centre; 0 once the check rejected it
  float transitionStart = 0;
  float transitionEnd = 0;
};

// What the check made of a gradual candidate.
enum class Verdict {
  gradualChange,    // confirmed: a steady brightness change between unlike ends
  wipe,             // confirmed: a line sweeps across between unlike ends
  endsUnreadable,   // kept: an end frame cannot be read
  noSteadyChange,   // rejected: no steady change, and too weak to be a wipe
  noSweepingLine,   // rejected: no steady change, and no line sweeps across
  alikeEnds,        // rejected: the frames at its two ends are alike
  besideAbruptCut,  // rejected: left to the abrupt cut beside it
};

// "gradual-change", "wipe", "ends-unreadable", "no-steady-change",
// "no-sweeping-line", "alike-ends", "beside-abrupt-cut": the words of the
// report page and the statistics file.
SHOTSCENE_API const char* verdictName(Verdict verdict);

// One gradual-transition candidate of the curve, with the check's verdict.
struct Candidate {
  int pair = 0;        // the curve entry of its centre
  int firstFrame = 0;  // its window; a confirmed one's as the check left it
  int lastFrame = 0;
  float score = 0;  // its transitionScore on the curve before the check
  Verdict verdict = Verdict::gradualChange;
  bool confirmed = false;   // it stays a shot boundary
  float steadyShare = -1;   // share of sampled pixels that change steadily; -1: not measured
  float endsLikeness = -1;  // likeness of the frames at the window's ends; -1: not measured
  // What decided it, figures against thresholds, as the report page says it:
  // "rejected: the two ends are alike, likeness 0.707 ≥ 0.05; score 0.49 ≥ 0.3".
  std::string decision;
};

namespace detail {
struct RunState;  // what analyse found besides the fields below: its measures, the video's identity
}

// Everything one run found.
struct Analysis {
  std::string videoPath;  // as given to analyse
  float frameRate = 0;    // frames per second, as the video's reader gives it
  // The reader's rate, frameRate, exactly: the one the stream states that
  // gives its very value (30000/1001, in lowest terms); 0/0 when none does.
  // The times of the tables and timelines count on it.
  int frameRateNumerator = 0;
  int frameRateDenominator = 0;
  int frameCount = 0;     // frames the decode delivered
  // Every shot in time order, as the shot timeline lists them.
  std::vector<Shot> shots;
  // With shot keyframe images, when the frame of one could not be read: the
  // shot table then holds one row fewer, its last row running to the end.
  bool tableMergesLastShots = false;
  std::vector<Scene> scenes;
  // frameCount - 1 entries each: entry i joins frames i + 1 and i + 2.
  std::vector<PairScores> pairs;
  std::vector<CurvePoint> candidateCurve;  // as found, before the check looked at the candidates
  std::vector<CurvePoint> curve;           // after it: rejected ones at score 0, confirmed windows as checked
  std::vector<int> cuts;     // the last frame before each abrupt cut
  std::vector<int> flashes;  // the single frames taken for flashes, not cuts
  std::vector<Candidate> candidates;  // every candidate the check looked at, in curve order
  // Shot and scene keyframe images, as asked of analyse: written by write.
  bool shotKeyframes = false;
  bool sceneKeyframes = false;
  std::shared_ptr<const detail::RunState> run;
  // When each frame is shown: seconds from the first frame's presentation
  // time to each frame's own, as the decode timestamps it (frameCount
  // entries, entry i for frame i + 1; a frame without a timestamp, or shown
  // no later than the one before it, one nominal frame after that one).
  std::vector<double> frameTimes;
  // The timeline grid: the stream's own frame rate as an exact fraction
  // (30000/1001), which a timecode and the editors' exports count on; it may
  // differ from the reader's rate above (a variable-rate video). The rate
  // the analysis reads, as a fraction, when the stream gives none.
  long long nominalRateNumerator = 0;
  long long nominalRateDenominator = 1;
  // The first frame's timecode as the video carries it (a timecode track, or
  // a timecode tag on the stream or the file): "01:00:00:00", "01:00:00;00"
  // counting drop-frame; empty when it carries none that fits its rate.
  std::string startTimecode;
  // The same as frames at the nominal rate, skipped drop-frame labels not
  // counted (01:00:00;00 at 29.97 is 107892); 0 without one.
  long long startTimecodeFrames = 0;
};

// When the frames of a video are shown and at what rate, as analyse tells
// them, read from the video without analysing it (its packets, or a decode for
// the times alone where they cannot be trusted), for the frameCount frames of
// an earlier run. The fields are those of Analysis of the same names.
struct VideoTiming {
  float frameRate = 0;
  int frameRateNumerator = 0;
  int frameRateDenominator = 0;
  std::vector<double> frameTimes;
  long long nominalRateNumerator = 0;
  long long nominalRateDenominator = 1;
  std::string startTimecode;
  long long startTimecodeFrames = 0;
};

// Throws VideoUnusable when the video cannot be opened.
SHOTSCENE_API VideoTiming readTiming(const std::string& videoPath, int frameCount);

// Seconds from the first frame's presentation time to 1-based frame's
// (analysis.frameTimes[frame - 1]); throws std::out_of_range for a frame
// outside 1 to frameCount.
SHOTSCENE_API double frameSeconds(const Analysis& analysis, int frame);

// Every failure of a call: subject() names the file it concerns, reason()
// says why; what() is "subject: reason".
class SHOTSCENE_API Error : public std::runtime_error {
 public:
  Error(const std::string& subject, const std::string& reason);
  ~Error() override;
  const std::string& subject() const noexcept { return subject_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string subject_;
  std::string reason_;
};

// The video cannot be used, or no longer reads as it did: "no video stream",
// "not a regular file", "frame rate 0 is not usable", "changed during the run".
class SHOTSCENE_API VideoUnusable : public Error {
 public:
  using Error::Error;
  ~VideoUnusable() override;
};

// A result cannot be written (subject: which one); nothing of the set was put in place.
class SHOTSCENE_API ResultNotWritten : public Error {
 public:
  using Error::Error;
  ~ResultNotWritten() override;
};

// The cancel flag was set; nothing was written. subject() is the video.
class SHOTSCENE_API Cancelled : public Error {
 public:
  using Error::Error;
  ~Cancelled() override;
};

// Where a run is. The phases come in this order; a run may skip some.
enum class Phase {
  opening,              // the video is being probed
  readingFrames,        // it is usable: its frames are decoded and measured
  checkingTransitions,  // the gradual candidates are checked against the video
  groupingScenes,       // the shots are grouped into scenes
  writingImages,        // keyframe images are encoded
  makingThumbnails,     // the report page's thumbnails are taken from the video
  finished,             // the call has done its work (the last call of a run that succeeded)
};

struct Progress {
  Phase phase = Phase::opening;
  long framesDone = 0;   // frames decoded so far
  long framesTotal = 0;  // the container's count until the decode ends, then the frames it gave; 0: unknown
  bool totalFinal = false;  // framesTotal is the decode's own count, no longer an estimate
  long imagesDone = 0;      // keyframe images written (or found unreadable)
  long imagesTotal = 0;
};

// Called on the calling thread: at once on every phase change, about ten
// times a second between them (also when nothing moved, so a caller may
// decide to set the cancel flag), and once more when the call ends.
using ProgressCallback = std::function<void(const Progress&)>;

// How a caller follows a call and stops it.
struct Monitor {
  ProgressCallback progress;
  // When it becomes true (set from any thread), the call stops within a few
  // frames and throws Cancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct Options {
  bool shotKeyframes = false;   // write the three keyframe images of every shot (-kf_shot)
  bool sceneKeyframes = false;  // write the keyframe images of every scene (-kf_scene)
};

// What write adds to the tables, timelines and images.
struct ResultOptions {
  bool reportPage = false;  // <base>_report.html, the page shotscene-report writes
  bool statistics = false;  // <base>_stats.csv, one row per pair of adjacent frames
  // <base>_transitions.csv: how each shot begins, one row per abrupt cut, per
  // gradual candidate the check looked at (confirmed or not, with its figures)
  // and per flash, in frame order.
  bool transitions = false;
};

// Analyses the video; writes nothing. Throws VideoUnusable or Cancelled.
SHOTSCENE_API Analysis analyse(const std::string& videoPath, const Options& options = {},
                               const Monitor& monitor = {});

// Writes the analysis's results under base ("<base>_shots.txt", "<base>_shots.srt",
// "<base>_scenes.txt", "<base>_scenes.srt", the keyframe image folders its
// shotKeyframes and sceneKeyframes ask for, and what results asks), exactly as
// shotscene writes them: every name is checked first, each file is written
// aside and all are put in place together, or none; a result name that is a
// symbolic link is refused. What is written is what the analysis says: the
// tables and timelines of its shots and scenes (changed or made by hand as
// they may be), the images of the frames they name, read from the video it
// names, which for an analysis of analyse must still be the file analysed.
// The page, the statistics and the transitions show the measures analyse
// found, and only for those very shots and scenes. What it cannot write is
// refused with nothing written, as ResultNotWritten naming the result: a base
// without a file name ("", "/", "dir/"), timelines without a frame rate, a
// scene of more than five keyframes, an image of a frame the video does not
// give. Throws ResultNotWritten, VideoUnusable or Cancelled.
SHOTSCENE_API void write(const Analysis& analysis, const std::string& base, const ResultOptions& results = {},
                         const Monitor& monitor = {});

// The run of the shotscene program: analyse and write under basePath(videoPath)
// as one run, every result name checked before the video is analysed.
SHOTSCENE_API Analysis analyseAndWrite(const std::string& videoPath, const Options& options = {},
                                       const ResultOptions& results = {}, const Monitor& monitor = {});

// The size frames are given at; 0 x 0: the video's own.
struct FrameSize {
  int width = 0;
  int height = 0;
};

// One frame as 8-bit RGB, packed: height rows of width * 3 bytes.
struct Frame {
  int number = 0;  // 1-based, as in the tables
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
};

// Frames at chosen frame numbers, in the numbering of analyse (frame 1 is
// the first frame the analysis measured), decoded in one forward pass that
// never seeks, through the decode the analysis reads by. The numbers are
// given in increasing order, each once, whatever order they were asked in;
// one decoded picture is held at a time, however many are asked for. With a
// size, each frame is resized to it (OpenCV's area interpolation).
class SHOTSCENE_API FrameReader {
 public:
  // Throws VideoUnusable when the video cannot be opened, std::invalid_argument
  // for a frame number below 1 or a size with one side 0 or either negative.
  FrameReader(const std::string& videoPath, std::vector<int> frameNumbers, FrameSize size = {});
  // The frames of the video an analysis was made from, which must still be
  // the file analysed; a number past its frame count throws std::out_of_range.
  FrameReader(const Analysis& analysis, std::vector<int> frameNumbers, FrameSize size = {});
  ~FrameReader();
  FrameReader(FrameReader&&) noexcept;
  FrameReader& operator=(FrameReader&&) noexcept;

  // The next frame asked for; false once every one was given. The monitor's
  // progress is called on this thread about ten times a second while frames
  // are decoded on the way to it (framesDone the frames decoded so far), and
  // a set cancel flag throws Cancelled (a later call goes on from where the
  // decode stopped). Throws std::out_of_range for a number
  // past the video's last frame (once the decode reaches the end), and
  // VideoUnusable for a video that changed or a frame that cannot be decoded
  // (the next call then goes on to the frames after it).
  bool next(Frame& frame, const Monitor& monitor = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotscene
