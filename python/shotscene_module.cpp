// The Python module shotscene over libshotscene: analyse(path) runs the
// analysis without the interpreter lock, on the library's own thread, while
// the calling thread waits; there it calls the progress callback (at most ten
// times a second, and once at the end), looks for Ctrl-C and at the cancel
// event about ten times a second, and stops the run on either.
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <shotscene/shotscene.h>

namespace py = pybind11;

namespace {

using Clock = std::chrono::steady_clock;
// At or above this gap a report is told and below it skipped; PythonFollow::follow makes the
// comparison.
constexpr auto kTellAtMostEvery = std::chrono::milliseconds(100);

// floatColumns copies these records byte for byte into NumPy rows, so padding or an added member
// would shift every column after it. Five floats are 20 bytes a row.
static_assert(sizeof(shotscene::PairScores) == 5 * sizeof(float), "a pair is five packed floats");
static_assert(sizeof(shotscene::CurvePoint) == 8 * sizeof(float), "a curve entry is eight packed floats");

// The module's exception classes, made at import.
struct Errors {
  // These are owned references that are never released, so the classes stay valid for as long as
  // raiseError may need them.
  PyObject* error = nullptr;
  PyObject* videoUnusable = nullptr;
  PyObject* resultNotWritten = nullptr;
  PyObject* cancelled = nullptr;
};
// Filled once by the module's init function and read by followed when it translates a failure.
Errors errors;

// The module's named records (namedtuples), made at import.
struct Records {
  py::object shot, scene, candidate, progress;
};
Records& records() {
  static Records* made = new Records();  // lives as long as the interpreter: never destroyed without it
  return *made;
}

// The module argument makes each type name shotscene as its home. Pickling looks a record's class
// up there, which works because the init function also exports each type under the same name.
py::object namedRecord(const char* name, std::initializer_list<const char*> fields) {
  py::list names;
  for (const char* field : fields) names.append(field);
  return py::module_::import("collections").attr("namedtuple")(name, names, py::arg("module") = "shotscene");
}

// Needs the interpreter lock. It builds the exception instance itself, because subject and reason
// must be attached to the object before it is raised.
[[noreturn]] void raiseError(PyObject* type, const shotscene::Error& error) {
  py::object raised = py::reinterpret_borrow<py::object>(type)(py::str(error.what()));
  raised.attr("subject") = py::str(error.subject());
  raised.attr("reason") = py::str(error.reason());
  // error_already_set takes over the error that is pending in the interpreter, so the instance has
  // to be set before the throw. pybind11 hands it back to Python at the edge of the bound
  // function.
  PyErr_SetObject(type, raised.ptr());
  throw py::error_already_set();
}

const char* phaseName(shotscene::Phase phase) {
  switch (phase) {
    case shotscene::Phase::opening: return "opening";
    case shotscene::Phase::readingFrames: return "reading-frames";
    case shotscene::Phase::checkingTransitions: return "checking-transitions";
    case shotscene::Phase::groupingScenes: return "grouping-scenes";
    case shotscene::Phase::writingImages: return "writing-images";
    case shotscene::Phase::makingThumbnails: return "making-thumbnails";
    case shotscene::Phase::finished: return "finished";
  }
  // Reached only for a value that none of the cases names.
  return "";
}

// How one call is followed from Python: its callback, its cancel event, and
// what stopped it from this side. Touched only with the interpreter lock held.
struct PythonFollow {
  py::object progress;  // None or a callable taking a Progress
  py::object cancel;    // None or an object with is_set(), such as threading.Event
  // Atomic because the library is given its address through monitor() and runs while the
  // interpreter lock is released.
  std::atomic<bool> stop{false};
  // Holds references to Python objects, so it must be filled, copied and destroyed with the lock
  // held. The bound functions keep PythonFollow on their own stack, where that is so.
  std::optional<py::error_already_set> raised;  // KeyboardInterrupt, or what the callback raised
  // Empty until the first report is told, so that one never waits for the interval.
  std::optional<Clock::time_point> lastTold;

