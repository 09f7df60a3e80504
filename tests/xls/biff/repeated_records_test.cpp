// Legacy workbooks whose records repeat by the thousand: what a load takes from the heap grows with
// the count of records, never with its square, and what a legacy load cannot use (cell formats
// past those a cell can name) is dropped with one warning. The heap is counted by
// tests/support/heapcount.cpp, so this is an executable of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/xlsdump/modeldump.h"
#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/heapcount.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffnames.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/sheets.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssheetextras.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworksheetdata.h"

namespace {

using kws::test::BiffBody;
using kws::test::BiffBoundSheet;
using kws::test::BiffCompoundFile;
using kws::test::BiffRecord;
using kws::test::BiffWorkbookStream;

std::string Repeat(const std::string& unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// EXTERNSHEET of one entry (book 0, sheet 0); SUPBOOK of this workbook (one sheet); a BIFF8 XF of
// zeros; the number 1 in A1 in the XF `xf`.
const std::string kExternSheet = BiffRecord(0x0017, BiffBody().U16(1).U16(0).U16(0).U16(0));
const std::string kSupBookSelf = BiffRecord(0x01AE, BiffBody().U16(1).U16(0x0401));
const std::string kXF = BiffRecord(0x00E0, std::string(20, '\0'));
std::string NumberA1(uint16_t xf) { return BiffRecord(0x0203, BiffBody().U16(0).U16(0).U16(xf).F64(1)); }

// A workbook of one sheet (1 in A1) with `globals` before its sheet list.
std::string Book(const std::string& globals) {
  return BiffCompoundFile(BiffWorkbookStream(globals + BiffBoundSheet("S"), {NumberA1(0)}));
}

struct Loaded {
  xls::TXLSBook book{xls::Engine()};
  xls::TXLSErrorList warnings;
  int64_t heap = 0;    // bytes taken from the heap by the load
  int64_t held = 0;    // bytes the loaded book holds
  int64_t blocks = 0;  // blocks it holds
  explicit Loaded(const std::string& file) {
    book.Errors().SetErrorList(&warnings);
    const int64_t before = kws::test::HeapBytesTaken(), live = kws::test::HeapLive();
    const int64_t liveBlocks = kws::test::HeapBlocksLive();
    xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    heap = kws::test::HeapBytesTaken() - before;
    held = kws::test::HeapLive() - live;
    blocks = kws::test::HeapBlocksLive() - liveBlocks;
    book.Errors().SetErrorList(nullptr);
  }
  const xls::biff::TExternalNames& Tables() {
    return dynamic_cast<xls::biff::TBIFF5&>(*book.BIFF()).FormulaHandler().ExternalNames();
  }
};

// Records repeated n and 2n times in the globals: the heap the load takes beyond the bare book
// doubles at most (2.5 times with slack), and what the records hold is kept. Each EXTERNSHEET
// record used to reserve the table's exact new size, so that every record copied the whole table
// (n records took n * n / 2 entries from the heap: four times the bytes for twice the records);
// each SST record made room for the table and its count of strings again, moving the table.
struct RepeatCase {
  const char* name;
  std::string head, unit;  // the head once, then the unit repeated
  std::function<void(Loaded&, size_t units)> kept;
};

TEST(RepeatedRecords, HeapGrowsInProportionToTheRecords) {
  auto references = [](size_t headBooks, size_t books) {
    return [=](Loaded& l, size_t units) {
      EXPECT_EQ(l.Tables().SupBooks().size(), headBooks + units * books);
      EXPECT_EQ(l.Tables().ExtSheets().size(), units);
    };
  };
  // A shared-string table announcing 1,000 strings and holding one.
  const std::string sst = BiffRecord(0x00FC, BiffBody().U32(1000).U32(1000).U16(1).U8(0).Bytes("a"));
  const RepeatCase cases[] = {
      {"EXTERNSHEET", kSupBookSelf, kExternSheet, references(1, 0)},
      {"SUPBOOK EXTERNSHEET NAME", "", kSupBookSelf + kExternSheet + kws::test::BiffNameTotal(),
       references(0, 1)},
      {"SST", "", sst,
       [](Loaded& l, size_t units) { EXPECT_EQ(size_t(l.book.Manager().SST().TotalCount()), units); }},
  };
  constexpr size_t n = 3000;
  const int64_t bare = Loaded(Book("")).heap;
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded one(Book(c.head + Repeat(c.unit, n)));
    Loaded two(Book(c.head + Repeat(c.unit, 2 * n)));
    const int64_t grow1 = one.heap - bare, grow2 = two.heap - bare;
    EXPECT_LT(double(grow2), 2.5 * double(grow1)) << "heap " << grow1 << " for n, " << grow2 << " for 2n";
    c.kept(two, 2 * n);
    EXPECT_EQ(two.book.Items(0)->GetAsString(0, 0), u"1");
  }
}

// A workbook of one sheet (1 in A1) and `empty` sheets after it of a BOF and an EOF each.
std::string EmptySheetsBook(size_t empty) {
  std::string list = BiffBoundSheet("S");
  std::vector<std::string> sheets = {NumberA1(0)};
  for (size_t i = 0; i < empty; ++i) {
    list += BiffBoundSheet("E" + std::to_string(i));
    sheets.emplace_back();
  }
  return BiffCompoundFile(BiffWorkbookStream(list, sheets));
}

// A sheet list of empty sheets: what the loaded book holds for each is its sheet objects, not a
// drawing, object lists and records of default settings made for every sheet (they took 7.1 kB in
// 58 blocks a sheet), nor the parts few sheets have (comments, tables, scenarios, print options,
// margins, header and footer, the legacy sheet's areas and pane, the sheet wrapper's column and
// format views: 3.8 kB in 19 blocks a sheet held them), nor the model sheet's default view and
// properties (made at Add, they take 1.1 kB in 3 blocks a sheet more than the 0.5 kB in 3 blocks
// left). The drawing, the default records and these parts are made when a sheet needs them; the
// sheets keep their names and default settings.
TEST(RepeatedRecords, EmptySheetsHoldTheirSheetObjectsOnly) {
  constexpr size_t n = 2000;
  const Loaded bare(EmptySheetsBook(0));
  Loaded l(EmptySheetsBook(n));
  const double bytes = double(l.held - bare.held) / n, blocks = double(l.blocks - bare.blocks) / n;
  EXPECT_LT(bytes, 800.0) << blocks << " blocks a sheet";
  EXPECT_LT(blocks, 4.5) << bytes << " bytes a sheet";
  ASSERT_EQ(l.book.Count(), n + 1);
  EXPECT_TRUE(l.warnings.empty());
  EXPECT_EQ(l.book.Items(0)->GetAsString(0, 0), u"1");
  EXPECT_EQ(l.book.Items(n)->Name(), u"E" + kws::Utf8ToUtf16(std::to_string(n - 1)));
  const auto& legacy = dynamic_cast<xls::biff::TBIFF5&>(*l.book.BIFF()).Sheets();
  xls::biff::TSheet& last = *legacy.GetSheet(n);
  const xls::biff::TSheet fresh(nullptr, 0);
  EXPECT_EQ(last.Options(), fresh.Options());
  EXPECT_EQ(last.DefaultColWidth(), fresh.DefaultColWidth());
  EXPECT_EQ(last.WorkspaceOptions(), fresh.WorkspaceOptions());
  EXPECT_FALSE(last.HasDrawing());
  EXPECT_FALSE(last.HasAreaParts());
  // Its records, once asked for, are the file's BOF and the defaults placed by its EOF.
  ASSERT_EQ(last.Records().Count(), 27u);
  EXPECT_EQ(last.Records().BOF().U16(2), 0x0010);
  EXPECT_EQ(last.Records().Items(26)->RecId, 0x000A);
  // The parts read as a fresh sheet's: no merged areas, one selected cell A1, the pane unsplit.
  EXPECT_EQ(last.MergedCells().Count(), 0u);
  ASSERT_EQ(last.SelectedAreas().Count(), 1u);
  EXPECT_EQ(last.SelectedAreas().Items(0)->AsRecArea(), (xls::TXLSCellArea{0, 0, 0, 0}));
  EXPECT_EQ(last.Pane().FPaneType, xls::biff::TPaneType::ptNone);
  // A table looked up by name passes over the sheets without tables, making nothing for them (the
  // index of the workbook's table names holds a few blocks of its own, none a sheet).
  xls::TXc12Tables* tables = nullptr;
  int32_t tableSheet = -1;
  const int64_t blocksBefore = kws::test::HeapBlocksLive();
  EXPECT_EQ(l.book.Manager().FindTable(u"T", tables, tableSheet), -1);
  EXPECT_LT(kws::test::HeapBlocksLive() - blocksBefore, 8);
  // The model's sheet reads as a sheet without them, and makes them when asked to change them.
  xls::TXc12DataWorksheet& data = *l.book.Manager().Worksheets().Items(n);
  const xls::TXc12DataWorksheet& read = data;
  EXPECT_EQ(read.Comments().Count(), 0u);
  EXPECT_EQ(read.PageMargins().FLeft, xls::TXc12PageMargins().FLeft);
  EXPECT_TRUE(read.HeaderFooter().FOddHeader.empty());
  data.HeaderFooter().FOddHeader = u"&Chead";
  EXPECT_EQ(read.HeaderFooter().FOddHeader, u"&Chead");
  EXPECT_TRUE(std::as_const(*l.book.Manager().Worksheets().Items(n - 1)).HeaderFooter().FOddHeader.empty());
}

// xls_dump's walk over empty sheets reads their lists and rarer parts as made so far: the sheets
// hold after it little more than before it (the sheet wrapper's print settings, pane and
// protection views), and give their three lines each. It used to make every sheet's merged cells,
// hyperlinks, comments, tables, scenarios, margins, print options and header and footer (about
// 900 bytes a sheet).
TEST(RepeatedRecords, DumpOfEmptySheetsMakesNothingForThem) {
  constexpr size_t n = 2000;
  Loaded l(EmptySheetsBook(n));
  std::map<std::string, size_t, std::less<>> kinds;
  const auto count = [&kinds](std::string_view line) {
    ++kinds[std::string(line.substr(0, line.find('\t')))];
  };
  count("sheet");  // the map's nodes are taken before the count starts
  count("print");
  count("sheetview");
  kinds.clear();
  const int64_t live = kws::test::HeapLive(), liveBlocks = kws::test::HeapBlocksLive();
  kws::bench::DumpModel(l.book, count, [](std::string_view) {});
  const double bytes = double(kws::test::HeapLive() - live) / n;
  const double blocks = double(kws::test::HeapBlocksLive() - liveBlocks) / n;
  EXPECT_LT(bytes, 120.0) << blocks << " blocks a sheet";
  EXPECT_LT(blocks, 3.5) << bytes << " bytes a sheet";
  EXPECT_EQ(kinds["sheet"], n + 1);
  EXPECT_EQ(kinds["print"], n + 1);
  EXPECT_EQ(kinds["sheetview"], n + 1);
  EXPECT_EQ(kinds["cell"], 1u);
  EXPECT_EQ(l.book.Manager().Worksheets().Items(n)->MadeMergedCells(), nullptr);
  EXPECT_EQ(l.book.Manager().Worksheets().Items(n)->MadeHyperlinks(), nullptr);
}

// Cell formats past the 65,535 a cell can hold are dropped with one warning (content lost); those
// kept are the file's first, and a cell in the last of them keeps it.
TEST(RepeatedRecords, CellFormatsPastTheLastNameableAreDroppedWithOneWarning) {
  const size_t cap = xls::biff::kMaxLegacyXFs;
  for (const size_t count : {cap, cap + 3000}) {
    SCOPED_TRACE(count);
    const std::string stream =
        BiffWorkbookStream(Repeat(kXF, count) + BiffBoundSheet("S"), {NumberA1(uint16_t(cap - 1))});
    Loaded l(BiffCompoundFile(stream));
    // The model's default format stands in front of the file's.
    EXPECT_EQ(l.book.Manager().StyleSheet().XFs().Count(), cap + 1);
    EXPECT_EQ(l.book.Items(0)->GetAsString(0, 0), u"1");
    if (count == cap) {
      EXPECT_TRUE(l.warnings.empty());
      continue;
    }
    ASSERT_EQ(l.warnings.size(), 1u);
    EXPECT_EQ(l.warnings[0].Number, xls::XLSWARN_CONTENT_LOST);
    EXPECT_NE(l.warnings[0].Text.find(u"65535 cell formats (XF) are kept"), std::u16string::npos);
  }
}

// PALETTE records repeated: the workbook has one palette of 8 fixed and 56 file colours, the
// last record's; each record used to add its 64 colours to the list (64,000 for 1,000 records).
TEST(RepeatedRecords, LaterPaletteReplacesTheOneBefore) {
  auto palette = [](uint32_t first) {
    BiffBody b;
    b.U16(56);
    for (uint32_t i = 0; i < 56; ++i) b.U32(first + i);
    return BiffRecord(0x0092, b);
  };
  Loaded l(Book(Repeat(palette(0x000100), 1000) + palette(0x203040)));
  const auto& list = l.book.Manager().StyleSheet().InxColors();
  ASSERT_EQ(list.Count(), 64u);
  EXPECT_EQ(list.Items(8)->RGB(), 0x203040u);
  EXPECT_EQ(list.Items(63)->RGB(), 0x203040u + 55);
  EXPECT_EQ(l.book.Manager().StyleSheet().Colors().Palette[63], 0x203040u + 55);
}

// WINDOW2 records repeated in a sheet (page-break preview on): the sheet has one window and so one
// page-break preview view, where each record used to add a view of its own.
TEST(RepeatedRecords, RepeatedWindowIsOneView) {
  const std::string window2 =
      BiffRecord(0x023E, BiffBody().U16(0x0802).U16(0).U16(0).U32(64).U16(60).U16(100).U32(0));
  const std::string stream = BiffWorkbookStream(BiffBoundSheet("S"), {NumberA1(0) + Repeat(window2, 1000)});
  Loaded l(BiffCompoundFile(stream));
  const auto& views = l.book.Manager().Worksheets().Items(0)->CustomSheetViews();
  ASSERT_EQ(views.Count(), 1u);
  EXPECT_EQ(views.Items(0)->FView, xls::TXc12SheetViewType::x12svtPageBreakPreview);
  EXPECT_EQ(l.book.Items(0)->GetAsString(0, 0), u"1");
}

// The same name again and again (SUPBOOK, EXTERNSHEET and NAME "Total" repeated): every name is
// kept with its definition, and the clashes are told up to the load's cap of warnings that lose
// nothing, the rest only counted (each used to be a message of its own).
TEST(RepeatedRecords, EqualNamesAreKeptAndTheirClashesToldUpToTheCap) {
  constexpr size_t n = 1000;
  Loaded l(Book(Repeat(kSupBookSelf + kExternSheet + kws::test::BiffNameTotal(), n)));
  const auto& names = l.book.Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), n);
  for (const size_t i : {size_t(0), n - 1}) {
    EXPECT_EQ(names.Items(i)->Name(), u"Total");
    EXPECT_EQ(dynamic_cast<const xls::TXLSName&>(*names.Items(i)).Definition(), u"S!$A$1");
  }
  EXPECT_EQ(l.warnings.size(), size_t(xls::TXLSWarningCap::kMax));
  for (const auto& w : l.warnings) EXPECT_EQ(w.Number, xls::XLSERR_NAME_DEFINED);
  EXPECT_EQ(l.book.Items(0)->GetAsString(0, 0), u"1");
}

}  // namespace
