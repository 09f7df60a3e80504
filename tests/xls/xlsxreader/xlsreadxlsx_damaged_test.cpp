// The package reader over damaged packages written by the tests' zip writer: parts cut short or
// damaged in their zip entries, packages whose frame is damaged, and what each reading tells.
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

// ---- damaged parts ---------------------------------------------------------------------------------

// A part that is not the workbook, a sheet or the shared strings, cut in half, is dropped with a
// warning naming it; the cells load (as LibreOffice loads them).
TEST_F(ReadXLSX, DamagedParts_TableLinkStylesCommentsAreDroppedAndTheCellsLoad) {
  const std::string rel = std::string(kws::test::kRelNs) + "/";
  const std::string table =
      std::string("<table xmlns=\"") + kws::test::kMainNs +
      "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:A2\"><tableColumns count=\"1\">"
      "<tableColumn id=\"1\" name=\"c\"/></tableColumns></table>";
  const std::string link =
      std::string("<externalLink xmlns=\"") + kws::test::kMainNs +
      "\"><externalBook><sheetNames><sheetName val=\"Other\"/></sheetNames></externalBook>"
      "</externalLink>";
  const std::string comments = std::string("<comments xmlns=\"") + kws::test::kMainNs +
                               "\"><authors><author>a</author></authors><commentList><comment ref=\"A1\" "
                               "authorId=\"0\"><text><t>note</t></text></comment></commentList></comments>";
  const std::string styles = std::string("<styleSheet xmlns=\"") + kws::test::kMainNs +
                             "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>";
  const auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
  TPackageBuilder b;
  b.Sheet("S",
          WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>",
                       "<tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>"),
          "worksheet",
          "<Relationship Id=\"rIdT\" Type=\"" + rel +
              "table\" Target=\"../tables/table1.xml\"/>"
              "<Relationship Id=\"rIdC\" Type=\"" +
              rel + "comments\" Target=\"../comments1.xml\"/>")
      .Styles(half(styles))
      .WorkbookExtra("<externalReferences><externalReference r:id=\"rIdX\"/></externalReferences>")
      .WorkbookRel("rIdX", "externalLink", "externalLinks/externalLink1.xml")
      .Part("xl/externalLinks/externalLink1.xml", half(link))
      .Part("xl/tables/table1.xml", half(table))
      .Part("xl/comments1.xml", half(comments));
  Load(b);
  EXPECT_EQ(Text(u"A1"), u"needle");
  EXPECT_EQ(Text(u"A2"), u"2");
  EXPECT_EQ(Sheet().Xc12Sheet().Tables().Count(), 0u);
  // the damaged link keeps its place in the list, empty: formulas name external books by position
  ASSERT_EQ(book->Manager().XLinks().Count(), 1u);
  EXPECT_TRUE(book->Manager().XLinks().Items(0)->FExternalBook.FSheetNames.empty());
  EXPECT_TRUE(Warned(u"Table xl/tables/table1.xml not read: Unexpected end of file in XML"));
  EXPECT_TRUE(Warned(u"External link xl/externalLinks/externalLink1.xml not read"));
  EXPECT_TRUE(Warned(u"Styles not read"));
  EXPECT_TRUE(Warned(u"Comments of the sheet S not read to their end"));
  // A table the sheet names but the package lacks is a warning too.
  TPackageBuilder missing;
  missing.Sheet("S",
                WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                             "<tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>"),
                "worksheet",
                "<Relationship Id=\"rIdT\" Type=\"" + rel + "table\" Target=\"../tables/none.xml\"/>");
  SetUp();
  Load(missing);
  EXPECT_EQ(Text(u"A1"), u"1");
  EXPECT_TRUE(Warned(u"Table xl/tables/none.xml not read"));
}

