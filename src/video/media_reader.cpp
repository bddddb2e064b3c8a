/*
 * Forwards video reading to a shared module through four function pointers looked up by name. The
 * first call that needs the module searches the candidate paths, and the outcome, found or not, is
 * kept for the rest of the process. MediaReader owns an opaque capture that only the module's open
 * can produce, so a non-null capture_ implies a loaded module, and get, read and release rely on
 * that without checking again.
 */
#include "video/media_reader.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace shotscene_internal {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleName = "libshotscene-reader.so";

// dlsym checks no types, so these signatures must match the module's exports exactly.
struct ReaderModule {
  void* (*open)(const char*) = nullptr;
  double (*get)(void*, int) = nullptr;
  bool (*read)(void*, cv::Mat*) = nullptr;
  void (*close)(void*) = nullptr;
};

// Whether a folder is the build folder or inside it.
bool insideFolder(const fs::path& folder, const fs::path& outer) {
  auto f = folder.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++f) {
    if (o->empty()) continue;  // a trailing separator
    // Compares whole path components: /a/build2 is not inside /a/build, though the text begins
    // alike.
    if (f == folder.end() || *f != *o) return false;
  }
  return true;
}

// Installed, the module lies in the library folder's shotscene/ beside the
// library holding this code. A program of the build folder (a test, a
// benchmark) takes the one the build made; an installed copy never looks
// outside its own prefix.
std::vector<fs::path> moduleCandidates() {
  std::vector<fs::path> candidates;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&readerModuleLoads), &info) == 0 || info.dli_fname == nullptr) {
    return candidates;
  }
  std::error_code error;
  fs::path here = fs::path(info.dli_fname).parent_path();
  // Links are resolved here and for the build folder, so both compare in the same form.
  const fs::path real = fs::weakly_canonical(here, error);
  if (!error) here = real;
  candidates.push_back(here / "shotscene" / kModuleName);
  candidates.push_back(here / kModuleName);
#ifdef SHOTSCENE_READER_BUILD_DIR
  const fs::path build = fs::weakly_canonical(SHOTSCENE_READER_BUILD_DIR, error);
  if (!error && insideFolder(here, build)) candidates.push_back(build / kModuleName);
#endif
  return candidates;
}

const ReaderModule* loadedModule() {
  static const ReaderModule* module = []() -> const ReaderModule* {
    for (const fs::path& candidate : moduleCandidates()) {
      std::error_code error;
      if (!fs::is_regular_file(candidate, error)) continue;
      // RTLD_NOW makes a missing dependency or unresolved function fail here, where the next
      // candidate can still be tried, not at a later call.
      void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) continue;
      static ReaderModule found;
      found.open = reinterpret_cast<void* (*)(const char*)>(dlsym(handle, "shotsceneReaderOpen"));
      found.get = reinterpret_cast<double (*)(void*, int)>(dlsym(handle, "shotsceneReaderGet"));
      found.read = reinterpret_cast<bool (*)(void*, cv::Mat*)>(dlsym(handle, "shotsceneReaderRead"));
      found.close = reinterpret_cast<void (*)(void*)>(dlsym(handle, "shotsceneReaderClose"));
      // On success the handle stays open for good, since the pointers lead into the module.
      if (found.open && found.get && found.read && found.close) return &found;
      dlclose(handle);
    }
    return nullptr;
  }();
  return module;
}

}  // namespace

bool readerModuleLoads() { return loadedModule() != nullptr; }

MediaReader::~MediaReader() { release(); }

bool MediaReader::open(const std::string& path) {
  release();
  const ReaderModule* module = loadedModule();
  if (module == nullptr) return false;
  capture_ = module->open(path.c_str());
  return capture_ != nullptr;
}

double MediaReader::get(ReaderProperty property) const {
  if (capture_ == nullptr) return 0;
  return loadedModule()->get(capture_, static_cast<int>(property));
}

bool MediaReader::read(cv::Mat& bgr) {
  if (capture_ == nullptr) {
    // Emptied so that the caller cannot take an earlier picture for a new one.
    bgr.release();
    return false;
  }
  return loadedModule()->read(capture_, &bgr);
}

void MediaReader::release() {
  // Makes repeated calls harmless: open and the destructor both release.
  if (capture_ == nullptr) return;
  loadedModule()->close(capture_);
  capture_ = nullptr;
}

}  // namespace shotscene_internal
