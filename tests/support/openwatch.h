// The opens and reads of a folder's files as the kernel reports them (inotify), by name, whoever
// made them: a test counts the work of a run by what the system saw, not by what the code says it
// did. The folder's own opens (when it is listed) carry no name and are not counted; files in the
// folders under it are not watched.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace kws::test {

class OpenWatch {
 public:
  explicit OpenWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  // False when the watch could not be set (no inotify, too many watches).
  bool watching() const { return watching_; }
  // Adds what was reported since the watch began or the last Collect.
  void Collect() {
    alignas(inotify_event) char buffer[64 << 10];
    for (;;) {
      const ssize_t got = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_Q_OVERFLOW) overflowed = true;
        if (e->len > 0 && (e->mask & IN_OPEN)) ++opens[e->name];
        if (e->len > 0 && (e->mask & IN_ACCESS)) ++reads[e->name];
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }

  std::map<std::string, int> opens, reads;
  bool overflowed = false;  // the kernel's queue overflowed: the counts fall short

 private:
  int fd_;
  bool watching_ = false;
};

}  // namespace kws::test
