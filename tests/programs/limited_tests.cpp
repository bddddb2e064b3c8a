// Tests of every outcome, for the test of the test programs' main: one that
// passes, fails, skips, and one that never ends after starting a command.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

TEST(Outcomes, Passes) { SUCCEED(); }

TEST(Outcomes, Fails) { ADD_FAILURE() << "as it should"; }

TEST(Outcomes, Skips) { GTEST_SKIP() << "as it should"; }

// Starts a command that outlives its test unless the limit ends it too; its
// process number goes to the file LIMITED_TESTS_CHILD names.
TEST(Outcomes, NeverEnds) {
  const char* record = std::getenv("LIMITED_TESTS_CHILD");
  ASSERT_NE(record, nullptr);
  const std::string command = "sleep 600 & echo $! > '" + std::string(record) + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
