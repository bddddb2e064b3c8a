// The report page as a real browser builds it: headless Chromium opens the
// report of an edited video and the test reads back the DOM it built.
// ctest label browser
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "output/file_url.h"
#include "output/report_page.h"
#include "support/made_once.h"
#include "support/html_tags.h"
#include "support/test_support.h"

using namespace shotscene_internal;

namespace {

bool chromiumInstalled() { return runCommand("command -v chromium") == 0; }

// Headless, with a profile of its own so that runs at the same time do not
// share one; a root user needs the sandbox off.
std::string chromiumCommand(const TempDir& dir) {
  // Bounded, so that a browser that hangs fails the test instead of holding the suite.
  std::string command = "timeout 120 chromium --headless --disable-gpu --hide-scrollbars --no-first-run "
                        "--user-data-dir=" + shellQuote(dir.file("profile"));
  if (geteuid() == 0) command += " --no-sandbox";
  return command;
}

void encodeEditedVideo(const std::string& path) {
  const std::string size = "640x360";
  const std::string rate = "25";
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i testsrc2=s=" + size + ":r=" + rate + " -f lavfi -i mandelbrot=s=" + size +
      ":r=" + rate + " -f lavfi -i smptehdbars=s=" + size + ":r=" + rate + " -f lavfi -i testsrc2=s=" + size +
      ":r=" + rate +
      " -filter_complex '"
      "[0]trim=end_frame=90,setpts=PTS-STARTPTS,format=yuv420p[a];"
      "[1]trim=end_frame=70,setpts=PTS-STARTPTS,format=yuv420p[b];"
      "[2]trim=end_frame=110,setpts=PTS-STARTPTS,format=yuv420p,fade=t=out:start_frame=85:nb_frames=25[c];"
      "[3]trim=end_frame=80,setpts=PTS-STARTPTS,format=yuv420p,hue=h=180,fade=t=in:start_frame=0:nb_frames=25[d];"
      "[a][b][c][d]concat=n=4:v=1[v]' -map '[v]' -c:v libx264 -pix_fmt yuv420p " +
      shellQuote(path);
  ASSERT_EQ(runCommand(command), 0) << command;
}

// 350 frames at 25 frames/s: cuts after frames 90 and 160, a fade out to
// black over frames 246-270 and a fade in from black over 271-295. Made once
// per build tree by the ffmpeg there, then copied.
void writeEditedVideo(const std::string& path) {
  const std::string made = madeOnce("an edited H.264 video by " + programFingerprint("/usr/bin/ffmpeg"),
                                    [](const std::string& folder) { encodeEditedVideo(folder + "/edited.mp4"); });
  std::filesystem::copy_file(made + "/edited.mp4", path);
}

// The values of one attribute over the start tags that begin with `start`.
std::vector<int> attributeValues(const std::string& html, const std::string& start, const std::string& name) {
  std::vector<int> values;
  for (const std::string& tag : tagsStartingWith(html, start)) values.push_back(std::stoi(attributeOf(tag, name)));
  return values;
}

TEST(ReportInBrowser, ShowsCardsScenesAndMarksWithoutScriptErrors) {
  if (!chromiumInstalled()) {
    GTEST_SKIP() << "no chromium on PATH (scripts/setup.sh --tests installs Debian's chromium): the report page "
                    "is not opened in a browser";
  }
  TempDir dir;
  // A name that would inject markup if any of it reached the page unescaped.
  const std::string base = "<b>&\"'";
  const std::string video = dir.file(base + ".mp4");
  writeEditedVideo(video);
  const RunResult run = runShotsceneReport({video});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string pageUrl = "file://" + dir.path() + "/" + relativeFileUrl(base + "_report.html");
  const std::size_t shotRows = readIntRows(dir.file(base + "_shots.txt"), 5).size();
  const std::size_t sceneRows = readIntRows(dir.file(base + "_scenes.txt"), 7).size();

  const std::string dom =
      commandOutput(chromiumCommand(dir) + " --virtual-time-budget=3000 --dump-dom " + shellQuote(pageUrl));
  ASSERT_FALSE(dom.empty()) << "the browser gave no page";
  EXPECT_NE(dom.find("data-script=\"ran\""), std::string::npos) << "the page's script ran to its end";
  EXPECT_NE(dom.find("<h1>&lt;b&gt;&amp;\"'.mp4</h1>"), std::string::npos) << "the name shown as text";
  EXPECT_EQ(dom.find("<b>"), std::string::npos) << "no element made from the name";
  // The player found the video beside the page under its escaped, percent-encoded name.
  EXPECT_EQ(attributeOf(tagsStartingWith(dom, "<html")[0], "data-video"), "playable");
  // The page's error catcher writes every script error into this attribute.
  const std::size_t errors = dom.find("data-script-errors=\"");
  EXPECT_EQ(errors, std::string::npos) << "script errors: " << dom.substr(errors == std::string::npos ? 0 : errors, 200);

  // Counted by the page's script in the DOM the browser built.
  const std::vector<std::string> root = tagsStartingWith(dom, "<html");
  ASSERT_EQ(root.size(), 1u);
  unsigned cardsBuilt = 0, scenesBuilt = 0, marksBuilt = 0;
  ASSERT_EQ(std::sscanf(attributeOf(root[0], "data-built").c_str(), "%u cards, %u scenes, %u marks", &cardsBuilt,
                        &scenesBuilt, &marksBuilt),
            3);
  EXPECT_EQ(cardsBuilt, shotRows);
  EXPECT_EQ(scenesBuilt, sceneRows);
  EXPECT_GE(marksBuilt, 3u) << "two cuts and the fade at least";

  EXPECT_EQ(attributeValues(dom, "<a class=\"card\"", "data-shot").size(), shotRows);
  EXPECT_EQ(attributeValues(dom, "<section class=\"scene\"", "data-scene").size(), sceneRows);

  // The two cuts at their pairs (a cut after frame L is pair L - 1), and the
  // fade as a confirmed gradual transition around the black frame.
  const std::vector<int> cuts = attributeValues(dom, "<line class=\"mark cut\"", "data-pair");
  EXPECT_NE(std::find(cuts.begin(), cuts.end(), 89), cuts.end());
  EXPECT_NE(std::find(cuts.begin(), cuts.end(), 159), cuts.end());
  const std::vector<int> graduals = attributeValues(dom, "<rect class=\"mark gradual\"", "data-pair");
  EXPECT_TRUE(std::any_of(graduals.begin(), graduals.end(), [](int pair) { return pair >= 250 && pair <= 290; }))
      << "the fade is shown as a confirmed transition";
  // The scene vote at every shot border a trial sees (all but the last), with the share that makes a border.
  EXPECT_EQ(tagsStartingWith(dom, "<circle class=\"vote ").size(), shotRows - 2);
  EXPECT_EQ(tagsStartingWith(dom, "<line class=\"vote-limit\"").size(), 1u);
  // Every card shows its picture: a JPEG made from the video.
  const std::string jpeg = "<img src=\"data:image/jpeg;base64,/9j/";
  std::size_t pictured = 0;
  for (std::size_t at = dom.find("<a class=\"card\""); at != std::string::npos;
       at = dom.find("<a class=\"card\"", at + 1)) {
    const std::size_t picture = dom.find('>', at) + 1;
    if (dom.compare(picture, jpeg.size(), jpeg) == 0) ++pictured;
  }
  EXPECT_EQ(pictured, shotRows);

  // A picture a person can look at, kept in the test's build folder.
  const std::string screenshot = std::filesystem::absolute("report_browser.png").string();
  std::filesystem::remove(screenshot);
  ASSERT_EQ(runCommand(chromiumCommand(dir) + " --window-size=1280,1000 --screenshot=" + shellQuote(screenshot) +
                       " " + shellQuote(pageUrl)),
            0);
  ASSERT_TRUE(fileExists(screenshot));
  EXPECT_EQ(readFile(screenshot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_GT(std::filesystem::file_size(screenshot), 20000u) << "more than a blank page";
  std::cout << "Screenshot of the report: " << screenshot << std::endl;
}

}  // namespace
