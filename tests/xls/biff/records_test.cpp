// Legacy record handlers through the component: workbook streams written record by record, read
// with TXLSBook and the legacy reader, and checked by the cell texts, styles and names they give;
// the PeerReader tests hold the cells read against python3-xlrd's (or LibreOffice's) reading of
// the same fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cfb.h"
#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/mutator.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffreader.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/sheetrules.h"
#include "xls/biff/xlsstream.h"
#include "xls/crypto/md5.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace {

using kws::test::BiffBody;
using kws::test::BiffBOF;
using kws::test::BiffBoundSheet;
using kws::test::BiffCompoundFile;
using kws::test::BiffEOF;
using kws::test::BiffNameTotal;
using kws::test::BiffRecord;
using kws::test::BiffSupbooksOwnAndOther;
using kws::test::BiffWorkbookStream;

constexpr uint16_t kSST = 0x00FC, kCONTINUE = 0x003C, kLABELSST = 0x00FD, kFORMULA = 0x0006, kSTRING = 0x0207;

// A cell record head: row, column, XF.
BiffBody Cell(uint16_t row, uint16_t col, uint16_t xf = 0) {
  return std::move(BiffBody().U16(row).U16(col).U16(xf));
}

std::string Number(uint16_t row, uint16_t col, double v) { return BiffRecord(0x0203, Cell(row, col).F64(v)); }
std::string LabelSst(uint16_t row, uint16_t col, uint32_t i) {
  return BiffRecord(kLABELSST, Cell(row, col).U32(i));
}

// FORMULA with 8 cached bytes, flags and tokens.
std::string Formula(uint16_t row, uint16_t col, std::string cached, uint16_t flags, std::string tokens) {
  return BiffRecord(
      kFORMULA, Cell(row, col).Bytes(cached).U16(flags).U32(0).U16(uint16_t(tokens.size())).Bytes(tokens));
}
std::string Cached(double v) { return BiffBody().F64(v); }
std::string Special(uint8_t type, uint8_t value) {
  return BiffBody().U8(type).U8(0).U8(value).U8(0).U16(0).U16(0xFFFF);
}
// PtgInt 1 and the PtgExp of a shared or array formula at (row, col).
const std::string kTokInt = std::string("\x1E\x01\x00", 3);
std::string TokExp(uint16_t row, uint16_t col) { return BiffBody().U8(0x01).U16(row).U16(col); }

// The stream with the offset of each sheet's BOF in its sheet-list entry, in order (other readers
// find the sheets by them).
std::string WithSheetOffsets(std::string s) {
  std::vector<size_t> entries, bofs;
  for (size_t p = 0; p + 4 <= s.size(); p += 4 + size_t(uint8_t(s[p + 2]) | uint8_t(s[p + 3]) << 8)) {
    if (s[p] == '\x85' && s[p + 1] == 0) entries.push_back(p + 4);
    if (s[p] == '\x09' && p > 0) bofs.push_back(p);
  }
  for (size_t i = 0; i < std::min(entries.size(), bofs.size()); ++i)
    for (size_t k = 0; k < 4; ++k) s[entries[i] + k] = char(uint8_t(bofs[i] >> (8 * k)));
  return s;
}

// The worksheets of a BIFF8 workbook with one sheet list entry per sheet.
std::string Book8(std::string globals, const std::vector<std::string>& sheets) {
  std::string g;
  for (size_t i = 0; i < sheets.size(); ++i) g += BiffBoundSheet("Sheet" + std::to_string(i + 1));
  return BiffCompoundFile(WithSheetOffsets(BiffWorkbookStream(globals + g, sheets)));
}

class Reader : public ::testing::Test {
 protected:
  Reader() : book(xls::Engine(), Settings()) {}
  static xls::FormatSettings Settings() { return xls::FormatSettings(); }
  void Load(const std::string& file) {
    xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  }
  std::u16string Text(int col, int row, size_t sheet = 0) { return book.Items(sheet)->GetAsString(col, row); }
  xls::TXc12DataStyleSheet& Styles() { return book.Manager().StyleSheet(); }
  xls::TXLSCellMMU& Cells(size_t sheet = 0) { return book.Items(sheet)->Cells(); }
  std::string LoadError(const std::string& file) {
    try {
      Load(file);
    } catch (const xls::XLSRWException& e) {
      return e.what();
    }
    return "(no error)";
  }
  xls::TXLSBook book{xls::Engine()};
};

// ---------------------------------------------------------------------------------------------
// Sheet types

// A VB module warns "Invalid sheet type in file" and the workbook is read on: the module's
// substream is stepped over, and the sheets after it are read. A macro sheet's cells are read as a
// worksheet's (peers read them): nothing is lost and nothing said of it.
TEST_F(Reader, SheetTypes_MacroSheetReadAndModuleWarnsAndTheLoadGoesOn) {
  xls::TXLSErrorList warnings;
  book.Errors().SetErrorList(&warnings);
  const std::string globals = BiffBoundSheet("Data") + BiffBoundSheet("Macro1", true, 0, 1) +
                              BiffBoundSheet("Module1", true, 0, 6) + BiffBoundSheet("After");
  const std::string stream = kws::test::BiffBOF(5) + globals + kws::test::BiffEOF() +
                             kws::test::BiffBOF(0x10) + Number(0, 0, 1) + kws::test::BiffEOF() +
                             kws::test::BiffBOF(0x40) + Number(1, 1, 2) + kws::test::BiffEOF() +
                             kws::test::BiffBOF(0x06) + BiffRecord(0x0203, "junk") + kws::test::BiffEOF() +
                             kws::test::BiffBOF(0x10) + Number(0, 0, 3) + kws::test::BiffEOF();
  EXPECT_EQ(LoadError(BiffCompoundFile(stream)), "(no error)");
  EXPECT_EQ(Text(0, 0, 0), u"1");
  EXPECT_EQ(book.Items(1)->Name(), u"Macro1");
  EXPECT_EQ(Text(1, 1, 1), u"2");
  EXPECT_EQ(book.Items(2)->Name(), u"After");
  EXPECT_EQ(Text(0, 0, 2), u"3");
  std::vector<std::u16string> texts;
  for (const auto& w : warnings) texts.push_back(w.Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(u"Invalid sheet type in file"), std::u16string::npos);
  EXPECT_EQ(warnings[0].Number, xls::XLSWARN_BIFF_RECORD_SKIPPED);
}

// ---------------------------------------------------------------------------------------------
// Cells

// ROW: height, outline level, hidden, collapsed and custom height go to the row's header, the
// row's format only with flag 0x80; cells before and after the record stay.
TEST_F(Reader, Rows_HeaderFromTheRowRecordCellsStay) {
  const auto row = [](uint16_t r, uint16_t height, uint16_t flags, uint16_t xf) {
    return BiffRecord(0x0208, BiffBody().U16(r).U16(0).U16(2).U16(height).U16(0).U16(0).U16(flags).U16(xf));
  };
  std::string s = Number(5, 0, 5.5);
  s += row(2, 400, 0x0002 | 0x0010 | 0x0020 | 0x0040, 1) + row(5, 255, 0x0080, 1) + row(7, 300, 0x0000, 1);
  s += Number(2, 1, 2.5) + Number(7, 0, 7);
  const std::string xf = BiffRecord(
      0x00E0, BiffBody().U16(0).U16(0).U16(1).U16(0x0B).U16(0).U16(0).U16(0xC000).U32(0).U16(0x3FFF));
  Load(Book8(xf + xf, {s}));
  struct Case {
    int row;
    uint16_t height;
    uint8_t outline, options;
    bool styled;
  } cases[] = {{2, 400, 2, xls::xroCollapsed | xls::xroHidden | xls::xroCustomHeight, false},
               {5, 255, 0, 0, true},
               {7, 300, 0, 0, false}};
  ASSERT_EQ(Styles().XFs().Count(), 3u);  // the model's default format, then the file's: XF 1 is format 2
  for (const auto& c : cases) {
    const xls::TXLSMMURowHeader* found = Cells().FindRow(c.row);
    ASSERT_NE(found, nullptr) << c.row;
    const xls::TXLSMMURowHeader h = *found;  // packed: fields are compared from a copy
    EXPECT_EQ(uint16_t(h.Height), c.height) << c.row;
    EXPECT_EQ(h.OutlineLevel, c.outline) << c.row;
    EXPECT_EQ(h.Options, c.options) << c.row;
    EXPECT_EQ(uint16_t(h.Style), c.styled ? 2 : 0) << c.row;
  }
  EXPECT_EQ(Text(0, 5), u"5.5");
  EXPECT_EQ(Text(1, 2), u"2.5");
  EXPECT_EQ(Text(0, 7), u"7");
}

TEST_F(Reader, Cells_EveryValueKindGivesItsText) {
  // A shared string keeps no characters below 32 but LF and CR (the TAB goes).
  const std::string sst =
      BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("plain\tx").Str16(u"\u4E2D\u6587").Str8("caf\xE9"));
  std::string s;
  s += LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2);
  s += Number(1, 0, 1.5) + Number(1, 1, -1234567.25);
  // RK: 00 00 F0 3F is 1.0, 06 is the integer 1, 07 is 0.01, 92 01 is 100.
  for (auto [col, rk] : {std::pair{0, 0x3FF00000u}, {1, 0x06u}, {2, 0x07u}, {3, 0x192u}})
    s += BiffRecord(0x027E, Cell(2, uint16_t(col)).U32(rk));
  // MULRK: three numbers from column 1 on (Length 24), last column 3.
  s += BiffRecord(0x00BD, BiffBody().U16(3).U16(1).U16(0).U32(0x0A).U16(0).U32(0x0E).U16(0).U32(0x12).U16(3));
  s += BiffRecord(0x0205, Cell(4, 0).U8(1).U8(0)) + BiffRecord(0x0205, Cell(4, 1).U8(0x2A).U8(1)) +
       BiffRecord(0x0205, Cell(4, 2).U8(0x10).U8(1));
  s += BiffRecord(0x0204, Cell(5, 0).Str8("label")) + BiffRecord(0x0204, Cell(5, 1).Str16(u"\u00DCber"));
  s += BiffRecord(0x0201, Cell(6, 0)) +
       BiffRecord(0x00BE, BiffBody().U16(6).U16(1).U16(0).U16(0).U16(0).U16(3));
  xls::TXLSErrorList told;
  book.Errors().SetErrorList(&told);
  Load(Book8(sst, {s}));
  book.Errors().SetErrorList(nullptr);

  const struct {
    const char* ref;
    std::u16string text;
  } expected[] = {{"A1", u"plainx"},      {"B1", u"\u4E2D\u6587"},
                  {"C1", u"caf\u00E9"},   {"A2", u"1.5"},
                  {"B2", u"-1234567.25"}, {"A3", u"1"},
                  {"B3", u"1"},           {"C3", u"0.01"},
                  {"D3", u"100"},         {"B4", u"2"},
                  {"C4", u"3"},           {"D4", u"4"},
                  {"A5", u"TRUE"},        {"A6", u"label"},
                  {"B6", u"\u00DCber"}};
  for (const auto& e : expected) {
    int32_t col, row;
    ASSERT_TRUE(xls::RefStrToColRow(kws::Utf8ToUtf16(e.ref), col, row));
    EXPECT_EQ(Text(col, row), e.text) << e.ref;
  }
  EXPECT_EQ(book.Items(0)->GetAsError(1, 4), xls::TXc12CellError::errNA);
  // An error code that names no error (0x10): the cell is kept without a value, not with a text
  // the file does not hold, and told.
  EXPECT_EQ(book.Items(0)->GetCellType(2, 4), xls::TXLSCellType::xctString);
  EXPECT_EQ(Text(2, 4), u"");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Text,
            u"W2024: Content lost: Sheet \"Sheet1\", cell C5: error code 16 names no error: the cell "
            u"kept without a value");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(book.Items(0)->GetCellType(c, 6), xls::TXLSCellType::xctBlank) << c;
}

TEST_F(Reader, Formula_CachedResultsAreTheCellTexts) {
  std::string s;
  s += Formula(0, 0, Cached(42.5), 0, kTokInt);
  s += Formula(0, 1, Special(1, 1), 0, kTokInt);
  s += Formula(0, 2, Special(2, 0x07), 0, kTokInt);
  s += Formula(0, 3, Special(3, 0), 0, kTokInt);
  // A text result in the STRING record that follows; characters below 32 are left out.
  s += Formula(0, 4, Special(0, 0), 0, kTokInt) + BiffRecord(kSTRING, BiffBody().Str8("A\tB"));
  // A text result without its STRING record: the cell keeps its formula without a result.
  s += Formula(0, 5, Special(0, 0), 0, kTokInt);
  // A number result with no tokens is not stored. A result with an error code that names no error
  // keeps its cell and formula without a result (checked against xlrd below).
  s += Formula(0, 6, Cached(1), 0, "") + Formula(0, 7, Special(2, 0x10), 0, kTokInt) + Number(0, 8, 9);
  xls::TXLSErrorList warnings;
  book.Errors().SetErrorList(&warnings);
  Load(Book8("", {s}));
  book.Errors().SetErrorList(nullptr);
  // No record is skipped: the results of known kinds and errors are read, and the two cells
  // without a result are told.
  std::vector<std::u16string> texts;
  for (const auto& w : warnings) texts.push_back(w.Text);
  EXPECT_EQ(texts,
            (std::vector<std::u16string>{
                u"W2024: Content lost: Sheet \"Sheet1\", cell F1: its text result has no STRING record: the "
                u"formula kept without its result",
                u"W2024: Content lost: Sheet \"Sheet1\", cell H1: cached error code 16 names no error: the "
                u"formula kept without its result"}));
  EXPECT_EQ(Text(0, 0), u"42.5");
  EXPECT_EQ(Text(1, 0), u"TRUE");
  EXPECT_EQ(book.Items(0)->GetAsError(2, 0), xls::TXc12CellError::errDiv0);
  EXPECT_EQ(book.Items(0)->GetCellType(3, 0), xls::TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(3, 0), u"");
  EXPECT_EQ(Text(4, 0), u"AB");
  EXPECT_EQ(book.Items(0)->GetCellType(5, 0), xls::TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(5, 0), u"");
  EXPECT_EQ(book.Items(0)->GetCellType(6, 0), xls::TXLSCellType::xctNone);
  EXPECT_EQ(book.Items(0)->GetCellType(7, 0), xls::TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(7, 0), u"");
  EXPECT_EQ(Text(8, 0), u"9");
  // Tokens are kept behind the legacy marker 0xFF.
  const uint8_t* ptgs = nullptr;
  xls::TXLSCellItem item = Cells().FindCell(0, 0);
  ASSERT_EQ(Cells().GetFormulaPtgs(item, ptgs), 4);
  EXPECT_EQ(std::memcmp(ptgs, "\xFF\x1E\x01\x00", 4), 0);
}

TEST_F(Reader, Formula_SharedCellsTakeTheSharedTokensAndDamagedOnesAreSkipped) {
  // SHRFMLA over A1:A3 after the first cell; the string result of A2 follows in a STRING record.
  const std::string shr =
      BiffRecord(0x04BC, BiffBody().U16(0).U16(2).U8(0).U8(0).U16(0).U16(3).Bytes(kTokInt));
  std::string s = Formula(0, 0, Cached(1), 0x08, TokExp(0, 0)) + shr;
  s += Formula(1, 0, Special(0, 0), 0x08, TokExp(0, 0)) + BiffRecord(kSTRING, BiffBody().Str16(u"two"));
  s += Formula(2, 0, Cached(3), 0x08, TokExp(0, 0));
  Load(Book8("", {s}));
  EXPECT_EQ(Text(0, 0), u"1");
  EXPECT_EQ(Text(0, 1), u"two");
  EXPECT_EQ(Text(0, 2), u"3");
  const uint8_t* ptgs = nullptr;
  ASSERT_EQ(Cells().GetFormulaPtgs(Cells().FindCell(0, 2), ptgs), 4);
  EXPECT_EQ(ptgs[1], 0x1E);

  // A follower of a group never read keeps its cached value without its formula, told; a first
  // cell too short to read is skipped, and its SHRFMLA, which no cell took, still serves the
  // followers.
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  s = Number(4, 1, 7) + Formula(5, 1, Cached(1), 0x08, TokExp(5, 1)) + Number(6, 1, 8);
  s += BiffRecord(kFORMULA, Cell(0, 0).F64(1)) + shr + Formula(2, 0, Cached(3), 0x08, TokExp(0, 0));
  Load(Book8("", {s}));
  EXPECT_EQ(Text(1, 4), u"7");
  EXPECT_EQ(Text(1, 6), u"8");
  EXPECT_EQ(book.Items(0)->GetCellType(1, 5), xls::TXLSCellType::xctFloat);
  EXPECT_EQ(Text(1, 5), u"1");
  EXPECT_EQ(book.Items(0)->GetCellType(0, 0), xls::TXLSCellType::xctNone);
  EXPECT_EQ(Text(0, 2), u"3");
  ASSERT_EQ(Cells().GetFormulaPtgs(Cells().FindCell(0, 2), ptgs), 4);
  EXPECT_EQ(ptgs[1], 0x1E);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Number, xls::XLSWARN_CELL_LOST);
  EXPECT_EQ(list[0].Text,
            u"W2024: Content lost: Sheet \"Sheet1\", cell B6: Fixup error in shared formula at C=1,R=5 (B6): "
            u"the formula dropped, its cached value kept");
  EXPECT_NE(list[1].Text.find(u"Record too short"), std::u16string::npos);
}

