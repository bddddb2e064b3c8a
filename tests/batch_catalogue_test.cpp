// The batch's catalogue: catalogue.sqlite against every video's result
// files, read back with the sqlite3 shell; a video analysed again; a batch
// killed while it writes; the transitions file taken as it is written; and
// the index page as headless Chromium builds it.
// ctest label browser: CatalogueInBrowser.*
// ctest timeout 120
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_runs.h"
#include "support/html_tags.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every cell is followed by one space, so a row ends in a space and an empty cell shows as a
// doubled one: {"1", "", "3"} gives "1  3 ". Rows from the result files and rows from the database
// both go through this form, so two tables can be compared as vectors of strings.
std::string rowText(const std::vector<std::string>& cells) {
  std::string text;
  for (const std::string& cell : cells) text += cell + " ";
  return text;
}

// A result table's rows as the catalogue holds them: zeros (no keyframe) as NULL.
std::vector<std::string> tableRows(const std::string& path, int columns) {
  std::vector<std::string> rows;
  for (const std::vector<int>& row : readIntRows(path, columns)) {
    std::vector<std::string> cells;
    // The replacement applies to each column, not just to the keyframes, so it relies on frame
    // numbers starting at 1; a first frame of 0 would also become an empty cell. A row 31 60 45 0
    // 0 becomes "31 60 45" and three spaces, the same text that a row with two NULLs gives.
    for (int value : row) cells.push_back(value == 0 ? "" : std::to_string(value));
    rows.push_back(rowText(cells));
  }
  return rows;
}

// The order of the rows is whatever the SQL yields, and comparing vectors depends on order. That
// is why videoQuery always adds an ORDER BY.
std::vector<std::string> catalogueRows(const std::string& database, const std::string& sql) {
  std::vector<std::string> rows;
  for (const std::vector<std::string>& row : queryRows(database, sql)) rows.push_back(rowText(row));
  return rows;
}

