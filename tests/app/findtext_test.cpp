#include "app/findtext.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/detail/findtextprobe.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "tests/support/pdfwriter.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

namespace kws::app {
namespace {

std::string Utf16Bytes(std::u16string_view s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : s) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(FindInTextBytes, EncodingsAndKeywordRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string findtxt;
    bool found;
  };
  // "中文" in GB18030 is D6 D0 CE C4; these bytes are not valid UTF-8.
  const std::string gb = "abc \xD6\xD0\xCE\xC4 xyz";
  const Case cases[] = {
      {"utf8 plain", "hello world", u"world", true},
      {"case sensitive", "hello world", u"WORLD", false},
      {"second keyword", "hello world", u"nope,world", true},
      {"blanks removed", "helloworld", u"hello world", true},
      {"blank keyword after removal", "a b", u" ,  ", false},
      {"empty keyword never matches", "text", u",", false},
      {"quoted keyword with comma", "1,5 kg", u"\"1,5\"", true},
      {"utf8 cjk", "前言 中文 后记", u"中文", true},
      {"utf8 bom", "\xEF\xBB\xBF中文", u"中文", true},
      {"utf16 le", Utf16Bytes(u"x 中文 y", false), u"中文", true},
      {"utf16 be", Utf16Bytes(u"x 中文 y", true), u"中文", true},
      {"utf16 le miss", Utf16Bytes(u"abc", false), u"abd", false},
      {"gb18030", gb, u"中文", true},
      {"gb18030 ascii", gb, u"xyz", true},
      {"gb18030 miss", gb, u"英文", false},
      {"empty file", "", u"a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FindInTextBytes(c.bytes, c.findtxt), c.found) << c.what;
}

TEST(findintxt, ReadsFilesAndRaisesOnMissing) {
  test::TempDir dir;
  TFindText routines;
  const std::string big(300000, 'x');
  EXPECT_TRUE(routines.findintxt(dir.Write("big.txt", big + "needle" + big), u"needle"));
  EXPECT_FALSE(routines.findintxt(dir.Write("small.txt", "hay"), u"needle"));
  EXPECT_THROW(routines.findintxt(dir.path() / "missing.txt", u"x"), std::runtime_error);
}

TEST(findinpdf, WholeWordsCaseCjkAndBlanks) {
  test::TempDir dir;
  TFindText routines;
  const auto file = dir.Write("a.pdf", test::MakePdf({{u"Cover"}, {u"Quarterly Results", u"年度报告摘要"}}));
  EXPECT_TRUE(routines.findinpdf(file, u"results"));
  EXPECT_TRUE(routines.findinpdf(file, u"missing, quarterly"));
  EXPECT_FALSE(routines.findinpdf(file, u"Quarter")) << "only the start of a longer word";
  EXPECT_TRUE(routines.findinpdf(file, u"报告"));
  EXPECT_FALSE(routines.findinpdf(file, u"Quarterly Results")) << "blanks are removed: the words are joined";
  EXPECT_FALSE(routines.pdfdoc.Active()) << "closed on every way out";
  EXPECT_THROW(routines.findinpdf(dir.Write("bad.pdf", "not a pdf"), u"x"), std::runtime_error);
  EXPECT_FALSE(routines.pdfdoc.Active());
}

// A sparse file: its holes hold zeros and no text, and are not read, so a file of 1 TiB whose
// data lie at its start, middle and end is searched at once (reading its zeros would take many
// minutes). What lies between the holes is found in each form, a keyword cut by a hole is not, and
// UTF-16 keeps its even offsets across a hole.
TEST(findintxt, SparseFileSkipsItsHoles) {
  test::TempDir dir;
  TFindText routines;
  const uint64_t tib = uint64_t{1} << 40;
  const auto sparse = [&](const char* name, const std::vector<std::pair<uint64_t, std::string>>& pieces) {
    const auto path = dir.Write(name, "");
    const int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_GE(fd, 0);
    for (const auto& [at, bytes] : pieces)
      EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
    EXPECT_EQ(::ftruncate(fd, off_t(tib)), 0);
    ::close(fd);
    return path;
  };
  const auto utf8 = sparse("utf8.txt", {{0, "start"}, {tib / 2, "mid 中文 here"}, {tib - 4096, "nee"}});
  EXPECT_TRUE(routines.findintxt(utf8, u"mid"));
  EXPECT_TRUE(routines.findintxt(utf8, u"中文"));
  EXPECT_TRUE(routines.findintxt(utf8, u"nee"));
  EXPECT_FALSE(routines.findintxt(utf8, u"needle"));
  EXPECT_FALSE(routines.findintxt(utf8, u"startmid"));  // a hole lies between them
  // UTF-16: the keyword after holes at odd unit counts from the mark still reads as text.
  const std::string key = Utf16Bytes(u"中key", false).substr(2);
  const auto utf16 = sparse("utf16.txt", {{0, Utf16Bytes(u"a", false)}, {tib / 2, key}});
  EXPECT_TRUE(routines.findintxt(utf16, u"中key"));
  EXPECT_FALSE(routines.findintxt(utf16, u"中kez"));
  // GB18030 (an invalid UTF-8 byte before the hole): a character cut by a hole is not found.
  const auto gb = sparse("gb.txt", {{0, "\xFF"}, {tib / 2 - 1, "\xD6"}, {tib / 2 + 8192, "\xD6\xD0key"}});
  EXPECT_TRUE(routines.findintxt(gb, u"中key"));
  EXPECT_FALSE(routines.findintxt(gb, u"中kez"));
}

// What a program prints of a file (its standard output), for the readings other programs give.
std::string Printed(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// The words of a text: runs between blanks, tabs and line ends.
std::set<std::string> WordsOf(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.insert(w);
  return words;
}

// xlrd's reading of a workbook: the words of each cell's text (tests/xls/biff/xlrd_cells.py).
std::set<std::string> XlrdWords(const std::filesystem::path& file) {
  const std::string lines =
      Printed(test::Python() + " '" + (test::SourceDir() / "tests/xls/biff/xlrd_cells.py").string() + "' '" +
              file.string() + "' 2>&1");
  std::set<std::string> words;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("cell\t")) continue;
    std::string text = line.substr(line.find('\t', line.find('\t', 5) + 1) + 1);
    for (const char* escape : {"\\n", "\\t", "\\r"})
      for (size_t at; (at = text.find(escape)) != std::string::npos;) text.replace(at, 2, " ");
    for (const std::string& w : WordsOf(text)) words.insert(w);
  }
  return words;
}

// A routine's answer as the worker takes it: an exception is the file not read, for its message.
TFileAnswer AnswerOf(TSearchRoutine& routine, const std::filesystem::path& file, std::u16string_view keys) {
  try {
    return routine.Search(TFileToSearch(file), keys);
  } catch (const std::exception& e) {
    TFileAnswer answer;
    answer.notread = e.what();
    return answer;
  }
}

// Made copies of real files, each damaged where a reader used to lose the rest of it or a cell
// without a word, beside the whole files: every word and number a copy's bytes still hold is
// found, and what was lost is told; the whole files tell nothing. The words are another program's
// reading: antiword's of the whole .doc (less the word the changed byte hits and the deleted
// revision, which antiword shows and the search leaves out by design), xlrd's of each workbook
// copy (less an error xlrd gives by its code, which the model holds as the unknown error), and
// pdftotext's of the PDF (none of the copy cut after its first page: poppler finds no page).
TEST(FindText_DamagedCopies, EveryWordTheBytesHoldIsFoundAndTheLossTold) {
  for (const char* peer : {"/usr/bin/antiword", "/usr/bin/pdftotext"})
    if (!std::filesystem::exists(peer)) GTEST_SKIP() << peer << " is not installed";
  const auto data = [](const char* name) { return test::ReadFileBytes(test::DataDir() / name); };
  const auto changed = [](std::string bytes, std::string_view at, size_t offset, char to) {
    const size_t found = bytes.find(at);
    EXPECT_NE(found, std::string::npos) << "no " << at;
    if (found != std::string::npos) bytes[found + offset] = to;
    return bytes;
  };
  const std::string doc = data("office/sample.doc"), pdf = data("app/linearized.pdf");
  const std::string gnumeric = data("xls/gnumeric-biff8.xls"),
                    libreoffice = data("xls/libreoffice-biff8.xls");
  const size_t firstPageEnd = std::stoul(pdf.substr(pdf.find("/E ") + 3, 12));
  const struct {
    const char* name;
    std::string bytes;
    const char* told;  // what the answer tells (a loss or why the file was not read), or nullptr
    TNotice kind = TNotice::ReadInPart;  // how it is told
    std::set<std::string> unreadable{};  // words of the oracle the copy's bytes no longer hold
  } cases[] = {
      {"whole.doc", doc, nullptr, TNotice::ReadInPart, {"Struckoutword"}},
      // One byte: the "q" of "quick" (UTF-16) made a field's begin mark.
      {"stray_field_begin.doc",
       changed(doc, std::string("q\0u\0i\0c\0k\0", 10), 0, '\x13'),
       "Word document: a field without an end read as text (begun at character 4 of the main text)",
       TNotice::ReadPast,
       {"Struckoutword", "quick"}},
      // Two bytes: the unused left link of entry 7 (DocumentSummaryInformation) made an id past
      // the directory, as a fuzzed copy had it: the elements listed through the rest are read.
      {"directory_link_out_of_range.doc",
       changed(changed(doc, std::string("\x05\0D\0o\0c\0", 8), 0x44, '\xE2'),
               std::string("\x05\0D\0o\0c\0", 8), 0x45, '\x81'),
       "Word document: elements behind a directory link out of range not read: compound file: directory id "
       "4294935010 out of range (directory entry 7)",
       TNotice::ReadInPart,
       {"Struckoutword"}},
      {"whole.xls", gnumeric, nullptr},
      // One byte: the cached error code of D2's FORMULA (#DIV/0!, 0x07) made 0x99.
      {"unknown_error.xls",
       changed(gnumeric, std::string("\x01\x00\x03\x00\x16\x00\x02\x00\x07", 9), 8, '\x99'),
       "Content lost: Sheet \"Gnumeric\", cell D2: cached error code 153 names no error: the formula kept "
       "without its result",
       TNotice::ReadInPart,
       {"code", "153", "error"}},
      {"whole_shared.xls", libreoffice, nullptr},
      // The same two bytes of entry 3 (\x01Ole) of a workbook.
      {"directory_link_out_of_range.xls",
       changed(changed(libreoffice, std::string("\x01\0O\0l\0e\0", 8), 0x44, '\xE2'),
               std::string("\x01\0O\0l\0e\0", 8), 0x45, '\x81'),
       "Content lost: elements behind a directory link out of range not read: compound file: directory id "
       "4294935010 out of range (directory entry 3)",
       TNotice::ReadInPart},
      // The SHRFMLA record of B1:B20 made a record of another id: its followers' formulas are lost.
      {"no_shrfmla.xls",
       changed(libreoffice, std::string("\xBC\x04\x13\x00\x00\x00\x13\x00\x01\x01", 10), 0, '\xBD'),
       "Fixup error in shared formula", TNotice::ReadInPart},
      {"whole.pdf", pdf, nullptr},
      {"first_page.pdf", pdf.substr(0, firstPageEnd),
       "PDF: its pages cannot be found: Top-level pages object is wrong type (null)", TNotice::NotRead},
  };
  test::TempDir dir;
  const std::set<std::string> docWords = WordsOf(
      Printed("/usr/bin/antiword -m UTF-8.txt '" + dir.Write("peer.doc", doc).string() + "' 2>/dev/null"));
  const std::set<std::string> pdfWords =
      WordsOf(Printed("/usr/bin/pdftotext '" + dir.Write("peer.pdf", pdf).string() + "' - 2>/dev/null"));
  TFindText routines;
  routines.BeginRun(nullptr);
  for (const auto& c : cases) {
    const std::filesystem::path file = dir.Write(c.name, c.bytes);
    const std::string ext = file.extension().string();
    std::set<std::string> words = ext == ".doc" ? docWords : ext == ".pdf" ? pdfWords : XlrdWords(file);
    const bool notRead = c.told && c.kind == TNotice::NotRead;
    if (notRead) words.clear();  // the peer too reads no page of it
    EXPECT_FALSE(words.empty() && !notRead) << c.name;
    std::string upper = ext;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    TSearchRoutine& routine = routines.RoutineFor(upper);
    for (const std::string& w : words) {
      if (c.unreadable.count(w)) continue;
      if (w.find(',') != std::string::npos) continue;  // a comma splits the keyword
      EXPECT_TRUE(AnswerOf(routine, file, Utf8ToUtf16(w)).found) << c.name << ": " << w;
    }
    const TFileAnswer answer = AnswerOf(routine, file, u"\u2603absent");
    for (TNotice kind : kReadNotices) {
      const TLostReasons& told = answer.told(kind);
      if (c.told && kind == c.kind)
        EXPECT_NE(told.Text().find(c.told), std::string::npos) << c.name << ": " << told.Text();
      else
        EXPECT_TRUE(told.empty()) << c.name << ": " << NoticeWords(kind).label << ": " << told.Text();
    }
    if (notRead)
      EXPECT_EQ(answer.notread.value_or(""), c.told) << c.name;
    else
      EXPECT_FALSE(answer.notread) << c.name << ": " << answer.notread.value_or("");
  }
  routines.EndRun();
}

}  // namespace
}  // namespace kws::app

