// The chapters: the four chapter files byte for byte, each read back by the
// program that takes it (ffmpeg and ffprobe, mkvmerge and mkvextract, a real
// browser), the video sites' rules, and the copy of the video with the
// chapters in it.
// ctest label browser: ChaptersInBrowser.*
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/chapter_list.h"
#include "output/export_ffmeta.h"
#include "output/export_matroska_chapters.h"
#include "output/export_site_chapters.h"
#include "output/export_webvtt_chapters.h"
#include "output/time_text.h"
#include "support/export_videos.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/terminal_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 255;  // -1 as the shell sees it

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  }
  return bytes;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// One chapter as a reader gave it back.
struct ReadChapter {
  double start = 0;
  double end = 0;
  std::string title;
};

// Lines "start end title-in-hex", as the readers' scripts below print them.
std::vector<ReadChapter> readChapters(const std::string& printed) {
  std::vector<ReadChapter> chapters;
  for (const std::string& line : lines(printed)) {
    std::istringstream fields(line);
    ReadChapter chapter;
    std::string hex;
    fields >> chapter.start >> chapter.end >> hex;
    chapter.title = fromHex(hex);
    chapters.push_back(chapter);
  }
  return chapters;
}

// The chapters of a media file as ffprobe reads them.
std::vector<ReadChapter> probedChapters(const std::string& file) {
  const ProgramResult probe =
      runProgram({"ffprobe", "-v", "error", "-show_chapters", "-of", "json", "file:" + file});
  EXPECT_EQ(probe.exitCode, 0) << probe.errors;
  TempDir dir;
  writeText(dir.file("chapters.json"), probe.output);
  return readChapters(python(
      "import json, sys\n"
      "for c in json.load(open(sys.argv[1], encoding='utf-8'))['chapters']:\n"
      "    print(c['start_time'], c['end_time'], c['tags'].get('title', '').encode('utf-8').hex())\n",
      {dir.file("chapters.json")}));
}

// Every chapter file holds its times to the millisecond, the nearest.
void expectTimes(const ReadChapter& read, double start, double end, const std::string& where) {
  EXPECT_NEAR(read.start, start, 0.0005 + 1e-9) << where;
  EXPECT_NEAR(read.end, end, 0.0005 + 1e-9) << where;
}

// ---------------------------------------------------------------- the files, byte for byte

struct BytesCase {
  const char* what;
  const char* rate;
  std::string shotTable;   // empty: none
  std::string sceneTable;  // empty: none
  std::vector<std::string> switches;
  std::string ffmeta;
  std::string xml;
  std::string vtt;
  std::string site;
  std::string siteWarning;  // the line on standard error; empty: none
};

