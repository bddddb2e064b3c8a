#include "app/keyframe_pass.h"

#include <mutex>
#include <set>

#include "measures/frame_colours.h"
#include "measures/kept_colours.h"
#include "output/shot_keyframes.h"
#include "video/frames_again.h"
#include "video/thread_budget.h"

namespace shotscene_internal {

namespace {

// Encoded frames of shots told only as possible, held for names to come.
constexpr std::size_t kHeldDraftBytes = std::size_t{64} << 20;
// A stretch told as more possible keyframe frames than this is left to the
// read after the decode: decoding them all would cost more than reading the
// few the shot list names.
constexpr std::size_t kMostPossiblePositions = 64;

}  // namespace

struct KeyframeReading::State {
  State(const AnalysedVideo& video, FrameIndexPtr index, ResultSet& set, const std::string& shots,
        const std::string& scenes, RunProgress* run, const RunStop* stop)
      : results(set),
        shotFolder(shots),
        sceneFolder(scenes),
        progress(run),
        images(set, kHeldDraftBytes, [this](long named, long) { noteNamed(named); }),
        frames(video, std::move(index), [this](int position, const cv::Mat& frame) { take(position, frame); },
               stop) {}

  void take(int position, const cv::Mat& frame) {
    bool counted = false;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (frame.empty()) unreadable.insert(position);
      counted = colourPositions.count(position) != 0;
    }
    if (counted) colours.count(position, frame);
    images.take(position, frame);
  }

  void noteNamed(long named) {
    if (named == 0) return;
    std::lock_guard<std::mutex> guard(lock);
    namesDone += named;
    noteImagesWritten(progress, namesDone, namesTotal);
  }

  // Names each image of a frame from what is made of it already; what
  // cannot be is asked of the frame, and its position returned to be read.
  // False once the set has its problem.
  bool give(const PendingImages& wanted, std::set<int>& read) {
    for (const auto& entry : wanted) {
      for (std::size_t n = 0; n < entry.second.size(); ++n) {
        const KeyframeImages::Naming naming = images.give(entry.first, entry.second[n]);
        if (naming == KeyframeImages::Naming::failed) return false;
        if (naming == KeyframeImages::Naming::notMade) {
          images.name(entry.first, std::vector<std::string>(entry.second.begin() + static_cast<long>(n),
                                                            entry.second.end()));
          read.insert(entry.first);
          break;
        }
        // Named, or left out with its unreadable frame.
        noteNamed(naming == KeyframeImages::Naming::unreadable ? static_cast<long>(entry.second.size() - n) : 1);
        if (naming == KeyframeImages::Naming::unreadable) break;
      }
    }
    return true;
  }

  ResultSet& results;
  std::string shotFolder;
  std::string sceneFolder;
  RunProgress* progress;
  FrameColours colours;
  KeyframeImages images;
  mutable std::mutex lock;
  std::set<int> unreadable;
  std::set<int> colourPositions;  // whose colours are counted
  long namesTotal = 0;
  long namesDone = 0;
  int toldThrough = 0;  // frame (1-based) through which the shots were told
  // Last, so that its threads end before what they work on goes.
  FramesAgain frames;
};

KeyframeReading::KeyframeReading(const AnalysedVideo& video, FrameIndexPtr index, ResultSet& results,
                                 const std::string& shotFolder, const std::string& sceneFolder,
                                 RunProgress* progress, const RunStop* stop)
    : state_(std::make_unique<State>(video, std::move(index), results, shotFolder, sceneFolder, progress, stop)) {
  state_->frames.useThreads(runThreadBudget().besideDecode);
}

KeyframeReading::~KeyframeReading() = default;

void KeyframeReading::ask(const std::vector<ShotRecord>& shots, bool settled) {
  State& s = *state_;
  std::set<int> positions;
  for (const ShotRecord& shot : shots) {
    for (int keyframe : {shot.keyframe1, shot.keyframe2, shot.keyframe3}) {
      if (!s.shotFolder.empty()) {
        const int position = shotKeyframePosition(keyframe);
        // A settled shot's image is as good as named: a draft in its folder.
        settled ? s.images.draft(position, s.shotFolder) : s.images.hold(position);
        positions.insert(position);
      }
      const int position = sceneKeyframePosition(keyframe);
      {
        std::lock_guard<std::mutex> guard(s.lock);
        s.colourPositions.insert(position);
      }
      if (!s.sceneFolder.empty()) settled ? s.images.draft(position, s.sceneFolder) : s.images.hold(position);
      positions.insert(position);
    }
  }
  if (!settled && positions.size() > kMostPossiblePositions) return;
  s.frames.add(std::vector<int>(positions.begin(), positions.end()));
}

void KeyframeReading::told(const ForecastShots& shots) {
  ask(shots.settled, true);
  ask(shots.possible, false);
  state_->toldThrough = shots.toldThrough;
  // No keyframe before the next shot's first frame is asked for any more.
  state_->frames.settle(shots.toldThrough);
}

void KeyframeReading::decodeEnded() {
  state_->frames.decodeEnded();
  const ThreadBudget budget = runThreadBudget();
  state_->frames.useThreads(budget.afterDecode, budget.afterDecodeCodecThreads);
}

VideoStanding KeyframeReading::readAgain(const std::set<int>& positions, bool lastShotsTold) {
  State& s = *state_;
  long misses = 0;
  for (int position : positions) misses += position < s.toldThrough || lastShotsTold ? 1 : 0;
  // Only what the shots told had not foreseen is read again: the last shots are told only by their end.
  noteFramesReadAgain(s.progress, misses);
  s.frames.add(std::vector<int>(positions.begin(), positions.end()));
  return s.frames.finish();
}

VideoStanding KeyframeReading::complete(const PendingImages& shotImages, const std::vector<int>& colourPositions) {
  State& s = *state_;
  // What was asked as the shots were told is read first: only then is it
  // known what is missing.
  const VideoStanding told = s.frames.finish();
  if (told != VideoStanding::same) return told;
  long total = 0;
  for (const auto& entry : shotImages) total += static_cast<long>(entry.second.size());
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.namesTotal = total;
    noteImagesWritten(s.progress, s.namesDone, s.namesTotal);
  }
  std::set<int> read;
  if (!s.give(shotImages, read)) return VideoStanding::same;
  for (int position : colourPositions) {
    if (position < 0) continue;
    bool known = false;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      known = s.unreadable.count(position) != 0;
      s.colourPositions.insert(position);
    }
    if (!known && !s.colours.counted(position)) read.insert(position);
    if (!known && !s.sceneFolder.empty() && !s.images.made(position, s.sceneFolder)) {
      s.images.draft(position, s.sceneFolder);
      read.insert(position);
    }
  }
  return read.empty() ? VideoStanding::same : readAgain(read, false);
}

std::map<int, SignatureCounts> KeyframeReading::takeColours() { return state_->colours.take(); }

VideoStanding KeyframeReading::nameSceneImages(const PendingImages& sceneImages) {
  State& s = *state_;
  long total = 0;
  for (const auto& entry : sceneImages) total += static_cast<long>(entry.second.size());
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.namesTotal += total;
    noteImagesWritten(s.progress, s.namesDone, s.namesTotal);
  }
  std::set<int> read;
  if (!s.give(sceneImages, read)) return VideoStanding::same;
  return read.empty() ? VideoStanding::same : readAgain(read, true);
}

std::vector<int> KeyframeReading::unreadablePositions() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return std::vector<int>(state_->unreadable.begin(), state_->unreadable.end());
}

}  // namespace shotscene_internal
