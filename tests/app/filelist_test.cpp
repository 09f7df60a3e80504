#include "app/filelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

TEST(ListFiles, MissingFolderAndUnreadableSubfolder) {
  test::TempDir dir;
  EXPECT_EQ(ListFiles(dir.path() / "gone", "*.txt").size(), 0u);
  dir.Write("ok/a.txt", "");
  dir.Write("locked/b.txt", "");
  const auto locked = dir.path() / "locked";
  ::chmod(locked.c_str(), 0);
  const auto list = Names(ListFiles(dir.path(), "*.txt"), dir.path());
  ::chmod(locked.c_str(), 0755);
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: every folder is readable";
  }
  EXPECT_EQ(list, (std::vector<std::string>{"ok/a.txt"}));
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

TEST(ListFiles, LinkedFolderNotFollowed) {
  test::TempDir dir;
  dir.Write("real/a.txt", "");
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "real" / "loop");
  EXPECT_EQ(Names(ListFiles(dir.path(), "*.txt"), dir.path()), (std::vector<std::string>{"real/a.txt"}));
}

}  // namespace
}  // namespace kws::app
