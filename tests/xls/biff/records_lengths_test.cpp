// Legacy records whose length is damaged: the rest of a sheet told, a length read at its
// type's, damaged copies of real workbooks held against python3-xlrd's reading of the sound file.

#include <functional>
#include <map>

#include "bench/xlsdump/modeldump.h"
#include "tests/xls/biff/records_fixtures.h"

namespace {

using namespace xls::biff::records_test;

// ---------------------------------------------------------------------------------------------
// Records whose length is damaged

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
// its type fixes or its content gives it, so the record is read at that length: every cell that xlrd reads of
// the sound file is read, on the store's road and on the direct road, and the damage is told once as read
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
        "its length %u is not the record's, it is read at the length %u its %s and the records after "
        "it are in step",
        unsigned(id), unsigned(at), unsigned(length), typed,
        at == formula ? "content gives it" : "type holds");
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

// ---------------------------------------------------------------------------------------------
// Real workbooks whose cell records are longer than their type, and damaged copies of real ones

// The workbook stream of a legacy file, "Workbook" (BIFF8) or "Book" (BIFF5/7), and whether it is
// the first.
std::string LegacyStreamOf(const std::string& file, bool& biff8) {
  auto root = kws::OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
  biff8 = root.HasStream(u"Workbook");
  const std::vector<uint8_t> d = root.OpenStream(biff8 ? u"Workbook" : u"Book")->ReadAll();
  return std::string(d.begin(), d.end());
}

// The formula lines of the model's dump ("formula", sheet, cell, text), sorted.
std::vector<std::string> FormulaLines(xls::TXLSBook& book) {
  std::vector<std::string> lines;
  kws::bench::DumpModel(
      book,
      [&](std::string_view line) {
        if (line.starts_with("formula\t")) lines.emplace_back(line);
      },
      [](std::string_view) {});
  std::sort(lines.begin(), lines.end());
  return lines;
}

