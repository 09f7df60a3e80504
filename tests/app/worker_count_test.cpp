// What the search costs per file in a folder of thousands of empty files, counted, not timed: the
// opens the kernel reports (inotify) and the heap the run takes (heapcount.h, which makes this an
// executable of its own). An empty file holds no keyword: it is counted as searched (and, of a
// workbook or document, told as its reader tells it) from one look-up of its status, never opened,
// and the run keeps no more per file than its name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/filelist.h"
#include "app/mythread.h"
#include "tests/support/heapcount.h"
#include "tests/support/openwatch.h"
#include "tests/support/tempdir.h"

namespace kws::app {
namespace {

class TCountingView : public TSearchView {
 public:
  void showfilecounts(int32_t n) override { filecounts = n; }
  void showfinishes(int32_t n) override { finishes = n; }
  void addlist(const THit& h) override { hits.push_back(h.file.filename().string()); }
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

// Runs the worker over the folder with the masks; the clock stands still, so that the batches do
// not follow the machine's speed (one at the start, one at the end).
void Search(const std::filesystem::path& folder, TCountingView& view, const char* masks = "*.txt,*.pas") {
  TFindText routines;
  TInlineHandOver handover;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, folder, masks, u"needle", routines, handover, view, stop);
  worker.clock = [] { return std::chrono::steady_clock::time_point{}; };
  worker.Run();
}

TEST(SearchWork, EmptyTextFilesCountedWithoutBeingOpened) {
  test::TempDir dir;
  constexpr int kEmpty = 2000;
  WriteFolder(dir, kEmpty);
  test::OpenWatch watch(dir.path());
  ASSERT_TRUE(watch.watching());

  TCountingView view;
  Search(dir.path(), view);
  EXPECT_EQ(view.filecounts, kEmpty + 2);
  EXPECT_EQ(view.finishes, kEmpty + 2) << "every empty file counts as searched";
  EXPECT_EQ(view.hits, (std::vector<std::string>{"needle.txt"}));
  EXPECT_TRUE(view.unsearched.empty());

  watch.Collect();
  ASSERT_FALSE(watch.overflowed);
  EXPECT_EQ(watch.opens, (std::map<std::string, int>{{"hay.txt", 1}, {"needle.txt", 1}}))
      << "only the files with bytes are opened";
  EXPECT_EQ(watch.reads.count("hay.txt") + watch.reads.count("needle.txt"), watch.reads.size()) << "nor read";
}

// An empty workbook, document or PDF holds no text either: it is told from the look-up of its
// status, never opened, in the words its reader tells any file of no known start with (a file of a
// few bytes of another start beside it, opened and refused, hears the same; poppler, which reads
// a PDF, tells an empty file as such, asked once a run). Run by the superuser,
// whose capability reads a file whatever its permission bits, an empty file without them is not
// opened either.
TEST(SearchWork, EmptyFilesOfEveryKindToldWithoutBeingOpened) {
  struct Kind {
    const char* type;
    const char* told;                 // of an empty file, and of one of another start ("" : nothing)
    const char* toldOther = nullptr;  // of the other, where its reader tells it otherwise
    int opens = 1;                    // of the other
  };
  // poppler's own words on an empty file and on a few bytes of another start; a file of fewer than
  // 10 bytes goes to poppler by name, so that it is opened again there.
  const Kind kinds[] = {
      {"txt", ""},
      {"pas", ""},
      {"xls", "The file is not an Excel workbook"},
      {"xlsx", "XLSX File read error."},
      {"doc", "not a word-processing document", "not a word-processing document: plain text"},
      {"docx", "not a word-processing document", "not a word-processing document: plain text"},
      {"wps", "not a word-processing document", "not a word-processing document: plain text"},
      {"pdf", "PDF: Document stream is empty", "PDF: May not be a PDF file (continuing anyway)", 2}};
  const bool root = ::geteuid() == 0;
  test::TempDir dir;
  std::vector<std::string> expected;
  std::map<std::string, int> opened{{"needle.txt", 1}};
  dir.Write("needle.txt", "a needle");
  for (const Kind& k : kinds) {
    const std::string empty = std::string("empty.") + k.type, junk = std::string("junk.") + k.type;
    dir.Write(empty, "");
    dir.Write(junk, "junk");
    opened[junk] = k.opens;
    if (*k.told) expected.push_back(empty + " | " + k.told);
    if (*k.told) expected.push_back(junk + " | " + (k.toldOther ? k.toldOther : k.told));
    if (!root) continue;
    const std::string locked = std::string("locked.") + k.type;
    ASSERT_EQ(::chmod(dir.Write(locked, "").c_str(), 0), 0);
    if (*k.told) expected.push_back(locked + " | " + k.told);
  }
  test::OpenWatch watch(dir.path());
  ASSERT_TRUE(watch.watching());
  TCountingView view;
  Search(dir.path(), view, "*.txt,*.pas,*.xls,*.xlsx,*.doc,*.docx,*.wps,*.pdf");
  watch.Collect();
  ASSERT_FALSE(watch.overflowed);
  EXPECT_EQ(view.finishes, view.filecounts) << "every file counts as searched";
  EXPECT_EQ(view.hits, (std::vector<std::string>{"needle.txt"}));
  std::sort(view.unsearched.begin(), view.unsearched.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(view.unsearched, expected);
  EXPECT_EQ(watch.opens, opened) << "only the files with bytes are opened";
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

// A chain of `levels` folders "d", each filled by `fill` (with its descriptor and its level)
// before the next is made in it.
void WriteChain(const test::TempDir& dir, int levels,
                const std::function<void(int folder, int level)>& fill) {
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_GE(fd, 0);
  for (int level = 0; level < levels && fd >= 0; ++level) {
    fill(fd, level);
    ::mkdirat(fd, "d", 0755);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
}

// What a level of a chain costs: `measure` (the heap a chain of so many levels takes) at 400 levels
// less at 100, a level.
double PerLevel(const std::function<int64_t(int levels)>& measure) {
  constexpr int kSmall = 100, kLarge = 400;
  const int64_t small = measure(kSmall), large = measure(kLarge);
  return double(large - small) / (kLarge - kSmall);
}

// A file searched in a deep tree costs the heap no more than one in a shallow one: its whole path
// (a part for each folder on the way, thousands for a tree thousands deep) is made only to name it
// to the view. A chain of folders each holding a text file with bytes and a file of a kind no
// routine reads: the heap taken a level is the same at 100 levels and at 400 (each file's path was
// made, twice the size of the tree's names at 400 levels).
TEST(SearchWork, HeapPerFileBoundedAtAnyDepth) {
  const double bytesPerLevel = PerLevel([](int levels) {
    test::TempDir dir;
    WriteChain(dir, levels, [levels](int folder, int level) {
      const int file = ::openat(folder, "f.txt", O_CREAT | O_WRONLY, 0644);
      const std::string text = level == levels - 1 ? "a needle" : "hay";
      EXPECT_EQ(::write(file, text.data(), text.size()), ssize_t(text.size()));
      ::close(file);
      ::close(::openat(folder, "g.log", O_CREAT | O_WRONLY, 0644));
    });
    TCountingView view;
    view.hits.reserve(4);
    const int64_t taken = test::HeapBytesTaken();
    Search(dir.path(), view, "*.txt,*.log");
    const int64_t bytes = test::HeapBytesTaken() - taken;
    EXPECT_EQ(view.finishes, 2 * levels);
    EXPECT_EQ(view.hits, (std::vector<std::string>{"f.txt"}));
    EXPECT_TRUE(view.unsearched.empty());
    return bytes;
  });
  RecordProperty("heap_bytes_taken_per_level", std::to_string(bytesPerLevel));
  EXPECT_LT(bytesPerLevel, 2048.0);
}

// A deep tree costs the listing no more a folder than its name and its place, however deep the
// folder lies (each folder's whole path grew with its depth, a part for each folder on the way):
// the heap a level of the tree takes (three folders, one file) is the same at 100 levels and at
// 400.
TEST(ListWork, HeapPerFolderBoundedByItsNameAtAnyDepth) {
  const double bytesPerLevel = PerLevel([](int levels) {
    test::TempDir dir;
    WriteChain(dir, levels, [](int folder, int) {
      ::close(::openat(folder, "f.txt", O_CREAT | O_WRONLY, 0644));
      ::mkdirat(folder, "0", 0755);
      ::mkdirat(folder, "1", 0755);
    });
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
  });
  RecordProperty("heap_bytes_per_level", std::to_string(bytesPerLevel));
  EXPECT_LT(bytesPerLevel, 512.0);
}

}  // namespace
}  // namespace kws::app
