// shotscene._shotscene, the extension under the shotscene package:
// analyse(path) runs the analysis without the interpreter lock, on the
// library's own thread, while the calling thread waits and follows it; the
// package (shotscene/__init__.py) turns what it found into its Analysis.
// Paths come and go as bytes; the package converts them as os.fsencode does.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <shotscene/shotscene.h>

#include "frame_reader.h"
#include "python_follow.h"

namespace {

// floatColumns copies whole records as raw bytes, so padding or an added member would shift the
// columns. For a pair this holds a row to 5 * 4 = 20 bytes.
static_assert(sizeof(shotscene::PairScores) == 5 * sizeof(float), "a pair is five packed floats");
static_assert(sizeof(shotscene::CurvePoint) == 8 * sizeof(float), "a curve entry is eight packed floats");

// A NumPy structured array of float32 columns over packed records of floats.
template <class Record>
py::object floatColumns(const std::vector<Record>& rows, std::initializer_list<const char*> columns) {
  py::module_ numpy = py::module_::import("numpy");
  py::list fields;
  // NumPy packs these fields without gaps, so a row takes 4 bytes per name. That must equal
  // sizeof(Record), and the names must come in the order of the record's members: eight names for
  // a CurvePoint give 32 bytes. Nothing here checks a name against its member.
  for (const char* column : columns) fields.append(py::make_tuple(column, "<f4"));
  py::object array = numpy.attr("zeros")(rows.size(), numpy.attr("dtype")(fields));
  // An empty vector's data() may be null, which memcpy must not be given. The array of length zero
  // still carries its column names.
  if (!rows.empty()) {
    py::buffer_info buffer = py::buffer(array).request(true);
    std::memcpy(buffer.ptr, rows.data(), rows.size() * sizeof(Record));
  }
  return array;
}

py::object curveColumns(const std::vector<shotscene::CurvePoint>& curve) {
  return floatColumns(curve, {"smoothed_similarity", "slope", "minimum_depth", "left_bound", "right_bound",
                              "transition_score", "transition_start", "transition_end"});
}

// A negative value marks something not measured and becomes None, while zero is a real
// measurement: -1 gives None, 0 gives 0.0.
py::object measured(float value) { return value < 0 ? py::none() : py::object(py::float_(value)); }

py::list intList(const std::vector<int>& values) {
  py::list list;
  for (int value : values) list.append(value);
  return list;
}

// Goes through packagePart's cache, so only the first request for a name imports and looks it up.
py::object record(const char* name) { return packagePart("shotscene._records", name); }

py::object float64Array(const std::vector<double>& values) {
  py::object array = py::module_::import("numpy").attr("zeros")(values.size(), "<f8");
  // The element type "<f8" is eight bytes, the size of a double, so the values go over in one
  // copy. As in floatColumns, an empty vector is left out.
  if (!values.empty()) std::memcpy(py::buffer(array).request(true).ptr, values.data(), values.size() * sizeof(double));
  return array;
}

// When the frames are shown, as Analysis and VideoTiming both tell it, by the names of the package's Analysis.
template <class Timed>
void addFrameTimes(py::dict& found, const Timed& timed) {
  found["frame_times"] = float64Array(timed.frameTimes);
  found["nominal_rate_numerator"] = timed.nominalRateNumerator;
  found["nominal_rate_denominator"] = timed.nominalRateDenominator;
  // The text decides for both entries. Without it the frame number is None too, so a start at
  // frame 0 cannot be mistaken for a missing timecode.
  const bool timecode = !timed.startTimecode.empty();
  found["start_timecode"] = timecode ? py::object(py::str(timed.startTimecode)) : py::none();
  found["start_timecode_frames"] = timecode ? py::object(py::int_(timed.startTimecodeFrames)) : py::none();
}

// One analysis of the library, kept for writing its results and reading its frames.
struct PythonRun {
  shotscene::Analysis analysis;

