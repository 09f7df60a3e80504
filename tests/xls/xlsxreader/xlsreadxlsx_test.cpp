// The package reader over packages written by the tests' zip writer: what reaches the model
// (cells, formulas, rows, columns, merged cells, hyperlinks, names, styles, shared strings) and
// the conditions that cost a warning instead of the load.
#include "xls/xlsxreader/xlsreadxlsx.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/crowdedkeys.h"
#include "tests/support/damagedbooks.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "tests/xls/xlsxreader/xlsreadxlsx_fixture.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlsstream.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using kws::test::AsSpan;
using kws::test::ReadXLSX;
using kws::test::SharedStringsXml;
using kws::test::TPackageBuilder;
using kws::test::WorksheetXml;
using xls::TXLSCellType;

// ---- cell values ------------------------------------------------------------------------------

TEST_F(ReadXLSX, Cells_EveryValueKindReachesTheStore) {
  LoadRows(
      "<row r=\"1\">"
      "<c r=\"A1\" t=\"s\"><v>1</v></c>"
      "<c r=\"B1\" t=\"str\"><v>plain</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
      "<c r=\"D1\"><v>1.5</v></c>"
      "<c r=\"E1\" t=\"b\"><v>1</v></c>"
      "<c r=\"F1\" t=\"b\"><v>yes</v></c>"
      "<c r=\"G1\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"H1\" s=\"0\"/>"
      "<c r=\"I1\"><v>abc</v></c>"
      "</row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"XFD2\"><v>-3E2</v></c></row>"
      "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>last</t></is></c></row>",
      {"zero", "one", "\xE4\xB8\xAD\xE6\x96\x87"});
  EXPECT_EQ(Text(u"A1"), u"one");
  EXPECT_EQ(Text(u"B1"), u"plain");
  EXPECT_EQ(Text(u"C1"), u"inline");
  EXPECT_EQ(Text(u"D1"), u"1.5");
  EXPECT_EQ(Type(u"E1"), TXLSCellType::xctBoolean);
  EXPECT_EQ(Text(u"E1"), u"TRUE");
  EXPECT_EQ(Text(u"F1"), u"yes");  // no Boolean: its text, told
  EXPECT_EQ(Type(u"G1"), TXLSCellType::xctError);
  EXPECT_EQ(Text(u"G1"), u"#N/A");
  EXPECT_EQ(Type(u"H1"), TXLSCellType::xctNone);  // holds nothing, default format: not stored
  EXPECT_EQ(Text(u"I1"), u"abc");                 // a number cell holding text keeps it
  EXPECT_EQ(Text(u"A2"), u"\u4E2D\u6587");
  EXPECT_EQ(Text(u"XFD2"), u"-300");
  EXPECT_EQ(Text(u"XFD1048576"), u"last");
}

// Number texts on both sides of the short road for plain decimals (at most 19 digits below 2^53,
// at most 22 after the point) read as the nearest double, the compiler's reading of the same
// literal, bit for bit. Then texts of the shorter road of [-]d{1,4}.d{1,4} (stored from the value
// times 10000) and beside it, as Python's float() reads them (correctly rounded; its hex()
// written here): at the bound of the stored integer (2^25 = 3355.4432), between -1 and 0, whole
// values with decimals, negative zeros, and texts Excel writes with 17 digits or an exponent.
TEST_F(ReadXLSX, Cells_NumberTextsReadAsTheNearestDouble) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0.1428571428571428", 0.1428571428571428},
      {"124998.8571428571", 124998.8571428571},
      {"0.3", 0.3},
      {"-1.25", -1.25},
      {"+1.25", 1.25},
      {" 42 ", 42},
      {"9007199254740992", 9007199254740992.0},
      {"9007199254740993", 9007199254740993.0},
      {"1234567890123456789", 1234567890123456789.0},
      {"0.0000000000000000000001", 0.0000000000000000000001},
      {"1.0000000000000000000001", 1.0000000000000000000001},
      {"123.4567890123456789012", 123.4567890123456789012},
      {"-1.25E2", -125},
      {"00012.5000", 12.5},
      {"0.25", 0x1.0000000000000p-2},
      {"-0.25", -0x1.0000000000000p-2},
      {"0.0001", 0x1.a36e2eb1c432dp-14},
      {"-0.0001", -0x1.a36e2eb1c432dp-14},
      {"-0.9999", -0x1.fff2e48e8a71ep-1},
      {"1.5", 0x1.8000000000000p+0},
      {"-1.50", -0x1.8000000000000p+0},
      {"2.0", 0x1.0000000000000p+1},
      {"0.1", 0x1.999999999999ap-4},
      {"0.3", 0x1.3333333333333p-2},
      {"3355.4431", 0x1.a36e2de00d1b7p+11},
      {"3355.4432", 0x1.a36e2eb1c432dp+11},
      {"-3355.4431", -0x1.a36e2de00d1b7p+11},
      {"-3355.4432", -0x1.a36e2eb1c432dp+11},
      {"9999.9999", 0x1.387fffcb923a3p+13},
      {"-9999.9999", -0x1.387fffcb923a3p+13},
      {"0012.3400", 0x1.8ae147ae147aep+3},
      {"12345.5", 0x1.81cc000000000p+13},
      {"1.23456", 0x1.3c0c1fc8f3238p+0},
      {"0.30000000000000004", 0x1.3333333333334p-2},
      {"1.2345678901234567E-5", 0x1.9e409302678bap-17},
      {"9.9999999999999995E-7", 0x1.0c6f7a0b5ed8dp-20},
      {"123456789012345680", 0x1.b69b4ba630f35p+56},
      {"2.2250738585072014E-308", 0x1.0000000000000p-1022},
      {"1.7976931348623157E+308", 0x1.fffffffffffffp+1023},
      {"-0.0", -0.0},
      {"-0.00", -0.0},
      {"0.0", 0.0},
  };
  std::string row = "<row r=\"1\">";
  for (size_t i = 0; i < std::size(cases); ++i)
    row += "<c r=\"" + kws::Utf16ToUtf8(xls::ColRowToRefStr(int32_t(i), 0)) + "\"><v>" + cases[i].text +
           "</v></c>";
  row += "<c r=\"A2\"><v>-0</v></c></row>";
  LoadRows(row, {});
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::bit_cast<uint64_t>(Sheet().GetAsFloat(int32_t(i), 0)),
              std::bit_cast<uint64_t>(cases[i].value))
        << cases[i].text;
  EXPECT_EQ(Sheet().GetAsFloat(0, 1), 0);
}

// Numbers with every count of digits before and after the point (digits are converted eight and
// then the rest at once) read as the C library's conversion of the same text reads them, at row
// references of every digit count; shared-string indexes of eight digits and more.
TEST_F(ReadXLSX, Cells_NumbersAndReferencesOfEveryDigitCount) {
  const std::string digits = "9876543210987";
  const int32_t bases[] = {0, 9, 99, 999, 9999, 99999, 999999};
  std::string rows;
  std::vector<std::tuple<int32_t, int32_t, std::string>> cells;
  for (size_t a = 1; a <= 12; ++a) {
    const int32_t row = bases[a % 7] + int32_t(a);  // 1-based, two to seven digits
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (size_t f = 0; f <= 12; ++f) {
      std::string text = (a % 2 ? "-" : "") + digits.substr(0, a);
      if (f) text += "." + digits.substr(a, f);
      const std::string ref = kws::Utf16ToUtf8(xls::ColRowToRefStr(int32_t(f), row - 1));
      rows += "<c r=\"" + ref + "\"><v>" + text + "</v></c>";
      cells.emplace_back(int32_t(f), row - 1, text);
    }
    rows += "</row>";
  }
  rows +=
      "<row r=\"1048576\"><c r=\"A1048576\" t=\"s\"><v>00000001</v></c><c r=\"B1048576\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1048576\" t=\"s\"><v>000000001</v></c><c r=\"D1048576\" t=\"s\"><v>0000000x</v></c></row>";
  LoadRows(rows, {"zero", "one"});
  for (const auto& [col, row, text] : cells)
    EXPECT_EQ(Sheet().GetAsFloat(col, row), std::strtod(text.c_str(), nullptr))
        << text << " at row " << row + 1;
  EXPECT_EQ(Text(u"A1048576"), u"one");
  EXPECT_EQ(Text(u"B1048576"), u"one");
  EXPECT_EQ(Text(u"C1048576"), u"one");
  EXPECT_EQ(Text(u"D1048576"), u"");
  EXPECT_TRUE(Warned(u"W2002: Shared string index 0000000x (sheet \"S\", cell D1048576) out of range"));
}

