#include "app/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "output/time_text.h"

namespace shotscene_internal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstDrawAfter = std::chrono::milliseconds(100);
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);
// Back to the start of the line and clear it.
constexpr char kClear[] = "\r\033[K";

// Whether the line is on the terminal now, for a signal that ends the process.
std::atomic<bool> lineShown{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read inside a signal handler");

void writeToTerminal(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

// A longer line would wrap, and the carriage return would clear only its last part.
std::size_t terminalWidth() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

const char* phaseName(AnalysisPhase phase) {
  switch (phase) {
    case AnalysisPhase::starting:
      return "Opening the video";
    case AnalysisPhase::decoding:
      return "Reading frames";
    case AnalysisPhase::transitions:
      return "Checking transitions";
    case AnalysisPhase::scenes:
      return "Grouping scenes";
    case AnalysisPhase::images:
      return "Writing keyframe images";
    case AnalysisPhase::thumbnails:
      return "Making thumbnails";
  }
  return "";
}

}  // namespace

void clearProgressLineNow() {
  if (lineShown.load()) {
    const ssize_t written = ::write(STDERR_FILENO, kClear, sizeof kClear - 1);
    (void)written;
    lineShown.store(false);
  }
}

// Frames per second over the decode so far: steady enough to tell the time left.
std::string progressLineText(const AnalysisProgress& progress, double decodeSeconds, double phaseSeconds) {
  std::string text = phaseName(progress.phase);
  if (progress.phase == AnalysisPhase::images && progress.imageTotal > 0) {
    const long done = std::min(progress.imagesWritten, progress.imageTotal);
    const long total = progress.imageTotal;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ": %ld of %ld (%d%%)", done, total, static_cast<int>(100.0 * done / total));
    text += numbers;
    // The images lie along the one pass over the video: their pace tells the rest.
    if (done > 0 && done < total && phaseSeconds > 0.2) {
      text += ", " + durationText(phaseSeconds * (total - done) / done) + " left";
    }
    return text;
  }
  if (progress.phase != AnalysisPhase::decoding) {
    if (progress.phase != AnalysisPhase::starting) text += ", " + durationText(phaseSeconds);
    return text;
  }
  const long done = progress.framesDecoded;
  // The container's count is a guess: a decode that passes it has not ended.
  const long total = progress.frameTotal > done ? progress.frameTotal : 0;
  char numbers[160];
  const double rate = decodeSeconds > 0.2 ? done / decodeSeconds : 0;
  if (total > 0) {
    std::snprintf(numbers, sizeof numbers, ": %ld of %s%ld (%d%%)", done, progress.totalFinal ? "" : "~",
                  total, static_cast<int>(100.0 * done / total));
  } else {
    std::snprintf(numbers, sizeof numbers, ": %ld", done);
  }
  text += numbers;
  if (rate > 0) {
    std::snprintf(numbers, sizeof numbers, ", %.0f frames/s", rate);
    text += numbers;
    if (total > 0) text += ", " + durationText((total - done) / rate) + " left";
  }
  return text;
}

struct ProgressLine::Display {
  explicit Display(const RunProgress& p) : runProgress(p) {}
  const RunProgress& runProgress;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  bool shown = false;  // the line is on the terminal
  bool outputAtLineStart = true;
  std::thread reporter;

  // Sits in front of standard output's buffer: whatever is written there
  // first takes the progress line away.
  struct ClearingBuffer : std::streambuf {
    Display& display;
    std::streambuf* target;
    ClearingBuffer(Display& d, std::streambuf* t) : display(d), target(t) {}
    int overflow(int c) override {
      if (c == traits_type::eof()) return target->pubsync() == 0 ? 0 : traits_type::eof();
      const char ch = traits_type::to_char_type(c);
      return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
      std::lock_guard<std::mutex> guard(display.lock);
      display.clearLocked();
      if (count > 0) display.outputAtLineStart = text[count - 1] == '\n';
      return target->sputn(text, count);
    }
    int sync() override { return target->pubsync(); }
  };
  std::streambuf* originalOutput = nullptr;
  std::unique_ptr<ClearingBuffer> clearing;

  void clearLocked() {
    if (!shown) return;
    writeToTerminal(kClear);
    // Only once it is cleared: a signal before then clears it once more.
    lineShown.store(false);
    shown = false;
  }

  void report() {
    const Clock::time_point start = Clock::now();
    Clock::time_point decodeStart{};
    Clock::time_point phaseStart = start;
    AnalysisPhase lastPhase = AnalysisPhase::starting;
    std::string lastText;
    std::unique_lock<std::mutex> guard(lock);
    wake.wait_for(guard, kFirstDrawAfter, [&] { return stopping; });
    while (!stopping) {
      const AnalysisProgress progress = readRunProgress(runProgress);
      const Clock::time_point now = Clock::now();
      if (progress.phase != lastPhase) {
        if (progress.phase == AnalysisPhase::decoding) decodeStart = now;
        phaseStart = now;
        lastPhase = progress.phase;
      }
      const double decodeSeconds = std::chrono::duration<double>(now - decodeStart).count();
      const double phaseSeconds = std::chrono::duration<double>(now - phaseStart).count();
      std::string text = progressLineText(progress, decodeSeconds, phaseSeconds);
      const std::size_t width = terminalWidth();
      if (text.size() > width) text.resize(width);
      // Never in the middle of a line of standard output.
      if (outputAtLineStart && (!shown || text != lastText)) {
        // Before it shows: a signal from then on clears it.
        lineShown.store(true);
        writeToTerminal(kClear + text);
        shown = true;
        lastText = text;
      }
      wake.wait_for(guard, kRedrawEvery, [&] { return stopping; });
    }
    clearLocked();
  }
};

ProgressLine::ProgressLine(const RunProgress& progress) {
  if (!isatty(STDERR_FILENO)) return;
  display_ = std::make_unique<Display>(progress);
  display_->originalOutput = std::cout.rdbuf();
  display_->clearing = std::make_unique<Display::ClearingBuffer>(*display_, display_->originalOutput);
  std::cout.rdbuf(display_->clearing.get());
  display_->reporter = std::thread([d = display_.get()] { d->report(); });
}

ProgressLine::~ProgressLine() {
  if (!display_) return;
  {
    std::lock_guard<std::mutex> guard(display_->lock);
    display_->stopping = true;
  }
  display_->wake.notify_all();
  display_->reporter.join();
  std::cout.flush();
  std::cout.rdbuf(display_->originalOutput);
}

}  // namespace shotscene_internal
