#pragma once
// Shot table rows + video -> one colour signature per shot keyframe, three per
// row in table order (row s owns entries 3s, 3s + 1, 3s + 2).
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "measures/kept_colours.h"
#include "records/run_progress.h"
#include "records/run_stop.h"
#include "records/shot_row.h"
#include "video/analysed_video.h"

namespace shotscene_internal {

// 48 hue bins over [0, 180), then 48 saturation and 48 value bins over
// [0, 255); each channel sums to 1, or is all zero when no pixel counted.
struct KeyframeSignature {
  std::array<float, kSignatureLength> bins{};
};

// The signature of one decoded 8-bit BGR frame.
KeyframeSignature frameSignature(const cv::Mat& bgrFrame);

// The same histograms from a frame's pixel counts (frameSignatureCounts).
KeyframeSignature signatureFromCounts(const SignatureCounts& counts);

// The 0-based position each keyframe of the rows is looked up at, three per
// row in table order; -1 for a number that is no frame position.
std::vector<int> keyframeSignaturePositions(const std::vector<ShotRow>& rows);

// The keyframes of the rows, exactly as the shot table holds them; each
// keyframe number is looked up at that 0-based position. An unreadable frame
// (or video) gives a zero signature; no row no signature.
// With the colours the run's decode kept, the video is read again only for
// keyframes whose counts it did not keep (one forward pass); positions past
// the decoded frames, or of frames that could not be read, are unreadable.
// standing, when given, tells how the video stood when it had to be read;
// progress, when given, counts the frames read again, and a stop asked ends
// the reading (the signatures are then not all there).
std::vector<KeyframeSignature> computeKeyframeSignatures(const AnalysedVideo& video,
                                                         const std::vector<ShotRow>& rows,
                                                         const KeptColours* kept = nullptr,
                                                         VideoStanding* standing = nullptr,
                                                         RunProgress* progress = nullptr,
                                                         const RunStop* stop = nullptr);

}  // namespace shotscene_internal
