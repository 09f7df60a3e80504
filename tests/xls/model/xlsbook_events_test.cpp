// The component's direct write: what OnWriteCell sees.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"

namespace xls {
namespace {

// ---- direct write

struct WriteCase {
  // Label streamed into each failure message.
  const char* what;
  // Applied to the sheet twice: once with direct write on, once with it off.
  std::function<void(TXLSWorksheet&)> write;
  TXLSCellType type;
  // Checks the value member that matches the cell type; the blank case has no value to check.
  std::function<void(const TXLSEventCell&)> check;
};

TEST(Book_DirectWrite, CellsGoToTheEventInsteadOfTheStore) {
  const WriteCase cases[] = {
      {"blank", [](TXLSWorksheet& s) { s.SetAsBlank(2, 5); }, TXLSCellType::xctBlank,
       [](const TXLSEventCell&) {}},
      {"boolean", [](TXLSWorksheet& s) { s.SetAsBoolean(2, 5, true); }, TXLSCellType::xctBoolean,
       [](const TXLSEventCell& c) { EXPECT_TRUE(c.FValBoolean); }},
      {"error", [](TXLSWorksheet& s) { s.SetAsError(2, 5, TXc12CellError::errDiv0); }, TXLSCellType::xctError,
       [](const TXLSEventCell& c) { EXPECT_EQ(c.FValError, TXc12CellError::errDiv0); }},
      {"number", [](TXLSWorksheet& s) { s.SetAsFloat(2, 5, 2.5); }, TXLSCellType::xctFloat,
       [](const TXLSEventCell& c) { EXPECT_EQ(c.FValFloat, 2.5); }},
      {"text", [](TXLSWorksheet& s) { s.SetAsString(2, 5, u"héllo"); }, TXLSCellType::xctString,
       [](const TXLSEventCell& c) { EXPECT_EQ(c.FValString, u"héllo"); }},
  };
  for (const WriteCase& c : cases) {
    TXLSBook book;
    // Add gives the second sheet, at index 1, after the default sheet at index 0; that is why the
    // event must report index 1 and the name "Data".
    book.Add()->SetName(u"Data");
    int calls = 0;
    book.SetOnWriteCell([&](TXLSEventCell& cell) {
      ++calls;
      EXPECT_EQ(cell.FSheetIndex, 1) << c.what;
      EXPECT_EQ(cell.FSheetName, u"Data") << c.what;
      EXPECT_EQ(cell.FCol, 2) << c.what;
      EXPECT_EQ(cell.FRow, 5) << c.what;
      EXPECT_EQ(cell.FCellType, c.type) << c.what;
      c.check(cell);
    });
    book.SetDirectWrite(true);
    c.write(*book.Items(1));
    EXPECT_EQ(calls, 1) << c.what;
    // With direct write on, the cell is only handed to the event, so the store still has no cell
    // there.
    EXPECT_EQ(book.Items(1)->GetCellType(2, 5), TXLSCellType::xctNone) << c.what << ": not stored";
    // Off again: written to the store, the event stays silent.
    book.SetDirectWrite(false);
    c.write(*book.Items(1));
    EXPECT_EQ(calls, 1) << c.what;
    EXPECT_EQ(book.Items(1)->GetCellType(2, 5), c.type) << c.what;
  }
}

TEST(Book_DirectWrite, SameCellTwiceInARowIsError1005) {
  TXLSBook book;
  book.Add();
  std::vector<std::pair<int32_t, int32_t>> handed;
  book.SetOnWriteCell([&](TXLSEventCell& c) { handed.emplace_back(c.FCol, c.FRow); });
  book.SetDirectWrite(true);
  TXLSWorksheet& s0 = *book.Items(0);
  s0.SetAsFloat(0, 0, 1);
  try {
    s0.SetAsFloat(0, 0, 2);
    ADD_FAILURE() << "no error";
  } catch (const XLSRWException& e) {
    // Two writes in a row to the same column and row of one sheet raise E1005.
    EXPECT_STREQ(e.what(), "E1005: Direct write: Cell column and row can not be the same as previous");
  }
  // Listed instead of raised: the cell is not handed on again.
  book.Errors().SetSaveToList(true);
  s0.SetAsString(0, 0, u"again");
  EXPECT_EQ(book.Errors().LastError(), XLSERR_DIRECT_WRITE_SAME_CELL);
  // Another cell, or the same place of another sheet, is fine; so is a fresh start.
  s0.SetAsFloat(1, 0, 3);
  // (0,0) is accepted here because the write before it went to (1,0).
  s0.SetAsFloat(0, 0, 4);
  book.Items(1)->SetAsFloat(0, 0, 5);
  book.SetDirectWrite(false);
  book.SetDirectWrite(true);
  // Turning direct write off and on again forgets the previous cell, so sheet 1's (0,0) is
  // accepted again.
  book.Items(1)->SetAsFloat(0, 0, 6);
  EXPECT_EQ(handed, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}));
  // Positions outside the sheet raise as the store does.
  EXPECT_THROW(s0.SetAsFloat(16384, 0, 1), XLSRWException);
  EXPECT_THROW(s0.SetAsFloat(0, 1048576, 1), XLSRWException);
  // The out-of-range writes raise before the event, so the count stays at the five cells handed so
  // far.
  EXPECT_EQ(handed.size(), 5u);
}

TEST(Book_DirectWrite, WithoutAnEventCellsAreStored) {
  TXLSBook book;
  book.SetDirectWrite(true);
  // Without an OnWriteCell handler, direct write has nowhere to send the cell, and the value is
  // stored as usual.
  book.Items(0)->SetAsFloat(0, 0, 7);
  EXPECT_EQ(book.Items(0)->GetAsFloat(0, 0), 7);
}

}  // namespace
}  // namespace xls