TEST_F(ReadXLSX, Cells_FormulaKeepsTextAndCachedValueOfEveryType) {
  LoadRows(
      "<row r=\"1\">"
      "<c r=\"A1\"><f>1+1</f><v>2</v></c>"
      "<c r=\"B1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
      "<c r=\"C1\" t=\"b\"><f>TRUE()</f><v>TRUE</v></c>"
      "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
      "</row>");
  EXPECT_EQ(Type(u"A1"), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(Text(u"A1"), u"2");
  EXPECT_EQ(Sheet().GetAsFormula(0, 0), u"1+1");
  EXPECT_EQ(Type(u"B1"), TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(u"B1"), u"ab");
  EXPECT_EQ(Type(u"C1"), TXLSCellType::xctBooleanFormula);
  EXPECT_EQ(Type(u"D1"), TXLSCellType::xctErrorFormula);
  EXPECT_EQ(Text(u"D1"), u"#DIV/0!");
}

// An error text the format does not know (#SPILL!, a made-up one, a known one in other letters),
// as a cell's value or a formula's cached value, keeps its text, told, on both roads: a search for
// "SPILL" finds it, and none finds the unknown error's name.
TEST_F(ReadXLSX, Cells_ErrorTextTheFormatDoesNotKnowKeepsItsText) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#SPILL!</v></c><c r=\"B1\" "
      "t=\"e\"><f>SEQUENCE(2)</f><v>#CALC!</v></c>"
      "<c r=\"C1\" t=\"e\"><v>#FOO!</v></c><c r=\"D1\" t=\"e\"><v>#n/a</v></c><c r=\"E1\" "
      "t=\"e\"><v>#N/A</v></c>"
      "<c r=\"F1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>";
  const std::vector<std::u16string> texts = {u"#SPILL!", u"#CALC!", u"#FOO!", u"#n/a", u"#N/A", u"#DIV/0!"};
  const std::vector<TXLSCellType> types = {TXLSCellType::xctString, TXLSCellType::xctStringFormula,
                                           TXLSCellType::xctString, TXLSCellType::xctString,
                                           TXLSCellType::xctError,  TXLSCellType::xctErrorFormula};
  const std::vector<std::u16string> told = {
      u"W2001: XML read error: \"Sheet \"S\", cell A1: error value \"#SPILL!\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell B1: error value \"#CALC!\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell C1: error value \"#FOO!\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell D1: error value \"#n/a\" kept as text\""};
  LoadRows(rows);
  for (int32_t col = 0; col < int32_t(texts.size()); ++col) {
    EXPECT_EQ(Sheet().GetAsString(col, 0), texts[size_t(col)]) << col;
    EXPECT_EQ(Sheet().GetCellType(col, 0), types[size_t(col)]) << col;
  }
  EXPECT_EQ(Told(xls::XLSWARN_XML_READ), told);
  for (const auto& [word, found] : {std::pair{u"SPILL", true}, {u"FOO!", true}, {u"_ERROR_", false}}) {
    book->BeginFindText();
    EXPECT_EQ(book->FindText(word, true), found) << kws::Utf16ToUtf8(word);
  }

  SetUp();
  std::vector<std::u16string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    const bool error = c.FCellType == TXLSCellType::xctError || c.FCellType == TXLSCellType::xctErrorFormula;
    seen.push_back(error ? xls::Xc12CellErrorNames[int(c.FValError)] : c.FValString);
  });
  LoadRows(rows);
  EXPECT_EQ(seen, texts);
  EXPECT_EQ(Told(xls::XLSWARN_XML_READ), told);
}

// A formula without a cached value (its writer did not calculate it) holds no text, whatever its
// type says, on both roads, also as an array formula's master and child and a shared formula's
// cells: a search for "0", "FALSE" or "ERROR" finds none of them. One with a value keeps it.
TEST_F(ReadXLSX, Cells_FormulaWithoutCachedValueHoldsNoText) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\"><f>3+4</f></c><c r=\"B1\" t=\"n\"><f>1/0</f><v></v></c>"
      "<c r=\"C1\" t=\"b\"><f>1=1</f></c><c r=\"D1\" t=\"e\"><f>1/0</f></c><c r=\"E1\" "
      "t=\"d\"><f>TODAY()</f></c>"
      "<c r=\"F1\" t=\"str\"><f>\"a\"</f></c><c r=\"G1\" t=\"s\"><f>\"b\"</f></c>"
      "<c r=\"H1\" t=\"inlineStr\"><f>\"c\"</f></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"array\" ref=\"A2:B2\">{1,2}</f></c><c r=\"B2\" s=\"1\"/>"
      "<c r=\"C2\"><f t=\"shared\" ref=\"C2:D2\" si=\"0\">A1</f></c><c r=\"D2\"><f t=\"shared\" "
      "si=\"0\"/></c>"
      "<c r=\"E2\"><f>6*7</f><v>42</v></c><c r=\"F2\"><f>0*1</f><v>0</v></c></row>";
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml(rows));
  b.Styles(std::string("<styleSheet xmlns=\"") + kws::test::kMainNs +
           "\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
  Load(b);
  for (const char16_t* ref :
       {u"A1", u"B1", u"C1", u"D1", u"E1", u"F1", u"G1", u"H1", u"A2", u"B2", u"C2", u"D2"})
    EXPECT_EQ(Text(ref), u"") << kws::Utf16ToUtf8(ref);
  EXPECT_EQ(Type(u"A1"), TXLSCellType::xctStringFormula);
  EXPECT_EQ(Sheet().GetAsFormula(0, 0), u"3+4");
  EXPECT_EQ(Text(u"E2"), u"42");
  EXPECT_EQ(Text(u"F2"), u"0");
  for (const auto& [word, found] : {std::pair{u"42", true}, {u"FALSE", false}, {u"ERROR", false}}) {
    book->BeginFindText();
    EXPECT_EQ(book->FindText(word, true), found) << kws::Utf16ToUtf8(word);
  }
  // "0" only in F2.
  Sheet().BeginFindText();
  ASSERT_TRUE(Sheet().FindText(u"0", true));
  EXPECT_EQ(Sheet().CurrFindCol(), 5);
  EXPECT_EQ(Sheet().CurrFindRow(), 1);
  EXPECT_FALSE(Sheet().FindText(u"0", true));

  SetUp();
  std::vector<std::string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    seen.push_back(c.FCellType == TXLSCellType::xctStringFormula ? kws::Utf16ToUtf8(c.FValString) + "|"
                                                                 : std::to_string(c.FValFloat));
  });
  Load(b);
  EXPECT_EQ(seen, (std::vector<std::string>{"|", "|", "|", "|", "|", "|", "|", "|", "|", "|", "42.000000",
                                            "0.000000"}));
}

TEST_F(ReadXLSX, Cells_DateCellKeepsItsValueAsSerial) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-15</v></c>"
      "<c r=\"B1\" t=\"d\"><v>2024-01-15T12:00:00</v></c>"
      "<c r=\"C1\" t=\"d\"><f>DATE(2024,1,15)</f><v>2024-01-15T00:00:00Z</v></c>"
      "<c r=\"D1\" t=\"d\"><v>45306</v></c></row>");
  EXPECT_EQ(Sheet().GetAsFloat(0, 0), 45306);
  EXPECT_EQ(Sheet().GetAsFloat(1, 0), 45306.5);
  EXPECT_EQ(Type(u"C1"), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(Sheet().GetAsFloat(2, 0), 45306);
  EXPECT_EQ(Sheet().GetAsFloat(3, 0), 45306);
}

// On both roads: the store's, and direct reading's cell event.
TEST_F(ReadXLSX, Cells_InlineStringWithValueKeepsItsText) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><v>from v</v></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>from is</t></is><v>ignored</v></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><r><t>rich </t></r><r><rPr><b/></rPr><t>runs</t></r></is></c></row>";
  LoadRows(rows);
  EXPECT_EQ(Text(u"A1"), u"from v");
  EXPECT_EQ(Text(u"B1"), u"from is");
  EXPECT_EQ(Text(u"C1"), u"rich runs");
  SetUp();
  std::vector<std::u16string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) { seen.push_back(c.FValString); });
  LoadRows(rows);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"from v", u"from is", u"rich runs"}));
}

TEST_F(ReadXLSX, Cells_FormulaWithSharedStringTypeKeepsItsCachedText) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><f>B1</f><v>0</v></c><c r=\"B1\" "
      "t=\"s\"><f>C1</f><v>text</v></c></row>",
      {"cached"});
  EXPECT_EQ(Type(u"A1"), TXLSCellType::xctStringFormula);
  EXPECT_EQ(Text(u"A1"), u"cached");
  EXPECT_EQ(Text(u"B1"), u"text");
}

TEST_F(ReadXLSX, Cells_WithoutReferenceTakeTheNextColumnOfTheirRow) {
  LoadRows(
      "<row r=\"2\"><c><v>1</v></c><c><v>2</v></c><c r=\"E2\"><v>5</v></c><c><v>6</v></c></row>"
      "<row><c><v>7</v></c></row>");
  EXPECT_EQ(Text(u"A2"), u"1");
  EXPECT_EQ(Text(u"B2"), u"2");
  EXPECT_EQ(Text(u"E2"), u"5");
  EXPECT_EQ(Text(u"F2"), u"6");
  EXPECT_EQ(Text(u"A3"), u"7");
}

// A row element with r is that row whatever places its cells name: a cell at the place of an
// earlier cell (junk names earlier places) leaves its row where it stands, so that a row without r
// after it follows it, and a row of blank cells there replaces nothing read before (it had taken
// the earlier cell's row, B2 blanked).
TEST_F(ReadXLSX, Cells_AtAnEarlierRowsPlaceLeaveTheirRowWhereItStands) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"
      "<row r=\"3\"><c r=\"A1\"><v>3</v></c></row><row><c/><c/></row><row><c><v>5</v></c></row>");
  EXPECT_EQ(Text(u"A1"), u"3");
  EXPECT_EQ(Text(u"B2"), u"2");
  EXPECT_EQ(Text(u"A5"), u"5");
}

TEST_F(ReadXLSX, Cells_OutsideTheSheetAreSkippedWithAWarning) {
  LoadRows(
      "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c><c r=\"A1048577\"><v>2</v></c><c r=\"B1\"><v>3</v></c>"
      "<c r=\"1A\"><v>4</v></c></row>"
      "<row r=\"1048577\"><c><v>5</v></c></row>"
      "<row r=\"3\" s=\"1\" customFormat=\"1\"><c r=\"C3\"><v>6</v></c></row>");
  EXPECT_EQ(Text(u"B1"), u"3");
  EXPECT_EQ(Text(u"C3"), u"6");
  EXPECT_TRUE(Warned(u"XFE1"));
  EXPECT_TRUE(Warned(u"A1048577"));
  EXPECT_TRUE(Warned(u"outside the sheet"));
  Sheet().CalcDimensions();
  EXPECT_EQ(Sheet().LastRow(), 2);
}