  // Everything it found, by the names of the package's Analysis.
  py::dict findings() const {
    // Builds new Python objects at each call, with the interpreter lock held throughout. Whatever
    // Python then does to them leaves the analysis, which write and frames go on using, as it was.
    const shotscene::Analysis& a = analysis;
    const py::object shot = record("Shot");
    const py::object scene = record("Scene");
    const py::object candidate = record("Candidate");
    const py::object verdict = record("Verdict");
    py::list shots;
    for (const shotscene::Shot& s : a.shots) {
      // A shot hands over exactly three keyframes, taken by index, whereas a scene's tuple below
      // is as long as its list.
      shots.append(shot(s.firstFrame, s.lastFrame, py::make_tuple(s.keyframes[0], s.keyframes[1], s.keyframes[2])));
    }
    py::list scenes;
    for (const shotscene::Scene& s : a.scenes) scenes.append(scene(s.firstFrame, s.lastFrame, py::tuple(intList(s.keyframes))));
    py::list candidates;
    for (const shotscene::Candidate& c : a.candidates) {
      // The arguments are passed by position, so their order has to match what the package's
      // Candidate takes. The verdict crosses as its name and is turned into the package's Verdict,
      // and the two measures may be None.
      candidates.append(candidate(c.pair, c.firstFrame, c.lastFrame, c.score, verdict(shotscene::verdictName(c.verdict)),
                                  c.confirmed, measured(c.steadyShare), measured(c.endsLikeness), c.decision));
    }
    py::dict found;
    found["video_path"] = pathText(a.videoPath);
    found["frame_rate"] = a.frameRate;
    found["frame_rate_numerator"] = a.frameRateNumerator;
    found["frame_rate_denominator"] = a.frameRateDenominator;
    found["frame_count"] = a.frameCount;
    found["shots"] = shots;
    found["table_merges_last_shots"] = a.tableMergesLastShots;
    found["scenes"] = scenes;
    // The names pair with the five floats of a PairScores by position, so reordering either side
    // alone would mislabel the columns.
    found["pairs"] = floatColumns(a.pairs, {"hist_correlation", "hist_bhatt_similarity", "match_ratio_earlier",
                                            "match_ratio_later", "similarity"});
    found["curve"] = curveColumns(a.curve);
    found["candidate_curve"] = curveColumns(a.candidateCurve);
    found["cuts"] = intList(a.cuts);
    found["flashes"] = intList(a.flashes);
    found["candidates"] = candidates;
    found["shot_keyframes"] = a.shotKeyframes;
    found["scene_keyframes"] = a.sceneKeyframes;
    addFrameTimes(found, a);
    return found;
  }
};

}  // namespace

PYBIND11_MODULE(_shotscene, m) {
  m.doc() = "The extension the shotscene package is built on; use the package.";
  m.attr("__version__") = shotscene::version();

  m.def("base_path", [](const py::bytes& path) { return py::bytes(shotscene::basePath(std::string(path))); },
        py::arg("video_path"));

  // No constructor is bound, so Python gets a Run only from analyse.
  py::class_<PythonRun>(m, "Run", "One analysis of the library: its findings, its results and its frames.")
      .def("findings", &PythonRun::findings)
      .def(
          "write",
          [](const PythonRun& run, const py::bytes& base, bool reportPage, bool statistics, bool transitions,
             const py::object& progress, const py::object& cancel) {
            // The bytes are copied into a C++ string while the interpreter lock is held, because
            // the lambda below runs without it and must not touch Python objects.
            const std::string where(base);
            PythonFollow follow;
            follow.progress = progress;
            follow.cancel = cancel;
            followed(follow, [&](const shotscene::Monitor& monitor) {
              shotscene::write(run.analysis, where, {reportPage, statistics, transitions}, monitor);
              // followed keeps the call's result in a variable, which a void call could not fill.
              // The value itself is dropped.
              return 0;
            });
          },
          py::arg("base"), py::arg("report_page"), py::arg("statistics"), py::arg("transitions"), py::arg("progress"),
          py::arg("cancel"))
      .def(
          "frames",
          [](const PythonRun& run, std::vector<int> numbers, int width, int height) {
            // Each call opens a reader of its own, so several iterators over one Run advance
            // independently.
            return framesOfAnalysis(run.analysis, std::move(numbers), width, height);
          },
          py::arg("numbers"), py::arg("width"), py::arg("height"));

  m.def(
      "analyse",
      [](const py::bytes& path, bool shotKeyframes, bool sceneKeyframes, const py::object& progress,
         const py::object& cancel) {
        const std::string videoPath(path);
        // Lives on this stack frame until followed returns, since the monitor holds pointers into
        // it. Its progress and cancel are set beforehand, as follow may be called as soon as the
        // library starts.
        PythonFollow follow;
        follow.progress = progress;
        follow.cancel = cancel;
        // The finished analysis is moved into the Run, and an exception from followed leaves no
        // Run behind.
        return PythonRun{followed(follow, [&](const shotscene::Monitor& monitor) {
          return shotscene::analyse(videoPath, {shotKeyframes, sceneKeyframes}, monitor);
        })};
      },
      py::arg("path"), py::arg("shot_keyframes"), py::arg("scene_keyframes"), py::arg("progress"),
      py::arg("cancel"));

  m.def(
      "read_timing",
      [](const py::bytes& path, int frameCount) {
        const std::string videoPath(path);
        PythonFollow follow;
        // The monitor is not passed on here, so follow is not called. followed serves to release
        // the interpreter lock and to turn the library's failures into Python exceptions.
        const shotscene::VideoTiming timing =
            followed(follow, [&](const shotscene::Monitor&) { return shotscene::readTiming(videoPath, frameCount); });
        py::dict found;
        found["frame_rate"] = timing.frameRate;
        found["frame_rate_numerator"] = timing.frameRateNumerator;
        found["frame_rate_denominator"] = timing.frameRateDenominator;
        addFrameTimes(found, timing);
        return found;
      },
      py::arg("path"), py::arg("frame_count"));

  // Registers the class that framesOfAnalysis casts to. Without it, Run.frames would fail when
  // called.
  defineFrameReader(m);
}