// Every group of a sheet with many groups is found by its first cell; a follower that points into
// the middle of a range finds the range that holds the cell.
TEST_F(Reader, Formula_ManySharedGroupsAndPointsInsideARange) {
  const auto shr = [](uint16_t r1, uint16_t r2, uint8_t c, int16_t value) {
    return BiffRecord(0x04BC,
                      BiffBody().U16(r1).U16(r2).U8(c).U8(c).U16(0).U16(3).U8(0x1E).U16(uint16_t(value)));
  };
  std::string s;
  constexpr uint16_t kGroups = 3000;
  for (uint16_t g = 0; g < kGroups; ++g) {  // column A: groups of two rows, the integer g
    s += Formula(uint16_t(2 * g), 0, Cached(g), 0x08, TokExp(uint16_t(2 * g), 0)) +
         shr(2 * g, 2 * g + 1, 0, g);
    s += Formula(uint16_t(2 * g + 1), 0, Cached(g), 0x08, TokExp(uint16_t(2 * g), 0));
  }
  // Column B: a group over B1:B9; a follower points at B5, a cell inside it that starts no group.
  s += Formula(0, 1, Cached(1), 0x08, TokExp(0, 1)) + shr(0, 8, 1, 7777);
  s += Formula(6, 1, Cached(2), 0x08, TokExp(4, 1));
  Load(Book8("", {s}));
  const uint8_t* ptgs = nullptr;
  for (const uint16_t row : {uint16_t(1), uint16_t(2 * kGroups - 1), uint16_t(2 * kGroups - 2)}) {
    ASSERT_EQ(Cells().GetFormulaPtgs(Cells().FindCell(0, row), ptgs), 4) << row;
    EXPECT_EQ(ptgs[2] | ptgs[3] << 8, row / 2) << row;  // PtgInt of the row's own group
  }
  ASSERT_EQ(Cells().GetFormulaPtgs(Cells().FindCell(1, 6), ptgs), 4);
  EXPECT_EQ(ptgs[2] | ptgs[3] << 8, 7777);
}

TEST_F(Reader, Formula_ArrayMembersPointAtTheFirstCell) {
  // ARRAY over B2:C4 after the first cell; the other five cells are members. B4's text result has
  // no STRING record: it holds no value, so no text (not its cached bytes read as a number).
  const std::string array =
      BiffRecord(0x0221, BiffBody().U16(1).U16(3).U8(1).U8(2).U16(1).U32(0).U16(3).Bytes(kTokInt));
  std::string s = Formula(1, 1, Cached(7), 0, TokExp(1, 1)) + array;
  s += Formula(1, 2, Cached(8), 0, TokExp(1, 1)) + Formula(2, 1, Cached(9), 0, TokExp(1, 1));
  s += Formula(2, 2, Special(0, 0), 0, TokExp(1, 1)) + BiffRecord(kSTRING, BiffBody().Str8("ten"));
  s += Formula(3, 1, Special(0, 0), 0, TokExp(1, 1)) + Formula(3, 2, Cached(11), 0, TokExp(1, 1));
  xls::TXLSErrorList told;
  book.Errors().SetErrorList(&told);
  Load(Book8("", {s}));
  book.Errors().SetErrorList(nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Text,
            u"W2024: Content lost: Sheet \"Sheet1\", cell B4: its text result has no STRING record: "
            u"the formula kept without its result");
  EXPECT_EQ(Text(1, 1), u"7");
  EXPECT_EQ(Text(2, 1), u"8");
  EXPECT_EQ(Text(1, 2), u"9");
  EXPECT_EQ(Text(2, 2), u"ten");
  EXPECT_EQ(book.Items(0)->GetCellType(1, 3), xls::TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(1, 3), u"");
  EXPECT_EQ(Text(2, 3), u"11");
  Cells().RetriveFormula(Cells().FindCell(1, 1));
  EXPECT_EQ(Cells().FormulaHelper().FFormulaType, xls::TXLSCellFormulaType::xcftArray);
  EXPECT_EQ(Cells().FormulaHelper().StrTargetRef(), u"B2:C4");
  Cells().RetriveFormula(Cells().FindCell(2, 2));
  EXPECT_EQ(Cells().FormulaHelper().FFormulaType, xls::TXLSCellFormulaType::xcftArrayChild97);
}

// ---------------------------------------------------------------------------------------------
// Shared strings

TEST_F(Reader, SST_LongStringAcrossContinueRecordsInMixedWidths) {
  // 10000 characters: 4000 8-bit in the SST, 3000 UTF-16 in the first CONTINUE, 3000 8-bit in
  // the second; then a rich string whose run header is split across the next CONTINUE.
  std::u16string expected;
  std::string part1, part3;
  std::u16string part2;
  for (int i = 0; i < 4000; ++i)
    part1.push_back(char('a' + i % 26)), expected.push_back(char16_t('a' + i % 26));
  for (int i = 0; i < 3000; ++i)
    part2.push_back(char16_t(0x4E00 + i)), expected.push_back(char16_t(0x4E00 + i));
  for (int i = 0; i < 3000; ++i)
    part3.push_back(char('A' + i % 26)), expected.push_back(char16_t('A' + i % 26));
  std::string sst = BiffRecord(kSST, BiffBody().U32(2).U32(2).U16(10000).U8(0).Bytes(part1));
  sst += BiffRecord(kCONTINUE, BiffBody().U8(1).Units(part2));
  sst += BiffRecord(kCONTINUE, BiffBody().U8(0).Bytes(part3).U16(2).U8(0x08));
  // The rest of the second string's header (cRun = 1) and its characters, then its run.
  sst += BiffRecord(kCONTINUE, BiffBody().U16(1).Bytes("xy").U16(1).U16(5));
  Load(Book8(sst, {LabelSst(0, 0, 0) + LabelSst(1, 0, 1)}));
  EXPECT_EQ(Text(0, 0), expected);
  EXPECT_EQ(Text(0, 1), u"xy");
  const xls::TXLSString* rich = book.Manager().SST().GetItems(1);
  ASSERT_TRUE(rich && xls::TXc12DataSST::IsFormattedString(*rich));
  ASSERT_EQ(xls::TXc12DataSST::GetFontRunsCount(*rich), 1u);
  // Font index 5 of the file has no FONT record here: the run takes the default font.
  EXPECT_EQ(xls::TXc12DataSST::GetFontRuns(*rich)[0].Font, Styles().Fonts().DefaultFont());
}

TEST_F(Reader, SST_ShortTableBadFlagsAndBadIndexes) {
  // Announces 5 strings, holds 2: reading stops with the last record; what it lacks is told
  // where a cell names it.
  const std::string shortSst = BiffRecord(kSST, BiffBody().U32(5).U32(5).Str8("one").Str8("two"));
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  // Index 2 is past the table: an empty text with warning 2002 naming the cell; the sheet goes on.
  Load(Book8(shortSst, {LabelSst(0, 0, 1) + LabelSst(0, 1, 2) + Number(0, 2, 3)}));
  EXPECT_EQ(Text(0, 0), u"two");
  EXPECT_EQ(book.Items(0)->GetCellType(1, 0), xls::TXLSCellType::xctString);
  EXPECT_EQ(Text(1, 0), u"");
  EXPECT_EQ(Text(2, 0), u"3");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Number, 2002);
  EXPECT_EQ(
      list[0].Text,
      u"W2002: Shared string index 2 (sheet \"Sheet1\", cell B1; # 6, 00FD Offs: 00000064) out of range");

  // A string of an unknown kind ends the table: the strings before it stay, a cell naming a lost
  // one gets the empty text, and the load goes on.
  list.clear();
  const std::string badFlag =
      BiffRecord(kSST, BiffBody().U32(2).U32(2).Str8("kept").U16(1).U8(0x02).Bytes("x"));
  Load(Book8(badFlag, {LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + Number(0, 2, 3)}));
  EXPECT_EQ(Text(0, 0), u"kept");
  EXPECT_EQ(Text(1, 0), u"");
  EXPECT_EQ(Text(2, 0), u"3");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Number, xls::XLSWARN_BIFF_RECORD_SKIPPED);
  EXPECT_NE(list[0].Text.find(u"STT: Unhandled string type in Read (02)"), std::u16string::npos);
  EXPECT_EQ(list[1].Number, xls::XLSWARN_BIFF_SST_INDEX);
}

// A table cut short or split wrongly keeps the strings read before the damage; the damaged string
// is lost, and a later string of a sound table is not. A table cut short says so where a cell
// names a string it lacks (the first such cell here: B1 or C1); one split wrongly is damaged
// inside and warns with the table's own text.
TEST_F(Reader, SST_DamagedTableKeepsTheStringsBeforeAndWarns) {
  const std::u16string missing = u"Shared string index 1 (sheet \"Sheet1\", cell B1; # ";
  const std::u16string runsCut = u"Shared string index 2 (sheet \"Sheet1\", cell C1; # ";
  const std::u16string split = u"SST split error: unicode part in compressed string.";
  struct Case {
    const char* what;
    std::string sst;
    std::vector<std::u16string> texts;  // of strings 0 to 2
    std::u16string warning;             // empty: none
  } cases[] = {
      {"characters cut off by the end",
       BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("kept").U16(10).U8(0).Bytes("abcd")),
       {u"kept", u"", u""},
       missing},
      {"characters go on in a record that is not CONTINUE",
       BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("kept").U16(6).U8(0).Bytes("abc")) +
           BiffRecord(0x00FF, BiffBody().U8(0).Bytes("def")),
       {u"kept", u"", u""},
       missing},
      {"rich-text runs cut off: the text stays without them",
       BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("kept").U16(2).U8(0x08).U16(1).Bytes("xy").U16(0)),
       {u"kept", u"xy", u""},
       runsCut},
      {"an 8-bit string going on under flag 0x03",
       BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("kept").U16(6).U8(0).Bytes("abc")) +
           BiffRecord(kCONTINUE, BiffBody().U8(0x03).Bytes("def").Str8("lost")),
       {u"kept", u"", u""},
       split},
      {"a UTF-16 string going on under flag 0x03 is read on",
       BiffRecord(kSST, BiffBody().U32(3).U32(3).Str8("kept").U16(4).U8(1).Units(u"ab")) +
           BiffRecord(kCONTINUE, BiffBody().U8(0x03).Units(u"cd").Str8("last")),
       {u"kept", u"abcd", u"last"},
       u""},
  };
  for (const Case& c : cases) {
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    Load(Book8(c.sst, {LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + LabelSst(0, 2, 2) + Number(0, 3, 3)}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(i, 0), c.texts[size_t(i)]) << c.what << ", string " << i;
    EXPECT_EQ(Text(3, 0), u"3") << c.what;
    const bool warned = !list.empty() && !c.warning.empty() &&
                        (c.warning == split ? list[0].Text.ends_with(c.warning) &&
                                                  list[0].Number == xls::XLSWARN_BIFF_RECORD_SKIPPED
                                            : list[0].Text.find(c.warning) != std::u16string::npos &&
                                                  list[0].Number == xls::XLSWARN_BIFF_SST_INDEX);
    EXPECT_EQ(warned, !c.warning.empty())
        << c.what << ": " << (list.empty() ? "" : kws::Utf16ToUtf8(list[0].Text));
  }
}

// MSODRAWINGSELECTION goes with the drawing layer: dropped when drawings are read, kept with the
// sheet's raw records when they are skipped.
TEST_F(Reader, DrawingSelection_DroppedOrKeptWithTheDrawing) {
  const std::string sheet =
      Number(0, 0, 1) + BiffRecord(0x00ED, BiffBody().U32(0x01020304).U16(0)) + Number(1, 0, 2);
  for (bool skip : {false, true}) {
    book.SkipExcel97Drawing = skip;
    Load(Book8("", {sheet}));
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
    ASSERT_NE(biff, nullptr);
    EXPECT_EQ(biff->GetSheet(0)->Records().FindRecord(0x00ED) >= 0, skip) << "skip drawings " << skip;
    EXPECT_EQ(Text(0, 1), u"2");
  }
}

// ---------------------------------------------------------------------------------------------
// Text of BIFF5 files: the code page of the CODEPAGE record

TEST_F(Reader, CodePage_Biff5TextUsesTheFilesCodePage) {
  struct Case {
    uint16_t codePage;  // 0: no CODEPAGE record
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {0, "\x80", u"\u20AC"},                         // Windows-1252 by default
      {1251, "\xCF\xF0\xE8", u"\u041F\u0440\u0438"},  // Cyrillic
      {936, "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"},     // GBK
      {4242, "\x80", u"\u20AC"},                      // unknown: Windows-1252
  };
  for (const Case& c : cases) {
    std::string g = c.codePage ? BiffRecord(0x0042, BiffBody().U16(c.codePage)) : std::string();
    g += BiffBoundSheet("S" + c.bytes, false);
    const std::string sheet = BiffRecord(0x0204, Cell(0, 0).U16(uint16_t(c.bytes.size())).Bytes(c.bytes));
    Load(BiffCompoundFile(BiffWorkbookStream(g, {sheet}, false), false));
    EXPECT_EQ(Text(0, 0), c.text) << c.codePage;
    EXPECT_EQ(book.Items(0)->Name(), u"S" + c.text) << c.codePage;
  }
}

TEST_F(Reader, Biff4Worksheet_FormatsFontsAndTextInTheCodePage) {
  // A bare BIFF4 worksheet file: its 3 formats come first, the Excel 4 built-ins 3 to 33 behind.
  std::string s = BiffRecord(0x0409, kws::test::Bof2Body(0x0000, 0x0010));
  s += BiffRecord(0x0042, BiffBody().U16(1251));
  s += BiffRecord(0x0231, BiffBody().U16(240).U16(0x01).U16(8).U8(2).Bytes("Ar"));
  for (const char* f : {"0.0", "0.00%", "@"})
    s += BiffRecord(0x041E, BiffBody().U16(0).U8(uint8_t(std::strlen(f))).Bytes(f));
  s += BiffRecord(0x0443, BiffBody().U8(0).U8(1).U16(0).U8(0x08).U8(0).U16(0).U32(0));
  // A short NUMBER and a LABEL at column 40,000 are skipped with a warning each.
  s += BiffRecord(0x0204, Cell(0, 0, 0).U16(3).Bytes("\xCF\xF0\xE8")) +
       BiffRecord(0x0203, Cell(2, 0).U16(0)) + BiffRecord(0x0204, Cell(3, 40000).U16(1).Bytes("x")) +
       Number(1, 0, 2.5) + kws::test::BiffEOF();
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), true);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].Text.find(u"Record too short"), std::u16string::npos);
  EXPECT_NE(list[1].Text.find(u"Cell column out of range"), std::u16string::npos);
  ASSERT_EQ(book.Count(), 1u);
  EXPECT_EQ(book.Items(0)->Name(), u"Sheet1");
  EXPECT_EQ(Text(0, 0), u"\u041F\u0440\u0438");
  EXPECT_EQ(Text(0, 1), u"2.5");
  xls::TXc12DataStyleSheet& ss = Styles();
  EXPECT_EQ(ss.NumFmts().Items(50)->Value(), u"0.0");
  EXPECT_EQ(ss.NumFmts().Items(52)->Value(), u"@");
  EXPECT_EQ(ss.NumFmts().Items(53)->Value(), u"#,##0");
  EXPECT_EQ(ss.NumFmts().Items(83)->Value(), xls::biff::Excel4NumberFormats()[33]);
  const xls::TXc12XF* xf = ss.XFs().Items(1);
  EXPECT_EQ(xf->Font()->Name(), u"Ar");
  EXPECT_TRUE(xf->Font()->Style().Contains(xls::TXc12FontStyle::xfsBold));
  EXPECT_EQ(xf->NumFmt()->Value(), u"0.00%");
  EXPECT_TRUE(xf->Alignment().FOptions.Contains(xls::TXc12AlignmentOption::foWrapText));
}