// The rows of a transitions file whose kind the catalogue knows: "kind first last".
std::vector<std::string> transitionRows(const std::string& path) {
  // Python's csv module does the reading because a decision cell may hold commas and doubled
  // quotes inside its quotes. The [1:] drops the header, and the empty last argument of print
  // leaves a space at the end of each line, so the lines match what rowText builds.
  const ProgramResult read = runProgram(
      {"python3", "-c",
       "import csv, sys\n"
       "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))[1:]\n"
       "for r in rows:\n"
       "    if r[1] in ('cut', 'gradual', 'flash'): print(r[1], r[2], r[3], '')\n",
       path});
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_EQ(read.exitCode, 0) << read.errors;
  std::vector<std::string> rows;
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// Selects the rows of one video by looking its id up from its path. The path goes between single
// quotes as it stands, so it must not hold a single quote itself. For a path the catalogue does
// not have, the inner SELECT gives NULL, which equals nothing: the result is no rows, or a count
// of 0, and not an error. An order of "1" sorts by the first column and serves the count(*)
// queries, which need no real order.
std::string videoQuery(const std::string& columns, const std::string& table, const std::string& video,
                       const std::string& order) {
  return "SELECT " + columns + " FROM " + table + " WHERE video_id = (SELECT video_id FROM videos WHERE path = '" +
         video + "') ORDER BY " + order;
}

// Compares each table of the catalogue with the files that the same run left beside the videos, so
// the expected values come from the results and are not written down here. One file that is no
// video goes into the archive too, to show that a failure gets a row of its own without disturbing
// the others.
TEST(Catalogue, HoldsEveryVideoAsItsResultFilesSayIt) {
  TempDir dir;
  const std::string archive = dir.file("archive");
  for (const Clip& clip : kArchive) writeClip(archive + "/" + clip.name, clip);
  std::ofstream(archive + "/broken.mp4") << "not a video";
  const ProgramResult run = runProgram(timed(batchCommand({"--jobs", "2", "-kf_shot", "-kf_scene", "--report",
                                                           "--catalogue", dir.file("cat"), archive})),
                                       dir.path());
  // One failed video is enough to make the batch exit with 1, though it has finished the rest and
  // written the catalogue.
  EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
  EXPECT_NE(run.output.find("Catalogue written to " + dir.file("cat")), std::string::npos) << run.output;
  const std::string db = dir.file("cat/catalogue.sqlite");
  // The WAL mode is stored in the database file, so a separate sqlite3 process sees it too.
  EXPECT_EQ(queryValue(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(queryValue(db, "PRAGMA user_version"), "1");
  EXPECT_EQ(queryValue(db, "SELECT value FROM about WHERE key = 'schema_version'"), "1");
  // The clips of kArchive and broken.mp4: a failed video counts as a row.
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM videos"), "4");

  for (const Clip& clip : kArchive) {
    const std::string video = archive + "/" + clip.name;
    SCOPED_TRACE(video);
    const std::vector<std::string> shots = tableRows(base(video) + "_shots.txt", 5);
    const std::vector<std::string> scenes = tableRows(base(video) + "_scenes.txt", 7);
    // The same table again as plain numbers, with its zeros kept, for the arithmetic on frames
    // below.
    const std::vector<std::vector<int>> shotNumbers = readIntRows(base(video) + "_shots.txt", 5);
    ASSERT_FALSE(shots.empty());
    // Frames count from 1 and the last shot runs to the end of the video, so its last frame is
    // also the number of frames. The ASSERT above must come first, since back() on an empty table
    // is undefined.
    const int frames = shotNumbers.back()[1];
    EXPECT_EQ(rowText(queryRows(db, "SELECT outcome, exit_code, shots, scenes, frame_count, frame_rate, report_page "
                                    "FROM videos WHERE path = '" + video + "'")
                          .at(0)),
              rowText({"completed", "0", std::to_string(shots.size()), std::to_string(scenes.size()),
                       std::to_string(frames), "25.0", base(video) + "_report.html"}));
    // Compared as numbers, because the shell's decimal text for a quotient need not match the text
    // C++ would print. A video of 85 frames would last 85 / 25.0 = 3.4 seconds.
    EXPECT_DOUBLE_EQ(std::stod(queryValue(db, "SELECT duration_seconds FROM videos WHERE path = '" + video + "'")),
                     frames / 25.0);
    EXPECT_EQ(catalogueRows(db, videoQuery("first_frame, last_frame, keyframe1, keyframe2, keyframe3", "shots",
                                           video, "shot")),
              shots);
    EXPECT_EQ(catalogueRows(db, videoQuery("first_frame, last_frame, keyframe1, keyframe2, keyframe3, keyframe4, "
                                           "keyframe5", "scenes", video, "scene")),
              scenes);
    // Every image of both keyframe folders, at its frame.
    const std::vector<std::vector<std::string>> images =
        queryRows(db, videoQuery("kind, number, position, frame, path", "keyframes", video, "kind, number, position"));
    // The count finds images that are missing from the table or listed too often, and the loop
    // below finds rows that point to no file.
    EXPECT_EQ(images.size(), folderEntries(base(video) + "_Shot_Keyframes").size() +
                                 folderEntries(base(video) + "_Scene_Keyframes").size());
    for (const std::vector<std::string>& image : images) {
      EXPECT_TRUE(fileExists(image[4])) << image[4];
      if (image[0] == "shot") {
        // The cells are kind, number, position, frame and path. Numbers and positions count from
        // 1, and the first two columns of the shots table are the first and last frame, so
        // position p stands in column 1 + p. Shot 2 at position 3 is row 1, column 4. The use of
        // at() turns a number outside the table into a failure instead of a stray read.
        EXPECT_EQ(image[3], std::to_string(shotNumbers.at(std::stoi(image[1]) - 1).at(1 + std::stoi(image[2]))));
      }
    }
    const std::string transitions = base(video) + "_transitions.csv";
    // The flag tells a video without a transitions file from one whose file has no transitions;
    // the transitions table alone would be empty for both.
    EXPECT_EQ(queryValue(db, "SELECT transitions_known FROM videos WHERE path = '" + video + "'"),
              fileExists(transitions) ? "1" : "0");
    if (fileExists(transitions)) {
      // transitionRows keeps the order of the file, so this also needs the file to be sorted by
      // first frame and then by kind.
      EXPECT_EQ(catalogueRows(db, videoQuery("kind, first_frame, last_frame", "transitions", video,
                                             "first_frame, kind")),
                transitionRows(transitions));
    }
  }
  // The failed video keeps its exit code and the decoder's message with the path in front. Its
  // shots cell is NULL rather than 0, since nothing was counted.
  EXPECT_EQ(rowText(queryRows(db, "SELECT outcome, exit_code, reason, shots FROM videos WHERE path = '" + archive +
                                      "/broken.mp4'")
                        .at(0)),
            rowText({"failed", "255", archive + "/broken.mp4: Invalid data found when processing input", ""}));

  // One JSON line a video, with its shots and scenes.
  const std::string lines = readFile(dir.file("cat/catalogue.jsonl"));
  // Exactly one newline a video means that no record is broken over several lines, so a reader can
  // take the file line by line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
  const std::string first = lines.substr(0, lines.find('\n'));
  EXPECT_EQ(first.find("{\"path\":\"" + archive + "/a.avi\""), 0u) << first;
  // Each shot and each scene carries one first_frame key, so counting the key counts both lists
  // together without a JSON parser.
  EXPECT_EQ(occurrences(first, "\"first_frame\""),
            readIntRows(archive + "/a_shots.txt", 5).size() + readIntRows(archive + "/a_scenes.txt", 7).size())
      << "its shots and scenes: " << first;
  EXPECT_TRUE(fileExists(dir.file("cat/catalogue.html")));
}

// A shotscene-report that also writes the given transitions file beside the
// video's results, as the real one does.
std::string reportWritingTransitions(const std::string& transitions) {
  // The script runs the real program first and stops with its exit code if it fails. The empty
  // loop over the arguments leaves the last one in video, so the video must come last on the
  // command line. The name is cut at its first dot: clip.avi gives clip_transitions.csv. The copy
  // is made at each run, so a test can change the source file between two batches.
  return "#!/bin/sh\n" + shellQuote(std::string(SHOTSCENE_BUILD_DIR) + "/shotscene-report") +
         " \"$@\" || exit $?\nfor video; do :; done\nname=$(basename \"$video\")\n"
         "cp " + shellQuote(transitions) + " \"$(dirname \"$video\")/${name%%.*}_transitions.csv\"\n";
}

// Feeds the batch a transitions file with known contents, through a kit whose report program
// copies it into place, so the test does not depend on what the analysis finds. The times in the
// joined query follow from the frame numbers: a transition starts where its first frame begins,
// (50 - 1) / 25 = 1.96 seconds, and ends where its last frame is over, 62 / 25 = 2.48 seconds.
TEST(Catalogue, TakesTheTransitionsFileRowsOfTheKindsItKnows) {
  TempDir dir;
  const std::string header =
      "video,kind,first_frame,last_frame,confirmed,verdict,score,steady_share,ends_likeness,decision\r\n";
  // The rows cover the hard cases of the format: CRLF line ends, runs of empty cells, a kind that
  // is not in the catalogue, and a quoted cell with a comma, doubled quotes and a sign of three
  // bytes in UTF-8.
  writeText(dir.file("transitions.csv"),
            header + "clip.avi,cut,30,31,,,,,,similarity 0.000 < 0.03\r\n"
                     "clip.avi,dropped-cut,40,41,,,,,,within 12 frames of the cut at 30|31\r\n"
                     "clip.avi,gradual,50,62,1,gradual-change,0.73,0.823,0.002,"
                     "\"confirmed: steady change, \"\"82.3%\"\" \xe2\x89\xa5 15%\"\r\n"
                     "clip.avi,gradual,70,80,0,alike-ends,0.49,,0.707,\"rejected: the two ends are alike\"\r\n"
                     "clip.avi,flash,90,90,,,,,,\r\n");
  placeCopy(tinyClip(), dir.file("archive/clip.avi"));
  const std::string kit = batchKit(dir.file("kit"), {{"shotscene-report", reportWritingTransitions(
                                                                               dir.file("transitions.csv"))}});
  const ProgramResult run =
      runProgram(timed({kit, "--catalogue", dir.file("cat"), dir.file("archive")}), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  const std::string db = dir.file("cat/catalogue.sqlite");
  EXPECT_EQ(queryValue(db, "SELECT transitions_known FROM videos"), "1");
  EXPECT_EQ(catalogueRows(db, "SELECT kind, first_frame, last_frame, confirmed, verdict, score, steady_share, "
                              "ends_likeness, decision FROM transitions ORDER BY first_frame"),
            (std::vector<std::string>{
                rowText({"cut", "30", "31", "", "", "", "", "", "similarity 0.000 < 0.03"}),
                rowText({"gradual", "50", "62", "1", "gradual-change", "0.73", "0.823", "0.002",
                         "confirmed: steady change, \"82.3%\" \xe2\x89\xa5 15%"}),
                rowText({"gradual", "70", "80", "0", "alike-ends", "0.49", "", "0.707",
                         "rejected: the two ends are alike"}),
                rowText({"flash", "90", "90", "", "", "", "", "", ""})}))
      << "a kind the catalogue does not know is passed over; an empty cell is NULL";
  // "Every dissolve": the confirmed gradual transitions, with their times at 25 frames/s.
  EXPECT_EQ(catalogueRows(db, "SELECT v.path, t.start_seconds, t.end_seconds FROM transitions t JOIN videos v "
                              "USING (video_id) WHERE t.kind = 'gradual' AND t.confirmed = 1"),
            std::vector<std::string>{dir.file("archive/clip.avi") + " 1.96 2.48 "});

  // A file of another form is not read as one of this form.
  writeText(dir.file("transitions.csv"), "video,kind,first,last\r\nclip.avi,cut,30,31\r\n");
  // The new file has a sound cut row under other column names, so only its header can give it
  // away. A second video takes it, which leaves the rows of clip.avi out of the matter.
  placeCopy(tinyClip(), dir.file("archive/again.avi"));
  ASSERT_EQ(runProgram(timed({kit, "--catalogue", dir.file("cat"), dir.file("archive/again.avi")}), dir.path())
                .exitCode,
            0);
  // A count of 0 would also come back for a video that is not in the catalogue at all; the query
  // after it reads the video's own row and shows that it is there, with its transitions marked as
  // not known.
  EXPECT_EQ(queryValue(db, videoQuery("count(*)", "transitions", dir.file("archive/again.avi"), "1")), "0");
  EXPECT_EQ(queryValue(db, "SELECT transitions_known FROM videos WHERE path = '" + dir.file("archive/again.avi") + "'"),
            "0");
}

// Runs one command twice over the same folder, with one.avi replaced in between by a video with
// another number of shots. The command has no --joblog, unlike the one in the test of the killed
// batch.
TEST(Catalogue, AVideoAnalysedAgainHasItsRowsReplacedAndTheOthersKept) {
  TempDir dir;
  writeClip(dir.file("archive/one.avi"), Clip{"", {30, 30}, {1, 2}});
  writeClip(dir.file("archive/two.avi"), Clip{"", {40}, {3}});
  const std::vector<std::string> command = batchCommand({"--catalogue", dir.file("cat"), dir.file("archive")});
  ASSERT_EQ(runProgram(timed(command), dir.path()).exitCode, 0);
  const std::string db = dir.file("cat/catalogue.sqlite");
  const std::string one = dir.file("archive/one.avi");
  // The id has to survive the second run, so that whatever refers to the video by its id still
  // finds it.
  const std::string idBefore = queryValue(db, "SELECT video_id FROM videos WHERE path = '" + one + "'");
  // SELECT * takes in every column, so a change anywhere in the other video's shots would show.
  const std::string twoShots =
      "SELECT * FROM shots WHERE video_id = (SELECT video_id FROM videos WHERE path LIKE '%two.avi')";
  const std::vector<std::string> twoBefore = catalogueRows(db, twoShots);
  // Two shots before and three after: a row left over, or one not written, makes the later
  // comparison fail.
  ASSERT_EQ(queryValue(db, videoQuery("count(*)", "shots", one, "1")), "2");

  // The same name, another video: a new batch analyses it again.
  writeClip(one, Clip{"", {25, 25, 25}, {4, 5, 6}});
  const ProgramResult again = runProgram(timed(command), dir.path());
  ASSERT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM videos"), "2");
  EXPECT_EQ(queryValue(db, "SELECT video_id FROM videos WHERE path = '" + one + "'"), idBefore);
  EXPECT_EQ(catalogueRows(db, videoQuery("first_frame, last_frame, keyframe1, keyframe2, keyframe3", "shots", one,
                                         "shot")),
            tableRows(base(one) + "_shots.txt", 5))
      << "its rows replaced, none left from the earlier video";
  EXPECT_EQ(queryValue(db, "SELECT shots FROM videos WHERE path = '" + one + "'"), "3");
  EXPECT_EQ(catalogueRows(db, twoShots), twoBefore);
}

// The videos whose rows are not whole: fewer or more shot and scene rows than it counts.
std::string halfWrittenVideos(const std::string& db) {
  std::string paths;
  // A failed video has NULL for its counts, and NULL != 0 is NULL, which WHERE treats as false.
  // Without coalesce, a video with no counts but with stray shot rows would pass unnoticed; with
  // it, the missing count is taken as 0 and the video is listed.
  for (const std::vector<std::string>& row :
       queryRows(db, "SELECT path FROM videos v WHERE coalesce(shots, 0) != (SELECT count(*) FROM shots s WHERE "
                     "s.video_id = v.video_id) OR coalesce(scenes, 0) != (SELECT count(*) FROM scenes s WHERE "
                     "s.video_id = v.video_id)"))
    paths += row[0] + "\n";
  return paths;
}

// Kills the batch once a few videos are in the catalogue, checks that what is there is whole, then
// runs the same command to the end. The rows of a video must appear together or not at all for the
// check after the kill to hold.
TEST(Catalogue, ABatchKilledWhileWritingLeavesADatabaseThatPassesItsCheckAndAResumeCompletes) {
  TempDir dir;
  // Sixteen videos at four jobs leave plenty still to do when the third row appears.
  const std::vector<std::string> videos = placeCopies(tinyClip(), dir.file("archive"), 16);
  const std::string db = dir.file("cat/catalogue.sqlite");
  const std::vector<std::string> command = batchCommand(
      {"--jobs", "4", "--joblog", dir.file("log"), "--catalogue", dir.file("cat"), dir.file("archive")});
  {
    StartedProgram batch(command, dir.path(), dir.path());
    // The order of the conditions matters: the file must exist before the shell is asked about it,
    // and the videos table must exist before it is counted, as the query would otherwise be an
    // error. Three rows make sure that the check after the kill has something to look at.
    ASSERT_TRUE(waitUntil([&] {
      // The database is there from the start; its tables from its first transaction.
      return fileExists(db) && queryValue(db, "SELECT count(*) FROM sqlite_master WHERE name = 'videos'") == "1" &&
             std::atoi(queryValue(db, "SELECT count(*) FROM videos").c_str()) >= 3;
    })) << "no video ever reached the catalogue";
    // SIGKILL cannot be caught, so the batch gets no chance to finish a transaction or close the
    // database.
    batch.signal(SIGKILL);
    batch.wait();
  }
  // The jobs of a killed batch can outlive it for a while. The checks wait until no process names
  // the test's folder, so that nothing is still writing while the database is read.
  EXPECT_TRUE(waitUntil([&] { return processesNaming(dir.path()).empty(); }, 10))
      << joined(processesNaming(dir.path()));
  EXPECT_EQ(queryValue(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryRows(db, "PRAGMA foreign_key_check").size(), 0u);
  EXPECT_EQ(halfWrittenVideos(db), "");
  const int before = std::atoi(queryValue(db, "SELECT count(*) FROM videos").c_str());
  // With all sixteen already written, the second run would have nothing to complete and the test
  // would pass without proving anything.
  ASSERT_LT(before, 16) << "the kill came too late to test anything";

  const ProgramResult resumed = runProgram(timed(command), dir.path());
  EXPECT_EQ(resumed.exitCode, 0) << resumed.output << resumed.errors;
  EXPECT_EQ(queryValue(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM videos WHERE outcome = 'completed'"), "16");
  EXPECT_EQ(halfWrittenVideos(db), "");
  // Counts that agree with each other are not enough: the rows of each video, from before the kill
  // or after it, are compared with its shots file.
  for (const std::string& video : videos) {
    EXPECT_EQ(catalogueRows(db, videoQuery("first_frame, last_frame, keyframe1, keyframe2, keyframe3", "shots",
                                           video, "shot")),
              tableRows(base(video) + "_shots.txt", 5))
        << video;
  }
}

// The fenced blocks of a page of the project that hold `part`, as they stand.
std::vector<std::string> pageBlocks(const std::string& page, const std::string& part) {
  std::istringstream text(readFile(std::string(SHOTSCENE_SOURCE_DIR) + "/" + page));
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    // A fence may be indented and may carry a language after its backticks, as only the first
    // three characters are compared. A blank line has no first character to look at and counts as
    // text.
    if (indent != std::string::npos && line.compare(indent, 3, "```") == 0) {
      // Only a closing fence can add a block, since inside is still false at an opening one. A
      // block that is never closed is dropped.
      if (inside && block.find(part) != std::string::npos) blocks.push_back(block);
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// A block of shell lines after their "$ " prompts, without the batch's own command.
std::string shellLines(const std::string& block) {
  std::string script;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    // The test has already run the batch, so this line is left out. The command must stand on one
    // line, because a continuation line has no prompt and would stay in the script.
    if (line.rfind("$ shotscene-batch", 0) == 0) continue;
    // A line without a prompt is kept as it is, which lets a quoted query run over several lines.
    // It also means that a block with sample output in it would have that output run as commands.
    script += (line.rfind("$ ", 0) == 0 ? line.substr(2) : line) + "\n";
  }
  return script;
}

// Runs the example queries from the project's pages word for word, so a change to the schema or to
// a page that breaks an example fails here. The rows added by hand are chosen so that each
// question has one answer to find and, for the transitions, one to leave out.
TEST(Catalogue, AnswersTheQueriesItsPagesShow) {
  TempDir dir;
  placeCopy(tinyClip(), dir.file("archive/clip.avi"));
  ASSERT_EQ(runProgram(timed(batchCommand({"--catalogue", dir.file("cat"), dir.file("archive")})), dir.path())
                .exitCode,
            0);
  // A long tape besides, to give each question an answer.
  const ProgramResult filled = runProgram(
      {"sqlite3", dir.file("cat/catalogue.sqlite"),
       "INSERT INTO videos (video_id, path, path_bytes, analysed_bytes, frame_rate, outcome, exit_code, shots, scenes, "
       "shotscene_version) VALUES (90, '/tapes/tape 47.mkv', x'00', x'00', 25, 'completed', '0', 250, 1, 'test');"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) INSERT INTO shots "
       "(video_id, shot, first_frame, last_frame) SELECT 90, i, i * 400 - 399, i * 400 FROM n;"
       "INSERT INTO scenes (video_id, scene, first_frame, last_frame, start_seconds, end_seconds) VALUES "
       "(90, 3, 17001, 19000, 680, 760), (90, 4, 19001, 20000, 760, 800);"
       "INSERT INTO transitions (video_id, kind, first_frame, last_frame, confirmed, verdict, start_seconds) VALUES "
       "(90, 'gradual', 17001, 17020, 1, 'gradual-change', 680), (90, 'gradual', 500, 510, 0, 'alike-ends', 19.96);"});
  // The added tape has 250 shots of 400 frames each: shot 1 is 1 to 400 and shot 250 is 99601 to
  // 100000. Scene 3 starts at frame 17001, which is (17001 - 1) / 25 = 680 seconds, and ends at
  // 760, so it holds 00:12:00, or 720 seconds; scene 4 does not.
  ASSERT_EQ(filled.exitCode, 0) << filled.errors;

  for (const auto& [page, block] : {std::make_pair("README.md", pageBlocks("README.md", "catalogue.sqlite")),
                                    std::make_pair("docs/batch.md", pageBlocks("docs/batch.md", "sqlite3 cat/"))}) {
    ASSERT_EQ(block.size(), 1u) << "one block of queries on " << page;
    // The -e makes bash stop at the first query that fails, instead of reporting only the last
    // one's exit code. The script runs in the test's folder, where the relative path cat/ in the
    // examples leads to this catalogue.
    const ProgramResult answered = runProgram({"bash", "-e", "-c", shellLines(block[0])}, dir.path());
    EXPECT_EQ(answered.exitCode, 0) << page << "\n" << answered.errors;
    EXPECT_EQ(answered.errors, "") << page;
    EXPECT_NE(answered.output.find("/tapes/tape 47.mkv|250\n"), std::string::npos) << page << ": more than 200 shots\n"
                                                                              << answered.output;
    EXPECT_NE(answered.output.find("/tapes/tape 47.mkv|17001|17020"), std::string::npos)
        << page << ": the confirmed gradual transition\n" << answered.output;
    EXPECT_EQ(answered.output.find("|500|510"), std::string::npos) << page << ": not the rejected one";
    // The newline in front ties the 3 to the start of a line, so a number that merely ends in 3
    // does not match.
    EXPECT_NE(answered.output.find("\n3|17001"), std::string::npos) << page << ": the scene at 00:12:00\n"
                                                                   << answered.output;
  }
  const std::vector<std::string> python = pageBlocks("docs/batch.md", "import sqlite3");
  ASSERT_EQ(python.size(), 1u);
  const ProgramResult printed = runProgram({"python3", "-c", python[0]}, dir.path());
  EXPECT_EQ(printed.exitCode, 0) << printed.errors;
  // The whole output is compared here, so clip.avi must not be listed as well.
  EXPECT_EQ(printed.output, "/tapes/tape 47.mkv 250\n");
}

// Headless Chromium with a profile of its own, bounded in time; a root user
// needs the sandbox off.
std::vector<std::string> chromium(const TempDir& dir, const std::vector<std::string>& arguments) {
  // The profile lies in the test's own folder, so neither a browser already running nor settings
  // from an earlier run play a part. The timeout keeps a browser that hangs from holding up the
  // test.
  std::vector<std::string> command = {"timeout", "120", "chromium", "--headless", "--disable-gpu",
                                      "--hide-scrollbars", "--no-first-run", "--user-data-dir=" + dir.file("profile")};
  if (geteuid() == 0) command.push_back("--no-sandbox");
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Returns the page's markup after its scripts have run. The virtual time budget lets the page's
// timers run through 3000 milliseconds before the dump, without waiting that long. The exit code
// is not looked at, so callers have to check for something they expect in the text.
std::string builtPage(const TempDir& dir, const std::string& url) {
  return runProgram(chromium(dir, {"--virtual-time-budget=3000", "--dump-dom", url})).output;
}

// Text as a browser writes it back into markup.
std::string asDomText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Quotes are left alone, because a browser escapes them in attribute values but not in text.
    // The ampersand is replaced character by character, so the entities added here are not escaped
    // a second time.
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// The index page's rows in the order the browser holds them: name shown, and whether hidden.
std::vector<std::pair<std::string, bool>> pageRows(const std::string& dom) {
  std::vector<std::pair<std::string, bool>> rows;
  // The data-order attribute picks out the rows of videos, and the search goes on one character
  // further each time so that it does not find the same row again.
  for (std::size_t at = dom.find("<tr data-order"); at != std::string::npos; at = dom.find("<tr data-order", at + 1)) {
    const std::string tag = dom.substr(at, dom.find('>', at) - at + 1);
    const std::size_t cell = dom.find("<td class=\"name\">", at);
    const std::size_t end = dom.find("<span class=\"folder\">", cell);
    const std::size_t from = cell + std::string("<td class=\"name\">").size();
    std::string name = dom.substr(from, end - from);
    // A video with a report page has its name inside a link; the text between the link's tags is
    // the name, still in escaped form.
    if (name.rfind("<a ", 0) == 0) name = name.substr(name.find('>') + 1, name.find("</a>") - name.find('>') - 1);
    // The space in front makes this match the attribute itself and not the end of a longer name
    // such as data-hidden.
    rows.emplace_back(name, tag.find(" hidden") != std::string::npos);
  }
  return rows;
}

// Opens the index page with its settings in the URL fragment and reads the state that the page's
// script writes into the markup, so no clicks or typing are needed.
TEST(CatalogueInBrowser, FiltersSortsLinksEveryReportAndShowsHostileNamesAsText) {
  if (runProgram({"sh", "-c", "command -v chromium"}).exitCode != 0) {
    GTEST_SKIP() << "no chromium on PATH (scripts/setup.sh --tests installs Debian's chromium): the index page is "
                    "not opened in a browser";
  }
  TempDir dir;
  // The clips have three, one and two shots, so sorting by shots has just one right order. The
  // last name holds angle brackets, an ampersand and both kinds of quotes, which would break
  // markup, attributes or links if they were not escaped.
  const std::map<std::string, Clip> clips = {
      {"harbour.avi", {"", {30, 25, 40}, {1, 2, 3}}},
      {"tape 47.avi", {"", {45}, {4}}},
      {"<img src=x onerror=alert(1)>&'q\".avi", {"", {35, 30}, {5, 6}}},
  };
  for (const auto& [name, clip] : clips) writeClip(dir.file("archive/" + name), clip);
  const ProgramResult run = runProgram(
      timed(batchCommand({"--report", "--catalogue", dir.file("cat"), dir.file("archive")})), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
  const std::string page = "file://" + dir.file("cat/catalogue.html");

  const std::string sorted = builtPage(dir, page + "#sort=-shots");
  // An ASSERT, since without a script that ran to its end the checks on sorting and filtering
  // would say nothing.
  ASSERT_NE(sorted.find("data-script=\"ran\""), std::string::npos) << "the page's script ran to its end";
  EXPECT_EQ(sorted.find("data-script-errors=\""), std::string::npos) << sorted.substr(0, 2000);
  EXPECT_NE(sorted.find("data-sorted=\"shots descending\""), std::string::npos);
  const std::vector<std::pair<std::string, bool>> byShots = pageRows(sorted);
  ASSERT_EQ(byShots.size(), 3u);
  EXPECT_EQ(byShots[0].first, "harbour.avi") << "three shots first";
  EXPECT_EQ(byShots[2].first, "tape 47.avi") << "one shot last";
  EXPECT_EQ(byShots[1].first, asDomText("<img src=x onerror=alert(1)>&'q\".avi")) << "the name as text";
  // A browser writes an element's attributes back with quotes, so a name that had become an image
  // would show up in this form, while the next check looks for the name as it was typed.
  EXPECT_EQ(sorted.find("<img src=\"x\""), std::string::npos) << "no element made from a name";
  EXPECT_EQ(sorted.find("<img src=x"), std::string::npos);

  // The fragment decodes to "TAPE 47", which has to match "tape 47.avi" whatever the case.
  const std::string filtered = builtPage(dir, page + "#filter=TAPE%2047");
  EXPECT_NE(filtered.find("data-shown=\"1 of 3\""), std::string::npos);
  // Rows that are filtered out stay in the page and are only hidden. That is why the links of all
  // three videos can be followed from this same markup below.
  for (const auto& [name, hidden] : pageRows(filtered)) EXPECT_EQ(hidden, name != "tape 47.avi") << name;

  // Every link opens the report page of its video.
  std::size_t links = 0;
  for (const std::string& anchor : tagsStartingWith(filtered, "<a href=")) {
    ++links;
    const std::string target = attributeOf(anchor, "href");
    // The links are relative to the page, so they are resolved against the cat folder. Opening
    // them in the browser shows that names with spaces, quotes and brackets are encoded in a way
    // that leads to the right file.
    const std::string opened = builtPage(dir, "file://" + dir.file("cat/") + target);
    const std::size_t title = opened.find("<h1>");
    ASSERT_NE(title, std::string::npos) << target;
    // The 4 is the length of the opening heading tag. The name is still in escaped form, so it is
    // compared with asDomText of each clip's name.
    const std::string name = opened.substr(title + 4, opened.find("</h1>") - title - 4);
    bool known = false;
    for (const auto& entry : clips) known = known || name == asDomText(entry.first);
    EXPECT_TRUE(known) << target << " opened " << name;
  }
  EXPECT_EQ(links, clips.size());

  const std::string screenshot = fs::absolute("catalogue_browser.png").string();
  // A picture left by an earlier run would otherwise satisfy the size check. Removing a file that
  // is not there is no error.
  fs::remove(screenshot);
  ASSERT_EQ(runProgram(chromium(dir, {"--window-size=1200,500", "--screenshot=" + screenshot, page})).exitCode, 0);
  EXPECT_GT(fs::file_size(screenshot), 10000u) << "more than a blank page";
  std::cout << "Screenshot of the index page: " << screenshot << std::endl;
}

}  // namespace
