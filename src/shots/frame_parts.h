#pragma once
// One decoded picture -> the parts of its frame the measures read, each made
// once: the reduced frame's grey image and pair features, the colour counts
// of the full-size frame, and the full-size frame itself where a measure
// reads it. Where the reduction can be made band by band, the picture is
// converted a band at a time and every band counted and reduced while it is
// in cache, so that the full-size frame is never written out and read back;
// elsewhere the whole frame is converted, counted and resized.
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "measures/band_reduction.h"
#include "measures/colour_counts.h"
#include "shots/frame_similarity.h"
#include "video/frame_source.h"

namespace shotscene_internal {

// What the measures that want a frame read of it beyond the grey image and
// the pair features.
struct PartsAsked {
  bool colours = false;      // the full-size frame's colour counts
  bool colourFrame = false;  // the full-size frame itself
};

// One worker's: its detector, counter and reduction, reused frame after frame.
class FrameParts {
 public:
  explicit FrameParts(FrameReduction reduction);

  // The parts of one picture. They stay valid until the next call, the
  // full-size frame as long as the converter is not used again.
  void make(PictureConverter& converter, const DecodedPicture& picture, PartsAsked asked);

  // The frame as decoded, 8-bit BGR: empty unless colourFrame was asked.
  const cv::Mat& bgr() const { return bgr_; }
  // Reduced and grey, as the pair features found their keypoints on.
  const cv::Mat& grey() const { return grey_; }
  const SharedFeatures& features() const { return features_; }
  // Null unless colours were asked.
  const SignatureCounts* colours() const { return counted_ ? &colours_ : nullptr; }
  // Whether they were made band by band.
  bool madeInBands() const { return inBands_; }

 private:
  bool makeInBands(PictureConverter& converter, const DecodedPicture& picture, bool countColours);
  BandReduction& reductionFor(cv::Size frame);

  FrameReduction reduction_;
  cv::Ptr<cv::ORB> detector_;
  SignatureCounter counter_;
  std::unique_ptr<BandReduction> bands_;
  cv::Size bandsFrame_;
  bool bandsProven_ = false;
  cv::Mat reduced_;
  cv::Mat bgr_;
  cv::Mat grey_;
  SharedFeatures features_;
  SignatureCounts colours_;
  bool counted_ = false;
  bool inBands_ = false;
};

}  // namespace shotscene_internal