// Rows past the sheet's last row hold no cell. Once the rows run past it (a row past it right
// after the last row, or after another row past it, as in a part of millions of empty rows), the
// rest of the part is not read and the budgets' warning says so; one past it among rows within
// the sheet is skipped as above. The row elements handled are counted by the reader, in both
// reading modes: those up to the stop, not the 1,000 after it.
TEST_F(ReadXLSX, Sheet_RowsRunningPastTheLastRowEndTheSheet) {
  const std::string a1 = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  const std::string a5 = "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row>";
  std::string empty, far;
  for (int i = 0; i < 1000; ++i) {
    empty += "<row/>";
    far += "<row r=\"2000002\"/>";
  }
  struct Case {
    const char* what;
    std::string rows;
    int32_t handled;
    bool stopped;
  };
  const Case cases[] = {
      {"rows without r after the last row", a1 + "<row r=\"1048575\"/><row/>" + empty + a5, 4, true},
      {"rows past it in succession", a1 + "<row r=\"2000000\"/><row r=\"2000001\"/>" + far + a5, 3, true},
      {"one row past it among others", a1 + "<row r=\"1048577\"/>" + a5, 3, false},
  };
  for (const Case& c : cases) {
    for (const bool direct : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (direct ? ", direct read" : ""));
      SetUp();
      book->SetDirectRead(direct);
      std::vector<std::u16string> cells;
      book->SetOnReadCell(
          [&](xls::TXLSEventCell& e) { cells.push_back(xls::ColRowToRefStr(e.FCol, e.FRow)); });
      TPackageBuilder b;
      b.Sheet("S", WorksheetXml(c.rows));
      bytes = b.Bytes();
      int32_t handled = -1;
      const auto refusal = book->ReadUnlessRefused([&] {
        return xls::TXLSLoadPlan{xls::TExcelVersion::xvExcel2007,
                                 [&] {
                                   xls::TXLSReadXLSX reader(book->Manager(), nullptr);
                                   xls::TXLSMemoryStream stream(bytes);
                                   reader.LoadFromStream(stream);
                                   handled = reader.TotRows();
                                 },
                                 {}};
      });
      ASSERT_FALSE(refusal);
      EXPECT_EQ(handled, c.handled);
      EXPECT_EQ(Warned(u"read up to its last row, the rest dropped (its rows run past row 1048576)"),
                c.stopped);
      if (direct) {
        const std::vector<std::u16string> read =
            c.stopped ? std::vector<std::u16string>{u"A1"} : std::vector<std::u16string>{u"A1", u"A5"};
        EXPECT_EQ(cells, read);
      } else {
        EXPECT_EQ(Text(u"A1"), u"1");
        EXPECT_EQ(Text(u"A5"), c.stopped ? u"" : u"5");
      }
    }
  }
}

TEST_F(ReadXLSX, Cells_SharedStringIndexBeyondTheTableGivesEmptyTextAndWarning) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c><c r=\"B1\" t=\"s\"><v>x</v></c><c r=\"C1\" "
      "t=\"s\"><v>0</v></c></row>",
      {"only"});
  EXPECT_EQ(Type(u"A1"), TXLSCellType::xctString);
  EXPECT_EQ(Text(u"A1"), u"");
  EXPECT_EQ(Text(u"B1"), u"");
  EXPECT_EQ(Text(u"C1"), u"only");
  EXPECT_TRUE(Warned(u"W2002: Shared string index 5 (sheet \"S\", cell A1) out of range"));
}

// A shared-string index is bounded by the items of the shared-strings part, not by the strings the
// load holds: an inline string read before the cell is no item of the part. Past the part, a
// plain cell and a formula's cached value lose their text, told with 2002 (a value that is no
// index stays a formula's text); both roads, the store's and direct reading, read alike.
TEST_F(ReadXLSX, Cells_SharedStringIndexPastThePartNeverTakesAnInlineString) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>INLINE</t></is></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><f>\"x\"</f><v>1</v></c><c r=\"D1\" t=\"s\"><f>\"x\"</f><v>cached</v></c>"
      "<c r=\"E1\" t=\"s\"><v>0</v></c><c r=\"F1\" t=\"s\"><f>\"x\"</f><v>0</v></c></row>";
  const std::vector<std::u16string> told = {
      u"W2002: Shared string index 1 (sheet \"S\", cell B1) out of range",
      u"W2002: Shared string index 1 (sheet \"S\", cell C1) out of range"};
  LoadRows(rows, {"only"});
  EXPECT_EQ(Text(u"A1"), u"INLINE");
  EXPECT_EQ(Text(u"B1"), u"");
  EXPECT_EQ(Text(u"C1"), u"");
  EXPECT_EQ(Text(u"D1"), u"cached");
  EXPECT_EQ(Text(u"E1"), u"only");
  EXPECT_EQ(Text(u"F1"), u"only");
  EXPECT_EQ(Told(xls::XLSWARN_BIFF_SST_INDEX), told);

  SetUp();
  std::vector<std::string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    seen.push_back(kws::Utf16ToUtf8(xls::ColRowToRefStr(c.FCol, c.FRow)) + "=" +
                   kws::Utf16ToUtf8(c.FValString));
  });
  LoadRows(rows, {"only"});
  EXPECT_EQ(seen, (std::vector<std::string>{"A1=INLINE", "B1=", "C1=", "D1=cached", "E1=only", "F1=only"}));
  EXPECT_EQ(Told(xls::XLSWARN_BIFF_SST_INDEX), told);
}

// A number, date, Boolean or error cell whose value is none of its kind keeps its text, as a cell
// of a type the reader does not know and a formula's cached value do, so that its words are
// found; each is said with an XML warning that names its sheet and cell, alike on the store's
// road and on direct reading. An empty cached value of a formula is none of that.
TEST_F(ReadXLSX, Cells_ValueThatIsNoneOfItsKindKeepsItsTextAndIsTold) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"n\"><v>abcword</v></c><c r=\"B1\"><v>12.5</v></c>"
      "<c r=\"C1\" t=\"n\"><f>1+1</f><v>cached word</v></c><c r=\"D1\" t=\"zz\"><v>odd</v></c>"
      "<c r=\"E1\" t=\"b\"><v>ghiword</v></c><c r=\"F1\" t=\"b\"><v>false</v></c>"
      "<c r=\"G1\" t=\"e\"><v>jklword</v></c><c r=\"H1\" t=\"e\"><v>#REF!</v></c>"
      "<c r=\"I1\" t=\"d\"><v>mnoword</v></c><c r=\"J1\" t=\"b\"><f>A1</f><v>pqrword</v></c>"
      "<c r=\"K1\" t=\"e\"><f>A1</f><v>stuword</v></c><c r=\"L1\" t=\"b\"><f>A1</f><v></v></c></row>";
  const std::vector<std::u16string> told = {
      u"W2001: XML read error: \"Sheet \"S\", cell A1: number value \"abcword\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell E1: Boolean value \"ghiword\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell G1: error value \"jklword\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell I1: date value \"mnoword\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell J1: Boolean value \"pqrword\" kept as text\"",
      u"W2001: XML read error: \"Sheet \"S\", cell K1: error value \"stuword\" kept as text\""};
  LoadRows(rows);
  const std::pair<std::u16string_view, std::u16string_view> texts[] = {
      {u"A1", u"abcword"}, {u"B1", u"12.5"},    {u"C1", u"cached word"}, {u"D1", u"odd"},
      {u"E1", u"ghiword"}, {u"F1", u"FALSE"},   {u"G1", u"jklword"},     {u"H1", u"#REF!"},
      {u"I1", u"mnoword"}, {u"J1", u"pqrword"}, {u"K1", u"stuword"},     {u"L1", u""}};
  for (const auto& [ref, text] : texts) EXPECT_EQ(Text(ref), text) << kws::Utf16ToUtf8(ref);
  for (const char16_t* ref : {u"A1", u"E1", u"G1", u"I1"}) EXPECT_EQ(Type(ref), TXLSCellType::xctString);
  EXPECT_EQ(Type(u"F1"), TXLSCellType::xctBoolean);
  EXPECT_EQ(Type(u"H1"), TXLSCellType::xctError);
  EXPECT_EQ(Told(xls::XLSWARN_XML_READ), told);
  // The search finds the words.
  for (const char16_t* word : {u"ghiword", u"jklword"}) {
    book->BeginFindText();
    EXPECT_TRUE(book->FindText(word, true)) << kws::Utf16ToUtf8(word);
  }

  SetUp();
  std::vector<std::string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    switch (c.FCellType) {
      case TXLSCellType::xctString:
      case TXLSCellType::xctStringFormula:
        return seen.push_back(kws::Utf16ToUtf8(c.FValString));
      case TXLSCellType::xctBoolean:
      case TXLSCellType::xctBooleanFormula:
        return seen.push_back(c.FValBoolean ? "TRUE" : "FALSE");
      case TXLSCellType::xctError:
        return seen.push_back(kws::Utf16ToUtf8(xls::Xc12CellErrorNames[int(c.FValError)]));
      default:
        return seen.push_back(std::to_string(c.FValFloat));
    }
  });
  LoadRows(rows);
  EXPECT_EQ(seen, (std::vector<std::string>{"abcword", "12.500000", "cached word", "odd", "ghiword", "FALSE",
                                            "jklword", "#REF!", "mnoword", "pqrword", "stuword", ""}));
  EXPECT_EQ(Told(xls::XLSWARN_XML_READ), told);
}

TEST_F(ReadXLSX, Cells_StyleBeyondTheFormatsIsTheDefaultWithAWarning) {
  LoadRows("<row r=\"1\"><c r=\"A1\" s=\"999\"><v>1</v></c></row>");
  EXPECT_EQ(Text(u"A1"), u"1");
  EXPECT_EQ(Sheet().Cells().GetStyle(Sheet().Cells().FindCell(0, 0)), 0);
  EXPECT_TRUE(Warned(u"Cell format 999 out of range"));
}

// ---- formulas -----------------------------------------------------------------------------------

