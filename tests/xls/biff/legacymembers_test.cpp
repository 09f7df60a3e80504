// Members of the legacy reader object and its formula handler that the component reaches.
//
// The texts of Boolean cells are the component's: Boolean cells and Boolean formula results of
// both roads read and search as the component's StrTRUE and StrFALSE, which it hands to the
// legacy reader object it makes (and again when they change), whose legacy encoder writes them as
// Boolean constants. Each component keeps its own texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/biffbook.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/biff/biff5.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

namespace {

using kws::test::BiffBody;
using kws::test::BiffBoundSheet;
using kws::test::BiffCompoundFile;
using kws::test::BiffRecord;
using kws::test::BiffWorkbookStream;

BiffBody Cell(uint16_t row, uint16_t col) { return std::move(BiffBody().U16(row).U16(col).U16(0)); }

// A1 TRUE, B1 FALSE (BOOLERR), C1 a formula whose cached result is TRUE.
std::string LegacyBooleans() {
  const std::string cached = BiffBody().U8(1).U8(0).U8(1).U8(0).U16(0).U16(0xFFFF);
  const std::string sheet =
      BiffRecord(0x0205, Cell(0, 0).U8(1).U8(0)) + BiffRecord(0x0205, Cell(0, 1).U8(0).U8(0)) +
      BiffRecord(0x0006, Cell(0, 2).Bytes(cached).U16(0).U32(0).U16(3).Bytes(std::string("\x1D\x01\x00", 3)));
  return BiffCompoundFile(BiffWorkbookStream(BiffBoundSheet("Sheet1"), {sheet}));
}

std::string PackageBooleans() {
  kws::test::TPackageBuilder b;
  b.Sheet("Sheet1",
          std::string("<worksheet xmlns=\"") + kws::test::kMainNs +
              "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"b\"><v>0</v></c>"
              "<c r=\"C1\" t=\"b\"><f>1=1</f><v>1</v></c></row></sheetData></worksheet>");
  return b.Bytes();
}

std::span<const uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::vector<std::u16string> RowTexts(xls::TXLSBook& book) {
  std::vector<std::u16string> t;
  for (int c = 0; c < 3; ++c) t.push_back(book.Items(0)->GetAsString(c, 0));
  return t;
}

TEST(BooleanTexts, BothRoadsShowAndSearchTheComponentsTexts) {
  const std::string legacy = LegacyBooleans(), package = PackageBooleans();
  for (const std::string* file : {&legacy, &package}) {
    SCOPED_TRACE(file == &legacy ? "legacy" : "package");
    xls::TXLSBook book(xls::Engine());
    EXPECT_EQ(book.StrTRUE(), u"TRUE");
    EXPECT_EQ(book.StrFALSE(), u"FALSE");
    book.SetStrTRUE(u"WAHR");
    book.SetStrFALSE(u"FALSCH");
    xls::LoadFromBytes(book, Span(*file));
    EXPECT_EQ(RowTexts(book), (std::vector<std::u16string>{u"WAHR", u"FALSCH", u"WAHR"}));
    book.BeginFindText();
    EXPECT_TRUE(book.FindText(u"falsch", true));
    book.BeginFindText();
    EXPECT_FALSE(book.FindText(u"FALSE", true));
    // Another component keeps its own texts.
    xls::TXLSBook other(xls::Engine());
    xls::LoadFromBytes(other, Span(*file));
    EXPECT_EQ(RowTexts(other), (std::vector<std::u16string>{u"TRUE", u"FALSE", u"TRUE"}));
  }
}

TEST(BooleanTexts, TheLegacyReaderObjectTakesTheComponentsTexts) {
  xls::TXLSBook book(xls::Engine());
  book.SetStrTRUE(u"Wahr");
  xls::LoadFromBytes(book, Span(LegacyBooleans()));
  auto* biff = dynamic_cast<xls::biff::TBIFF5*>(book.BIFF());
  ASSERT_NE(biff, nullptr);
  EXPECT_EQ(biff->StrTRUE(), u"Wahr");
  EXPECT_EQ(biff->StrFALSE(), u"FALSE");
  // The legacy encoder writes the texts, upper-cased, as Boolean constants.
  EXPECT_EQ(biff->FormulaHandler().Encoder().StrTRUE(), u"WAHR");
  uint8_t buf[16] = {};
  ASSERT_EQ(biff->FormulaHandler().EncodeFormula(u"WAHR", 0x40, buf), 2);
  EXPECT_EQ(buf[0], 0x1D);
  EXPECT_EQ(buf[1], 1);
  // A change of the component's texts reaches the object it keeps.
  book.SetStrFALSE(u"nein");
  EXPECT_EQ(biff->StrFALSE(), u"nein");
  EXPECT_EQ(biff->FormulaHandler().Encoder().StrFALSE(), u"NEIN");
  EXPECT_EQ(book.Items(0)->GetAsString(1, 0), u"nein");
  // Set on the object itself, the texts reach its encoder; a new object starts from TRUE and FALSE.
  biff->SetStrTRUE(u"oui");
  EXPECT_EQ(biff->FormulaHandler().Encoder().StrTRUE(), u"OUI");
  xls::biff::TBIFF5 fresh(book.Manager());
  EXPECT_EQ(fresh.StrTRUE(), u"TRUE");
  EXPECT_EQ(fresh.StrFALSE(), u"FALSE");
  EXPECT_EQ(fresh.FormulaHandler().Encoder().StrTRUE(), u"TRUE");
}

// The legacy encoder of a reader object's formula handler: made for BIFF8 (xvExcel97), which
// encoding does not read; its OnUnknownFunction answers -1 and is never raised: a function the
// table lacks is an error of the encoding.
TEST(LegacyEncoder, ExcelVersionAndUnknownFunctionAnswer) {
  xls::TXLSBook book(xls::Engine());
  xls::biff::TBIFF5 biff(book.Manager());
  xls::TEncodeFormula& e = biff.FormulaHandler().Encoder();
  EXPECT_EQ(e.ExcelVersion(), xls::TExcelVersion::xvExcel97);
  ASSERT_TRUE(e.OnUnknownFunction);
  int32_t id = 7;
  e.OnUnknownFunction(u"NOSUCHFUNC", id);
  EXPECT_EQ(id, -1);
  int calls = 0;
  e.OnUnknownFunction = [&](std::u16string_view, int32_t& i) { ++calls, i = 5; };
  uint8_t buf[32] = {};
  EXPECT_THROW(biff.FormulaHandler().EncodeFormula(u"NOSUCHFUNC(1)", 0x40, buf), xls::XLSRWException);
  EXPECT_EQ(calls, 0);
  // The version is kept for the caller; the tokens do not change with it.
  const int32_t n97 = biff.FormulaHandler().EncodeFormula(u"SUM(1,2)", 0x40, buf);
  const std::vector<uint8_t> t97(buf, buf + n97);
  e.SetExcelVersion(xls::TExcelVersion::xvExcel50);
  EXPECT_EQ(e.ExcelVersion(), xls::TExcelVersion::xvExcel50);
  const int32_t n50 = biff.FormulaHandler().EncodeFormula(u"SUM(1,2)", 0x40, buf);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + n50), t97);
}

}  // namespace
