// The converted pictures a pass holds at once are bounded by bytes, not by
// its number of workers: a huge frame costs what a few of them need.
#include "video/converter_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace shotscene_internal;

namespace {

struct InFlightCase {
  const char* what;
  double width;
  double height;
  std::size_t workers;
  std::size_t expected;
};

class PicturesInFlight : public ::testing::TestWithParam<InFlightCase> {};

}  // namespace

TEST_P(PicturesInFlight, AsManyAsTheWorkersWithinTheBudget) {
  const InFlightCase& c = GetParam();
  EXPECT_EQ(convertedPicturesInFlight(c.width, c.height, c.workers), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Sizes, PicturesInFlight, ::testing::Values(
    InFlightCase{"1080p: every worker holds one", 1920, 1080, 14, 14},
    InFlightCase{"2160p: every worker holds one", 3840, 2160, 14, 14},
    InFlightCase{"8000 x 8000: two of 192 MB each", 8000, 8000, 14, 2},
    InFlightCase{"16384 x 16384: still one", 16384, 16384, 14, 1},
    InFlightCase{"one worker", 640, 360, 1, 1},
    InFlightCase{"no size known yet: every worker", 0, 0, 6, 6}));

// However many workers ask at once, no more converters are out than the pool holds.
TEST(ConverterPool, LendsNoMoreThanItsCapacityAtOnce) {
  ConverterPool pool(2);
  std::atomic<int> out{0};
  std::atomic<int> most{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 8; ++w) {
    workers.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        ConverterPool::Lease lease = pool.take();
        const int now = ++out;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --out;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(most.load(), 2);
}
