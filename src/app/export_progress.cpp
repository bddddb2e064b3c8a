/*
 * Draws progress on standard error as a line rewritten in place: a carriage return starts each
 * redraw, and the newline comes only when the line is over. Both functions return a callback to be
 * called as frames go. The split one keeps its state in a SplitLine; the copy one holds just its
 * total.
 */
#include "app/export_progress.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace shotscene_internal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

struct SplitLine {
  std::string label;
  std::size_t count = 0;
  Clock::time_point drawn{};

  void draw(const ExportItem& item, long long framesDone, bool now) {
    const Clock::time_point time = Clock::now();
    // 150 ms after the last draw a count is dropped, unless now is set, as for the first and last.
    if (!now && time - drawn < kRedrawEvery) return;
    drawn = time;
    // Both ends count: frames 120-260 make 260 - 120 + 1 = 141, widened first so that int cannot
    // overflow.
    std::fprintf(stderr, "\r%s %d/%zu (frames %d-%d): %lld/%lld frames", label.c_str(), item.number, count,
                 item.firstFrame, item.lastFrame, framesDone,
                 static_cast<long long>(item.lastFrame) - item.firstFrame + 1);
    std::fflush(stderr);
  }
  void end() {
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }
};

}  // namespace

SplitProgress splitProgressLine(const std::string& label, std::size_t count) {
  // Shared, so that copies of the returned callback keep one redraw time.
  auto line = std::make_shared<SplitLine>();
  line->label = label;
  line->count = count;
  return [line](const ExportItem& item, long long framesDone, SplitStep step) {
    switch (step) {
      case SplitStep::begins: line->draw(item, framesDone, true); break;
      case SplitStep::frames: line->draw(item, framesDone, false); break;
      case SplitStep::finished:
        line->draw(item, framesDone, true);
        line->end();
        break;
      // No redraw here: the last count drawn stays.
      case SplitStep::leaves: line->end(); break;
    }
  };
}

std::function<void(long long framesDone, bool ended)> copyProgressLine(long long frames) {
  return [frames](long long framesDone, bool ended) {
    if (ended) {
      std::fprintf(stderr, "\n");
    } else {
      std::fprintf(stderr, "\rCopying the video with its chapters: %lld/%lld frames", framesDone, frames);
    }
    std::fflush(stderr);
  };
}

}  // namespace shotscene_internal
