/*
 * Builds the HTML report as one string, from front to back. reportPage works out the time scale
 * and the candidate list once and hands them to the parts that need them, so the counts in the
 * header, the marks on the strip and the rows of the table agree. Pictures, style and scripts are
 * written into the page itself, while the video is linked. The video's name and address are
 * escaped where they enter the HTML.
 */
#include "output/report_page.h"

#include <algorithm>

#include "output/file_url.h"
#include "output/report_boundaries.h"
#include "output/report_strip.h"
#include "output/report_style.h"
#include "output/report_votes.h"
#include "output/time_text.h"

namespace shotscene_internal {

namespace {

// "1 shot", "2 shots".
std::string counted(long long count, const std::string& thing, const char* plural = "s") {
  // Every count but 1 takes the plural, so none reads as "0 shots"; the plural "es" gives "2
  // flashes".
  return wholeText(count) + " " + thing + (count == 1 ? "" : plural);
}

// A frame rate as a person writes it: 25, 29.97.
std::string rateText(double rate) {
  // The zeros go first and the point last: "25.000" shrinks to "25." and then to "25", while
  // "29.970" stops at "29.97".
  std::string text = decimalText(rate, 3);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Keyframes count from 1 and the map's keys from 0, so keyframe 1 is looked up as 0. A missing
// picture leaves a placeholder, so the page is still complete. The alt text is not escaped;
// callers pass fixed words and numbers.
std::string thumbnailImage(const Thumbnails& thumbnails, int keyframe, const std::string& alt) {
  auto found = thumbnails.find(keyframe - 1);
  if (found == thumbnails.end()) return "<div class=\"nothumb\">no picture</div>";
  return "<img src=\"data:image/jpeg;base64," + found->second + "\" alt=\"" + alt + "\">";
}

// Times are taken at frame edges, and frame f starts at edge f - 1: at 25 frames/s a shot of
// frames 26 to 50 starts at 1.000 s and lasts 1.0 s. data-start carries the plain seconds, the
// visible text the clock time.
void appendCard(std::string& page, const ShotRecord& shot, int number, const StripScale& scale,
                const Thumbnails& thumbnails) {
  const std::string n = wholeText(number);
  page += "<a class=\"card\" id=\"shot-" + n + "\" data-shot=\"" + n + "\" data-start=\"" +
          decimalText(scale.seconds(shot.firstFrame - 1), 3) + "\" href=\"#shot-" + n + "\">" +
          thumbnailImage(thumbnails, shot.keyframe2, "Shot " + n) + "<strong>Shot " + n + "</strong><span>frames " +
          wholeText(shot.firstFrame) + "\u2013" + wholeText(shot.lastFrame) + "</span><span>" +
          hundredthsClockText(scale.seconds(shot.firstFrame - 1)) + " \u00b7 " + decimalText(scale.spanSeconds(shot.firstFrame, shot.lastFrame), 1) +
          " s</span></a>\n";
}

void appendHeader(std::string& page, const ReportContent& content, const std::vector<Candidate>& candidates,
                  const StripScale& scale) {
  const AnalysisRecord& analysis = content.analysis;
  const long long confirmed = std::count_if(candidates.begin(), candidates.end(),
                                            [](const Candidate& c) { return c.verdict.confirmed; });
  // Shots are divided by one cut fewer than there are shots. The empty case is caught first,
  // because the unsigned size would wrap round to a huge count.
  const std::size_t cuts = analysis.abruptShots.empty() ? 0 : analysis.abruptShots.size() - 1;
  const std::string name = escapeHtml(content.videoFileName);
  // Nothing may be loaded from anywhere: the pictures are inline, the video is the file beside the page.
  page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
          "media-src 'self' file:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
          name + " \u2014 shots and scenes</title>\n<script>" + kReportErrorCatcher + "</script>\n<style>" +
          kReportStyle + "</style></head>\n<body>\n<header><h1>" + name + "</h1><p class=\"summary\">" +
          counted(analysis.frameCount, "frame") + " at " + rateText(scale.frameRate) + " frames/s (" +
          wholeClockText(scale.seconds(analysis.frameCount)) + ") \u00b7 " + counted(analysis.shots.size(), "shot") +
          " \u00b7 " + counted(content.scenes.size(), "scene") + " \u00b7 " + counted(cuts, "abrupt cut") +
          " \u00b7 " + counted(confirmed, "gradual transition") + " \u00b7 " +
          counted(candidates.size() - confirmed, "rejected candidate") + " \u00b7 " +
          counted(analysis.isolatedFrames.size(), "flash", "es") +
          "</p><p id=\"player-note\">Click a shot card or a block of the strip to play the video from there.</p>"
          "</header>\n";
}

// One section per scene: its frames, times and keyframes, then a card per shot in it.
void appendScenes(std::string& page, const ReportContent& content, const StripScale& scale) {
  const std::vector<ShotRecord>& shots = content.analysis.shots;
  // Runs on across the scenes, so that each shot gets one card. This relies on shots and scenes
  // both being in frame order. A shot goes to the scene it starts in: with scenes 1–100 and
  // 101–200, a shot of frames 41–120 lands in the first, since 41 ≤ 100, and is not repeated in
  // the second.
  std::size_t nextShot = 0;
  for (std::size_t s = 0; s < content.scenes.size(); ++s) {
    const SceneRecord& scene = content.scenes[s];
    const std::string n = wholeText(s + 1);
    // The cards are gathered aside, because the heading that comes before them needs the shot
    // count.
    std::string cards;
    int shotCount = 0;
    for (; nextShot < shots.size() && shots[nextShot].firstFrame <= scene.lastFrame; ++nextShot, ++shotCount) {
      appendCard(cards, shots[nextShot], static_cast<int>(nextShot) + 1, scale, content.thumbnails);
    }
    page += "<section class=\"scene\" id=\"scene-" + n + "\" data-scene=\"" + n + "\"><h2>Scene " + n +
            "<span class=\"meta\">frames " + wholeText(scene.firstFrame) + "\u2013" + wholeText(scene.lastFrame) +
            " \u00b7 " + wholeClockText(scale.seconds(scene.firstFrame - 1)) + "\u2013" +
            wholeClockText(scale.seconds(scene.lastFrame)) + " \u00b7 " + counted(shotCount, "shot") +
            "</span></h2>\n<div class=\"caption\">representative keyframes</div><div class=\"scene-keyframes\">";
    for (int keyframe : {scene.keyframe1, scene.keyframe2, scene.keyframe3, scene.keyframe4, scene.keyframe5}) {
      // A keyframe that is not positive is an unused slot and is left out, instead of showing as a
      // missing picture.
      if (keyframe > 0) page += thumbnailImage(content.thumbnails, keyframe, "Scene " + n + " keyframe");
    }
    page += "</div>\n<div class=\"caption\">shots</div><div class=\"cards\">\n" + cards + "</div></section>\n";
  }
  if (nextShot < shots.size()) {
    // Shots past the last scene (no scene table to read): still each shown.
    page += "<section class=\"loose\"><h2>Shots</h2><div class=\"cards\">\n";
    for (; nextShot < shots.size(); ++nextShot) {
      appendCard(page, shots[nextShot], static_cast<int>(nextShot) + 1, scale, content.thumbnails);
    }
    page += "</div></section>\n";
  }
}

}  // namespace

std::string reportPage(const ReportContent& content) {
  const StripScale scale = stripScale(content.analysis, content.frameEdgeSeconds);
  const std::vector<Candidate> candidates = candidatesOf(content.analysis);

  std::string page;
  // A rough size to spare the string most of its regrowing: 10 shots reserve 16384 + 61440 = 77824
  // bytes. A longer page still grows as needed.
  page.reserve(16384 + content.analysis.shots.size() * 6144);
  appendHeader(page, content, candidates, scale);
  page += overviewStrip(content.analysis, content.scenes, candidates, content.sceneVotes, scale);
  page += "<main>\n";
  appendScenes(page, content, scale);
  page += boundaryTable(content.analysis, candidates, voteRows(content.sceneVotes));
  // The player comes after the main part and starts hidden. The script stands last in the body, so
  // that the strip, the cards and the player already exist when it runs. Without a video path the
  // file name is linked, as for a video beside the page.
  page += "</main>\n<div id=\"player-box\" hidden><button id=\"player-close\" title=\"Close the player\">\u00d7"
          "</button><video id=\"player\" src=\"" +
          escapeHtml(content.videoPath.empty() ? relativeFileUrl(content.videoFileName)
                                               : relativePathUrl(content.videoPath)) +
          "\" controls preload=\"metadata\" playsinline></video>"
          "</div>\n<script>" + kReportScript + "</script>\n</body></html>\n";
  return page;
}

}  // namespace shotscene_internal
