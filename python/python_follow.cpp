/*
 * Carries signals, cancellation and progress between a running library call and Python. The
 * library reports through a monitor, and follow takes the interpreter lock to handle each report.
 * A wish to stop goes back through the atomic flag the monitor points at, while a Python exception
 * waits in raised until the call has ended. A PythonFollow must therefore stay in place and
 * outlive the call that uses its monitor.
 */
#include "python_follow.h"

#include <map>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTellAtMostEvery = std::chrono::milliseconds(100);

const char* phaseWord(shotscene::Phase phase) {
  switch (phase) {
    case shotscene::Phase::opening: return "opening";
    case shotscene::Phase::readingFrames: return "reading-frames";
    case shotscene::Phase::checkingTransitions: return "checking-transitions";
    case shotscene::Phase::groupingScenes: return "grouping-scenes";
    case shotscene::Phase::writingImages: return "writing-images";
    case shotscene::Phase::makingThumbnails: return "making-thumbnails";
    case shotscene::Phase::finished: return "finished";
  }
  return "";
}

// Which of the package's exceptions a failure of the library becomes.
const char* failureKind(const shotscene::Error& error) {
  // The two special kinds are told by their dynamic type, and every other library error counts as
  // an unusable video.
  if (dynamic_cast<const shotscene::Cancelled*>(&error)) return "cancelled";
  if (dynamic_cast<const shotscene::ResultNotWritten*>(&error)) return "result-not-written";
  return "video-unusable";
}

}  // namespace

py::object packagePart(const char* module, const char* name) {
  // Held as long as the interpreter: never destroyed without it.
  static auto* parts = new std::map<std::pair<std::string, std::string>, py::object>();
  auto key = std::make_pair(std::string(module), std::string(name));
  auto found = parts->find(key);
  if (found == parts->end()) {
    // If the import or the lookup raises, nothing has been stored yet and the next request tries
    // again.
    found = parts->emplace(key, py::module_::import(module).attr(name)).first;
  }
  return found->second;
}

py::str pathText(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size()));
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

void raiseWithText(PyObject* type, const std::string& text) {
  PyErr_SetObject(type, pathText(text).ptr());
  throw py::error_already_set();
}

void PythonFollow::follow(const shotscene::Progress& p) {
  py::gil_scoped_acquire gil;
  // The first exception is kept, and Python code is not run again for this call.
  if (raised) return;
  try {
    // Ctrl-C: Python's handler raises KeyboardInterrupt here, on the main thread.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!cancel.is_none() && py::bool_(cancel.attr("is_set")())) {
      // Only the flag is set, with no exception stored: a Cancelled error from the library is what
      // becomes the Python one.
      stop.store(true);
      return;
    }
    if (progress.is_none()) return;
    const Clock::time_point now = Clock::now();
    const bool last = p.phase == shotscene::Phase::finished;
    // Reports at 0, 40 and 100 ms reach the callback at 0 and 100, and the finished phase passes
    // whatever the interval.
    if (!last && lastTold && now - *lastTold < kTellAtMostEvery) return;
    lastTold = now;
    const py::object phase = packagePart("shotscene._records", "Phase")(phaseWord(p.phase));
    progress(packagePart("shotscene._records", "Progress")(phase, p.framesDone, p.framesTotal, p.totalFinal,
                                                          p.imagesDone, p.imagesTotal));
  } catch (py::error_already_set& error) {
    // Held here so that it does not unwind through the library's code.
    raised.emplace(std::move(error));
    stop.store(true);
  }
}

shotscene::Monitor PythonFollow::monitor() {
  shotscene::Monitor m;
  m.progress = [this](const shotscene::Progress& p) { follow(p); };
  m.cancel = &stop;
  return m;
}

void raiseFailure(PythonFollow& follow, const shotscene::Error& error) {
  if (follow.raised) throw *follow.raised;
  const py::object raised = packagePart("shotscene._errors", "library_error")(
      failureKind(error), py::bytes(error.subject()), py::bytes(error.reason()));
  // library_error returns a ready instance, so the package picks the class and the type is read
  // from the object.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
  throw py::error_already_set();
}
