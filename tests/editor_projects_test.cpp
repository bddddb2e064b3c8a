// The editors' project formats (fcpxml, xmeml, mlt), each read back by a real
// reader: xmllint against the document types in tests/formats, a rule checker
// for what a document type cannot say, and melt rendering the playlist frame
// for frame against the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "output/project_grid.h"
#include "support/made_once.h"
#include "support/program_run.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace fs = std::filesystem;

namespace {

constexpr int kExitFailure = 255;  // -1 as the shell sees it

std::string formatsFile(const std::string& name) {
  return (fs::path(__FILE__).parent_path() / "formats" / name).string();
}

std::set<std::string> folderListing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// ---------------------------------------------------------------- videos

// 160x96 test pictures, every frame different, lossless FFV1 in Matroska.
const char* const kPicture = "-f lavfi -i testsrc2=s=160x96:r=";

// 100 frames at 25 a second with a mono sound track.
std::string video25() {
  return ffmpegMadeOnce(std::string("-v error -y ") + kPicture +
                            "25 -f lavfi -i sine=r=48000 -t 4 -c:v ffv1 -c:a pcm_s16le",
                        "clip25.mkv");
}

// 100 frames at the rate, no sound.
std::string videoAt(const std::string& rate, const std::string& name) {
  return ffmpegMadeOnce(std::string("-v error -y ") + kPicture + rate + " -frames:v 100 -c:v ffv1", name);
}
std::string video23976() { return videoAt("24000/1001", "clip23976.mkv"); }
std::string video2997() { return videoAt("30000/1001", "clip2997.mkv"); }
std::string video5994() { return videoAt("60000/1001", "clip5994.mkv"); }

// 220 frames at 25 a second but for frames 101 to 120, shown at 5 a second:
// frame 121 starts at 8.000 s, grid frame 200 of the nominal 25.
std::string videoVariable() {
  return ffmpegMadeOnce(std::string("-v error -y ") + kPicture +
                            "25 -frames:v 220 -vf " +
                            shellQuote("setpts='if(lt(N,100),N,if(lt(N,120),100+(N-100)*5,200+(N-120)))'") +
                            " -fps_mode passthrough -c:v ffv1",
                        "clipvfr.mkv");
}

const char* const kTransitionsHeader =
    "video,kind,first_frame,last_frame,confirmed,verdict,score,steady_share,ends_likeness,decision\n";

// A copy of the video under the name, with the tables beside it.
struct ProjectFolder {
  TempDir dir;
  std::string video;
  std::string base;