// A sheet part that ends early keeps the cells read before its end, with a warning: cut after a
// complete tag (elements left open) and cut inside a tag.
TEST_F(ReadXLSX, Sheet_CutShortKeepsTheCellsBeforeTheEndWithAWarning) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
      "</row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>";
  const std::string whole = WorksheetXml(rows);
  const size_t afterRow2 = whole.find("<row r=\"3\"");
  for (const size_t cut : {afterRow2, afterRow2 + 7}) {
    SetUp();  // a fresh book and warning list
    TPackageBuilder b;
    b.Sheet("S", whole.substr(0, cut));
    Load(b);
    EXPECT_EQ(Text(u"A1"), u"1") << cut;
    EXPECT_EQ(Text(u"A2"), u"2") << cut;
    EXPECT_EQ(Text(u"A3"), u"") << cut;
    EXPECT_TRUE(Warned(u"Sheet \"S\" ends early")) << cut;
  }
  SetUp();
  LoadRows(rows);
  EXPECT_EQ(Text(u"A3"), u"3");
  EXPECT_FALSE(Warned(u"ends early"));
}

// A shared-strings part that cannot be read to its end keeps the strings read before the fault at
// their indexes, on both roads: the cells of those strings, the numbers and the inline strings read
// as in the sound part, and each cell whose string is gone is told by its place after one warning
// that names the part. Cut inside an item of runs, cut between items, and an end tag with nothing
// open; the sound part tells nothing.
TEST_F(ReadXLSX, SharedStrings_DamagedPartKeepsTheStringsBeforeTheFault) {
  const std::string head =
      std::string("<sst xmlns=\"") + kws::test::kMainNs + "\"><si><t>zero</t></si><si><t>one</t></si>";
  const std::string rich = "<si><r><rPr><b/></rPr><t>two</t></r><r><t> words</t></r></si>";
  const std::string whole = head + rich + "<si><t>three</t></si></sst>";
  const struct {
    const char* what;
    std::string sst;
    int kept;
    const char* why;
  } cases[] = {
      {"sound", whole, 4, nullptr},
      {"cut in an item of runs", head + rich.substr(0, 40), 2,
       "Unexpected end of file in XML (xl/sharedStrings.xml, line 1, column "},
      {"cut between items", head, 2, "Unexpected end of file in XML (xl/sharedStrings.xml, line 1, column "},
      // The root's end tag before more of its content and the stray end tag after it are passed
      // over: the string after them is read (libxml2's recovering parse ends at the root's end),
      // told as faults read past, nothing lost.
      {"end tag with nothing open", head + rich + "</sst></si><si><t>three</t></si></sst>", 4,
       "read past 2 faults of its XML: 1 end tag naming no element open passed over, 1 end tag of the "
       "document element before more of its content passed over, the reading going on inside it (the "
       "first: Syntax error in XML: end tag \"si\" does not close element \"sst\" (xl/sharedStrings.xml, "
       "line 1, column "},
  };
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
      "t=\"s\"><v>2</v></c>"
      "<c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"inlineStr\"><is><t>inline</t></is></c><c "
      "r=\"F1\"><v>5</v></c>"
      "<c r=\"G1\" t=\"s\"><f>\"x\"</f><v>3</v></c></row>";
  const std::vector<std::u16string> texts = {u"zero",   u"one", u"two words", u"three",
                                             u"inline", u"5",   u"three"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPackageBuilder b;
    b.Sheet("S", WorksheetXml(rows));
    b.SharedStrings(c.sst);
    std::vector<std::u16string> expected = texts;
    std::vector<std::u16string> lostCells;
    for (const auto& [col, index] : {std::pair{2, 2}, {3, 3}, {6, 3}}) {
      if (index < c.kept) continue;
      expected[size_t(col)].clear();
      lostCells.push_back(u"W2002: Shared string index " + kws::Utf8ToUtf16(std::to_string(index)) +
                          u" (sheet \"S\", cell " + xls::ColRowToRefStr(col, 0) + u") out of range");
    }
    for (const bool direct : {false, true}) {
      SetUp();
      std::vector<std::u16string> seen;
      book->SetDirectRead(direct);
      book->SetOnReadCell([&](xls::TXLSEventCell& e) {
        seen.push_back(e.FCellType == TXLSCellType::xctFloat ? u"5" : e.FValString);
      });
      Load(b);
      if (!direct)
        for (int32_t col = 0; col < int32_t(texts.size()); ++col) seen.push_back(Sheet().GetAsString(col, 0));
      EXPECT_EQ(seen, expected) << direct;
      EXPECT_EQ(Told(xls::XLSWARN_BIFF_SST_INDEX), lostCells) << direct;
      const bool readPast = c.why && std::string_view(c.why).starts_with("read past");
      const auto lost = Told(readPast ? xls::XLSWARN_READ_PAST : xls::XLSWARN_CONTENT_LOST);
      if (!c.why) {
        EXPECT_TRUE(lost.empty()) << direct;
        continue;
      }
      ASSERT_EQ(lost.size(), 1u) << direct;
      if (readPast) {
        EXPECT_TRUE(Told(xls::XLSWARN_CONTENT_LOST).empty());
      }
      const std::u16string part =
          readPast ? u"W2025: Read past a fault, nothing lost: Shared strings: part xl/sharedStrings.xml "
                   : u"W2023: Content lost: Shared strings: part xl/sharedStrings.xml ";
      const std::u16string told = readPast ? part + kws::Utf8ToUtf16(c.why)
                                           : part + u"is damaged, the strings after its first " +
                                                 kws::Utf8ToUtf16(std::to_string(c.kept)) +
                                                 u" are lost with the texts of the cells that use them (" +
                                                 kws::Utf8ToUtf16(c.why);
      EXPECT_TRUE(lost[0].starts_with(told)) << kws::Utf16ToUtf8(lost[0]);
    }
  }
}

