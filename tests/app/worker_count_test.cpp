// What the search costs per file in a folder of thousands of empty text files, counted, not
// timed: the opens the kernel reports (inotify) and the heap the run takes (heapcount.h, which
// makes this an executable of its own). An empty text file holds no keyword: it is counted as
// searched from one look-up of its status, never opened, and the run keeps no more per file than
// its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/filelist.h"
#include "app/mythread.h"
#include "tests/support/heapcount.h"
#include "tests/support/tempdir.h"

namespace kws::app {
namespace {

class TCountingView : public TSearchView {
 public:
  void showfilecounts(int32_t n) override { filecounts = n; }
  void showfinishes(int32_t n) override { finishes = n; }
  void addlist(const std::filesystem::path& f) override { hits.push_back(f.filename().string()); }
  void showmessage(const std::u16string&) override {}
  void endfinding() override {}
  void notsearched(const std::filesystem::path& f, const std::string& why) override {
    unsearched.push_back(f.filename().string() + " | " + why);
  }

  int32_t filecounts = -1, finishes = -1;
  std::vector<std::string> hits, unsearched;
};

// A folder of `empty` empty text files (.txt and .pas in turn), with a file holding the keyword and
// one not holding it among them.
void WriteFolder(const test::TempDir& dir, int empty) {
  for (int i = 0; i < empty; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "e%05d.%s", i, i % 2 ? "pas" : "txt");
    dir.Write(name, "");
    if (i == empty / 2) {
      dir.Write("hay.txt", "hay");
      dir.Write("needle.txt", "a needle");
    }
  }
}

// Runs the worker over the folder with every text mask; the clock stands still, so that the
// batches do not follow the machine's speed (one at the start, one at the end).
void Search(const std::filesystem::path& folder, TCountingView& view) {
  TFindText routines;
  TInlineHandOver handover;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, folder, "*.txt,*.pas", u"needle", routines, handover, view, stop);
  worker.clock = [] { return std::chrono::steady_clock::time_point{}; };
  worker.Run();
}

TEST(SearchWork, EmptyTextFilesCountedWithoutBeingOpened) {
  test::TempDir dir;
  constexpr int kEmpty = 2000;
  WriteFolder(dir, kEmpty);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << "inotify: " << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_OPEN | IN_ACCESS), 0);

  TCountingView view;
  Search(dir.path(), view);
  EXPECT_EQ(view.filecounts, kEmpty + 2);
  EXPECT_EQ(view.finishes, kEmpty + 2) << "every empty file counts as searched";
  EXPECT_EQ(view.hits, (std::vector<std::string>{"needle.txt"}));
  EXPECT_TRUE(view.unsearched.empty());

  // Opens and reads of the folder's files, by name (the folder's own, when it is listed, have none).
  std::map<std::string, int> opens, reads;
  alignas(inotify_event) char buffer[64 << 10];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      ASSERT_FALSE(e->mask & IN_Q_OVERFLOW);
      if (e->len > 0 && (e->mask & IN_OPEN)) ++opens[e->name];
      if (e->len > 0 && (e->mask & IN_ACCESS)) ++reads[e->name];
      at += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
  ::close(watch);
  EXPECT_EQ(opens, (std::map<std::string, int>{{"hay.txt", 1}, {"needle.txt", 1}}))
      << "only the files with bytes are opened";
  EXPECT_EQ(reads.count("hay.txt") + reads.count("needle.txt"), reads.size()) << "nor read";
}

// The heap the run takes grows with the files by about their names, not by a path or a record a
// file; and the blocks taken do not grow with them at all beyond the listing's few growths.
TEST(SearchWork, HeapPerFileBoundedByItsName) {
  struct Run {
    int64_t peak, blocks;
  };
  const auto measure = [](int empty) {
    test::TempDir dir;
    WriteFolder(dir, empty);
    TCountingView view;
    view.hits.reserve(4);
    const int64_t before = test::HeapLive();
    const int64_t blocks = test::HeapBlocksTaken();
    test::ResetHeapPeak();
    Search(dir.path(), view);
    const Run run{test::HeapPeak() - before, test::HeapBlocksTaken() - blocks};
    EXPECT_EQ(view.finishes, empty + 2);
    EXPECT_EQ(view.hits, (std::vector<std::string>{"needle.txt"}));
    return run;
  };
  constexpr int kSmall = 1000, kLarge = 5000;
  const Run small = measure(kSmall), large = measure(kLarge);
  const double bytesPerFile = double(large.peak - small.peak) / (kLarge - kSmall);
  const double blocksPerFile = double(large.blocks - small.blocks) / (kLarge - kSmall);
  RecordProperty("heap_bytes_per_file", std::to_string(bytesPerFile));
  RecordProperty("heap_blocks_per_file", std::to_string(blocksPerFile));
  // A name of 11 bytes and its place (16 bytes), with room for the listing's vectors growing by
  // doubling; a full path a file took several times this, in two blocks or more.
  EXPECT_LT(bytesPerFile, 96.0);
  EXPECT_LT(blocksPerFile, 0.02);
}

// A deep tree costs the listing no more a folder than its name and its place, however deep the
// folder lies (each folder's whole path grew with its depth, a part for each folder on the way):
// the heap a level of the tree takes (three folders, one file) is the same at 100 levels and at
// 400.
TEST(ListWork, HeapPerFolderBoundedByItsNameAtAnyDepth) {
  const auto measure = [](int levels) {
    test::TempDir dir;
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_GE(fd, 0);
    for (int level = 0; level < levels && fd >= 0; ++level) {
      ::close(::openat(fd, "f.txt", O_CREAT | O_WRONLY, 0644));
      ::mkdirat(fd, "0", 0755);
      ::mkdirat(fd, "1", 0755);
      ::mkdirat(fd, "d", 0755);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    if (fd >= 0) ::close(fd);
    const int64_t before = test::HeapLive();
    test::ResetHeapPeak();
    int64_t peak = 0;
    {
      std::vector<TUnlisted> unlisted;
      const TListing listing = ListFiles(dir.path(), "*.txt", &unlisted);
      EXPECT_EQ(listing.size(), size_t(levels));  // a file in each folder of the chain but the last
      EXPECT_TRUE(unlisted.empty());
      peak = test::HeapPeak() - before;
    }
    return peak;
  };
  constexpr int kSmall = 100, kLarge = 400;
  const int64_t small = measure(kSmall), large = measure(kLarge);
  const double bytesPerLevel = double(large - small) / (kLarge - kSmall);
  RecordProperty("heap_bytes_per_level", std::to_string(bytesPerLevel));
  EXPECT_LT(bytesPerLevel, 512.0);
}

}  // namespace
}  // namespace kws::app
