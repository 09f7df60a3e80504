#include "app/filelist.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iostream>
#include <random>
#include <regex>
#include <system_error>

#include "tests/support/tempdir.h"

namespace kws::app {
namespace {

TEST(MatchesMask, Cases) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  const Case cases[] = {
      {"a.doc", "*.doc", true},      {"REPORT.DOC", "*.doc", true},
      {"x.docx", "*.doc", false},    {"x.docx", "*.docx", true},
      {"x.doc", "*.docx", false},    {".txt", "*.txt", true},
      {"a.b.txt", "*.txt", true},    {"atxt", "*.txt", false},
      {"中文.TXT", "*.txt", true},   {"a1.pas", "a?.pas", true},
      {"中.pas", "?.pas", true},     {"ab.pas", "?.pas", false},
      {"anything", "*", true},       {"", "*", true},
      {"x.txt.bak", "*.txt", false}, {"txt", "*txt", true},
      {"xt", "*txt", false},         {"a.TXT", "*.t?t", true},
      {"a.b", "*.*", true},          {"ab", "*.*", false},
      {"a.txt", "a*", true},         {"b.txt", "a*", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

// Random names and masks over a few letters (a two-byte one among them) against the regular
// expression the mask stands for ("*" any run, "?" one character), with a to z folded and the
// two-byte letter written as one byte "#" on both sides first. Fixed seed.
TEST(MatchesMask, AgreesWithARegularExpression) {
  constexpr unsigned kSeed = 20261214;
  std::mt19937 random(kSeed);
  const std::vector<std::string> nameUnits{"a", "A", "b", ".", "\xC3\xA9"};
  const std::vector<std::string> maskUnits{"a", "B", ".", "\xC3\xA9", "*", "?", "?", "*"};
  const auto pick = [&](const std::vector<std::string>& units, size_t most) {
    std::string out;
    for (size_t n = random() % (most + 1); n > 0; --n) out += units[random() % units.size()];
    return out;
  };
  const auto plain = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\xC3') {
        out += '#';
        ++i;
      } else {
        out += s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] + 32) : s[i];
      }
    }
    return out;
  };
  for (int round = 0; round < 4000; ++round) {
    const std::string name = pick(nameUnits, 9), mask = pick(maskUnits, 6);
    std::string pattern;
    for (const char c : plain(mask)) {
      if (c == '*')
        pattern += ".*";
      else if (c == '?')
        pattern += ".";
      else if (c == '.')
        pattern += "\\.";
      else
        pattern += c;
    }
    const bool expected = std::regex_match(plain(name), std::regex(pattern));
    ASSERT_EQ(MatchesMask(name, mask), expected)
        << "seed " << kSeed << " round " << round << ": " << name << " " << mask;
    // A set of that one mask says the same.
    ASSERT_EQ(TMaskSet({mask}).Match(name) == 0, expected)
        << "seed " << kSeed << " round " << round << ": " << name << " " << mask;
  }
}