// A shared-strings part whose data ends a few bytes before its declared size (the zip entry's
// deflate data complete, its size and CRC-32 those of the whole part): cut inside or just before
// the table's end tag, every string was read and the part is told as read past, nothing lost; cut
// into the last item, that item is lost and told so.
TEST_F(ReadXLSX, SharedStrings_DataEndingInTheTablesEndTagKeepsEveryString) {
  const std::string whole = std::string("<sst xmlns=\"") + kws::test::kMainNs +
                            "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si></sst>";
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c></row>";
  const struct {
    size_t missing;
    const char* told;  // the start of the one warning
    std::u16string last;
  } cases[] = {
      {1,
       "W2025: Read past a fault, nothing lost: Shared strings: part xl/sharedStrings.xml ends 1 byte "
       "short, "
       "in the end tag of its table: its 3 strings read whole as they inflated, where they may differ from "
       "what was written (",
       u"two"},
      {6,
       "W2025: Read past a fault, nothing lost: Shared strings: part xl/sharedStrings.xml ends 6 bytes "
       "short, "
       "in the end tag of its table: its 3 strings read whole as they inflated, where they may differ from "
       "what was written (",
       u"two"},
      {7,
       "W2023: Content lost: Shared strings: part xl/sharedStrings.xml is damaged, the strings after its "
       "first 2 are lost",
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    const std::string cut = whole.substr(0, whole.size() - c.missing);
    kws::test::RepeatedText packed{
        kws::test::RawDeflate(cut),
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(whole.data()), uInt(whole.size()))), whole.size()};
    TPackageBuilder b;
    b.Sheet("S", WorksheetXml(rows))
        .WorkbookRel("rIdSst", "sharedStrings", "sharedStrings.xml")
        .PackedPart("xl/sharedStrings.xml", packed);
    SetUp();
    Load(b);
    EXPECT_EQ(Sheet().GetAsString(0, 0), u"zero");
    EXPECT_EQ(Sheet().GetAsString(1, 0), c.last);
    const auto lost = Told(xls::XLSWARN_CONTENT_LOST), past = Told(xls::XLSWARN_READ_PAST);
    std::vector<std::u16string> all = lost;
    all.insert(all.end(), past.begin(), past.end());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].starts_with(kws::Utf8ToUtf16(c.told))) << kws::Utf16ToUtf8(all[0]);
  }
}

