#pragma once
// The results of one run (or one export), written whole or not at all. Each
// file is written under a short temporary name in its own folder; the set is
// put in place at the end, the result that names the set (the shot table)
// last. A result name that is a symbolic link is refused, never followed:
// files are created beside it and renamed over the name itself. The first
// problem the set meets is the one it tells; nothing is staged or placed
// after it. Safe to stage into from several threads at once.
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shotscene_internal {

// What went wrong, for the one failure line: the result's path and the reason.
struct ResultProblem {
  std::string path;
  std::string reason;
};

// A keyframe image folder of the set: made when missing; the images
// "<prefix><n>_<m>.jpg" an earlier run left there and this set does not
// replace are removed when the set is placed; other files stay.
struct ImageFolderRequest {
  std::string path;
  std::string imagePrefix;
};

// While another process places a set of the same base path.
struct PlacingWait {
  std::function<void()> whenBusy;  // called once, when the set must wait
  std::function<bool()> stop;      // true: give up waiting (nothing placed, no problem set)
};

// A folder of results another program makes file by file (a split's clips),
// made whole aside before it is placed: a private folder beside its name
// (mode 0700, a random name, held open), so that nothing another user puts
// there can redirect a write.
struct AsideFolder {
  std::string path;  // the private folder's
  int fd = -1;
};

// What a result of that name must be.
enum class ResultKind { file, folder };

class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;
  // Removes what was written and not placed, and the folders this set made for it.
  ~ResultSet();

  // Checks every result name before anything is written: a symbolic link, a
  // folder where a file goes (or the other way round), a name too long for
  // its folder or a folder that takes no new file is a problem. Opens the
  // folders (makes the image folders) and takes away what killed runs and
  // exports left there long ago. files[0] names the set. False: the problem is set.
  bool prepare(const std::vector<std::string>& files, const std::vector<ImageFolderRequest>& imageFolders = {});

  // Writes the bytes under a temporary name in the result's folder. False
  // (the problem set) when they could not be written, or when an earlier
  // result could not.
  bool stage(const std::string& path, const std::string& bytes);

  // A result that another program writes by name (ffmpeg): the path it is to
  // write, in a folder made for it in the result's folder, new and open to
  // this user alone. Files the program needs beside it may go into that
  // folder too. The result is placed with the set like any other; the folder
  // and everything else in it go when the set ends. Empty, with the problem
  // set, when the folder cannot be made.
  std::string stageForProgram(const std::string& path);

  // A result whose name comes later (a scene image encoded before the scenes
  // are known): written now under a temporary name in a folder of the set.
  // Its number for nameDraft, or -1 when it could not be written, with
  // *reason set: only a draft that gets a name is a result the set misses. A
  // draft never named is removed before the set is placed.
  int stageDraft(const std::string& folderPath, const std::string& bytes, std::string* reason);

  // Gives a draft its name, a path in the draft's folder. A draft named again
  // gives that name a file of its own with the same bytes (a second link to
  // them where the folder allows). False: the problem is set.
  bool nameDraft(int draft, const std::string& path);

  // The folder result at folderPath, made aside: null, with the problem set,
  // when the private folder cannot be made. The caller makes each file in it
  // and keeps it with keepAside. Placed with the set, after its files: as the
  // folder itself when nothing stands at its name (with the mode a new
  // folder gets), else file by file into the folder there, whose earlier
  // files of its kind (earlierOfKind says which) that this set did not make
  // again are then removed; whatever else is in it stays. One per set.
  const AsideFolder* stageFolderAside(const std::string& folderPath,
                                      std::function<bool(const std::string& name)> earlierOfKind);
  // A file made in the aside folder, to be placed under its name.
  void keepAside(const std::string& name);
  // The aside folder and everything in it, taken away now.
  void discardAside();

  // Fails the set for the result: the first problem wins, later ones are
  // dropped, and nothing is staged or placed after it. Always false.
  bool fail(const std::string& path, const std::string& reason);
  bool failed() const;
  // The first problem, when there is one.
  std::optional<ResultProblem> problem() const;

  // Puts every staged result in place, each by one rename over its name:
  // first the earlier naming result is removed, then the others placed in
  // the order they were staged, the naming result last. Two sets of one
  // naming result never do this at once, in any process: a lock beside the
  // naming result (a hidden file, removed again) is held meanwhile, and a
  // set that finds it held waits for it. afterEach, when given, is called
  // after each rename with the path placed. Nothing is placed when the set
  // has a problem or a name is taken by a folder. False: the problem is set
  // (or the wait was stopped).
  bool place(const std::function<void(const std::string& path)>& afterEach = {}, const PlacingWait& wait = {});

 private:
  struct Folder {
    std::string path;         // as the names of its results begin; "" is the working folder
    int fd = -1;              // opened once: later links at its name change nothing
    bool created = false;     // made by this set, taken away again when nothing is placed
    std::string imagePrefix;  // "shot", "scene": earlier images of the prefix go when the set is placed
  };
  struct Staged {
    std::string path;        // empty: a draft not named yet
    std::size_t folder = 0;
    std::string temporary;   // the name it is written under, in the same folder
    std::string workFolder;  // written by another program: the folder of its own, in the same folder
    bool placed = false;
  };
  struct Aside {
    std::string target;  // the folder result's path
    AsideFolder folder;
    std::vector<std::string> files;  // made there, in the order kept
    std::function<bool(const std::string&)> earlierOfKind;
    bool placed = false;
  };

  bool setProblem(const std::string& path, const std::string& reason);
  bool setProblem(const std::string& path, int error);
  std::size_t findFolder(const std::string& path) const;
  std::size_t openFolder(const std::string& path, const std::string& resultPath);
  std::string temporaryPath(std::size_t folder, const std::string& name) const;
  bool takesNewFiles(std::size_t folder, const std::string& resultPath);
  bool openImageFolder(const ImageFolderRequest& request);
  void removeEarlierImages(std::size_t folder) const;
  bool keepStaged(const std::string& path, std::size_t folder, const std::string& temporary,
                  const std::string& workFolder = "");
  bool placeAside();

  std::vector<Folder> folders_;
  std::vector<Staged> staged_;
  std::optional<Aside> aside_;
  // Its earlier copy is removed before the others are placed and the new one
  // placed last: while the set is being replaced it has no such file.
  std::string namingResult_;
  std::optional<ResultProblem> problem_;
  bool placed_ = false;  // the whole set is in place
  mutable std::mutex lock_;
};

// What stands at a result's name and keeps a result of the kind from taking
// it: "a symbolic link, not followed", "Is a directory", "Not a directory",
// "not a regular file", or why it could not be looked at ("File name too
// long"). Empty when nothing stands there, or what does may be replaced.
std::string resultNameProblem(const std::string& path, ResultKind kind);

// A fresh temporary file name, the same short length whatever the result's
// name: hidden, "." + "shotscene-<process>-<16 random hexadecimal digits>.tmp",
// never a result's name. A name found taken is passed over for another; a set
// that meets only taken names fails naming the last one.
std::string temporaryResultName();

// Only tests set one: where temporary names come from instead (empty: the random source again).
void setTemporaryNameSource(std::function<std::string()> source);

// Whether a file name is one of those temporaries, or the lock a set is
// placed under (left behind only where the folder lets nothing go).
bool isTemporaryResultName(const std::string& name);

}  // namespace shotscene_internal