namespace kws::app {
namespace {

TEST(IsUtf8Text, AgreesWithSharedValidator) {
  // Random short strings over the bytes that matter (ASCII, continuation, every lead range) and
  // the boundary cases, each checked against the shared validator.
  const unsigned char alphabet[] = {'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    seed = seed * 1103515245u + 12345u;
    std::string s(static_cast<size_t>(seed >> 28), 'x');  // 0..15 leading ASCII bytes
    const int len = 1 + static_cast<int>((seed >> 16) % 6);
    for (int k = 0; k < len; ++k) {
      seed = seed * 1103515245u + 12345u;
      s += static_cast<char>(alphabet[(seed >> 16) % sizeof(alphabet)]);
    }
    ASSERT_EQ(IsUtf8Text(s), IsValidUtf8(s)) << round;
  }
  EXPECT_TRUE(IsUtf8Text(std::string(40, 'a') + "\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(IsUtf8Text(std::string(40, 'a') + "\xED\xA0\x80"));
}

TEST(findintxt, StreamedChunksAndGb18030Tails) {
  test::TempDir dir;
  TFindText routines;
  const size_t chunk = 256u << 10;
  // A keyword across the first chunk boundary, ASCII and CJK; a CJK character split by it.
  const std::string pad(chunk - 3, 'x');
  const auto across = dir.Write("across.txt", pad + "needle" + pad);
  EXPECT_TRUE(routines.findintxt(across, u"needle"));
  EXPECT_TRUE(routines.findintxt(dir.Write("cjk.txt", pad + "中文" + pad), u"中文"));
  EXPECT_TRUE(
      routines.findintxt(dir.Write("split.txt", std::string(chunk - 1, 'x') + "中 key"), u"中,nokey"));
  EXPECT_TRUE(routines.findintxt(dir.Write("split2.txt", std::string(chunk - 1, 'x') + "中 key"), u"key"));
  // A UTF-8 file whose only hit follows a non-ASCII byte is still a hit.
  EXPECT_TRUE(routines.findintxt(dir.Write("after.txt", pad + "中key"), u"key"));
  // In GB18030 text, 81 40 is one character: the bytes "@A" that follow 81 are not "@A".
  const auto gb = dir.Write("gb.txt", std::string("x\x81"
                                                  "@A y",
                                                  6));
  EXPECT_FALSE(routines.findintxt(gb, u"@A"));
  EXPECT_TRUE(routines.findintxt(gb, u"A"));
  EXPECT_TRUE(routines.findintxt(dir.Write("gbcjk.txt", pad + "\xD6\xD0\xCE\xC4"), u"中文"));
  // The same bytes far into a file, after a chunk boundary.
  EXPECT_FALSE(routines.findintxt(dir.Write("gbfar.txt", pad + pad + "\x81@A"), u"@A"));
  // A UTF-8 mark is not text: a keyword at the very start follows it.
  EXPECT_TRUE(routines.findintxt(dir.Write("bom.txt", "\xEF\xBB\xBFkey"), u"key"));
  EXPECT_FALSE(routines.findintxt(dir.Write("trunc.txt", "abc\xE4\xB8"), u"\xE4"));
}

// Text that is not UTF-8 is decoded and searched a chunk at a time: a keyword, or one character of
// it, cut by a chunk's end is still found, in every form, at every cut near the border.
TEST(findintxt, DecodedChunksFindKeywordsAcrossTheBorder) {
  test::TempDir dir;
  TFindText routines;
  const size_t chunk = 256u << 10;
  const std::u16string key = u"中文key";
  for (size_t shift = 0; shift < 12; ++shift) {
    for (const bool be : {false, true}) {
      // The mark takes 2 bytes, each unit 2: the keyword starts `shift` bytes before the border.
      const size_t units = (chunk - 2 - shift) / 2;
      std::u16string text(units, u'x');
      const std::string bytes = Utf16Bytes(text + key + u"yy", be);
      const auto file = dir.Write("u16.txt", bytes);
      EXPECT_TRUE(routines.findintxt(file, u"中文key")) << shift << be;
      EXPECT_FALSE(routines.findintxt(file, u"中文kez")) << shift << be;
    }
    // GB18030: a two-byte and a four-byte character (U+00C0 is 81 30 86 38) cut by the border; an
    // invalid byte first so the file is not UTF-8.
    const std::string gbKey = "\xD6\xD0\x81\x30\x86\x38key";
    const std::string bytes = "\xFF" + std::string(chunk - 1 - shift, 'x') + gbKey + "yy";
    const auto file = dir.Write("gb.txt", bytes);
    EXPECT_TRUE(routines.findintxt(file, u"中\u00C0key")) << shift;
    EXPECT_FALSE(routines.findintxt(file, u"中\u00C0kez")) << shift;
    // UTF-8 after its mark, with a stray invalid byte: decoded as UTF-8, cut whole characters.
    const std::string u8 = "\xEF\xBB\xBF\xFF" + std::string(chunk - 4 - shift, 'x') + "中文key";
    EXPECT_TRUE(routines.findintxt(dir.Write("bom.txt", u8), u"中文key")) << shift;
  }
}

// Another program appends UTF-16 text to the file while it is searched: the search reads the
// file as it was when opened and ends, with the answer of those bytes.
// A file whose size reads as 0 but whose reads give text (proc, sysfs and FUSE file systems make
// their files' contents as they are read) is read until a read finds its end: a .txt link to
// /proc/cpuinfo holds what grep finds there. The search's empty-file shortcut takes an empty file
// of a disk or memory file system, and neither the link nor a file of proc.
TEST(findintxt, FileWhoseSizeReadsZeroReadToItsEnd) {
  std::ifstream in("/proc/cpuinfo");
  std::string first;
  if (!in || !(in >> first)) GTEST_SKIP() << "no /proc/cpuinfo";
  test::TempDir dir;
  const auto link = dir.path() / "cpuinfo.txt";
  std::filesystem::create_symlink("/proc/cpuinfo", link);
  ASSERT_EQ(std::filesystem::file_size(link), 0u);
  TFindText routines;
  EXPECT_TRUE(routines.findintxt(link, Utf8ToUtf16(first)));
  EXPECT_FALSE(routines.findintxt(link, u"no such text in cpuinfo"));
  const auto empty = dir.Write("empty.txt", "");
  EXPECT_TRUE(kws::IsEmptyReadableFile(AT_FDCWD, empty.c_str()));
  EXPECT_FALSE(kws::IsEmptyReadableFile(AT_FDCWD, link.c_str()));
  const int proc = ::open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(proc, 0);
  EXPECT_FALSE(kws::IsEmptyReadableFile(proc, "status"));
  ::close(proc);
  EXPECT_TRUE(routines.findintxt(std::filesystem::path("/proc/self/status"), u"Name:"));
  // pagemap, whose size reads as 0, holds 8 bytes a page of the address space: far more than is
  // read. A miss in what was read is no answer: the file is told.
  const auto pagemap = dir.path() / "pagemap.txt";
  std::filesystem::create_symlink("/proc/self/pagemap", pagemap);
  try {
    routines.findintxt(pagemap, u"needle");
    ADD_FAILURE() << "a miss in the first 256 MiB of pagemap was taken for an answer";
  } catch (const std::runtime_error& x) {
    EXPECT_EQ(std::string(x.what()),
              "File \"" + pagemap.string() +
                  "\": its size reads as 0 and it holds more than 256 MiB; the rest was not read");
  }
}

TEST(findintxt, FileGrowingWhileSearchedEndsAtItsSizeAtOpen) {
  test::TempDir dir;
  TFindText routines;
  const std::string head = Utf16Bytes(std::u16string(300000, u'a') + u"needle", false);
  const auto file = dir.Write("growing.txt", head);
  const std::string more = Utf16Bytes(std::u16string(32768, u'b') + u"later", false).substr(2);
  const test::BackgroundProcess appender([&] {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    // At most 256 MB, so that a search that does not stop cannot fill the disk.
    for (size_t written = 0; fd >= 0 && written < (size_t{256} << 20); written += more.size())
      if (::write(fd, more.data(), more.size()) < 0) break;
    for (;;) ::pause();
  });
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(routines.findintxt(file, u"needle"));
    EXPECT_FALSE(routines.findintxt(file, u"nothing"));
  }
}

// A search text of many keywords (the automaton over the bytes, or over the decoded units) answers
// as the searches of each keyword alone, in every form a file is read: UTF-8 with and without its
// mark, GB18030 (a byte 81 makes the file not UTF-8, and takes the ASCII byte after it into one
// character), UTF-16; keywords that hold one another, across the chunk border, longer than the
// text, empty ones.
TEST(findintxt, ManyKeywordsAnswerAsEachAlone) {
  test::TempDir dir;
  TFindText many, alone;
  const unsigned seed = 1214;
  std::mt19937 rng(seed);
  const char* const tokens[] = {"a", "b", "ab", "@", "\xE4\xB8\xAD", "\xC3\xA9", "\x81", " "};
  const char* const keyTokens[] = {"a", "b", "@", "\xE4\xB8\xAD", "\xC3\xA9"};
  const size_t chunk = 256u << 10;
  int hits = 0;
  for (int round = 0; round < 160; ++round) {
    const bool big = round % 40 == 0;
    const int form = int(rng() % 4);  // 0 UTF-8, 1 UTF-8 with mark, 2 UTF-16, 3 may hold 81
    std::string text = big ? std::string(chunk - 7, 'a') : "";
    for (size_t i = 0, n = rng() % 40; i < n; ++i) text += tokens[rng() % (form == 3 ? 8 : 6)];
    if (form == 1) text = "\xEF\xBB\xBF" + text;
    if (form == 2) text = Utf16Bytes(Utf8ToUtf16(text), rng() % 2 == 0);
    const auto file = dir.Write("t" + std::to_string(round) + ".txt", text);
    std::u16string findtxt;
    std::vector<std::u16string> keys;
    for (size_t k = 0, n = 5 + rng() % 25; k < n; ++k) {
      std::string key;
      for (size_t j = 0, m = 2 + rng() % 4; j < m; ++j) key += keyTokens[rng() % (rng() % 3 ? 3 : 5)];
      if (rng() % 40 == 0) key = std::string(64, 'a');  // longer than a small text
      if (rng() % 20 == 0) key.clear();                 // an empty keyword, passed over
      keys.push_back(Utf8ToUtf16(key));
      findtxt += (k ? u"," : u"") + keys.back();
    }
    bool expected = false;
    for (const auto& k : keys) expected = expected || alone.findintxt(file, k);
    hits += expected;
    EXPECT_EQ(many.findintxt(file, findtxt), expected) << "seed " << seed << " round " << round;
    EXPECT_EQ(FindInTextBytes(text, findtxt), expected) << "seed " << seed << " round " << round;
    std::filesystem::remove(file);
  }
  EXPECT_GT(hits, 30);  // the rounds find and miss alike
  EXPECT_LT(hits, 140);
  // In GB18030 text 81 40 is one character: "@A" after 81 is no hit, its "A" is.
  const auto gb = dir.Write("gb.txt", std::string("x\x81"
                                                  "@A y",
                                                  6));
  EXPECT_FALSE(many.findintxt(gb, u"@A,k1,k2,k3,k4,k5"));
  EXPECT_TRUE(many.findintxt(gb, u"A,k1,k2,k3,k4,k5"));
}

// A UTF-8 file is passed over once for any number of keywords: the automaton takes at most two
// steps a byte (and the overlap kept at each chunk's end), however many keywords.
TEST(findintxt, ManyKeywordsCostOnePassOverTheBytes) {
  test::TempDir dir;
  std::mt19937 rng(99);
  std::string text(1u << 20, 'a');
  for (char& c : text) c = char('a' + rng() % 16);
  const auto file = dir.Write("letters.txt", text);
  TFindText routines;
  for (size_t count : {10, 4000}) {
    std::u16string findtxt;
    for (size_t k = 0; k < count; ++k) {
      std::u16string key = u"z";  // no such letter: never found
      for (int j = 0; j < 7; ++j) key += char16_t(u'a' + rng() % 16);
      findtxt += (k ? u"," : u"") + key;
    }
    uint64_t steps = 0;
    EXPECT_FALSE(detail::TFindTextProbe::Find(routines, file, findtxt, steps));
    EXPECT_GE(steps, text.size()) << count;
    EXPECT_LE(steps, 2 * text.size() + 64) << count;
  }
}

}  // namespace
}  // namespace kws::app