class ChapterFiles : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ChapterFiles, AreWrittenExactly) {
  TempDir dir;
  const std::string video = dir.file("clip.mkv");
  writeRateVideo(video, GetParam().rate);
  if (!GetParam().shotTable.empty()) writeText(dir.file("clip_shots.txt"), GetParam().shotTable);
  if (!GetParam().sceneTable.empty()) writeText(dir.file("clip_scenes.txt"), GetParam().sceneTable);
  std::vector<std::string> arguments = {video, "chapters"};
  arguments.insert(arguments.end(), GetParam().switches.begin(), GetParam().switches.end());
  const ProgramResult run = runExport(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string base = dir.file("clip_chapters.");
  EXPECT_EQ(run.output, base + "ffmeta\n" + base + "xml\n" + base + "vtt\n" + base + "txt\n");
  EXPECT_EQ(readFile(base + "ffmeta"), GetParam().ffmeta);
  EXPECT_EQ(readFile(base + "xml"), GetParam().xml);
  EXPECT_EQ(readFile(base + "vtt"), GetParam().vtt);
  EXPECT_EQ(readFile(base + "txt"), GetParam().site);
  EXPECT_EQ(run.errors, GetParam().siteWarning.empty() ? "" : "shotscene-export: " + base + "txt: " + GetParam().siteWarning + "\n");
}

#define FFMETA_CHAPTER(start, end, title) "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" #start "\nEND=" #end "\ntitle=" title "\n"
#define XML_HEAD                                                                       \
  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                       \
  "<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">\n<Chapters>\n  <EditionEntry>\n"
#define XML_ATOM(start, end, title)                                                                       \
  "    <ChapterAtom>\n      <ChapterTimeStart>" start "</ChapterTimeStart>\n      <ChapterTimeEnd>" end \
  "</ChapterTimeEnd>\n      <ChapterDisplay>\n        <ChapterString>" title                            \
  "</ChapterString>\n        <ChapterLanguage>eng</ChapterLanguage>\n      </ChapterDisplay>\n    </ChapterAtom>\n"
#define XML_TAIL "  </EditionEntry>\n</Chapters>\n"

// Scene 2 starts at frame 4 and scene 3 an hour or so later. Times worked by
// hand: edge n at n / 25 s, or n * 1001 / 30000 s at 29.97, to the nearest
// millisecond; the sites' list rounds down to the second and starts at 0:00.
const char* const kScenes = "1 3 1 2 3 0 0\n4 90000 5 6 7 8 9\n90001 108010 90002 90003 90004 0 0\n";
const char* const kLongShots = "1 300 75 150 225\n301 600 375 450 525\n601 900 675 750 825\n";
const char* const kTooShort =
    "video sites show chapters only when there are at least 3, each at least 10 seconds long; these are 3 "
    "chapters, the shortest 0 seconds long";

INSTANTIATE_TEST_SUITE_P(
    Rates, ChapterFiles,
    ::testing::Values(
        BytesCase{"scenes at 25 fps", "25", "", kScenes, {},
                  ";FFMETADATA1\n" FFMETA_CHAPTER(0, 120, "Scene 1") FFMETA_CHAPTER(120, 3600000, "Scene 2")
                      FFMETA_CHAPTER(3600000, 4320400, "Scene 3"),
                  XML_HEAD XML_ATOM("00:00:00.000", "00:00:00.120", "Scene 1")
                      XML_ATOM("00:00:00.120", "01:00:00.000", "Scene 2")
                          XML_ATOM("01:00:00.000", "01:12:00.400", "Scene 3") XML_TAIL,
                  "WEBVTT\n\n1\n00:00:00.000 --> 00:00:00.120\nScene 1\n\n2\n00:00:00.120 --> 01:00:00.000\nScene 2\n"
                  "\n3\n01:00:00.000 --> 01:12:00.400\nScene 3\n",
                  "0:00 Scene 1\n0:00 Scene 2\n1:00:00 Scene 3\n", kTooShort},
        BytesCase{"scenes at 29.97 fps", "30000/1001", "", kScenes, {},
                  ";FFMETADATA1\n" FFMETA_CHAPTER(0, 100, "Scene 1") FFMETA_CHAPTER(100, 3003000, "Scene 2")
                      FFMETA_CHAPTER(3003000, 3603934, "Scene 3"),
                  XML_HEAD XML_ATOM("00:00:00.000", "00:00:00.100", "Scene 1")
                      XML_ATOM("00:00:00.100", "00:50:03.000", "Scene 2")
                          XML_ATOM("00:50:03.000", "01:00:03.934", "Scene 3") XML_TAIL,
                  "WEBVTT\n\n1\n00:00:00.000 --> 00:00:00.100\nScene 1\n\n2\n00:00:00.100 --> 00:50:03.000\nScene 2\n"
                  "\n3\n00:50:03.000 --> 01:00:03.934\nScene 3\n",
                  "0:00 Scene 1\n0:00 Scene 2\n50:03 Scene 3\n", kTooShort},
        // Twelve seconds a shot: what the sites take, so nothing is said.
        BytesCase{"a chapter per shot", "25", kLongShots, "", {"--shots"},
                  ";FFMETADATA1\n" FFMETA_CHAPTER(0, 12000, "Shot 1") FFMETA_CHAPTER(12000, 24000, "Shot 2")
                      FFMETA_CHAPTER(24000, 36000, "Shot 3"),
                  XML_HEAD XML_ATOM("00:00:00.000", "00:00:12.000", "Shot 1")
                      XML_ATOM("00:00:12.000", "00:00:24.000", "Shot 2")
                          XML_ATOM("00:00:24.000", "00:00:36.000", "Shot 3") XML_TAIL,
                  "WEBVTT\n\n1\n00:00:00.000 --> 00:00:12.000\nShot 1\n\n2\n00:00:12.000 --> 00:00:24.000\nShot 2\n"
                  "\n3\n00:00:24.000 --> 00:00:36.000\nShot 3\n",
                  "0:00 Shot 1\n0:12 Shot 2\n0:24 Shot 3\n", ""}),
    CaseName());

// ---------------------------------------------------------------- hostile titles, read back

struct TitleCase {
  const char* what;
  std::string title;
  std::string inMedia;  // as ffmpeg and mkvmerge put it into the video
  std::string inXml;    // through Matroska's XML, which cannot hold every character
  std::string onALine;  // a cue's text and the sites' list: one line
};

// Any of these in a title could end the line, start a key, a comment, a
// section, markup or a cue if it reached a file unescaped.
const std::vector<TitleCase> kTitles = {
    {"the metadata file's own signs", "a=b;c#d\\e", "a=b;c#d\\e", "a=b;c#d\\e", "a=b;c#d\\e"},
    {"a line break", "two\nlines", "two\nlines", "two\nlines", "two lines"},
    {"a forged chapter after a line break", "x\n[CHAPTER]\nTIMEBASE=1/1\nSTART=0\nEND=9\ntitle=forged",
     "x\n[CHAPTER]\nTIMEBASE=1/1\nSTART=0\nEND=9\ntitle=forged", "x\n[CHAPTER]\nTIMEBASE=1/1\nSTART=0\nEND=9\ntitle=forged",
     "x [CHAPTER] TIMEBASE=1/1 START=0 END=9 title=forged"},
    {"comment signs first", ";one\n#two", ";one\n#two", ";one\n#two", ";one #two"},
    {"markup", "<b>bold</b> & \"q\" 'a' ]]>", "<b>bold</b> & \"q\" 'a' ]]>", "<b>bold</b> & \"q\" 'a' ]]>",
     "<b>bold</b> & \"q\" 'a' ]]>"},
    {"a cue's timing and a blank line", "00:00:01.000 --> 00:00:02.000\n\nNOTE x",
     "00:00:01.000 --> 00:00:02.000\n\nNOTE x", "00:00:01.000 --> 00:00:02.000\n\nNOTE x",
     "00:00:01.000 --> 00:00:02.000  NOTE x"},
    {"a tab and a carriage return", "a\tb\rc", "a\tb\rc", "a\tb\rc", "a b c"},
    {"a control character", "bell\x07", "bell\x07", "bell\xef\xbf\xbd", "bell "},
    {"bytes that are not UTF-8", "caf\xc3\xa9 \xff\xc3", "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd",
     "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd", "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd"},
    {"a zero byte", std::string("a\0b", 3), "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b", "a b"},
    {"a noncharacter", "x\xef\xbf\xbf", "x\xef\xbf\xbd", "x\xef\xbf\xbd", "x\xef\xbf\xbd"},
};

// A chapter a title, one and a half seconds each, a little off the whole
// millisecond.
std::vector<Chapter> hostileChapters() {
  std::vector<Chapter> chapters;
  for (std::size_t t = 0; t < kTitles.size(); ++t) {
    chapters.push_back({t == 0 ? 0.0 : 1.5 * t + 0.0001, 1.5 * (t + 1) + 0.0001, kTitles[t].title});
  }
  return chapters;
}

void expectTitles(const std::vector<ReadChapter>& read, std::string TitleCase::*kept, const std::string& reader,
                  bool crAsLineFeed = false) {
  const std::vector<Chapter> chapters = hostileChapters();
  ASSERT_EQ(read.size(), chapters.size()) << reader;
  for (std::size_t t = 0; t < read.size(); ++t) {
    std::string expected = kTitles[t].*kept;
    if (crAsLineFeed) std::replace(expected.begin(), expected.end(), '\r', '\n');
    EXPECT_EQ(read[t].title, expected) << reader << ": " << kTitles[t].what;
    expectTimes(read[t], chapters[t].startSeconds, chapters[t].endSeconds, reader + ": " + kTitles[t].what);
  }
}

// Twenty seconds of pictures and sound, long enough for every chapter.
std::string writeTwentySeconds(const std::string& folder, const std::string& container) {
  const std::string made = madeOnce("twenty seconds with sound in " + container, [&](const std::string& into) {
    const ProgramResult run = runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=s=160x90:r=25:d=20", "-f", "lavfi", "-i", "sine=d=20",
                                          "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                          "file:" + into + "/clip." + container});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  });
  const std::string path = folder + "/clip." + container;
  fs::copy_file(made + "/clip." + container, path);
  return path;
}

class HostileTitles : public ::testing::TestWithParam<const char*> {};

// The metadata file as users mux it, with Debian's ffmpeg.
TEST_P(HostileTitles, ReachTheVideoThroughFfmpegAsTheyAre) {
  TempDir dir;
  const std::string container = GetParam();
  const std::string video = writeTwentySeconds(dir.path(), container);
  writeText(dir.file("chapters.ffmeta"), exportFfmeta(hostileChapters()));
  const std::string muxed = dir.file("muxed." + container);
  const ProgramResult mux = runProgram({"ffmpeg", "-v", "error", "-i", "file:" + video, "-i",
                                        "file:" + dir.file("chapters.ffmeta"), "-map_chapters", "1", "-c",
                                        "copy", "file:" + muxed});
  ASSERT_EQ(mux.exitCode, 0) << mux.errors;
  expectTitles(probedChapters(muxed), &TitleCase::inMedia, "ffprobe of " + container);
}

INSTANTIATE_TEST_SUITE_P(Containers, HostileTitles, ::testing::Values("mp4", "mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Each ChapterAtom of mkvextract's XML: its times in seconds and its title.
std::vector<ReadChapter> extractedChapters(const std::string& xml) {
  return readChapters(python(
      "import sys, xml.etree.ElementTree as tree\n"
      "def seconds(text):\n"
      "    h, m, s = text.split(':')\n"
      "    return int(h) * 3600 + int(m) * 60 + float(s)\n"
      "for atom in tree.parse(sys.argv[1]).getroot().iter('ChapterAtom'):\n"
      "    print(seconds(atom.findtext('ChapterTimeStart')), seconds(atom.findtext('ChapterTimeEnd')),\n"
      "          atom.find('ChapterDisplay').findtext('ChapterString').encode('utf-8').hex())\n",
      {xml}));
}

TEST(MatroskaChapters, MkvmergeTakesThemAndMkvextractGivesThemBack) {
  const std::string missing = programMissing("mkvmerge", "mkvtoolnix");
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir dir;
  const std::string video = writeTwentySeconds(dir.path(), "mp4");
  const std::string xml = exportMatroskaChapters(hostileChapters());
  writeText(dir.file("chapters.xml"), xml);
  const ProgramResult lint = runProgram({"xmllint", "--noout", dir.file("chapters.xml")});
  EXPECT_EQ(lint.exitCode, 0) << lint.errors;
  const ProgramResult merge = runProgram(
      {"mkvmerge", "-q", "-o", dir.file("muxed.mkv"), "--chapters", dir.file("chapters.xml"), video});
  ASSERT_EQ(merge.exitCode, 0) << merge.output << merge.errors;
  // What the video holds, and what mkvextract gives back: it writes a
  // carriage return as it is, which an XML reader takes for a line break.
  expectTitles(probedChapters(dir.file("muxed.mkv")), &TitleCase::inXml, "ffprobe of mkvmerge's file");
  const ProgramResult extract =
      runProgram({"mkvextract", dir.file("muxed.mkv"), "chapters", dir.file("extracted.xml")});
  ASSERT_EQ(extract.exitCode, 0) << extract.output << extract.errors;
  expectTitles(extractedChapters(dir.file("extracted.xml")), &TitleCase::inXml, "mkvextract", true);

  // The same file with one title left unescaped is refused: mkvmerge checks
  // what it is given, so its taking ours says something.
  std::string broken = xml;
  broken.replace(broken.find("&lt;"), 4, "<");
  writeText(dir.file("broken.xml"), broken);
  const ProgramResult refused = runProgram(
      {"mkvmerge", "-q", "-o", dir.file("broken.mkv"), "--chapters", dir.file("broken.xml"), video});
  EXPECT_NE(refused.exitCode, 0) << refused.output;
  EXPECT_NE(refused.output.find("broken.xml"), std::string::npos) << refused.output;
}

// Headless, with a profile of its own; a root user needs the sandbox off.
// The page reads its track from a file beside it.
std::vector<std::string> chromium(const TempDir& dir, const std::string& url) {
  std::vector<std::string> argv = {"timeout", "120", "chromium", "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--allow-file-access-from-files",
                                   "--user-data-dir=" + dir.file("profile"), "--virtual-time-budget=5000",
                                   "--dump-dom", url};
  if (geteuid() == 0) argv.insert(argv.begin() + 3, "--no-sandbox");
  return argv;
}

// Every cue of the chapter track, as the page's script read them once the
// track loaded: "start end text-in-hex" per line, the text as the cue shows it.
const char* const kCuePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n"
    "<video src=\"clip.mp4\" preload=\"metadata\"><track kind=\"chapters\" src=\"clip_chapters.vtt\" default></video>\n"
    "<pre id=\"cues\">not loaded</pre>\n"
    "<script>\n"
    "const element = document.querySelector('track');\n"
    "const hex = text => Array.from(new TextEncoder().encode(text), b => b.toString(16).padStart(2, '0')).join('');\n"
    "element.addEventListener('load', () => {\n"
    "  const out = [];\n"
    "  for (const cue of element.track.cues) out.push(cue.startTime + ' ' + cue.endTime + ' ' +\n"
    "      hex(cue.getCueAsHTML().textContent));\n"
    "  document.getElementById('cues').textContent = out.join('\\n');\n"
    "});\n"
    "element.addEventListener('error', () => { document.getElementById('cues').textContent = 'track error'; });\n"
    "element.track.mode = 'hidden';\n"
    "</script></body></html>\n";

TEST(ChaptersInBrowser, TheVideoElementReadsEveryCue) {
  const std::string missing = programMissing("chromium", "chromium");
  if (!missing.empty()) GTEST_SKIP() << missing << ": the chapter track is not loaded in a browser";
  TempDir dir;
  writeTwentySeconds(dir.path(), "mp4");
  writeText(dir.file("clip_chapters.vtt"), exportWebvttChapters(hostileChapters()));
  writeText(dir.file("page.html"), kCuePage);
  const ProgramResult browser = runProgram(chromium(dir, "file://" + dir.path() + "/page.html"));
  ASSERT_EQ(browser.exitCode, 0) << browser.errors;
  const std::size_t start = browser.output.find("<pre id=\"cues\">");
  ASSERT_NE(start, std::string::npos) << browser.output;
  const std::size_t from = start + std::string("<pre id=\"cues\">").size();
  const std::string cues = browser.output.substr(from, browser.output.find("</pre>", from) - from);
  expectTitles(readChapters(cues), &TitleCase::onALine, "Chromium's cues");
}

TEST(SiteChapters, ListEachTitleOnOneLine) {
  std::string expected;
  const std::vector<Chapter> chapters = hostileChapters();
  for (std::size_t t = 0; t < kTitles.size(); ++t) {
    expected += durationText(t == 0 ? 0 : std::floor(chapters[t].startSeconds)) + " " + kTitles[t].onALine + "\n";
  }
  EXPECT_EQ(exportSiteChapters(chapters), expected);
}

// ---------------------------------------------------------------- the sites' rules

struct SiteCase {
  const char* what;
  std::vector<std::pair<double, double>> chapters;  // start and end, seconds
  std::string list;
  std::string problem;  // empty: the sites show them
};

class SiteRules : public ::testing::TestWithParam<SiteCase> {};

TEST_P(SiteRules, AreCheckedOnTheTimesListed) {
  std::vector<Chapter> chapters;
  for (const auto& span : GetParam().chapters) {
    chapters.push_back({span.first, span.second, "Scene " + std::to_string(chapters.size() + 1)});
  }
  EXPECT_EQ(exportSiteChapters(chapters), GetParam().list);
  EXPECT_EQ(siteChaptersProblem(chapters), GetParam().problem);
}

const char* const kRule = "video sites show chapters only when there are at least 3, each at least 10 seconds long; ";

INSTANTIATE_TEST_SUITE_P(
    Lists, SiteRules,
    ::testing::Values(
        SiteCase{"three of ten seconds are shown", {{0, 10}, {10, 20}, {20, 30}},
                 "0:00 Scene 1\n0:10 Scene 2\n0:20 Scene 3\n", ""},
        SiteCase{"two are too few", {{0, 30}, {30, 60}}, "0:00 Scene 1\n0:30 Scene 2\n",
                 std::string(kRule) + "these are 2 chapters, the shortest 30 seconds long"},
        SiteCase{"one is too few", {{0, 60}}, "0:00 Scene 1\n",
                 std::string(kRule) + "these are 1 chapter, the shortest 60 seconds long"},
        // Listed at 0:00, 0:10 and 0:19: the second lasts nine seconds as listed.
        SiteCase{"lengths count from the whole seconds listed", {{0, 10.2}, {10.2, 19.9}, {19.9, 40}},
                 "0:00 Scene 1\n0:10 Scene 2\n0:19 Scene 3\n",
                 std::string(kRule) + "these are 3 chapters, the shortest 9 seconds long"},
        SiteCase{"the last runs to the end of the video", {{0, 10}, {10, 20}, {20, 29.5}},
                 "0:00 Scene 1\n0:10 Scene 2\n0:20 Scene 3\n",
                 std::string(kRule) + "these are 3 chapters, the shortest 9 seconds long"},
        SiteCase{"the first is listed at 0:00 wherever it starts", {{1.5, 10}, {10, 20}, {20, 30}},
                 "0:00 Scene 1\n0:10 Scene 2\n0:20 Scene 3\n", ""},
        SiteCase{"an hour on, hours are written", {{0, 3599.9}, {3599.9, 3661}, {3661, 4000}},
                 "0:00 Scene 1\n59:59 Scene 2\n1:01:01 Scene 3\n", ""}),
    CaseName());

// ---------------------------------------------------------------- the copy of the video

// The hashes of every picture, sound, subtitle and attached stream's packets.
std::vector<std::string> streamHashes(const std::string& file) {
  const ProgramResult hashed = runProgram({"ffmpeg", "-v", "error", "-i", "file:" + file, "-map", "0", "-map",
                                           "-0:d", "-c", "copy", "-f", "streamhash", "-hash", "sha256", "-"});
  EXPECT_EQ(hashed.exitCode, 0) << hashed.errors;
  return lines(hashed.output);
}

std::string sha256(const std::string& file) {
  return runProgram({"sha256sum", file}).output.substr(0, 64);
}

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ChapterCopy : public ::testing::TestWithParam<ChapterClip> {};

// The analysis's own tables, then every chapter format and the copy.
TEST_P(ChapterCopy, CarriesTheChaptersWithEveryStreamBitForBit) {
  TempDir dir;
  const std::string video = dir.file(std::string("clip.") + GetParam().container);
  writeChapterClip(video, GetParam());
  ASSERT_EQ(runShotscene({video}).exitCode, 0);
  const std::string original = sha256(video);
  const std::string copy = dir.file(std::string("clip_chapters.") + GetParam().container);

  for (const bool perShot : {false, true}) {
    std::vector<std::string> arguments = {video, "chapters", "--mux"};
    if (perShot) arguments.push_back("--shots");
    const ProgramResult run = runExport(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(lines(run.output).back(), copy);
    EXPECT_EQ(streamHashes(copy), streamHashes(video));
    const auto rows = readIntRows(dir.file(perShot ? "clip_shots.txt" : "clip_scenes.txt"), perShot ? 5 : 7);
    const std::vector<ReadChapter> chapters = probedChapters(copy);
    ASSERT_EQ(chapters.size(), rows.size());
    for (std::size_t c = 0; c < rows.size(); ++c) {
      const std::string title = (perShot ? "Shot " : "Scene ") + std::to_string(c + 1);
      EXPECT_EQ(chapters[c].title, title);
      expectTimes(chapters[c], (rows[c][0] - 1) / GetParam().fps, rows[c][1] / GetParam().fps, title);
    }
    // The metadata file beside it holds the same chapters.
    const std::string ffmeta = readFile(dir.file("clip_chapters.ffmeta"));
    EXPECT_EQ(occurrences(ffmeta, "[CHAPTER]"), rows.size());
    EXPECT_NE(ffmeta.find(std::string("\ntitle=") + (perShot ? "Shot " : "Scene ") + std::to_string(rows.size()) + "\n"),
              std::string::npos);
  }
  EXPECT_EQ(sha256(video), original) << "the video itself is only read";
  EXPECT_EQ(folderNames(dir.path()),
            (std::vector<std::string>{"clip." + std::string(GetParam().container), "clip_chapters.ffmeta",
                                      "clip_chapters." + std::string(GetParam().container), "clip_chapters.txt",
                                      "clip_chapters.vtt", "clip_chapters.xml", "clip_scenes.srt",
                                      "clip_scenes.txt", "clip_shots.srt", "clip_shots.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Clips, ChapterCopy,
                         ::testing::Values(ChapterClip{"MP4 at 25 fps", "25", 25, "mp4"},
                                           ChapterClip{"Matroska at 29.97 fps", "30000/1001", 30000.0 / 1001,
                                                       "mkv"}),
                         CaseName());

struct ContainerCase {
  const char* what;
  const char* name;     // the video's file name
  std::vector<std::string> encoding;  // ffmpeg's output options
  const char* copy;     // the copy's extension
};

class CopyContainer : public ::testing::TestWithParam<ContainerCase> {};

// Two seconds of pictures and sound, two chapters: the copy keeps the video's
// own container where that takes chapters, and every stream packet for packet.
TEST_P(CopyContainer, IsTheVideosOwnWhereItTakesChaptersElseMatroska) {
  TempDir dir;
  const ContainerCase& c = GetParam();
  std::string key = std::string("two seconds as ") + c.name;
  for (const std::string& option : c.encoding) key += " " + option;
  const std::string made = madeOnce(key, [&](const std::string& folder) {
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=s=160x90:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2"};
    argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
    argv.push_back("file:" + folder + "/video");
    const ProgramResult run = runProgram(argv);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  });
  // Names a shell would split, expand or run, in a folder of such a name.
  const std::string folder = dir.file("a folder; $(touch pwned) 'q'");
  fs::create_directories(folder);
  const std::string video = folder + "/" + c.name;
  fs::copy_file(made + "/video", video);
  const std::string stem = std::string(c.name).substr(0, std::string(c.name).find('.'));
  writeText(folder + "/" + stem + "_shots.txt", "1 20 5 10 15\n21 50 25 30 35\n");
  const ProgramResult run = runExport({video, "--mux", "--shots"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string copy = folder + "/" + stem + "_chapters." + c.copy;
  EXPECT_EQ(run.output, copy + "\n");
  EXPECT_EQ(streamHashes(copy), streamHashes(video));
  const std::vector<ReadChapter> chapters = probedChapters(copy);
  ASSERT_EQ(chapters.size(), 2u);
  expectTimes(chapters[0], 0, 0.8, "shot 1");
  expectTimes(chapters[1], 0.8, 2.0, "shot 2");
  EXPECT_EQ(chapters[1].title, "Shot 2");
  EXPECT_EQ(folderNames(folder), (std::vector<std::string>{c.name, stem + "_chapters." + c.copy, stem + "_shots.txt"}));
  EXPECT_EQ(folderNames(dir.path()).size(), 1u) << "nothing ran what the names hold";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CopyContainer,
    ::testing::Values(
        ContainerCase{"MP4 stays MP4", "-i clip `touch pwned2` $HOME.mp4",
                      {"-c:v", "libx264", "-bf", "2", "-c:a", "aac", "-f", "mp4"}, "mp4"},
        ContainerCase{"Matroska with two sound tracks stays Matroska", "clip.mkv",
                      {"-f", "lavfi", "-i", "sine=f=880:d=2", "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
                       "-c:a", "flac", "-f", "matroska"},
                      "mkv"},
        ContainerCase{"WebM goes to Matroska", "clip.webm",
                      {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a", "libopus", "-f", "webm"}, "mkv"},
        ContainerCase{"QuickTime goes to Matroska", "clip.mov", {"-c:v", "prores", "-c:a", "pcm_s16le", "-f", "mov"}, "mkv"},
        // Packets without a presentation time of their own get one in the copy.
        ContainerCase{"AVI with B-frames goes to Matroska", "clip.avi",
                      {"-c:v", "mpeg4", "-bf", "2", "-c:a", "libmp3lame", "-f", "avi"}, "mkv"},
        ContainerCase{"an MPEG program stream goes to Matroska", "clip.mpg",
                      {"-c:v", "mpeg2video", "-bf", "2", "-c:a", "mp2", "-f", "vob"}, "mkv"}),
    CaseName());

struct DataStreamCase {
  const char* what;
  const char* format;       // ffmpeg's, for the video with a timecode track
  bool fromEarlierCopy;     // the video is an earlier copy, with its chapter track
  const char* copy;         // the copy's extension
  std::vector<std::string> streams;  // the copy's, as ffprobe gives each: type|tag|timecode
  std::vector<std::string> notes;    // on standard error, each after "shotscene-export: COPY: "
};

class CopyDataStreams : public ::testing::TestWithParam<DataStreamCase> {};

// A timecode track is data, which the copy cannot take as it is: what the
// line on standard error says of it is what ffprobe finds in the copy. Every
// other stream is copied, the chapters are the new ones.
TEST_P(CopyDataStreams, AreToldAsTheCopyHoldsThem) {
  const DataStreamCase& c = GetParam();
  TempDir dir;
  const std::string shots = "1 20 5 10 15\n21 50 25 30 35\n";
  std::string video = dir.file("clip.") + (c.format == std::string("mp4") ? "mp4" : "mov");
  const ProgramResult made = runProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=2",
                                         "-f", "lavfi", "-i", "sine=d=2", "-timecode", "10:00:00:00", "-c:v",
                                         "libx264", "-c:a", "aac", "-f", c.format, "file:" + video});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  writeText(dir.file("clip_shots.txt"), shots);
  if (c.fromEarlierCopy) {
    ASSERT_EQ(runExport({video, "--mux", "--shots"}).exitCode, 0);
    fs::rename(dir.file("clip_chapters.mp4"), dir.file("again.mp4"));
    video = dir.file("again.mp4");
    writeText(dir.file("again_shots.txt"), shots);
  }
  const std::string copy = video.substr(0, video.rfind('.')) + "_chapters." + c.copy;
  const ProgramResult run = runExport({video, "--mux", "--shots"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.output, copy + "\n");
  std::string notes;
  for (const std::string& note : c.notes) notes += "shotscene-export: " + copy + ": " + note + "\n";
  EXPECT_EQ(run.errors, notes);
  const ProgramResult probe =
      runProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_tag_string:stream_tags=timecode",
                  "-of", "compact=p=0:nk=1", "file:" + copy});
  ASSERT_EQ(probe.exitCode, 0) << probe.errors;
  EXPECT_EQ(lines(probe.output), c.streams);
  EXPECT_EQ(probedChapters(copy).size(), 2u);
  EXPECT_EQ(streamHashes(copy), streamHashes(video));
}

const char* const kTimecodeAnew =
    "the video's timecode track is not copied; ffmpeg writes a new one from the picture stream's timecode, "
    "10:00:00:00";

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyDataStreams,
    ::testing::Values(
        // ffmpeg's MP4 writer makes a timecode track of its own from the tag.
        DataStreamCase{"an MP4's timecode track is made anew in its MP4 copy", "mp4", false, "mp4",
                       {"video|avc1|10:00:00:00", "audio|mp4a", "data|text", "data|tmcd|10:00:00:00"},
                       {kTimecodeAnew}},
        // Matroska has no timecode track; the tag is one of the stream's tags, kept.
        DataStreamCase{"a QuickTime file's timecode stays a tag of the picture stream in Matroska", "mov", false,
                       "mkv", {"video|[0][0][0][0]|10:00:00:00", "audio|[0][0][0][0]"},
                       {"the video's timecode track is not copied; its timecode, 10:00:00:00, stays a tag of the "
                        "picture stream"}},
        // The new chapters take the place of the earlier copy's.
        DataStreamCase{"an earlier copy's chapter track is left out", "mp4", true, "mp4",
                       {"video|avc1|10:00:00:00", "audio|mp4a", "data|text", "data|tmcd|10:00:00:00"},
                       {kTimecodeAnew, "1 other data stream of the video is not copied (a chapter or sensor track)"}}),
    CaseName());

struct CopyFailureCase {
  const char* what;
  int exitCode;  // the export's, as a shell shows it
  int ffmpegExit;
  const char* ffmpegDoes;  // lines of the stand-in's script
  bool copyNameTaken;      // a folder where the copy goes
  const char* message;
};

class CopyFailures : public ::testing::TestWithParam<CopyFailureCase> {};

// Whole or not at all: no chapter file, no copy, no folder of ffmpeg's is left.
TEST_P(CopyFailures, LeaveNothingBehind) {
  TempDir dir;
  const std::vector<std::string> standIn = standInFfmpeg(dir.path(), GetParam().ffmpegExit, GetParam().ffmpegDoes);
  const std::string work = dir.file("work");
  fs::create_directories(work);
  const std::string video = work + "/clip.mkv";
  writeRateVideo(video, "25");
  writeText(work + "/clip_scenes.txt", "1 2 1 1 2 0 0\n3 3 3 3 3 0 0\n");
  if (GetParam().copyNameTaken) fs::create_directories(work + "/clip_chapters.mkv");
  const std::vector<std::string> before = folderNames(work);
  const ProgramResult run = runExport({video, "chapters", "--mux"}, "", standIn);
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  std::string message = GetParam().message;
  message.replace(0, 4, work + "/clip");
  EXPECT_EQ(run.errors, message);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folderNames(work), before);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CopyFailures,
    ::testing::Values(
        CopyFailureCase{"ffmpeg fails saying why", kExitFailure, 1, "echo 'Unknown encoder' >&2\n", false,
                        "PATH_chapters.mkv: ffmpeg failed with exit status 1: Unknown encoder\n"},
        CopyFailureCase{"the export told to stop ends by the signal", 128 + SIGTERM, 0, "kill -TERM $PPID\n", false,
                        "PATH_chapters.mkv: stopped by a signal\n"},
        CopyFailureCase{"ffmpeg writes nothing", kExitFailure, 0, ": > \"${last#file:}\"\n", false,
                        "PATH_chapters.mkv: ffmpeg wrote no file\n"},
        // Refused before ffmpeg is started, so its stand-in makes no file.
        CopyFailureCase{"a folder where the copy goes", kExitFailure, 0, "", true, "PATH_chapters.mkv: Is a directory\n"}),
    CaseName());

// A killed export leaves ffmpeg's folder; the next copy beside it takes away
// those untouched for a day and leaves a running one's alone.
TEST(ChapterCopy, FoldersLeftByKilledExportsGoAfterADay) {
  TempDir dir;
  const std::string video = dir.file("clip.mkv");
  writeRateVideo(video, "25");
  writeText(dir.file("clip_shots.txt"), "1 3 1 2 3\n");
  for (const char* name : {".shotscene-999991-0.work", ".shotscene-999992-0.work"}) {
    fs::create_directories(dir.file(name));
    writeText(dir.file(std::string(name) + "/result"), "partial");
  }
  fs::last_write_time(dir.file(".shotscene-999991-0.work"),
                      fs::file_time_type::clock::now() - std::chrono::hours(25));
  ASSERT_EQ(runExport({video, "--mux", "--shots"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir.file(".shotscene-999991-0.work")));
  EXPECT_TRUE(fs::exists(dir.file(".shotscene-999992-0.work/result")));
}

TEST(ChapterCopy, ShowsItsProgressOnATerminal) {
  const std::string missing = pseudoTerminalMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TempDir dir;
  const std::string video = writeTwentySeconds(dir.path(), "mp4");
  writeText(dir.file("clip_shots.txt"), "1 250 50 100 150\n251 500 300 350 400\n");
  // script gives the program a terminal and copies what it shows.
  const ProgramResult run = runProgram(
      {"script", "-qec", shellQuote(exportBinary()) + " " + shellQuote(video) + " --mux --shots", "/dev/null"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("\rCopying the video with its chapters: 0/500 frames"), 0u) << run.output;
  EXPECT_NE(run.output.find("\rCopying the video with its chapters: 500/500 frames\r\n" + dir.file("clip_chapters.mp4")),
            std::string::npos)
      << run.output;
}

}  // namespace