TEST_F(ReadXLSX, SharedFormula_FollowersGetTheMastersFormulaMoved) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c><c "
      "r=\"B1\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
      "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>");
  EXPECT_EQ(Sheet().GetAsFormula(0, 0), u"B1*2");
  EXPECT_EQ(Sheet().GetAsFormula(0, 1), u"B2*2");
  EXPECT_EQ(Sheet().GetAsFormula(0, 2), u"B3*2");
  // Outside the master's area: the cached value only.
  EXPECT_EQ(Sheet().GetAsFormula(0, 3), u"");
  EXPECT_EQ(Text(u"A4"), u"8");
}

// Shared formulas whose ids crowd where the seed is left out: 2,000 masters whose si values hash
// under the seed 0 to values sharing their top 4 bits (tests/support/crowdedkeys.h), each with a
// follower beside it. Every follower takes its own master's formula moved, and under the reader's
// seed the walks to the ids pass a few places each (an unordered map of the ids, which this was,
// puts numbers a file chooses in one bucket: the standard library hashes a number to itself).
TEST_F(ReadXLSX, SharedFormula_IdsCrowdedWithoutTheSeedScatter) {
  constexpr size_t kMasters = 2000;
  const auto ids =
      kws::test::KeysCrowdedWithoutSeed<int32_t>(kMasters, [](uint64_t k) { return int32_t(k * 7); });
  std::string rows;
  for (size_t i = 0; i < kMasters; ++i) {
    const std::string r = std::to_string(i + 1), si = std::to_string(ids[i]);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><f t=\"shared\" ref=\"A" + r + ":B" + r + "\" si=\"" +
            si + "\">C" + r + "*2</f><v>0</v></c><c r=\"B" + r + "\"><f t=\"shared\" si=\"" + si +
            "\"/><v>0</v></c></row>";
  }
  LoadRows(rows);
  for (const size_t i : {size_t{0}, size_t{999}, kMasters - 1}) {
    const std::u16string r = kws::Utf8ToUtf16(std::to_string(i + 1));
    EXPECT_EQ(Sheet().GetAsFormula(0, int32_t(i)), u"C" + r + u"*2") << i;
    EXPECT_EQ(Sheet().GetAsFormula(1, int32_t(i)), u"D" + r + u"*2") << i;
  }
  xls::TXLSXSheetWork counted;
  SetUp();
  book->Read(xls::TExcelVersion::xvExcel2007, [&] {
    xls::TXLSViewStream zip(bytes);
    xls::TXLSReadXLSX reader(book->Manager(), nullptr);
    reader.LoadFromStream(zip, &counted);
  });
  EXPECT_GE(counted.SharedFormulaPlaces, kMasters);
  EXPECT_LT(counted.SharedFormulaPlaces, 4 * kMasters) << "ids crowded into one run of places";
}

// A follower refers to its master's tokens with its offset; its text is the master's moved, and
// a reference moved off the sheet reads #REF! (a follower above its master, read after it).
TEST_F(ReadXLSX, SharedFormula_FollowersShareTheMastersTokens) {
  std::string rows =
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" ref=\"A1:B500\" si=\"0\">B1*2+$C$1+SUM(B1:C2)</f>"
      "<v>1</v></c></row>"
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
  for (int r = 3; r <= 500; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r) + "</v></c><c r=\"B" + std::to_string(r) +
            "\"><f t=\"shared\" si=\"0\"/></c></row>";
  LoadRows(rows);
  xls::TXLSCellMMU& cells = Sheet().Cells();
  EXPECT_EQ(cells.SharedPtgsCount(), 1u);
  const xls::TXLSStoredPtgs master = cells.GetFormulaTokens(cells.FindCell(0, 1));
  const xls::TXLSStoredPtgs follower = cells.GetFormulaTokens(cells.FindCell(1, 399));
  EXPECT_EQ(follower.Ptgs.data(), master.Ptgs.data());
  EXPECT_EQ(follower.DeltaCol, 1);
  EXPECT_EQ(follower.DeltaRow, 398);
  EXPECT_EQ(Sheet().GetAsFormula(0, 1), u"B1*2+$C$1+SUM(B1:C2)");
  EXPECT_EQ(Sheet().GetAsFormula(1, 399), u"C399*2+$C$1+SUM(C399:D400)");
  EXPECT_EQ(Sheet().GetAsFormula(0, 499), u"B499*2+$C$1+SUM(B499:C500)");
  EXPECT_EQ(Sheet().GetAsFormula(0, 0), u"#REF!*2+$C$1+SUM(#REF!)");
  EXPECT_EQ(Text(u"A400"), u"400");
}

TEST_F(ReadXLSX, SharedFormula_NumbersAreKeysNotPositions) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"2000000000\">C1+1</f><v>1</v></c>"
      "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"1\">C1+2</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"2000000000\"/><v>3</v></c>"
      "<c r=\"B2\"><f t=\"shared\" si=\"1\"/><v>4</v></c></row>");
  EXPECT_EQ(Sheet().GetAsFormula(0, 1), u"C2+1");
  EXPECT_EQ(Sheet().GetAsFormula(1, 1), u"C2+2");
}

TEST_F(ReadXLSX, SharedFormula_FollowerWithoutMasterKeepsItsValue) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"7\"/><v>42</v></c>"
      "<c r=\"B1\" t=\"str\"><f t=\"shared\" si=\"8\"/><v>kept</v></c></row>");
  EXPECT_EQ(Text(u"A1"), u"42");
  EXPECT_EQ(Text(u"B1"), u"kept");
  // One warning for the sheet, naming the first of them.
  int told = 0;
  for (const auto& w : kws::test::WarningTexts(*book))
    told += w.find(u"without a master") != std::u16string::npos;
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(Warned(u"without a master keep their values (the first at A1)"));
}

TEST_F(ReadXLSX, Formula_ThatDoesNotCompileIsKeptAsTextWithItsValue) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">SUM(((</f><v>5</v></c>"
      "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"1\">Table9[Col]</f><v>6</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>7</v></c><c r=\"B2\"><f t=\"shared\" "
      "si=\"1\"/><v>8</v></c></row>");
  EXPECT_EQ(Text(u"A1"), u"5");
  EXPECT_EQ(Sheet().GetAsFormula(0, 0), u"SUM(((");
  EXPECT_EQ(Text(u"A2"), u"7");
  EXPECT_EQ(Text(u"B1"), u"6");
  EXPECT_EQ(Text(u"B2"), u"8");
  EXPECT_TRUE(Warned(u"SUM((("));
  EXPECT_TRUE(Warned(u"Table9[Col]"));
}