// A sheet part whose zip entry is damaged (here its CRC-32 does not match; an inflater meeting
// damaged deflate data writes junk before it notices) that holds cells and then cells at places
// cells read before took, as junk does: on both roads, the store's and direct reading (the
// read-cell event, which stores nothing), the first such cell ends the reading there, every cell
// before it kept (stored, or handed to the event) and none after it, told once in the same words.
// The same part with its CRC-32 right is sound: every cell is read, as it always was (on the direct
// road each is handed on; in the store a later cell replaces the earlier at its place).
TEST_F(ReadXLSX, Sheet_DamagedPartsCellsAtEarlierPlacesEndTheReadingOnBothRoads) {
  const auto text = [](const char* ref, const char* t) {
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
  };
  const std::string before = "<row r=\"1\">" + text("A1", "alpha") +
                             "<c r=\"B1\"><v>1</v></c></row><row r=\"2\">" + text("A2", "beta") + "</row>";
  const struct {
    const char* name;
    std::string rows;                 // after `before`
    const char* behind;               // the first cell behind the front
    std::vector<std::string> after;   // what the direct road hands on after `before` in sound bytes
    std::vector<std::string> stored;  // the store's texts of the cells in sound bytes
  } cases[] = {
      {"a cell with a value",
       "<row r=\"1\">" + text("A1", "junk") + text("C1", "junkc") + "</row><row r=\"4\">" +
           text("A4", "junkd") + "</row>",
       "A1",
       {"A1=junk", "C1=junkc", "A4=junkd"},
       {"A1=junk", "B1=1", "A2=beta", "C1=junkc", "A4=junkd"}},
      // The run of bare cells moves the front on to C3 on both roads.
      {"a cell behind a run of bare cells",
       "<row r=\"3\"><c/><c/><c/>" + text("B3", "junk") + "</row>",
       "B3",
       {"B3=junk"},
       {"A1=alpha", "B1=1", "A2=beta", "B3=junk"}},
      {"an empty cell",
       "<row r=\"2\"><c r=\"A2\"/></row><row r=\"5\">" + text("A5", "junk") + "</row>",
       "A2",
       {"A5=junk"},
       {"A1=alpha", "B1=1", "A2=", "A5=junk"}},
  };
  const std::vector<std::string> kept = {"A1=alpha", "B1=1", "A2=beta"};
  for (const auto& c : cases)
    for (const bool damaged : {false, true})
      for (const bool direct : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (damaged ? ", damaged" : ", sound") +
                     (direct ? ", direct" : ", store"));
        const std::string xml = WorksheetXml(before + c.rows);
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(xml.data()), uInt(xml.size())));
        TPackageBuilder b;
        b.PackedSheet("S", {kws::test::RawDeflate(xml), damaged ? crc ^ 1 : crc, xml.size()});
        SetUp();
        std::vector<std::string> seen;
        if (direct) {
          book->SetDirectRead(true);
          book->SetOnReadCell([&](xls::TXLSEventCell& e) {
            seen.push_back(kws::Utf16ToUtf8(xls::ColRowToRefStr(e.FCol, e.FRow)) + "=" +
                           (e.FCellType == TXLSCellType::xctString ? kws::Utf16ToUtf8(e.FValString)
                                                                   : std::to_string(int(e.FValFloat))));
          });
        }
        ASSERT_NO_THROW(Load(b));
        std::vector<std::u16string> told = Told(xls::XLSWARN_CONTENT_LOST);
        for (const auto& w : Told(xls::XLSWARN_CHECKSUM)) told.push_back(w);
        std::vector<std::string> all = kept;
        if (!damaged) all.insert(all.end(), c.after.begin(), c.after.end());
        if (direct) {
          EXPECT_EQ(seen, all);
        } else {
          // In damaged bytes each place holds what the cells before the first behind the front put there.
          for (const std::string& cell : c.stored) {
            const std::string ref = cell.substr(0, cell.find('=') + 1);
            const auto k =
                std::find_if(kept.begin(), kept.end(), [&](const auto& l) { return l.starts_with(ref); });
            const std::string expected = !damaged ? cell : k != kept.end() ? *k : ref;
            EXPECT_EQ(ref + kws::Utf16ToUtf8(Text(kws::Utf8ToUtf16(ref.substr(0, ref.size() - 1)))),
                      expected);
          }
        }
        if (!damaged) {
          EXPECT_EQ(told, std::vector<std::u16string>{});
          continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(
            kws::Utf16ToUtf8(told[0]),
            std::string(
                "W2023: Content lost: Sheet \"S\": part xl/worksheets/sheet1.xml is damaged, its "
                "reading ended at a fault before the damage: the cells before it read as they "
                "inflated, where they may differ from what was written, the cells after it not read (") +
                "ZIP entry \"xl/worksheets/sheet1.xml\" is damaged (CRC-32 mismatch); the fault: Sheet "
                "\"S\", cell " +
                c.behind + " is a place a cell read before it took)");
      }
}

