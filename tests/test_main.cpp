// The test programs' main: GoogleTest's, with a limit on each test's time
// and an exit status that tells a run whose tests all skipped.
//
// CTest runs the tests of a suite in one process, so CTest's own limit is
// the suite's. SHOTSCENE_TEST_LIMIT (seconds) is the most one test may
// take: a test that runs past it is named on standard output and the
// program ends at once with status 124, taking the commands it started with
// it, so a stage that waits for ever fails its own test within seconds.
// Run by hand, without the variable, no test is limited.
//
// Exit status: 1 when a test failed, 77 when every test that ran was
// skipped (CTest's SKIP_RETURN_CODE), 0 otherwise.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

class TestLimit : public ::testing::EmptyTestEventListener {
 public:
  explicit TestLimit(int seconds) : limit_(seconds), watcher_([this] { watch(); }) {}
  ~TestLimit() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    watcher_.join();
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    deadline_ = std::chrono::steady_clock::now() + limit_;
    running_ = true;
    wake_.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    wake_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (!running_) {
        wake_.wait(lock);
      } else if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && running_ &&
                 std::chrono::steady_clock::now() >= deadline_) {
        std::printf("\n[ TIMEOUT  ] %s ran past its limit of %d s\n", name_.c_str(),
                    static_cast<int>(limit_.count()));
        std::fflush(stdout);
        endEverything();
      }
    }
  }

  // The commands a test started share its process group when CTest made the
  // program a group's leader; they end with it. Run from a script, the
  // group is the script's and is left alone.
  static void endEverything() {
    if (getpgrp() == getpid()) {
      signal(SIGTERM, SIG_IGN);
      kill(0, SIGTERM);
    }
    _exit(124);
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string name_;
  std::chrono::steady_clock::time_point deadline_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread watcher_;  // last: starts once the rest is made
};

bool everyTestSkipped(const ::testing::UnitTest& unit) {
  return unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  const char* limit = std::getenv("SHOTSCENE_TEST_LIMIT");
  TestLimit* watch = nullptr;
  if (limit != nullptr && std::atoi(limit) > 0) {
    watch = new TestLimit(std::atoi(limit));
    listeners.Append(watch);
  }
  const int status = RUN_ALL_TESTS();
  if (watch != nullptr) delete listeners.Release(watch);
  if (status != 0) return 1;
  return everyTestSkipped(*::testing::UnitTest::GetInstance()) ? 77 : 0;
}