TEST_F(ReadXLSX, ArrayFormula_CellsOfTheAreaAreChildrenWithTheirValues) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:B2\">C1:D2*2</f><v>1</v></c><c "
      "r=\"B1\"><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c><c r=\"C2\"><v>5</v></c></row>");
  EXPECT_EQ(Type(u"A1"), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(Type(u"B2"), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(Text(u"B2"), u"4");
  EXPECT_EQ(Type(u"C2"), TXLSCellType::xctFloat);
}

// ---- rows, columns, merged cells, hyperlinks -------------------------------------------------------

TEST_F(ReadXLSX, Sheet_RowsColumnsMergedCellsAndHyperlinks) {
  TPackageBuilder b;
  b.Sheet(
      "S",
      WorksheetXml(
          "<row r=\"2\"/><row r=\"5\" s=\"0\" customHeight=\"1\" ht=\"15\" hidden=\"1\"><c "
          "r=\"A5\"><v>1</v></c></row>",
          "<mergeCells count=\"2\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"bad\"/></mergeCells>"
          "<hyperlinks><hyperlink ref=\"A5\" r:id=\"rIdH\" display=\"site\"/>"
          "<hyperlink ref=\"B5\" location=\"S!A1\" tooltip=\"tip\"/></hyperlinks>",
          "<cols><col min=\"2\" max=\"4\" width=\"10\" customWidth=\"1\"/><col min=\"0\" max=\"1\"/></cols>"),
      "worksheet",
      "<Relationship Id=\"rIdH\" Type=\"" + std::string(kws::test::kRelNs) +
          "/hyperlink\" Target=\"http://example.com/\" TargetMode=\"External\"/>");
  Load(b);
  xls::TXc12DataWorksheet& ws = Sheet().Xc12Sheet();
  const xls::TXLSMMURowHeader* h = ws.Cells().FindRow(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Height, 300);
  EXPECT_EQ(h->Options, xls::xroCustomHeight | xls::xroHidden);
  // A row element with no attribute but r gets its row vector and the default header too.
  const xls::TXLSMMURowHeader* bare = ws.Cells().FindRow(1);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(int(bare->Style), 0);
  EXPECT_EQ(int(bare->Height), 0xFFFF);
  EXPECT_EQ(int(bare->Options), 0);
  EXPECT_EQ(int(bare->OutlineLevel), 0);
  EXPECT_EQ(ws.Cells().FindRow(2), nullptr);
  ASSERT_EQ(ws.Columns().Count(), 1u);
  EXPECT_EQ(ws.Columns().Items(0)->FMin, 1);
  EXPECT_EQ(ws.Columns().Items(0)->FMax, 3);
  EXPECT_EQ(ws.Columns().Items(0)->FWidth, 10);
  ASSERT_EQ(ws.MergedCells().Count(), 1u);
  ASSERT_EQ(ws.Hyperlinks().Count(), 2u);
  EXPECT_EQ(ws.Hyperlinks().Link(0)->FAddress, u"http://example.com/");
  EXPECT_EQ(ws.Hyperlinks().Link(0)->FHyperlinkType, xls::TXLSHyperlinkType::xhltURL);
  EXPECT_EQ(ws.Hyperlinks().Link(0)->FDisplay, u"site");
  EXPECT_EQ(ws.Hyperlinks().Link(1)->FAddress, u"S!A1");
  EXPECT_EQ(ws.Hyperlinks().Link(1)->FHyperlinkType, xls::TXLSHyperlinkType::xhltWorkbook);
  EXPECT_TRUE(Warned(u"bad"));
}

// ---- workbook-level parts -----------------------------------------------------------------------------

TEST_F(ReadXLSX, Workbook_SheetsNamesAndRichSharedStrings) {
  TPackageBuilder b;
  b.Sheet("First", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"))
      .Sheet("Second", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"))
      .SharedStrings(std::string("<sst xmlns=\"") + kws::test::kMainNs +
                     "\"><si><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></si><si><t "
                     "xml:space=\"preserve\"> x </t></si></sst>")
      .WorkbookTail(
          "<definedNames><definedName name=\"Total\">First!$A$1</definedName>"
          "<definedName name=\"LOCAL_MYSQL_DATE_FORMAT\">1</definedName>"
          "<definedName name=\"Local\" localSheetId=\"1\" comment=\"c\" customMenu=\"m\" "
          "description=\"d\" help=\"h\" statusBar=\"s\" shortcutKey=\"k\">Second!$A$1</definedName>"
          "<definedName name=\"Broken\">SUM(((</definedName></definedNames>");
  Load(b);
  ASSERT_EQ(book->Count(), 2u);
  EXPECT_EQ(Sheet(0).Name(), u"First");
  EXPECT_EQ(Sheet(1).Name(), u"Second");
  EXPECT_EQ(Text(u"A1", 0), u"abcd");
  EXPECT_EQ(Text(u"A1", 1), u" x ");
  xls::TXc12DefinedNames& names = book->Manager().Workbook().DefinedNames();
  // A name that does not compile stays as text and does not end the load.
  ASSERT_EQ(names.Count(), 3u);
  EXPECT_EQ(names.Items(0)->Name(), u"Total");
  EXPECT_EQ(names.Items(0)->FContent, u"First!$A$1");
  EXPECT_EQ(names.Items(1)->LocalSheetId(), 1);
  EXPECT_EQ(names.Items(2)->FContent, u"SUM(((");
  // The rare texts of a name, each read into its own field; a name without them has none.
  const xls::TXc12DefinedNameTexts& t = names.Items(1)->Texts();
  EXPECT_EQ((std::vector<std::u16string>{t.Comment, t.CustomMenu, t.Description, t.Help, t.StatusBar,
                                         t.ShortcutKey}),
            (std::vector<std::u16string>{u"c", u"m", u"d", u"h", u"s", u"k"}));
  EXPECT_TRUE(names.Items(0)->Texts().Comment.empty());
  EXPECT_TRUE(names.Items(0)->Texts().ShortcutKey.empty());
  // None made for a name without them: it reads the one empty set every such name reads.
  EXPECT_EQ(&names.Items(0)->Texts(), &names.Items(2)->Texts());
  EXPECT_NE(&names.Items(1)->Texts(), &names.Items(0)->Texts());
}

// A sheet name's _xHHHH_ escapes are read as a cell text's are (_x005F_ keeps the escape after it
// literal), and a warning that names the sheet shows a control character it holds as a blank, on
// the one line every warning takes.
TEST_F(ReadXLSX, Workbook_SheetNameEscapesAreReadAsCellTextsAre) {
  const struct {
    const char* written;
    std::u16string name;
    std::u16string shown;
  } cases[] = {
      {"Bell_x0007_Tab", u"Bell\u0007Tab", u"Bell Tab"},
      {"Lit_x005F_x0041_", u"Lit_x0041_", u"Lit_x0041_"},
      {"_x4E2D__x6587_", u"\u4E2D\u6587", u"\u4E2D\u6587"},
      {"Plain_x12_", u"Plain_x12_", u"Plain_x12_"},
  };
  TPackageBuilder b;
  for (const auto& c : cases)
    b.Sheet(c.written, WorksheetXml("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"));
  Load(b);
  ASSERT_EQ(book->Count(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Sheet(i).Name(), cases[i].name) << cases[i].written;
    EXPECT_TRUE(
        Warned(u"Content lost: Sheet \"" + cases[i].shown + u"\": cell \"XFE1\" outside the sheet skipped"))
        << cases[i].written;
  }
}

// Sheets whose names are equal under folding: LibreOffice (soffice --convert-to xlsx of the same
// package) keeps the first name and renames the later sheets, and a formula naming any of them
// reaches the first; here the later ones become "SHEET1 (2)" and "sheet1 (3)", told in one line.
// The defined name naming "SHEET1" reaches the first. (The dotless i folds to itself, so "KAPALI"
// does not name "Kapalı", where LibreOffice, comparing upper case, finds it; the cell formulas keep
// the text they were written with.)
TEST_F(ReadXLSX, Workbook_SheetNamesEqualButForLetterCase) {
  const auto one = [](const char* v) {
    return WorksheetXml(std::string("<row r=\"1\"><c r=\"A1\"><v>") + v + "</v></c></row>");
  };
  TPackageBuilder b;
  b.Sheet("Sheet1", one("1"))
      .Sheet("SHEET1", one("2"))
      .Sheet("sheet1", one("3"))
      .Sheet("Kapal\u0131", one("4"))
      .Sheet("F", WorksheetXml("<row r=\"1\"><c r=\"A1\"><f>SHEET1!A1</f><v>1</v></c></row>"
                               "<row r=\"2\"><c r=\"A2\"><f>sheet1!A1</f><v>1</v></c></row>"
                               "<row r=\"3\"><c r=\"A3\"><f>KAPALI!A1</f><v>4</v></c></row>"
                               "<row r=\"4\"><c r=\"A4\"><f>'Kapal\u0131'!A1</f><v>4</v></c></row>"))
      .WorkbookTail("<definedNames><definedName name=\"Upper\">SHEET1!$A$1</definedName></definedNames>");
  Load(b);
  ASSERT_EQ(book->Count(), 5u);
  const std::u16string names[] = {u"Sheet1", u"SHEET1 (2)", u"sheet1 (3)", u"Kapal\u0131", u"F"};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(Sheet(i).Name(), names[i]);
  EXPECT_EQ(Text(u"A1", 1), u"2");  // the cells stay with their sheets
  const auto* upper = dynamic_cast<const xls::TXLSName*>(book->Manager().Workbook().DefinedNames().Items(0));
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->Definition(), u"Sheet1!$A$1");
  EXPECT_EQ(book->SheetByName(u"sheet1 (2)"), &Sheet(1));
  EXPECT_EQ(Told(xls::XLSERR_SHEET_NAME_EXISTS),
            std::vector<std::u16string>{
                u"W3003: There is already a sheet with name \"Sheet1\": 2 sheets whose names "
                u"equal an earlier sheet's but for letter case are renamed: sheet 2 "
                u"\"SHEET1\" as \"SHEET1 (2)\", sheet 3 \"sheet1\" as \"sheet1 (3)\""});
}

// The warning says which renamed sheets had the very name of an earlier one and which differed
// from it in letter case.
TEST_F(ReadXLSX, Workbook_RepeatedSheetNamesToldAsEqualOrEqualButForCase) {
  const struct {
    std::vector<std::string> names;
    std::u16string told;
  } cases[] = {
      {{"Sheet1", "Sheet1"},
       u"W3003: There is already a sheet with name \"Sheet1\": 1 sheet whose name equals an earlier "
       u"sheet's is renamed: sheet 2 \"Sheet1\" as \"Sheet1 (2)\""},
      {{"Sheet1", "Sheet1", "SHEET1", "Sheet1"},
       u"W3003: There is already a sheet with name \"Sheet1\": 3 sheets whose names equal an earlier "
       u"sheet's (1 but for letter case) are renamed: sheet 2 \"Sheet1\" as \"Sheet1 (2)\", sheet 3 "
       u"\"SHEET1\" as \"SHEET1 (3)\", sheet 4 \"Sheet1\" as \"Sheet1 (4)\""},
  };
  for (const auto& c : cases) {
    SetUp();  // a book of its own: the warnings of one load
    TPackageBuilder b;
    for (const std::string& n : c.names) b.Sheet(n, WorksheetXml(""));
    Load(b);
    EXPECT_EQ(Told(xls::XLSERR_SHEET_NAME_EXISTS), std::vector<std::u16string>{c.told});
  }
}

// A workbook may hold 65,535 sheets, and a reference reaches each of them: a defined name naming
// the 300th sheet (in other letter case), one naming a range of sheets past the 256th and cell
// formulas naming them compile to those sheets, the name's area on the 300th sheet's cell B2, a
// shared formula's follower moved from it. References compiled to the first 256 sheets only
// before: such a name kept its text, told as warning 4011, and the followers of such a shared
// formula lost their formulas (warning 2024).
TEST_F(ReadXLSX, Workbook_ReferencesReachSheetsPastThe256th) {
  TPackageBuilder b;
  for (int k = 1; k <= 301; ++k) {
    std::string rows;
    if (k == 1)
      rows =
          "<row r=\"1\"><c r=\"A1\"><f>S300!B2*2</f><v>84</v></c>"
          "<c r=\"B1\"><f>SUM(S299:S301!B2)</f><v>42</v></c>"
          "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">S300!B2*2</f><v>84</v></c></row>"
          "<row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>";
    if (k == 300) rows = "<row r=\"2\"><c r=\"B2\"><v>42</v></c></row>";
    b.Sheet("S" + std::to_string(k), WorksheetXml(rows));
  }
  b.WorkbookTail(
      "<definedNames><definedName name=\"Far\">s300!$B$2</definedName>"
      "<definedName name=\"Span\">'S299:S301'!$A$1:$B$2</definedName></definedNames>");
  Load(b);
  ASSERT_EQ(book->Count(), 301u);
  const xls::TXc12DefinedNames& names = book->Manager().Workbook().DefinedNames();
  ASSERT_EQ(names.Count(), 2u);
  const auto* far = dynamic_cast<const xls::TXLSName*>(names.Items(0));
  const auto* span = dynamic_cast<const xls::TXLSName*>(names.Items(1));
  ASSERT_TRUE(far && span);
  EXPECT_EQ(far->Definition(), u"S300!$B$2");
  ASSERT_NE(far->Area(), nullptr);
  EXPECT_EQ(far->Area()->SheetIndex, 299);
  EXPECT_EQ(Text(u"B2", size_t(far->Area()->SheetIndex)), u"42");
  EXPECT_EQ(span->Definition(), u"S299:S301!$A$1:$B$2");
  EXPECT_EQ(Sheet(0).GetAsFormula(0, 0), u"S300!B2*2");
  EXPECT_EQ(Sheet(0).GetAsFormula(1, 0), u"SUM(S299:S301!B2)");
  EXPECT_EQ(Sheet(0).GetAsFormula(2, 1), u"S300!B3*2");
  EXPECT_TRUE(Told(xls::XLSERR_FMLA_INVALID_SHEET_NAME).empty());
  EXPECT_FALSE(Warned(u"not compiled"));
}

TEST_F(ReadXLSX, Styles_FewerEntriesThanBuiltInsOverwriteOnlyWhatTheyHave) {
  xls::TXLSBook defaults{xls::Engine()};
  const size_t fills = defaults.Manager().StyleSheet().Fills().Count();
  ASSERT_GE(fills, 2u);
  const auto pattern1 = defaults.Manager().StyleSheet().Fills().Items(1)->PatternType();
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row>"))
      .Styles(std::string("<styleSheet xmlns=\"") + kws::test::kMainNs +
              "\"><fonts><font><b/><sz val=\"12\"/><name val=\"Arial\"/></font></fonts>"
              "<fills><fill><patternFill patternType=\"solid\"><fgColor "
              "rgb=\"FFFF0000\"/></patternFill></fill></fills>"
              "<cellXfs><xf fontId=\"0\" fillId=\"0\"/><xf numFmtId=\"9999\" fontId=\"0\" "
              "fillId=\"5\"/></cellXfs>"
              "</styleSheet>");
  Load(b);
  xls::TXc12DataStyleSheet& ss = book->Manager().StyleSheet();
  EXPECT_EQ(ss.Fonts().Items(0)->Name(), u"Arial");
  EXPECT_TRUE(ss.Fonts().Items(0)->Style().Contains(xls::TXc12FontStyle::xfsBold));
  EXPECT_EQ(ss.Fills().Count(), fills);
  EXPECT_EQ(ss.Fills().Items(0)->PatternType(), xls::TXc12FillPattern::efpSolid);
  EXPECT_EQ(ss.Fills().Items(1)->PatternType(), pattern1);
  ASSERT_GE(ss.XFs().Count(), 2u);
  EXPECT_EQ(ss.XFs().Items(1)->NumFmt(), ss.NumFmts().Items(0));
  EXPECT_EQ(ss.XFs().Items(1)->Fill(), ss.Fills().Items(0));
  EXPECT_TRUE(Warned(u"Number format id 9999 out of range"));
  EXPECT_TRUE(Warned(u"Fill id 5 out of range"));
  EXPECT_EQ(Text(u"A1"), u"1");
}

TEST_F(ReadXLSX, ExternalLink_BooleansAreReadLeniently) {
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"))
      .WorkbookExtra("<externalReferences><externalReference r:id=\"rIdX\"/></externalReferences>")
      .WorkbookRel("rIdX", "externalLink", "externalLinks/externalLink1.xml")
      .Part("xl/externalLinks/externalLink1.xml",
            std::string("<externalLink xmlns=\"") + kws::test::kMainNs +
                "\"><externalBook><sheetNames><sheetName val=\"Other\"/></sheetNames><sheetDataSet>"
                "<sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"b\"><v>yes</v></cell>"
                "<cell r=\"$C$7\" "
                "t=\"b\"><v>TRUE</v></cell><cell r=\"R1C1\"/></row></sheetData></sheetDataSet></externalBook>"
                "</externalLink>");
  Load(b);
  ASSERT_EQ(book->Manager().XLinks().Count(), 1u);
  const auto& eb = book->Manager().XLinks().Items(0)->FExternalBook;
  ASSERT_EQ(eb.FSheetNames.size(), 1u);
  ASSERT_EQ(eb.FSheetDataSet.size(), 1u);
  ASSERT_EQ(eb.FSheetDataSet[0].FRows.size(), 1u);
  const auto& cells = eb.FSheetDataSet[0].FRows[0].FCells;
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_FALSE(cells[0].AsBoolean());
  EXPECT_TRUE(cells[1].AsBoolean());
  // Cached Booleans read as the component's Boolean texts, and a cached text is true when it is
  // the component's true text.
  book->SetStrTRUE(u"Vrai");
  book->SetStrFALSE(u"Faux");
  EXPECT_EQ(cells[1].AsString(u'.', book->BooleanTexts()), u"Vrai");
  EXPECT_EQ(cells[0].AsString(u'.', book->BooleanTexts()), u"Faux");
  xls::TXc12XCellValue text;
  text.SetAsString(u"vRAI");
  EXPECT_TRUE(text.AsBoolean(book->BooleanTexts()));
  EXPECT_FALSE(text.AsBoolean());
  // The cell reference as the cell reads it: an A1 text without dollar signs; a text that is no
  // A1 reference leaves the cell at its start.
  EXPECT_EQ(cells[1].FCol, 2);
  EXPECT_EQ(cells[1].FRow, 6);
  EXPECT_EQ(cells[1].CellRef(), u"C7");
  EXPECT_EQ(cells[2].CellRef(), u"A1");
  xls::TXc12XCell cell = cells[1];
  cell.SetCellRef(u"$XFD1048576");
  EXPECT_EQ(cell.CellRef(), u"XFD1048576");
  cell.SetCellRef(u"B0");
  EXPECT_EQ(cell.CellRef(), u"XFD1048576");
}
}  // namespace

namespace {

TEST_F(ReadXLSX, DirectRead_HandsEachValueCellToTheEventAndStoresNone) {
  std::vector<std::string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    std::string v = kws::Utf16ToUtf8(xls::ColRowToRefStr(c.FCol, c.FRow)) + "=";
    switch (c.FCellType) {
      case TXLSCellType::xctString:
      case TXLSCellType::xctStringFormula:
        v += kws::Utf16ToUtf8(c.FValString);
        break;
      case TXLSCellType::xctFloat:
      case TXLSCellType::xctFloatFormula:
        v += std::to_string(int(c.FValFloat));
        break;
      default:
        v += "?";
    }
    if (c.FIsFormula) v += " f:" + kws::Utf16ToUtf8(c.FFormula);
    seen.push_back(v);
  });
  LoadRows(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>1+1</f><v>2</v></c><c r=\"C1\"/>"
      "<c r=\"D1\" t=\"d\"><v>1900-01-01</v></c><c r=\"E1\" t=\"s\"><v>9</v></c></row>",
      {"shared"});
  EXPECT_EQ(seen, (std::vector<std::string>{"A1=shared", "B1=2 f:1+1", "D1=2", "E1="}));
  Sheet().CalcDimensions();
  EXPECT_TRUE(Sheet().IsEmpty());
}

