#pragma once
// How a call of the library is followed from Python: the progress callback
// (at most ten times a second, and once at the end), Ctrl-C and the cancel
// event looked at about ten times a second, and the library's failures turned
// into the package's exceptions (shotscene/_errors.py makes them).
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include <shotscene/shotscene.h>

namespace py = pybind11;

// The package's pure-Python parts the extension hands its results to,
// imported at the first use: the records, the enums and the errors.
py::object packagePart(const char* module, const char* name);

// Text the library made from a path (any bytes), as Python shows paths: str,
// undecodable bytes kept as surrogate escapes (os.fsdecode).
py::str pathText(const std::string& bytes);

// Raises the Python exception type with the library's text as its message.
[[noreturn]] void raiseWithText(PyObject* type, const std::string& text);

// A call followed from Python: its callback, its cancel event, and what
// stopped it from this side. Touched only with the interpreter lock held.
struct PythonFollow {
  py::object progress = py::none();  // None or a callable taking a Progress
  py::object cancel = py::none();    // None or an object with is_set(), such as threading.Event
  std::atomic<bool> stop{false};
  std::optional<py::error_already_set> raised;  // KeyboardInterrupt, or what the callback raised
  std::optional<std::chrono::steady_clock::time_point> lastTold;

  void follow(const shotscene::Progress& p);
  shotscene::Monitor monitor();
};

// Turns one failure of the library into the package's exception and raises
// it; what Python raised meanwhile (an interrupt, the callback's own) goes first.
[[noreturn]] void raiseFailure(PythonFollow& follow, const shotscene::Error& error);

// Runs call without the interpreter lock, then raises the library's failures
// as the package's exceptions.
template <class Call>
auto followed(PythonFollow& follow, Call call) -> decltype(call(follow.monitor())) {
  const shotscene::Monitor monitor = follow.monitor();
  try {
    auto result = [&] {
      py::gil_scoped_release unlocked;
      return call(monitor);
    }();
    // An interrupt or a callback's exception at the very end is not lost.
    if (follow.raised) throw *follow.raised;
    return result;
  } catch (const shotscene::Error& error) {
    raiseFailure(follow, error);
  } catch (const std::out_of_range& error) {
    if (follow.raised) throw *follow.raised;
    raiseWithText(PyExc_IndexError, error.what());
  } catch (const std::invalid_argument& error) {
    if (follow.raised) throw *follow.raised;
    raiseWithText(PyExc_ValueError, error.what());
  }
}
