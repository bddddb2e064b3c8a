#pragma once
// How far the analysis of the current video has come, for whoever shows it
// (the progress line of a run on a terminal). Noting is one relaxed store:
// it costs nothing measurable when nobody reads.
enum class AnalysisPhase { starting, decoding, transitions, scenes, images };

struct AnalysisProgress {
  AnalysisPhase phase = AnalysisPhase::starting;
  long framesDecoded = 0;
  long frameTotal = 0;      // 0: not known
  bool totalFinal = false;  // false: the container's count, only an estimate
  long imagesWritten = 0;   // keyframe images done (written or found unreadable)
  long imageTotal = 0;      // keyframe images the run writes
};

void noteAnalysisPhase(AnalysisPhase phase);
// The container's frame count: the total until the decode knows better.
void noteFrameEstimate(long frames);
void noteFramesDecoded(long frames);
// The decode has ended: the frames it delivered are the total.
void noteFrameTotal(long frames);
void noteImagesWritten(long done, long total);

AnalysisProgress readAnalysisProgress();