// The set gives the first mask that takes a name, whether a mask is looked up by its tail, by the
// whole name, or matched.
TEST(TMaskSet, FirstMaskThatTakesTheName) {
  const TMaskSet set({"*.doc", "report.txt", "*.TXT", "a*", "*x?", "*.doc", "*"});
  const struct {
    const char* name;
    size_t mask;
  } cases[] = {
      {"x.DOC", 0}, {"REPORT.TXT", 1}, {"b.txt", 2}, {"a.txt", 2}, {"abc", 3},
      {"bxy", 4},   {"a.docx", 3},     {"q", 6},     {"", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(set.Match(c.name), c.mask) << c.name;
  EXPECT_EQ(TMaskSet({"*.doc", "b?"}).Match("x.docx"), TMaskSet::kNone);
}

TEST(SplitMasks, CommasAndBlanks) {
  EXPECT_EQ(SplitMasks("*.doc,*.docx, *.pdf,"), (std::vector<std::string>{"*.doc", "*.docx", "*.pdf"}));
  EXPECT_TRUE(SplitMasks("").empty());
}

TEST(UpperExtension, Cases) {
  EXPECT_EQ(UpperExtension("/x/a.docx"), ".DOCX");
  EXPECT_EQ(UpperExtension("/x/.txt"), ".TXT");
  EXPECT_EQ(UpperExtension("/x.d/noext"), "");
  EXPECT_EQ(UpperExtension("/x/a.b.Pas"), ".PAS");
}

// The listed files' paths, relative to the folder listed.
std::vector<std::string> Names(const TListing& listing, const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (size_t i = 0; i < listing.size(); ++i)
    out.push_back(listing.path(i).lexically_relative(root).string());
  return out;
}

TEST(ListFiles, GroupedByMaskCaseInsensitiveRecursive) {
  test::TempDir dir;
  dir.Write("a.docx", "");
  dir.Write("b.doc", "");
  dir.Write("sub/REPORT.DOC", "");
  dir.Write("sub/deeper/c.doc", "");
  dir.Write("sub/d.docx", "");
  dir.Write("e.txt", "");
  std::filesystem::create_directories(dir.path() / "folder.doc");  // a folder is never listed
  const auto list = Names(ListFiles(dir.path(), "*.doc,*.docx"), dir.path());
  ASSERT_EQ(list.size(), 5u);
  // Every .doc file comes before every .docx file; a folder's files before its subfolders'.
  std::vector<std::string> docs(list.begin(), list.begin() + 3), docxs(list.begin() + 3, list.end());
  EXPECT_EQ(docs[0], "b.doc");
  std::sort(docs.begin(), docs.end());
  std::sort(docxs.begin(), docxs.end());
  EXPECT_EQ(docs, (std::vector<std::string>{"b.doc", "sub/REPORT.DOC", "sub/deeper/c.doc"}));
  EXPECT_EQ(docxs, (std::vector<std::string>{"a.docx", "sub/d.docx"}));
}

// Masks that overlap list a file once, under the first mask that takes it.
TEST(ListFiles, FileUnderTwoMasksListedOnce) {
  test::TempDir dir;
  dir.Write("a.txt", "");
  dir.Write("b.TXT", "");
  dir.Write("sub/a.xls", "");
  const struct {
    const char* masks;
    std::vector<std::string> names;
  } cases[] = {
      {"*.txt,*.TXT", {"a.txt", "b.TXT"}},
      {"*.xls,*.XLS", {"sub/a.xls"}},
      {"a.*,*.txt", {"a.txt", "sub/a.xls", "b.TXT"}},
      {"*.txt,a.*", {"a.txt", "b.TXT", "sub/a.xls"}},
      {"*,*.txt", {"a.txt", "b.TXT", "sub/a.xls"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names = Names(ListFiles(dir.path(), c.masks), dir.path());
    // Within one mask the order of a folder's files is the system's.
    if (std::string_view(c.masks).starts_with("*.txt") || std::string_view(c.masks).starts_with("*,"))
      std::sort(names.begin(), names.begin() + 2);
    EXPECT_EQ(names, c.names) << c.masks;
  }
}

// As a user the locked folder's bits shut out (root reads every folder).
TEST(ListFiles, MissingFolderAndUnreadableSubfolder) {
  test::TempDir dir;
  test::RunUnprivileged(dir, [&dir] {
    EXPECT_EQ(ListFiles(dir.path() / "gone", "*.txt").size(), 0u);
    dir.Write("ok/a.txt", "");
    dir.Write("locked/b.txt", "");
    const auto locked = dir.path() / "locked";
    ::chmod(locked.c_str(), 0);
    const auto list = Names(ListFiles(dir.path(), "*.txt"), dir.path());
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(list, (std::vector<std::string>{"ok/a.txt"}));
  });
}

TEST(ListFiles, FolderPastThePathLimitReportedAndListingGoesOn) {
  // 25 levels of 200-byte names: the path passes PATH_MAX (4,096 bytes) on the way down.
  test::TempDir dir;
  dir.Write("a.txt", "");
  dir.Write("z/b.txt", "");
  const std::string name(200, 'd');
  constexpr int kLevels = 25;
  test::DeepFolder deep(dir.path(), name, kLevels);
  deep.Write(2, "shallow.txt", "");
  deep.Write(kLevels, "deep.txt", "");
  int first = 1;  // the first folder whose path the system cannot take
  while (deep.Path(first).native().size() < PATH_MAX) ++first;
  ASSERT_LT(first, kLevels);

  std::vector<TUnlisted> unlisted;
  auto list = Names(ListFiles(dir.path(), "*.txt", &unlisted), dir.path());
  std::sort(list.begin(), list.end());
  const std::string shallow = name + "/" + name + "/shallow.txt";
  EXPECT_EQ(list, (std::vector<std::string>{"a.txt", shallow, "z/b.txt"}));
  ASSERT_EQ(unlisted.size(), 1u);
  EXPECT_EQ(unlisted[0].folder, deep.Path(first));
  EXPECT_EQ(unlisted[0].why, std::make_error_code(std::errc::filename_too_long).message());
  // Without a place for them, the same files and nothing else.
  EXPECT_EQ(ListFiles(dir.path(), "*.txt").size(), 3u);
}

// A link to a folder outside the tree is never entered: what it leads to is no part of the tree
// (a link back into the tree would say nothing, as the folder met again is passed over anyway).
TEST(ListFiles, LinkedFolderNotFollowed) {
  test::TempDir dir, outside;
  dir.Write("tree/real/a.txt", "");
  outside.Write("b.txt", "");
  outside.Write("sub/c.txt", "");
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "tree" / "real" / "away");
  const auto root = dir.path() / "tree";
  std::vector<TUnlisted> unlisted;
  EXPECT_EQ(Names(ListFiles(root, "*.txt", &unlisted), root), (std::vector<std::string>{"real/a.txt"}));
  EXPECT_TRUE(unlisted.empty());
}

// Folders swapped for links to a folder outside the tree while the tree is listed, by a second
// process (a fixed number of swaps, each a folder renamed aside, a link put in its place, then
// taken away and the folder put back): no file of the outside folder is ever listed, and a folder
// that cannot be entered is told as changed during the run or as gone.
TEST(ListFiles, FoldersSwappedForLinksDuringTheWalkNeverLeadOutside) {
  test::TempDir dir, outside;
  constexpr int kFolders = 40, kSwaps = 1000;
  for (int i = 0; i < kFolders; ++i) {
    dir.Write("tree/f" + std::to_string(i) + "/in.txt", "");
    dir.Write("tree/f" + std::to_string(i) + "/deeper/in.txt", "");
  }
  outside.Write("out.txt", "");
  outside.Write("deeper/out.txt", "");
  const auto tree = dir.path() / "tree";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int s = 0; s < kSwaps; ++s) {
      const std::string i = std::to_string(s % kFolders);
      const std::string in = (tree / ("f" + i)).string(), aside = (dir.path() / ("aside" + i)).string();
      if (::rename(in.c_str(), aside.c_str()) != 0) ::_exit(1);
      if (::symlink(outside.path().c_str(), in.c_str()) != 0) ::_exit(2);
      ::sched_yield();
      if (::unlink(in.c_str()) != 0 || ::rename(aside.c_str(), in.c_str()) != 0) ::_exit(3);
    }
    ::_exit(0);
  }
  int runs = 0, status = 0;
  size_t told = 0;
  for (pid_t done = 0; done == 0; ++runs) {
    done = ::waitpid(child, &status, WNOHANG);
    std::vector<TUnlisted> unlisted;
    const TListing listing = ListFiles(tree, "*.txt", &unlisted);
    for (size_t i = 0; i < listing.size(); ++i)
      ASSERT_STREQ(listing.name(i), "in.txt") << listing.path(i) << " (listing " << runs << ")";
    for (const TUnlisted& u : unlisted) {
      EXPECT_TRUE(u.why == kFolderChanged ||
                  u.why == std::make_error_code(std::errc::no_such_file_or_directory).message())
          << u.folder << ": " << u.why;
      ++told;
    }
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swapping process failed";
  std::cout << runs << " listings, " << told << " folders told as changed or gone\n";
}

// A chain deeper than the folders the walk holds, with more folders beside each step than it
// holds (each beside folder holding a file): in the listing, each folder is opened once by its
// name (the searched folder once by its path), and a folder let go on the way down is had again
// through ".." at most once a level on the way back up; the worker, opening the folders of the
// files in the listing's order, opens each a bounded number of times, never again by a whole path.
TEST(ListFiles, DeepChainWithFoldersBesideEachStepOpensEachFolderABoundedNumberOfTimes) {
  test::TempDir dir;
  constexpr int kLevels = 60, kBeside = int(TListedFolders::kKept) + 1;
  test::DeepFolder deep(dir.path(), "d", kLevels);
  for (int level = 0; level < kLevels; ++level)
    for (int b = 0; b < kBeside; ++b) {
      deep.MakeFolder(level, "s" + std::to_string(b));
      deep.Write(level, "s" + std::to_string(b) + "/f.txt", "");
    }
  const size_t folders = 1 + size_t(kLevels) * (1 + kBeside);
  TFolderOpens listed;
  const TListing listing = ListFiles(dir.path(), "*.txt", nullptr, &listed);
  ASSERT_EQ(listing.size(), size_t(kLevels) * kBeside);
  EXPECT_EQ(listed.byName + listed.byPath, folders);
  EXPECT_EQ(listed.byPath, 1u);
  EXPECT_LE(listed.byParent, size_t(kLevels));

  TListedFolders open(listing, O_PATH);
  TFolderOpens searched;
  for (size_t i = 0; i < listing.size(); ++i)
    ASSERT_GE(open.Open(listing.folderIndex(i), searched), 0) << listing.path(i);
  EXPECT_EQ(searched.byPath, 1u);
  EXPECT_LE(searched.byName, folders);
  EXPECT_LE(searched.byParent, size_t(kLevels));
}

// A folder mounted inside itself (a bind mount, in a mount namespace of a child process of its
// own) is a tree without end: each folder is listed once, by its device and inode, so its files
// come once and the walk opens the folders once each, the mount's own folder included. Skipped
// where the test may not make a mount namespace.
TEST(ListFiles, FolderMountedInsideItselfListedOnce) {
  test::TempDir dir;
  dir.Write("a.txt", "");
  dir.Write("sub/b.txt", "");
  std::filesystem::create_directory(dir.path() / "sub" / "loop");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string said;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.path().c_str(), (dir.path() / "sub" / "loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      said = std::string("skip ") + std::strerror(errno);
    } else {
      std::vector<TUnlisted> unlisted;
      TFolderOpens opened;
      const TListing listing = ListFiles(dir.path(), "*.txt", &unlisted, &opened);
      for (size_t i = 0; i < listing.size(); ++i)
        said += listing.path(i).lexically_relative(dir.path()).string() + ",";
      said += " opened " + std::to_string(opened.byName + opened.byPath + opened.byParent) + " unlisted " +
              std::to_string(unlisted.size());
    }
    (void)!::write(out[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (said.starts_with("skip")) GTEST_SKIP() << "no mount namespace here: " << said;
  EXPECT_EQ(said, "a.txt,sub/b.txt, opened 3 unlisted 0");
}

// A tree deeper than a whole path may be long, wide at every level (names of 100 bytes): each
// folder is opened once, in its open parent where it is kept (the deepest few); the files are
// listed down to the folders whose paths the system takes, and the first folders past it are told
// with the system's reason.
TEST(ListFiles, DeepAndWideTreeEachFolderOpenedOnce) {
  test::TempDir dir;
  const std::string chain(100, 'd');
  const std::vector<std::string> leaves{"0" + std::string(99, 'e'), "1" + std::string(99, 'e')};
  constexpr int kLevels = 45;  // past 4,096 bytes before the end
  test::DeepFolder deep(dir.path(), chain, kLevels);
  for (int level = 0; level < kLevels; ++level) {
    deep.Write(level, "f.txt", "");
    for (const std::string& leaf : leaves) deep.MakeFolder(level, leaf);
  }
  // The levels whose folders' paths the system takes: ROOT/NAME/.../NAME under PATH_MAX.
  const size_t root = dir.path().native().size(), step = chain.size() + 1;
  const int reachable = int((PATH_MAX - 1 - root) / step);
  ASSERT_LT(reachable, kLevels);
  std::vector<TUnlisted> unlisted;
  TFolderOpens opened;
  const TListing listing = ListFiles(dir.path(), "*.txt", &unlisted, &opened);
  EXPECT_EQ(listing.size(), size_t(reachable) + 1);
  EXPECT_EQ(opened.byName + opened.byPath, size_t(reachable) * (1 + leaves.size()) + 1);
  EXPECT_EQ(opened.byPath, 1u);
  // A folder let go on the way down is had again once, through "..", on the way back up.
  EXPECT_LE(opened.byParent, size_t(reachable));
  // The chain's folder past the limit and the leaves beside it, told.
  ASSERT_EQ(unlisted.size(), 1 + leaves.size());
  for (const TUnlisted& u : unlisted) {
    EXPECT_EQ(u.why, std::make_error_code(std::errc::filename_too_long).message());
    EXPECT_EQ(u.folder.native().size(), root + step * size_t(reachable + 1));
  }
  EXPECT_TRUE(std::any_of(unlisted.begin(), unlisted.end(),
                          [&](const TUnlisted& u) { return u.folder == deep.Path(reachable + 1); }));
  // The deepest file listed, with its whole path as the system names it.
  const size_t last = listing.size() - 1;
  EXPECT_STREQ(listing.name(last), "f.txt");
  EXPECT_EQ(listing.folder(last), deep.Path(reachable));
  EXPECT_EQ(listing.folderPathSize(last), deep.Path(reachable).native().size());
  EXPECT_EQ(listing.path(last), deep.Path(reachable) / "f.txt");
}

// The worker opens the folders of a listing to open their files by name: each folder by its name
// in the folder above it, held open, not by its whole path (which costs a look-up of every folder
// on the way, thousands in a deep tree), and no more than a few held at once however deep the
// tree. Taken again from the start (the files of a second mask), the searched folder is opened by
// its path once more and the rest by name again.
TEST(TListedFolders, EachFolderOpenedByItsNameInTheOneAbove) {
  test::TempDir dir;
  constexpr int kLevels = 300;
  test::DeepFolder deep(dir.path(), "d", kLevels);
  dir.Write("f.txt", "");
  for (int level = 1; level <= kLevels; ++level) {
    deep.Write(level, "f.txt", "");
    deep.MakeFolder(level, "e");  // listed, holds no file: never opened for its files
  }
  const TListing listing = ListFiles(dir.path(), "*.txt");
  ASSERT_EQ(listing.size(), size_t(kLevels) + 1);
  const auto descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
  };
  const auto before = descriptors();
  TListedFolders folders(listing, O_PATH);
  TFolderOpens opened;
  for (int pass = 1; pass <= 2; ++pass) {
    for (size_t i = 0; i < listing.size(); ++i) {
      const int fd = folders.Open(listing.folderIndex(i), opened);
      ASSERT_GE(fd, 0) << listing.folder(i) << ": " << std::strerror(errno);
      struct stat held {
      }, named{};
      ASSERT_EQ(::fstat(fd, &held), 0);
      ASSERT_EQ(::stat(listing.folder(i).c_str(), &named), 0);
      EXPECT_TRUE(held.st_dev == named.st_dev && held.st_ino == named.st_ino) << listing.folder(i);
      EXPECT_LE(descriptors() - before, std::ptrdiff_t(TListedFolders::kKept)) << listing.folder(i);
    }
    EXPECT_EQ(opened.byPath, size_t(pass)) << "pass " << pass;
    EXPECT_EQ(opened.byName, size_t(kLevels * pass)) << "pass " << pass;
    EXPECT_EQ(opened.byParent, 0u) << "pass " << pass;
  }
}

}  // namespace
}  // namespace kws::app
