#include "output/report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/file_url.h"
#include "output/replace_file.h"
#include "output/time_text.h"

namespace {

// The strip's rows, in pixels from its top.
constexpr int kBandTop = 4;
constexpr int kBandHeight = 16;
constexpr int kBlockTop = 24;
constexpr int kBlockHeight = 26;
constexpr int kCurveTop = 56;
constexpr int kCurveHeight = 84;
constexpr int kAxisTop = 144;
constexpr int kRejectedOffset = 2;
constexpr int kRejectedHeight = 9;
// A strip too narrow for this many pixels per shot grows past the page's
// width and scrolls sideways, so that a film of thousands of shots still
// shows each one; the axis then gets a label per so many pixels.
constexpr int kMinShotPixels = 8;
constexpr int kFittingStripPixels = 1200;
constexpr int kAxisLabelPixels = 120;

// The pixels a label needs on the strip: a band or block narrower goes without.
double labelPixels(const std::string& label) { return 8 + 7.0 * label.size(); }

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string whole(long long value) { return std::to_string(value); }

// "1 shot", "2 shots".
std::string counted(long long count, const std::string& thing, const char* plural = "s") {
  return whole(count) + " " + thing + (count == 1 ? "" : plural);
}

// A frame rate as a person writes it: 25, 29.97.
std::string rateText(double rate) {
  std::string text = fixed(rate, 3);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

struct Scale {
  int frameCount = 1;
  float frameRate = 25;
  // Percent of the strip's width where a frame count from the start lies.
  std::string at(double frames) const { return fixed(100.0 * frames / frameCount, 3) + "%"; }
  std::string width(double frames) const { return fixed(100.0 * std::max(0.0, frames) / frameCount, 3) + "%"; }
  double seconds(double frames) const { return frames / frameRate; }
};

struct VerdictText {
  const char* name;    // data-verdict
  const char* words;   // what a person reads
  bool confirmed;      // the candidate stays a transition
};

VerdictText verdictText(TransitionVerdict verdict) {
  switch (verdict) {
    case TransitionVerdict::kGradualChange: return {"gradual-change", "confirmed: steady brightness change", true};
    case TransitionVerdict::kWipe: return {"wipe", "confirmed: a line sweeps across", true};
    case TransitionVerdict::kEndsUnreadable: return {"ends-unreadable", "kept: an end frame cannot be read", true};
    case TransitionVerdict::kNoSteadyChange: return {"no-steady-change", "rejected: no steady change", false};
    case TransitionVerdict::kNoSweepingLine: return {"no-sweeping-line", "rejected: no sweeping line", false};
    case TransitionVerdict::kAlikeEnds: return {"alike-ends", "rejected: the two ends are alike", false};
    case TransitionVerdict::kBesideAbruptCut: return {"beside-abrupt-cut", "rejected: beside an abrupt cut", false};
    default: return {"", "", false};
  }
}

// A gradual candidate as the check left it: the window shown is the checked
// one for a confirmed candidate, the one found on the curve otherwise.
struct Candidate {
  int pair;
  float start;
  float end;
  VerdictText verdict;
};

std::vector<Candidate> candidatesOf(const AnalysisRecord& analysis) {
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < analysis.verdicts.size() && i < analysis.candidateCurve.size(); ++i) {
    const VerdictText verdict = verdictText(analysis.verdicts[i]);
    if (verdict.name[0] == '\0') continue;
    const bool checkedWindow = verdict.confirmed && i < analysis.checkedCurve.size();
    const CurvePoint& point = checkedWindow ? analysis.checkedCurve[i] : analysis.candidateCurve[i];
    candidates.push_back({static_cast<int>(i), point.transitionStart, point.transitionEnd, verdict});
  }
  return candidates;
}

// Pair i joins frames i + 1 and i + 2 (1-based); a window from curve entry
// start to end spans frames start + 1 to end + 2.
std::string windowFrames(const Candidate& c) {
  return whole(std::lround(c.start) + 1) + "\u2013" + whole(std::lround(c.end) + 2);
}

const char kStyle[] = R"(
:root{--ink:#1d232b;--muted:#5b6673;--line:#d5dae0;--paper:#f4f6f8;--card:#fff;--cut:#d1342f;--grad:#1f9d55;--rej:#e07b00;--flash:#7b3fc4;--blockA:#4a6fa5;--blockB:#7f9cc7;--bandA:#26405f;--bandB:#55718f}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 "DejaVu Sans",system-ui,sans-serif;color:var(--ink);background:var(--paper)}
header{padding:14px 20px 6px}
h1{margin:0;font-size:20px;word-break:break-all}
.summary{margin:4px 0 0;color:var(--muted)}
#overview{position:sticky;top:0;z-index:2;background:var(--paper);padding:6px 20px 8px;border-bottom:1px solid var(--line)}
.strip-scroll{overflow-x:auto;padding-bottom:2px}
svg.strip{display:block;width:100%;height:164px;background:var(--card);border:1px solid var(--line);border-radius:4px}
.band{cursor:pointer}.bandA{fill:var(--bandA)}.bandB{fill:var(--bandB)}
.band-label{fill:#fff;font-size:11px;pointer-events:none}
.block{stroke:#fff;stroke-width:1;cursor:pointer}.blockA{fill:var(--blockA)}.blockB{fill:var(--blockB)}
.block.current{fill:#f2c14e}
.block-label{fill:#fff;font-size:10px;pointer-events:none}
.zone{fill:#f9fafb}
.curve-fill{fill:#cfd8e3}.curve{fill:none;stroke:#34495e;stroke-width:1.2px}
.cut{stroke:var(--cut);stroke-width:2px}
.gradual{fill:var(--grad);fill-opacity:.28;stroke:var(--grad);stroke-width:1.5px}
.rejected{fill:var(--rej);fill-opacity:.55;stroke:var(--rej);stroke-width:1px}
.flash{fill:var(--flash);stroke:#fff;stroke-width:1px}
.tick{stroke:#9aa5b1;stroke-width:1px}.tick-label{fill:var(--muted);font-size:10px}
.legend{display:flex;flex-wrap:wrap;gap:4px 16px;margin:6px 0 0;padding:0;list-style:none;color:var(--muted);font-size:12px}
.legend i{display:inline-block;width:14px;height:10px;margin-right:5px;vertical-align:-1px;border-radius:2px}
.sw-band{background:var(--bandA)}.sw-curve{background:#cfd8e3;border-top:2px solid #34495e}.sw-block{background:var(--blockA)}.sw-cut{background:var(--cut);width:3px!important}
.sw-grad{background:rgba(31,157,85,.35);border:1.5px solid var(--grad)}.sw-rej{background:rgba(224,123,0,.6);height:5px!important;vertical-align:2px!important}
.sw-flash{background:var(--flash);border-radius:50%!important;width:10px!important}
main{padding:4px 20px 40px}
.scene{content-visibility:auto;contain-intrinsic-size:auto 420px;background:var(--card);border:1px solid var(--line);border-radius:6px;margin:14px 0;padding:10px 14px 14px}
.scene h2{margin:0 0 8px;font-size:16px}
.scene .meta{font-weight:normal;color:var(--muted);font-size:13px;margin-left:8px}
.caption{color:var(--muted);font-size:11px;text-transform:uppercase;letter-spacing:.05em;margin:2px 0 4px}
.scene-keyframes{display:flex;gap:6px;flex-wrap:wrap;margin-bottom:10px}
.scene-keyframes img{width:120px;height:68px;object-fit:contain;background:#000;border-radius:3px;display:block}
.cards{display:flex;flex-wrap:wrap;gap:10px}
.card{display:block;width:172px;padding:6px;border:1px solid var(--line);border-radius:5px;background:#fbfcfd;color:inherit;text-decoration:none;cursor:pointer}
.card:hover,.card.current{border-color:#f2a900;box-shadow:0 0 0 2px #f2c14e}
.card img,.nothumb{display:block;width:160px;height:90px;object-fit:contain;border-radius:3px;background:#000}
.nothumb{background:#ccd3db}
.nothumb{height:90px;line-height:90px;text-align:center;color:var(--muted);font-size:12px}
.card strong{display:block;margin-top:4px}
.card span{display:block;color:var(--muted);font-size:12px}
details{margin:14px 0}summary{cursor:pointer;color:var(--muted)}
table{border-collapse:collapse;margin-top:6px;font-size:12px;background:var(--card)}
td,th{border:1px solid var(--line);padding:2px 8px;text-align:left}
#player-box{position:fixed;right:16px;bottom:16px;z-index:3;width:300px;background:#000;border-radius:6px;box-shadow:0 4px 18px rgba(0,0,0,.35);padding:4px}
#player-box video{display:block;width:100%}
#player-close{position:absolute;top:-10px;right:-10px;width:24px;height:24px;border:0;border-radius:50%;background:#fff;color:var(--ink);font-size:16px;line-height:24px;cursor:pointer;box-shadow:0 1px 4px rgba(0,0,0,.4)}
#player-note{margin:4px 0 0;color:var(--muted);font-size:12px}
)";

// Records any script error into the page itself, where a browser's DOM dump
// shows it; set before anything else runs.
const char kErrorCatcher[] =
    "window.onerror=function(m){var e=document.documentElement;"
    "e.setAttribute('data-script-errors',(e.getAttribute('data-script-errors')||'')+m+'; ');};";

const char kScript[] = R"(
(function(){
var root=document.documentElement,box=document.getElementById('player-box'),player=document.getElementById('player'),note=document.getElementById('player-note');
var playable=false,cards={},blocks={},starts=[],current=null;
Array.prototype.forEach.call(document.querySelectorAll('.card'),function(c){cards[c.getAttribute('data-shot')]=c;starts.push([parseFloat(c.getAttribute('data-start')),c.getAttribute('data-shot')]);});
Array.prototype.forEach.call(document.querySelectorAll('.block'),function(b){blocks[b.getAttribute('data-shot')]=b;});
function mark(shot){if(shot===current)return;[cards[current],blocks[current]].forEach(function(e){if(e)e.classList.remove('current');});current=shot;[cards[shot],blocks[shot]].forEach(function(e){if(e)e.classList.add('current');});}
function shotAt(t){var lo=0,hi=starts.length-1;if(hi<0)return null;while(lo<hi){var mid=(lo+hi+1)>>1;if(starts[mid][0]<=t+1e-3)lo=mid;else hi=mid-1;}return starts[lo][1];}
if(player){
player.addEventListener('loadedmetadata',function(){playable=true;root.setAttribute('data-video','playable');note.textContent='Click a shot card or a block of the strip to play the video from there.';});
player.addEventListener('error',function(){box.hidden=true;root.setAttribute('data-video','unplayable');note.textContent='The video beside this page cannot be played here; everything else is in the page.';});
document.getElementById('player-close').addEventListener('click',function(){player.pause();box.hidden=true;});
player.addEventListener('timeupdate',function(){var s=shotAt(player.currentTime);if(s)mark(s);});
}
document.addEventListener('click',function(e){
var el=e.target.closest?e.target.closest('[data-start]'):null;if(!el)return;e.preventDefault();
var shot=el.getAttribute('data-shot'),scene=el.getAttribute('data-scene');
if(shot){mark(shot);if(el.classList.contains('block')&&cards[shot])cards[shot].scrollIntoView({block:'center'});else if(blocks[shot])blocks[shot].scrollIntoView({block:'nearest',inline:'center'});}
else if(scene){var s=document.getElementById('scene-'+scene);if(s)s.scrollIntoView();}
if(playable){box.hidden=false;player.currentTime=parseFloat(el.getAttribute('data-start'));var p=player.play();if(p&&p.catch)p.catch(function(){});}
});
// What the browser built, for whoever checks the page without looking at it.
root.setAttribute('data-built',document.querySelectorAll('.card').length+' cards, '+document.querySelectorAll('section.scene').length+' scenes, '+document.querySelectorAll('.mark').length+' marks');
root.setAttribute('data-script','ran');
})();
)";

void appendCurve(std::string& page, const std::vector<CurvePoint>& curve, const Scale& scale, int stripPixels) {
  if (curve.empty()) return;
  // Entry i sits at the boundary after frame i + 1 (1-based), height by its
  // similarity. One point per pixel of the strip at most, each the lowest of
  // its stretch, so that every dip stays visible.
  std::vector<std::pair<std::size_t, float>> points;
  const std::size_t buckets = std::min(curve.size(), static_cast<std::size_t>(stripPixels));
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t first = b * curve.size() / buckets;
    const std::size_t last = (b + 1) * curve.size() / buckets;
    std::size_t lowest = first;
    for (std::size_t i = first; i < last; ++i) {
      if (curve[i].smoothedSimilarity < curve[lowest].smoothedSimilarity) lowest = i;
    }
    points.push_back({lowest, std::clamp(curve[lowest].smoothedSimilarity, 0.0f, 1.0f)});
  }
  std::string line;
  for (const auto& point : points) {
    line += whole(static_cast<long long>(point.first) + 1) + "," + fixed(1.0 - point.second, 3) + " ";
  }
  const std::string box = "<svg x=\"0\" y=\"" + whole(kCurveTop) + "\" width=\"100%\" height=\"" +
                          whole(kCurveHeight) + "\" viewBox=\"0 0 " + whole(scale.frameCount) +
                          " 1\" preserveAspectRatio=\"none\">";
  page += box + "<polygon class=\"curve-fill\" points=\"" + whole(static_cast<long long>(points.front().first) + 1) +
          ",1 " + line + whole(static_cast<long long>(points.back().first) + 1) + ",1\"/>";
  page += "<polyline class=\"curve\" vector-effect=\"non-scaling-stroke\" points=\"" + line + "\"/></svg>\n";
}

void appendMarks(std::string& page, const AnalysisRecord& analysis, const std::vector<Candidate>& candidates,
                 const Scale& scale) {
  const std::string top = whole(kCurveTop);
  const std::string height = whole(kCurveHeight);
  for (const Candidate& c : candidates) {
    const double from = c.start + 1.0;
    const double to = std::max(c.end + 1.0, from + 0.5);
    // A rejected candidate is a thin bar along the top, so that it never hides
    // the curve or the boundaries that were kept.
    const bool kept = c.verdict.confirmed;
    page += std::string("<rect class=\"mark ") + (kept ? "gradual" : "rejected") +
            "\" data-pair=\"" + whole(c.pair) + "\" data-verdict=\"" + c.verdict.name + "\" x=\"" +
            scale.at(from) + "\" y=\"" + (kept ? top : whole(kCurveTop + kRejectedOffset)) + "\" width=\"" +
            scale.width(to - from) + "\" height=\"" + (kept ? height : whole(kRejectedHeight)) +
            "\"><title>Gradual candidate, frames " + windowFrames(c) + ": " + c.verdict.words + "</title></rect>\n";
  }
  // The last shot of the abrupt cuts ends the video, not at a cut.
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    const std::string x = scale.at(lastFrame);
    page += "<line class=\"mark cut\" data-pair=\"" + whole(lastFrame - 1) + "\" x1=\"" + x + "\" x2=\"" + x +
            "\" y1=\"" + top + "\" y2=\"" + whole(kCurveTop + kCurveHeight) + "\"><title>Abrupt cut after frame " +
            whole(lastFrame) + "</title></line>\n";
  }
  for (int position : analysis.isolatedFrames) {
    page += "<circle class=\"mark flash\" data-frame=\"" + whole(position) + "\" cx=\"" + scale.at(position + 0.5) +
            "\" cy=\"" + whole(kCurveTop + kCurveHeight - 8) + "\" r=\"4\"><title>Flash at frame " +
            whole(position + 1) + ": not a cut</title></circle>\n";
  }
}

void appendAxis(std::string& page, const Scale& scale, int stripPixels) {
  const int maxTicks = std::max(1, stripPixels / kAxisLabelPixels);
  const double length = scale.seconds(scale.frameCount);
  static const double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
  double step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  for (double candidate : kSteps) {
    if (length / candidate <= maxTicks) {
      step = candidate;
      break;
    }
  }
  for (int k = 0; k * step <= length + 1e-9; ++k) {
    const double seconds = k * step;
    const std::string x = scale.at(seconds * scale.frameRate);
    page += "<line class=\"tick\" x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + whole(kAxisTop) + "\" y2=\"" +
            whole(kAxisTop + 5) + "\"/><text class=\"tick-label\" x=\"" + x + "\" y=\"" + whole(kAxisTop + 16) +
            "\" text-anchor=\"" + (k == 0 ? "start" : seconds > 0.96 * length ? "end" : "middle") + "\">" +
            wholeClockText(seconds) + "</text>\n";
  }
}

std::string thumbnailImage(const Thumbnails& thumbnails, int keyframe, const std::string& alt) {
  auto found = thumbnails.find(keyframe - 1);
  if (found == thumbnails.end()) return "<div class=\"nothumb\">no picture</div>";
  return "<img src=\"data:image/jpeg;base64," + found->second + "\" alt=\"" + alt + "\">";
}

void appendCard(std::string& page, const ShotRecord& shot, int number, const Scale& scale,
                const Thumbnails& thumbnails) {
  const std::string n = whole(number);
  const int frames = shot.lastFrame - shot.firstFrame + 1;
  page += "<a class=\"card\" id=\"shot-" + n + "\" data-shot=\"" + n + "\" data-start=\"" +
          fixed(scale.seconds(shot.firstFrame - 1), 3) + "\" href=\"#shot-" + n + "\">" +
          thumbnailImage(thumbnails, shot.keyframe2, "Shot " + n) + "<strong>Shot " + n + "</strong><span>frames " +
          whole(shot.firstFrame) + "\u2013" + whole(shot.lastFrame) + "</span><span>" +
          hundredthsClockText(scale.seconds(shot.firstFrame - 1)) + " \u00b7 " + fixed(scale.seconds(frames), 1) +
          " s</span></a>\n";
}

void appendBoundaryTable(std::string& page, const AnalysisRecord& analysis,
                         const std::vector<Candidate>& candidates) {
  page += "<details><summary>Every boundary and candidate, with what decided it</summary><table>\n"
          "<tr><th>kind</th><th>frames</th><th>decision</th></tr>\n";
  for (std::size_t s = 0; s + 1 < analysis.abruptShots.size(); ++s) {
    const int lastFrame = analysis.abruptShots[s].lastFrame;
    page += "<tr><td>abrupt cut</td><td>" + whole(lastFrame) + " | " + whole(lastFrame + 1) +
            "</td><td>similarity dropped</td></tr>\n";
  }
  for (const Candidate& c : candidates) {
    page += std::string("<tr><td>gradual candidate</td><td>") + windowFrames(c) + "</td><td>" + c.verdict.words +
            "</td></tr>\n";
  }
  for (int position : analysis.isolatedFrames) {
    page += "<tr><td>flash</td><td>" + whole(position + 1) + "</td><td>taken for a flash: not a cut</td></tr>\n";
  }
  page += "</table></details>\n";
}

}  // namespace

std::string escapeHtml(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': safe += "&amp;"; break;
      case '<': safe += "&lt;"; break;
      case '>': safe += "&gt;"; break;
      case '"': safe += "&quot;"; break;
      case '\'': safe += "&#39;"; break;
      default: safe += c;
    }
  }
  return safe;
}


namespace {

void appendHeader(std::string& page, const ReportContent& content, const std::vector<Candidate>& candidates,
                  const Scale& scale) {
  const AnalysisRecord& analysis = content.analysis;
  const long long confirmed = std::count_if(candidates.begin(), candidates.end(),
                                            [](const Candidate& c) { return c.verdict.confirmed; });
  const std::size_t cuts = analysis.abruptShots.empty() ? 0 : analysis.abruptShots.size() - 1;
  const std::string name = escapeHtml(content.videoFileName);
  // Nothing may be loaded from anywhere: the pictures are inline, the video is the file beside the page.
  page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
          "media-src 'self' file:; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
          name + " \u2014 shots and scenes</title>\n<script>" + kErrorCatcher + "</script>\n<style>" + kStyle +
          "</style></head>\n<body>\n<header><h1>" + name + "</h1><p class=\"summary\">" +
          counted(analysis.frameCount, "frame") + " at " + rateText(scale.frameRate) + " frames/s (" +
          wholeClockText(scale.seconds(analysis.frameCount)) + ") \u00b7 " + counted(analysis.shots.size(), "shot") +
          " \u00b7 " + counted(content.scenes.size(), "scene") + " \u00b7 " + counted(cuts, "abrupt cut") +
          " \u00b7 " + counted(confirmed, "gradual transition") + " \u00b7 " +
          counted(candidates.size() - confirmed, "rejected candidate") + " \u00b7 " +
          counted(analysis.isolatedFrames.size(), "flash", "es") +
          "</p><p id=\"player-note\">Click a shot card or a block of the strip to play the video from there.</p>"
          "</header>\n";
}

// How a scene band or a shot block is drawn on the strip.
struct SpanLook {
  const char* kind;  // "band" or "block": the class, with A and B alternating
  const char* data;  // the attribute that numbers it: data-scene or data-shot
  const char* word;  // "Scene" or "Shot", for its title
  int top;
  int height;
};

// The span's rect, its title naming its frames; spans are numbered from 1.
void appendSpanRect(std::string& page, const Scale& scale, const SpanLook& look, std::size_t index,
                    int firstFrame, int lastFrame) {
  const std::string n = whole(index + 1);
  page += std::string("<rect class=\"") + look.kind + " " + look.kind + (index % 2 ? "B" : "A") + "\" data-" +
          look.data + "=\"" + n + "\" data-start=\"" + fixed(scale.seconds(firstFrame - 1), 3) + "\" x=\"" +
          scale.at(firstFrame - 1) + "\" y=\"" + whole(look.top) + "\" width=\"" +
          scale.width(lastFrame - firstFrame + 1) + "\" height=\"" + whole(look.height) + "\"><title>" + look.word +
          " " + n + ": frames " + whole(firstFrame) + "\u2013" + whole(lastFrame) + "</title></rect>\n";
}

// The scenes as bands over the shots as blocks, each labelled where its label fits.
void appendBandsAndBlocks(std::string& page, const ReportContent& content, const Scale& scale, int stripPixels) {
  const SpanLook band{"band", "scene", "Scene", kBandTop, kBandHeight};
  const SpanLook block{"block", "shot", "Shot", kBlockTop, kBlockHeight};
  for (std::size_t s = 0; s < content.scenes.size(); ++s) {
    const SceneRecord& scene = content.scenes[s];
    appendSpanRect(page, scale, band, s, scene.firstFrame, scene.lastFrame);
    const std::string n = whole(s + 1);
    const double bandPixels = double(scene.lastFrame - scene.firstFrame + 1) / scale.frameCount * stripPixels;
    const std::string label = bandPixels >= labelPixels("Scene " + n) ? "Scene " + n
                              : bandPixels >= labelPixels(n)         ? n
                                                                     : "";
    if (!label.empty()) {
      page += "<text class=\"band-label\" x=\"" + scale.at(scene.firstFrame - 1) + "\" dx=\"4\" y=\"" +
              whole(kBandTop + 12) + "\">" + label + "</text>\n";
    }
  }
  const std::vector<ShotRecord>& shots = content.analysis.shots;
  for (std::size_t s = 0; s < shots.size(); ++s) {
    const ShotRecord& shot = shots[s];
    appendSpanRect(page, scale, block, s, shot.firstFrame, shot.lastFrame);
    const std::string n = whole(s + 1);
    if (double(shot.lastFrame - shot.firstFrame + 1) / scale.frameCount * stripPixels >= labelPixels(n)) {
      page += "<text class=\"block-label\" dx=\"3\" x=\"" + scale.at(shot.firstFrame - 1) + "\" y=\"" +
              whole(kBlockTop + 17) + "\">" + n + "</text>\n";
    }
  }
}

void appendStrip(std::string& page, const ReportContent& content, const std::vector<Candidate>& candidates,
                 const Scale& scale) {
  const long long wantedPixels = static_cast<long long>(content.analysis.shots.size()) * kMinShotPixels;
  const int stripPixels = static_cast<int>(std::max<long long>(kFittingStripPixels, wantedPixels));
  page += "<section id=\"overview\"><div class=\"strip-scroll\"><svg class=\"strip\" role=\"img\" "
          "aria-label=\"Shots, scenes and similarity over time\"" +
          (wantedPixels > kFittingStripPixels ? " style=\"width:" + whole(stripPixels) + "px\"" : std::string()) +
          ">\n";
  appendBandsAndBlocks(page, content, scale, stripPixels);
  page += "<rect class=\"zone\" x=\"0\" y=\"" + whole(kCurveTop) + "\" width=\"100%\" height=\"" +
          whole(kCurveHeight) + "\"/>\n";
  appendCurve(page, content.analysis.checkedCurve, scale, stripPixels);
  appendMarks(page, content.analysis, candidates, scale);
  appendAxis(page, scale, stripPixels);
  page += "</svg></div>\n<ul class=\"legend\"><li><i class=\"sw-band\"></i>scenes</li>"
          "<li><i class=\"sw-block\"></i>shots</li>"
          "<li><i class=\"sw-curve\"></i>similarity of adjacent frames (smoothed)</li>"
          "<li><i class=\"sw-cut\"></i>abrupt cut</li><li><i class=\"sw-grad\"></i>gradual transition (confirmed)</li>"
          "<li><i class=\"sw-rej\"></i>gradual candidate rejected (hover for the test)</li>"
          "<li><i class=\"sw-flash\"></i>flash, not a cut</li></ul></section>\n";
}

// One section per scene: its frames, times and keyframes, then a card per shot in it.
void appendScenes(std::string& page, const ReportContent& content, const Scale& scale) {
  const std::vector<ShotRecord>& shots = content.analysis.shots;
  std::size_t nextShot = 0;
  for (std::size_t s = 0; s < content.scenes.size(); ++s) {
    const SceneRecord& scene = content.scenes[s];
    const std::string n = whole(s + 1);
    std::string cards;
    int shotCount = 0;
    for (; nextShot < shots.size() && shots[nextShot].firstFrame <= scene.lastFrame; ++nextShot, ++shotCount) {
      appendCard(cards, shots[nextShot], static_cast<int>(nextShot) + 1, scale, content.thumbnails);
    }
    page += "<section class=\"scene\" id=\"scene-" + n + "\" data-scene=\"" + n + "\"><h2>Scene " + n +
            "<span class=\"meta\">frames " + whole(scene.firstFrame) + "\u2013" + whole(scene.lastFrame) +
            " \u00b7 " + wholeClockText(scale.seconds(scene.firstFrame - 1)) + "\u2013" +
            wholeClockText(scale.seconds(scene.lastFrame)) + " \u00b7 " + counted(shotCount, "shot") +
            "</span></h2>\n<div class=\"caption\">representative keyframes</div><div class=\"scene-keyframes\">";
    for (int keyframe : {scene.keyframe1, scene.keyframe2, scene.keyframe3, scene.keyframe4, scene.keyframe5}) {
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
  Scale scale;
  scale.frameCount = std::max(1, content.analysis.frameCount);
  scale.frameRate = content.analysis.frameRate > 0 ? content.analysis.frameRate : 25;
  const std::vector<Candidate> candidates = candidatesOf(content.analysis);

  std::string page;
  page.reserve(16384 + content.analysis.shots.size() * 6144);
  appendHeader(page, content, candidates, scale);
  appendStrip(page, content, candidates, scale);
  page += "<main>\n";
  appendScenes(page, content, scale);
  appendBoundaryTable(page, content.analysis, candidates);
  page += "</main>\n<div id=\"player-box\" hidden><button id=\"player-close\" title=\"Close the player\">\u00d7"
          "</button><video id=\"player\" src=\"" +
          escapeHtml(relativeFileUrl(content.videoFileName)) + "\" controls preload=\"metadata\" playsinline></video>"
          "</div>\n<script>" + kScript + "</script>\n</body></html>\n";
  return page;
}

bool writeReportPage(const std::string& fileName, const std::string& page) {
  return replaceFile(fileName, page).empty();
}
