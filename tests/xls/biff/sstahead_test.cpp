// The shared-string table read on a thread of its own: every workbook read that way (from memory
// and from a file) gives what reading the table in line gives, cell by cell, entry by entry
// (texts, use counts, rich-text runs), warning by warning in the same order and under the same
// cap, with the same progress events and the same load error; sound, damaged and real tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/tempdir.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/biffsst.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace {

using kws::test::BiffBody;
using kws::test::BiffBoundSheet;
using kws::test::BiffCompoundFile;
using kws::test::BiffRecord;
using kws::test::BiffWorkbookStream;

constexpr uint16_t kSST = 0x00FC, kCONTINUE = 0x003C, kLABELSST = 0x00FD;

std::string LabelSst(uint16_t row, uint16_t col, uint32_t index, uint16_t xf = 0) {
  return BiffRecord(kLABELSST, BiffBody().U16(row).U16(col).U16(xf).U32(index));
}
std::string Number(uint16_t row, uint16_t col, double v) {
  return BiffRecord(0x0203, BiffBody().U16(row).U16(col).U16(0).F64(v));
}
std::string Label(uint16_t row, uint16_t col, std::string_view text) {
  return BiffRecord(0x0204, BiffBody().U16(row).U16(col).U16(0).U16(uint16_t(text.size())).U8(0).Bytes(text));
}
// One string of a table as written.
struct SstString {
  std::u16string text;
  bool wide = false;                                // stored in UTF-16
  bool widenOnSplit = false;                        // characters going on in the next record go on in UTF-16
  std::vector<std::pair<uint16_t, uint16_t>> runs;  // first character, font index
  bool rich = false;
  std::string phonetic;  // the extended bytes (flag 4 when present)
  bool hasPhonetic = false;
  int flagsAs = -1;         // a damaged string: this flag byte instead of its own
  int continueFlagAs = -1;  // a damaged string: this flag byte where its characters go on
};

// An SST record and its CONTINUE records with bodies of at most `limit` bytes. Headers, runs and
// phonetic bytes simply go on in the next record; characters go on behind a flag byte.
class SstWriter {
 public:
  explicit SstWriter(size_t limit) : limit_(limit) {}
  std::string Records(const std::vector<SstString>& strings, uint32_t announced) {
    Raw(BiffBody().U32(announced).U32(announced));
    for (const SstString& s : strings) {
      uint8_t flags = uint8_t((s.wide ? 1 : 0) | (s.hasPhonetic ? 4 : 0) | (s.rich ? 8 : 0));
      if (s.flagsAs >= 0) flags = uint8_t(s.flagsAs);
      Raw(BiffBody().U16(uint16_t(s.text.size())).U8(flags));
      if (s.rich) Raw(BiffBody().U16(uint16_t(s.runs.size())));
      if (s.hasPhonetic) Raw(BiffBody().U32(uint32_t(s.phonetic.size())));
      Chars(s);
      for (const auto& [first, font] : s.runs) Raw(BiffBody().U16(first).U16(font));
      Raw(s.phonetic);
    }
    Flush();
    return out_;
  }

 private:
  void Raw(std::string_view bytes) {
    for (char c : bytes) {
      if (cur_.size() == limit_) Flush();
      cur_.push_back(c);
    }
  }
  void Chars(const SstString& s) {
    bool wide = s.wide;
    for (char16_t c : s.text) {
      if (cur_.size() + (wide ? 2 : 1) > limit_) {
        Flush();
        if (s.widenOnSplit) wide = true;
        cur_.push_back(char(s.continueFlagAs >= 0 ? s.continueFlagAs : wide ? 1 : 0));
      }
      cur_.push_back(char(c & 0xFF));
      if (wide) cur_.push_back(char(c >> 8));
    }
  }
  void Flush() {
    out_ += BiffRecord(out_.empty() ? kSST : kCONTINUE, cur_);
    cur_.clear();
  }
  size_t limit_;
  std::string cur_, out_;
};