TEST_F(Reader, Biff2File_CellsAndCachedFormulaResults) {
  // Cells of BIFF2: row, column, 3 attribute bytes, then the value at 7.
  auto cell2 = [](uint16_t row, uint16_t col) {
    return std::move(BiffBody().U16(row).U16(col).U8(0).U8(0).U8(0));
  };
  std::string s = BiffRecord(0x0009, kws::test::Bof2Body(0x0002, 0x0010));
  s += BiffRecord(0x0002, cell2(0, 0).U16(7)) + BiffRecord(0x0003, cell2(0, 1).F64(0.5));
  s += BiffRecord(0x0004, cell2(0, 2).U8(3).Bytes("\x80"
                                                  "ab"));
  s += BiffRecord(0x0006, cell2(1, 0).F64(12).U8(0).U8(1).U8(0x1E));
  s += BiffRecord(0x0006, cell2(1, 1).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF).U8(0).U8(1).U8(0x1E));
  s += BiffRecord(0x0007, BiffBody().U8(2).Bytes("ok")) + kws::test::BiffEOF();
  xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()), true);
  ASSERT_EQ(book.Count(), 1u);
  EXPECT_EQ(Text(0, 0), u"7");
  EXPECT_EQ(Text(1, 0), u"0.5");
  EXPECT_EQ(Text(2, 0), u"\u20ACab");
  EXPECT_EQ(Text(0, 1), u"12");
  EXPECT_EQ(Text(1, 1), u"ok");
}

TEST_F(Reader, DirectRead_ValuesGoToTheEventNotTheStore) {
  std::vector<std::pair<std::u16string, std::u16string>> seen;
  book.SetDirectRead(true);
  book.SetOnReadCell([&](xls::TXLSEventCell& c) {
    std::u16string v = c.FCellType == xls::TXLSCellType::xctString ? c.FValString
                       : c.FCellType == xls::TXLSCellType::xctBoolean
                           ? u"bool"
                           : kws::Utf8ToUtf16(std::to_string(int(c.FValFloat)));
    seen.emplace_back(xls::ColRowToRefStr(c.FCol, c.FRow), v);
  });
  const std::string sst = BiffRecord(kSST, BiffBody().U32(1).U32(1).Str8("s"));
  // A cell at column 40,000 reaches no event either: it is skipped as in a stored load.
  const std::string cells =
      LabelSst(0, 0, 0) + Number(0, 1, 7) + Number(0, 40000, 8) + BiffRecord(0x0205, Cell(0, 2).U8(1).U8(0)) +
      Formula(1, 0, Special(0, 0), 0, kTokInt) + BiffRecord(kSTRING, BiffBody().Str8("A\tB"));
  Load(Book8(sst, {cells}));
  const std::vector<std::pair<std::u16string, std::u16string>> expected{
      {u"A1", u"s"}, {u"B1", u"7"}, {u"C1", u"bool"}, {u"A2", u"A\tB"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(book.Items(0)->GetCellType(1, 0), xls::TXLSCellType::xctNone);
}

// ---------------------------------------------------------------------------------------------
// Styles

std::string Font(uint16_t height, std::string_view name) { return kws::test::BiffFont(name, height, 700); }
std::string XF(uint16_t font, uint16_t fmt) {
  return BiffRecord(
      0x00E0, BiffBody().U16(font).U16(fmt).U16(1).U16(0x0B).U16(0).U16(0).U16(0xC000).U32(0).U16(0x3FFF));
}

TEST_F(Reader, Styles_FontsFormatsAndCellFormatsMapToTheModel) {
  std::string g;
  for (int i = 0; i < 6; ++i) g += Font(uint16_t(200 + 20 * i), "F" + std::to_string(i));
  g += BiffRecord(0x041E, BiffBody().U16(164).Str8("0.000"));
  g += XF(3, 164) + XF(5, 14) + XF(40, 55) + XF(0, 9999);
  // Named styles and the read-only recommendation stay with the reader object; of a user style
  // the copy ends with its name.
  g += BiffRecord(0x0293, BiffBody().U16(0x8000).U8(0).U8(0xFF));
  g += BiffRecord(0x0293, BiffBody().U16(0x0010).U16(3).U8(0).Bytes("abc").Bytes("junk"));
  g += BiffRecord(0x005B, BiffBody().U16(1).U16(0).U16(0));
  // A palette announcing 60 colours holds 2.
  g += BiffRecord(0x0092, BiffBody().U16(60).U32(0x00112233).U32(0x00445566));
  Load(Book8(g, {Number(0, 0, 1)}));
  xls::TXc12DataStyleSheet& ss = Styles();
  // Model fonts: default, FONT 0-3, placeholder, FONT 4-5.
  ASSERT_EQ(ss.Fonts().Count(), 8u);
  EXPECT_EQ(ss.Fonts().Items(4)->Name(), u"F3");
  EXPECT_EQ(ss.Fonts().Items(6)->Name(), u"F4");
  EXPECT_TRUE(ss.Fonts().Items(6)->Style().Contains(xls::TXc12FontStyle::xfsBold));
  EXPECT_EQ(ss.Fonts().Items(6)->Size(), 14);
  EXPECT_EQ(ss.NumFmts().Count() >= 165u, true);
  const xls::TXc12XF* a = ss.XFs().Items(1);
  EXPECT_EQ(a->Font(), ss.Fonts().Items(4));
  EXPECT_EQ(a->NumFmt()->Value(), u"0.000");
  EXPECT_EQ(a->Alignment().FHorizAlignment, xls::TXc12HorizAlignment::chaRight);
  EXPECT_TRUE(a->Alignment().FOptions.Contains(xls::TXc12AlignmentOption::foWrapText));
  EXPECT_TRUE(a->Border()->Options().Contains(xls::TXc12CellBorderOption::ecboDiagonalDown));
  EXPECT_TRUE(a->Border()->Options().Contains(xls::TXc12CellBorderOption::ecboDiagonalUp));
  EXPECT_EQ(a->Fill()->BgColor().Indexed, xls::TXc12IndexColor::xcAutomatic);
  EXPECT_EQ(ss.XFs().Items(2)->Font(), ss.Fonts().Items(6));
  EXPECT_EQ(ss.XFs().Items(2)->NumFmt(), ss.NumFmts().Items(14));
  // Out of range: the default font, and format 0 for a CJK built-in format without FORMAT.
  EXPECT_EQ(ss.XFs().Items(3)->Font(), ss.Fonts().DefaultFont());
  EXPECT_EQ(ss.XFs().Items(3)->NumFmt(), ss.NumFmts().DefaultNumFmt());
  EXPECT_EQ(ss.XFs().Items(4)->NumFmt(), ss.NumFmts().DefaultNumFmt());
  EXPECT_EQ(ss.Colors().Palette[8], 0x00112233u);
  EXPECT_EQ(ss.Colors().Palette[9], 0x00445566u);
  EXPECT_EQ(ss.Colors().Palette[10], xls::DefaultPalette[10]);
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  ASSERT_EQ(biff->Styles().Count(), 2u);
  EXPECT_EQ(biff->Styles().Items(0)->Data.size(), 4u);
  EXPECT_EQ(biff->Styles().Items(1)->Data.size(), 8u);
  EXPECT_TRUE(biff->RecomendReadOnly());
}

// ---------------------------------------------------------------------------------------------
// Names, sheet list, external references

TEST_F(Reader, Names_JoinedAcrossContinueAndBuiltInCodes) {
  // A user name whose description goes on in a CONTINUE record, a print area on sheet 2 and a
  // name with function group 63.
  const std::string tokens("\x1E\x07\x00", 3);
  std::string name = BiffBody()
                         .U16(0)
                         .U8(0)
                         .U8(5)
                         .U16(3)
                         .U16(0)
                         .U16(0)
                         .U8(0)
                         .U8(5)
                         .U8(0)
                         .U8(0)
                         .U8(0)
                         .Bytes("Total")
                         .Bytes(tokens)
                         .U8(0)
                         .Bytes("des");
  std::string g = BiffRecord(0x0018, name) + BiffRecord(kCONTINUE, "cr");
  g += BiffRecord(0x0018, BiffBody().U16(0x20).U8(0).U8(1).U16(0).U16(0).U16(2).U32(0).U8(0).U8(0x06));
  g += BiffRecord(0x0018, BiffBody().U16(0x0FC0).U8(0).U8(1).U16(0).U16(0).U16(0).U32(0).U8(0).Bytes("g"));
  // A 16-bit sheet name of 130 characters is read whole.
  const std::u16string longName(130, u'\u00C5');
  g += BiffRecord(0x0085, BiffBody().U32(0).U8(0).U8(0).U8(130).U8(1).Units(longName));
  const std::string stream =
      BiffWorkbookStream(g + BiffBoundSheet("Two"), {Number(0, 0, 1), Number(0, 0, 2)});
  Load(BiffCompoundFile(stream));
  xls::TXc12DefinedNames& names = book.Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 3u);
  EXPECT_EQ(names.Items(0)->Name(), u"Total");
  EXPECT_EQ(names.Items(0)->Texts().Description, u"descr");
  EXPECT_EQ(names.Items(0)->FPtgs, (std::vector<uint8_t>{0xFF, 0x1E, 0x07, 0x00}));
  EXPECT_EQ(names.Items(1)->BuiltIn(), xls::TXc12BuiltInName::bnPrintArea);
  EXPECT_EQ(names.Items(1)->LocalSheetId(), 1);
  EXPECT_EQ(names.Items(2)->FFunctionGroupId, 63);
  EXPECT_EQ(book.Manager().Worksheets().Items(0)->FName, longName);
}

// A name over an array constant: the constants follow the tokens in the NAME record (MS-XLS
// NameParsedFormula) and stay with the definition, which then reads as the array. A name with a
// description keeps only its tokens: the bytes behind them are its texts.
TEST_F(Reader, Names_ArrayConstantsAreKept) {
  const auto name = [](std::string_view text, uint8_t descriptionLength, const std::string& tail) {
    return BiffRecord(0x0018, BiffBody()
                                  .U16(0)
                                  .U8(0)
                                  .U8(uint8_t(text.size()))
                                  .U16(8)
                                  .U16(0)
                                  .U16(0)
                                  .U8(0)
                                  .U8(descriptionLength)
                                  .U8(0)
                                  .U8(0)
                                  .U8(0)
                                  .Bytes(text)
                                  .Bytes(std::string("\x60\0\0\0\0\0\0\0", 8))
                                  .Bytes(tail));
  };
  const std::string constants = BiffBody().U8(1).U16(0).U8(1).F64(1).U8(2).U16(2).U8(0).Bytes("ab").str();
  std::string g = name("Pair", 0, constants) + name("Told", 3, std::string("\0abc", 4));
  Load(BiffCompoundFile(BiffWorkbookStream(g + BiffBoundSheet("S"), {Number(0, 0, 1)})));
  const xls::TXc12DefinedNames& names = book.Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 2u);
  const auto* pair = dynamic_cast<const xls::TXLSName*>(names.Items(0));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(kws::Utf16ToUtf8(pair->Definition()), "{1,\"ab\"}");
  EXPECT_EQ(names.Items(1)->Texts().Description, u"abc");
  EXPECT_EQ(names.Items(1)->FPtgs.front(), 0xFF);
}

// The sheet number of a NAME counts the sheet list's entries; a chart sheet first keeps no model
// worksheet, so entry 2 is the first worksheet. A name on the chart sheet lands on no worksheet.
TEST_F(Reader, Names_SheetNumberCountsChartSheets) {
  const auto name = [](std::string_view text, uint16_t sheet) {
    return BiffRecord(0x0018, BiffBody()
                                  .U16(0)
                                  .U8(0)
                                  .U8(uint8_t(text.size()))
                                  .U16(3)
                                  .U16(0)
                                  .U16(sheet)
                                  .U32(0)
                                  .U8(0)
                                  .Bytes(text)
                                  .Bytes(std::string("\x1E\x07\x00", 3)));
  };
  std::string g = BiffBoundSheet("Chart1", true, 0, 2) + BiffBoundSheet("Data") + BiffBoundSheet("More");
  g += name("Local", 2) + name("Local", 3) + name("OnChart", 1) + name("Book", 0);
  g += BiffRecord(0x0018, BiffBody().U16(0x20).U8(0).U8(1).U16(0).U16(0).U16(3).U32(0).U8(0).U8(0x06));
  const std::string stream = BiffBOF(0x0005) + g + BiffEOF() + BiffBOF(0x0020) + BiffEOF() + BiffBOF(0x0010) +
                             Number(0, 0, 1) + BiffEOF() + BiffBOF(0x0010) + Number(0, 0, 2) + BiffEOF();
  Load(BiffCompoundFile(stream));
  const xls::TXc12DataWorksheets& sheets = book.Manager().Worksheets();
  ASSERT_EQ(sheets.Count(), 2u);
  const xls::TXc12DefinedNames& names = book.Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 5u);
  const auto scopeName = [&](size_t i) -> std::u16string {
    const int32_t scope = names.Items(i)->LocalSheetId();
    if (scope < 0) return u"(book)";
    return size_t(scope) < sheets.Count() ? sheets.Items(size_t(scope))->FName : u"(none)";
  };
  EXPECT_EQ(scopeName(0), u"Data");
  EXPECT_EQ(scopeName(1), u"More");
  EXPECT_EQ(scopeName(2), u"(none)");
  EXPECT_EQ(scopeName(3), u"(book)");
  EXPECT_EQ(names.Items(4)->BuiltIn(), xls::TXc12BuiltInName::bnPrintArea);
  EXPECT_EQ(scopeName(4), u"More");
}

// A macro sheet stores cells as a worksheet does: it is read and searched, and the sheets after
// it keep their cells. A module's substream (BIFF5) holds no cells and is stepped over whole; a
// load once failed at either with "Invalid sheet type in file".
TEST_F(Reader, MacroSheetIsReadAndModuleSkipped) {
  std::string g =
      BiffBoundSheet("Macro1", true, 0, 1) + BiffBoundSheet("Module1", true, 0, 6) + BiffBoundSheet("Data");
  const std::string stream = BiffBOF(0x0005) + g + BiffEOF() + BiffBOF(0x0040) + Number(0, 0, 1) + BiffEOF() +
                             BiffBOF(0x0006) + Number(0, 0, 9) + BiffEOF() + BiffBOF(0x0010) +
                             Number(1, 2, 2) + BiffEOF();
  Load(BiffCompoundFile(stream));
  const xls::TXc12DataWorksheets& sheets = book.Manager().Worksheets();
  ASSERT_EQ(sheets.Count(), 2u);
  EXPECT_EQ(sheets.Items(0)->FName, u"Macro1");
  EXPECT_EQ(sheets.Items(1)->FName, u"Data");
  EXPECT_EQ(Text(0, 0, 0), u"1");
  EXPECT_EQ(Text(2, 1, 1), u"2");
  EXPECT_EQ(Text(0, 0, 1), u"");
}

// BIFF5/7 writers keep the autofilter range as the plain name "_FilterDatabase" (Gnumeric writes
// it twice, the second hidden): it is the sheet's built-in name, read without a duplicate warning.
TEST_F(Reader, Names_Biff5FilterDatabaseIsTheBuiltInName) {
  const auto name = [](std::string_view text, uint16_t flags, uint16_t sheet) {
    return BiffRecord(0x0018, BiffBody()
                                  .U16(flags)
                                  .U8(0)
                                  .U8(uint8_t(text.size()))
                                  .U16(3)
                                  .U16(sheet)
                                  .U16(sheet)
                                  .U32(0)
                                  .Bytes(text)
                                  .Bytes(std::string("\x1E\x07\x00", 3)));
  };
  std::string g = BiffBoundSheet("One", false) + BiffBoundSheet("Two", false);
  g += name("_FilterDatabase", 0, 2) + name("_FilterDatabase", 1, 2) + name("Other", 0, 2);
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(BiffCompoundFile(BiffWorkbookStream(g, {Number(0, 0, 1), Number(0, 0, 2)}, false), false));
  book.Errors().SetErrorList(nullptr);
  EXPECT_TRUE(list.empty()) << (list.empty() ? "" : kws::Utf16ToUtf8(list[0].Text));
  const xls::TXc12DefinedNames& names = book.Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(names.Items(i)->BuiltIn(), xls::TXc12BuiltInName::bnFilterDatabase);
    EXPECT_EQ(names.Items(i)->LocalSheetId(), 1);
  }
  EXPECT_TRUE(names.Items(1)->FHidden);
  EXPECT_EQ(names.Items(2)->BuiltIn(), xls::TXc12BuiltInName::bnNone);
  EXPECT_EQ(names.Items(2)->Name(), u"Other");
}