// Shared formulas in direct reading: the master carries its text, a follower its master's formula
// moved to it, one outside the master's area or without a master an empty formula beside its
// cached value; a formula without a cached value gets the store's empty text.
TEST_F(ReadXLSX, DirectRead_SharedFormulaFollowersGetTheirMovedFormula) {
  std::vector<std::string> seen;
  book->SetDirectRead(true);
  book->SetOnReadCell([&](xls::TXLSEventCell& c) {
    const std::string value = c.FCellType == TXLSCellType::xctStringFormula
                                  ? "\"" + kws::Utf16ToUtf8(c.FValString) + "\""
                                  : std::to_string(int(c.FValFloat));
    seen.push_back(kws::Utf16ToUtf8(xls::ColRowToRefStr(c.FCol, c.FRow)) + "=" + value +
                   (c.FIsFormula ? " f:" + kws::Utf16ToUtf8(c.FFormula) : std::string()));
  });
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1*2</f><v>2</v></c>"
      "<c r=\"B1\"><f>C1+1</f></c></row>"
      "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
      "<c r=\"B3\"><f t=\"shared\" si=\"7\"/><v>8</v></c></row>");
  EXPECT_EQ(seen,
            (std::vector<std::string>{"A1=2 f:B1*2", "B1=\"\" f:C1+1", "A2=4 f:B2*2", "A3=6 f:", "B3=8 f:"}));
}

TEST_F(ReadXLSX, Cells_DatesOfA1904WorkbookCountFrom1904) {
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02</v></c></row>"))
      .WorkbookExtra("<workbookPr date1904=\"1\"/>");
  Load(b);
  EXPECT_EQ(Sheet().GetAsFloat(0, 0), 1);
}

}  // namespace

namespace {

TEST_F(ReadXLSX, DrawingChartAndPivotPartsNeverStopALoad) {
  const std::string rel = kws::test::kRelNs;
  TPackageBuilder b;
  b.Sheet("S",
          WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>still here</t></is></c></row>",
                       "<drawing r:id=\"rIdD\"/>"),
          "worksheet",
          "<Relationship Id=\"rIdD\" Type=\"" + rel +
              "/drawing\" Target=\"../drawings/drawing1.xml\"/>"
              "<Relationship Id=\"rIdP\" Type=\"" +
              rel + "/pivotTable\" Target=\"../pivotTables/missing.xml\"/>")
      .WorkbookTail("<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rIdC\"/></pivotCaches>")
      .WorkbookRel("rIdC", "pivotCacheDefinition", "pivotCache/missing.xml")
      .Part("xl/drawings/drawing1.xml", "<xdr:wsDr xmlns:xdr=\"urn:broken\"><xdr:twoCellAnchor>")
      .Part("xl/drawings/_rels/drawing1.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                rel + "/chart\" Target=\"../charts/chart1.xml\"/></Relationships>")
      .Part("xl/charts/chart1.xml", "not xml at all <<<");
  Load(b);
  EXPECT_EQ(Text(u"A1"), u"still here");
}

}  // namespace

