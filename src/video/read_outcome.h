#pragma once

namespace shotscene_internal {

// What one read of the video gives, before anyone knows whether a failed
// read is an unreadable frame slot inside the video or part of its end.
enum class ReadOutcome { picture, failed, ended };

}  // namespace shotscene_internal