// The external references of a BIFF8 book with the sheets "My Sheet", "Third" and "Don't": this
// workbook (3 sheets), another book C:\dir\book.xls with the sheet Data and a CRN group, add-in
// functions with EOMONTH; EXTERNSHEET entries, some of them pointing outside the tables.
std::string ExternStream(const std::string& extra = "") {
  std::string g = BiffSupbooksOwnAndOther();
  g += BiffRecord(0x0059, BiffBody().U16(1).U16(0)) +
       BiffRecord(0x005A, BiffBody().U8(0).U8(0).U16(0).U8(1).F64(4));
  g += BiffRecord(0x0059, BiffBody().U16(1).U16(5)) +
       BiffRecord(0x005A, BiffBody().U8(0).U8(0).U16(0).U8(1).F64(4));
  g += BiffRecord(0x01AE, BiffBody().U16(1).U16(0x3A01));
  g += BiffRecord(0x0023, BiffBody().U16(0).U32(0).U8(7).U8(0).Bytes("EOMONTH").U16(2).Bytes("\x1C\x17"));
  // 0: My Sheet; 1: My Sheet..Third; 2: Data of the other book; 3: add-ins; 4: deleted sheet;
  // 5: Don't; 6: a book that is not there; 7: a sheet the other book does not have.
  const uint16_t entries[][3] = {{0, 0, 0},           {0, 0, 1}, {1, 0, 0}, {2, 0, 0},
                                 {0, 0xFFFF, 0xFFFF}, {0, 2, 2}, {7, 0, 0}, {1, 5, 5}};
  BiffBody es;
  es.U16(uint16_t(std::size(entries)));
  for (const auto& e : entries) es.U16(e[0]).U16(e[1]).U16(e[2]);
  g += BiffRecord(0x0017, es) + extra;
  g += BiffNameTotal();
  g += BiffBoundSheet("My Sheet") + BiffBoundSheet("Third") + BiffBoundSheet("Don't");
  const std::string cell = Formula(0, 1, Cached(1), 0, BiffBody().U8(0x3A).U16(1).U16(0).U16(0xC000).str());
  return BiffWorkbookStream(g, {Number(0, 0, 1) + cell, "", ""});
}
std::string ExternBook() { return BiffCompoundFile(ExternStream()); }

std::string Ref3d(uint16_t entry) { return BiffBody().U8(0x3A).U16(entry).U16(0).U16(0xC000); }

TEST_F(Reader, Extern_ReferencesAndNamesDecodeThroughTheTables) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(ExternBook());
  book.Errors().SetErrorList(nullptr);
  const std::string area = BiffBody().U8(0x3B).U16(1).U16(0).U16(1).U16(0xC000).U16(0xC001);
  const std::string nameX3 = BiffBody().U8(0x39).U16(3).U16(1).U16(0);
  const struct {
    std::string tokens;
    std::u16string text;
  } cases[] = {
      {Ref3d(0), u"'My Sheet'!A1"},
      {area, u"'My Sheet:Third'!A1:B2"},
      {Ref3d(5), u"'Don''t'!A1"},
      {Ref3d(2), u"'C:\\dir\\[book.xls]Data'!A1"},
      // A deleted sheet, a book or a sheet outside the tables, an entry outside the list.
      {Ref3d(4), u"#REF!!A1"},
      {Ref3d(6), u"#REF!!A1"},
      {Ref3d(7), u"#REF!!A1"},
      {Ref3d(99), u"#REF!!A1"},
      // Add-in function, a name past the add-in's list, names of this workbook (the model's).
      {nameX3 + BiffBody().U8(0x44).U16(0).U16(0xC000).U8(0x42).U8(2).U16(255).str(), u"EOMONTH(A1)"},
      {BiffBody().U8(0x39).U16(3).U16(9).U16(0), u"#NAME?"},
      {BiffBody().U8(0x39).U16(0).U16(1).U16(0), u"Total"},
      {BiffBody().U8(0x23).U16(1).U16(0), u"Total"},
      {BiffBody().U8(0x23).U16(2).U16(0), u"#NAME?"},
      {BiffBody().U8(0x23).U16(0).U16(0), u"#NAME?"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> ptgs{0xFF};
    ptgs.insert(ptgs.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(xls::FormulaHandlerOf(book).DecodeFormula(nullptr, 0, ptgs, false), c.text)
        << kws::Utf16ToUtf8(c.text);
  }
  // The name's definition and the model's 3-D resolver: only an own entry of one sheet has one.
  const auto* total = dynamic_cast<const xls::TXLSName*>(book.Manager().Workbook().DefinedNames().Items(0));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->Definition(), u"'My Sheet'!$A$1");
  const auto& resolve = book.Manager().FExtSheet97;
  ASSERT_TRUE(resolve);
  int32_t sheet = -1;
  EXPECT_TRUE(resolve(5, sheet));
  EXPECT_EQ(sheet, 2);
  for (uint16_t entry : {1, 2, 3, 4, 6, 99}) EXPECT_FALSE(resolve(entry, sheet)) << entry;
  // The CRN group of a sheet the book does not have is dropped with a warning; the other stays.
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  EXPECT_EQ(biff->FormulaHandler().ExternalNames().SupBooks().at(1)->FSheets.at(0).FCRN.size(), 1u);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Number, xls::XLSWARN_BIFF_EXTERN_DROPPED);
  EXPECT_EQ(Text(0, 0), u"1");
  // The tables go with the reader object: after a clear the texts fall back, nothing dangles.
  book.Clear(1);
  EXPECT_EQ(book.Manager().FExtNames97, nullptr);
  EXPECT_EQ(xls::FormulaHandlerOf(book).DecodeFormula(nullptr, 0,
                                                      std::vector<uint8_t>{0xFF, 0x23, 1, 0, 0, 0}, false),
            u"[EXTERNNAME]");
}

