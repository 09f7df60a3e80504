// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Tests build their fixture trees in it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

// Reads a whole file as bytes.
std::string ReadFileBytes(const std::filesystem::path& file);

}  // namespace kws::test
