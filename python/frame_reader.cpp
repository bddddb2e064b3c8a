/*
 * Gives Python an iterator that pulls decoded frames one at a time from the library's reader.
 * openFrames builds the reader, from an analysis or from a path, and nextFrame advances it until
 * it yields nothing more, then drops it. Both go through followed, which frees the interpreter
 * lock, so busy has to keep a second thread off the same reader.
 */
#include "frame_reader.h"

#include <memory>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <shotscene/shotscene.h>

#include "python_follow.h"

namespace {

struct PythonFrameReader {
  std::unique_ptr<shotscene::FrameReader> reader;  // none once done or closed
  bool busy = false;  // a call is decoding, without the interpreter lock
};

// The frame's own buffer, handed to NumPy without a copy.
py::array rgbArray(shotscene::Frame& frame) {
  // The pixels move to a heap vector owned by the capsule, which becomes the array's base: they
  // live as long as the last array or view that refers to them.
  auto* pixels = new std::vector<unsigned char>(std::move(frame.rgb));
  py::capsule owner(pixels, [](void* held) { delete static_cast<std::vector<unsigned char>*>(held); });
  const std::vector<py::ssize_t> shape{frame.height, frame.width, 3};
  return py::array_t<unsigned char>(shape, pixels->data(), owner);
}

py::object nextFrame(PythonFrameReader& frames) {
  // A plain bool is enough because it is read and written only with the interpreter lock held. It
  // must be set before followed lets the lock go.
  if (frames.busy) throw py::value_error("the frame iterator is already reading on another thread");
  if (!frames.reader) throw py::stop_iteration();
  frames.busy = true;
  shotscene::Frame frame;
  bool given = false;
  try {
    PythonFollow follow;
    given = followed(follow, [&](const shotscene::Monitor& monitor) { return frames.reader->next(frame, monitor); });
  } catch (...) {
    frames.busy = false;
    throw;
  }
  frames.busy = false;
  if (!given) {
    // With the reader gone, a further call stops at the check at the top, as it does after close.
    frames.reader.reset();
    throw py::stop_iteration();
  }
  return py::make_tuple(frame.number, rgbArray(frame));
}

// Opened without the interpreter lock: opening and probing a video takes a moment.
template <class Source>
PythonFrameReader openFrames(const Source& source, std::vector<int> numbers, int width, int height) {
  PythonFrameReader frames;
  PythonFollow follow;
  frames.reader = followed(follow, [&](const shotscene::Monitor&) {
    return std::make_unique<shotscene::FrameReader>(source, std::move(numbers), shotscene::FrameSize{width, height});
  });
  return frames;
}

}  // namespace

py::object framesOfAnalysis(const shotscene::Analysis& analysis, std::vector<int> numbers, int width, int height) {
  return py::cast(openFrames(analysis, std::move(numbers), width, height));
}

void defineFrameReader(py::module_& m) {
  py::class_<PythonFrameReader>(m, "FrameReader", "The library's frame reader; the package's FrameIterator reads through it.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &nextFrame)
      .def("close", [](PythonFrameReader& frames) {
        // Destroying the reader now would pull it from under the thread decoding with it.
        if (frames.busy) throw py::value_error("the frame iterator is reading on another thread");
        frames.reader.reset();
      });

  m.def("frames",
        [](const py::bytes& path, std::vector<int> numbers, int width, int height) {
          return openFrames(std::string(path), std::move(numbers), width, height);
        },
        py::arg("path"), py::arg("numbers"), py::arg("width"), py::arg("height"));
}