// `count` strings of every kind from a fixed seed: short and long, 8-bit and UTF-16, some with
// control characters (dropped when stored), rich ones (a run past the text is dropped) and
// phonetic data.
std::vector<SstString> MakeStrings(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<SstString> v;
  for (size_t i = 0; i < count; ++i) {
    SstString s;
    const uint32_t kind = rng() % 16;
    const size_t len = kind == 0 ? 1500 + rng() % 3000 : rng() % 24;
    s.wide = kind % 4 == 1;
    s.widenOnSplit = !s.wide && kind % 3 == 0;
    std::u16string t = u"s" + kws::Utf8ToUtf16(std::to_string(i));
    while (t.size() < len) {
      const uint32_t r = rng() % 40;
      t.push_back(r == 0             ? u'\t'
                  : r == 1           ? u'\n'
                  : r == 2           ? u'\r'
                  : r == 3           ? char16_t(1)
                  : s.wide && r < 12 ? char16_t(0x4E00 + rng() % 500)
                                     : char16_t(u'a' + rng() % 26));
    }
    s.text = t;
    if (kind == 5 || kind == 6) {
      s.rich = true;
      for (uint32_t k = 0, n = rng() % 4; k < n; ++k)
        s.runs.push_back({uint16_t(rng() % (s.text.size() + 3)), uint16_t(rng() % 9)});
    }
    if (kind == 7 || kind == 6) {
      s.hasPhonetic = true;
      s.phonetic = std::string(rng() % 30, 'p');
    }
    v.push_back(std::move(s));
  }
  return v;
}

// A readable account of what a load gave: its error, every warning in order, the progress
// events, every cell of every sheet (type, style, entry, text) and every entry of the table
// (text, options, use count, runs by font position).
std::vector<std::string> Account(xls::TXLSBook& book, const xls::TXLSErrorList& list,
                                 const std::vector<int32_t>& progress, const std::string& error) {
  std::vector<std::string> a;
  a.push_back("error " + error);
  for (const auto& item : list)
    a.push_back("warning " + std::to_string(item.Number) + " " + kws::Utf16ToUtf8(item.Text));
  std::string p = "progress";
  for (int32_t v : progress) p += " " + std::to_string(v);
  a.push_back(p);
  for (size_t s = 0; s < book.Count(); ++s) {
    xls::TXLSCellMMU& m = book.Items(s)->Cells();
    m.BeginIterate(0);
    while (m.IterateNext()) {
      const int32_t col = m.IterCellCol(), row = m.IterCellRow();
      a.push_back("cell " + std::to_string(s) + " " + std::to_string(row) + " " + std::to_string(col) +
                  " type " + std::to_string(int(m.CellType(m.IterCell()))) + " style " +
                  std::to_string(m.IterGetStyleIndex()) + " entry " +
                  std::to_string(m.GetStringSST(m.IterCell())) + " " +
                  kws::Utf16ToUtf8(book.Items(s)->GetAsString(col, row)));
    }
  }
  xls::TXc12DataSST& sst = book.Manager().SST();
  const xls::TXc12Fonts& fonts = book.Manager().StyleSheet().Fonts();
  a.push_back("entries " + std::to_string(sst.TotalCount()) + " free " + std::to_string(sst.FreeCount()));
  for (int32_t i = 0; i < sst.TotalCount(); ++i) {
    const xls::TXLSString* e = sst.GetItems(i);
    if (!e) {
      a.push_back("entry " + std::to_string(i) + " none");
      continue;
    }
    std::string line = "entry " + std::to_string(i) + " options " + std::to_string(e->Options) + " uses " +
                       std::to_string(e->RefCount) + " " + kws::Utf16ToUtf8(xls::TXc12DataSST::GetText(*e));
    const xls::TXc12FontRun* runs = xls::TXc12DataSST::GetFontRuns(*e);
    for (size_t k = 0; k < xls::TXc12DataSST::GetFontRunsCount(*e); ++k) {
      size_t at = 0;
      while (at < fonts.Count() && fonts.Items(at) != runs[k].Font) ++at;
      line += " run " + std::to_string(runs[k].Index) + "/" + std::to_string(at);
    }
    a.push_back(line);
  }
  return a;
}