  // Called by the library through monitor.progress. Signals and the cancel event are looked at on
  // every call, before the time limit, so a skipped report does not delay a stop.
  void follow(const shotscene::Progress& p) {
    // followed gave the lock up for the run. It is taken for this one report and given back on
    // every way out, so other Python threads can run in between.
    py::gil_scoped_acquire gil;
    // The first exception is the one to keep, and no more Python code is run while the library
    // winds down.
    if (raised) return;
    try {
      // Ctrl-C: Python's handler raises KeyboardInterrupt here, on the main thread.
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      // A cancel sets stop but leaves raised empty. That is how followed tells it from an
      // interrupt and raises the module's Cancelled instead.
      if (!cancel.is_none() && py::bool_(cancel.attr("is_set")())) {
        stop.store(true);
        return;
      }
      if (progress.is_none()) return;
      const Clock::time_point now = Clock::now();
      const bool last = p.phase == shotscene::Phase::finished;
      // With reports at 0, 40, 99 and 100 ms, those at 0 and 100 are told and the two between are
      // dropped. The finished report passes whatever the time, so the callback sees the final
      // counts.
      if (!last && lastTold && now - *lastTold < kTellAtMostEvery) return;
      // Noted before the callback runs, so its own duration counts towards the interval: after a
      // callback of 150 ms the next report is told at once.
      lastTold = now;
      // The arguments go by position and must keep the order of the field names given to
      // namedRecord for Progress.
      progress(records().progress(phaseName(p.phase), p.framesDone, p.framesTotal, p.totalFinal, p.imagesDone,
                                  p.imagesTotal));
    } catch (py::error_already_set& error) {
      // Caught here so that no Python exception unwinds through the library's code. followed
      // throws it again once the run has ended.
      raised.emplace(std::move(error));
      stop.store(true);
    }
  }

  // The monitor points into this object, through the captured this and the address of stop. The
  // object must therefore stay where it is and outlive the run.
  shotscene::Monitor monitor() {
    shotscene::Monitor m;
    m.progress = [this](const shotscene::Progress& p) { follow(p); };
    m.cancel = &stop;
    return m;
  }
};

// Runs call without the interpreter lock, then turns the library's failures
// into the module's exceptions; what Python raised meanwhile goes first.
template <class Call>
auto followed(PythonFollow& follow, Call call) -> decltype(call(follow.monitor())) {
  const shotscene::Monitor monitor = follow.monitor();
  try {
    // The inner function bounds the unlocked stretch. The lock is back before result is used, and,
    // when call throws, before a handler below touches Python.
    auto result = [&] {
      py::gil_scoped_release unlocked;
      // Runs without the lock, so call must not create, copy or release a Python object.
      return call(monitor);
    }();
    // An interrupt or a callback's exception at the very end is not lost.
    if (follow.raised) throw *follow.raised;
    return result;
  } catch (const shotscene::Cancelled& error) {
    // An interrupt or a failing callback also ends the run through stop, and so may arrive here as
    // Cancelled. The stored exception is the true cause and replaces it.
    if (follow.raised) throw *follow.raised;
    // raiseError does not return, so no path leaves this function without a value.
    raiseError(errors.cancelled, error);
  } catch (const shotscene::VideoUnusable& error) {
    if (follow.raised) throw *follow.raised;
    raiseError(errors.videoUnusable, error);
  } catch (const shotscene::ResultNotWritten& error) {
    if (follow.raised) throw *follow.raised;
    raiseError(errors.resultNotWritten, error);
  }
}

// A NumPy structured array of float32 columns over packed records of floats.
template <class Record>
py::object floatColumns(const std::vector<Record>& rows, std::initializer_list<const char*> columns) {
  py::module_ numpy = py::module_::import("numpy");
  py::list fields;
  // Each column is a little-endian float of four bytes, and NumPy packs the fields without gaps by
  // default. The row size is then four times the number of columns, which has to equal
  // sizeof(Record).
  for (const char* column : columns) fields.append(py::make_tuple(column, "<f4"));
  py::object array = numpy.attr("zeros")(rows.size(), numpy.attr("dtype")(fields));
  // With no rows there is nothing to copy, and the vector's data pointer may be null. The caller
  // still gets an array of length zero with all its named columns.
  if (!rows.empty()) {
    // Asks for a writable view, since the copy goes straight into the array's own memory.
    py::buffer_info buffer = py::buffer(array).request(true);
    // The columns must be listed in the order of the record's members, because only positions link
    // the two. Three PairScores rows copy 3 * 20 = 60 bytes.
    std::memcpy(buffer.ptr, rows.data(), rows.size() * sizeof(Record));
  }
  return array;
}

// Both curves go through here, so a column name means the same in curve and in candidate_curve.
py::object curveColumns(const std::vector<shotscene::CurvePoint>& curve) {
  return floatColumns(curve, {"smoothed_similarity", "slope", "minimum_depth", "left_bound", "right_bound",
                              "transition_score", "transition_start", "transition_end"});
}

// A negative value stands for a measure that was not taken and becomes None. Zero is a real
// measurement and stays 0.0.
py::object measured(float value) { return value < 0 ? py::none() : py::object(py::float_(value)); }

py::list intList(const std::vector<int>& values) {
  py::list list;
  for (int value : values) list.append(value);
  return list;
}

// One analysis as Python sees it: its records made once, its results written by write.
struct PythonAnalysis {
  // Kept whole beside the Python objects: write, frame_seconds and the plain properties read this
  // one.
  shotscene::Analysis analysis;
  // Every read of a property hands out the same object. A caller who changes the cuts list sees
  // the change there, but write works from analysis and is not affected.
  py::object shots, scenes, pairs, curve, candidateCurve, cuts, flashes, candidates, frameTimes, nominalRate;