// The work on the faults a load steps over is bounded for the file, not for each sheet: three
// sheets, each of 2,000 elements open and 10,000 end tags that close none of them, compare in all
// no more names than the one bound (16,777,216, the first 64 of each fault free) lets one part
// compare; the second and third sheets end at their first fault, the bound spent, told as content
// lost. Counted: the names compared over the sheets.
TEST_F(ReadXLSX, Sheet_FaultsWorkBoundedForTheFileNotEachSheet) {
  std::string deep = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  for (int i = 0; i < 2000; ++i) deep += "<x>";
  for (int i = 0; i < 10000; ++i) deep += "</b>";
  TPackageBuilder b;
  for (const char* name : {"S1", "S2", "S3"}) b.Sheet(name, WorksheetXml(deep));
  bytes = b.Bytes();
  xls::TXLSXSheetWork work;
  book->Read(xls::TExcelVersion::xvExcel2007, [&] {
    xls::TXLSViewStream zip(bytes);
    xls::TXLSReadXLSX reader(book->Manager(), nullptr);
    reader.LoadFromStream(zip, &work);
  });
  EXPECT_GT(work.Xml.FaultNamesCompared, 16777216u);
  EXPECT_LT(work.Xml.FaultNamesCompared, 16777216u + 64u * 30000u + 3u * 2000u);
  const auto lost = Told(xls::XLSWARN_CONTENT_LOST);
  ASSERT_EQ(lost.size(), 3u);
  for (const auto& w : lost)
    EXPECT_NE(w.find(u"the limit of the work on the faults stepped over"), std::u16string::npos)
        << kws::Utf16ToUtf8(w);
}