  ProjectFolder(const std::string& source, const std::string& name, const std::string& shots,
                const std::string& scenes = "", const std::string& transitions = "") {
    video = dir.file(name);
    base = dir.file(name.substr(0, name.find('.')));
    fs::copy_file(source, video);
    writeText(base + "_shots.txt", shots);
    if (!scenes.empty()) writeText(base + "_scenes.txt", scenes);
    if (!transitions.empty()) writeText(base + "_transitions.csv", kTransitionsHeader + transitions);
  }
};

// ---------------------------------------------------------------- fcpxml and xmeml

struct ProjectCase {
  const char* what;
  std::string (*video)();
  std::string rate;  // the nominal rate as a fraction
  std::string shots;
  std::string scenes;
  std::string transitions;
  bool sceneExport;
  // What the rule checker reads back, in grid frames: "clip IN DURATION",
  // "transition START DURATION WIPE?" and "marker FRAME NAME" lines.
  std::vector<std::string> timeline;
  bool sound;
};
void PrintTo(const ProjectCase& c, std::ostream* out) { *out << c.what; }

class ProjectFiles : public ::testing::TestWithParam<ProjectCase> {};

const char* const kShots25 = "1 30 5 10 15\n31 70 40 50 60\n71 100 80 85 90\n";
const char* const kScenes25 = "1 70 5 10 15 40 50\n71 100 80 85 90 0 0\n";
// A wipe across the first border, a dissolve across the second, a window
// that was not confirmed and a flash.
const char* const kTransitions25 =
    "clip.mkv,gradual,25,36,1,wipe,0.4,0.8,0.2,confirmed\n"
    "clip.mkv,gradual,40,50,0,no-steady-change,0.1,0.2,0.9,rejected\n"
    "clip.mkv,flash,55,55,0,,0.8,,,flash\n"
    "clip.mkv,gradual,65,76,1,gradual-change,0.5,0.9,0.1,confirmed\n";

TEST_P(ProjectFiles, AreValidAndKeepToTheirRules) {
  const ProjectCase& c = GetParam();
  ProjectFolder folder(c.video(), "clip.mkv", c.shots, c.scenes, c.transitions);
  std::vector<std::string> arguments = {folder.video, "fcpxml", "xmeml"};
  if (c.sceneExport) arguments.push_back("--scenes");
  const ProgramResult run = runExport(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string kind = c.sceneExport ? "_scenes." : "_shots.";
  EXPECT_EQ(run.output, folder.base + kind + "fcpxml\n" + folder.base + kind + "xml\n");
  const int rows = static_cast<int>(readIntRows(folder.base + (c.sceneExport ? "_scenes.txt" : "_shots.txt"),
                                                c.sceneExport ? 7 : 5).size());
  for (const auto& [format, suffix, wipe] :
       {std::tuple<std::string, std::string, std::string>{"fcpxml", "fcpxml", "Cross Dissolve"},
        {"xmeml", "xml", "Edge Wipe"}}) {
    SCOPED_TRACE(format);
    const std::string file = folder.base + kind + suffix;
    const ProgramResult valid =
        runProgram({"xmllint", "--noout", "--dtdvalid", formatsFile(format + ".dtd"), file});
    EXPECT_EQ(valid.exitCode, 0) << valid.errors;
    const ProgramResult rules = runProgram({"python3", formatsFile("timeline_rules.py"), format, file,
                                            std::to_string(rows), c.rate});
    ASSERT_EQ(rules.exitCode, 0) << rules.output << rules.errors;
    std::string expected;
    for (std::string line : c.timeline) {
      const std::size_t at = line.find("WIPE");
      if (at != std::string::npos) line.replace(at, 4, wipe);
      expected += line + "\n";
    }
    if (c.sound) expected += "sound\n";
    EXPECT_EQ(rules.output, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Videos, ProjectFiles,
    ::testing::Values(
        ProjectCase{"25 fps shots with scenes, sound and transitions", video25, "25", kShots25, kScenes25,
                    kTransitions25, false,
                    {"clip 0 30", "clip 30 40", "clip 70 30",
                     // 12 frames each, centred on the borders at 30 and 70.
                     "transition 24 12 WIPE", "transition 64 12 Cross Dissolve",
                     "marker 0 Scene 1", "marker 70 Scene 2"},
                    true},
        ProjectCase{"25 fps scenes keep the transition at their border", video25, "25", kShots25, kScenes25,
                    kTransitions25, true,
                    {"clip 0 70", "clip 70 30", "transition 64 12 Cross Dissolve"}, true},
        ProjectCase{"29.97 fps counts 30 a second, 1000/1001 slow", video2997, "30000/1001",
                    "1 45 5 10 15\n46 100 50 60 70\n", "", "", false, {"clip 0 45", "clip 45 55"}, false},
        ProjectCase{"23.976 fps counts 24 a second, 1000/1001 slow", video23976, "24000/1001",
                    "1 45 5 10 15\n46 100 50 60 70\n", "", "", false, {"clip 0 45", "clip 45 55"}, false},
        ProjectCase{"59.94 fps counts 60 a second, 1000/1001 slow", video5994, "60000/1001",
                    "1 45 5 10 15\n46 100 50 60 70\n", "", "", false, {"clip 0 45", "clip 45 55"}, false},
        // Frames 101 to 120 last five grid frames each; the transition's
        // window, frames 115 to 126, runs from grid frame 170 to 206.
        ProjectCase{"variable rate places each shot at its real time", videoVariable, "25",
                    "1 120 5 10 15\n121 220 130 150 200\n", "",
                    "clip.mkv,gradual,115,126,1,gradual-change,0.5,0.9,0.1,confirmed\n", false,
                    {"clip 0 200", "clip 200 100", "transition 182 36 Cross Dissolve"}, false}),
    CaseName());

// Each rule the checker holds is broken once, in a copy of a good file: the
// checker must name it. Without this a checker that passes everything would
// pass the tests above.
struct BrokenRuleCase {
  const char* what;
  std::string format;
  std::string from;  // a text of the good file
  std::string to;    // what it becomes
  std::string complaint;
  int rows = 3;      // as the checker is told the table has
};
void PrintTo(const BrokenRuleCase& c, std::ostream* out) { *out << c.what; }

class TimelineRules : public ::testing::TestWithParam<BrokenRuleCase> {};

TEST_P(TimelineRules, CatchEachBrokenRule) {
  ProjectFolder folder(video25(), "clip.mkv", kShots25, kScenes25, kTransitions25);
  ASSERT_EQ(runExport({folder.video, GetParam().format}).exitCode, 0);
  const std::string file = folder.base + (GetParam().format == "xmeml" ? "_shots.xml" : "_shots.fcpxml");
  std::string text = readFile(file);
  const std::size_t at = text.find(GetParam().from);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, GetParam().from.size(), GetParam().to);
  writeText(file, text);
  const ProgramResult rules =
      runProgram({"python3", formatsFile("timeline_rules.py"), GetParam().format, file,
                  std::to_string(GetParam().rows), "25"});
  EXPECT_EQ(rules.exitCode, 1);
  EXPECT_NE(rules.output.find(GetParam().complaint), std::string::npos) << rules.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TimelineRules,
    ::testing::Values(
        BrokenRuleCase{"a time off the grid", "fcpxml", "duration=\"8/5s\"", "duration=\"1601/1000s\"",
                       "not on the frame grid"},
        BrokenRuleCase{"a gap between clips", "fcpxml", "offset=\"14/5s\" start=\"14/5s\"",
                       "offset=\"71/25s\" start=\"14/5s\"", "not where the one before ends"},
        BrokenRuleCase{"a clip past its asset", "fcpxml", "start=\"14/5s\" duration=\"6/5s\"",
                       "start=\"3s\" duration=\"6/5s\"", "outside its asset"},
        BrokenRuleCase{"a transition past the clips it joins", "fcpxml", "offset=\"64/25s\" duration=\"12/25s\"",
                       "offset=\"64/25s\" duration=\"2s\"", "within the clips it joins"},
        BrokenRuleCase{"a rate of the wrong family", "xmeml", "<ntsc>FALSE</ntsc>", "<ntsc>TRUE</ntsc>",
                       "frames a second"},
        BrokenRuleCase{"an item whose two spans differ", "xmeml", "<out>30</out>", "<out>31</out>",
                       "spans differ"},
        BrokenRuleCase{"a transition that crosses no border", "xmeml", "<start>64</start>\n",
                       "<start>71</start>\n", "within the clips it joins"},
        BrokenRuleCase{"a clip fewer than the table has rows", "fcpxml", "", "", "3 clips for 4 rows", 4}),
    CaseName());

// ---------------------------------------------------------------- mlt

// The luma plane's digest of every frame ffmpeg decodes from the file, in order.
std::vector<std::string> lumaDigests(const std::string& path) {
  const ProgramResult run = runProgram({"ffmpeg", "-v", "error", "-i", "file:" + path, "-map", "0:v",
                                        "-fps_mode", "passthrough", "-vf", "extractplanes=y", "-f",
                                        "framemd5", "-"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  std::vector<std::string> digests;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    digests.push_back(line.substr(line.rfind(',') + 1));
  }
  return digests;
}

// What melt plays of the playlist, rendered to raw pictures.
std::vector<std::string> meltRendering(const std::string& playlist) {
  TempDir out;
  const std::string rendered = out.file("rendered.nut");
  const ProgramResult run = runProgram({"melt", "-quiet", playlist, "-consumer", "avformat:" + rendered,
                                        "vcodec=rawvideo", "pix_fmt=yuv420p", "an=1"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  return lumaDigests(rendered);
}

// Every frame of every row, in the table's order, from the source's frames.
std::vector<std::string> tableFrames(const std::vector<std::string>& source,
                                     const std::vector<std::vector<int>>& rows) {
  std::vector<std::string> frames;
  for (const std::vector<int>& row : rows) {
    for (int frame = row[0]; frame <= row[1]; ++frame) frames.push_back(source.at(frame - 1));
  }
  return frames;
}

struct MltCase {
  const char* what;
  std::string (*video)();
  std::string shots;
  std::string scenes;
  bool sceneExport;
  std::string profileRate;  // frame_rate_num="..." frame_rate_den="..."
};
void PrintTo(const MltCase& c, std::ostream* out) { *out << c.what; }

class MltPlaylist : public ::testing::TestWithParam<MltCase> {};

TEST_P(MltPlaylist, RendersTheTablesFramesExactly) {
  const MltCase& c = GetParam();
  ProjectFolder folder(c.video(), "clip.mkv", c.shots, c.scenes);
  std::vector<std::string> arguments = {folder.video, "mlt"};
  if (c.sceneExport) arguments.push_back("--scenes");
  ASSERT_EQ(runExport(arguments).exitCode, 0);
  const std::string playlist = folder.base + (c.sceneExport ? "_scenes.mlt" : "_shots.mlt");
  const ProgramResult wellFormed = runProgram({"xmllint", "--noout", playlist});
  EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.errors;
  const std::string text = readFile(playlist);
  EXPECT_NE(text.find(c.profileRate), std::string::npos) << text;
  EXPECT_NE(text.find("width=\"160\" height=\"96\""), std::string::npos) << text;
  EXPECT_NE(text.find("display_aspect_num=\"5\" display_aspect_den=\"3\""), std::string::npos) << text;
  const std::vector<std::vector<int>> rows =
      readIntRows(folder.base + (c.sceneExport ? "_scenes.txt" : "_shots.txt"), c.sceneExport ? 7 : 5);
  EXPECT_EQ(occurrences(text, "<entry "), rows.size());
  const std::vector<std::string> expected = tableFrames(lumaDigests(folder.video), rows);
  ASSERT_EQ(expected.size(), 100u);
  EXPECT_EQ(meltRendering(playlist), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Videos, MltPlaylist,
    ::testing::Values(MltCase{"25 fps shots", video25, kShots25, "", false,
                              "frame_rate_num=\"25\" frame_rate_den=\"1\""},
                      MltCase{"25 fps scenes", video25, kShots25, kScenes25, true,
                              "frame_rate_num=\"25\" frame_rate_den=\"1\""},
                      MltCase{"29.97 fps as an exact fraction", video2997, "1 45 5 10 15\n46 100 50 60 70\n",
                              "", false, "frame_rate_num=\"30000\" frame_rate_den=\"1001\""}),
    CaseName());

// A player converts every picture whose Y'CbCr standard differs from the
// profile's: the profile keeps the one the stream names, else the one an
// unnamed stream of that size is taken to be in.
struct ColourCase {
  const char* what;
  const char* picture;  // ffmpeg's size, and the standard the stream names
  const char* profile;  // the profile's colorspace attribute
};
void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.what; }

class MltColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(MltColours, RenderThePicturesUnconverted) {
  const ColourCase& c = GetParam();
  const std::string source = ffmpegMadeOnce(
      std::string("-v error -y -f lavfi -i testsrc2=s=") + c.picture + " -frames:v 6 -c:v ffv1 -pix_fmt yuv420p",
      "colours.mkv");
  ProjectFolder folder(source, "clip.mkv", "1 3 1 2 3\n4 6 4 5 6\n");
  ASSERT_EQ(runExport({folder.video, "mlt"}).exitCode, 0);
  const std::string playlist = folder.base + "_shots.mlt";
  EXPECT_NE(readFile(playlist).find(std::string("colorspace=\"") + c.profile + "\""), std::string::npos);
  EXPECT_EQ(meltRendering(playlist), lumaDigests(folder.video));
}

INSTANTIATE_TEST_SUITE_P(
    Standards, MltColours,
    ::testing::Values(ColourCase{"an unnamed HD picture is 709", "1280x720", "709"},
                      ColourCase{"an unnamed picture of 750000 pixels is 601", "1000x750", "601"},
                      ColourCase{"a small picture named 709", "160x96 -colorspace bt709", "709"},
                      ColourCase{"an HD picture named 601", "1280x720 -colorspace smpte170m", "601"}),
    CaseName());

// The frame check above must see a playlist in the wrong order and one that
// starts a shot a frame late: both are made from the good playlist here.
TEST(MltPlaylist, TheFrameCheckCatchesAReorderedPlaylistAndAnOffByOne) {
  ProjectFolder folder(video25(), "clip.mkv", kShots25);
  ASSERT_EQ(runExport({folder.video, "mlt"}).exitCode, 0);
  const std::string playlist = folder.base + "_shots.mlt";
  const std::string good = readFile(playlist);
  const std::vector<std::string> expected =
      tableFrames(lumaDigests(folder.video), readIntRows(folder.base + "_shots.txt", 5));
  ASSERT_EQ(meltRendering(playlist), expected);

  const std::string first = "in=\"0\" out=\"29\"";
  const std::string second = "in=\"30\" out=\"69\"";
  std::string reordered = good;
  reordered.replace(reordered.find(first), first.size(), "SECOND");
  reordered.replace(reordered.find(second), second.size(), first);
  reordered.replace(reordered.find("SECOND"), 6, second);
  writeText(playlist, reordered);
  EXPECT_NE(meltRendering(playlist), expected);

  std::string late = good;
  late.replace(late.find(second), second.size(), "in=\"31\" out=\"70\"");
  writeText(playlist, late);
  EXPECT_NE(meltRendering(playlist), expected);
}

// An editor built on MLT opens the playlist as its timeline, the scenes as
// markers on it where each starts.
TEST(MltPlaylist, IsAnEditableTimelineWithTheScenesMarked) {
  ProjectFolder folder(video25(), "clip.mkv", kShots25, kScenes25);
  ASSERT_EQ(runExport({folder.video, "mlt"}).exitCode, 0);
  TempDir scripts;
  writeText(scripts.file("marks.py"),
            "import sys, xml.etree.ElementTree as ET\n"
            "root = ET.parse(sys.argv[1]).getroot()\n"
            "tractor = root.find('tractor')\n"
            "print({p.get('name'): p.text for p in tractor.findall('property')}.get('shotcut'))\n"
            "for mark in tractor.find(\"properties[@name='shotcut:markers']\"):\n"
            "    fields = {p.get('name'): p.text for p in mark}\n"
            "    print(fields['text'], fields['start'], fields['end'])\n");
  const ProgramResult read = runProgram({"python3", scripts.file("marks.py"), folder.base + "_shots.mlt"});
  ASSERT_EQ(read.exitCode, 0) << read.errors;
  EXPECT_EQ(read.output, "1\nScene 1 0 0\nScene 2 70 70\n");
}

// melt holds a slow frame of a variable-rate video in its own way, but each
// shot must start on its first frame and last as long as it plays.
TEST(MltPlaylist, PlacesTheShotsOfAVariableRateVideoAtTheirRealTimes) {
  ProjectFolder folder(videoVariable(), "clip.mkv", "1 120 5 10 15\n121 220 130 150 200\n");
  ASSERT_EQ(runExport({folder.video, "mlt"}).exitCode, 0);
  const std::string text = readFile(folder.base + "_shots.mlt");
  EXPECT_NE(text.find("<entry producer=\"producer0\" in=\"0\" out=\"199\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<entry producer=\"producer0\" in=\"200\" out=\"299\">"), std::string::npos) << text;
  const std::vector<std::string> source = lumaDigests(folder.video);
  const std::vector<std::string> rendered = meltRendering(folder.base + "_shots.mlt");
  ASSERT_EQ(rendered.size(), 300u);
  EXPECT_EQ(rendered[0], source[0]);
  EXPECT_EQ(rendered[200], source[120]);
  EXPECT_EQ(rendered[299], source[219]);
}

// ---------------------------------------------------------------- hostile names

// Where each XML format carries the video's name and its location, as
// Python's own XML reader finds them in the file (`root` is its top
// element). A new XML format adds its row here.
struct XmlFormat {
  const char* format;
  const char* suffix;
  const char* nameQuery;     // the text that holds the name
  bool nameIsTitle;          // it holds the name's stem and " shots", not the whole name
  const char* locatorQuery;  // the text that says where the video lies
  bool locatorIsUrl;         // a file:// URL; otherwise the path itself
};

const XmlFormat kXmlFormats[] = {
    {"fcpxml", "_shots.fcpxml", "root.find('.//asset').get('name')", false,
     "root.find('.//media-rep').get('src')", true},
    {"xmeml", "_shots.xml", "root.find('.//file/name').text", false, "root.find('.//file/pathurl').text",
     true},
    {"mlt", "_shots.mlt", "root.get('title')", true,
     "[p.text for p in root.iter('property') if p.get('name') == 'resource'][0]", false},
};

struct HostileName {
  const char* what;
  std::string name;       // the video's file name
  std::string shown;      // the name as a reader gets it back
  bool exactInXml;        // XML can carry it byte for byte
};
void PrintTo(const HostileName& c, std::ostream* out) { *out << c.what; }

class HostileNames : public ::testing::TestWithParam<HostileName> {};

// Prints the hex of the name's text and of the path the locator leads to.
const char* const kReadBack =
    "import sys, urllib.parse, xml.etree.ElementTree as ET\n"
    "root = ET.parse(sys.argv[1]).getroot()\n"
    "name = eval(sys.argv[2])\n"
    "where = eval(sys.argv[3])\n"
    "if sys.argv[4] == 'url':\n"
    "    assert where.startswith('file:///'), where\n"
    "    assert all(c not in where for c in ' #?%&<>\"') or '%' in where, where\n"
    "    path = urllib.parse.unquote_to_bytes(where[len('file://'):])\n"
    "else:\n"
    "    path = where.encode('utf-8', 'surrogateescape')\n"
    "print(name.encode('utf-8').hex())\n"
    "print(path.hex())\n";

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

TEST_P(HostileNames, AreEscapedAndTheFileIsFoundByItsLocation) {
  const HostileName& c = GetParam();
  ProjectFolder folder(video25(), c.name, kShots25);
  TempDir scripts;
  writeText(scripts.file("read_back.py"), kReadBack);
  std::vector<std::string> arguments = {folder.video};
  for (const XmlFormat& format : kXmlFormats) arguments.push_back(format.format);
  const std::set<std::string> before = folderListing(folder.dir.path());
  ProgramResult run = runExport(arguments);
  if (!c.exactInXml) {
    // The player would open another file, or none: the set is refused whole.
    EXPECT_EQ(run.exitCode, kExitFailure);
    EXPECT_NE(run.errors.find("MLT XML cannot hold"), std::string::npos) << run.errors;
    EXPECT_EQ(folderListing(folder.dir.path()), before);
    arguments.erase(std::remove(arguments.begin(), arguments.end(), "mlt"), arguments.end());
    run = runExport(arguments);
  }
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string stem = c.shown.substr(0, c.shown.find('.'));
  for (const XmlFormat& format : kXmlFormats) {
    const std::string file = folder.base + format.suffix;
    if (!c.exactInXml && std::string(format.format) == "mlt") {
      EXPECT_FALSE(fileExists(file));
      continue;
    }
    SCOPED_TRACE(format.format);
    const ProgramResult wellFormed = runProgram({"xmllint", "--noout", file});
    EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.errors;
    const ProgramResult read = runProgram({"python3", scripts.file("read_back.py"), file, format.nameQuery,
                                           format.locatorQuery, format.locatorIsUrl ? "url" : "path"});
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output, hex(format.nameIsTitle ? stem + " shots" : c.shown) + "\n" +
                               hex(fs::absolute(folder.video).string()) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNames,
    ::testing::Values(
        HostileName{"markup and quotes", "a & <b> \"c\" 'd'.mkv", "a & <b> \"c\" 'd'.mkv", true},
        HostileName{"entity text stays text", "&amp; &#38; x.mkv", "&amp; &#38; x.mkv", true},
        HostileName{"tab line feed and carriage return", "one\ttwo\nthree\rfour.mkv",
                    "one\ttwo\nthree\rfour.mkv", true},
        HostileName{"URL characters and UTF-8", "caf\xc3\xa9 ]]> 100% #1 ?x=y.mkv",
                    "caf\xc3\xa9 ]]> 100% #1 ?x=y.mkv", true},
        HostileName{"other control characters", "bell\x07 escape\x1b.mkv",
                    "bell\xef\xbf\xbd escape\xef\xbf\xbd.mkv", false},
        HostileName{"a byte that is not UTF-8", "latin caf\xe9.mkv", "latin caf\xef\xbf\xbd.mkv", false},
        HostileName{"a noncharacter", "odd \xef\xbf\xbe.mkv", "odd \xef\xbf\xbd.mkv", false}),
    CaseName());

// ---------------------------------------------------------------- the transitions file

struct TransitionsFileCase {
  const char* what;
  std::string text;  // the whole file
  std::string complaint;
};
void PrintTo(const TransitionsFileCase& c, std::ostream* out) { *out << c.what; }

class TransitionsFile : public ::testing::TestWithParam<TransitionsFileCase> {};

TEST_P(TransitionsFile, ThatCannotBeReadIsSaidAndTheProjectsCarryCutsOnly) {
  // A good dissolve row after the fault: nothing of a faulty file is taken.
  ProjectFolder folder(video25(), "clip.mkv", kShots25);
  writeText(folder.base + "_transitions.csv",
            GetParam().text + "clip.mkv,gradual,65,76,1,gradual-change,0.5,0.9,0.1,confirmed\n");
  const ProgramResult run = runExport({folder.video, "fcpxml", "xmeml"});
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.errors.find(folder.base + "_transitions.csv: "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(GetParam().complaint), std::string::npos) << run.errors;
  EXPECT_EQ(readFile(folder.base + "_shots.fcpxml").find("<transition"), std::string::npos);
  EXPECT_EQ(readFile(folder.base + "_shots.xml").find("<transitionitem"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TransitionsFile,
    ::testing::Values(
        TransitionsFileCase{"no header", "clip.mkv,gradual,25,36,1,wipe,0.4,0.8,0.2,confirmed\n",
                            "not a transitions table"},
        TransitionsFileCase{"words for frames",
                            std::string(kTransitionsHeader) + "clip.mkv,gradual,x,36,1,wipe,0.4,0.8,0.2,c\n",
                            "row 2 has no frames"},
        TransitionsFileCase{"a window that runs backwards",
                            std::string(kTransitionsHeader) + "clip.mkv,gradual,36,25,1,wipe,0.4,0.8,0.2,c\n",
                            "row 2 has no frames"},
        TransitionsFileCase{"another video's table",
                            std::string(kTransitionsHeader) + "\"a,b\"\"c\",gradual,25,36,1,wipe,0.4,0.8,0.2,c\n",
                            "of another video"},
        TransitionsFileCase{"a border neither cut nor transition", std::string(kTransitionsHeader),
                            "no cut or transition after frame 30"}),
    CaseName());

// ---------------------------------------------------------------- transitions on the grid

struct GridTransitionCase {
  const char* what;
  std::vector<std::pair<int, int>> spans;   // first and last frame of each
  std::vector<ExportTransition> gradual;    // as the transitions file gives them
  std::vector<long long> expected;  // incoming item, start, duration of each; empty: none
};
void PrintTo(const GridTransitionCase& c, std::ostream* out) { *out << c.what; }

class TransitionPlacement : public ::testing::TestWithParam<GridTransitionCase> {};

TEST_P(TransitionPlacement, CentresOnTheBorderWithinBothItems) {
  ExportTable table;
  for (const auto& [first, last] : GetParam().spans) {
    table.items.push_back(ExportItem{static_cast<int>(table.items.size() + 1), first, last, {first}, 0});
  }
  table.transitions.found = true;
  table.transitions.gradual = GetParam().gradual;
  const ProjectGrid grid = projectGrid(table, constantRateTiming(25));
  std::vector<long long> placed;
  for (const ProjectTransition& t : grid.transitions) {
    placed.insert(placed.end(), {static_cast<long long>(t.incoming), t.recordStart, t.duration});
  }
  EXPECT_EQ(placed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TransitionPlacement,
    ::testing::Values(
        GridTransitionCase{"an even window is centred", {{1, 30}, {31, 70}}, {{30, 25, 36, false}}, {1, 24, 12}},
        GridTransitionCase{"an odd window gives the extra frame to the incoming item", {{1, 30}, {31, 70}},
                           {{30, 26, 36, true}}, {1, 25, 11}},
        GridTransitionCase{"no more than half of each item beside it", {{1, 30}, {31, 34}, {35, 60}},
                           {{30, 20, 45, false}}, {1, 17, 15}},
        GridTransitionCase{"transitions at neighbouring borders meet but never overlap",
                           {{1, 30}, {31, 40}, {41, 70}}, {{30, 21, 40, false}, {40, 31, 50, false}},
                           {1, 20, 15, 2, 35, 15}},
        GridTransitionCase{"items that do not meet get none", {{1, 30}, {35, 70}}, {{30, 25, 40, false}}, {}}),
    CaseName());

}  // namespace
