#pragma once

namespace shotscene_internal {

// How a run spreads over the cores it may use: the one place that sizes every
// pool of threads, so that a run pinned to a share of the machine keeps to
// it and no step competes with another for the same cores. Thread priorities
// are left alone: the decoder goes first by having the workers wait for it.
struct ThreadBudget {
  int cores = 1;           // the cores this process may use
  int decoderThreads = 1;  // the codec's own threads in the forward decode
  int frameWorkers = 2;    // reduce and measure frames, beside the decoder and the in-order stage
  int checkThreads = 2;    // the transition check's parallel region
  int passWorkers = 1;     // convert and work on the frames of a pass at chosen positions
  int besideDecode = 1;    // read keyframes again while the forward decode goes on
  int afterDecode = 2;     // and once it has ended, each with its decoder's own threads:
  int afterDecodeCodecThreads = 1;
  int openCvThreads = 0;   // OpenCV's own parallel loops: 0, each call on the thread that makes it
};

ThreadBudget threadBudget(int cores);

// A budget's pool for a video of about so many frames (the container's
// count; 0 or less when unknown): a short clip does not start threads it
// cannot keep busy, each of which costs its start and its memory.
int threadsForFrames(int threads, double frames);

// The budget for the cores this process may use now (usableCores).
ThreadBudget runThreadBudget();

// Called first on every thread that runs OpenCV's image functions: OpenCV
// decides per thread whether to hand them to OpenCL, and on first asking
// looks for an OpenCL library in some forty places; the analysis never uses
// OpenCL, so it is switched off before anything asks.
void prepareAnalysisThread();

}  // namespace shotscene_internal
