/*
 * Finds the two nearest training rows of each query row by Hamming distance, choosing at run time
 * among four kernels that must agree on every match, ties included. Input that is not 8-bit
 * single-channel rows of equal length goes to OpenCV's matcher. The plain and popcount kernels
 * offer training rows one by one to a running best pair; the AVX2 and AVX-512 ones first regroup
 * the training rows into lanes, then compare keys that join distance and row number. Both routes
 * end in a NearestTwo, which asMatches turns into the result entry.
 */
#include "measures/two_nearest_matches.h"

#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include <opencv2/features2d.hpp>

namespace shotscene_internal {

namespace {

// ORB's descriptors: the vector kernels know only this length.
constexpr int kDescriptorBytes = 32;

// An index of -1 marks a free place, and its INT_MAX distance lets any real row take it. Place 0
// fills before place 1, so a free place is never followed by a taken one.
struct NearestTwo {
  int distance[2] = {INT_MAX, INT_MAX};
  int index[2] = {-1, -1};
};

// As the brute-force matcher keeps its list: a later row takes a place only
// when strictly nearer, so among equal distances the earlier row stays first.
inline void offer(NearestTwo& best, int distance, int index) {
  // An equal distance is turned away here too. Rows 0, 1 and 2 at distances 7, 5 and 5 end as row
  // 1, then row 2: row 1 pushes row 0 to second place, and row 2 beats the 7 but not the 5. A
  // fourth row at 5 would change nothing.
  if (distance >= best.distance[1]) return;
  if (distance < best.distance[0]) {
    best.distance[1] = best.distance[0];
    best.index[1] = best.index[0];
    best.distance[0] = distance;
    best.index[0] = index;
  } else {
    best.distance[1] = distance;
    best.index[1] = index;
  }
}

// Stops at the first free place, so count is 0, 1 or 2 and the entries past it keep their
// defaults.
TwoNearest asMatches(int queryIndex, const NearestTwo& best) {
  TwoNearest entry;
  for (int k = 0; k < 2 && best.index[k] >= 0; ++k) {
    entry.match[k] = cv::DMatch(queryIndex, best.index[k], 0, static_cast<float>(best.distance[k]));
    entry.count = k + 1;
  }
  return entry;
}

// The plain loop and the popcount one share this body; the instruction set of
// the function it is inlined into decides how the bits are counted.
__attribute__((always_inline)) inline int hammingDistance(const std::uint8_t* a, const std::uint8_t* b,
                                                           int bytes) {
  int distance = 0;
  int i = 0;
  // Whole 8-byte words first, loaded through memcpy because a row pointer need not be aligned for
  // a 64-bit read. The byte loop below takes the rest: 20 bytes are two words and four single
  // bytes.
  for (; i + 8 <= bytes; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    distance += __builtin_popcountll(x ^ y);
  }
  for (; i < bytes; ++i) distance += __builtin_popcount(static_cast<unsigned>(a[i] ^ b[i]));
  return distance;
}

__attribute__((always_inline)) inline void matchRows(const cv::Mat& query, const cv::Mat& train,
                                                      std::vector<TwoNearest>& matches) {
  for (int q = 0; q < query.rows; ++q) {
    const std::uint8_t* queryRow = query.ptr<std::uint8_t>(q);
    NearestTwo best;
    // Rows must be offered in ascending order: offer settles ties by arrival, so this order is
    // what puts the lower training index first.
    for (int t = 0; t < train.rows; ++t) {
      offer(best, hammingDistance(queryRow, train.ptr<std::uint8_t>(t), query.cols), t);
    }
    matches[q] = asMatches(q, best);
  }
}

void matchPlain(const cv::Mat& query, const cv::Mat& train, std::vector<TwoNearest>& matches) {
  matchRows(query, train, matches);
}

// To be run only where offered has confirmed popcnt, as the body is compiled to use that
// instruction.
__attribute__((target("popcnt"))) void matchPopcount(const cv::Mat& query, const cv::Mat& train,
                                                      std::vector<TwoNearest>& matches) {
  matchRows(query, train, matches);
}

// The vector kernels compare one query with eight training rows at once and
// keep, per lane, the two smallest keys (distance above, row below): the
// smallest two of all lanes are then the two the plain loop keeps.
constexpr int kLanes = 8;
// Marks a lane past the last training row; every real key is smaller.
constexpr long long kNoKey = INT64_MAX;

// Merges the per-lane survivors. Each of the two smallest keys overall is also among the two
// smallest of its own lane, so none can have been lost. Real keys differ in their row number, and
// the strict compares keep a mark from displacing anything, so with one training row second stays
// the mark and only place 0 is filled.
void nearestTwoOfKeys(const std::uint64_t* keys, int count, NearestTwo& best) {
  std::uint64_t first = kNoKey;
  std::uint64_t second = kNoKey;
  for (int i = 0; i < count; ++i) {
    if (keys[i] < first) {
      second = first;
      first = keys[i];
    } else if (keys[i] < second) {
      second = keys[i];
    }
  }
  const std::uint64_t kept[2] = {first, second};
  for (int k = 0; k < 2 && kept[k] != static_cast<std::uint64_t>(kNoKey); ++k) {
    // Undoes the key: distance 3 at row 17 was stored as 3 * 2^32 + 17, so the upper half gives 3
    // and the lower half 17. Comparing whole keys therefore orders by distance first and by lower
    // row on ties.
    best.distance[k] = static_cast<int>(kept[k] >> 32);
    best.index[k] = static_cast<int>(kept[k] & 0xFFFFFFFFu);
  }
}

// Word w of training rows 8g .. 8g + 7 side by side; a lane past the last row
// has the mark for its row number, which makes its key the mark.
struct TrainLanes {
  int groups = 0;
  std::vector<std::uint64_t> words;  // [group][word][lane]
  std::vector<std::uint64_t> rows;   // [group][lane]
};

// Reads exactly four words of every row, so the rows must be 32 bytes long. Ten rows make two
// groups, the second with lanes 2 to 7 unused.
TrainLanes laneTrain(const cv::Mat& train) {
  TrainLanes lanes;
  lanes.groups = (train.rows + kLanes - 1) / kLanes;
  lanes.words.assign(static_cast<std::size_t>(lanes.groups) * 4 * kLanes, 0);
  // Unused lanes keep this mark. Their words are zero and still yield some distance of at most
  // 256, but shifted up by 32 it only sets bits that are already set in the mark, so the key stays
  // equal to the mark.
  lanes.rows.assign(static_cast<std::size_t>(lanes.groups) * kLanes, kNoKey);
  for (int t = 0; t < train.rows; ++t) {
    const int group = t / kLanes;
    const int lane = t % kLanes;
    for (int w = 0; w < 4; ++w) {
      // Lanes lie together within a word, so one load fetches the same word of eight rows. Row 10,
      // word 3 lands at (1 * 4 + 3) * 8 + 2 = 58.
      std::memcpy(&lanes.words[(static_cast<std::size_t>(group) * 4 + w) * kLanes + lane],
                  train.ptr<std::uint8_t>(t) + 8 * w, 8);
    }
    lanes.rows[static_cast<std::size_t>(group) * kLanes + lane] = static_cast<std::uint64_t>(t);
  }
  return lanes;
}

constexpr __mmask8 kAllLanes = 0xFF;

__attribute__((target("avx512f,avx512vpopcntdq"))) void matchAvx512(const cv::Mat& query, const cv::Mat& train,
                                                                      std::vector<TwoNearest>& matches) {
  const TrainLanes lanes = laneTrain(train);
  for (int q = 0; q < query.rows; ++q) {
    const std::uint8_t* queryRow = query.ptr<std::uint8_t>(q);
    __m512i queryWord[4];
    for (int w = 0; w < 4; ++w) {
      std::uint64_t word;
      std::memcpy(&word, queryRow + 8 * w, 8);
      // The same query word in every lane, to be compared with eight different rows at once.
      queryWord[w] = _mm512_set1_epi64(static_cast<long long>(word));
    }
    __m512i first = _mm512_set1_epi64(kNoKey);
    __m512i second = first;
    for (int g = 0; g < lanes.groups; ++g) {
      const std::uint64_t* words = &lanes.words[static_cast<std::size_t>(g) * 4 * kLanes];
      __m512i distance = _mm512_popcnt_epi64(_mm512_xor_si512(queryWord[0], _mm512_loadu_si512(words)));
      for (int w = 1; w < 4; ++w) {
        const __m512i bits = _mm512_xor_si512(queryWord[w], _mm512_loadu_si512(words + w * kLanes));
        distance = _mm512_add_epi64(distance, _mm512_popcnt_epi64(bits));
      }
      // The zero-masked forms over all lanes: the same instructions, without
      // the undefined source the plain forms hand the compiler.
      const __m512i key = _mm512_or_si512(_mm512_maskz_slli_epi64(kAllLanes, distance, 32),
                                          _mm512_loadu_si512(&lanes.rows[static_cast<std::size_t>(g) * kLanes]));
      // second must be updated before first, since it needs the old first. The larger of first and
      // key is the one that loses first place, and it then competes for second: with 5 and 9 held,
      // key 3 gives min(9, max(5, 3)) = 5, and first then becomes 3.
      second = _mm512_maskz_min_epu64(kAllLanes, second, _mm512_maskz_max_epu64(kAllLanes, first, key));
      first = _mm512_maskz_min_epu64(kAllLanes, first, key);
    }
    std::uint64_t keys[2 * kLanes];
    _mm512_storeu_si512(keys, first);
    _mm512_storeu_si512(keys + kLanes, second);
    NearestTwo best;
    nearestTwoOfKeys(keys, 2 * kLanes, best);
    matches[q] = asMatches(q, best);
  }
}

// Bits counted a nibble at a time by table, four training rows to a register.
__attribute__((target("avx2"))) void matchAvx2(const cv::Mat& query, const cv::Mat& train,
                                               std::vector<TwoNearest>& matches) {
  const TrainLanes lanes = laneTrain(train);
  const __m256i nibbleBits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                              0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i lowNibble = _mm256_set1_epi8(0x0F);
  for (int q = 0; q < query.rows; ++q) {
    const std::uint8_t* queryRow = query.ptr<std::uint8_t>(q);
    __m256i queryWord[4];
    for (int w = 0; w < 4; ++w) {
      std::uint64_t word;
      std::memcpy(&word, queryRow + 8 * w, 8);
      queryWord[w] = _mm256_set1_epi64x(static_cast<long long>(word));
    }
    __m256i first[2] = {_mm256_set1_epi64x(kNoKey), _mm256_set1_epi64x(kNoKey)};
    __m256i second[2] = {first[0], first[1]};
    for (int g = 0; g < lanes.groups; ++g) {
      const std::uint64_t* words = &lanes.words[static_cast<std::size_t>(g) * 4 * kLanes];
      const std::uint64_t* rows = &lanes.rows[static_cast<std::size_t>(g) * kLanes];
      // A register holds four lanes, so each group of eight is done as lanes 0-3 and 4-7, each
      // half with its own running pair.
      for (int half = 0; half < 2; ++half) {
        __m256i bytes = _mm256_setzero_si256();
        for (int w = 0; w < 4; ++w) {
          const __m256i bits = _mm256_xor_si256(
              queryWord[w], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + w * kLanes + 4 * half)));
          const __m256i low = _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(bits, lowNibble));
          const __m256i high =
              _mm256_shuffle_epi8(nibbleBits, _mm256_and_si256(_mm256_srli_epi16(bits, 4), lowNibble));
          // A byte gains at most 8 per word, so at most 32 over the four words, and the 8-bit sums
          // cannot overflow.
          bytes = _mm256_add_epi8(bytes, _mm256_add_epi8(low, high));
        }
        // Summing absolute differences from zero adds up the eight byte counts of each 64-bit
        // lane, giving that row's distance, 0 to 256.
        const __m256i distance = _mm256_sad_epu8(bytes, _mm256_setzero_si256());
        const __m256i key = _mm256_or_si256(_mm256_slli_epi64(distance, 32),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + 4 * half)));
        // Keys and the mark are below 2^63: the signed compare orders them.
        const __m256i belowFirst = _mm256_cmpgt_epi64(first[half], key);
        const __m256i belowSecond = _mm256_cmpgt_epi64(second[half], key);
        // Where the key beats first, the old first moves down to second; otherwise the key takes
        // second only if it beats that. first is overwritten afterwards, because this step still
        // reads its old value.
        second[half] = _mm256_blendv_epi8(_mm256_blendv_epi8(second[half], key, belowSecond), first[half],
                                          belowFirst);
        first[half] = _mm256_blendv_epi8(first[half], key, belowFirst);
      }
    }
    std::uint64_t keys[2 * kLanes];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys), first[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + 4), first[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + 8), second[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + 12), second[1]);
    NearestTwo best;
    nearestTwoOfKeys(keys, 2 * kLanes, best);
    matches[q] = asMatches(q, best);
  }
}

