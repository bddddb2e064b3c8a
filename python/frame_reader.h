#pragma once
// The library's frame reader as a Python iterator of (frame number, RGB
// array) pairs, each decoded without the interpreter lock.
#include <vector>

#include <pybind11/pybind11.h>

#include <shotscene/shotscene.h>

namespace py = pybind11;

// The class and frames(path, numbers, width, height), whose path is bytes.
void defineFrameReader(py::module_& m);

// The frames of the video an analysis was made from.
py::object framesOfAnalysis(const shotscene::Analysis& analysis, std::vector<int> numbers, int width, int height);
