// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Tests build their fixture trees in it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kws::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the relative path `name`, creating folders on the way; returns the full path.
  std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// A second process that runs `body` (which should loop) while the test goes on, as another
// program changing a file under the search would; ended by SIGKILL when the object goes away.
// The body runs in a forked copy of the test: only plain system calls belong in it.
class BackgroundProcess {
 public:
  explicit BackgroundProcess(const std::function<void()>& body);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

// Runs `body` as a user whom a file's permission bits can shut out: in this process when the test
// does not run as root; else in a copy: the test run again, alone, by a new process of this
// program, which at this call hands its own `dir` (where the body makes its files) to the user
// and group nobody (65534), takes them with no supplementary groups, runs the body and ends. The
// failures the body makes there are printed by the copy and fail the test; what the test does
// before the call is done by both (a test builds only its fixture there). The body runs the code
// under test as it would run in the test.
void RunUnprivileged(const TempDir& dir, const std::function<void()>& body);

// A chain of nested folders under `root` whose path runs past the system's path length limit
// (PATH_MAX), made through relative paths from each folder's descriptor, as no full path can
// name its depths; removed the same way when the object goes away (before the TempDir holding it).
class DeepFolder {
 public:
  // `levels` folders, each named by `name`.
  DeepFolder(const std::filesystem::path& root, const std::string& name, int levels);
  ~DeepFolder();
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;

  // Writes a file into the folder at `level` (1 for the first folder under the root).
  void Write(int level, const std::string& file, std::string_view bytes);
  // Makes an empty folder in the folder at `level`.
  void MakeFolder(int level, const std::string& folder);
  // The full path of the folder at `level` (not usable as a name past the limit).
  std::filesystem::path Path(int level) const;

 private:
  std::filesystem::path root_;
  std::string name_;
  std::vector<int> fds_;  // [0] the root, [k] the folder at level k
  std::vector<std::pair<int, std::string>> files_;
  std::vector<std::pair<int, std::string>> folders_;  // the empty ones made at a level
};

// The source tree, however a test is run (through CTest or by its executable from any folder):
// the tree KWS_SOURCE_DIR names when it is set, else the one this build was configured from.
// Tests find the scripts beside them through it.
std::filesystem::path SourceDir();

// The folder tests/data of the source tree (SourceDir()). Every test finds its fixtures through it.
std::filesystem::path DataDir();

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& file);

}  // namespace kws::test