// Reads the workbook `file` (from memory, or from a file written into `dir` when `fromFile`)
// with the table read on a thread of its own or in line, and gives the account of the load.
struct Reading {
  std::vector<std::string> account;
  uint64_t threads = 0;  // tables read on a thread of their own
};

Reading Read(const std::string& file, bool ahead, bool fromFile, uint32_t threshold = 0) {
  const uint32_t saved = xls::biff::SSTThreadThreshold();
  xls::biff::SetSSTThreadThreshold(ahead ? threshold : UINT32_MAX);
  const uint64_t before = xls::biff::SSTThreadsStarted();
  xls::TXLSBook book{xls::Engine()};
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  std::vector<int32_t> progress;
  book.SetOnProgress([&](int32_t p) { progress.push_back(p); });
  std::string error = "none";
  try {
    if (fromFile) {
      kws::test::TempDir dir;
      xls::LoadFromFile(book, dir.Write("book.xls", file));
    } else {
      xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    }
  } catch (const xls::XLSRWException& e) {
    error = e.what();
  }
  Reading r;
  r.threads = xls::biff::SSTThreadsStarted() - before;
  xls::biff::SetSSTThreadThreshold(saved);
  r.account = Account(book, list, progress, error);
  return r;
}

// The first line where two accounts differ, for a readable failure.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(nothing)", y = i < b.size() ? b[i] : "(nothing)";
    if (x != y) return "line " + std::to_string(i) + ":\n  in line: " + x + "\n  ahead:   " + y;
  }
  return "";
}

// Reads `file` both ways from memory and from a file; the accounts must be the same, and the
// table must have been read ahead exactly when `expectThread`.
void ExpectSameBothWays(const std::string& what, const std::string& file, bool expectThread = true) {
  for (const bool fromFile : {false, true}) {
    const Reading inLine = Read(file, false, fromFile);
    const Reading ahead = Read(file, true, fromFile);
    EXPECT_EQ(inLine.threads, 0u) << what;
    EXPECT_EQ(ahead.threads, expectThread ? 1u : 0u) << what << (fromFile ? " (file)" : " (memory)");
    EXPECT_EQ(FirstDifference(inLine.account, ahead.account), "")
        << what << (fromFile ? " (file)" : " (memory)");
  }
}

std::string Book(const std::string& globals, const std::vector<std::string>& sheets) {
  std::string g;
  for (const char* name : {"Arial", "Courier", "Times", "Verdana", "Tahoma"}) g += kws::test::BiffFont(name);
  g += globals;
  for (size_t i = 0; i < sheets.size(); ++i) g += BiffBoundSheet("Sheet" + std::to_string(i + 1));
  return BiffCompoundFile(BiffWorkbookStream(g, sheets));
}

// The records of a table cut to `keep` body bytes in all (the last record shortened).
std::string Cut(const std::string& records, size_t keep) {
  std::string out;
  for (size_t pos = 0; pos + 4 <= records.size() && keep > 0;) {
    const uint16_t id = uint16_t(uint8_t(records[pos]) | uint8_t(records[pos + 1]) << 8);
    const size_t len = size_t(uint8_t(records[pos + 2]) | uint8_t(records[pos + 3]) << 8);
    const size_t n = std::min(len, keep);
    out += BiffRecord(id, records.substr(pos + 4, n));
    keep -= n;
    pos += 4 + len;
  }
  return out;
}