// LibreOffice and Gnumeric (BIFF8 and BIFF7) wrote formulas over array constants, whose FORMULA
// records hold the constants after their tokens (longer than their token count says), in sheets
// whose last cell is such a formula with DBCELL, WINDOW2 and SCL after it, and texts of 300 and
// 9,000 characters (Gnumeric's BIFF7 writes the long one in a LABEL continued in CONTINUE records)
// (tests/data/xls-lengths/make_fixtures.py); LibreOffice's shared formulas and Gnumeric's BIFF7
// array formulas (tests/data/formula) hold more after their tokens too. Each reads every cell as
// python3-xlrd reads it, each formula as written (the .formulas beside the fixture), and tells
// nothing: a length that the records after it bear out is the record's. Before, the last cell of
// Gnumeric's sheet "Last" (=SUM({10,20,30})) was lost and junk records read after it.
TEST_F(PeerReader, LongerThanTheirType_RealWorkbooksReadAsXlrdReadsThem) {
  for (const auto& [dir, name] : {std::pair<const char*, const char*>{"xls-lengths", "lo-arrays"},
                                  {"xls-lengths", "gn-arrays"},
                                  {"xls-lengths", "gn7-arrays"},
                                  {"formula", "libreoffice-biff8-shared"},
                                  {"formula", "gnumeric-biff7-arrays"}}) {
    SCOPED_TRACE(name);
    const std::string file = RealFile(dir, (std::string(name) + ".xls").c_str());
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    EXPECT_EQ(SortedLines(Reading(file)), SortedLines(XlrdReading(file)));
    for (const auto& w : list) ADD_FAILURE() << kws::Utf16ToUtf8(w.Text);
    book.Errors().SetErrorList(nullptr);
    if (std::string(dir) != "xls-lengths") continue;
    std::vector<std::string> written;
    const std::string formulas = RealFile(dir, (std::string(name) + ".formulas").c_str());
    for (size_t p = 0, n; p < formulas.size(); p = n + 1) {
      n = formulas.find('\n', p);
      written.push_back("formula\t" + formulas.substr(p, n - p));
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(FormulaLines(book), written);
  }
}

// A cell or row record of a legacy stream: its offset, id, sheet and the cells it holds.
struct CellRecord {
  size_t at;
  uint16_t id;
  std::string sheet;
  std::vector<std::string> refs;
  bool longer = false;     // longer than its type says: a FORMULA's tokens, a LABEL's characters
  bool continued = false;  // shorter than its characters: a LABEL continued in CONTINUE records
  size_t number = 0;       // its place among its sheet's records
};

constexpr uint16_t kMULRK = 0x00BD, kMULBLANK = 0x00BE, kROW = 0x0208, kLABEL = 0x0204;
constexpr uint16_t kCellIds[] = {kLABELSST, kLABEL,   0x0203, 0x027E, kMULRK,
                                 kMULBLANK, kFORMULA, kROW,   0x0205, 0x0201};

uint16_t U16Of(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
bool IsBOF(uint16_t id) { return id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809; }

// The cell and row records of each worksheet of `stream` (the sheets named in order), as records
// of their sheet in order; embedded charts' records are not the sheet's.
std::vector<std::vector<CellRecord>> CellRecordsOf(const std::string& stream, bool biff8,
                                                   const std::vector<std::string>& sheetNames) {
  std::vector<std::vector<CellRecord>> sheets;
  int depth = 0;
  size_t number = 0;
  for (size_t p = 0; p + 4 <= stream.size() && p + 4 + U16Of(stream, p + 2) <= stream.size();
       p += 4 + U16Of(stream, p + 2)) {
    const uint16_t id = U16Of(stream, p), length = U16Of(stream, p + 2);
    if (IsBOF(id)) {
      if (++depth == 1 && p > 0) {
        sheets.emplace_back();
        number = 0;
      }
      continue;
    }
    if (id == 0x000A) {
      --depth;
      continue;
    }
    ++number;
    if (depth != 1 || sheets.empty() ||
        std::find(std::begin(kCellIds), std::end(kCellIds), id) == std::end(kCellIds))
      continue;
    CellRecord r{p, id, sheetNames.at(sheets.size() - 1), {}};
    r.number = number;
    const uint16_t row = U16Of(stream, p + 4), first = U16Of(stream, p + 6);
    const uint16_t last = id == kMULRK || id == kMULBLANK ? U16Of(stream, p + 4 + length - 2) : first;
    if (id != kROW)
      for (uint16_t c = first; c <= last; ++c)
        r.refs.push_back(kws::Utf16ToUtf8(xls::ColRowToRefStr(c, row)));
    if (id == kFORMULA && length >= 22) r.longer = 22u + U16Of(stream, p + 4 + 20) != length;
    if (id == kLABEL && length >= 9) {
      const unsigned count = U16Of(stream, p + 10);
      const unsigned own = biff8 ? 9 + count * ((stream[p + 12] & 1) ? 2 : 1) : 8 + count;
      r.longer = own != length;
      r.continued = own > length;
    }
    sheets.back().push_back(std::move(r));
  }
  return sheets;
}

// The stream with each record passed through `f` (the record's bytes in, those written out), the
// sheet list's offsets of the sheets' BOFs moved with them.
std::string Rewritten(const std::string& s, const std::function<std::string(const std::string&)>& f) {
  std::string out;
  std::map<size_t, size_t> moved;
  std::vector<size_t> entries;
  size_t p = 0;
  for (; p + 4 <= s.size() && p + 4 + U16Of(s, p + 2) <= s.size(); p += 4 + U16Of(s, p + 2)) {
    moved[p] = out.size();
    if (U16Of(s, p) == 0x0085) entries.push_back(out.size() + 4);
    out += f(s.substr(p, 4 + U16Of(s, p + 2)));
  }
  out += s.substr(p);
  for (const size_t e : entries) {
    const uint32_t old = uint32_t(U16Of(out, e)) | uint32_t(U16Of(out, e + 2)) << 16;
    const auto it = moved.find(old);
    if (it == moved.end()) continue;
    for (int k = 0; k < 4; ++k) out[e + size_t(k)] = char(it->second >> (8 * k));
  }
  return out;
}

// Damaged copies of a sound legacy stream: the length of each record of `targets` zeroed, lowered
// by 4, raised by 2 and raised to 65535. Each copy reads every cell that python3-xlrd reads of the
// sound file (`want`) but the damaged record's own, and nothing the sound file lacks; each cell
// lost is told as lost with its sheet and its cell, or the cells of its record (E11:G11). Counts
// the copies, and those that kept every cell, into `copies` and `kept`; adds the copies that lost
// a cell to `losing`.
void ExpectOnlyOwnCellsLost(const std::function<std::string(const std::string&)>& read, xls::TXLSBook& book,
                            const std::string& stream, bool biff8, const std::vector<std::string>& want,
                            const std::vector<CellRecord>& targets, size_t& copies, size_t& kept,
                            std::vector<std::pair<std::string, CellRecord>>& losing) {
  for (const CellRecord& t : targets) {
    const uint16_t length = U16Of(stream, t.at + 2);
    for (const uint16_t damaged :
         {uint16_t(0), uint16_t(length >= 4 ? length - 4 : 0), uint16_t(length + 2), uint16_t(65535)}) {
      char what[96];
      std::snprintf(what, sizeof what, "%.4X at %.8X in %s: length %u -> %u", unsigned(t.id), unsigned(t.at),
                    t.sheet.c_str(), unsigned(length), unsigned(damaged));
      SCOPED_TRACE(what);
      std::string copy = stream;
      copy[t.at + 2] = char(damaged & 0xFF);
      copy[t.at + 3] = char(damaged >> 8);
      xls::TXLSErrorList list;
      book.Errors().SetErrorList(&list);
      const std::vector<std::string> ours = SortedLines(read(BiffCompoundFile(copy, biff8)));
      book.Errors().SetErrorList(nullptr);
      ++copies;
      std::vector<std::string> extra, missing;
      std::set_difference(ours.begin(), ours.end(), want.begin(), want.end(), std::back_inserter(extra));
      std::set_difference(want.begin(), want.end(), ours.begin(), ours.end(), std::back_inserter(missing));
      for (const std::string& l : extra) ADD_FAILURE() << "not in the sound file: " << l;
      kept += missing.empty();
      if (!missing.empty()) losing.push_back({what, t});
      std::string lostText;
      for (const auto& w : list)
        if (xls::XLSWarningLosesContent(w.Number)) lostText += kws::Utf16ToUtf8(w.Text) + "\n";
      // Told with its sheet and its cell, or the cells of its record (E11:G11).
      const std::string place = t.refs.size() > 1 ? "cells " + t.refs.front() + ":" + t.refs.back() + " "
                                : t.refs.empty()  ? ""
                                                  : "cell " + t.refs.front() + " ";
      for (const std::string& l : missing) {
        const bool own = std::any_of(t.refs.begin(), t.refs.end(), [&](const std::string& r) {
          return l.starts_with("cell\t" + t.sheet + "\t" + r + "\t");
        });
        EXPECT_TRUE(own) << "lost, not the record's: " << l;
        EXPECT_NE(lostText.find("Sheet \"" + t.sheet + "\": "), std::string::npos) << lostText;
        EXPECT_NE(lostText.find(place), std::string::npos) << place << "\n" << lostText;
      }
      if (missing.empty() && t.id != kROW) {
        EXPECT_EQ(lostText, "");
      }
    }
  }
}

// The names of a loaded book's sheets, escaped as the readings write them.
std::vector<std::string> SheetNames(xls::TXLSBook& book) {
  std::vector<std::string> names;
  for (size_t i = 0; i < book.Count(); ++i) names.push_back(Escaped(book.Items(i)->Name()));
  return names;
}

// Damaged copies of real workbooks (tests/data/xls-lengths: LibreOffice's BIFF8, Gnumeric's BIFF8
// and BIFF7 of one workbook whose sheet "Kinds" holds every cell record in rows 1 to 12, and
// whose sheets End* each end with a cell of one kind): the length of each cell and row record of
// row 11 (whose row index, 10, is EOF's id) and of each sheet's last cell zeroed, lowered by 4,
// raised by 2 and raised to 65535 (ExpectOnlyOwnCellsLost). Every record of these is as long as
// its type fixes or its content gives it, and the records after that length are in step: every
// copy keeps every cell, but those of a ROW (which holds none) zeroed or lowered, whose bytes
// after 0 or 12 read as records in step by chance.
TEST_F(PeerReader, DamagedLength_CopiesOfRealWorkbooksLoseOnlyTheirRecordsCells) {
  size_t copies = 0, kept = 0;
  std::vector<std::pair<std::string, CellRecord>> losing;
  for (const char* name : {"lo-kinds.xls", "gn-kinds.xls", "gn7-kinds.xls"}) {
    SCOPED_TRACE(name);
    const std::string sound = RealFile("xls-lengths", name);
    bool biff8 = true;
    const std::string stream = LegacyStreamOf(sound, biff8);
    const std::vector<std::string> want = SortedLines(XlrdReading(sound));
    Load(sound);
    // The records to damage: each sheet's last cell record, then the records of row 11 of sheet "Kinds".
    std::vector<CellRecord> targets;
    for (const std::vector<CellRecord>& sheet : CellRecordsOf(stream, biff8, SheetNames(book))) {
      if (!sheet.empty() && sheet.back().id != kROW) targets.push_back(sheet.back());
      for (const CellRecord& r : sheet)
        if (r.sheet == "Kinds" && U16Of(stream, r.at + 4) == 10) targets.push_back(r);
    }
    ASSERT_GE(targets.size(), 12u);
    ExpectOnlyOwnCellsLost([this](const std::string& f) { return Reading(f); }, book, stream, biff8, want,
                           targets, copies, kept, losing);
  }
  EXPECT_EQ(copies, 220u);
  for (const auto& [what, r] : losing) ADD_FAILURE() << "lost a cell: " << what;
  std::printf("damaged copies: %zu, every cell kept: %zu\n", copies, kept);
}

// Damaged copies of real workbooks with records longer than their type: LibreOffice's and
// Gnumeric's formulas over array constants (tests/data/xls-lengths) and LibreOffice's shared
// formulas and Gnumeric's BIFF7 array formulas (tests/data/formula), whose FORMULA records hold
// data after their tokens; Gnumeric's BIFF7 kinds workbook with each LABEL 2 bytes longer than its
// characters (as some writers leave them; LibreOffice and xlrd read them); LibreOffice's kinds
// workbook with a record of a later version that the reader does not know (id 0x08CC, a future
// record's header and 8 bytes) before each sheet's EOF; LibreOffice's chart workbook (its sheet's
// last MULRK is followed by a LABELSST whose row reads as the MULRK's next column, so that the
// MULRK before it fits two lengths: one such with its damaged neighbour was read at a chance
// length of 468 bytes, junk cells and 16 cells lost untold). The length of each record longer than its
// type, and of each cell and row record within 16 records after it (or, with the unknown record,
// before it), damaged as ExpectOnlyOwnCellsLost damages it: a sound record before a damaged one
// lines up up to it and keeps its cells, the damaged one is where the line-up breaks, and no cell
// is lost but the damaged record's own, each told with its sheet and cell. Before, a sound LABEL
// before a damaged record was lost with the records up to a chance place in step, and the
// damaged record never named; a damaged last cell before an unknown record was lost.
TEST_F(PeerReader, DamagedLength_NeighboursOfLongRecordsLoseOnlyTheirOwnCells) {
  const auto longerLabels = [](const std::string& s) {
    return Rewritten(s, [](const std::string& r) {
      if (U16Of(r, 0) != kLABEL) return r;
      std::string longer = r + std::string(2, '\0');
      longer[2] = char((r.size() - 2) & 0xFF);
      longer[3] = char((r.size() - 2) >> 8);
      return longer;
    });
  };
  const auto unknownBeforeEOF = [](const std::string& s) {
    int depth = 0, tops = 0;
    return Rewritten(s, [&](const std::string& r) {
      const uint16_t id = U16Of(r, 0);
      if (IsBOF(id) && depth++ == 0) ++tops;
      if (id != 0x000A || --depth > 0 || tops == 1) return r;
      return BiffRecord(0x08CC, BiffBody().U16(0x08CC).U16(0).U32(0).U32(0).U32(0)) + r;
    });
  };
  struct Source {
    const char* dir;
    const char* name;
    std::function<std::string(const std::string&)> made;  // the sound stream of the copies, when made
    bool beforeEnd = false;  // the records to damage are those before each sheet's end
  };
  const Source sources[] = {{"xls-lengths", "lo-arrays.xls", nullptr},
                            {"xls-lengths", "gn-arrays.xls", nullptr},
                            {"xls-lengths", "gn7-arrays.xls", nullptr},
                            {"formula", "libreoffice-biff8-shared.xls", nullptr},
                            {"formula", "gnumeric-biff7-arrays.xls", nullptr},
                            {"xls-lengths", "gn7-kinds.xls", longerLabels},
                            {"xls-lengths", "lo-kinds.xls", unknownBeforeEOF, true},
                            {"xls-charts", "lo-chartprops.xls", nullptr, true}};
  size_t copies = 0, kept = 0;
  std::vector<std::pair<std::string, CellRecord>> losing;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    bool biff8 = true;
    std::string stream = LegacyStreamOf(RealFile(source.dir, source.name), biff8);
    if (source.made) stream = source.made(stream);
    const std::string sound = BiffCompoundFile(stream, biff8);
    const std::vector<std::string> want = SortedLines(XlrdReading(sound));
    xls::TXLSErrorList told;
    book.Errors().SetErrorList(&told);
    ASSERT_EQ(SortedLines(Reading(sound)), want);
    book.Errors().SetErrorList(nullptr);
    for (const auto& w : told) ADD_FAILURE() << kws::Utf16ToUtf8(w.Text);
    std::vector<CellRecord> targets;
    for (const std::vector<CellRecord>& sheet : CellRecordsOf(stream, biff8, SheetNames(book))) {
      std::vector<bool> chosen(sheet.size());
      for (size_t i = 0; i < sheet.size(); ++i) {
        if (source.beforeEnd)  // the cell records among the sheet's last 16 records
          chosen[i] = sheet[i].number + 16 > sheet.back().number;
        else if (sheet[i].longer)
          for (size_t j = i; j < sheet.size() && sheet[j].number <= sheet[i].number + 16; ++j)
            chosen[j] = true;
      }
      for (size_t i = 0; i < sheet.size(); ++i)
        if (chosen[i]) targets.push_back(sheet[i]);
    }
    ASSERT_FALSE(targets.empty());
    ExpectOnlyOwnCellsLost([this](const std::string& f) { return Reading(f); }, book, stream, biff8, want,
                           targets, copies, kept, losing);
  }
  // The others keep every cell: the damaged record is read at its type's or content's length, or
  // a few bytes past its content where the records after it line up (a LABEL longer than its
  // characters), and its sound neighbours at theirs. Those that lose their own cell are of
  // Gnumeric's BIFF7 LABEL of 9,000 characters continued over its record's end, whose content's
  // length no record holds.
  for (const auto& [what, r] : losing)
    EXPECT_TRUE(r.id == kLABEL && r.continued) << "lost its cell: " << what;
  std::printf("damaged copies: %zu, every cell kept: %zu\n", copies, kept);
}

// Every line of the model's dump, warnings aside.
std::vector<std::string> DumpLines(xls::TXLSBook& book) {
  std::vector<std::string> lines;
  kws::bench::DumpModel(
      book, [&](std::string_view line) { lines.emplace_back(line); }, [](std::string_view) {});
  return lines;
}

// Lengths damaged where the bytes after them line up by chance: a ROW raised into the stream's zero
// padding past the last sheet's EOF (zero bytes read as records of id 0 and length 0); a FORMULA
// zeroed whose string token holds bytes that read as PROTECT records of length 0; a LABELSST
// lowered from 10 to 6 over its string index 18, whose bytes read as one PROTECT record of length 0
// with the next record after it. The length the record's content gives it is in step after each:
// the record is read at it, the copy reads as python3-xlrd reads the sound file and dumps as the
// sound file dumps (no junk record read: the sheet stays unprotected), and only the read past is
// told. Before, the three cells of the row were lost, and the junk PROTECT records read.
TEST_F(PeerReader, DamagedLength_ChanceLineUpsAfterIt) {
  std::string strings;
  for (int i = 0; i < 20; ++i) strings += BiffBody().Str8("string " + std::to_string(i));
  const std::string sst = BiffRecord(kSST, BiffBody().U32(20).U32(20).Bytes(strings));
  const std::string row =
      BiffRecord(0x0208, BiffBody().U16(0).U16(0).U16(4).U16(300).U16(0).U16(0).U32(0x100));
  const std::string chance = std::string(1, '\x17') + char(20) + '\0' + [] {
    std::string b;
    for (int i = 0; i < 5; ++i) b += std::string("\x12\0\0\0", 4);
    return b;
  }();
  const std::string sheet = row + Number(0, 0, 1.5) + Number(0, 1, 2.5) + LabelSst(0, 2, 18) +
                            Formula(1, 0, Cached(5), 0, chance) + Number(1, 1, 7);
  const std::string sound =
      WithSheetOffsets(BiffWorkbookStream(sst + BiffBoundSheet("Sheet1"), {sheet})) + std::string(600, '\0');
  const auto at = [&](uint16_t id) { return RecordsOf(sound, id).front(); };
  const auto withLength = [&](size_t record, size_t length) {
    std::string s = sound;
    s[record + 2] = char(length & 0xFF);
    s[record + 3] = char(length >> 8);
    return s;
  };
  const size_t eofEnd = RecordsOf(sound, 0x000A).back() + 4;
  const std::string xlrd = XlrdReading(BiffCompoundFile(sound));
  Load(BiffCompoundFile(sound));
  const std::vector<std::string> soundDump = DumpLines(book);
  ASSERT_NE(xlrd.find("cell\tSheet1\tC1\tstring 18\n"), std::string::npos) << xlrd;
  for (const auto& [what, copy, written, own] :
       {std::tuple<const char*, std::string, unsigned, unsigned>{
            "ROW raised into the zero padding", withLength(at(0x0208), eofEnd + 8 - at(0x0208) - 4),
            unsigned(eofEnd + 8 - at(0x0208) - 4), 16},
        {"FORMULA zeroed over PROTECT-like tokens", withLength(at(kFORMULA), 0), 0, 22 + 23},
        {"LABELSST lowered onto a PROTECT-like index", withLength(at(kLABELSST), 6), 6, 10}}) {
    SCOPED_TRACE(what);
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    EXPECT_EQ(SortedLines(Reading(BiffCompoundFile(copy))), SortedLines(xlrd));
    EXPECT_EQ(DumpLines(book), soundDump);
    book.Errors().SetErrorList(nullptr);
    ASSERT_EQ(list.size(), 1u);
    const std::string told = kws::Utf16ToUtf8(list[0].Text);
    EXPECT_TRUE(told.starts_with("W2025: Read past a fault, nothing lost: Sheet \"Sheet1\": record # "))
        << told;
    EXPECT_NE(told.find("its length " + std::to_string(written) +
                        " is not the record's, it is read at the length " + std::to_string(own) +
                        (own == 22 + 23 ? " its content gives it" : " its type holds")),
              std::string::npos)
        << told;
  }
}

}  // namespace

