/*
 * Checks how the path of a video becomes the names of its results: basePath cuts the file name at
 * its first dot, and resultName joins a suffix to that base.
 */
#include <gtest/gtest.h>

#include "output/result_names.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

struct NameCase {
  const char* what;
  const char* videoPath;
  const char* expectedBase;
};

class BasePath : public ::testing::TestWithParam<NameCase> {};

TEST_P(BasePath, CutsAtTheFirstDotOfTheFileName) {
  EXPECT_EQ(basePath(GetParam().videoPath), GetParam().expectedBase);
}

// Only a dot after the last slash counts: dir/match.final.mp4 loses .final.mp4, while
// /data/v1.0/clip has its one dot in a folder name and comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Paths, BasePath,
    ::testing::Values(
        NameCase{"plain file name", "clip.mp4", "clip"},
        NameCase{"second dot of the file name stays cut", "dir/match.final.mp4", "dir/match"},
        NameCase{"leading dot-slash stays in the folder", "./clip.mp4", "./clip"},
        NameCase{"parent folder stays in the folder", "../clip.mp4", "../clip"},
        NameCase{"dotted folder name is kept whole", "/data/clips.final/match.mp4",
                 "/data/clips.final/match"},
        NameCase{"file name without a dot keeps the whole path", "/data/v1.0/clip", "/data/v1.0/clip"},
        NameCase{"spaces and non-ASCII are kept", "/tmp/my films/café.mkv", "/tmp/my films/café"}),
    CaseName());

// The suffix is joined as it stands, so its caller gives the extension, as in _shots.txt, or none,
// as in _Shot_Keyframes.
TEST(ResultName, AppendsTheSuffixToTheBase) {
  EXPECT_EQ(resultName("/data/clips.final/match.mp4", "_shots.txt"), "/data/clips.final/match_shots.txt");
  EXPECT_EQ(resultName("../clip.mp4", "_Shot_Keyframes"), "../clip_Shot_Keyframes");
}

}  // namespace
