#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "output/replace_file.h"
#include "output/result_set.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

void setAge(const std::string& path, long seconds) {
  const fs::file_time_type now = fs::file_time_type::clock::now();
  fs::last_write_time(path, now - std::chrono::seconds(seconds));
}

TEST(TemporaryNames, AreShortWhateverTheResultAndNeverAResultsName) {
  const std::string longest = temporaryNameBeside("/data/" + std::string(250, 'n') + "_report.html");
  EXPECT_LT(fs::path(longest).filename().string().size(), 40u);
  EXPECT_EQ(fs::path(longest).parent_path(), "/data");
  EXPECT_NE(temporaryResultName(), temporaryResultName());
  EXPECT_TRUE(isTemporaryResultName(temporaryResultName()));
  for (const char* name : {"clip_shots.txt", "shot1_1.jpg", ".shotscene-12-3.tmp.jpg", ".shotscene-12.tmp",
                           ".shotscene-a-3.tmp", ".clip_shots.txt.partial-12"}) {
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
  for (const std::string& old : {abandoned, notOurs, folder}) setAge(old, 2 * 24 * 3600);

  ResultSet set;
  ASSERT_TRUE(prepareResults(set, {dir.file("clip_shots.txt")}, {}));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(notOurs));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST(ResultSetPlacing, ASetNeverPlacedLeavesNothingBehindNotEvenTheFolderItMade) {
  TempDir dir;
  writeText(dir.file("clip_shots.txt"), "earlier\n");
  {
    ResultSet set;
    ASSERT_TRUE(prepareResults(set, {dir.file("clip_shots.txt")}, {{dir.file("clip_Shot_Keyframes"), "shot"}}));
    ASSERT_TRUE(stageResult(set, dir.file("clip_shots.txt"), "1 10 3 5 7\n"));
    ASSERT_TRUE(stageResult(set, dir.file("clip_Shot_Keyframes/shot1_1.jpg"), "image"));
  }
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_shots.txt"});
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "earlier\n");
}

// A temporary name is the process's and a count, so another user of the
// folder can foresee the next one: a link planted there is never written through.
TEST(ResultSetStaging, ALinkPlantedAtTheNextTemporaryNameIsNeverFollowed) {
  TempDir dir;
  TempDir outside;
  writeText(outside.file("theirs.txt"), "their text\n");
  ResultSet set;
  ASSERT_TRUE(prepareResults(set, {dir.file("clip_shots.txt")}, {}));
  const std::string seen = temporaryResultName();
  const std::size_t dash = seen.rfind('-');
  std::size_t digits = 0;
  const long count = std::stol(seen.substr(dash + 1), &digits);
  const std::string next = seen.substr(0, dash + 1) + std::to_string(count + 1) + seen.substr(dash + 1 + digits);
  fs::create_symlink(outside.file("theirs.txt"), dir.file(next));
  EXPECT_FALSE(stageResult(set, dir.file("clip_shots.txt"), "1 10 3 5 7\n"));
  EXPECT_EQ(readFile(outside.file("theirs.txt")), "their text\n");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file(next))));
}

TEST(ResultSetStaging, AResultStagedAgainIsPlacedWithItsLaterBytesAndNoTemporaryLeft) {
  TempDir dir;
  ResultSet set;
  ASSERT_TRUE(prepareResults(set, {dir.file("clip_shots.txt")}, {}));
  ASSERT_TRUE(stageResult(set, dir.file("clip_shots.txt"), "earlier\n"));
  ASSERT_TRUE(stageResult(set, dir.file("clip_shots.txt"), "1 10 3 5 7\n"));
  ASSERT_TRUE(placeResults(set));
  EXPECT_EQ(readFile(dir.file("clip_shots.txt")), "1 10 3 5 7\n");
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"clip_shots.txt"});
}

TEST(ReplacedFile, ALinkAtItsNameIsReplacedAndItsTargetLeftAlone) {
  TempDir dir;
  TempDir outside;
  writeText(outside.file("theirs.csv"), "their text\n");
  fs::create_symlink(outside.file("theirs.csv"), dir.file("clip_shots.csv"));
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
      ASSERT_TRUE(prepareResults(set, {dir.file("clip_chapters.ffmeta")}, {}));
      ASSERT_TRUE(stageResult(set, dir.file("clip_chapters.ffmeta"), ";FFMETADATA1\n"));
      const std::string made = stageForProgram(set, dir.file("clip_chapters.mkv"));
      ASSERT_FALSE(made.empty());
      const fs::path work = fs::path(made).parent_path();
      EXPECT_EQ(work.parent_path(), fs::path(dir.path()));
      EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
      writeText(made, "the copy");
      writeText((work / "chapters.ffmeta").string(), "what the program read");
      if (place) {
        ASSERT_TRUE(placeResults(set));
      }
    }
    const std::vector<std::string> expected =
        place ? std::vector<std::string>{"clip_chapters.ffmeta", "clip_chapters.mkv"} : std::vector<std::string>{};
    EXPECT_EQ(folderEntries(dir.path()), expected) << (place ? "placed" : "never placed");
    if (place) {
      EXPECT_EQ(readFile(dir.file("clip_chapters.mkv")), "the copy");
    }
    fs::remove(dir.file("clip_chapters.ffmeta"));
    fs::remove(dir.file("clip_chapters.mkv"));
  }
}

// The program's folder is named as the temporaries are: a link planted at
// the next such name is never entered, and the set fails instead.
TEST(ResultSetPrograms, ALinkPlantedAtTheNextFoldersNameIsNeverEntered) {
  TempDir dir;
  TempDir outside;
  ResultSet set;
  ASSERT_TRUE(prepareResults(set, {dir.file("clip_chapters.mkv")}, {}));
  const std::string seen = temporaryResultName();
  const std::size_t dash = seen.rfind('-');
  const long count = std::stol(seen.substr(dash + 1));
  const std::string next = seen.substr(0, dash + 1) + std::to_string(count + 1) + ".work";
  fs::create_directory_symlink(outside.path(), dir.file(next));
  EXPECT_EQ(stageForProgram(set, dir.file("clip_chapters.mkv")), "");
  ASSERT_TRUE(set.problem);
  EXPECT_EQ(set.problem->reason, "File exists");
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
  for (const std::string& old : {abandoned, notOurs}) setAge(old, 2 * 24 * 3600);
  ResultSet set;
  ASSERT_TRUE(prepareResults(set, {dir.file("clip_shots.txt")}, {}));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live + "/result"));
  EXPECT_TRUE(fs::exists(notOurs + "/result"));
}

}  // namespace