namespace {

using namespace xls::biff::records_test;

// Ten numbers in each of rows `first` to `last`.
std::string NumberRows(uint16_t first, uint16_t last) {
  std::string s;
  for (uint16_t r = first; r <= last; ++r)
    for (uint16_t c = 0; c < 10; ++c) s += Number(r, c, r * 100 + c + 0.5);
  return s;
}

// A BIFF8 workbook stream of one sheet "Sheet1" holding `cells` between rows of numbers (1 to 2,
// 4 to 13) and `last` after them, its shared strings "s0" to "s63", then the stream's zero padding.
std::string OneSheetStream(const std::string& cells, const std::string& last = "") {
  std::string strings;
  for (int i = 0; i < 64; ++i) strings += BiffBody().Str8("s" + std::to_string(i));
  const std::string sst = BiffRecord(kSST, BiffBody().U32(64).U32(64).Bytes(strings));
  return WithSheetOffsets(BiffWorkbookStream(sst + BiffBoundSheet("Sheet1"),
                                             {NumberRows(0, 1) + cells + NumberRows(3, 12) + last})) +
         std::string(64, '\0');
}

std::string WithLength(std::string s, size_t at, uint16_t length) {
  s[at + 2] = char(length & 0xFF);
  s[at + 3] = char(length >> 8);
  return s;
}

// Lengths damaged where the bytes at the damaged length, or at the one its content gives it, read
// as records by chance, and the rules that tell them apart. Each copy reads every cell that
// python3-xlrd reads of the sound file (or of the sound file without a record that is not there,
// where xlrd cannot read it) but the cells `lost`, which are told with their sheet and cells, and
// tells what `told` says, or nothing:
// - a MULBLANK lowered from 12 to 10 whose cut body ends with a word equal to the last column it
//   would have (its last XF index, 15, for O3:P3): 107 other cells were lost, told "Bad record";
// - a MULBLANK raised by 2 whose last word is then the next FORMULA's id, its next column: the
//   FORMULA's bytes were read as records and 85 cells lost, none named;
// - a LABELSST lowered from 10 to 6 whose string index (60) reads as a CONTINUE header of length 0:
//   a record of a fixed length is never continued, it is read at its type's length (the cell was
//   lost unnamed);
// - a LABEL 2 bytes longer than its characters ("83" in UTF-16) lowered from 15 to 11: a count of
//   characters that the length does not hold is damage, though "3" and the zero bytes after it
//   read as a PRINTSIZE record of length 0 (it read "8" for "83", nothing told): the records after
//   its content line up 2 bytes past it, where it is read (less than a record header between);
// - a LABEL whose 4 bytes past its characters read as a PROTECT record of length 0, sound: both its
//   length and its content's line up, and a cell comes at once after the written one, so that one
//   is the record's (nothing told, no PROTECT read);
// - a LABEL of no body before a NUMBER of column 9 whose bytes read as a count of 9 characters
//   ending with the NUMBER: a written length too short to hold the count is kept (the record is
//   skipped as too short, 2003) and the NUMBER read;
// - a MULRK (C3:E3) zeroed before a record of an id no record has: nothing lines up after its own
//   length, it is lost, told as its cells C3:E3, and the records read on after the bad one;
// - a FORMULA whose tokens are not tokens, its length raised into the stream's zero padding: zero
//   bytes are no records, the FORMULA is lost, told, and the sheet's EOF read.
TEST_F(PeerReader, DamagedLength_ChanceLengthsAreNotTaken) {
  const std::string mulblank15 = BiffRecord(0x00BE, BiffBody().U16(2).U16(14).U16(1).U16(1).U16(15).U16(16));
  const std::string mulblank3 = BiffRecord(0x00BE, BiffBody().U16(2).U16(3).U16(0).U16(0).U16(0).U16(5));
  const std::string formula = Formula(2, 8, Cached(4), 0, kTokInt);
  const std::string label83 = BiffRecord(kLABEL, Cell(2, 1).U16(2).U8(1).U16(u'8').U16(u'3').U16(0));
  const std::string protectPadded =
      BiffRecord(kLABEL, Cell(2, 1).U16(3).U8(0).Bytes("abc").U16(0x0012).U16(0));
  const std::string plainLabel = BiffRecord(kLABEL, Cell(2, 1).U16(3).U8(0).Bytes("abc"));
  const std::string number9 = Number(2, 9, 9.5);
  const std::string mulrk =
      BiffRecord(kMULRK, Cell(2, 2).U32(0x0C9).U16(0).U32(0x0CD).U16(0).U32(0x0D1).U16(4));
  const std::string badId = BiffRecord(0x8203, Cell(2, 6).F64(1.0));
  const std::string junkFormula = Formula(13, 0, Cached(1), 0, std::string("\xFF\xFF\xFF", 3));

  struct Case {
    const char* what;
    std::string oracle;  // the stream xlrd reads
    std::string copy;    // the stream read
    std::vector<const char*> lost;
    std::string told;  // a text of the one warning told; empty: nothing told
  };
  std::vector<Case> cases;
  {
    const std::string s = OneSheetStream(mulblank15 + formula);
    cases.push_back({"MULBLANK lowered from 12 to 10",
                     s,
                     WithLength(s, RecordsOf(s, 0x00BE)[0], 10),
                     {},
                     "its length 10 is not the record's, it is read at the length 12 its content gives it"});
  }
  {
    const std::string s = OneSheetStream(mulblank3 + formula);
    cases.push_back({"MULBLANK raised by 2",
                     s,
                     WithLength(s, RecordsOf(s, 0x00BE)[0], 14),
                     {},
                     "its length 14 is not the record's, it is read at the length 12 its content gives it"});
  }
  {
    const std::string s = OneSheetStream(LabelSst(2, 0, 60));
    cases.push_back({"LABELSST lowered from 10 to 6",
                     s,
                     WithLength(s, RecordsOf(s, kLABELSST)[0], 6),
                     {},
                     "its length 6 is not the record's, it is read at the length 10 its type holds"});
  }
  {
    const std::string s = OneSheetStream(label83);
    cases.push_back(
        {"LABEL lowered from 15 to 11",
         s,
         WithLength(s, RecordsOf(s, kLABEL)[0], 11),
         {},
         "its length 11 is not the record's, it is read at the length 15 that holds its content"});
  }
  {
    const std::string s = OneSheetStream(protectPadded);
    cases.push_back({"LABEL padded with a PROTECT-like word", OneSheetStream(plainLabel), s, {}, ""});
  }
  {
    const std::string s = OneSheetStream(BiffRecord(kLABEL, "") + number9);
    const size_t at = RecordsOf(s, kLABEL)[0];
    char told[160];
    std::snprintf(told, sizeof told, "0204 Offs: %.8X: Record too short", unsigned(at));
    cases.push_back({"LABEL of no body before a NUMBER", OneSheetStream(number9), s, {}, told});
  }
  {
    const std::string s = OneSheetStream(mulrk + badId);
    cases.push_back({"MULRK zeroed before a bad id",
                     s,
                     WithLength(s, RecordsOf(s, kMULRK)[0], 0),
                     {"C3", "D3", "E3"},
                     "cells C3:E3 are lost"});
  }
  {
    const std::string s = OneSheetStream("", junkFormula);
    const size_t at = RecordsOf(s, kFORMULA)[0], eof = at + 4 + 22 + 3;
    char told[160];
    std::snprintf(told, sizeof told, "cell A14 is lost, the records are read on from Offs: %.8X",
                  unsigned(eof));
    cases.push_back(
        {"FORMULA raised into the zero padding", s, WithLength(s, at, 22 + 3 + 4 + 8), {"A14"}, told});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected = XlrdReading(BiffCompoundFile(c.oracle));
    for (const char* ref : c.lost) {
      const size_t line = expected.find(std::string("cell\tSheet1\t") + ref + "\t");
      ASSERT_NE(line, std::string::npos) << ref;
      expected.erase(line, expected.find('\n', line) + 1 - line);
    }
    xls::TXLSErrorList list;
    book.Errors().SetErrorList(&list);
    EXPECT_EQ(SortedLines(Reading(BiffCompoundFile(c.copy))), SortedLines(expected));
    book.Errors().SetErrorList(nullptr);
    std::string texts;
    for (const auto& w : list) texts += kws::Utf16ToUtf8(w.Text) + "\n";
    if (c.told.empty()) {
      EXPECT_EQ(texts, "");
      // Nothing read that the file's cells do not hold (a PROTECT record read from a LABEL's bytes).
      const std::vector<std::string> dump = DumpLines(book);
      Load(BiffCompoundFile(c.oracle));
      EXPECT_EQ(dump, DumpLines(book));
      continue;
    }
    EXPECT_EQ(list.size(), 1u) << texts;
    EXPECT_NE(texts.find(c.told), std::string::npos) << texts;
    for (const char* ref : c.lost) EXPECT_NE(texts.find("Sheet \"Sheet1\""), std::string::npos) << ref;
  }
}

}  // namespace