// Mutated external-reference and name records (counts, indexes, lengths): the load fails
// cleanly or goes on, and every name and cell formula then decodes without a fault.
TEST_F(Reader, Extern_MutatedRecordsFailCleanlyOrDecode) {
  std::vector<std::string> corpus{ExternStream()};
  const auto budget = kws::test::FuzzBudget::FromEnvironment(200, 2027);
  const uint64_t runs = kws::test::RunFuzz(budget, corpus, [&](const std::string& s) {
    xls::TXLSBook b{xls::Engine()};
    const std::string file = BiffCompoundFile(s);
    try {
      xls::LoadFromBytes(b, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    } catch (const std::exception&) {
      return;
    }
    xls::TXc12DefinedNames& names = b.Manager().Workbook().DefinedNames();
    for (size_t i = 0; i < names.Count(); ++i) {
      try {
        if (const auto* n = dynamic_cast<const xls::TXLSName*>(names.Items(i))) n->Definition();
      } catch (const xls::XLSRWException&) {
      }
    }
    for (size_t i = 0; i < b.Count(); ++i) {
      try {
        b.Items(i)->GetAsString(0, 0);
        b.Items(i)->GetAsString(1, 0);
        if (b.OnDecodeFormula) {
          const std::vector<uint8_t> ptgs{0xFF, 0x3A, 5, 0, 0, 0, 0, 0xC0};
          b.OnDecodeFormula(*b.Items(i), xls::TXLSStoredPtgs{ptgs});
        }
      } catch (const xls::XLSRWException&) {
      }
    }
  });
  std::printf("extern records fuzz: %llu inputs\n", static_cast<unsigned long long>(runs));
  EXPECT_GT(runs, 0u);
}

TEST_F(Reader, Extern_GroupsWithoutTheirBookAreDroppedCellsStay) {
  // EXTERNNAME and a CRN group before any SUPBOOK, and a SUPBOOK announcing more sheets than it
  // holds: dropped or cut with warnings, the cells stay.
  const std::string externName = BiffRecord(0x0023, BiffBody().U16(0).U32(0).U8(1).U8(0).Bytes("f").U16(0));
  const std::string xct =
      BiffRecord(0x0059, BiffBody().U16(1).U16(0)) + BiffRecord(0x005A, BiffBody().U32(0));
  const std::string supbook = BiffRecord(0x01AE, BiffBody().U16(65535).U16(1).U8(0).Bytes("b").Str8("S"));
  std::string externSheet = BiffRecord(0x0017, BiffBody().U16(60000).U16(0).U16(0).U16(0));
  externSheet += BiffRecord(kCONTINUE, BiffBody().U16(0).U16(0).U16(0));
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(Book8(externName + xct + supbook + externSheet, {Number(0, 0, 1)}));
  book.Errors().SetErrorList(nullptr);
  EXPECT_EQ(Text(0, 0), u"1");
  ASSERT_EQ(list.size(), 2u);
  for (const auto& w : list)
    EXPECT_EQ(w.Number, xls::XLSWARN_BIFF_EXTERN_DROPPED) << kws::Utf16ToUtf8(w.Text);
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  const auto& tables = biff->FormulaHandler().ExternalNames();
  ASSERT_EQ(tables.SupBooks().size(), 1u);
  EXPECT_EQ(tables.SupBooks()[0]->FSheets.size(), 1u);
  EXPECT_EQ(tables.ExtSheets().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// FILEPASS

// MD5 of one message of at most 55 bytes.
std::array<uint8_t, 16> Md5Short(std::span<const uint8_t> m) {
  uint8_t block[64] = {};
  std::memcpy(block, m.data(), m.size());
  block[m.size()] = 0x80;
  const uint64_t bits = uint64_t(m.size()) * 8;
  for (int i = 0; i < 8; ++i) block[56 + i] = uint8_t(bits >> (8 * i));
  xls::TMD5Context ctx;
  xls::TMD5::Init(ctx);
  xls::TMD5::Update(ctx, block);
  xls::TMD5::Store(ctx);
  return ctx.Digest;
}

// A FILEPASS body for `password` (RC4 1.1) and the stream encrypted from the record after it.
std::string Encrypt(const std::string& globalsBefore, const std::string& rest, std::u16string_view password) {
  uint8_t salt[16], verifier[32];
  for (int i = 0; i < 16; ++i) salt[i] = uint8_t(i * 7 + 1), verifier[i] = uint8_t(0xA0 + i);
  const auto hash = Md5Short(std::span<const uint8_t>(verifier, 16));
  std::memcpy(verifier + 16, hash.data(), 16);
  BiffBody fp;
  fp.U16(1).U16(1).U16(1).Bytes(std::string(reinterpret_cast<char*>(salt), 16)).Bytes(std::string(32, '\0'));
  xls::biff::TBIFFRC4 rc4;
  rc4.Init(xls::biff::TRecFILEPASS::FromBytes(
               std::span(reinterpret_cast<const uint8_t*>(fp.str().data()), fp.size())),
           password);
  rc4.Crypt(verifier, 32, 0);  // the key stream of block 0 from its start
  std::string body = fp.str();
  std::memcpy(body.data() + 22, verifier, 32);
  xls::biff::TBIFFRC4 key;
  EXPECT_TRUE(key.Init(xls::biff::TRecFILEPASS::FromBytes(
                           std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size())),
                       password));
  std::string s = kws::test::BiffBOF(5) + globalsBefore + BiffRecord(0x002F, body) + rest;
  // Bodies after FILEPASS are encrypted at their stream offsets; headers and BOF bodies are not.
  size_t pos = kws::test::BiffBOF(5).size() + globalsBefore.size() + 4 + body.size();
  while (pos + 4 <= s.size()) {
    const uint16_t id = uint16_t(uint8_t(s[pos]) | (uint8_t(s[pos + 1]) << 8));
    const size_t len = uint8_t(s[pos + 2]) | (uint8_t(s[pos + 3]) << 8);
    if ((id & 0xFF) != 0x09) key.Crypt(reinterpret_cast<uint8_t*>(s.data()) + pos + 4, len, pos + 4);
    pos += 4 + len;
  }
  return BiffCompoundFile(s);
}

std::string Protected(std::u16string_view password) {
  const std::string rest = BiffBoundSheet("Secret") +
                           BiffRecord(kSST, BiffBody().U32(1).U32(1).Str8(std::string(1500, 'k'))) +
                           kws::test::BiffEOF() + kws::test::BiffBOF(0x10) + LabelSst(0, 0, 0) +
                           Number(1, 0, 5) + kws::test::BiffEOF();
  return Encrypt("", rest, password);
}

TEST_F(Reader, FilePass_DefaultPasswordOpensWithoutOne) {
  Load(Protected(u"VelvetSweatshop"));
  EXPECT_EQ(Text(0, 0), std::u16string(1500, u'k'));
  EXPECT_EQ(Text(0, 1), u"5");
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  EXPECT_EQ(biff->FPassword, u"VelvetSweatshop");
}

TEST_F(Reader, FilePass_GivenWrongMissingAndUnknownEncryption) {
  book.SetPassword(u"s3cret");
  Load(Protected(u"s3cret"));
  EXPECT_EQ(Text(0, 1), u"5");

  book.SetPassword(u"other");
  EXPECT_NE(LoadError(Protected(u"s3cret")).find("E1004: File is encrypted, password is wrong."),
            std::string::npos);
  book.SetPassword(u"");
  EXPECT_NE(LoadError(Protected(u"s3cret"))
                .find("E1003: File is encrypted, password missing. If you think the file is "
                      "unencrypted, try \"VelvetSweatshop\""),
            std::string::npos);
  // XOR obfuscation, CryptoAPI RC4 (version 4.2) and a body too short for its fields.
  for (const std::string& body : {std::string(BiffBody().U16(0).U16(0).U16(0)),
                                  std::string(BiffBody().U16(1).U16(4).U16(2).Bytes(std::string(60, 'x'))),
                                  std::string(BiffBody().U16(1).U16(1).U16(1).Bytes(std::string(20, 'x')))}) {
    const std::string file =
        BiffCompoundFile(kws::test::BiffBOF(5) + BiffRecord(0x002F, body) + kws::test::BiffEOF());
    EXPECT_NE(LoadError(file).find("E1002: Unknown type of encryption"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged files

// One damaged content record among sound ones is skipped with warning 2003 naming the reason, and
// every other cell reads as written; a MULRK running past the last column keeps the cells before
// it; a damaged FONT or XF keeps its place, so the formats after it keep their indexes.
TEST_F(Reader, Damaged_ContentRecordsAreSkippedAndTheLoadGoesOn) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  const std::string sst = BiffRecord(kSST, BiffBody().U32(1).U32(1).Str8("shared"));
  const struct {
    const char* what;
    std::string record;
    const char16_t* reason;
  } cases[] = {
      {"NUMBER of 8 bytes", BiffRecord(0x0203, Cell(0, 5).U16(0)), u"Record too short"},
      {"NUMBER at column 40000", Number(0, 40000, 1), u"Cell column out of range"},
      {"RK short", BiffRecord(0x027E, Cell(0, 5).U16(6)), u"Record too short"},
      {"RK at column 40000", BiffRecord(0x027E, Cell(0, 40000).U32(6)), u"Cell column out of range"},
      {"LABELSST short", BiffRecord(kLABELSST, Cell(0, 5).U16(0)), u"Record too short"},
      {"LABELSST at column 40000", LabelSst(0, 40000, 0), u"Cell column out of range"},
      {"FORMULA short", BiffRecord(kFORMULA, Cell(0, 5).F64(1).U16(0)), u"Record too short"},
      {"FORMULA at column 40000", Formula(0, 40000, Cached(1), 0, kTokInt), u"Cell column out of range"},
      {"MULRK short", BiffRecord(0x00BD, BiffBody().U16(0).U16(5)), u"Record too short"},
      {"LABEL at column 40000", BiffRecord(0x0204, Cell(0, 40000).Str8("x")), u"Cell column out of range"},
      {"BOOLERR short", BiffRecord(0x0205, Cell(0, 5).U8(1)), u"Record too short"},
      {"BLANK short", BiffRecord(0x0201, BiffBody().U16(0).U16(5)), u"Record too short"},
      {"ROW short", BiffRecord(0x0208, BiffBody().U16(0).U16(0).U16(2)), u"Record too short"},
      {"cell in the globals", "", u"Cell record outside a worksheet"},
  };
  for (const auto& c : cases) {
    list.clear();
    const bool inGlobals = c.record.empty();
    const std::string damaged = inGlobals ? Number(0, 0, 5) : c.record;
    Load(Book8(sst + (inGlobals ? damaged : ""),
               {Number(0, 0, 1) + LabelSst(1, 0, 0) + (inGlobals ? "" : damaged) +
                Formula(2, 0, Cached(3), 0, kTokInt) + BiffRecord(0x027E, Cell(3, 0).U32(0x06))}));
    EXPECT_EQ(Text(0, 0), u"1") << c.what;
    EXPECT_EQ(Text(0, 1), u"shared") << c.what;
    EXPECT_EQ(Text(0, 2), u"3") << c.what;
    EXPECT_EQ(Text(0, 3), u"1") << c.what;
    EXPECT_EQ(book.Items(0)->GetCellType(5, 0), xls::TXLSCellType::xctNone) << c.what;
    ASSERT_EQ(list.size(), 1u) << c.what;
    EXPECT_EQ(list[0].Number, xls::XLSWARN_BIFF_RECORD_SKIPPED) << c.what;
    EXPECT_NE(list[0].Text.find(c.reason), std::u16string::npos)
        << c.what << ": " << kws::Utf16ToUtf8(list[0].Text);
  }

  list.clear();
  const std::string mulrk = BiffRecord(
      0x00BD, BiffBody().U16(0).U16(16382).U16(0).U32(0x0A).U16(0).U32(0x0E).U16(0).U32(0x12).U16(16384));
  std::string g = Font(200, "A") + BiffRecord(0x0031, BiffBody().U16(200)) + Font(220, "C");
  g += BiffRecord(0x041E, BiffBody().U16(164).Str8("0.000"));
  g += XF(0, 0) + BiffRecord(0x00E0, BiffBody().U16(2).U16(164)) + XF(2, 164);
  Load(Book8(g, {mulrk + BiffRecord(0x0203, Cell(1, 0, 2).F64(1.5))}));
  EXPECT_EQ(Text(16382, 0), u"2");
  EXPECT_EQ(Text(16383, 0), u"3");
  EXPECT_EQ(Text(0, 1), u"1.5");
  xls::TXc12DataStyleSheet& ss = Styles();
  ASSERT_EQ(ss.Fonts().Count(), 4u);  // the default font, then the file's three
  EXPECT_EQ(ss.Fonts().Items(3)->Name(), u"C");
  ASSERT_EQ(ss.XFs().Count(), 4u);
  EXPECT_EQ(ss.XFs().Items(2)->NumFmt(), ss.NumFmts().DefaultNumFmt());
  EXPECT_EQ(ss.XFs().Items(3)->NumFmt()->Value(), u"0.000");
  EXPECT_EQ(ss.XFs().Items(3)->Font(), ss.Fonts().Items(3));
  EXPECT_EQ(Cells().GetStyle(Cells().FindCell(0, 1)), 3);  // XF 2 of the file
  ASSERT_EQ(list.size(), 3u);
  EXPECT_NE(list[0].Text.find(u"Record too short"), std::u16string::npos);
  EXPECT_NE(list[2].Text.find(u"Cell column out of range"), std::u16string::npos);
}

// Mutated workbook streams end in a workbook or a clean error.
TEST_F(Reader, Damaged_MutatedStreamsLoadOrFailCleanly) {
  const std::string sst =
      BiffRecord(kSST, BiffBody().U32(2).U32(2).Str8("abc").U16(3).U8(9).U16(1).Bytes("xyz").U32(0));
  std::string cells = LabelSst(0, 0, 0) + LabelSst(0, 1, 1) + Number(1, 0, 2) +
                      Formula(2, 0, Cached(1), 0x08, TokExp(2, 0)) +
                      BiffRecord(0x04BC, BiffBody().U16(2).U16(3).U8(0).U8(0).U16(0).U16(3).Bytes(kTokInt)) +
                      BiffRecord(0x00BD, BiffBody().U16(3).U16(1).U16(0).U32(0x0A).U16(3));
  const std::string stream =
      BiffWorkbookStream(Font(200, "A") + XF(0, 0) + sst + BiffBoundSheet("S"), {cells});
  // Mutated workbook streams, each in a sound compound file.
  std::vector<std::string> corpus{stream};
  const auto budget = kws::test::FuzzBudget::FromEnvironment(200, 1001);
  const uint64_t runs = kws::test::RunFuzz(budget, corpus, [&](const std::string& s) {
    try {
      xls::TXLSBook b{xls::Engine()};
      const std::string file = BiffCompoundFile(s);
      xls::LoadFromBytes(b, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
      for (size_t i = 0; i < b.Count(); ++i) b.Items(i)->GetAsString(0, 0);
    } catch (const std::exception&) {
    }
  });
  EXPECT_GT(runs, 0u);
}

// ---------------------------------------------------------------------------------------------
// Against xlrd: each fixture is written here, read by python3-xlrd (xlrd_cells.py beside this
// file) and by the component, and the two readings are compared line for line.

std::string Escaped(std::u16string_view text) {
  std::string out;
  for (const char c : kws::Utf16ToUtf8(text)) {
    const char* code = c == '\\'   ? "\\\\"
                       : c == '\t' ? "\\t"
                       : c == '\n' ? "\\n"
                       : c == '\r' ? "\\r"
                                   : nullptr;
    out += code ? std::string(code) : std::string(1, c);
  }
  return out;
}

// xlrd's reading of `file` in the lines of xlrd_cells.py.
std::string XlrdReading(const std::string& file) {
  kws::test::TempDir dir;
  const std::filesystem::path path = dir.Write("fixture.xls", file);
  const std::string cmd = kws::test::Python() + " '" +
                          (kws::test::SourceDir() / "tests/xls/biff/xlrd_cells.py").string() + "' '" +
                          path.string() + "' 2>&1";
  std::string text;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "cannot run " + cmd;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  pclose(pipe);
  return text;
}

class PeerReader : public Reader {
 protected:
  // The component's reading of `file` in the same lines; an error line when the load fails.
  std::string Reading(const std::string& file) {
    const std::string error = LoadError(file);
    if (error != "(no error)") return "error\t" + error + "\n";
    std::string out = "sheets\t" + std::to_string(book.Count()) + "\n";
    for (size_t s = 0; s < book.Count(); ++s) {
      xls::TXLSCellMMU& cells = Cells(s);
      cells.BeginIterate(0);
      while (cells.IterateNext()) {
        const int32_t col = cells.IterCellCol(), row = cells.IterCellRow();
        const std::u16string text = Text(col, row, s);
        if (text.empty()) continue;
        out += "cell\t" + Escaped(book.Items(s)->Name()) + "\t" +
               kws::Utf16ToUtf8(xls::ColRowToRefStr(col, row)) + "\t" + Escaped(text) + "\n";
      }
    }
    return out;
  }
};

// A formula's text result keeps its line breaks: "\nEOF\necho" is not "EOFecho" (a keyword across
// the join is not in the cell). Other characters below 32 go, on both sides (xlrd_cells.py).
TEST_F(PeerReader, FormulaTextResultsKeepLineBreaks) {
  std::string s = Number(0, 0, 1);
  s += Formula(1, 0, Special(0, 0), 0, kTokInt) + BiffRecord(kSTRING, BiffBody().Str8("\nEOF\necho"));
  s += Formula(2, 0, Special(0, 0), 0, kTokInt) + BiffRecord(kSTRING, BiffBody().Str16(u"one\r\ntwo\u00E9"));
  s += Formula(3, 0, Special(0, 0), 0, kTokInt) + BiffRecord(kSTRING, BiffBody().Str8("tab\tbell\x07"
                                                                                      "end\r"));
  const std::string file = Book8("", {s});
  const std::string xlrd = XlrdReading(file);
  EXPECT_NE(xlrd.find("cell\tSheet1\tA2\t\\nEOF\\necho\n"), std::string::npos) << xlrd;
  EXPECT_EQ(Reading(file), xlrd);
}

// Damaged formula cells keep what their bytes hold, on both roads, as xlrd reads them: a cached
// error code that names no error (0x99) keeps its cell and formula without a result (xlrd gives
// the code, which names no text), and a shared-formula follower whose SHRFMLA is missing keeps its
// cached value (7777, a text in its STRING record) without its formula. Each is told once (2024),
// the same on both roads; the sound cells around them are read.
TEST_F(PeerReader, Formula_DamagedCellsKeepTheirCachedValuesOnBothRoads) {
  std::string s = Number(0, 0, 1) + Formula(0, 1, Special(2, 0x99), 0, kTokInt) + Number(0, 2, 2);
  s += Formula(1, 0, Cached(7777), 0x08, TokExp(5, 5)) + Formula(1, 1, Special(0, 0), 0x08, TokExp(5, 5)) +
       BiffRecord(kSTRING, BiffBody().Str8("orphan text")) + Number(1, 2, 3);
  const std::string file = Book8("", {s});
  std::string xlrd = XlrdReading(file);
  // xlrd gives the code of an error it has no name for; the cell holds no text.
  const std::string unknown = "cell\tSheet1\tB1\terror code 153\n";
  ASSERT_NE(xlrd.find(unknown), std::string::npos) << xlrd;
  xlrd.erase(xlrd.find(unknown), unknown.size());
  ASSERT_NE(xlrd.find("cell\tSheet1\tA2\t7777\n"), std::string::npos) << xlrd;
  xls::TXLSErrorList stored;
  book.Errors().SetErrorList(&stored);
  EXPECT_EQ(Reading(file), xlrd);
  EXPECT_EQ(book.Items(0)->GetCellType(1, 0), xls::TXLSCellType::xctStringFormula);
  EXPECT_EQ(book.Items(0)->GetCellType(0, 1), xls::TXLSCellType::xctFloat) << "the formula is gone";
  const std::vector<std::u16string> told{
      u"W2024: Content lost: Sheet \"Sheet1\", cell B1: cached error code 153 names no error: the formula "
      u"kept "
      u"without its result",
      u"W2024: Content lost: Sheet \"Sheet1\", cell A2: Fixup error in shared formula at C=0,R=1 (A2): the "
      u"formula "
      u"dropped, its cached value kept",
      u"W2024: Content lost: Sheet \"Sheet1\", cell B2: Fixup error in shared formula at C=1,R=1 (B2): the "
      u"formula "
      u"dropped, its cached value kept"};
  std::vector<std::u16string> texts;
  for (const auto& e : stored) {
    EXPECT_EQ(e.Number, xls::XLSWARN_CELL_LOST);
    texts.push_back(e.Text);
  }
  EXPECT_EQ(texts, told);

  // The direct road: the same cells reach the event, and the same losses are told.
  std::string direct = "sheets\t1\n";
  book.SetDirectRead(true);
  book.SetOnReadCell([&](xls::TXLSEventCell& c) {
    const std::u16string v = c.FCellType == xls::TXLSCellType::xctString ? c.FValString
                             : c.FCellType == xls::TXLSCellType::xctError
                                 ? std::u16string(xls::Xc12CellErrorNames[uint8_t(c.FValError)])
                                 : kws::Utf8ToUtf16(std::to_string(int(c.FValFloat)));
    if (v.empty()) return;  // as Reading leaves out the cells without a text
    direct +=
        "cell\tSheet1\t" + kws::Utf16ToUtf8(xls::ColRowToRefStr(c.FCol, c.FRow)) + "\t" + Escaped(v) + "\n";
  });
  xls::TXLSErrorList directTold;
  book.Errors().SetErrorList(&directTold);
  Load(file);
  EXPECT_EQ(direct, xlrd);
  texts.clear();
  for (const auto& e : directTold) texts.push_back(e.Text);
  EXPECT_EQ(texts, told);
}

// Some writers give a BIFF8 FORMULA the id of BIFF3 (0x0206) or BIFF4 (0x0406): such a record is
// that stream's FORMULA, with its cached number, Boolean or text (in the STRING after it).
TEST_F(PeerReader, FormulaWithTheIdsOfBiff3And4InABiff8Stream) {
  const auto as = [](uint16_t id, const std::string& record) { return BiffRecord(id, record.substr(4)); };
  std::string s = Formula(0, 0, Cached(2.5), 0, kTokInt);
  s += as(0x0206, Formula(1, 0, Cached(-7), 0, kTokInt));
  s += as(0x0406, Formula(2, 0, Special(1, 1), 0, kTokInt));
  s +=
      as(0x0406, Formula(3, 0, Special(0, 0), 0, kTokInt)) + BiffRecord(kSTRING, BiffBody().Str8("biff4 id"));
  s += as(0x0206, Formula(4, 0, Special(0, 0), 0, kTokInt)) +
       BiffRecord(kSTRING, BiffBody().Str16(u"biff3 id"));
  s += Number(5, 0, 6);
  const std::string file = Book8("", {s});
  const std::string xlrd = XlrdReading(file);
  EXPECT_NE(xlrd.find("cell\tSheet1\tA4\tbiff4 id\n"), std::string::npos) << xlrd;
  EXPECT_EQ(Reading(file), xlrd);
  EXPECT_EQ(book.Items(0)->GetCellType(0, 1), xls::TXLSCellType::xctFloatFormula);
}

// The first cell of a data table has its TABLE record between the FORMULA and the STRING that
// holds its text result; the TABLE stays raw with the sheet.
TEST_F(PeerReader, TableRecordBetweenFormulaAndString) {
  // TABLE: the table's area (rows, columns), flags, the input cells.
  const std::string table =
      BiffRecord(0x0236, BiffBody().U16(1).U16(3).U8(1).U8(1).U16(0).U16(0).U16(1).U16(0).U16(0));
  const std::string tokTbl = BiffBody().U8(0x02).U16(1).U16(1);
  std::string s = Number(0, 0, 1) + Number(0, 1, 2);
  s += Formula(1, 1, Special(0, 0), 0, tokTbl) + table + BiffRecord(kSTRING, BiffBody().Str8("table text"));
  s += Formula(2, 1, Cached(4), 0, tokTbl) + Formula(3, 1, Special(0, 0), 0, tokTbl) +
       BiffRecord(kSTRING, BiffBody().Str8("after"));
  const std::string file = Book8("", {s});
  const std::string xlrd = XlrdReading(file);
  EXPECT_NE(xlrd.find("cell\tSheet1\tB2\ttable text\n"), std::string::npos) << xlrd;
  EXPECT_EQ(Reading(file), xlrd);
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  const xls::biff::TBaseRecordStorage& kept = biff->GetSheet(0)->Records();
  size_t tables = 0;
  for (size_t i = 0; i < kept.Count(); ++i) tables += kept.Items(i)->RecId == 0x0236;
  EXPECT_EQ(tables, 1u);
}

// A record whose id no record has (bit 15 set) in a sheet is skipped with warning 2003; the cells
// before and after it are read, as xlrd reads them. The load's warning cap holds.
TEST_F(PeerReader, RecordWithABadIdIsSkipped) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  std::string s = Number(0, 0, 1) + LabelSst(0, 1, 0) + BiffRecord(0x8123, "damaged") + Number(1, 0, 2) +
                  BiffRecord(0xFFFF, "") + LabelSst(1, 1, 0);
  const std::string sst = BiffRecord(kSST, BiffBody().U32(2).U32(1).Str8("text"));
  const std::string file = Book8(sst + BiffRecord(0x8000, "in the globals"), {s, Number(0, 0, 3)});
  const std::string xlrd = XlrdReading(file);
  EXPECT_NE(xlrd.find("cell\tSheet2\tA1\t3\n"), std::string::npos) << xlrd;
  EXPECT_EQ(Reading(file), xlrd);
  ASSERT_EQ(list.size(), 3u);
  for (const auto& e : list) {
    EXPECT_EQ(e.Number, xls::XLSWARN_BIFF_RECORD_SKIPPED);
    EXPECT_TRUE(e.Text.ends_with(u": Bad record in file")) << kws::Utf16ToUtf8(e.Text);
  }
  EXPECT_NE(list[1].Text.find(u", 8123 Offs: "), std::u16string::npos);

  list.clear();
  std::string many = Number(0, 0, 1);
  for (int i = 0; i < 300; ++i) many += BiffRecord(0x8001, "x");
  EXPECT_EQ(Reading(Book8("", {many + Number(1, 0, 2)})),
            "sheets\t1\ncell\tSheet1\tA1\t1\ncell\tSheet1\tA2\t2\n");
  EXPECT_EQ(list.size(), size_t(xls::TXLSWarningCap::kMax));
}

// A legacy file that yields no sheet fails with a clear error, unless it is a workbook without
// sheets (xlrd reads none from it either). Where we fail, the peers find no cell: xlrd no sheet,
// LibreOffice one empty sheet. A stream that starts with a worksheet, with no globals and no sheet
// list, is read into "Sheet1" as LibreOffice reads it (xlrd refuses it): its reading of these
// fixtures, which this test writes, is kept with them in tests/data/xls-nosheet (make_expected.py).
TEST_F(PeerReader, NoSheetFailsUnlessTheWorkbookHasNone) {
  const std::string noSheet = "error\tThe file holds no sheet\n";
  // A sheet listed as a chart sheet whose BOF gives the type 0x8000, holding a worksheet's LABEL
  // and NUMBER records (as a real file does): read as a worksheet, as LibreOffice reads it; alone,
  // and before a worksheet.
  const auto label = [](uint16_t row, uint16_t col, std::string_view text) {
    return BiffRecord(0x0204, Cell(row, col).Str8(text));
  };
  // Each sub-stream starts with an INDEX record, as Excel writes it (LibreOffice passes over the
  // record after a sheet's BOF; it reads no cell record there).
  const std::string index = BiffRecord(0x020B, std::string(16, '\0'));
  const std::string chartCells = index + label(0, 1, "Dawn") + label(0, 2, "Daylight") + label(0, 3, "Dusk") +
                                 label(0, 4, "Dark") + label(1, 0, "Percent") + Number(1, 1, 0.5) +
                                 Number(1, 2, 80.5) + Number(1, 3, 2.3) + Number(1, 4, 16.4);
  const std::string chartBof =
      BiffCompoundFile(WithSheetOffsets(BiffBOF(5) + BiffBoundSheet("Chart1", true, 0, 2) + BiffEOF() +
                                        BiffBOF(0x8000) + chartCells + BiffEOF()));
  const std::string chartBofThenSheet = BiffCompoundFile(WithSheetOffsets(
      BiffBOF(5) + BiffBoundSheet("Chart1", true, 0, 2) + BiffBoundSheet("Data") + BiffEOF() +
      BiffBOF(0x8000) + chartCells + BiffEOF() + BiffBOF(0x10) + index + label(0, 0, "second") + BiffEOF()));
  const std::string globals = BiffBOF(5) + BiffRecord(0x0042, BiffBody().U16(1252));
  const std::string label5 = BiffRecord(0x0204, Cell(1, 0).U16(4).Bytes("five"));
  const struct {
    const char* what;
    std::string file;
    const char* libreOffice;  // the fixture whose LibreOffice reading is ours, else xlrd's is
    bool fails;
    const char* error = nullptr;  // our reading when it fails otherwise than with noSheet
  } cases[] = {
      {"a workbook without sheets", BiffCompoundFile(globals + BiffEOF()), nullptr, false},
      {"cells outside any sheet", BiffCompoundFile(globals + Number(0, 0, 1) + LabelSst(0, 1, 0) + BiffEOF()),
       nullptr, true},
      // Its first "record" claims more bytes than the stream holds: named as the likely cause.
      {"garbage after a valid header",
       BiffCompoundFile(BiffBOF(5) + BiffRecord(0x0031, BiffBody().U16(200)) +
                        "\xFF\x7F\x12\x34garbage bytes"),
       nullptr, true,
       "error\tError on reading record # 2, 7FFF Offs: 0000001A\rThe file holds no sheet: the record's "
       "length "
       "13330 runs past the end of the stream\n"},
      {"cells in BIFF5 globals without a sheet list",
       BiffCompoundFile(BiffBOF(5, false) + Number(0, 0, 5) + label5 + BiffEOF(), false), nullptr, true},
      {"BIFF5 globals without a sheet list, then a worksheet",
       BiffCompoundFile(BiffBOF(5, false) + BiffEOF() + BiffBOF(0x10, false) + Number(2, 1, 6) + BiffEOF(),
                        false),
       nullptr, true},
      {"a BIFF5 stream that starts with a worksheet",
       BiffCompoundFile(BiffBOF(0x10, false) + Number(0, 0, 5) + label5 + BiffEOF(), false),
       "biff5-worksheet", false},
      {"a BIFF8 stream that starts with a worksheet",
       BiffCompoundFile(BiffBOF(0x10) + Number(0, 0, 5) + LabelSst(0, 1, 0) +
                        BiffRecord(0x0204, Cell(2, 0).Str8("eight")) + BiffEOF()),
       "biff8-worksheet", false},
      {"a sheet listed as a chart whose BOF type is 0x8000, holding cells", chartBof, "biff8-chartbof",
       false},
      {"that sheet before a worksheet", chartBofThenSheet, "biff8-chartbof-two", false},
  };
  const std::filesystem::path data = kws::test::DataDir() / "xls-nosheet";
  for (const auto& c : cases) {
    const std::string ours = Reading(c.file);
    if (!c.libreOffice) {
      const std::string xlrd = XlrdReading(c.file);
      if (c.fails) {
        EXPECT_EQ(ours, c.error ? std::string(c.error) : noSheet) << c.what;
        EXPECT_TRUE(xlrd == "sheets\t0\n" || xlrd.starts_with("error\t")) << c.what << ": " << xlrd;
      } else {
        EXPECT_EQ(ours, xlrd) << c.what;
      }
      continue;
    }
    const std::filesystem::path fixture = data / (std::string(c.libreOffice) + ".xls");
    if (const char* keep = std::getenv("KWS_KEEP_FIXTURES")) {  // make_expected.py writes them so
      std::ofstream(std::filesystem::path(keep) / fixture.filename(), std::ios::binary) << c.file;
      continue;
    }
    std::ifstream kept(fixture, std::ios::binary),
        lo(data / (std::string(c.libreOffice) + ".lo"), std::ios::binary);
    ASSERT_TRUE(kept && lo) << fixture;
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.file)
        << "the fixture LibreOffice read";
    EXPECT_EQ(ours, std::string(std::istreambuf_iterator<char>(lo), {})) << c.what;
  }
  // The records of the sheet of a chart's BOF are valid: nothing is told of them.
  for (const std::string* file : {&chartBof, &chartBofThenSheet}) {
    xls::TXLSErrorList told;
    book.Errors().SetErrorList(&told);
    Load(*file);
    EXPECT_EQ(told, xls::TXLSErrorList());
    book.Errors().SetErrorList(nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Records whose length is damaged

// The workbook stream of a legacy file.
std::string WorkbookStreamOf(const std::string& file) {
  auto root = kws::OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
  const std::vector<uint8_t> d = root.OpenStream(u"Workbook")->ReadAll();
  return std::string(d.begin(), d.end());
}

// Offsets of the records of `stream` with id `id`, in order.
std::vector<size_t> RecordsOf(const std::string& stream, uint16_t id) {
  std::vector<size_t> at;
  for (size_t p = 0; p + 4 <= stream.size(); p += 4 + uint8_t(stream[p + 2]) + 256 * uint8_t(stream[p + 3]))
    if (uint8_t(stream[p]) + 256 * uint8_t(stream[p + 1]) == id) at.push_back(p);
  return at;
}

std::string RealFile(const char* dir, const char* name) {
  return kws::test::ReadFileBytes(kws::test::DataDir() / dir / name);
}

// LibreOffice wrote "text 1" .. "text 20" in A1:A20 of sheet "Texts" (one LABELSST each) and
// "after sheet" in sheet "After" (tests/data/xls-lost). The 15th LABELSST's length damaged to
// 0x3000 (past the end of the stream) or to 0xFF (the stream out of step, the next sheet's BOF run
// over) loses the rest of "Texts": told as content lost with the sheet, the record's number, id
// and offset, on one line; the loop goes on at the next sheet's BOF, which the sheet list places,
// so "After" is read. The whole file says nothing.
TEST_F(Reader, DamagedLength_RestOfTheSheetToldAndTheNextSheetRead) {
  const std::string file = RealFile("xls-lost", "lo-twenty.xls");
  const std::string stream = WorkbookStreamOf(file);
  const std::vector<size_t> labels = RecordsOf(stream, kLABELSST);
  ASSERT_EQ(labels.size(), 21u);
  // The drawing record after the sheet's last text: a LABELSST's length is that of its type, and
  // one that fits nothing is read at it (PeerReader.DamagedLength_CellRecordsOfARealWorkbook).
  const size_t at = labels[19] + 14;
  ASSERT_EQ(RecordsOf(stream, 0x00EC).front(), at);
  char offs[16];
  std::snprintf(offs, sizeof offs, "%.8X", unsigned(at));
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(file);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Text(0, 19), u"text 20");
  for (const auto& [length, why] :
       {std::pair<uint16_t, const char*>{0x3000, "12288 runs past the end of the stream"},
        {0x00FF, "255 runs over the next sheet's BOF"}}) {
    SCOPED_TRACE(why);
    std::string damaged = stream;
    damaged[at + 2] = char(length & 0xFF);
    damaged[at + 3] = char(length >> 8);
    list.clear();
    EXPECT_EQ(LoadError(BiffCompoundFile(damaged)), "(no error)");
    for (int r = 0; r < 20; ++r) EXPECT_EQ(Text(0, r), u"text " + kws::Utf8ToUtf16(std::to_string(r + 1)));
    EXPECT_EQ(book.Items(1)->Name(), u"After");
    EXPECT_EQ(Text(0, 0, 1), u"after sheet");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Number, xls::XLSWARN_CONTENT_LOST);
    const std::string text = kws::Utf16ToUtf8(list[0].Text);
    EXPECT_TRUE(text.starts_with("W2023: Content lost: Sheet \"Texts\": record # ")) << text;
    EXPECT_NE(text.find(std::string(", 00EC Offs: ") + offs + ": its length " + why +
                        ", the records after it are not read"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

// A stream that ends inside its first sheet names how many sheets of the list are not read, one
// in the singular.
TEST_F(Reader, DamagedLength_StreamEndingInASheetCountsTheSheetsAfterIt) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  const std::string first = Number(0, 0, 1) + Number(1, 0, 2);
  for (const auto& [sheets, told] : {std::pair<size_t, const char*>{2, "; 1 sheet after it is not read"},
                                     {3, "; 2 sheets after it are not read"}}) {
    std::string g;
    for (size_t i = 0; i < sheets; ++i) g += BiffBoundSheet("Sheet" + std::to_string(i + 1));
    const std::string stream =
        WithSheetOffsets(BiffWorkbookStream(g, std::vector<std::string>(sheets, first)));
    // Cut after the first sheet's first NUMBER.
    const size_t cut = stream.find(Number(1, 0, 2));
    list.clear();
    EXPECT_EQ(LoadError(BiffCompoundFile(stream.substr(0, cut))), "(no error)");
    EXPECT_EQ(Text(0, 0), u"1");
    ASSERT_EQ(list.size(), 1u);
    const std::string text = kws::Utf16ToUtf8(list[0].Text);
    EXPECT_TRUE(text.starts_with("W2023: Content lost: Sheet \"Sheet1\" ends early: ")) << text;
    EXPECT_TRUE(text.ends_with(std::string(" before its EOF, the records after it are not read") + told))
        << text;
  }
}

// LABEL records of 40,006 bytes (a text of 39,997 characters, where a record holds 8,224 bytes)
// one after another, the stream in step through them, and a cell after them: each is read as its
// length says, whole, as xlrd reads them, and nothing is said; every cell is read once (the count
// of cells is xlrd's). Where the bytes after such a record are out of step (a header of an id no
// record has, longer than a record holds), the record is read and the rest of the sheet is told.
TEST_F(PeerReader, OverlongRecords_InStepReadAsTheirLengthSays) {
  constexpr int kLabels = 40;
  constexpr uint16_t kChars = 39997;
  const auto label = [](int row) {
    std::string text = "row" + std::to_string(row);
    text.resize(kChars, 'x');
    return BiffRecord(0x0204, Cell(uint16_t(row), 0).U16(kChars).U8(0).Bytes(text));
  };
  std::string sheet;
  for (int r = 0; r < kLabels; ++r) sheet += label(r);
  ASSERT_EQ(sheet.size(), size_t(kLabels) * (4 + 40006));
  sheet += Number(kLabels, 0, 7);
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  const std::string file = Book8("", {sheet});
  const std::string xlrd = XlrdReading(file);
  const std::string ours = Reading(file);
  EXPECT_EQ(std::count(xlrd.begin(), xlrd.end(), '\n'), 1 + kLabels + 1);
  EXPECT_NE(xlrd.find("cell\tSheet1\tA41\t7\n"), std::string::npos);
  EXPECT_TRUE(ours == xlrd) << "the readings differ";  // (each of 1.6 MB)
  EXPECT_TRUE(list.empty()) << kws::Utf16ToUtf8(list.empty() ? u"" : list[0].Text);

  // Out of step after the one in A7: its text is read, the rest of the sheet told.
  std::string damaged = label(0) + label(1) + label(2) + Number(3, 0, 1) + Number(4, 0, 2) + Number(5, 0, 3);
  damaged += label(6) + "\x34\x12\xF0\xF0" + std::string(0xF0F0, '\0') + Number(7, 0, 7);
  list.clear();
  EXPECT_EQ(LoadError(Book8("", {damaged})), "(no error)");
  EXPECT_EQ(Text(0, 2).size(), kChars);
  EXPECT_EQ(Text(0, 5), u"3");
  EXPECT_EQ(Text(0, 6).size(), kChars);
  EXPECT_EQ(Text(0, 7), u"");
  ASSERT_EQ(list.size(), 1u);
  const std::string told = kws::Utf16ToUtf8(list[0].Text);
  EXPECT_NE(told.find(", 0204 Offs: "), std::string::npos) << told;
  EXPECT_NE(told.find(": its length 40006 is more than a record holds, the records after it are not read"),
            std::string::npos)
      << told;
}

// A bare BIFF2 file written by SheetJS (tests/data/xls-sheets), cut inside its LABEL "text with
// spaces  and e": the cell keeps what was there, and the cut record is told as content lost, with
// the sheet and the record's place. Cut between two records, the sheet is told to end early.
TEST_F(Reader, DamagedLength_Biff2CutInsideALabelIsTold) {
  const std::string file = RealFile("xls-sheets", "sheetjs-biff2.xls");
  const size_t text = file.find("text with spaces");
  ASSERT_NE(text, std::string::npos);
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  // A bare file is read as one by its name (.xls).
  const auto loadError = [&](const std::string& bytes) {
    try {
      xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), true);
    } catch (const xls::XLSRWException& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(loadError(file.substr(0, text + 9)), "(no error)");
  EXPECT_EQ(Text(0, 5), u"text with");
  EXPECT_EQ(Text(0, 0), u"Name");
  ASSERT_EQ(list.size(), 1u);
  const std::string told = kws::Utf16ToUtf8(list[0].Text);
  EXPECT_TRUE(told.starts_with("W2023: Content lost: Sheet \"Sheet1\": record # ")) << told;
  EXPECT_NE(told.find(", 0004 Offs: "), std::string::npos) << told;
  EXPECT_NE(told.find("runs past the end of the stream, the records after it are not read"),
            std::string::npos)
      << told;
  const size_t label = file.rfind(std::string("\x04\x00", 2), text);
  ASSERT_NE(label, std::string::npos);
  list.clear();
  EXPECT_EQ(loadError(file.substr(0, label)), "(no error)");
  EXPECT_EQ(Text(0, 0), u"Name");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(kws::Utf16ToUtf8(list[0].Text)
                  .starts_with("W2023: Content lost: Sheet \"Sheet1\" ends early: the stream ends at Offs: "))
      << kws::Utf16ToUtf8(list[0].Text);
}

// Gnumeric wrote five conditional-format blocks of five rules each (tests/data/xls-lost); every
// rule is read, as LibreOffice reads all 25, and nothing is said.
TEST_F(Reader, ConditionalFormats_MoreThanThreeRulesReadWithoutAWord) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(RealFile("xls-lost", "gn-rules.xls"));
  EXPECT_TRUE(list.empty()) << kws::Utf16ToUtf8(list.empty() ? u"" : list[0].Text);
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  const xls::biff::TSheetRules* rules = xls::biff::FindSheetRules(*biff->GetSheet(0));
  ASSERT_NE(rules, nullptr);
  ASSERT_EQ(rules->FConditionalFormats.Count(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(rules->FConditionalFormats.Items(i).ReadCount(), 5u) << i;
}

// A shared-string index out of range loses the cell's text: a warning of lost content that names
// the record's place; beyond the cap they are counted, not told.
TEST_F(Reader, SstIndexOutOfRange_ToldAsLostWithItsPlaceAndCounted) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  book.Errors().ResetDropped();
  std::string s;
  for (int i = 0; i < 250; ++i) s += LabelSst(uint16_t(i), 0, 7);
  const std::string sst = BiffRecord(kSST, BiffBody().U32(1).U32(1).Str8("text"));
  EXPECT_EQ(LoadError(Book8(sst, {s})), "(no error)");
  ASSERT_EQ(list.size(), size_t(xls::TXLSWarningCap::kMax));
  EXPECT_TRUE(xls::XLSWarningLosesContent(list[0].Number));
  const std::string first = kws::Utf16ToUtf8(list[0].Text);
  EXPECT_TRUE(first.starts_with("W2002: Shared string index 7 (sheet \"Sheet1\", cell A1; # ")) << first;
  EXPECT_NE(first.find(", 00FD Offs: "), std::string::npos) << first;
  EXPECT_EQ(book.Errors().DroppedLost(), 50);
}

// A search's load reads only the workbook stream: a large stream beside it that nobody reads is
// not copied (a load that keeps what it does not read, to write it back, copies it).
TEST_F(Reader, OtherStreams_CopiedOnlyByALoadThatKeepsThem) {
  kws::test::CfbWriter w;
  w.AddStream(u"Workbook",
              BiffWorkbookStream(BiffBoundSheet("S"),
                                 {BiffRecord(0x0204, BiffBody().U16(0).U16(0).U16(15).Str8("needle"))}));
  w.AddStream(u"Big", std::string(3 << 20, 'b'));
  const std::string file = w.Build().bytes;
  const auto bytes = std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const auto search = xls::NewBook(xls::SearchLoadOptions());
  xls::LoadFromBytes(*search, bytes);
  EXPECT_EQ(search->Items(0)->GetAsString(0, 0), u"needle");
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(search->BIFF());
  ASSERT_NE(biff, nullptr);
  EXPECT_EQ(biff->ExtraObjects().Saved(), nullptr);
  Load(file);
  biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  ASSERT_NE(biff->ExtraObjects().Saved(), nullptr);
  EXPECT_NE(biff->ExtraObjects().Saved()->Find(u"Big"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// What a load tells: once for one loss, nothing where nothing is lost

// A shared-string table that claims more strings than it holds, every string its cells name
// present, loses nothing and tells nothing: LibreOffice's workbook with its table's count raised
// (tests/data/xls-lost/lo-sst-count.xls) reads as LibreOffice reads it (lo-sst-count.tsv), cell
// for cell; the public workbook whose table's count is wrong (tests/data/xls-peers, 25,614 cells as
// LibreOffice counts them) tells no loss either.
TEST_F(Reader, SST_CountAboveItsStringsTellsNothing) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  Load(RealFile("xls-lost", "lo-sst-count.xls"));
  const std::string tsv = RealFile("xls-lost", "lo-sst-count.tsv");
  size_t lines = 0;
  for (size_t at = 0; at < tsv.size();) {
    const size_t end = tsv.find('\n', at);
    const std::string line = tsv.substr(at, end - at);
    at = end + 1;
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const std::u16string sheet = kws::Utf8ToUtf16(line.substr(0, t1));
    int32_t col = -1, row = -1;
    ASSERT_TRUE(xls::RefStrToColRow(kws::Utf8ToUtf16(line.substr(t1 + 1, t2 - t1 - 1)), col, row)) << line;
    xls::TXLSWorksheet* ws = book.SheetByName(sheet);
    ASSERT_NE(ws, nullptr) << line;
    EXPECT_EQ(kws::Utf16ToUtf8(ws->GetAsString(col, row)), line.substr(t2 + 1)) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 40u * 2 + 10);
  EXPECT_EQ(list, xls::TXLSErrorList());

  Load(RealFile("xls-peers", "gh548_incorrect_sst_unique_count.xls"));
  size_t cells = 0;
  for (size_t i = 0; i < book.Count(); ++i) {
    xls::TXLSCellMMU& c = Cells(i);
    c.BeginIterate(0);
    while (c.IterateNext()) {
      const xls::TXLSCellType t = book.Items(i)->GetCellType(c.IterCellCol(), c.IterCellRow());
      cells += t != xls::TXLSCellType::xctBlank && t != xls::TXLSCellType::xctNone;
    }
  }
  EXPECT_EQ(cells, 25614u);
  for (const auto& w : list) EXPECT_FALSE(xls::XLSWarningLosesContent(w.Number)) << kws::Utf16ToUtf8(w.Text);
}

// A bare BIFF2 workbook whose last record, a FONT, claims 65535 bytes and holds 3, too few for a
// font: the record is one loss, told once (the rest of the sheet lost with it), not also as a
// damaged record skipped; the cell before it is read.
TEST_F(Reader, DamagedLength_OneRecordIsOneLoss) {
  xls::TXLSErrorList list;
  book.Errors().SetErrorList(&list);
  // A bare file is read as one by its name (.xls).
  std::string file =
      kws::test::BiffBareFile(2, BiffRecord(0x0004, kws::test::Biff2Cell(0, 0).U8(6).Bytes("needle")));
  file.resize(file.size() - 4);  // no EOF: the FONT ends the stream
  file += std::string("\x31\x00\xFF\xFF\xC8\x00\x00", 7);
  xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()), true);
  EXPECT_EQ(Text(0, 0), u"needle");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(
      list[0].Text,
      u"W2023: Content lost: Sheet \"Sheet1\": record # 2, 0031 Offs: 0000001A: its length 65535 runs past "
      u"the end of the stream, the records after it are not read");
}

// The lines of a reading in order (the store may give a sheet's cells in another order than
// xlrd), a cell of an empty text (a line of xlrd's only) left out.
std::vector<std::string> SortedLines(const std::string& reading) {
  std::vector<std::string> lines;
  for (size_t p = 0, n; p < reading.size(); p = n + 1) {
    n = reading.find('\n', p);
    if (n == std::string::npos) n = reading.size();
    if (n > p && reading[n - 1] != '\t') lines.push_back(reading.substr(p, n - p));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Damaged formula cells of a real workbook

// LibreOffice's libreoffice-biff8.xls (tests/data/xls) damaged in its workbook stream, one way a
// row: its sheet "Formulas" holds shared formulas over B1:B20 (numbers) and C1:C20 ("Row 1" ..
// "Row 20", each text in a STRING record, C1's after the group's SHRFMLA), =1/0 in E4 (#DIV/0!)
// and an array formula over F1:F3. Each damaged copy reads every cell that xlrd reads from the
// sound file, but the cells it tells kept without a value, which hold no text; it tells each loss
// (2024, with its sheet and cell) and each record skipped (2003), the same on the direct road, in
// words true to the cell: a warning that says a value kept names a cell that holds the sound
// file's value. No cell shows a text the file does not hold (the model's text of the unknown
// error).
TEST_F(PeerReader, Formula_DamagedCopiesOfARealWorkbookKeepEveryCellAndTellTheLosses) {
  const std::string sound = RealFile("xls", "libreoffice-biff8.xls");
  const std::string stream = WorkbookStreamOf(sound);
  const std::string xlrd = XlrdReading(sound);
  ASSERT_NE(xlrd.find("cell\tFormulas\tC1\tRow 1\n"), std::string::npos) << xlrd;
  const auto sorted = SortedLines;  // E11 (="") is a cell of an empty text
  // The lines of one reading that the other lacks.
  const auto missing = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> d;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
    std::string out;
    for (const std::string& l : d) out += l.substr(0, 80) + "\n";
    return out;
  };
  {
    const auto ours = sorted(Reading(sound)), theirs = sorted(xlrd);
    ASSERT_TRUE(ours == theirs) << "ours only:\n"
                                << missing(ours, theirs) << "xlrd only:\n"
                                << missing(theirs, ours);
  }

  const auto length = [](const std::string& s, size_t at) {
    return size_t(uint8_t(s[at + 2]) | uint8_t(s[at + 3]) << 8);
  };
  const auto next = [&](const std::string& s, size_t at) { return at + 4 + length(s, at); };
  // The one record of `id` for the cell at (row, col) of the stream.
  const auto cell = [&](const std::string& s, uint16_t id, uint16_t row, uint16_t col) {
    std::vector<size_t> found;
    for (const size_t at : RecordsOf(s, id))
      if (uint8_t(s[at + 4]) + 256 * uint8_t(s[at + 5]) == row &&
          uint8_t(s[at + 6]) + 256 * uint8_t(s[at + 7]) == col)
        found.push_back(at);
    EXPECT_EQ(found.size(), 1u) << id << " " << row << " " << col;
    return found.empty() ? size_t(0) : found[0];
  };
  const auto setId = [](std::string& s, size_t at, uint16_t id) {
    s[at] = char(id & 0xFF);
    s[at + 1] = char(id >> 8);
  };
  // Cached bytes 6..13 of a FORMULA's body.
  const auto setCached = [](std::string& s, size_t at, const std::string& cached) {
    s.replace(at + 10, 8, cached);
  };
  const auto shrfmlaAfter = [&](const std::string& s, uint16_t row, uint16_t col) {
    const size_t at = next(s, cell(s, kFORMULA, row, col));
    EXPECT_EQ(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8, 0x04BC);
    return at;
  };
  const std::u16string kept = u"the formula dropped, its cached value kept";
  const auto fixup = [](int col, int row, std::u16string_view rest) {
    const std::string ref = kws::Utf16ToUtf8(xls::ColRowToRefStr(col, row));
    char head[120];
    std::snprintf(head, sizeof head, "Fixup error in shared formula at C=%d,R=%d (%s): ", col, row,
                  ref.c_str());
    return kws::Utf8ToUtf16(head) + std::u16string(rest);
  };
  const auto loss = [](const char* ref, std::u16string_view what) {
    return u"W2024: Content lost: Sheet \"" + std::u16string(ref[0] == 'L' ? u"Latin" : u"Formulas") +
           u"\", cell " + kws::Utf8ToUtf16(ref + 2) + u": " + std::u16string(what);
  };
  const auto skipped = [](const std::string& s, size_t at) {
    char text[96];
    std::snprintf(text, sizeof text, ", %.4X Offs: %.8X: Bad record in file",
                  unsigned(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8), unsigned(at));
    return kws::Utf8ToUtf16(text);
  };

  struct Case {
    const char* what;
    std::string damaged;
    std::vector<std::u16string> told;       // in order; a skipped record's by the end of its text
    std::vector<const char*> withoutValue;  // "F:E4": cells kept without a value (F Formulas, L Latin)
  };
  std::vector<Case> cases;
  {
    // The SHRFMLA of C1:C20 with an id no record has: skipped (2003); C1's STRING after it is
    // still C1's, and every cell of the group keeps its cached text without its formula.
    Case c{"a SHRFMLA whose id has bit 15 set, between C1 and its STRING", stream, {}, {}};
    const size_t at = shrfmlaAfter(c.damaged, 0, 2);
    setId(c.damaged, at, 0x84BC);
    c.told.push_back(skipped(c.damaged, at));
    for (int r = 0; r < 20; ++r)
      c.told.push_back(loss(("F:C" + std::to_string(r + 1)).c_str(), fixup(2, r, kept)));
    cases.push_back(std::move(c));
  }
  {
    // An id no handler reads: kept raw as the loop keeps such a record, so nothing is skipped.
    Case c{"a SHRFMLA with an unknown id, between C1 and its STRING", stream, {}, {}};
    setId(c.damaged, shrfmlaAfter(c.damaged, 0, 2), 0x0ABC);
    for (int r = 0; r < 20; ++r)
      c.told.push_back(loss(("F:C" + std::to_string(r + 1)).c_str(), fixup(2, r, kept)));
    cases.push_back(std::move(c));
  }
  {
    Case c{"a cached error code that names no error (E4)", stream, {}, {"F:E4"}};
    setCached(c.damaged, cell(c.damaged, kFORMULA, 3, 4), Special(2, 0x99));
    c.told = {loss("F:E4", u"cached error code 153 names no error: the formula kept without its result")};
    cases.push_back(std::move(c));
  }
  {
    // B3's group lost too: one warning says both losses.
    Case c{"a cached error code that names no error in a shared follower whose group is lost",
           stream,
           {},
           {"F:B3"}};
    setId(c.damaged, shrfmlaAfter(c.damaged, 0, 1), 0x0ABC);
    setCached(c.damaged, cell(c.damaged, kFORMULA, 2, 1), Special(2, 0x99));
    for (int r = 0; r < 20; ++r)
      c.told.push_back(loss(("F:B" + std::to_string(r + 1)).c_str(),
                            fixup(1, r,
                                  r == 2 ? u"the formula dropped; cached error code 153 names no error: the "
                                           u"cell kept without a value"
                                         : kept)));
    cases.push_back(std::move(c));
  }
  {
    // The first RK of sheet Latin (C1, 0) made a BOOLERR of error code 0x99.
    Case c{"a BOOLERR whose error code names no error (Latin C1)", stream, {}, {"L:C1"}};
    const size_t at = cell(c.damaged, 0x027E, 0, 2);
    c.damaged.replace(at, next(c.damaged, at) - at,
                      BiffRecord(0x0205, BiffBody().Bytes(c.damaged.substr(at + 4, 6)).U8(0x99).U8(1)));
    c.damaged = WithSheetOffsets(c.damaged);
    c.told = {loss("L:C1", u"error code 153 names no error: the cell kept without a value")};
    cases.push_back(std::move(c));
  }
  {
    Case c{"a text result without its STRING record (C2)", stream, {}, {"F:C2"}};
    const size_t at = next(c.damaged, cell(c.damaged, kFORMULA, 1, 2));
    ASSERT_EQ(uint8_t(c.damaged[at]) | uint8_t(c.damaged[at + 1]) << 8, kSTRING);
    c.damaged.erase(at, next(c.damaged, at) - at);
    c.damaged = WithSheetOffsets(c.damaged);
    c.told = {loss("F:C2", u"its text result has no STRING record: the formula kept without its result")};
    cases.push_back(std::move(c));
  }
  {
    Case c{"an array member's text result without its STRING record (F2)", stream, {}, {"F:F2"}};
    setCached(c.damaged, cell(c.damaged, kFORMULA, 1, 5), Special(0, 0));
    c.told = {loss("F:F2", u"its text result has no STRING record: the formula kept without its result")};
    cases.push_back(std::move(c));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = BiffCompoundFile(c.damaged);
    // The sound file's cells, those kept without a value left out.
    std::string expected = xlrd;
    for (const char* lost : c.withoutValue) {
      const std::string head =
          std::string("cell\t") + (lost[0] == 'L' ? "Latin" : "Formulas") + "\t" + (lost + 2) + "\t";
      const size_t line = expected.find(head);
      ASSERT_NE(line, std::string::npos) << lost;
      expected.erase(line, expected.find('\n', line) + 1 - line);
    }
    xls::TXLSErrorList stored;
    book.Errors().SetErrorList(&stored);
    const auto ours = sorted(Reading(file)), theirs = sorted(expected);
    EXPECT_TRUE(ours == theirs) << "ours only:\n"
                                << missing(ours, theirs) << "xlrd only:\n"
                                << missing(theirs, ours);
    std::vector<std::u16string> texts;
    for (const auto& e : stored) texts.push_back(e.Text);
    ASSERT_EQ(texts.size(), c.told.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      if (c.told[i].starts_with(u"W2024"))
        EXPECT_EQ(texts[i], c.told[i]);
      else
        EXPECT_TRUE(texts[i].starts_with(u"W2003: Damaged record skipped: Sheet \"Formulas\": # ") &&
                    texts[i].ends_with(c.told[i]))
            << kws::Utf16ToUtf8(texts[i]);
    }
    // Each warning of a cell is held to the cell: a value kept is the sound file's, a cell kept
    // without a value holds no text.
    for (const auto& e : stored) {
      if (e.Number != xls::XLSWARN_CELL_LOST) continue;
      const std::string text = kws::Utf16ToUtf8(e.Text);
      const size_t sheetAt = text.find("Sheet \"") + 7, cellAt = text.find(", cell ") + 7;
      const std::string sheet = text.substr(sheetAt, text.find('"', sheetAt) - sheetAt);
      const std::string ref = text.substr(cellAt, text.find(':', cellAt) - cellAt);
      int32_t col = -1, row = -1;
      ASSERT_TRUE(xls::RefStrToColRow(kws::Utf8ToUtf16(ref), col, row)) << text;
      const std::u16string ours = Text(col, row, sheet == "Latin" ? 0 : 3);
      const std::string line = "cell\t" + sheet + "\t" + ref + "\t";
      const size_t at = xlrd.find(line);
      ASSERT_NE(at, std::string::npos) << text;
      const std::string soundText = xlrd.substr(at + line.size(), xlrd.find('\n', at) - at - line.size());
      if (text.ends_with("kept without its result") || text.ends_with("kept without a value"))
        EXPECT_EQ(ours, u"") << text;
      else if (text.ends_with("its cached value kept"))
        EXPECT_EQ(kws::Utf16ToUtf8(ours), soundText) << text;
      else
        ADD_FAILURE() << "a warning that says neither: " << text;
    }
    book.BeginFindText();
    EXPECT_FALSE(book.FindText(u"_ERROR_", true));

    // The direct road: the same warnings, and each cell told reaches the event with the text
    // the store holds.
    std::vector<std::pair<std::u16string, std::u16string>> seen;  // "Sheet!A1", text
    xls::TXLSBook direct{xls::Engine()};
    direct.SetDirectRead(true);
    direct.SetOnReadCell([&](xls::TXLSEventCell& ev) {
      const std::u16string v =
          ev.FCellType == xls::TXLSCellType::xctString || ev.FCellType == xls::TXLSCellType::xctStringFormula
              ? ev.FValString
          : ev.FCellType == xls::TXLSCellType::xctError || ev.FCellType == xls::TXLSCellType::xctErrorFormula
              ? std::u16string(xls::Xc12CellErrorNames[uint8_t(ev.FValError)])
              : u"(other)";
      seen.emplace_back(ev.FSheetName + u"!" + xls::ColRowToRefStr(ev.FCol, ev.FRow), v);
    });
    xls::TXLSErrorList directTold;
    direct.Errors().SetErrorList(&directTold);
    xls::LoadFromBytes(direct, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    std::vector<std::u16string> directTexts;
    for (const auto& e : directTold) directTexts.push_back(e.Text);
    EXPECT_EQ(directTexts, texts);
    for (const auto& [place, v] : seen) EXPECT_NE(v, xls::Xc12CellErrorNames[0]) << kws::Utf16ToUtf8(place);
    for (const char* lost : c.withoutValue) {
      if (std::string_view(lost) == "F:F2") continue;  // array cells are not reported on the direct road
      const std::u16string place =
          (lost[0] == 'L' ? std::u16string(u"Latin!") : std::u16string(u"Formulas!")) +
          kws::Utf8ToUtf16(lost + 2);
      const auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& p) { return p.first == place; });
      ASSERT_NE(it, seen.end()) << lost;
      EXPECT_EQ(it->second, u"") << lost;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged lengths of cell and row records of a real workbook

// LibreOffice's libreoffice-biff8.xls (tests/data/xls) with one length damaged in its sheet
// "Formulas": the FORMULA of E4 (=1/0, 29 bytes), the LABELSST of D1 (10 bytes), the ROW of row 5
// (16 bytes), each raised, lowered and zeroed. The records after each line up after the length
// its type holds, so the record is read at that length: every cell that xlrd reads of the sound
// file is read, on the store's road and on the direct road, and the damage is told once as read
// past, with its record, offset and both lengths, no loss. A FORMULA whose
// token count is damaged too lines up nowhere after it: the stream is read on from the next
// record in step, and the one cell lost is told with its sheet, cell and the offsets.
TEST_F(PeerReader, DamagedLength_CellRecordsOfARealWorkbook) {
  const std::string sound = RealFile("xls", "libreoffice-biff8.xls");
  const std::string stream = WorkbookStreamOf(sound);
  const std::string xlrd = XlrdReading(sound);
  // Sheet "Formulas" is the stream's fourth worksheet: its records lie after its BOF.
  const std::vector<size_t> bofs = RecordsOf(stream, 0x0809);
  ASSERT_EQ(bofs.size(), 5u);
  const auto inFormulas = [&](uint16_t id, uint16_t row, uint16_t col) {
    for (const size_t at : RecordsOf(stream, id))
      if (at > bofs[4] && uint8_t(stream[at + 4]) + 256 * uint8_t(stream[at + 5]) == row &&
          (id == 0x0208 || uint8_t(stream[at + 6]) + 256 * uint8_t(stream[at + 7]) == col))
        return at;
    ADD_FAILURE() << id << " " << row << " " << col;
    return size_t(0);
  };
  const size_t formula = inFormulas(kFORMULA, 3, 4), label = inFormulas(kLABELSST, 0, 3),
               row = inFormulas(0x0208, 4, 0);
  ASSERT_EQ(uint8_t(stream[formula + 2]), 29);
  const auto setLength = [](std::string s, size_t at, uint16_t length) {
    s[at + 2] = char(length & 0xFF);
    s[at + 3] = char(length >> 8);
    return s;
  };
  // The direct road's cells: "Sheet!A1\ttext" of each event, sorted.
  const auto direct = [](const std::string& file, std::vector<std::u16string>& told) {
    std::vector<std::u16string> seen;
    xls::TXLSBook book{xls::Engine()};
    book.SetDirectRead(true);
    book.SetOnReadCell([&](xls::TXLSEventCell& ev) {
      seen.push_back(ev.FSheetName + u"!" + xls::ColRowToRefStr(ev.FCol, ev.FRow) + u"\t" + ev.FValString);
    });
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    for (const auto& e : list) told.push_back(e.Text);
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  const auto sorted = SortedLines;
  ASSERT_EQ(sorted(Reading(sound)), sorted(xlrd));
  std::vector<std::u16string> none;
  const std::vector<std::u16string> soundDirect = direct(sound, none);
  ASSERT_TRUE(none.empty());

  struct Case {
    const char* what;
    std::string damaged;
    const char* lost = nullptr;  // the cell of "Formulas" lost
    std::u16string told;         // the one warning, when one is told
  };
  std::vector<Case> cases;
  for (const auto& [what, at, length] :
       {std::tuple<const char*, size_t, uint16_t>{"FORMULA raised to 65535", formula, 65535},
        {"FORMULA raised to 34", formula, 34},
        {"FORMULA lowered to 15", formula, 15},
        {"FORMULA zeroed", formula, 0},
        {"LABELSST raised to 65535", label, 65535},
        {"LABELSST raised to 15", label, 15},
        {"LABELSST lowered to 5", label, 5},
        {"LABELSST zeroed", label, 0},
        {"ROW raised to 32", row, 32},
        {"ROW lowered to 8", row, 8},
        {"ROW zeroed", row, 0}}) {
    const uint16_t id = uint16_t(uint8_t(stream[at]) + 256 * uint8_t(stream[at + 1]));
    const unsigned typed = at == formula ? 29 : at == label ? 10 : 16;
    char text[320];
    std::snprintf(
        text, sizeof text,
        "W2025: Read past a fault, nothing lost: Sheet \"Formulas\": record # %%d, %.4X Offs: %.8X: "
        "its length %u is not the record's, it is read at the length %u its type holds and the "
        "records after it are in step",
        unsigned(id), unsigned(at), unsigned(length), typed);
    cases.push_back({what, setLength(stream, at, length), nullptr, kws::Utf8ToUtf16(text)});
  }
  {
    Case c{"FORMULA zeroed, its token count raised", setLength(stream, formula, 0), "E4", {}};
    c.damaged[formula + 24] = char(200);
    char text[320];
    std::snprintf(
        text, sizeof text,
        "W2023: Content lost: Sheet \"Formulas\": record # %%d, 0006 Offs: %.8X: its length 0 is not the "
        "record's and the records after it do not line up: cell E4 is lost, the records are read on "
        "from Offs: %.8X",
        unsigned(formula), unsigned(formula + 4 + 29));
    c.told = kws::Utf8ToUtf16(text);
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = BiffCompoundFile(c.damaged);
    std::string expected = xlrd;
    if (c.lost) {
      const size_t line = expected.find(std::string("cell\tFormulas\t") + c.lost + "\t");
      ASSERT_NE(line, std::string::npos);
      expected.erase(line, expected.find('\n', line) + 1 - line);
    }
    xls::TXLSErrorList stored;
    book.Errors().SetErrorList(&stored);
    EXPECT_EQ(sorted(Reading(file)), sorted(expected));
    std::vector<std::u16string> told, directTold;
    for (const auto& e : stored) told.push_back(e.Text);
    std::vector<std::u16string> want = soundDirect;
    if (c.lost) std::erase_if(want, [&](const std::u16string& l) { return l.starts_with(u"Formulas!E4\t"); });
    EXPECT_EQ(direct(file, directTold), want);
    if (c.told.empty()) {
      EXPECT_TRUE(told.empty()) << kws::Utf16ToUtf8(told.empty() ? u"" : told[0]);
    } else {
      // The record's number stands where the text holds "%d".
      ASSERT_EQ(told.size(), 1u);
      const size_t hash = c.told.find(u"%d");
      EXPECT_EQ(told[0].substr(0, hash), c.told.substr(0, hash));
      EXPECT_TRUE(told[0].ends_with(c.told.substr(hash + 2))) << kws::Utf16ToUtf8(told[0]);
    }
    EXPECT_EQ(directTold, told);
  }
}

// libreoffice-biff8.xls (tests/data/xls) damaged in its compound file outside the workbook
// stream: a loop at the directory's first sector (the root, Workbook and the two small streams
// after it read, the property streams' entries past it), and the chain of "\x05SummaryInformation"
// naming a mini sector out of range (it is copied, to be written back, by a whole load only).
// Each reads every cell xlrd reads of the sound file; a whole load tells what it left out, a
// search's load reads only the workbook stream and tells the directory's loss only.
TEST_F(PeerReader, CompoundDamageOutsideTheWorkbookStreamKeepsEveryCell) {
  const std::string sound = RealFile("xls", "libreoffice-biff8.xls");
  const auto get32 = [&](size_t at) {
    return uint32_t(uint8_t(sound[at])) | uint32_t(uint8_t(sound[at + 1])) << 8 |
           uint32_t(uint8_t(sound[at + 2])) << 16 | uint32_t(uint8_t(sound[at + 3])) << 24;
  };
  const auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
  };
  const uint32_t first = get32(0x30), fatAt = 512 * (get32(0x4C) + 1);
  const size_t summary = sound.find(std::string("\x05\0S\0u\0m\0m\0a\0r\0y\0", 16));
  ASSERT_NE(summary, std::string::npos);
  std::string loop = sound, properties = sound;
  put32(loop, fatAt + 4 * first, first);
  put32(properties, summary + 0x74, 65536);
  const std::string n = std::to_string(first);
  const std::string cut =
      "W2023: Content lost: elements behind a directory link out of range not read: compound file: directory "
      "id 4 out of range: the directory is read up to the fault of its chain, loop in the chain of the "
      "directory back to sector " +
      n + " at sector " + n + " (directory entry 1)";
  const std::string notKept =
      "W2023: Content lost: elements of the compound file not kept: compound file: mini sector id 65536 out "
      "of range in the chain of stream \"\\x05SummaryInformation\" (directory entry 4)";  // the name escaped
  const struct {
    const char* what;
    const std::string& file;
    std::string whole, search;  // told by a whole load and by a search's
  } cases[] = {{"a loop at the directory's first sector", loop, cut, cut},
               {"a property stream's chain out of range", properties, notKept, ""}};
  const std::string xlrd = XlrdReading(sound);
  ASSERT_EQ(SortedLines(Reading(sound)), SortedLines(xlrd));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xls::TXLSErrorList told;
    book.Errors().SetErrorList(&told);
    EXPECT_EQ(SortedLines(Reading(c.file)), SortedLines(xlrd));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(kws::Utf16ToUtf8(told[0].Text), c.whole);
    const auto search = xls::NewBook(xls::SearchLoadOptions());
    xls::TXLSErrorList searchTold;
    search->Errors().SetErrorList(&searchTold);
    xls::LoadFromBytes(*search, std::span(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size()));
    search->BeginFindText();
    EXPECT_TRUE(search->FindText(u"Row 20", true));
    EXPECT_EQ(searchTold.empty() ? std::string() : kws::Utf16ToUtf8(searchTold[0].Text), c.search);
  }
}

// libreoffice-biff8.xls's streams in a directory of five sectors, ten more streams of longer names
// beside them, so that the root's tree, hung balanced in the format's name order, has its top
// entry in the third sector and the Workbook stream's in the first; the second sector's chain
// link sent back to the first. The load failed (the root's child out of range); now the workbook
// stream is found by name among the entries read, told, and every cell xlrd reads of the sound
// file is read.
TEST_F(PeerReader, DirectoryLoopWorkbookStreamBeforeItFoundByName) {
  const std::string sound = RealFile("xls", "libreoffice-biff8.xls");
  const kws::CfbStorage source = kws::OpenCompoundData(std::vector<uint8_t>(sound.begin(), sound.end()));
  kws::test::CfbWriter writer;
  for (const kws::CfbElement& e : source.Elements()) {
    const std::vector<uint8_t> bytes = source.OpenStream(e.name)->ReadAll();
    writer.AddStream(e.name, std::string(bytes.begin(), bytes.end()));
  }
  for (char c = 'A'; c < 'K'; ++c)
    writer.AddStream(u"FillerStream00" + std::u16string(1, char16_t(c)), "filler");
  kws::test::CfbImageLayout file = writer.Build();
  ASSERT_EQ(file.dirSectors.size(), 4u);
  const uint32_t workbook = file.entryOf.at(u"Workbook"), top = file.Get32(file.DirEntryOffset(0) + 0x4C);
  ASSERT_LT(workbook, 8u);
  ASSERT_GE(top, 8u);
  file.SetFat(file.dirSectors[1], file.dirSectors[0]);
  xls::TXLSErrorList told;
  book.Errors().SetErrorList(&told);
  EXPECT_EQ(SortedLines(Reading(file.bytes)), SortedLines(XlrdReading(sound)));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(
      kws::Utf16ToUtf8(told[0].Text),
      "W2023: Content lost: elements behind a directory link out of range not read: compound file: directory "
      "id " +
          std::to_string(top) +
          " out of range: the directory is read up to the fault of its chain, loop in the chain of the "
          "directory back to sector " +
          std::to_string(file.dirSectors[0]) + " at sector " + std::to_string(file.dirSectors[1]) +
          " (directory entry 0); found by name among the entries read: stream \"Workbook\" (directory "
          "entry " +
          std::to_string(workbook) + ")");
}

// A legacy hyperlink to a place in the workbook stays one, also when its sheet is not in the
// workbook ('Core Mandatory'!B217), as the file stores it: LibreOffice's workbook
// (tests/data/xls-lost/lo-link-missing-sheet.xls) against python3-xlrd's reading of its links
// (lo-link-missing-sheet.links: sheet, cell, kind, address, place).
TEST_F(Reader, Hyperlinks_PlaceInASheetNotThereStaysAPlace) {
  Load(RealFile("xls-lost", "lo-link-missing-sheet.xls"));
  const std::string want = RealFile("xls-lost", "lo-link-missing-sheet.links");
  std::string got;
  for (size_t i = 0; i < book.Count(); ++i) {
    const auto& links = book.Items(i)->Xc12Sheet().Hyperlinks();
    for (size_t k = 0; k < links.Count(); ++k) {
      const xls::TXc12Hyperlink* h = links.Link(k);
      const bool place = h->FHyperlinkType == xls::TXLSHyperlinkType::xhltWorkbook;
      const bool url = h->FHyperlinkType == xls::TXLSHyperlinkType::xhltURL;
      got += kws::Utf16ToUtf8(book.Items(i)->Name()) + "\t" +
             kws::Utf16ToUtf8(xls::ColRowToRefStr(h->FRef.Col1, h->FRef.Row1)) + "\t" +
             (place ? "workbook"
              : url ? "url"
                    : "other") +
             "\t" + (url ? kws::Utf16ToUtf8(h->FAddress) : "") + "\t" + kws::Utf16ToUtf8(h->FLocation) + "\n";
      if (place) {
        EXPECT_EQ(h->FAddress, h->FLocation);
      }
    }
  }
  EXPECT_EQ(got, want);
}

}  // namespace
