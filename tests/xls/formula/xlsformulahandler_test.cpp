/*
 * Tests the formula handler: text compiled to token arrays, arrays shifted as shared-formula
 * followers, arrays decoded back to text, plus CompileFormula and PtgsToArea3d. Handling ties a
 * test book and an error collector to one handler with a comma separator. Text decodes an array to
 * UTF-8, and Shared compiles text and then shifts it by a column and row offset. Most checks
 * compare the decoded text, so encoder, adjuster and decoder are tested together.
 */
#include "xls/formula/xlsformulahandler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/xls/formula/formulatestbook.h"
#include "tests/xls/formula/ptgbuilder.h"

namespace xls {
namespace {

using test::PtgBuilder;
using Bytes = std::vector<uint8_t>;

// C++ builds members in declaration order, so book and errors must stay declared above handler,
// which takes references to both when it is built.
struct Handling {
  test::TestBook book;
  test::FormulaTestErrors errors;
  TXLSFormulaHandler handler{book, errors.Manager(), test::kComma};

  // With no cell table, a token that points at another cell's tokens throws, as the last check of
  // EveryForm shows.
  std::string Text(const Bytes& ptgs, const TXLSFormulaCells* cells = nullptr) {
    return kws::Utf16ToUtf8(handler.DecodeFormula(cells, 0, ptgs, false));
  }
  // lock keeps the first row in place and moves only the rest. A1:A2 shifted by three rows with
  // lock gives A1:A5.
  Bytes Shared(std::u16string_view formula, int32_t dCol, int32_t dRow, bool lock = false) {
    Bytes ptgs = handler.EncodeFormula(formula, 0);
    handler.AdjustCell(ptgs, dCol, dRow, lock);
    return ptgs;
  }
};

// Text that is blank or only whitespace compiles to nothing, and trailing spaces are not kept in
// the decoded text.
TEST(FormulaHandler_EncodeFormula, BlankTextGivesNoArray) {
  Handling h;
  EXPECT_TRUE(h.handler.EncodeFormula(u"", 0).empty());
  EXPECT_TRUE(h.handler.EncodeFormula(u"  \r\n", 0).empty());
  EXPECT_EQ(h.Text(h.handler.EncodeFormula(u"SUM(A1)  ", 0)), "SUM(A1)");
}

TEST(FormulaHandler_EncodeFormula, TextThatDoesNotReadWholeGivesNoArray) {
  // With an error list nothing raises; the part before the fault is no formula of its own.
  const struct {
    const char16_t* text;
    const char* error;
  } cases[] = {
      {u"1+", "E4006: Error in formula"},
      {u"1%+", "E4006: Error in formula"},
      {u"A1:", "E4015: Missing operand"},
      {u"1)", "E4006: Error in formula"},
      {u"(1", "E4007: Missing right parenthesis \"(1\""},
      {u"SUM(1", "E4007: Missing right parenthesis \"SUM(1\""},
      {u"A1+NoSheet!A1", "E4016: Unknown sheet name \"NoSheet\""},
      {u"1*", "E4006: Error in formula"},
      {u"%", "E4015: Missing operand"},
      {u"1++", "E4008: Invalid use of \"+\""},
      {u"1--", "E4008: Invalid use of \"-\""},
      {u"+", "E4008: Invalid use of \"+\""},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh Handling, so Messages()[0] is always the message of that case and not
    // one left over from an earlier case.
    Handling h;
    h.errors.KeepList();
    EXPECT_TRUE(h.handler.EncodeFormula(c.text, 0).empty()) << c.error;
    ASSERT_FALSE(h.errors.Messages().empty()) << c.error;
    EXPECT_EQ(h.errors.Messages()[0], c.error);
  }
}

TEST(FormulaHandler_AdjustCell, SharedFormulaFollowers) {
  Handling h;
  // Compiled at C3, used at C5.
  EXPECT_EQ(h.Text(h.Shared(u"A1+$B$1", 0, 2)), "A3+$B$1");
  // A1 moved up one row falls above the first row. It turns into a 7-byte RefErr token, the same
  // size a plain reference takes in the token walk.
  const Bytes moved = h.Shared(u"A1", 0, -1);
  EXPECT_EQ(moved.size(), 7u);
  EXPECT_EQ(moved[0], ptg::RefErr);
  EXPECT_EQ(h.Text(moved), "#REF!");
  EXPECT_EQ(h.Text(h.Shared(u"A1:A2", 0, 3, true)), "A1:A5");
  // An offset of kXLSMaxRow from row 0 reaches the last row (A1048576), and one more row gives
  // #REF!. For the area, B2 falls off the sheet, so the whole area becomes an error but keeps its
  // sheet name.
  EXPECT_EQ(h.Text(h.Shared(u"'My Sheet'!A1", 0, kXLSMaxRow)), "'My Sheet'!A1048576");
  EXPECT_EQ(h.Text(h.Shared(u"'My Sheet'!A1", 0, kXLSMaxRow + 1)), "#REF!");
  EXPECT_EQ(h.Text(h.Shared(u"'My Sheet'!A1:B2", 0, kXLSMaxRow)), "'My Sheet'!#REF!");
  // The whole column A:A decodes as A1:A1048576 and does not move, while A1 moves to A2.
  EXPECT_EQ(h.Text(h.Shared(u"COUNTIF(A:A,A1)", 0, 1)), "COUNTIF(A1:A1048576,A2)");
}

TEST(FormulaHandler_AdjustCell, SheetRangesAndOtherBooksMoveWithTheirCell) {
  Handling h;
  EXPECT_EQ(h.Text(h.Shared(u"SUM('My Sheet:Data2'!B2)", 1, 0)), "SUM('My Sheet:Data2'!C2)");
  EXPECT_EQ(h.Text(h.Shared(u"SUM('My Sheet:Data2'!A1:$B$2)", 1, 1)), "SUM('My Sheet:Data2'!B2:$B$2)");
  EXPECT_EQ(h.Text(h.Shared(u"[1]Jan!A1+A1", 1, 0)), "[Other.xlsx]Jan!B1+B1");
  EXPECT_EQ(h.Text(h.Shared(u"SUM([1]Jan:Feb!A1:B2)", 0, 2)), "SUM([Other.xlsx]Jan:Feb!A3:B4)");
  // Moved off the sheet: the reference reads as an error, the rest of the formula stays.
  EXPECT_EQ(h.Text(h.Shared(u"[1]Jan!A1+A2", 0, -1)), "#REF!+A1");
  EXPECT_EQ(h.Text(h.Shared(u"SUM([1]Jan!A1:B2)+1", -1, 0)), "SUM(#REF!)+1");
}

// The OtherCell token is followed by a 16-bit and a 32-bit value that pick cells.tokens {0,4} or
// {0,5}. The first holds own tokens; the second holds bytes that go to the legacy decoder.
TEST(FormulaHandler_DecodeFormula, EveryForm) {
  Handling h;
  test::TestCells cells;
  cells.tokens[{0, 4}] = h.handler.EncodeFormula(u"B1*2", 0);
  cells.tokens[{0, 5}] = {0xFF, 0x1E, 7, 0};
  // The decoder shows byte 2 of the span it is given, so "legacy 7" proves that the stored bytes
  // {0xFF,0x1E,7,0} reached it.
  h.handler.SetLegacyDecode([](std::span<const uint8_t> p, int32_t) {
    return u"legacy " + std::u16string(1, char16_t(u'0' + p[2]));
  });
  EXPECT_EQ(h.Text(PtgBuilder().Id(ptg::OtherCell).U16(0).U32(4), &cells), "B1*2");
  EXPECT_EQ(h.Text(PtgBuilder().Id(ptg::OtherCell).U16(0).U32(5), &cells), "legacy 7");
  EXPECT_EQ(h.Text({0xFF, 0x1E, 3, 0}), "legacy 3");
  EXPECT_THROW(h.Text({0xB9, 0, 0}, &cells), std::runtime_error);
  EXPECT_THROW(h.Text(PtgBuilder().Id(ptg::OtherCell).U16(0).U32(4)), std::runtime_error);
}

// An unknown sheet raises until SetIgnoreErrors(true) is set; after that the same text gives an
// empty array.
TEST(CompileFormula, ErrorsRaiseUnlessIgnored) {
  Handling h;
  EXPECT_EQ(CompileFormula(h.book, h.errors.Manager(), u"Data2!B2", -1),
            Bytes(PtgBuilder().Id(ptg::Ref3d).Cell(1, 1).U16(2)));
  EXPECT_THROW(CompileFormula(h.book, h.errors.Manager(), u"NoSheet!A1", -1), std::runtime_error);
  h.errors.Manager().SetIgnoreErrors(true);
  EXPECT_TRUE(CompileFormula(h.book, h.errors.Manager(), u"NoSheet!A1", -1).empty());
}

TEST(PtgsToArea3d, OwnAndLegacySheetReferences) {
  Handling h;
  TXLS3dCellArea area;
  // Absolute parts keep their flag bits (kPtgRowAbs, kPtgColAbs) in the area fields. The result is
  // 1 for a single 3-D cell and 2 for a 3-D area.
  EXPECT_EQ(PtgsToArea3d(h.handler.EncodeFormula(u"'My Sheet'!$A$1", -1), area), 1);
  EXPECT_EQ(area, (TXLS3dCellArea{1, int32_t(kPtgRowAbs), int32_t(kPtgRowAbs), kPtgColAbs, kPtgColAbs}));
  EXPECT_EQ(PtgsToArea3d(h.handler.EncodeFormula(u"Data2!B2:C3", -1), area), 2);
  EXPECT_EQ(area, (TXLS3dCellArea{2, 1, 2, 1, 2}));
  const TXLS3dCellArea before = area;
  // Anything but a lone 3-D reference returns 0 and leaves area untouched, including a reference
  // with no sheet.
  EXPECT_EQ(PtgsToArea3d(h.handler.EncodeFormula(u"Data2!A1+1", -1), area), 0);
  EXPECT_EQ(area, before);
  EXPECT_EQ(PtgsToArea3d(h.handler.EncodeFormula(u"A1", -1), area), 0);

  // The resolver refuses index 9, maps index 1 to sheet 300 and every other index to sheet 2.
  const TXLSLegacy3dSheet sheets = [](uint16_t index, int32_t& sheet) {
    if (index == 9) return false;
    sheet = index == 1 ? 300 : 2;
    return true;
  };
  const Bytes ref3d = {0xFF, 0x3A, 0, 0, 4, 0, 0x05, 0xC0};
  EXPECT_EQ(PtgsToArea3d(ref3d, area, sheets), 1);
  // The legacy column word 0xC005 is stored whole, flag bits included.
  EXPECT_EQ(area, (TXLS3dCellArea{2, 4, 4, 0xC005, 0xC005}));
  // A sheet past the 256th is a sheet like any other.
  EXPECT_EQ(PtgsToArea3d(Bytes{0xFF, 0x5B, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, area, sheets), 2);
  EXPECT_EQ(area, (TXLS3dCellArea{300, 0, 1, 0, 1}));
  EXPECT_EQ(PtgsToArea3d(Bytes{0xFF, 0x3A, 9, 0, 4, 0, 0, 0}, area, sheets), 0);
  // Without a resolver, or when the token is cut short, the result is 0 and nothing is thrown.
  EXPECT_EQ(PtgsToArea3d(ref3d, area), 0);                               // no resolver
  EXPECT_EQ(PtgsToArea3d(Bytes{0xFF, 0x3A, 0, 0, 4}, area, sheets), 0);  // cut short
  // A reference followed by more tokens is a formula (a 3-D cell times 2 plus 1).
  EXPECT_EQ(
      PtgsToArea3d(Bytes{0xFF, 0x7A, 0, 0, 2, 0, 1, 0, 0x1E, 2, 0, 0x05, 0x1E, 1, 0, 0x03}, area, sheets), 0);
}

}  // namespace
}  // namespace xls