// Must ask for every feature named in the kernel's target attribute, since running a kernel
// without one of them would be an illegal instruction.
bool offered(MatchKernel kernel) {
  switch (kernel) {
    case MatchKernel::kPlain:
      return true;
    case MatchKernel::kPopcount:
      return __builtin_cpu_supports("popcnt");
    case MatchKernel::kAvx2:
      return __builtin_cpu_supports("avx2");
    case MatchKernel::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
  }
  return false;
}

MatchKernel fastestOffered() {
  // Worked out once, on the first call, and kept; the list runs from the preferred kernel down.
  static const MatchKernel fastest = [] {
    for (MatchKernel kernel : {MatchKernel::kAvx512, MatchKernel::kAvx2, MatchKernel::kPopcount}) {
      if (offered(kernel)) return kernel;
    }
    return MatchKernel::kPlain;
  }();
  return fastest;
}

}  // namespace

std::vector<MatchKernel> offeredMatchKernels() {
  std::vector<MatchKernel> kernels;
  for (MatchKernel kernel : {MatchKernel::kPlain, MatchKernel::kPopcount, MatchKernel::kAvx2, MatchKernel::kAvx512}) {
    if (offered(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

const char* matchKernelName(MatchKernel kernel) {
  switch (kernel) {
    case MatchKernel::kPlain:
      return "plain";
    case MatchKernel::kPopcount:
      return "popcount";
    case MatchKernel::kAvx2:
      return "avx2";
    case MatchKernel::kAvx512:
      return "avx512";
  }
  return "?";
}

std::vector<TwoNearest> twoNearestMatches(const cv::Mat& query, const cv::Mat& train, MatchKernel kernel) {
  const bool descriptorRows = query.type() == CV_8UC1 && train.type() == CV_8UC1 && query.cols == train.cols;
  if (!descriptorRows) {
    // Whatever the matcher makes of other input (it refuses most), it makes here too.
    std::vector<std::vector<cv::DMatch>> lists;
    // Two neighbours per query, with no mask and without dropping queries that found nothing.
    cv::BFMatcher(cv::NORM_HAMMING, false).knnMatch(query, train, lists, 2, cv::noArray(), false);
    std::vector<TwoNearest> matches(lists.size());
    for (std::size_t q = 0; q < lists.size(); ++q) {
      for (std::size_t k = 0; k < lists[q].size() && k < 2; ++k) matches[q].match[k] = lists[q][k];
      matches[q].count = static_cast<int>(std::min<std::size_t>(lists[q].size(), 2));
    }
    return matches;
  }
  // Sized up front because the kernels write their entries by query index.
  std::vector<TwoNearest> matches(static_cast<std::size_t>(query.rows));
  if (query.rows == 0) return matches;
  // Replaced before the check below, so that the popcount kernel put in here is itself tested
  // against the CPU. A request for the plain loop is left alone at any length.
  if (query.cols != kDescriptorBytes && kernel != MatchKernel::kPlain) kernel = MatchKernel::kPopcount;
  // A kernel the CPU lacks falls back to the plain loop, which gives the same matches.
  if (!offered(kernel)) kernel = MatchKernel::kPlain;
  switch (kernel) {
    case MatchKernel::kAvx512:
      matchAvx512(query, train, matches);
      break;
    case MatchKernel::kAvx2:
      matchAvx2(query, train, matches);
      break;
    case MatchKernel::kPopcount:
      matchPopcount(query, train, matches);
      break;
    case MatchKernel::kPlain:
      matchPlain(query, train, matches);
      break;
  }
  return matches;
}

std::vector<TwoNearest> twoNearestMatches(const cv::Mat& query, const cv::Mat& train) {
  return twoNearestMatches(query, train, fastestOffered());
}

}  // namespace shotscene_internal