// Cells that name every entry of an `n`-entry table, the last ones first (the loop then waits
// for them), then in order, then indexes past the table; inline texts, which add entries of
// their own, and a cell written twice among them.
std::string SheetNaming(uint32_t n, uint32_t beyond) {
  std::string s;
  uint16_t row = 0;
  for (uint32_t k = 0; k < std::min<uint32_t>(n, 40); ++k)
    s += LabelSst(row++, 0, n - 1 - k, uint16_t(k % 3));
  for (uint32_t i = 0; i < n; ++i) {
    s += LabelSst(uint16_t(row + i / 4), uint16_t(1 + i % 4), i, uint16_t(i % 2));
    if (i % 5000 == 17) s += Label(uint16_t(row + i / 4), 9, "inline text");
    if (i % 7 == 0) s += Number(uint16_t(row + i / 4), 8, i);
  }
  row = uint16_t(row + n / 4 + 1);
  for (uint32_t k = 0; k < beyond; ++k) s += LabelSst(row, uint16_t(k % 200), n + k, 1);
  s += LabelSst(row, 220, 0xFFFFFFFFu);
  s += LabelSst(1, 0, 3) + LabelSst(1, 0, 4);  // the same cell again
  return s;
}

// ---------------------------------------------------------------------------------------------

// A large sound table, split into records of every size, read ahead gives the same workbook as
// in line; a table that announces enough strings takes the thread at the threshold in use, a
// small one does not.
TEST(SSTAhead, LargeTableGivesTheSameWorkbook) {
  const std::vector<SstString> strings = MakeStrings(12000, 38);
  for (const size_t limit : {size_t(8224), size_t(700), size_t(23)}) {
    // Records of 23 bytes split nearly every string: a part of the table is enough.
    const std::vector<SstString> part(strings.begin(), strings.begin() + (limit < 100 ? 3000 : 12000));
    const std::string file =
        Book(SstWriter(limit).Records(part, uint32_t(part.size())),
             {SheetNaming(uint32_t(part.size()), 3), LabelSst(0, 0, 7) + Label(0, 1, "x")});
    ExpectSameBothWays("records of " + std::to_string(limit) + " bytes", file);
  }
  const std::vector<SstString> few = MakeStrings(100, 39);
  const std::string small =
      Book(SstWriter(8224).Records(few, uint32_t(few.size())), {SheetNaming(uint32_t(few.size()), 0)});
  const std::string large =
      Book(SstWriter(8224).Records(strings, uint32_t(strings.size())), {LabelSst(0, 0, 1)});
  const uint32_t threshold = xls::biff::SSTThreadThreshold();
  ASSERT_GT(threshold, few.size());
  ASSERT_LE(threshold, strings.size());
  EXPECT_EQ(Read(small, true, true, threshold).threads, 0u);
  EXPECT_EQ(Read(large, true, true, threshold).threads, 1u);
}

// Damaged tables fail and warn as in line: the strings before the damage stay, cells naming the
// lost ones (and more than the warning cap of them) get the empty text with warning 2002 in the
// same order, a string of an unknown kind is warning 2003 of the SST record (its number and
// offset), and a table announcing more strings than it holds keeps what it holds.
TEST(SSTAhead, DamagedTablesGiveTheSameWorkbook) {
  const std::vector<SstString> strings = MakeStrings(6000, 40);
  const std::string sound = SstWriter(8224).Records(strings, 6300);
  std::vector<SstString> badFlag = strings, split = strings;
  badFlag[3000].flagsAs = 0x02;
  split[4000].text = std::u16string(9000, u'z');  // 8-bit, going on in the next records
  split[4000].wide = split[4000].widenOnSplit = false;
  split[4000].continueFlagAs = 0x03;
  struct Case {
    const char* what;
    std::string table;
  } cases[] = {
      {"announcing 300 more strings than it holds", sound},
      {"cut off inside a record", Cut(sound, sound.size() / 2)},
      {"cut off at a record's end", Cut(sound, 8224 * 20)},
      {"another record where a CONTINUE belongs",
       Cut(sound, 8224 * 20) + BiffRecord(0x00FF, BiffBody().U16(8).U16(0)) + BiffRecord(kCONTINUE, "abc")},
      {"a string of an unknown kind", SstWriter(8224).Records(badFlag, 6000)},
      {"an 8-bit string going on under flag 0x03", SstWriter(8224).Records(split, 6000)},
      {"the same, in short records", SstWriter(301).Records(split, 6000)},
  };
  for (const Case& c : cases) {
    const std::string file = Book(c.table, {SheetNaming(6000, 250), LabelSst(0, 0, 5999)});
    ExpectSameBothWays(c.what, file);
  }
}

