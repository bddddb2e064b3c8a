#pragma once

namespace shotscene_internal {

// The report page's own style sheet and scripts, written into the page as
// they are: the page loads nothing from anywhere else.

// The style sheet, for a <style> element.
extern const char kReportStyle[];

// Records any script error into the page itself, where a browser's DOM dump
// shows it; the first script of the page, before anything else runs.
extern const char kReportErrorCatcher[];

// Plays the video from a clicked card or block, follows the playing shot, and
// notes on the page what the browser built.
extern const char kReportScript[];

}  // namespace shotscene_internal
