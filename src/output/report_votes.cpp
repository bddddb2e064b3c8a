#include "output/report_votes.h"

#include <algorithm>

#include "output/report_boundaries.h"
#include "output/report_text.h"

namespace shotscene_internal {

namespace {

bool voted(const SceneVotes& votes, const ShotBorderVote& border) {
  return votes.trialCount > 0 && border.sceneStarts >= 0;
}

// Trials that linked across a border: the ones that did not start a scene there.
int linkedAcross(const SceneVotes& votes, const ShotBorderVote& border) {
  return votes.trialCount - border.sceneStarts;
}

// A border lies only where fewer trials than these link across: the starts it needs, turned round.
int borderLinks(const SceneVotes& votes) { return votes.trialCount - votes.borderVotes; }
int strongBorderLinks(const SceneVotes& votes) { return votes.trialCount - votes.strongBorderVotes; }

// A limit as a share of the trials: "81%".
std::string limitText(const SceneVotes& votes, int limitTrials) {
  return thresholdText(100.0 * limitTrials / votes.trialCount) + "%";
}

// A share of the trials in percent, with as many decimals as it takes to tell it from either limit.
std::string shareText(const SceneVotes& votes, int trials) {
  const double percent = 100.0 * trials / votes.trialCount;
  for (int decimals = 0;; ++decimals) {
    const std::string text = decimalText(percent, decimals);
    bool clash = false;
    for (int limit : {borderLinks(votes), strongBorderLinks(votes)}) {
      clash = clash || (trials != limit && text == decimalText(100.0 * limit / votes.trialCount, decimals));
    }
    if (!clash || decimals == 6) return text + "%";
  }
}

// "< 81%", "≥ 71%", "≤ 81%": where the border's share of linking trials lies against a limit.
std::string relationTo(const SceneVotes& votes, const ShotBorderVote& border, int limit, bool orEqual = false) {
  const int linked = linkedAcross(votes, border);
  const char* relation = linked < limit ? "<" : linked == limit && orEqual ? "\u2264" : "\u2265";
  return std::string(relation) + " " + limitText(votes, limit);
}

// "75% < 81%": the border's share of linking trials against a limit.
std::string againstLimit(const SceneVotes& votes, const ShotBorderVote& border, int limit, bool orEqual = false) {
  return shareText(votes, linkedAcross(votes, border)) + " " + relationTo(votes, border, limit, orEqual);
}

// "75% of the trials linked across it".
std::string linkedShare(const SceneVotes& votes, std::size_t index) {
  const ShotBorderVote& border = votes.borders[index];
  if (!voted(votes, border)) return "no trial sees the last shot";
  return shareText(votes, linkedAcross(votes, border)) + " of the trials linked across it";
}

// Whether the border before `index` drew nearly enough for a border, or more: then one here needs the strong share.
bool afterDoubtful(const SceneVotes& votes, std::size_t index) {
  return index >= 1 && voted(votes, votes.borders[index - 1]) &&
         linkedAcross(votes, votes.borders[index - 1]) <= borderLinks(votes);
}

}  // namespace

std::string borderVoteFigure(const SceneVotes& votes, std::size_t index) {
  const ShotBorderVote& border = votes.borders[index];
  if (!voted(votes, border)) return "\u2013";
  return shareText(votes, linkedAcross(votes, border));
}

std::string borderVoteDecision(const SceneVotes& votes, std::size_t index) {
  const ShotBorderVote& border = votes.borders[index];
  const int limit = borderLinks(votes);
  const int strong = strongBorderLinks(votes);
  const std::string share = linkedShare(votes, index);
  // "the border before (80% < 81%)": one that drew nearly enough for a border, or more.
  const auto borderBefore = [&] {
    return "the border before (" + againstLimit(votes, votes.borders[index - 1], limit, true) + ")";
  };
  switch (border.decision) {
    case BorderDecision::border:
      if (afterDoubtful(votes, index)) {
        return "scene border: " + share + ", " + relationTo(votes, border, strong) + ", as a border after " +
               borderBefore() + " needs";
      }
      return "scene border: " + share + ", " + relationTo(votes, border, limit);
    case BorderDecision::linkedTooOften:
      return "same scene: " + share + ", " + relationTo(votes, border, limit);
    case BorderDecision::besideDoubtful:
      if (!afterDoubtful(votes, index)) break;
      return "same scene: " + share + ", " + relationTo(votes, border, limit) + " but " +
             relationTo(votes, border, strong) + ", and after " + borderBefore() + " a border needs < " +
             limitText(votes, strong);
    case BorderDecision::afterStrongPair:
      if (index < 2) break;
      return "same scene: " + share + ", " + relationTo(votes, border, limit) + ", but the two borders before drew " +
             againstLimit(votes, votes.borders[index - 1], strong) + " and " +
             againstLimit(votes, votes.borders[index - 2], limit) + ": no third border in a row";
    case BorderDecision::nearStart:
      return "same scene: " + share + ", but the first two shots always share a scene";
    case BorderDecision::nearEnd:
      return "same scene: " + share + (voted(votes, border) ? ", but" : ";") +
             " the last two shots always join the scene before them";
  }
  return "same scene: " + share;
}

std::string voteLane(const SceneVotes& votes, const StripScale& scale, int stripPixels, int top, int height) {
  if (votes.trialCount <= 0) return "";
  // A row of figures on top, the points below it: 0% at the bottom, all trials at the top.
  constexpr int kFigureRow = 10;
  const int plotTop = top + kFigureRow + 3;
  const int plotHeight = height - kFigureRow - 5;
  const auto yOf = [&](int linked) { return plotTop + plotHeight * (1.0 - double(linked) / votes.trialCount); };
  std::string lane = "<rect class=\"vote-zone\" x=\"0\" y=\"" + wholeText(top) + "\" width=\"100%\" height=\"" +
                     wholeText(height) + "\"/>\n";
  const std::string limitY = decimalText(yOf(borderLinks(votes)), 1);
  lane += "<line class=\"vote-limit\" x1=\"0\" x2=\"100%\" y1=\"" + limitY + "\" y2=\"" + limitY + "\"><title>" +
          "A scene border needs fewer than " + limitText(votes, borderLinks(votes)) +
          " of the trials linking across it</title></line>\n<text class=\"vote-limit-label\" x=\"0\" dx=\"3\" y=\"" +
          limitY + "\" dy=\"10\">scene border below " +
          limitText(votes, borderLinks(votes)) + "</text>\n";
  // The line through the points, in frames across and shares up, drawn the strip's width.
  std::string points;
  for (const ShotBorderVote& border : votes.borders) {
    if (!voted(votes, border)) continue;
    points += wholeText(border.firstFrame - 1) + "," +
              decimalText(1.0 - double(linkedAcross(votes, border)) / votes.trialCount, 4) + " ";
  }
  if (!points.empty()) {
    lane += "<svg x=\"0\" y=\"" + wholeText(plotTop) + "\" width=\"100%\" height=\"" + wholeText(plotHeight) +
            "\" viewBox=\"0 0 " + wholeText(scale.frameCount) + " 1\" preserveAspectRatio=\"none\" overflow=\"visible\">"
            "<polyline class=\"vote-line\" vector-effect=\"non-scaling-stroke\" points=\"" + points + "\"/></svg>\n";
  }
  double lastFigureEnd = -1e9;
  for (std::size_t b = 0; b < votes.borders.size(); ++b) {
    const ShotBorderVote& border = votes.borders[b];
    const std::string x = scale.at(border.firstFrame - 1);
    const bool isBorder = border.decision == BorderDecision::border;
    const std::string title = "<title>Shot border " + pairFrames(border.firstFrame - 2) + ": " +
                              escapeHtml(borderVoteDecision(votes, b)) + "</title>";
    if (voted(votes, border)) {
      lane += std::string("<circle class=\"vote ") + (isBorder ? "vote-border" : "vote-joined") +
              "\" data-shot-border=\"" + wholeText(border.firstFrame) + "\" cx=\"" + x + "\" cy=\"" +
              decimalText(yOf(linkedAcross(votes, border)), 1) + "\" r=\"3\">" + title + "</circle>\n";
    }
    // A figure where it fits beside the one before it.
    const std::string figure = borderVoteFigure(votes, b);
    const double centre = double(border.firstFrame - 1) / scale.frameCount * stripPixels;
    const double half = 3.0 * figure.size();
    if (centre - half < lastFigureEnd + 4) continue;
    lastFigureEnd = centre + half;
    lane += std::string("<text class=\"vote-figure") + (isBorder ? " vote-border" : "") + "\" data-shot-border=\"" +
            wholeText(border.firstFrame) + "\" x=\"" + x + "\" y=\"" + wholeText(top + kFigureRow) +
            "\" text-anchor=\"middle\">" + figure + title + "</text>\n";
  }
  return lane;
}

std::string voteRows(const SceneVotes& votes) {
  std::string rows;
  for (std::size_t b = 0; b < votes.borders.size(); ++b) {
    rows += boundaryRow("shot border", pairFrames(votes.borders[b].firstFrame - 2), borderVoteDecision(votes, b));
  }
  return rows;
}

}  // namespace shotscene_internal