namespace {

// A theme or VML drawing that cannot be read (here cut short; equally one over the small DOM's
// node budget or with a damaged zip entry) is dropped with a warning, and the load goes on.
TEST_F(ReadXLSX, ThemeAndVmlThatCannotBeReadAreDroppedWithAWarning) {
  const std::string rel = kws::test::kRelNs;
  TPackageBuilder b;
  b.Sheet(
       "S",
       WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>still here</t></is></c></row>",
                    "<legacyDrawing r:id=\"rIdV\"/>"),
       "worksheet",
       "<Relationship Id=\"rIdV\" Type=\"" + rel + "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>")
      .WorkbookRel("rIdT", "theme", "theme/theme1.xml")
      .Part("xl/theme/theme1.xml",
            "<a:theme "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clr")
      .Part("xl/drawings/vmlDrawing1.vml", "<xml><v:shape id=\"a");
  Load(b);
  EXPECT_EQ(Text(u"A1"), u"still here");
  EXPECT_TRUE(Warned(u"Theme not read: Unexpected end of file in XML"));
  EXPECT_TRUE(
      Warned(u"VML drawing rIdV (xl/drawings/vmlDrawing1.vml) not read: Unexpected end of file in XML"));
}

// A part named by eight relationships and read by no reader is kept once, packed: the model's
// kept parts share it and unpack it only when their bytes are asked for.
TEST_F(ReadXLSX, KeptPartNamedManyTimesIsHeldOncePacked) {
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  for (int i = 0; i < 8; ++i)
    b.WorkbookRel("rIdK" + std::to_string(i), "customXml", "../customXml/item1.xml");
  b.Part("customXml/item1.xml", "<kept>" + std::string(100000, 'k') + "</kept>");
  // Relationships to parts the package lacks keep nothing: there are no bytes to write back.
  for (int i = 0; i < 3; ++i)
    b.WorkbookRel("rIdM" + std::to_string(i), "customXml",
                  "../customXml/missing" + std::to_string(i) + ".xml");
  Load(b);
  const xls::TXLSSavedFileDataList& kept = book->Manager().FileData().FSavedWorkbook;
  ASSERT_EQ(kept.Count(), 8u);
  for (size_t i = 0; i < kept.Count(); ++i) {
    EXPECT_TRUE(kept.Items(i)->FData.empty());
    ASSERT_NE(kept.Items(i)->FSource, nullptr);
    EXPECT_EQ(kept.Items(i)->FSource, kept.Items(0)->FSource);
  }
  const std::vector<uint8_t> bytes = kept.Items(3)->Bytes();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<kept>" + std::string(100000, 'k') + "</kept>");
}

// A picture part that the drawings of several sheets name is read and held once: one image of
// the store with one use per drawing, found under each drawing's identifiers; another picture is
// an image of its own.
TEST_F(ReadXLSX, PictureNamedBySeveralDrawingsIsHeldOnce) {
  const std::string pkgRels = "http://schemas.openxmlformats.org/package/2006/relationships";
  TPackageBuilder b;
  for (int n = 1; n <= 4; ++n) {
    const std::string d = std::to_string(n);
    b.Sheet("S" + d, WorksheetXml("", "<drawing r:id=\"rIdD\"/>"), "worksheet",
            "<Relationship Id=\"rIdD\" Type=\"" + std::string(kws::test::kRelNs) +
                "/drawing\" Target=\"../drawings/drawing" + d + ".xml\"/>");
    b.Part("xl/drawings/drawing" + d + ".xml",
           "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"/>");
    // Sheets 1 to 3 name one picture (sheet 3 by a path through another folder), sheet 4 another.
    const std::string target = n == 3   ? "../../xl/media/image1.png"
                               : n == 4 ? "../media/image2.png"
                                        : "../media/image1.png";
    b.Part("xl/drawings/_rels/drawing" + d + ".xml.rels",
           "<Relationships xmlns=\"" + pkgRels + "\"><Relationship Id=\"rIdP" + d + "\" Type=\"" +
               std::string(kws::test::kRelNs) + "/image\" Target=\"" + target + "\"/></Relationships>");
  }
  b.Part("xl/media/image1.png", std::string(5000, 'p')).Part("xl/media/image2.png", "other");
  Load(b);
  xls::TXc12GraphicImages& images = book->Manager().GrManager().Images();
  ASSERT_EQ(images.Count(), 2u);
  xls::TXc12GraphicImage* shared = images.Items(0);
  EXPECT_EQ(shared->FImage, std::vector<uint8_t>(5000, 'p'));
  EXPECT_EQ(shared->FRefCount, 3);
  EXPECT_EQ(images.FindByRId(u"rIdS1", u"rIdP1"), shared);
  EXPECT_EQ(images.FindByRId(u"rIdS2", u"rIdP2"), shared);
  EXPECT_EQ(images.FindByRId(u"rIdS3", u"rIdP3"), shared);
  EXPECT_EQ(images.Items(1)->FRefCount, 1);
  EXPECT_EQ(images.FindByRId(u"rIdS4", u"rIdP4"), images.Items(1));
}

TEST_F(ReadXLSX, WarningsOfOneLoadAreCapped) {
  std::string rows = "<row r=\"1\">";
  for (int i = 0; i < 1000; ++i) rows += "<c r=\"A" + std::to_string(1 + i) + "\" t=\"s\"><v>99</v></c>";
  rows += "</row>";
  LoadRows(rows, {"only"});
  EXPECT_EQ(book->Errors().ErrorList().size(), size_t(xls::TXLSReadXLSX::kMaxWarnings));
}

// The warnings of the sheet objects (here comments at no cell) count toward the same cap as those
// of the cells read before them; the cells' texts lost (a shared-string index out of range) have
// a cap of their own, so 250 of each give the cap of each.
TEST_F(ReadXLSX, WarningsOfObjectsCountTowardTheLoadsCap) {
  std::string rows = "<row r=\"1\">", comments;
  for (int i = 0; i < 250; ++i) rows += "<c r=\"A" + std::to_string(1 + i) + "\" t=\"s\"><v>99</v></c>";
  rows += "</row>";
  for (int i = 0; i < 250; ++i)
    comments +=
        "<comment ref=\"nowhere" + std::to_string(i) + "\" authorId=\"0\"><text><t>c</t></text></comment>";
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml(rows), "worksheet",
          "<Relationship Id=\"rIdC\" Type=\"" + std::string(kws::test::kRelNs) +
              "/comments\" Target=\"../comments1.xml\"/>")
      .SharedStrings(SharedStringsXml({"only"}))
      .Part("xl/comments1.xml", "<comments xmlns=\"" + std::string(kws::test::kMainNs) +
                                    "\"><authors><author>a</author></authors><commentList>" + comments +
                                    "</commentList></comments>");
  Load(b);
  EXPECT_TRUE(Warned(u"Comment with invalid cell reference \"nowhere0\" skipped"));
  EXPECT_EQ(book->Errors().ErrorList().size(), size_t(2 * xls::TXLSReadXLSX::kMaxWarnings));
  EXPECT_EQ(book->Errors().DroppedLost(), 50);  // the cells' texts held back (the comments' lose nothing)
}

}  // namespace

namespace {

// Readings checked against openpyxl on the same package: a plain text before the runs of an
// entry leads its text ("abc"); a date cell holding a time alone is the fraction of a day
// (openpyxl: time(10, 10, 10) and time(6, 0, 0, 500000)); _x005F_x0041_ is the literal _x0041_.
// By design ABC_x000D_ shows a carriage return, as Excel shows it (openpyxl keeps the escape).
TEST_F(ReadXLSX, Cells_TextsAndTimesAsPeersReadThem) {
  TPackageBuilder b;
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"d\"><v>10:10:10</v></c>"
                            "<c r=\"E1\" t=\"d\"><v>06:00:00.5</v></c><c r=\"F1\" t=\"d\"><v>25:00:00</v></c>"
                            "<c r=\"G1\" t=\"inlineStr\"><is><t>x</t><r><t>y</t></r></is></c>"
                            "<c r=\"H1\" t=\"d\"><f>NOW()</f><v>00:00:30</v></c></row>"));
  b.SharedStrings(std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kws::test::kMainNs +
                  "\"><si><t>a</t><r><t>b</t></r><r><rPr><b/></rPr><t>c</t></r></si>"
                  "<si><t>ABC_x000D_</t></si><si><t>_x005F_x0041_</t></si></sst>");
  Load(b);
  EXPECT_EQ(Text(u"A1"), u"abc");
  EXPECT_EQ(Text(u"B1"), u"ABC\r");
  EXPECT_EQ(Text(u"C1"), u"_x0041_");
  EXPECT_DOUBLE_EQ(Sheet().GetAsFloat(3, 0), (10 * 3600 + 10 * 60 + 10) / 86400.0);
  EXPECT_DOUBLE_EQ(Sheet().GetAsFloat(4, 0), (6 * 3600 + 0.5) / 86400.0);
  EXPECT_EQ(Type(u"F1"), TXLSCellType::xctString);  // no time of day: kept as text with a warning
  EXPECT_TRUE(Warned(u"25:00:00"));
  // The warning is an XML read warning (2001), which a book drops by default: the cell keeps its
  // value as its text, so nothing is lost.
  for (const auto& w : book->Errors().ErrorList()) {
    if (w.Text.find(u"25:00:00") != std::u16string::npos) {
      EXPECT_EQ(w.Number, xls::XLSWARN_XML_READ);
    }
  }
  xls::TXLSBook quiet{xls::Engine()};
  quiet.Errors().SetSaveToList(true);
  xls::LoadFromBytes(quiet, AsSpan(bytes));
  EXPECT_EQ(quiet.Items(0)->GetAsString(5, 0), u"25:00:00");
  EXPECT_TRUE(quiet.Errors().ErrorList().empty());
  EXPECT_EQ(Text(u"G1"), u"xy");
  EXPECT_DOUBLE_EQ(Sheet().GetAsFloat(7, 0), 30 / 86400.0);
  // The rich entry keeps its run where its text begins.
  const xls::TXLSString* rich = book->Manager().SST().GetItems(0);
  ASSERT_NE(rich, nullptr);
  ASSERT_EQ(xls::TXc12DataSST::GetFontRunsCount(*rich), 1u);
  EXPECT_EQ(xls::TXc12DataSST::GetFontRuns(*rich)[0].Index, 2);
}

}  // namespace

