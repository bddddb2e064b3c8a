/*
 * Holds every kernel of twoNearestMatches to the result of OpenCV's brute-force knnMatch with two
 * neighbours, including the order of equal distances. The parameterised suites build a query and a
 * training matrix, from random bytes, planted ties, ORB descriptors of decoded frames or unusual
 * row lengths, and pass them to matchesKnnMatch, which names the first difference. They are
 * instantiated for all listed kernels, and SetUp skips those this CPU does not offer. The last
 * test checks the offered list itself and the kernel taken by default.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "measures/two_nearest_matches.h"
#include "shots/frame_similarity.h"
#include "support/test_support.h"

using namespace shotscene_internal;

// Failures name the kernel and the case, not their bytes.
namespace shotscene_internal {
// GoogleTest finds this through the argument's type, so it has to stand in the namespace of
// MatchKernel and not in the unnamed one below.
void PrintTo(MatchKernel kernel, std::ostream* out) { *out << matchKernelName(kernel); }
}  // namespace shotscene_internal

namespace {

// Listed in full whatever the CPU offers, so the names of the test cases are the same on each
// machine and a kernel that cannot run shows up as skipped. A new kernel has to be added here to
// be tested.
const std::vector<MatchKernel> kEveryKernel = {MatchKernel::kPlain, MatchKernel::kPopcount, MatchKernel::kAvx2,
                                               MatchKernel::kAvx512};

bool isOffered(MatchKernel kernel) {
  for (MatchKernel offered : offeredMatchKernels()) {
    if (offered == kernel) return true;
  }
  return false;
}

// The reference: Hamming distance, two neighbours, no cross-check and no mask. Compacting is off,
// so list q stays the list of query row q.
std::vector<std::vector<cv::DMatch>> knnMatchLists(const cv::Mat& query, const cv::Mat& train) {
  std::vector<std::vector<cv::DMatch>> lists;
  cv::BFMatcher(cv::NORM_HAMMING, false).knnMatch(query, train, lists, 2, cv::noArray(), false);
  return lists;
}

std::string describe(const cv::DMatch& match) {
  std::ostringstream text;
  text << "(query " << match.queryIdx << ", train " << match.trainIdx << ", image " << match.imgIdx
       << ", distance " << match.distance << ")";
  return text.str();
}

// The kernel's lists against knnMatch's, field by field; the first difference is named.
::testing::AssertionResult matchesKnnMatch(const cv::Mat& query, const cv::Mat& train, MatchKernel kernel) {
  const std::vector<std::vector<cv::DMatch>> expected = knnMatchLists(query, train);
  const std::vector<TwoNearest> actual = twoNearestMatches(query, train, kernel);
  // The sizes are compared first because the loop below indexes both vectors with the same q.
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << actual.size() << " lists, knnMatch gives " << expected.size();
  }
  for (std::size_t q = 0; q < expected.size(); ++q) {
    // A query has fewer than two neighbours when there are fewer than two training rows. Equal
    // counts also make expected[q][k] valid in the loop below.
    if (actual[q].count != static_cast<int>(expected[q].size())) {
      return ::testing::AssertionFailure() << "query " << q << ": " << actual[q].count << " neighbours, knnMatch gives "
                                           << expected[q].size();
    }
    for (int k = 0; k < actual[q].count; ++k) {
      const cv::DMatch& a = actual[q].match[k];
      const cv::DMatch& e = expected[q][k];
      // Distances are floats but hold whole numbers of differing bits, so they can be compared
      // exactly. A swap of two equally distant rows shows in trainIdx alone.
      if (a.queryIdx != e.queryIdx || a.trainIdx != e.trainIdx || a.imgIdx != e.imgIdx || a.distance != e.distance) {
        return ::testing::AssertionFailure() << "query " << q << ", neighbour " << k << ": " << describe(a)
                                             << ", knnMatch gives " << describe(e);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

cv::Mat randomDescriptors(int rows, int columns, std::mt19937& random) {
  cv::Mat descriptors(rows, columns, CV_8U);
  std::uniform_int_distribution<int> byte(0, 255);
  // A matrix allocated here has no gaps between its rows, so its bytes can be filled as one run.
  // With no rows the loop draws nothing and the generator stays as it was.
  for (int i = 0; i < rows * columns; ++i) descriptors.data[i] = static_cast<std::uint8_t>(byte(random));
  return descriptors;
}

// The kernel's name in front keeps the names apart when one case runs for several kernels;
// GoogleTest requires them to be unique within a suite.
std::string kernelCaseName(MatchKernel kernel, const std::string& what) {
  return std::string(matchKernelName(kernel)) + "_" + caseNameFromText(what);
}

// ---- Random descriptors of many sizes ----

struct SizeCase {
  std::string what;
  int queryRows;
  int trainRows;
};

std::vector<SizeCase> sizeCases() {
  std::vector<SizeCase> cases = {
      {"no queries", 0, 5},
      {"no training rows", 5, 0},
      {"neither", 0, 0},
      {"one training row gives one neighbour", 7, 1},
      {"1 against 1", 1, 1},
      {"2 against 2", 2, 2},
      {"3 against 3", 3, 3},
      {"31 against 33", 31, 33},
      {"32 against 32", 32, 32},
      {"33 against 31", 33, 31},
      {"255 against 400", 255, 400},
      {"400 against 255", 400, 255},
      {"400 against 400", 400, 400},
      {"1 against 400", 1, 400},
      {"400 against 1", 400, 1},
      {"400 against 2", 400, 2},
      {"3 against 255", 3, 255},
  };
  // The fixed seed makes the six extra sizes the same at each start of a given build, so a failing
  // case can be run again by its name.
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> rows(0, 400);
  for (int i = 0; i < 6; ++i) {
    // Both numbers are drawn before use because each goes into the name as well as the case. Zero
    // is within the range, so an empty side may come up here too.
    const int query = rows(random);
    const int train = rows(random);
    cases.push_back({"random " + std::to_string(query) + " against " + std::to_string(train), query, train});
  }
  return cases;
}

void PrintTo(const SizeCase& size, std::ostream* out) { *out << size.what; }

class RandomDescriptors : public ::testing::TestWithParam<std::tuple<MatchKernel, SizeCase>> {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the kernel is never called on a CPU
    // that does not offer it.
    if (!isOffered(std::get<0>(GetParam()))) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

TEST_P(RandomDescriptors, GiveKnnMatchsNeighboursInItsOrder) {
  const auto& [kernel, size] = GetParam();
  // The seed depends on the size alone, so every kernel meets the same bytes. Training rows stay
  // below 1000, which keeps the seeds of different sizes apart: 31 against 33 gives 31033.
  std::mt19937 random(static_cast<unsigned>(size.queryRows * 1000 + size.trainRows));
  const cv::Mat query = randomDescriptors(size.queryRows, 32, random);
  const cv::Mat train = randomDescriptors(size.trainRows, 32, random);
  EXPECT_TRUE(matchesKnnMatch(query, train, kernel));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomDescriptors,
                         ::testing::Combine(::testing::ValuesIn(kEveryKernel), ::testing::ValuesIn(sizeCases())),
                         [](const auto& info) {
                           return kernelCaseName(std::get<0>(info.param), std::get<1>(info.param).what);
                         });

// ---- Planted ties: equal distances keep the earlier training row first ----

// The query rows and training rows of one case.
struct TieCase {
  std::string what;
  cv::Mat (*query)(std::mt19937&);
  // Receives the finished query rows, so that a case can plant training rows at a known distance
  // from them.
  cv::Mat (*train)(const cv::Mat& query, std::mt19937&);
};

cv::Mat fortyRandomRows(std::mt19937& random) { return randomDescriptors(40, 32, random); }

// Every training row twice, the copies far apart.
cv::Mat duplicatedRows(const cv::Mat&, std::mt19937& random) {
  const cv::Mat rows = randomDescriptors(60, 32, random);
  cv::Mat train;
  // Row i comes back as row i + 60, so whichever row is nearest to a query has a twin at the same
  // distance, and the lower index must come first.
  cv::vconcat(rows, rows, train);
  return train;
}

// Each query row with a different set of five bits flipped, again and again:
// many training rows at exactly distance 5 from a query, and at 10 from each other.
cv::Mat flippedCopies(const cv::Mat& query, std::mt19937& random) {
  // A bit number within the 32 bytes of a row: 77 is bit 5 of byte 9.
  std::uniform_int_distribution<int> bit(0, 255);
  cv::Mat train;
  for (int copy = 0; copy < 3; ++copy) {
    for (int q = 0; q < query.rows; ++q) {
      // A row taken from a matrix shares its memory; without the clone the flips would change the
      // query itself.
      cv::Mat row = query.row(q).clone();
      std::vector<int> flipped;
      while (flipped.size() < 5) {
        const int b = bit(random);
        // A bit drawn twice would be flipped back and leave the row nearer than 5, so repeats are
        // drawn again.
        if (std::find(flipped.begin(), flipped.end(), b) == flipped.end()) flipped.push_back(b);
      }
      for (int b : flipped) row.at<std::uint8_t>(0, b / 8) ^= static_cast<std::uint8_t>(1u << (b % 8));
      train.push_back(row);
    }
  }
  // With 40 queries the copies of query q are rows q, q + 40 and q + 80. Other random rows differ
  // in about 128 of 256 bits, so the expected pair is q, then q + 40.
  return train;
}

// Only the first byte varies, over four values: nearly every distance is shared.
cv::Mat fewValues(std::mt19937& random) {
  // Since the other 31 bytes stay zero, two rows differ by 0, 1 or 2 bits; values 1 and 2, for
  // instance, differ by 2.
  cv::Mat rows = cv::Mat::zeros(50, 32, CV_8U);
  std::uniform_int_distribution<int> value(0, 3);
  for (int r = 0; r < rows.rows; ++r) rows.at<std::uint8_t>(r, 0) = static_cast<std::uint8_t>(value(random));
  return rows;
}
// A hundred rows share four values, so a query usually has many training rows at distance 0 and
// only their order decides which two are kept.
cv::Mat fewValuesTrain(const cv::Mat&, std::mt19937& random) {
  cv::Mat rows = fewValues(random);
  cv::Mat more = fewValues(random);
  rows.push_back(more);
  return rows;
}

cv::Mat oneRowRepeated(const cv::Mat&, std::mt19937& random) {
  const cv::Mat row = randomDescriptors(1, 32, random);
  // All 45 rows are equally far from any query, so each list must hold rows 0 and 1 in that order.
  return cv::repeat(row, 45, 1);
}

cv::Mat theQueriesThemselves(const cv::Mat& query, std::mt19937&) {
  cv::Mat train;
  // Query q is found at distance 0 in rows q and q + 40, the smallest distance there is.
  cv::vconcat(query, query, train);
  return train;
}

const std::vector<TieCase> kTieCases = {
    {"every training row twice", fortyRandomRows, duplicatedRows},
    {"many rows at the same distance", fortyRandomRows, flippedCopies},
    {"four values in one byte", fewValues, fewValuesTrain},
    {"all training rows alike", fortyRandomRows, oneRowRepeated},
    {"each query twice among the training rows", fortyRandomRows, theQueriesThemselves},
};

void PrintTo(const TieCase& tie, std::ostream* out) { *out << tie.what; }

class PlantedTies : public ::testing::TestWithParam<std::tuple<MatchKernel, TieCase>> {
 protected:
  void SetUp() override {
    if (!isOffered(std::get<0>(GetParam()))) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

TEST_P(PlantedTies, KeepTheEarlierTrainingRowFirst) {
  const auto& [kernel, tie] = GetParam();
  std::mt19937 random(7);
  // The query has to be drawn first: the training function may read it, and both advance the same
  // generator. The fixed seed gives every kernel the same rows.
  const cv::Mat query = tie.query(random);
  const cv::Mat train = tie.train(query, random);
  EXPECT_TRUE(matchesKnnMatch(query, train, kernel));
}

INSTANTIATE_TEST_SUITE_P(Ties, PlantedTies,
                         ::testing::Combine(::testing::ValuesIn(kEveryKernel), ::testing::ValuesIn(kTieCases)),
                         [](const auto& info) {
                           return kernelCaseName(std::get<0>(info.param), std::get<1>(info.param).what);
                         });

// ---- Real ORB descriptors of decoded frames ----

// Frames of ffmpeg's moving test patterns, decoded; made once for the whole
// test binary, every pattern encoded by one ffmpeg run.
const std::vector<cv::Mat>& patternFrames() {
  static const std::vector<cv::Mat> frames = decodedSourceFrames(
      {"testsrc2=s=512x288", "mandelbrot=s=512x288", "life=ratio=0.3:death_color=#203040:life_color=#c0a060:s=512x288"},
      12);
  return frames;
}

// Uses the detector from createFrameDetector, so the descriptors have the form the program's frame
// comparison works on. A frame without keypoints gives an empty matrix, which the caller has to
// expect.
cv::Mat orbDescriptors(const cv::Mat& frame) {
  cv::Ptr<cv::ORB> detector = createFrameDetector();
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_RGB2GRAY);
  std::vector<cv::KeyPoint> keypoints;
  cv::Mat descriptors;
  detector->detectAndCompute(grey, cv::noArray(), keypoints, descriptors, false);
  return descriptors;
}

class RealDescriptors : public ::testing::TestWithParam<MatchKernel> {
 protected:
  void SetUp() override {
    if (!isOffered(GetParam())) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

// The descriptors of every pattern frame, found once for every kernel's case.
const std::vector<cv::Mat>& patternDescriptors() {
  static const std::vector<cv::Mat> descriptors = [] {
    std::vector<cv::Mat> found;
    for (const cv::Mat& frame : patternFrames()) found.push_back(orbDescriptors(frame));
    return found;
  }();
  return descriptors;
}

TEST_P(RealDescriptors, OfNeighbouringAndDistantFramesGiveKnnMatchsNeighbours) {
  const std::vector<cv::Mat>& frames = patternFrames();
  // Three patterns of twelve frames each. The pair offsets and the lower bound on comparisons
  // below rely on this total.
  ASSERT_EQ(frames.size(), 36u);
  const std::vector<cv::Mat>& descriptors = patternDescriptors();
  int compared = 0;
  for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
    // Each frame meets its successor and the one 13 further on, wrapping at the end: frame 30
    // meets 31 and 7. The two are never the same frame.
    for (std::size_t later : {f + 1, (f + 13) % frames.size()}) {
      // Pairs with an empty side are left to the size cases above; here they would count as
      // compared without testing a descriptor.
      if (descriptors[f].empty() || descriptors[later].empty()) continue;
      ASSERT_TRUE(matchesKnnMatch(descriptors[f], descriptors[later], GetParam())) << "frames " << f << ", " << later;
      ++compared;
    }
  }
  // The 35 rounds offer 70 pairs. Requiring more than 60 lets at most nine drop out for want of
  // descriptors, so the test cannot pass by comparing next to nothing.
  EXPECT_GT(compared, 60);
}

INSTANTIATE_TEST_SUITE_P(Kernels, RealDescriptors, ::testing::ValuesIn(kEveryKernel),
                         [](const auto& info) { return std::string(matchKernelName(info.param)); });

// ---- Other descriptor lengths and shapes ----

struct ShapeCase {
  std::string what;
  int queryColumns;
  int trainColumns;
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.what; }

class OtherShapes : public ::testing::TestWithParam<std::tuple<MatchKernel, ShapeCase>> {
 protected:
  void SetUp() override {
    if (!isOffered(std::get<0>(GetParam()))) GTEST_SKIP() << "this CPU does not offer the kernel";
  }
};

// Rows of equal length must give knnMatch's lists at 16 and at 61 bytes; 61 is no multiple of 8,
// so whole 64-bit words leave a tail of five bytes that must still count. Rows of different
// lengths must be refused with a cv::Exception.
TEST_P(OtherShapes, AreMatchedOrRefusedAsKnnMatchDoes) {
  const auto& [kernel, shape] = GetParam();
  std::mt19937 random(3);
  const cv::Mat query = randomDescriptors(30, shape.queryColumns, random);
  const cv::Mat train = randomDescriptors(50, shape.trainColumns, random);
  if (shape.queryColumns == shape.trainColumns) {
    EXPECT_TRUE(matchesKnnMatch(query, train, kernel));
  } else {
    // Shows first that knnMatch itself refuses the pair, which is what the kernels are held to.
    EXPECT_THROW(knnMatchLists(query, train), cv::Exception);
    EXPECT_THROW(twoNearestMatches(query, train, kernel), cv::Exception);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OtherShapes,
                         ::testing::Combine(::testing::ValuesIn(kEveryKernel),
                                            ::testing::Values(ShapeCase{"16 bytes", 16, 16},
                                                              ShapeCase{"61 bytes", 61, 61},
                                                              ShapeCase{"32 against 16 bytes", 32, 16})),
                         [](const auto& info) {
                           return kernelCaseName(std::get<0>(info.param), std::get<1>(info.param).what);
                         });

TEST(TwoNearestMatches, OffersThePlainLoopAndEveryKernelTheCpuCanRun) {
  // The plain loop needs no CPU feature, so it is in the list on any machine, and in first place.
  EXPECT_EQ(offeredMatchKernels().front(), MatchKernel::kPlain);
  EXPECT_EQ(isOffered(MatchKernel::kPopcount), __builtin_cpu_supports("popcnt") != 0);
  EXPECT_EQ(isOffered(MatchKernel::kAvx2), __builtin_cpu_supports("avx2") != 0);
  // This kernel needs two features at once: the AVX-512 foundation and its vector popcount. A CPU
  // with only the first must not be offered it.
  EXPECT_EQ(isOffered(MatchKernel::kAvx512),
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq"));
  // Printed so that a test log shows which kernels were really exercised and which were skipped.
  std::cout << "match kernels offered here:";
  for (MatchKernel kernel : offeredMatchKernels()) std::cout << " " << matchKernelName(kernel);
  std::cout << "\n";
  std::mt19937 random(5);
  const cv::Mat query = randomDescriptors(100, 32, random);
  const cv::Mat train = randomDescriptors(120, 32, random);
  // The kernel taken without asking is one of them, with the same lists.
  const std::vector<TwoNearest> chosen = twoNearestMatches(query, train);
  const std::vector<TwoNearest> plain = twoNearestMatches(query, train, MatchKernel::kPlain);
  // Sizes and counts are asserted, not just expected, because the loops index both results with
  // the same q and k.
  ASSERT_EQ(chosen.size(), plain.size());
  for (std::size_t q = 0; q < plain.size(); ++q) {
    ASSERT_EQ(chosen[q].count, plain[q].count);
    for (int k = 0; k < plain[q].count; ++k) {
      EXPECT_EQ(chosen[q].match[k].trainIdx, plain[q].match[k].trainIdx);
      EXPECT_EQ(chosen[q].match[k].distance, plain[q].match[k].distance);
    }
  }
}

}  // namespace