// A load that ends in an error after the table reports the table's warnings first, as in line,
// and ends with the same error; so does one that reads on after a table holding fewer strings
// than its cells name, the damaged record's warning among them.
TEST(SSTAhead, LoadEndingInAnErrorGivesTheSameResult) {
  const std::vector<SstString> strings = MakeStrings(3000, 41);
  const std::string table = SstWriter(8224).Records(strings, 3100);
  const std::string badRecord = BiffRecord(0x8001, BiffBody().U16(0));
  const std::string shortNumber = BiffRecord(0x0203, BiffBody().U16(0));
  ExpectSameBothWays("frame error in the sheet", Book(table, {SheetNaming(3000, 20) + shortNumber +
                                                              LabelSst(9000, 0, 3050) + badRecord}));
  ExpectSameBothWays("frame error before any cell", Book(table, {badRecord + SheetNaming(3000, 20)}));
}

// A load aborted in the middle of the sheet (from its progress event) still waits for the table,
// which then holds every entry, counted by the cells read before the abort, as in line.
TEST(SSTAhead, AbortedLoadGivesTheSameTable) {
  const std::vector<SstString> strings = MakeStrings(9000, 42);
  const std::string file =
      Book(SstWriter(8224).Records(strings, uint32_t(strings.size()) + 1), {SheetNaming(9000, 5)});
  std::vector<std::string> accounts[2];
  for (const bool ahead : {false, true}) {
    const uint32_t saved = xls::biff::SSTThreadThreshold();
    xls::biff::SetSSTThreadThreshold(ahead ? 0 : UINT32_MAX);
    const uint64_t before = xls::biff::SSTThreadsStarted();
    xls::TXLSBook book{xls::Engine()};
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    xls::biff::TBIFF5 biff(book.Manager());
    xls::biff::AddRecordHandlers(biff.Handlers(), std::make_shared<xls::biff::TBIFFRecords>(book.Manager()));
    std::vector<int32_t> progress;
    biff.FProgressEvent = [&](xls::biff::TXLSReadII& r, int32_t p) {
      progress.push_back(p);
      if (p >= 60) r.XLS().Abort();
    };
    biff.LoadFromStream(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_EQ(xls::biff::SSTThreadsStarted() - before, ahead ? 1u : 0u);
    xls::biff::SetSSTThreadThreshold(saved);
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back(), 100);
    accounts[ahead] = Account(book, list, progress, "none");
    EXPECT_EQ(book.Manager().SST().TotalCount(), 9000);
  }
  EXPECT_EQ(FirstDifference(accounts[0], accounts[1]), "");
}

// Every legacy workbook of the test data (LibreOffice, Gnumeric, SheetJS and peer files, among
// them one whose table announces a wrong count and protected ones, which stay in line) reads
// the same with every table read ahead.
TEST(SSTAhead, RealFilesGiveTheSameWorkbook) {
  const char* root = std::getenv("KWS_SOURCE_DIR");
  const std::filesystem::path data = std::filesystem::path(root ? root : ".") / "tests/data";
  ASSERT_TRUE(std::filesystem::is_directory(data)) << data;
  size_t files = 0, ahead = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (entry.path().extension() != ".xls") continue;
    ++files;
    const std::string bytes = kws::test::ReadFileBytes(entry.path());
    const Reading inLine = Read(bytes, false, true);
    const Reading aheadRead = Read(bytes, true, true);
    ahead += aheadRead.threads;
    EXPECT_EQ(FirstDifference(inLine.account, aheadRead.account), "") << entry.path();
  }
  EXPECT_GE(files, 20u);
  EXPECT_GE(ahead, 10u);  // most have a table that may be read ahead
}

}  // namespace
