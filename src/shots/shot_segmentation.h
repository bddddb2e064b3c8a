#pragma once
// The shot side of a run: video -> the final shot list, with what the decode
// kept of the frames' colours for the scene side. It writes nothing: the run
// stages the shot table, the shot timeline and the images with its other results.
#include <cstdint>
#include <string>
#include <vector>

#include "output/result_status.h"
#include "scenes/keyframe_signatures.h"
#include "shots/shot_record.h"
#include "video/video_probe.h"

struct AnalysisRecord;  // declared in shots/analysis_record.h

// The video's probe (video/video_probe.h) with its console line: false, after
// printing "Can not load video file", when it cannot be used (video.problem
// says why); otherwise prints "Shot segmentation analysis...".
bool probeShotVideo(const std::string& videoPath, VideoProbe& video);

struct ShotFindings {
  float frameRate = 0;
  int frameCount = 0;                   // frames the decode delivered
  std::vector<ShotRecord> shots;        // the final shot list
  std::vector<std::uint8_t> readable;   // one per decoded frame: could it be read
  bool keyframeUnreadable = false;      // with keyframe images: the frame of one cannot be read
  KeptColours colours;                  // the colours the decode kept, for the keyframe signatures
};

// 0 when the shots were found; kVideoUnusable (after printing "Can not load
// video file") when the video cannot be decoded after its probe.
// record, when given, receives the curve, cuts, flashes, candidates with
// their verdicts and the shots, for showing why each boundary is where it is.
int runShotSegmentation(const std::string& videoPath, const VideoProbe& video, bool shotKeyframes,
                        ShotFindings& findings, AnalysisRecord* record = nullptr);
