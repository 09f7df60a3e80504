// Legacy record handlers through the component on damaged workbook streams: damaged content
// records skipped, damaged formula cells and what a load tells, held against python3-xlrd's
// reading of the same fixture.

#include "tests/xls/biff/records_fixtures.h"

namespace {

using namespace xls::biff::records_test;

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