  // Creates Python objects and so needs the interpreter lock. The loops read the member analysis,
  // as found is empty of its data once moved from.
  explicit PythonAnalysis(shotscene::Analysis found) : analysis(std::move(found)) {
    const Records& r = records();
    py::list shotList;
    for (const shotscene::Shot& shot : analysis.shots) {
      // By position, in the order of Shot's field names. A shot has exactly three keyframes here,
      // while a scene's tuple below is as long as its vector.
      shotList.append(r.shot(shot.firstFrame, shot.lastFrame,
                             py::make_tuple(shot.keyframes[0], shot.keyframes[1], shot.keyframes[2])));
    }
    shots = shotList;
    py::list sceneList;
    for (const shotscene::Scene& scene : analysis.scenes) {
      sceneList.append(r.scene(scene.firstFrame, scene.lastFrame, py::tuple(intList(scene.keyframes))));
    }
    scenes = sceneList;
    pairs = floatColumns(analysis.pairs, {"hist_correlation", "hist_bhatt_similarity", "match_ratio_earlier",
                                          "match_ratio_later", "similarity"});
    curve = curveColumns(analysis.curve);
    candidateCurve = curveColumns(analysis.candidateCurve);
    cuts = intList(analysis.cuts);
    flashes = intList(analysis.flashes);
    py::list candidateList;
    for (const shotscene::Candidate& c : analysis.candidates) {
      // Nine values in the order of Candidate's field names; a field added to one must be added to
      // the other at the same place. The two measures pass through measured, so either may be
      // None.
      candidateList.append(r.candidate(c.pair, c.firstFrame, c.lastFrame, c.score, shotscene::verdictName(c.verdict),
                                       c.confirmed, measured(c.steadyShare), measured(c.endsLikeness),
                                       c.decision));
    }
    candidates = candidateList;
    py::module_ numpy = py::module_::import("numpy");
    // The vector becomes a Python list first, and NumPy then makes its own float64 copy of it.
    frameTimes = numpy.attr("array")(py::cast(analysis.frameTimes), "float64");
    // A Fraction keeps 30000/1001 exact where a float would round it. It raises ZeroDivisionError
    // on a zero denominator, so the analysis must bring a nonzero one.
    nominalRate = py::module_::import("fractions")
                      .attr("Fraction")(analysis.nominalRateNumerator, analysis.nominalRateDenominator);
  }
};

// Takes str, bytes or a path object such as pathlib.Path; anything else raises TypeError. It calls
// into Python, so callers use it before the lock is released.
std::string pathText(const py::object& path) {
  return py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
}

}  // namespace

