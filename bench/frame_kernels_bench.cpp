// Times the exact per-frame kernels beside their plain versions, one core, on
// decoded frames of real videos: the colour counts (the plain loop and every
// vector kernel the CPU offers) per frame at the video's own size; the
// reduction to 512 pixels wide (resize itself, the band reduction's plain and
// vector loops); the hue-saturation histogram of the reduced frame (cvtColor
// and calcHist, and the kernels); the conversion of the decoded picture to BGR
// (the scaler whole, and band by band with the row kernel where it is taken);
// all of a frame's parts as the frame loop makes them, whole and band by band;
// and the 2-nearest Hamming match (knnMatch itself, the plain loop and the
// faster kernels) per pair of adjacent frames' ORB features as the analysis
// makes them. Before timing, every kernel is checked against its plain
// version on the same frames; --check-every-frame checks every decoded frame
// instead, and times nothing.
//   frame_kernels_bench [Google Benchmark flags] [--check-every-frame] VIDEO...
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "measures/band_reduction.h"
#include "measures/colour_counts.h"
#include "measures/two_nearest_matches.h"
#include "shots/frame_parts.h"
#include "shots/frame_similarity.h"
#include "video/frame_source.h"

using namespace shotscene_internal;

namespace {

// The most frames timed per video. They are spread over the video by a step of the frame count
// divided by this.
constexpr int kTimedFrames = 24;

struct VideoFrames {
  std::string label;                 // "1920x1080 r3_1920x1080_2997"
  std::vector<cv::Mat> frames;       // spread over the video
  std::vector<cv::Mat> reduced;      // the same, reduced as the analysis reduces them
  std::vector<DecodedPicture> pictures;  // the same frames as decoded, not yet converted
  // Laid out flat: pair p is entries 2p and 2p + 1. An entry may be empty when the later frame has
  // no features, and there can be fewer pairs than frames.
  std::vector<cv::Mat> descriptors;  // of each frame, then of the frame after it
};

// Rows of a band as the frame loop converts them at 1080p.
constexpr int kBandRows = 22;

// The frame reduced by resize, as the analysis reduces it (itself where it is not reduced).
cv::Mat analysisReduced(const cv::Mat& frame) {
  if (!analysedReduced(frame.cols)) return frame;
  const double scale = analysisScale(frame.cols);
  cv::Mat reduced;
  reduceFrame(frame, reduced, scale, scale);
  return reduced;
}

bool reducedInBandsAlike(const cv::Mat& frame, ReductionKernel kernel) {
  if (!analysedReduced(frame.cols)) return true;
  const double scale = analysisScale(frame.cols);
  const ReductionArguments arguments = reductionArguments(frame.size(), scale, scale);
  cv::Mat reduced;
  reduceInBands(frame, reduced, arguments.size, arguments.fx, arguments.fy, kBandRows, kernel);
  return cv::norm(reduced, analysisReduced(frame), cv::NORM_INF) == 0;
}

cv::Mat convertedInBands(PictureConverter& converter, const DecodedPicture& picture) {
  cv::Mat bgr;
  convertPictureInBands(converter, picture, [&](const cv::Mat& band) { bgr.push_back(band); });
  return bgr;
}

// Decodes the whole video and calls take(position, frame) for each frame.
template <class Take>
int forEachFrame(const std::string& path, Take take) {
  cv::VideoCapture reader(path, cv::CAP_FFMPEG);
  int position = 0;
  // One Mat serves every read, so a callback that keeps the pixels beyond its call must clone
  // them. A video that does not open makes the first read fail, and the result is 0.
  cv::Mat frame;
  while (reader.read(frame) && !frame.empty()) take(position++, frame);
  return position;
}

cv::Mat analysisDescriptors(const cv::Mat& frame, cv::ORB& detector) {
  const double scale = analysisScale(frame.cols);
  return computeFrameFeatures(frame, analysedReduced(frame.cols), scale, scale, detector).descriptors;
}

// Equality is strict: the same number of neighbours per query row, in the same order, with the
// same train index and distance. Distances are compared without a tolerance because Hamming
// distances are whole bit counts. Only the first count entries of match are read.
bool sameMatches(const std::vector<TwoNearest>& a, const std::vector<std::vector<cv::DMatch>>& reference) {
  if (a.size() != reference.size()) return false;
  for (std::size_t q = 0; q < a.size(); ++q) {
    if (a[q].count != static_cast<int>(reference[q].size())) return false;
    for (int k = 0; k < a[q].count; ++k) {
      if (a[q].match[k].trainIdx != reference[q][k].trainIdx || a[q].match[k].distance != reference[q][k].distance) {
        return false;
      }
    }
  }
  return true;
}

std::vector<std::vector<cv::DMatch>> knnMatchLists(const cv::Mat& query, const cv::Mat& train) {
  std::vector<std::vector<cv::DMatch>> lists;
  if (!query.empty() && !train.empty()) {
    // Cross-checking must be off, since OpenCV allows it only for k = 1. With compactResult false
    // each query row keeps its own list, so list q belongs to row q, as sameMatches assumes. A
    // train side of one row gives lists of one match.
    cv::BFMatcher(cv::NORM_HAMMING, false).knnMatch(query, train, lists, 2, cv::noArray(), false);
  }
  return lists;
}

// Every colour kernel against the plain loop on one frame, and against
// calcHist on its reduction; the band reduction against resize; every match
// kernel against knnMatch on one pair. The name of the first kernel that
// differs, or nullptr.
const char* firstDifferentColourKernel(const cv::Mat& frame) {
  const SignatureCounts plain = frameSignatureCounts(frame, ColourKernel::kPlain);
  const cv::Mat reduced = analysisReduced(frame);
  const cv::Mat histogram = hueSaturationByCalcHist(reduced);
  for (ColourKernel kernel : offeredColourKernels()) {
    if (frameSignatureCounts(frame, kernel).bins != plain.bins) return colourKernelName(kernel);
    if (cv::norm(hueSaturationCounts(reduced, kernel), histogram, cv::NORM_INF) != 0) return colourKernelName(kernel);
  }
  for (ReductionKernel kernel : offeredReductionKernels()) {
    if (!reducedInBandsAlike(frame, kernel)) return kernel == ReductionKernel::kPlain ? "plain reduction" : "vector reduction";
  }
  return nullptr;
}

const char* firstDifferentMatchKernel(const cv::Mat& query, const cv::Mat& train) {
  // With no features on one side there is nothing to compare, which counts as no difference. This
  // also covers the first frame of a video, when the caller has no earlier descriptors yet.
  if (query.empty() || train.empty()) return nullptr;
  const std::vector<std::vector<cv::DMatch>> reference = knnMatchLists(query, train);
  for (MatchKernel kernel : offeredMatchKernels()) {
    if (!sameMatches(twoNearestMatches(query, train, kernel), reference)) return matchKernelName(kernel);
  }
  return nullptr;
}

// Every decoded picture converted band by band against the whole conversion.
int differentBandConversions(const std::string& video) {
  FrameSourcePtr source = openFrameSource(video);
  if (!source) return 0;
  PictureConverterPtr whole = createPictureConverter();
  PictureConverterPtr bands = createPictureConverter();
  int differences = 0;
  DecodedPicture picture;
  for (int position = 0; nextPicture(*source, picture) != PictureResult::end; ++position) {
    const cv::Mat& expected = convertPictureView(*whole, picture);
    if (expected.empty()) continue;
    const cv::Mat inBands = convertedInBands(*bands, picture);
    if (inBands.size() != expected.size() || cv::norm(inBands, expected, cv::NORM_INF) != 0) {
      std::printf("DIFFERENT conversion in bands at frame %d of %s\n", position, video.c_str());
      ++differences;
    }
  }
  return differences;
}

int checkEveryFrame(const std::vector<std::string>& videos) {
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  int differences = 0;
  for (const std::string& video : videos) {
    differences += differentBandConversions(video);
    cv::Mat earlier;
    int pairs = 0;
    const int frames = forEachFrame(video, [&](int position, const cv::Mat& frame) {
      if (const char* kernel = firstDifferentColourKernel(frame)) {
        std::printf("DIFFERENT colour counts (%s) at frame %d of %s\n", kernel, position, video.c_str());
        ++differences;
      }
      cv::Mat later = analysisDescriptors(frame, *detector);
      if (const char* kernel = firstDifferentMatchKernel(earlier, later)) {
        std::printf("DIFFERENT matches (%s) at frames %d, %d of %s\n", kernel, position - 1, position, video.c_str());
        ++differences;
      }
      pairs += !earlier.empty() && !later.empty();
      earlier = later;
    });
    std::printf("checked %d frames and %d pairs of %s\n", frames, pairs, video.c_str());
  }
  std::printf("%s\n", differences == 0 ? "every kernel exact" : "KERNELS DIFFER");
  return differences == 0 ? 0 : 1;
}

VideoFrames timedFrames(const std::string& path, cv::ORB& detector) {
  cv::VideoCapture probe(path, cv::CAP_FFMPEG);
  const double count = probe.get(cv::CAP_PROP_FRAME_COUNT);
  const int step = std::max(1, static_cast<int>(count / kTimedFrames));
  VideoFrames video;
  cv::Mat earlier;
  forEachFrame(path, [&](int position, const cv::Mat& frame) {
    if (position % step == 0 && static_cast<int>(video.frames.size()) < kTimedFrames) {
      video.frames.push_back(frame.clone());
      video.reduced.push_back(analysisReduced(frame).clone());
      earlier = analysisDescriptors(frame, detector);
    } else if (!earlier.empty()) {
      video.descriptors.push_back(earlier);
      video.descriptors.push_back(analysisDescriptors(frame, detector));
      earlier = cv::Mat();
    }
  });
  if (!video.frames.empty()) {
    video.label = std::to_string(video.frames[0].cols) + "x" + std::to_string(video.frames[0].rows) + " " +
                  std::filesystem::path(path).stem().string();
  }
  // The same positions once more, as the frame source hands them out.
  if (FrameSourcePtr source = openFrameSource(path)) {
    DecodedPicture picture;
    for (int position = 0; nextPicture(*source, picture) != PictureResult::end; ++position) {
      if (position % step == 0 && static_cast<int>(video.pictures.size()) < kTimedFrames) video.pictures.push_back(picture);
    }
  }
  return video;
}

template <class Work>
void registerTimed(const std::string& name, Work work) {
  benchmark::RegisterBenchmark(name.c_str(), [work](benchmark::State& state) {
    std::size_t next = 0;
    for (auto _ : state) work(next++);
  })->Unit(benchmark::kMillisecond);
}

void registerReduction(const VideoFrames& video) {
  if (!analysedReduced(video.frames[0].cols)) return;
  const double scale = analysisScale(video.frames[0].cols);
  const ReductionArguments arguments = reductionArguments(video.frames[0].size(), scale, scale);
  const std::size_t count = video.frames.size();
  registerTimed("reduction per frame/resize/" + video.label, [&video, scale, count](std::size_t next) {
    cv::Mat reduced;
    reduceFrame(video.frames[next % count], reduced, scale, scale);
    benchmark::DoNotOptimize(reduced.data);
  });
  for (ReductionKernel kernel : offeredReductionKernels()) {
    const std::string name = kernel == ReductionKernel::kPlain ? "bands plain" : "bands vector";
    registerTimed("reduction per frame/" + name + "/" + video.label, [&video, arguments, kernel, count](std::size_t next) {
      cv::Mat reduced;
      reduceInBands(video.frames[next % count], reduced, arguments.size, arguments.fx, arguments.fy, kBandRows, kernel);
      benchmark::DoNotOptimize(reduced.data);
    });
  }
}

void registerHistogram(const VideoFrames& video) {
  const std::size_t count = video.reduced.size();
  registerTimed("hue-saturation histogram per reduced frame/cvtColor+calcHist/" + video.label,
                [&video, count](std::size_t next) { benchmark::DoNotOptimize(hueSaturationByCalcHist(video.reduced[next % count])); });
  for (ColourKernel kernel : offeredColourKernels()) {
    registerTimed("hue-saturation histogram per reduced frame/" + std::string(colourKernelName(kernel)) + "/" + video.label,
                  [&video, kernel, count](std::size_t next) {
                    benchmark::DoNotOptimize(hueSaturationCounts(video.reduced[next % count], kernel));
                  });
  }
}

// The conversion, and a frame's parts as the frame loop makes them: whole (the
// full-size frame asked for) and band by band (only the colour counts asked).
void registerPictures(const VideoFrames& video) {
  if (video.pictures.empty()) return;
  const std::size_t count = video.pictures.size();
  auto converter = std::make_shared<PictureConverterPtr>(createPictureConverter());
  registerTimed("conversion per frame/scaler whole/" + video.label, [&video, converter, count](std::size_t next) {
    benchmark::DoNotOptimize(convertPictureView(**converter, video.pictures[next % count]).data);
  });
  registerTimed("conversion per frame/bands/" + video.label, [&video, converter, count](std::size_t next) {
    std::size_t rows = 0;
    convertPictureInBands(**converter, video.pictures[next % count], [&](const cv::Mat& band) { rows += band.rows; });
    benchmark::DoNotOptimize(rows);
  });
  const double width = video.frames[0].cols;
  auto parts = std::make_shared<FrameParts>(analysisReduction(width));
  registerTimed("frame parts per frame/whole/" + video.label, [&video, converter, parts, count](std::size_t next) {
    parts->make(**converter, video.pictures[next % count], PartsAsked{true, true});
    benchmark::DoNotOptimize(parts->features());
  });
  registerTimed("frame parts per frame/bands/" + video.label, [&video, converter, parts, count](std::size_t next) {
    parts->make(**converter, video.pictures[next % count], PartsAsked{true, false});
    benchmark::DoNotOptimize(parts->features());
  });
}

void registerVideo(const VideoFrames& video) {
  for (ColourKernel kernel : offeredColourKernels()) {
    benchmark::RegisterBenchmark(("colour counts per frame/" + std::string(colourKernelName(kernel)) + "/" + video.label).c_str(),
                                 [&video, kernel](benchmark::State& state) {
                                   std::size_t next = 0;
                                   for (auto _ : state) {
                                     const SignatureCounts counts =
                                         frameSignatureCounts(video.frames[next++ % video.frames.size()], kernel);
                                     benchmark::DoNotOptimize(counts);
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  }
  registerReduction(video);
  registerHistogram(video);
  registerPictures(video);
  if (video.descriptors.empty()) return;
  const std::size_t pairs = video.descriptors.size() / 2;
  benchmark::RegisterBenchmark(("2-nearest match per pair/knnMatch/" + video.label).c_str(),
                               [&video, pairs](benchmark::State& state) {
                                 std::size_t next = 0;
                                 for (auto _ : state) {
                                   const std::size_t p = next++ % pairs;
                                   benchmark::DoNotOptimize(
                                       knnMatchLists(video.descriptors[2 * p], video.descriptors[2 * p + 1]));
                                 }
                               })
      ->Unit(benchmark::kMillisecond);
  for (MatchKernel kernel : offeredMatchKernels()) {
    benchmark::RegisterBenchmark(("2-nearest match per pair/" + std::string(matchKernelName(kernel)) + "/" + video.label).c_str(),
                                 [&video, pairs, kernel](benchmark::State& state) {
                                   std::size_t next = 0;
                                   for (auto _ : state) {
                                     const std::size_t p = next++ % pairs;
                                     benchmark::DoNotOptimize(twoNearestMatches(
                                         video.descriptors[2 * p], video.descriptors[2 * p + 1], kernel));
                                   }
                                 })
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the loop over the arguments: it takes Google Benchmark's own flags out of
  // argv, and whatever is left except --check-every-frame is taken as a video path.
  benchmark::Initialize(&argc, argv);
  // One core: the kernels' own cost, and knnMatch's without OpenCV's threads.
  cv::setNumThreads(1);
  bool checkOnly = false;
  std::vector<std::string> videos;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check-every-frame") == 0) {
      checkOnly = true;
    } else {
      videos.emplace_back(argv[i]);
    }
  }
  if (videos.empty()) {
    std::fprintf(stderr, "usage: %s [benchmark flags] [--check-every-frame] VIDEO...\n", argv[0]);
    return 2;
  }
  if (checkOnly) return checkEveryFrame(videos);

  cv::Ptr<cv::ORB> detector = createFrameDetector();
  std::vector<VideoFrames> timed;
  timed.reserve(videos.size());
  for (const std::string& path : videos) {
    timed.push_back(timedFrames(path, *detector));
    const VideoFrames& video = timed.back();
    if (video.frames.empty()) {
      std::fprintf(stderr, "no frames in %s\n", path.c_str());
      return 1;
    }
    for (const cv::Mat& frame : video.frames) {
      if (const char* kernel = firstDifferentColourKernel(frame)) {
        std::fprintf(stderr, "colour counts of %s differ from the plain loop's on %s\n", kernel, path.c_str());
        return 1;
      }
    }
    // Written as p + 1 < size because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (std::size_t p = 0; p + 1 < video.descriptors.size(); p += 2) {
      if (const char* kernel = firstDifferentMatchKernel(video.descriptors[p], video.descriptors[p + 1])) {
        std::fprintf(stderr, "matches of %s differ from knnMatch's on %s\n", kernel, path.c_str());
        return 1;
      }
    }
  }
  // Registered only once timed is complete, so the references the benchmarks hold are not
  // invalidated by the vector growing.
  for (const VideoFrames& video : timed) registerVideo(video);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