TEST_F(ReadXLSX, DamagedPackagesRaiseAndLeaveTheModelEmpty) {
  LoadRows("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  const std::string good = bytes;
  const std::vector<std::string> damaged = {
      std::string(),                                      // empty
      std::string("PK\x03\x04") + std::string(500, 'x'),  // a zip header and noise
      good.substr(0, 30),                                 // cut inside the first entry
  };
  for (const std::string& d : damaged) {
    EXPECT_ANY_THROW(xls::LoadFromBytes(*book, AsSpan(d)));
    EXPECT_EQ(book->Count(), 0u);
  }
  xls::LoadFromBytes(*book, AsSpan(good));
  EXPECT_EQ(Text(u"A1"), u"1");
}

// The bytes of `zip` with the names of its local and directory records written with backslashes
// for slashes, as some writers store them.
std::string WithBackslashNames(std::string zip) {
  const auto le16 = [&zip](size_t at) {
    return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8;
  };
  for (const auto& [signature, header, nameLength] :
       {std::tuple{std::string("PK\x03\x04"), size_t(30), size_t(26)},
        std::tuple{std::string("PK\x01\x02"), size_t(46), size_t(28)}}) {
    for (size_t at = 0; (at = zip.find(signature, at)) != std::string::npos; at += 4)
      std::replace(zip.begin() + std::ptrdiff_t(at + header),
                   zip.begin() + std::ptrdiff_t(at + header + le16(at + nameLength)), '/', '\\');
  }
  return zip;
}

// Packages damaged as real ones are: the end record's directory offset moved (one byte on, back
// into the data, past the end of the file), entry names stored with backslashes, the package
// relationships not XML. Each is read whole as far as it goes, every cell found, and told as read
// in part where a part was gone without; the whole package and the backslash one say nothing.
TEST_F(ReadXLSX, DamagedPackages_ReadAsFarAsTheyGoAndTold) {
  TPackageBuilder b;
  b.Sheet("S",
          WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kept</t></is></c><c r=\"B1\"><v>7</v>"
                       "</c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"))
      .SharedStrings(SharedStringsXml({"shared"}));
  const std::string whole = b.Bytes();
  const size_t end = whole.size() - 22;
  const auto moved = [&](int64_t by) {
    std::string bytes = whole;
    uint32_t at = 0;
    for (int i = 3; i >= 0; --i) at = at << 8 | uint8_t(whole[end + 16 + size_t(i)]);
    const uint32_t to = uint32_t(int64_t(at) + by);
    for (int i = 0; i < 4; ++i) bytes[end + 16 + size_t(i)] = char(to >> (8 * i));
    return bytes;
  };
  TPackageBuilder noTypes = b;
  noTypes.WithoutContentTypes();
  // The styles part's directory record placing it past the end of the file.
  TPackageBuilder styled = b;
  styled.Styles(std::string("<styleSheet xmlns=\"") + kws::test::kMainNs +
                "\"><fonts count=\"1\"><font/></fonts></styleSheet>");
  std::string stylesPast = styled.Bytes();
  const size_t stylesRecord = stylesPast.find("xl/styles.xml", stylesPast.find("PK\x01\x02")) - 46;
  const uint32_t past = uint32_t(stylesPast.size() + 100);
  for (int i = 0; i < 4; ++i) stylesPast[stylesRecord + 42 + size_t(i)] = char(past >> (8 * i));
  TPackageBuilder notXml = b;
  notXml.RootRels(std::string("\x89PNG\r\n\x1A\n") + " not a relationships part");
  const std::u16string scanned =
      u"W2023: Content lost: zip directory missing or damaged, 6 entries found by their local headers";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> told;
  } cases[] = {
      {"whole", whole, {}},
      {"directory offset +1", moved(1), {scanned}},
      {"directory offset -40", moved(-40), {scanned}},
      {"directory offset past the end", moved(int64_t(whole.size())), {scanned}},
      {"backslash names", WithBackslashNames(whole), {}},
      {"content types not in the package",
       noTypes.Bytes(),
       {u"W2023: Content lost: [Content_Types].xml not in the package: the parts found through their "
        u"relationships alone"}},
      {"styles record past the end of the file",
       stylesPast,
       {u"W2023: Content lost: zip entry xl/styles.xml not read: its directory record places it past the end "
        u"of the file (Unknown zip file (xl/styles.xml, byte offset " +
        kws::Utf8ToUtf16(std::to_string(past)) + u" of the archive))"}},
      {"package relationships not XML",
       notXml.Bytes(),
       {u"W2023: Content lost: Package relationships _rels/.rels not read (Syntax error in XML: can not find "
        u"\"<\" "
        u"(_rels/.rels, line 1, column 0)): the workbook read from xl/workbook.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    book = std::make_unique<xls::TXLSBook>(xls::Engine());
    book->Errors().SetSaveToList(true);
    bytes = c.bytes;
    ASSERT_NO_THROW(xls::LoadFromBytes(*book, AsSpan(bytes)));
    EXPECT_EQ(Text(u"A1"), u"kept");
    EXPECT_EQ(Text(u"B1"), u"7");
    EXPECT_EQ(Text(u"C1"), u"shared");
    EXPECT_EQ(Told(xls::XLSWARN_CONTENT_LOST), c.told);
  }
  // Nothing found: the reason names the part and why.
  TPackageBuilder none;
  none.Sheet("S", WorksheetXml("")).RootRels("not xml");
  std::string noWorkbook = none.Bytes();
  noWorkbook.replace(noWorkbook.find("xl/workbook.xml"), 15, "xl/workbook.xmX");
  noWorkbook.replace(noWorkbook.find("xl/workbook.xml", noWorkbook.find("PK\x01\x02")), 15,
                     "xl/workbook.xmX");
  bytes = noWorkbook;
  try {
    xls::LoadFromBytes(*book, AsSpan(bytes));
    FAIL() << "loaded";
  } catch (const xls::XLSRWException& e) {
    EXPECT_STREQ(e.what(),
                 "Can not find workbook in OPC: the package relationships are damaged or empty, and "
                 "xl/workbook.xml is not in the package either (_rels/.rels)");
  }
}

// The losses of each damaged package of the shared table are told with the same texts on the
// store's road and on direct reading, the table's text among them (the sheet and cell of a
// cell's loss named); the good package tells none on either road.
TEST_F(ReadXLSX, DamagedWorkbooks_BothRoadsTellTheSameLosses) {
  const auto lost = [&](const std::string& file, bool direct) {
    SetUp();
    book->Errors().SetIgnoreXMLWarnings(true);
    if (direct) {
      book->SetDirectRead(true);
      book->SetOnReadCell([](xls::TXLSEventCell&) {});
    }
    bytes = file;
    xls::LoadFromBytes(*book, AsSpan(bytes));
    std::vector<std::string> told;
    for (const auto& e : book->Errors().ErrorList())
      if (xls::XLSWarningLosesContent(e.Number)) told.push_back(kws::Utf16ToUtf8(e.Text));
    return told;
  };
  std::vector<kws::test::DamagedWorkbook> books = kws::test::DamagedWorkbooks();
  for (const kws::test::DamagedWorkbook& c : kws::test::DamagedWorkbooksOfWholeLoads()) books.push_back(c);
  for (const kws::test::DamagedWorkbook& c : books) {
    if (!c.name.ends_with(".xlsx") || c.name == "budget.xlsx") continue;  // the budget's is the drawing's
    SCOPED_TRACE(c.name);
    const std::vector<std::string> stored = lost(c.bytes, false);
    EXPECT_EQ(lost(c.bytes, true), stored);
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const std::string& t) {
      return t.find(c.lost) != std::string::npos;
    })) << (stored.empty() ? "" : stored[0]);
  }
  EXPECT_EQ(lost(kws::test::GoodWorkbook(), false), std::vector<std::string>());
  EXPECT_EQ(lost(kws::test::GoodWorkbook(), true), std::vector<std::string>());
}

// Any cut of a package either loads what is readable or raises; it never crashes or hangs.
TEST_F(ReadXLSX, EveryTruncationEndsCleanly) {
  LoadRows("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>A1</f><v>1</v></c></row>", {"text"});
  const std::string good = bytes;
  for (size_t n = 0; n < good.size(); n += 7) {
    try {
      xls::LoadFromBytes(*book, AsSpan(good.substr(0, n)));
    } catch (const std::exception&) {
      EXPECT_EQ(book->Count(), 0u);
    }
  }
}

}  // namespace
