// Builds the report page of a synthetic film, to measure its size per shot and
// how quickly a browser opens it: shots of 60 frames at 25 frames/s, a scene
// every 8 shots, every tenth boundary a fade, some rejected candidates and
// flashes, and a distinct textured thumbnail for every picture shown.
//   report_page_bench [shots] [page.html]      (default 2000, film_report.html)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "output/report_page.h"
#include "output/result_set.h"
#include "output/report_thumbnails.h"
#include "shots/shot_list.h"

using namespace shotscene_internal;

namespace {

// The offsets the main loop puts around a boundary (up to 38 entries back) count on shots of this
// length: a shorter shot would push a rejected candidate's window into the shot before.
constexpr int kShotFrames = 60;
constexpr int kShotsPerScene = 8;

// A 160 x 90 picture with the detail of real footage: a gradient, shapes and grain.
std::string texturedThumbnail(std::mt19937& random) {
  std::uniform_int_distribution<int> colour(0, 255);
  cv::Mat picture(90, 160, CV_8UC3);
  const cv::Scalar top(colour(random), colour(random), colour(random));
  const cv::Scalar bottom(colour(random), colour(random), colour(random));
  for (int y = 0; y < picture.rows; ++y) {
    // Rows run from 0 to 89, so dividing by 89 makes the first row exactly top and the last
    // exactly bottom.
    picture.row(y).setTo(top + (bottom - top) * (y / 89.0));
  }
  for (int s = 0; s < 6; ++s) {
    // Scales a draw of 0 to 255 into the picture: 255 * 160 / 256 is 159 and 255 * 90 / 256 is 89,
    // the last column and row.
    const cv::Point centre(colour(random) * 160 / 256, colour(random) * 90 / 256);
    cv::circle(picture, centre, 5 + colour(random) % 20, cv::Scalar(colour(random), colour(random), colour(random)),
               cv::FILLED, cv::LINE_AA);
  }
  cv::Mat grain(picture.size(), CV_8UC3);
  // The grain is unsigned, so negative draws saturate to 0: the noise only brightens, and about
  // half the values stay unchanged.
  cv::randn(grain, cv::Scalar::all(0), cv::Scalar::all(6));
  picture += grain;
  std::vector<uchar> bytes;
  cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 70});
  return base64(std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const int shotCount = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::string pageName = argc > 2 ? argv[2] : "film_report.html";
  // atoi gives 0 for text that is no number, so that ends here too.
  if (shotCount < 1) return 2;
  // The fixed seed gives the same curve and pictures for the same shot count, which keeps page
  // sizes comparable between runs.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0, 1);

  ReportContent content;
  content.videoFileName = "film.mp4";
  AnalysisRecord& a = content.analysis;
  a.frameRate = 25;
  a.frameCount = shotCount * kShotFrames;
  a.candidateCurve.resize(a.frameCount - 1);
  for (CurvePoint& point : a.candidateCurve) point.smoothedSimilarity = 0.4f + 0.5f * unit(random);
  a.verdicts.assign(a.frameCount - 1, TransitionVerdict::kNoCandidate);
  std::vector<int> abruptEnds;
  for (int s = 0; s < shotCount; ++s) {
    const int last = (s + 1) * kShotFrames;
    ShotRecord shot;
    shot.firstFrame = s * kShotFrames + 1;
    shot.lastFrame = last;
    setQuarterKeyframes(shot);
    a.shots.push_back(shot);
    // The last shot has no boundary after it: its pair would be index frameCount - 1, one past the
    // curve's end.
    if (last == a.frameCount) break;
    // Entry i joins frames i + 1 and i + 2, so the cut after frame 60 is entry 59.
    const int pair = last - 1;
    // Shot 9 ends at frame 600: its fade is centred on entry 599 with the window 591 to 607, and
    // its end stays out of abruptEnds.
    if (s % 10 == 9) {
      a.candidateCurve[pair] = {0.1f, 0, 0.5f, 0, 0, 1, float(pair - 8), float(pair + 8)};
      a.verdicts[pair] = TransitionVerdict::kGradualChange;
    } else {
      abruptEnds.push_back(last);
    }
    if (s % 7 == 3) {
      // A rejected candidate well inside the shot: for shot 3 (frames 181 to 240) entry 209,
      // window 201 to 217.
      a.candidateCurve[pair - 30] = {0.3f, 0, 0.2f, 0, 0, 1, float(pair - 38), float(pair - 22)};
      a.verdicts[pair - 30] = TransitionVerdict::kAlikeEnds;
    }
    if (s % 25 == 5) a.isolatedFrames.push_back(pair - 15);
  }
  // Copied only now, so that the checked curve holds the candidates set in the loop as well.
  a.checkedCurve = a.candidateCurve;
  // Shots as the abrupt cuts alone divide the film: a fade adds no entry, so shots 9 and 10 appear
  // as one that ends at 660.
  for (int end : abruptEnds) a.abruptShots.push_back(ShotRecord{0, end, 0, 0, 0});
  a.abruptShots.push_back(ShotRecord{0, a.frameCount, 0, 0, 0});

  for (int first = 0; first < shotCount; first += kShotsPerScene) {
    // The last scene takes what is left: with 20 shots it covers shots 16 to 19.
    const int last = std::min(shotCount, first + kShotsPerScene) - 1;
    const ShotRecord& a1 = content.analysis.shots[first];
    const ShotRecord& a2 = content.analysis.shots[last];
    content.scenes.push_back(SceneRecord{a1.firstFrame, a2.lastFrame, a1.keyframe1, a1.keyframe3,
                                         (a1.firstFrame + a2.lastFrame) / 2, a2.keyframe1, a2.keyframe3});
  }
  // Thumbnails are keyed by 0-based frame index, while keyframes are 1-based.
  for (const ShotRecord& shot : a.shots) content.thumbnails[shot.keyframe2 - 1] = texturedThumbnail(random);
  for (const SceneRecord& scene : content.scenes) {
    for (int keyframe : {scene.keyframe1, scene.keyframe2, scene.keyframe3, scene.keyframe4, scene.keyframe5}) {
      // emplace keeps a picture already stored for that frame, but the new one is drawn regardless
      // and moves the generator on.
      content.thumbnails.emplace(keyframe - 1, texturedThumbnail(random));
    }
  }
  std::size_t thumbnailBytes = 0;
  for (const auto& entry : content.thumbnails) thumbnailBytes += entry.second.size();

  // The pictures are encoded before the clock starts and the file is written after it stops, so
  // the time is that of reportPage alone.
  const auto start = std::chrono::steady_clock::now();
  const std::string page = reportPage(content);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ResultSet written;
  if (!written.stage(pageName, page) || !written.place()) return 1;
  std::printf("%d shots, %zu scenes, %zu thumbnails: page %zu bytes (%.0f per shot; thumbnails %.0f per picture), "
              "built in %.1f ms\n",
              shotCount, content.scenes.size(), content.thumbnails.size(), page.size(),
              double(page.size()) / shotCount, double(thumbnailBytes) / content.thumbnails.size(), ms);
  return 0;
}
