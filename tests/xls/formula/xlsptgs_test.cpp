/*
 * Tests the token iterator TXLSIteratePtgs and the reference shifter AdjustPtgs. Walk records the
 * byte size of each token as the iterator steps through an array, and WalkError turns a raised
 * runtime_error into its message so that tables of cases can compare strings. The cases cover own
 * token forms and the forms that follow a 0xFF byte. They also cover damaged arrays, whose
 * messages name the token id in hex. On the AdjustPtgs side they check that relative parts move
 * and absolute parts stay, and that references pushed off the sheet become error tokens of the
 * same byte size. A failing adjust must leave the array unchanged.
 */
#include "xls/formula/xlsptgs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/xls/formula/ptgbuilder.h"

namespace xls {
namespace {

using test::PtgBuilder;
using Bytes = std::vector<uint8_t>;

// Each size counts the id byte. For example, Int gives 5, Ref gives 7 and Add gives 1. An empty
// array gives an empty vector.
std::vector<size_t> Walk(const Bytes& ptgs) {
  std::vector<size_t> sizes;
  TXLSIteratePtgs it(ptgs);
  while (it.Next()) sizes.push_back(it.CurrPtgs().size());
  return sizes;
}

// Returns "no error" when the walk finishes, so that a case that fails to raise still gives a
// string that differs from the expected one.
std::string WalkError(const Bytes& ptgs) {
  try {
    Walk(ptgs);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(IteratePtgs_Next, StepsOverEveryForm) {
  const struct {
    const char* what;
    Bytes ptgs;
    std::vector<size_t> sizes;
  } cases[] = {
      {"own operands and operator", PtgBuilder().Int(1).Ref(0, 0).Id(ptg::Add), {5, 7, 1}},
      {"string of 2 units", PtgBuilder().Str(u"ab").Id(ptg::UPlus), {7, 1}},
      {"user function", PtgBuilder().Id(ptg::UserFunc).U8(1).U16(3).U16('A').U16('B').U16('C'), {10}},
      {"moved-off reference and area",
       PtgBuilder().Id(ptg::RefErr).Cell(0, 0).Id(ptg::AreaErr).Body(0, 0, 1, 1),
       {7, 13}},
      {"legacy form byte, string 8-bit and 16-bit",
       {0xFF, 0x17, 2, 0, 'a', 'b', 0x17, 1, 1, 'c', 0},
       {1, 5, 5}},
      {"legacy choose attribute with 2 jumps", {0xFF, 0x19, 0x04, 2, 0, 0, 0, 0, 0, 0, 0}, {1, 10}},
      {"legacy plain attribute", {0xFF, 0x19, 0x01, 0, 0}, {1, 4}},
      {"legacy memory area then its reference",
       {0xFF, 0x26, 0, 0, 0, 0, 5, 0, 0x24, 0, 0, 0, 0xC0},
       {1, 7, 5}},
      {"array constants are left out", {0xFE, 3, 0, 0x1E, 1, 0, 9, 9, 9}, {3, 3}},
      {"legacy intersection is one byte",
       {0xFF, 0x24, 0, 0, 0, 0xC0, 0x24, 1, 0, 1, 0xC0, 0x0F},
       {1, 5, 5, 1}},
      {"legacy shared formula token", {0xFF, 0x01, 0, 0, 0, 0}, {1, 5}},
      {"own intersection carries its count",
       PtgBuilder().Ref(0, 0).Ref(1, 0).Id(ptg::ISect).U8(1),
       {7, 7, 2}},
      {"empty array", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Walk(c.ptgs), c.sizes) << c.what;
}

// The hex in each message is the id of the bad token. For example, 0x8A - 5 is 0x85, so the
// message is "Unknown ptgs 85".
TEST(IteratePtgs_Next, DamagedArraysRaiseBeforeReadingPastTheEnd) {
  const struct {
    const char* what;
    Bytes ptgs;
    const char* message;
  } cases[] = {
      {"id 0", {0x00}, "Illegal ptgs"},
      {"unknown id", {0x8A - 5}, "Unknown ptgs 85"},
      {"0xB9 inside an array", PtgBuilder().Int(1).Id(0xB9), "Unknown ptgs B9"},
      {"truncated reference", {ptg::Ref, 0, 0, 0}, "Truncated ptgs 84"},
      {"truncated area", {ptg::Area, 0}, "Truncated ptgs 86"},
      {"string length past the end", PtgBuilder().Id(ptg::Str).U16(100).U16('a'), "Truncated ptgs 8A"},
      {"string without its length", {ptg::Str, 1}, "Truncated ptgs 8A"},
      {"user function name past the end", {ptg::UserFunc, 0, 5, 0, 'a', 0}, "Truncated ptgs F2"},
      {"fixed token cut short", {ptg::Num, 0, 0, 0}, "Truncated ptgs 1F"},
      {"array constants longer than the array", {0xFE, 50, 0, 0x1E, 1, 0}, "Truncated ptgs FE"},
      {"legacy string cut short", {0xFF, 0x17, 9, 1, 'a'}, "Truncated ptgs 17"},
      {"legacy choose table cut short", {0xFF, 0x19, 0x04, 200, 0, 0, 0}, "Truncated ptgs 19"},
  };
  for (const auto& c : cases) EXPECT_EQ(WalkError(c.ptgs), c.message) << c.what;
}

// ptgs is taken by value, so the caller's master array stays unchanged and each call starts from
// the same bytes.
Bytes Adjusted(Bytes ptgs, int32_t dCol, int32_t dRow, bool lock = false) {
  AdjustPtgs(ptgs, dCol, dRow, lock);
  return ptgs;
}

// Ref's third and fourth arguments mark the column and the row absolute. $A1 moved by (2,3) keeps
// its column and moves its row to 3.
TEST(AdjustPtgs_Shift, RelativePartsMoveAbsolutePartsStay) {
  // A1+$B$1 compiled at C3, copied to C5.
  const Bytes master = PtgBuilder().Ref(0, 0).Ref(1, 0, true, true).Id(ptg::Add);
  EXPECT_EQ(Adjusted(master, 0, 2), Bytes(PtgBuilder().Ref(0, 2).Ref(1, 0, true, true).Id(ptg::Add)));
  // $A1 and A$1 by two columns and three rows.
  EXPECT_EQ(Adjusted(PtgBuilder().Ref(0, 0, true, false).Ref(0, 0, false, true), 2, 3),
            Bytes(PtgBuilder().Ref(0, 3, true, false).Ref(2, 0, false, true)));
  // Sheet2!B2 moves like a cell; its sheet stays.
  EXPECT_EQ(Adjusted(PtgBuilder().Id(ptg::Ref3d).Cell(1, 1).U16(1), 1, 1),
            Bytes(PtgBuilder().Id(ptg::Ref3d).Cell(2, 2).U16(1)));
}

// With lock, a cell keeps its row and moves only its column, as Ref(0,0) shifted by (1,3) gives
// Ref(1,0). An area keeps its first row and moves its last row from 1 to 4.
TEST(AdjustPtgs_Shift, LockStartRowKeepsCellRowsAndFirstRowOfAreas) {
  EXPECT_EQ(Adjusted(PtgBuilder().Area(0, 0, 0, 1), 0, 3, true), Bytes(PtgBuilder().Area(0, 0, 0, 4)));
  EXPECT_EQ(Adjusted(PtgBuilder().Ref(0, 0), 1, 3, true), Bytes(PtgBuilder().Ref(1, 0)));
}

// Each error form has the size of the reference it replaces, so offsets to later tokens in the
// array stay valid.
TEST(AdjustPtgs_OffSheet, ReferencesBecomeTheirErrorFormsAndKeepTheirSize) {
  Bytes a1 = Adjusted(PtgBuilder().Ref(0, 0), 0, -1);
  EXPECT_EQ(a1.size(), 7u);
  EXPECT_EQ(a1[0], ptg::RefErr);
  Bytes area = Adjusted(PtgBuilder().Area(0, 0, 1, 1), -1, 0);
  EXPECT_EQ(area.size(), 13u);
  EXPECT_EQ(area[0], ptg::AreaErr);
  Bytes sheetCell = Adjusted(PtgBuilder().Id(ptg::Ref3d).Cell(0, 0).U16(1), 0, kXLSMaxRow + 1);
  EXPECT_EQ(sheetCell.size(), 9u);
  EXPECT_EQ(sheetCell[0], ptg::Err3dAlt);
  EXPECT_EQ(sheetCell[7], 4);  // #REF!
  Bytes sheetArea = Adjusted(PtgBuilder().Id(ptg::Area3d).Body(0, 0, 1, 1).U16(300), 0, kXLSMaxRow);
  EXPECT_EQ(sheetArea.size(), 15u);
  EXPECT_EQ(sheetArea[0], ptg::AreaErr3d);
  EXPECT_EQ(PtgGetU16(&sheetArea[13]), 300);  // the sheet stays for the text Sheet301!#REF!
  // Running past the last column, like running past the first row, gives the error form.
  EXPECT_EQ(Adjusted(PtgBuilder().Ref(kXLSMaxCol, 0), 1, 0)[0], ptg::RefErr);
}

// A full-span area moves only along its other axis. A:A shifted down stays A:A, and a full row
// shifted right stays the same columns.
TEST(AdjustPtgs_WholeRowsAndColumns, NeverMoveAlongTheirFullSpan) {
  // COUNTIF(A:A,A1) shared one row down gives COUNTIF(A:A,A2).
  const Bytes countif = PtgBuilder().Area(0, 0, 0, kXLSMaxRow).Ref(0, 0).Func(346);
  EXPECT_EQ(Adjusted(countif, 0, 1), Bytes(PtgBuilder().Area(0, 0, 0, kXLSMaxRow).Ref(0, 1).Func(346)));
  // A:A one column right becomes B:B; 1:1 one row down becomes 2:2 but never moves sideways.
  EXPECT_EQ(Adjusted(PtgBuilder().Area(0, 0, 0, kXLSMaxRow), 1, 1),
            Bytes(PtgBuilder().Area(1, 0, 1, kXLSMaxRow)));
  EXPECT_EQ(Adjusted(PtgBuilder().Area(0, 0, kXLSMaxCol, 0), 1, 1),
            Bytes(PtgBuilder().Area(0, 1, kXLSMaxCol, 1)));
}

TEST(AdjustPtgs_SheetRangesAndOtherBooks, MoveLikeReferencesOfOneSheet) {
  // [1]Jan!A1 and 'Jan:Feb'!A1:B2 one column right and two rows down; book and sheets stay.
  const auto ext = [](uint16_t c, uint32_t r) {
    return Bytes(PtgBuilder()
                     .Id(ptg::RefExt)
                     .Cell(c, r)
                     .U16(0)
                     .U16(0)
                     .Id(ptg::Area3dRange)
                     .Body(c, r, c + 1, r + 1)
                     .U16(0)
                     .U16(1));
  };
  EXPECT_EQ(Adjusted(ext(0, 0), 1, 2), ext(1, 2));
  // Absolute parts stay.
  const Bytes abs = PtgBuilder()
                        .Id(ptg::AreaExtRange)
                        .U32(kPtgRowAbs)
                        .U32(kPtgRowAbs | 1)
                        .U16(kPtgColAbs)
                        .U16(1)
                        .U16(0)
                        .U16(0)
                        .U16(1);
  EXPECT_EQ(Adjusted(abs, 1, 1), Bytes(PtgBuilder()
                                           .Id(ptg::AreaExtRange)
                                           .U32(kPtgRowAbs)
                                           .U32(kPtgRowAbs | 1)
                                           .U16(kPtgColAbs)
                                           .U16(2)
                                           .U16(0)
                                           .U16(0)
                                           .U16(1)));
}

// There is one case for each external or sheet-range form, in both cell and area shape, moved
// above the first row.
TEST(AdjustPtgs_SheetRangesAndOtherBooks, OffTheSheetBecomeErrorsOfTheSameSize) {
  const Bytes cases[] = {
      PtgBuilder().Id(ptg::Ref3dRange).Cell(0, 0).U16(0).U16(1),
      PtgBuilder().Id(ptg::RefExt).Cell(0, 0).U16(0).U16(0),
      PtgBuilder().Id(ptg::RefExtRange).Cell(0, 0).U16(0).U16(0).U16(1),
      PtgBuilder().Id(ptg::Area3dRange).Body(0, 0, 1, 1).U16(0).U16(1),
      PtgBuilder().Id(ptg::AreaExt).Body(0, 0, 1, 1).U16(0).U16(0),
      PtgBuilder().Id(ptg::AreaExtRange).Body(0, 0, 1, 1).U16(0).U16(0).U16(1),
  };
  for (const Bytes& ptgs : cases) {
    const Bytes moved = Adjusted(ptgs, 0, -1);
    ASSERT_EQ(moved.size(), ptgs.size()) << int(ptgs[0]);
    // One error constant (#REF!), then blanks of no width: the array walks and still holds one
    // operand.
    EXPECT_TRUE(moved[0] == ptg::Err3d || moved[0] == ptg::Err3dAlt) << int(ptgs[0]);
    // Byte 7 is the error value 4, which the existing comments name #REF!.
    EXPECT_EQ(moved[7], 4) << int(ptgs[0]);
    const std::vector<size_t> sizes = Walk(moved);
    // Every token after the first walks as 2 bytes, so the padding fills the old size without
    // adding operands.
    for (size_t k = 1; k < sizes.size(); ++k) EXPECT_EQ(sizes[k], 2u) << int(ptgs[0]);
  }
}

// The legacy words keep their high bits, and only the low part moves. Row 0 becomes 2, and column
// word 0xC000 becomes 0xC001.
TEST(AdjustPtgs_Legacy, CellAndAreaTokensMoveInTheirWords) {
  // 0xFF, ref A1 relative (row 0, column word 0xC000), area A1:B2 relative.
  const Bytes legacy = {0xFF, 0x44, 0, 0, 0, 0xC0, 0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0};
  EXPECT_EQ(Adjusted(legacy, 1, 2), Bytes({0xFF, 0x44, 2, 0, 1, 0xC0, 0x25, 2, 0, 3, 0, 1, 0xC0, 2, 0xC0}));
  // Moved above the first row: the reference-error token of the same class.
  EXPECT_EQ(Adjusted({0xFF, 0x64, 0, 0, 0, 0xC0}, 0, -1)[1], 0x6A);
  // An absolute legacy reference (no relative bits) stays.
  EXPECT_EQ(Adjusted({0xFF, 0x24, 5, 0, 5, 0x00}, 3, 3), Bytes({0xFF, 0x24, 5, 0, 5, 0x00}));
  // 3-D reference and area (sheet entry 2 kept): the location moves as in one sheet.
  EXPECT_EQ(Adjusted({0xFF, 0x5A, 2, 0, 0, 0, 0, 0xC0}, 1, 2), Bytes({0xFF, 0x5A, 2, 0, 2, 0, 1, 0xC0}));
  // The first column word has only the 0x8000 bit set, so its rows move (0 to 1) while its column
  // stays 0. The second column word, 0xC001, becomes 0xC002.
  EXPECT_EQ(Adjusted({0xFF, 0x3B, 2, 0, 0, 0, 1, 0, 0, 0x80, 1, 0xC0}, 1, 1),
            Bytes({0xFF, 0x3B, 2, 0, 1, 0, 2, 0, 0, 0x80, 2, 0xC0}));
  // Above the first row: the 3-D reference-error token of the same class.
  EXPECT_EQ(Adjusted({0xFF, 0x5A, 2, 0, 0, 0, 0, 0xC0}, 0, -1)[1], 0x5C);
  // The 3-D area moved above the first row switches id from 0x3B to 0x3D.
  EXPECT_EQ(Adjusted({0xFF, 0x3B, 2, 0, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0}, 0, -1)[1], 0x3D);
}

// AdjustPtgs checks the whole array before it writes anything. The leading Ref(0,0) is not shifted
// even though it comes before the cut-off token.
TEST(AdjustPtgs_Damaged, TruncatedArrayRaisesWithItsBytesUntouched) {
  // A valid reference followed by a truncated one: nothing may change.
  Bytes ptgs = PtgBuilder().Ref(0, 0).Id(ptg::Ref).U8(0);
  const Bytes before = ptgs;
  EXPECT_THROW(AdjustPtgs(ptgs, 1, 1, false), std::runtime_error);
  EXPECT_EQ(ptgs, before);
}

}  // namespace
}  // namespace xls