PYBIND11_MODULE(shotscene, m) {
  m.doc() =
      "Shots and scenes of a video, with the measures behind every boundary.\n\n"
      "    analysis = shotscene.analyse('clip.mp4')\n"
      "    analysis.shots[:3], analysis.pairs['similarity'], analysis.write('out/clip')\n\n"
      "Frame numbers are 1-based, as in the result tables; row i of pairs and\n"
      "curve belongs to the adjacent frames i + 1 and i + 2.";
  m.attr("__version__") = shotscene::version();

  // Comes first because the three classes below are derived from it: "except shotscene.Error"
  // catches them all, and so does RuntimeError.
  errors.error = PyErr_NewExceptionWithDoc("shotscene.Error",
                                           "A failure of the analysis; subject names the file, reason says why.",
                                           PyExc_RuntimeError, nullptr);
  errors.videoUnusable = PyErr_NewExceptionWithDoc(
      "shotscene.VideoUnusable", "The video cannot be used, or no longer reads as it did.", errors.error, nullptr);
  errors.resultNotWritten = PyErr_NewExceptionWithDoc(
      "shotscene.ResultNotWritten", "A result cannot be written; none of the set was put in place.", errors.error,
      nullptr);
  errors.cancelled = PyErr_NewExceptionWithDoc("shotscene.Cancelled", "The cancel event was set; nothing was written.",
                                               errors.error, nullptr);
  // Setting the attribute gives the module a reference of its own, and the one held in errors
  // remains.
  m.attr("Error") = py::handle(errors.error);
  m.attr("VideoUnusable") = py::handle(errors.videoUnusable);
  m.attr("ResultNotWritten") = py::handle(errors.resultNotWritten);
  m.attr("Cancelled") = py::handle(errors.cancelled);

  // The record types must exist before a run can report progress or an Analysis can be built, so
  // they are made during import.
  Records& r = records();
  r.shot = namedRecord("Shot", {"first_frame", "last_frame", "keyframes"});
  r.scene = namedRecord("Scene", {"first_frame", "last_frame", "keyframes"});
  r.candidate = namedRecord("Candidate", {"pair", "first_frame", "last_frame", "score", "verdict", "confirmed",
                                          "steady_share", "ends_likeness", "decision"});
  r.progress = namedRecord("Progress", {"phase", "frames_done", "frames_total", "total_final", "images_done",
                                        "images_total"});
  m.attr("Shot") = r.shot;
  m.attr("Scene") = r.scene;
  m.attr("Candidate") = r.candidate;
  m.attr("Progress") = r.progress;

  m.def("base_path", [](const py::object& path) { return shotscene::basePath(pathText(path)); }, py::arg("video_path"),
        "Where a video's results go: its path cut before the first '.' of its file name.");

  // No constructor is bound, so Python code gets an Analysis only from analyse.
  py::class_<PythonAnalysis>(m, "Analysis", "Everything one run found; write() writes its result files.")
      .def_property_readonly("video_path", [](const PythonAnalysis& a) { return a.analysis.videoPath; })
      .def_property_readonly("frame_rate", [](const PythonAnalysis& a) { return a.analysis.frameRate; })
      .def_property_readonly("frame_count", [](const PythonAnalysis& a) { return a.analysis.frameCount; })
      .def_readonly("shots", &PythonAnalysis::shots, "Every shot: Shot(first_frame, last_frame, keyframes).")
      .def_property_readonly("table_merges_last_shots",
                             [](const PythonAnalysis& a) { return a.analysis.tableMergesLastShots; },
                             "With shot keyframes, when one could not be read: the shot table holds one row fewer.")
      .def_readonly("scenes", &PythonAnalysis::scenes,
                    "Every scene: Scene(first_frame, last_frame, keyframes), five keyframes or its shot's three.")
      .def_readonly("pairs", &PythonAnalysis::pairs,
                    "A NumPy structured array, row i for frames i + 1 and i + 2: hist_correlation, "
                    "hist_bhatt_similarity, match_ratio_earlier, match_ratio_later, similarity (float32).")
      .def_readonly("curve", &PythonAnalysis::curve,
                    "The smoothed similarity curve after the check, one row per pair (float32 columns).")
      .def_readonly("candidate_curve", &PythonAnalysis::candidateCurve,
                    "The same curve as found, before the check looked at its candidates.")
      .def_readonly("cuts", &PythonAnalysis::cuts, "The last frame before each abrupt cut.")
      .def_readonly("flashes", &PythonAnalysis::flashes, "The single frames taken for flashes, not cuts.")
      .def_readonly("candidates", &PythonAnalysis::candidates,
                    "Every gradual candidate the check looked at, with its verdict and what decided it.")
      .def_readonly("frame_times", &PythonAnalysis::frameTimes,
                    "A NumPy float64 array, entry i for frame i + 1: seconds from the first frame's presentation "
                    "time to the frame's own, as the decode timestamps it.")
      .def(
          "frame_seconds",
          [](const PythonAnalysis& a, int frame) {
            // With 250 frame times, frames 1 to 250 pass, and 0, 251 or -1 raise IndexError:
            // negative numbers do not count from the end. The size is cast to keep the comparison
            // signed.
            if (frame < 1 || frame > static_cast<int>(a.analysis.frameTimes.size())) {
              throw py::index_error("frame " + std::to_string(frame) + " is not one of frames 1 to " +
                                    std::to_string(a.analysis.frameTimes.size()));
            }
            return shotscene::frameSeconds(a.analysis, frame);
          },
          py::arg("frame"), "Seconds from the first frame's presentation time to the 1-based frame's.")
      .def_readonly("nominal_rate", &PythonAnalysis::nominalRate,
                    "The stream's own frame rate as a fractions.Fraction (30000/1001): the grid a timecode counts on.")
      .def_property_readonly(
          "start_timecode",
          [](const PythonAnalysis& a) -> py::object {
            if (a.analysis.startTimecode.empty()) return py::none();
            return py::str(a.analysis.startTimecode);
          },
          "The first frame's timecode as the video carries it ('01:00:00:00', '01:00:00;00' drop-frame), or None.")
      .def_property_readonly(
          "start_timecode_frames",
          [](const PythonAnalysis& a) -> py::object {
            // Tests the text and not the number, since a timecode of 00:00:00:00 counts 0 frames
            // and must not be taken for a missing one.
            if (a.analysis.startTimecode.empty()) return py::none();
            return py::int_(a.analysis.startTimecodeFrames);
          },
          "The start timecode as frames at the nominal rate (drop-frame labels not counted), or None.")
      .def(
          "write",
          [](const PythonAnalysis& a, const py::object& base, bool reportPage, bool statistics,
             const py::object& progress, const py::object& cancel, bool transitions) {
            // Worked out while the lock is still held, because pathText runs Python code.
            const std::string where =
                base.is_none() ? shotscene::basePath(a.analysis.videoPath) : pathText(base);
            PythonFollow follow;
            follow.progress = progress;
            follow.cancel = cancel;
            followed(follow, [&](const shotscene::Monitor& monitor) {
              shotscene::write(a.analysis, where, {reportPage, statistics, transitions}, monitor);
              // followed stores and returns what the call gives back, which cannot be void, so a
              // number nobody reads is returned.
              return 0;
            });
          },
          py::arg("base") = py::none(), py::kw_only(), py::arg("report_page") = false,
          py::arg("statistics") = false, py::arg("progress") = py::none(), py::arg("cancel") = py::none(),
          py::arg("transitions") = false,
          "Writes the result files under base (default: beside the video), byte for byte as shotscene "
          "does, all of them or none; report_page, statistics and transitions add <base>_report.html, "
          "<base>_stats.csv and <base>_transitions.csv (each abrupt cut, gradual candidate and flash).")
      .def("__repr__", [](const PythonAnalysis& a) {
        // Python's repr quotes and escapes the path, so a quote or line break in a file name stays
        // readable. The result looks like <shotscene.Analysis of 'clip.mp4': 250 frames, 12 shots,
        // 3 scenes>.
        return "<shotscene.Analysis of " + py::repr(py::str(a.analysis.videoPath)).cast<std::string>() + ": " +
               std::to_string(a.analysis.frameCount) + " frames, " + std::to_string(a.analysis.shots.size()) +
               " shots, " + std::to_string(a.analysis.scenes.size()) + " scenes>";
      });

  m.def(
      "analyse",
      [](const py::object& path, bool shotKeyframes, bool sceneKeyframes, const py::object& progress,
         const py::object& cancel) {
        const std::string videoPath = pathText(path);
        PythonFollow follow;
        follow.progress = progress;
        follow.cancel = cancel;
        // Only the library's own data crosses the unlocked stretch. Its Python form is built on
        // the return line, after followed has taken the lock back.
        shotscene::Analysis found = followed(follow, [&](const shotscene::Monitor& monitor) {
          return shotscene::analyse(videoPath, {shotKeyframes, sceneKeyframes}, monitor);
        });
        return PythonAnalysis(std::move(found));
      },
      py::arg("path"), py::arg("shot_keyframes") = false, py::arg("scene_keyframes") = false,
      py::arg("progress") = py::none(), py::arg("cancel") = py::none(),
      "Analyses the video and returns an Analysis; writes nothing (see Analysis.write).\n\n"
      "progress, when given, is called with a Progress(phase, frames_done, frames_total, total_final,\n"
      "images_done, images_total) at most ten times a second and once at the end. cancel, when given,\n"
      "is an object with is_set() (a threading.Event): once set, the run stops and raises Cancelled.\n"
      "Ctrl-C stops it and raises KeyboardInterrupt. An unusable video raises VideoUnusable.");
}