namespace {

// Areas of many shapes and places (one cell, rows, columns, blocks across the halvings of the
// sheet): every cell inside one is its child, every cell outside keeps its value; an area that
// overlaps an earlier one leaves the shared cells to the earlier one and costs a warning.
TEST_F(ReadXLSX, ArrayFormula_AreasOfEveryShapeFindTheirCells) {
  struct Area {
    int32_t C1, R1, C2, R2;
  };
  const Area areas[] = {{0, 0, 0, 0},     {2, 0, 5, 0},     {7, 1, 7, 9},   {1, 3, 4, 6},
                        {6, 126, 9, 130}, {0, 127, 3, 128}, {10, 0, 13, 3}, {2, 255, 2, 257}};
  const auto inside = [&areas](int32_t c, int32_t r) {
    for (const Area& a : areas)
      if (c >= a.C1 && c <= a.C2 && r >= a.R1 && r <= a.R2) return true;
    return false;
  };
  std::string rows;
  for (int32_t r = 0; r < 260; ++r) {
    rows += "<row r=\"" + std::to_string(r + 1) + "\">";
    for (int32_t c = 0; c < 15; ++c) {
      const std::string ref = kws::Utf16ToUtf8(xls::ColRowToRefStr(c, r));
      std::string f;
      for (const Area& a : areas)
        if (a.C1 == c && a.R1 == r)
          f = "<f t=\"array\" ref=\"" + kws::Utf16ToUtf8(xls::AreaToRefStr(a.C1, a.R1, a.C2, a.R2)) +
              "\">1+1</f>";
      if (c == 3 && r == 3) f = "<f t=\"array\" ref=\"D4:F5\">2+2</f>";  // overlaps B4:E7
      rows += "<c r=\"" + ref + "\">" + f + "<v>" + std::to_string(c + r) + "</v></c>";
    }
    rows += "</row>";
  }
  LoadRows(rows);
  for (int32_t r = 0; r < 260; ++r)
    for (int32_t c = 0; c < 15; ++c) {
      const bool child = inside(c, r) || (c == 3 && r == 3);
      ASSERT_EQ(Sheet().GetCellType(c, r), child ? TXLSCellType::xctFloatFormula : TXLSCellType::xctFloat)
          << c << "," << r;
    }
  EXPECT_TRUE(Warned(u"D4:F5"));
  EXPECT_EQ(Sheet().GetCellType(5, 4), TXLSCellType::xctFloat);  // F5: only in the overlapping area
}

// A one-cell area elsewhere than its master holds that cell, not the master's neighbours; a
// one-cell area that is its master, met before a wider area over it, keeps its cell.
TEST_F(ReadXLSX, ArrayFormula_OneCellAreasAwayFromAndAtTheirMaster) {
  LoadRows(
      "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"C3\">1</f><v>1</v></c><c r=\"B1\"><v>2</v></c>"
      "<c r=\"E1\"><f t=\"array\" ref=\"E1\">1</f><v>1</v></c>"
      "<c r=\"F1\"><f t=\"array\" ref=\"E1:G2\">2</f><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"E2\"><v>5</v></c><c r=\"H2\"><v>6</v></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>3</v></c><c r=\"C3\"><v>4</v></c><c r=\"D3\"><v>5</v></c></row>");
  const struct {
    int32_t Col, Row;
    bool Child;
  } cells[] = {{1, 0, false}, {1, 2, false}, {2, 2, true}, {3, 2, false}, {4, 1, true}, {7, 1, false}};
  for (const auto& c : cells)
    EXPECT_EQ(Sheet().GetCellType(c.Col, c.Row),
              c.Child ? TXLSCellType::xctFloatFormula : TXLSCellType::xctFloat)
        << c.Col << "," << c.Row;
}

// A cell given again at an array or data-table master's place is read as the cell it is, as the
// same cell given twice is (the later one stays), never as a child of the area that the master's
// place begins: stored, and in direct reading handed to the event. The rest of a wider area keeps
// its children.
TEST_F(ReadXLSX, ArrayFormula_LaterCellAtAMastersPlaceIsThatCell) {
  const std::string later = "<c r=\"A1\"><v>7</v></c>";
  const struct {
    const char* What;
    std::string First;
    bool Wide;
  } cases[] = {
      {"one-cell array formula", "<c r=\"A1\"><f t=\"array\" ref=\"A1\">1</f><v>1</v></c>", false},
      {"array formula without ref", "<c r=\"A1\"><f t=\"array\">1</f><v>1</v></c>", false},
      {"one-cell data table", "<c r=\"A1\"><f t=\"dataTable\" ref=\"A1\" dt2D=\"0\" r1=\"C1\"/><v>1</v></c>",
       false},
      {"array formula over A1:B2", "<c r=\"A1\"><f t=\"array\" ref=\"A1:B2\">1</f><v>1</v></c>", true},
  };
  LoadRows("<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + later + "</row>");
  const TXLSCellType twiceType = Sheet().GetCellType(0, 0);
  const double twiceValue = Sheet().GetAsFloat(0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    SetUp();
    LoadRows("<row r=\"1\">" + c.First + "<c r=\"B1\"><v>2</v></c>" + later + "</row>");
    EXPECT_EQ(Sheet().GetCellType(0, 0), twiceType);
    EXPECT_EQ(Sheet().GetAsFloat(0, 0), twiceValue);
    EXPECT_EQ(Sheet().GetCellType(1, 0), c.Wide ? TXLSCellType::xctFloatFormula : TXLSCellType::xctFloat);
    SetUp();
    std::vector<std::string> events;
    book->SetDirectRead(true);
    book->SetOnReadCell([&](xls::TXLSEventCell& e) {
      events.push_back(kws::Utf16ToUtf8(xls::ColRowToRefStr(e.FCol, e.FRow)) + "=" +
                       std::to_string(int(e.FValFloat)));
    });
    LoadRows("<row r=\"1\">" + c.First + "<c r=\"B1\"><v>2</v></c>" + later + "</row>");
    const std::vector<std::string> expected =
        c.Wide ? std::vector<std::string>{"A1=7"} : std::vector<std::string>{"B1=2", "A1=7"};
    EXPECT_EQ(events, expected);
  }
}

// 100,000 one-cell array formulas, each next to a plain cell: linear in the cells (every cell
// scanning every area takes minutes here).
TEST_F(ReadXLSX, ArrayFormula_ManyAreasLoadInLinearTime) {
  std::string rows;
  constexpr int32_t kRows = 50000;
  for (int32_t r = 1; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f t=\"array\" ref=\"A" + n +
            "\">1</f><v>1</v></c><c r=\"B" + n + "\"><f t=\"array\" ref=\"B" + n +
            "\">2</f><v>2</v></c><c r=\"C" + n + "\"><v>3</v></c></row>";
  }
  LoadRows(rows);
  EXPECT_EQ(Sheet().GetCellType(1, kRows - 1), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(Sheet().GetCellType(2, kRows - 1), TXLSCellType::xctFloat);
}

}  // namespace

namespace {

// Empty sheets cost little, and the package road holds at most 65,535 sheets, as the legacy
// road does: one more ends the load with the legacy reader's message and leaves no workbook.
TEST_F(ReadXLSX, Workbook_EmptySheetsLoadAndAreCappedAt65535) {
  const auto package = [](size_t count) {
    TPackageBuilder b;
    b.Sheet("S1", WorksheetXml(""));
    std::string entries;  // every further sheet names the first one's part
    for (size_t i = 2; i <= count; ++i)
      entries +=
          "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rIdS1\"/>";
    b.SheetEntries(entries);
    return b;
  };
  Load(package(2000));
  EXPECT_EQ(book->Count(), 2000u);
  EXPECT_TRUE(Sheet(1999).IsEmpty());
  try {
    Load(package(65536));
    ADD_FAILURE() << "no error";
  } catch (const xls::XLSRWException& e) {
    EXPECT_STREQ(e.what(), "Too many sheets in the file");
  }
  EXPECT_EQ(book->Count(), 0u);
}

// The cap is checked on the workbook's relationships, before any sheet is walked: a package
// whose workbook names 65,536 worksheets (one listed, the rest only related) is refused; at
// 65,535 it loads. It is seen before the content types (one per part in a package of many
// parts) are read: a missing content-types part does not hide it, and does fail a package
// under the cap.
TEST_F(ReadXLSX, Workbook_SheetRelationshipsCappedBeforeTheWalk) {
  const auto package = [](size_t related) {
    TPackageBuilder b;
    b.Sheet("S1", WorksheetXml(""));
    for (size_t i = 2; i <= related; ++i)
      b.WorkbookRel("rIdX" + std::to_string(i), "worksheet", "worksheets/x" + std::to_string(i) + ".xml");
    return b;
  };
  Load(package(65535));
  EXPECT_EQ(book->Count(), 1u);
  try {
    Load(package(65536));
    ADD_FAILURE() << "no error";
  } catch (const xls::XLSRWException& e) {
    EXPECT_STREQ(e.what(), "Too many sheets in the file");
  }
  EXPECT_EQ(book->Count(), 0u);
  try {
    Load(package(65536).WithoutContentTypes());
    ADD_FAILURE() << "no error";
  } catch (const xls::XLSRWException& e) {
    EXPECT_STREQ(e.what(), "Too many sheets in the file");
  }
  // Within the cap, the same package without its content types loads.
  Load(package(2).WithoutContentTypes());
  EXPECT_EQ(book->Count(), 1u);
}

}  // namespace