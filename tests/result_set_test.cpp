/*
 * Drives a ResultSet against real folders and checks what is left on disk. prepare comes first in
 * nearly every test and clears old leftovers; stage then writes bytes under a temporary name, and
 * place gives them their result names. A set that ends without being placed takes its temporaries
 * and its own folders away, which is why several tests close the set's block before they look. A
 * program's output goes the same way through stageForProgram, and the first failure stops later
 * staging and placing. Tests that need a known temporary name swap the name source and must put it
 * back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/result_files.h"
#include "output/result_set.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

namespace fs = std::filesystem;

// Backdates a file or folder, so that it can pass for a killed run's leftover without waiting; 2 *
// 24 * 3600 is two days, past the one day a leftover is given.
void setAge(const std::string& path, long seconds) {
  const fs::file_time_type now = fs::file_time_type::clock::now();
  fs::last_write_time(path, now - std::chrono::seconds(seconds));
}

TEST(TemporaryNames, AreShortWhateverTheResultAndNeverAResultsName) {
  // The result's own name is 250 + 12 = 262 characters, over the 255 that common file systems
  // allow, so a temporary built by adding to it could not be created.
  const std::string longest = temporaryNameBeside("/data/" + std::string(250, 'n') + "_report.html");
  EXPECT_LT(fs::path(longest).filename().string().size(), 40u);
  EXPECT_EQ(fs::path(longest).parent_path(), "/data");
  EXPECT_NE(temporaryResultName(), temporaryResultName());
  EXPECT_TRUE(isTemporaryResultName(temporaryResultName()));
  EXPECT_TRUE(isTemporaryResultName(".shotscene-12-3.tmp")) << "an earlier run's name";
  // The .shotscene- names here miss the form .shotscene-12-3.tmp by little: text after .tmp, no
  // second part, a letter in the first part, or xyz in the second. Clean-up deletes by this form,
  // so a looser match would cost somebody a file.
  for (const char* name : {"clip_shots.txt", "shot1_1.jpg", ".shotscene-12-3.tmp.jpg", ".shotscene-12.tmp",
                           ".shotscene-a-3.tmp", ".shotscene-12-xyz.tmp", ".clip_shots.txt.partial-12"}) {
    EXPECT_FALSE(isTemporaryResultName(name)) << name;
  }
}

TEST(ResultSetPreparation, RemovesTemporariesKilledRunsLeftLongAgoAndNothingElse) {
  TempDir dir;
  const std::string abandoned = dir.file(".shotscene-41-7.tmp");
  const std::string live = dir.file(".shotscene-42-0.tmp");  // a run that is writing now
  const std::string notOurs = dir.file(".shotscene-notes.tmp");
  const std::string folder = dir.file(".shotscene-43-1.tmp");  // another program's temporary folder
  for (const std::string& file : {abandoned, live, notOurs}) writeText(file, "partial");
  fs::create_directory(folder);
  // live keeps its fresh time and so must stay. notOurs and folder are as old as abandoned, which
  // shows that age alone is not enough: the name must match and the entry must be a file.
  for (const std::string& old : {abandoned, notOurs, folder}) setAge(old, 2 * 24 * 3600);

  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {}));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(notOurs));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(ResultSetPlacing, ASetNeverPlacedLeavesNothingBehindNotEvenTheFolderItMade) {
  TempDir dir;
  writeText(dir.file("clip_shots.txt"), "earlier\n");
  {
    // The inner block ends the set before the checks, since it is the set's destructor that
    // removes what was staged.
    ResultSet set;
    ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {{dir.file("clip_Shot_Keyframes"), "shot"}}));
    ASSERT_TRUE(set.stage(dir.file("clip_shots.txt"), "1 10 3 5 7\n"));
    ASSERT_TRUE(set.stage(dir.file("clip_Shot_Keyframes/shot1_1.jpg"), "image"));
  }
  // The keyframe folder did not exist before prepare, so its absence here shows the set removed
  // it. The earlier text is still there because staging does not touch the result itself.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_shots.txt"});
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "earlier\n");
}

// Temporary names are random, so nobody can plant a link at the next one;
// a name found taken all the same is passed over for another, and a set that
// meets only taken names fails naming the temporary, not the result.
struct PlantedNameCase {
  const char* what;
  int plantedTimes;  // how many times in a row the planted name comes up; -1: always
  bool staged;
};

class PlantedTemporaryName : public ::testing::TestWithParam<PlantedNameCase> {};

TEST_P(PlantedTemporaryName, IsPassedOverAndNeverFollowed) {
  TempDir dir;
  TempDir outside;
  writeText(outside.file("theirs.txt"), "their text\n");
  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {}));
  const std::string planted = ".shotscene-1-00000000000000aa.tmp";
  fs::create_symlink(outside.file("theirs.txt"), dir.file(planted));
  int given = 0;
  // Gives the planted name for the first plantedTimes calls and a free one afterwards: with 10,
  // calls 1 to 10 meet the link and call 11 gets through. With -1 no call does, so stage has to
  // give up by itself.
  setTemporaryNameSource([&] {
    ++given;
    return GetParam().plantedTimes < 0 || given <= GetParam().plantedTimes ? planted
                                                                             : ".shotscene-1-00000000000000bb.tmp";
  });
  const bool staged = set.stage(dir.file("clip_shots.txt"), "1 10 3 5 7\n");
  // Put back before any ASSERT can leave the test, because the lambda refers to locals that are
  // gone once it returns.
  setTemporaryNameSource({});
  EXPECT_EQ(staged, GetParam().staged);
  if (staged) {
    ASSERT_TRUE(set.place());
    EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "1 10 3 5 7\n");
  } else {
    ASSERT_TRUE(set.problem().has_value());
    EXPECT_EQ(set.problem()->path, dir.file(planted)) << "the temporary is named, not the result";
    // The system's text for EEXIST, the error for creating a file exclusively at a taken name,
    // even when a link holds it.
    EXPECT_EQ(set.problem()->reason, "File exists");
  }
  EXPECT_EQ(readFile(outside.file("theirs.txt")), "their text\n");
  // symlink_status looks at the link itself; status would follow it and report on theirs.txt.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(planted))));
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedTemporaryName,
                         ::testing::Values(PlantedNameCase{"met once", 1, true},
                                           PlantedNameCase{"met ten times in a row", 10, true},
                                           PlantedNameCase{"met every time", -1, false}),
                         CaseName());

TEST(TemporaryNames, AreRandomNotACount) {
  std::set<std::string> middles;
  for (int n = 0; n < 50; ++n) {
    const std::string name = temporaryResultName();
    // Takes what follows the last dash, so .shotscene-12-3.tmp gives 3.tmp; the shared ending does
    // not affect the comparison.
    middles.insert(name.substr(name.rfind('-') + 1));
  }
  EXPECT_EQ(middles.size(), 50u);
  // A count would share its leading digits from one name to the next.
  std::set<char> firstDigits;
  for (const std::string& middle : middles) firstDigits.insert(middle.front());
  // Fifty counted names, say 100 to 149, would all start with 1, while fifty random ones hardly
  // ever share four or fewer first characters.
  EXPECT_GT(firstDigits.size(), 4u);
}

TEST(ResultSetStaging, AResultStagedAgainIsPlacedWithItsLaterBytesAndNoTemporaryLeft) {
  TempDir dir;
  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {}));
  ASSERT_TRUE(set.stage(dir.file("clip_shots.txt"), "earlier\n"));
  ASSERT_TRUE(set.stage(dir.file("clip_shots.txt"), "1 10 3 5 7\n"));
  ASSERT_TRUE(set.place());
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "1 10 3 5 7\n");
  // One entry means the temporary of the first stage is gone too, not only the one that was
  // placed.
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_shots.txt"});
}

TEST(ReplacedFile, ALinkAtItsNameIsReplacedAndItsTargetLeftAlone) {
  TempDir dir;
  TempDir outside;
  writeText(outside.file("theirs.csv"), "their text\n");
  fs::create_symlink(outside.file("theirs.csv"), dir.file("clip_shots.csv"));
  // replaceFile returns the text of its problem, so an empty string is success.
  ASSERT_EQ(replaceFile(dir.file("clip_shots.csv"), "ours\n"), "");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("clip_shots.csv"))));
  EXPECT_EQ(readFile(dir.file("clip_shots.csv")), "ours\n");
  EXPECT_EQ(readFile(outside.file("theirs.csv")), "their text\n");
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_shots.csv"});
}

// A program writes its result by name in a folder of the set's own, which
// only this user may enter; the folder goes whether the set is placed or not.
TEST(ResultSetPrograms, AProgramsResultIsPlacedWithTheSetAndItsFolderGoes) {
  TempDir dir;
  for (const bool place : {true, false}) {
    {
      ResultSet set;
      ASSERT_TRUE(set.prepare({dir.file("clip_chapters.ffmeta")}, {}));
      ASSERT_TRUE(set.stage(dir.file("clip_chapters.ffmeta"), ";FFMETADATA1\n"));
      const std::string made = set.stageForProgram(dir.file("clip_chapters.mkv"));
      ASSERT_FALSE(made.empty());
      const fs::path work = fs::path(made).parent_path();
      EXPECT_EQ(work.parent_path(), fs::path(dir.path()));
      // The mask keeps the nine read, write and enter bits and drops special ones, such as a
      // set-group-ID bit taken over from the parent folder.
      EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
      writeText(made, "the copy");
      // A second file beside the result: it was not staged, so it must go with the folder and not
      // turn up among the placed results.
      writeText((work / "chapters.ffmeta").string(), "what the program read");
      if (place) {
        ASSERT_TRUE(set.place());
      }
    }
    const std::vector<std::string> expected =
        place ? std::vector<std::string>{"clip_chapters.ffmeta", "clip_chapters.mkv"} : std::vector<std::string>{};
    EXPECT_EQ(folderEntries(dir.path()), expected) << (place ? "placed" : "never placed");
    if (place) {
      EXPECT_EQ(readFile(dir.file("clip_chapters.mkv")), "the copy");
    }
    // Both rounds share one folder, so the placed results must go before the unplaced round
    // expects it empty. remove only returns false for a missing file, which makes this harmless
    // after that second round.
    fs::remove(dir.file("clip_chapters.ffmeta"));
    fs::remove(dir.file("clip_chapters.mkv"));
  }
}

// The program's folder is named as the temporaries are: a link planted at
// the next such name is never entered, and the set fails instead.
TEST(ResultSetPrograms, ALinkPlantedAtTheFoldersNameIsNeverEntered) {
  TempDir dir;
  TempDir outside;
  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_chapters.mkv")}, {}));
  fs::create_directory_symlink(outside.path(), dir.file(".shotscene-1-00000000000000aa.work"));
  int given = 0;
  setTemporaryNameSource(
      [&] { return ++given == 1 ? ".shotscene-1-00000000000000aa.tmp" : ".shotscene-1-00000000000000bb.tmp"; });
  const std::string made = set.stageForProgram(dir.file("clip_chapters.mkv"));
  setTemporaryNameSource({});
  // The folder takes the given name with .work in place of .tmp, and the program's file in it is
  // called result. A taken name is no failure as long as a later one is free.
  EXPECT_EQ(made, dir.file(".shotscene-1-00000000000000bb.work/result")) << "the taken name is passed over";
  EXPECT_FALSE(set.failed());
  EXPECT_TRUE(folderEntries(outside.path()).empty());
}

TEST(ResultSetPrograms, FoldersOfKilledRunsGoAfterADayAndNoOtherFolder) {
  TempDir dir;
  const std::string abandoned = dir.file(".shotscene-41-7.work");
  const std::string live = dir.file(".shotscene-42-0.work");
  const std::string notOurs = dir.file(".shotscene-notes.work");
  for (const std::string& folder : {abandoned, live, notOurs}) {
    fs::create_directory(folder);
    writeText(folder + "/result", "partial");
  }
  // Aged only after the files are written, since creating an entry in a folder renews the folder's
  // own modification time.
  for (const std::string& old : {abandoned, notOurs}) setAge(old, 2 * 24 * 3600);
  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {}));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live + "/result"));
  EXPECT_TRUE(fs::exists(notOurs + "/result"));
}

}  // namespace

namespace {

// One clean-up for every kind a killed run or export leaves: a run's set
// takes away the folders a killed split made aside too, and none of anyone else's.
TEST(ResultSetPreparation, TakesAwayTheFoldersAKilledSplitMadeAside) {
  TempDir dir;
  const std::string split = dir.file(".shotscene-split-0123456789abcdef");
  const std::string earlier = dir.file(".shotscene-earlier-00ff");
  const std::string live = dir.file(".shotscene-split-fedcba9876543210");
  const std::string notOurs = dir.file(".shotscene-split-clips");
  for (const std::string& folder : {split, earlier, live, notOurs}) {
    fs::create_directory(folder);
    writeText(folder + "/shot1.mp4", "partial");
  }
  // notOurs is aged with the other two, so only its ending, clips, can save it; live has a
  // matching name and is saved by its fresh time.
  for (const std::string& old : {split, earlier, notOurs}) setAge(old, 2 * 24 * 3600);
  ResultSet set;
  ASSERT_TRUE(set.prepare({dir.file("clip_shots.txt")}, {}));
  EXPECT_FALSE(fs::exists(split));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(live + "/shot1.mp4"));
  EXPECT_TRUE(fs::exists(notOurs + "/shot1.mp4"));
}

// The first problem is the one the set tells; nothing is staged after it.
TEST(ResultSetProblems, TheFirstWinsAndNothingIsWrittenAfterIt) {
  TempDir dir;
  ResultSet set;
  ASSERT_TRUE(set.stage(dir.file("a_shots.txt"), "1 2 1 1 2\n"));
  EXPECT_FALSE(set.failed());
  // fail returns false even when it records the problem, and the second call below leaves the
  // first path and reason in place.
  EXPECT_FALSE(set.fail(dir.file("a_Shot_Keyframes/shot1_1.jpg"), "cannot be encoded as JPEG"));
  EXPECT_FALSE(set.fail(dir.file("a_shots.srt"), "later"));
  EXPECT_FALSE(set.stage(dir.file("a_scenes.txt"), "1 2 1 1 2 0 0"));
  ASSERT_TRUE(set.problem().has_value());
  EXPECT_EQ(set.problem()->path, dir.file("a_Shot_Keyframes/shot1_1.jpg"));
  EXPECT_EQ(set.problem()->reason, "cannot be encoded as JPEG");
  // The table staged before the failure is held back as well, so a failed set does not place part
  // of its results.
  EXPECT_FALSE(set.place());
  EXPECT_EQ(folderEntries(dir.path()).size(), 1u) << "only the staged table's temporary, until the set ends";
}

}  // namespace
