// One exception type leaves a load, whatever layer failed, and it says where, with what its position
// counts: a package part with the line and column of its XML (or the byte reached in the entry's
// inflated data where it is damaged), a zip record with its byte offset in the archive, the
// compound file's byte or sector, or the legacy stream with the offset of the damaged record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/biffbook.h"
#include "tests/support/zipwriter.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

namespace {

using kws::test::ZipWriter;

constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPkgRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// A sound worksheet part: the declaration on line 1, the worksheet on line 2.
const std::string kSheet =
    std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"") + kMainNs +
    "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";

// A sound workbook part: the declaration on line 1, the workbook on line 2.
const std::string kWorkbook =
    std::string("<?xml version=\"1.0\"?>\n<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs +
    "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// A package of one sheet whose part is `sheet` (deflated); with a theme part `theme` when one is
// given, and the workbook part `workbook` (kWorkbook when empty), or the packed bytes `packed` as
// the workbook part when they are given.
std::string Package(std::string_view sheet, std::string packed = {}, std::string_view theme = {},
                    std::string_view workbook = {}) {
  ZipWriter z;
  z.Deflated(
      "[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
  z.Deflated("_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkgRelNs +
                                "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  if (packed.empty())
    z.Deflated("xl/workbook.xml", workbook.empty() ? std::string_view(kWorkbook) : workbook);
  else
    z.AddPacked("xl/workbook.xml", 8, std::move(packed), 0, 1000);
  z.Deflated("xl/_rels/workbook.xml.rels",
             std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kPkgRelNs +
                 "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
                 "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                 (theme.empty() ? std::string()
                                : std::string("<Relationship Id=\"rIdT\" Type=\"") + kRelNs +
                                      "/theme\" Target=\"theme/theme1.xml\"/>") +
                 "</Relationships>");
  if (!theme.empty()) z.Deflated("xl/theme/theme1.xml", theme);
  z.Deflated("xl/worksheets/sheet1.xml", sheet);
  return z.Bytes();
}

// Line (from 1) and column (from 0) of byte `at` of `text`, as expat counts them.
std::string LineColumn(std::string_view text, size_t at) {
  const size_t nl = text.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t line = 1 + size_t(std::count(text.begin(), text.begin() + at, '\n'));
  const size_t column = nl == std::string_view::npos ? at : at - nl - 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string LegacyWithUnknownEncryption() {
  // A FILEPASS record of an encryption type the format does not know (0): a frame record, so its
  // error ends the load.
  const std::string filePass("\x2F\x00\x06\x00\x00\x00\x34\x12\x78\x56", 10);
  return kws::test::BiffCompoundFile(kws::test::BiffWorkbookStream(filePass, {}));
}

// `bytes` with the 32-bit value at `at` set to `v`.
std::string Put32(std::string bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
  return bytes;
}

// Deflate data whose first block stores the first `good` bytes of `text` and whose next block is of
// the reserved type: the entry inflates to those bytes, then fails.
std::string DamagedAfter(std::string_view text, size_t good) {
  std::string packed("\x00", 1);  // a stored block, not the last
  packed += char(good & 0xFF);
  packed += char(good >> 8);
  packed += char(~good & 0xFF);
  packed += char((~good >> 8) & 0xFF);
  packed += text.substr(0, good);
  packed += '\x07';  // the last block, of the reserved type 3
  return packed;
}

struct TDamage {
  const char* name;
  std::string bytes;
  std::string message;  // what() as a whole; empty: checked by `start` and the place alone
  std::string start;    // what the message begins with
  std::u16string part;
  bool hasOffset;
  xls::TXLSOffsetOf offsetOf = xls::TXLSOffsetOf::Stream;  // what the offset counts, when there is one
};

// The cuts and the damaged deflate data are in the workbook part, a part of the frame: a cut or
// damaged sheet keeps the cells read before the cut with a warning instead (the reader's tests).
TEST(LoadErrors_Damaged, OneExceptionTypeNamingThePartAndPlace) {
  const size_t sheetTag = kWorkbook.find("<sheet ");
  const size_t afterSheets = kWorkbook.find("<sheets>") + std::string_view("<sheets>").size();
  const std::string sound = Package(kSheet);
  const size_t workbookHeader = sound.find("xl/workbook.xml") - 30;  // its local header's start
  const size_t endRecord = sound.rfind("PK\x05\x06");
  const size_t entries = 5;
  const std::string cutPackage =
      ZipWriter()
          .Deflated("_rels/.rels", std::string("<Relationships xmlns=\"") + kPkgRelNs +
                                       "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
                                       "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")
          .Deflated("xl/workbook.xml", kWorkbook)
          .Deflated("[Content_Types].xml",
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")
          .Bytes();
  const size_t contentTypesHeader = cutPackage.find("[Content_Types].xml") - 30;
  std::string overlong =
      kws::test::BiffWorkbookStream(kws::test::BiffFont("Arial") + kws::test::BiffBoundSheet("S"), {""});
  overlong[20 + 2] = overlong[20 + 3] = '\xFF';  // the FONT record after the 20 bytes of the BOF
  const TDamage cases[] = {
      {"cut inside a tag", Package(kSheet, {}, {}, kWorkbook.substr(0, sheetTag + 4)),
       "Unexpected end of file in XML (xl/workbook.xml, " + LineColumn(kWorkbook, sheetTag) + ")", "",
       u"xl/workbook.xml", false},
      {"cut after a tag", Package(kSheet, {}, {}, kWorkbook.substr(0, afterSheets)),
       "Unexpected end of file in XML (xl/workbook.xml, " + LineColumn(kWorkbook, afterSheets) + ")", "",
       u"xl/workbook.xml", false},
      {"bad zlib data", Package(kSheet, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)),
       "ZLib decompress error (xl/workbook.xml, byte offset 0 of the entry's inflated data)", "",
       u"xl/workbook.xml", true, xls::TXLSOffsetOf::EntryData},
      {"zlib data damaged after 40 bytes", Package(kSheet, DamagedAfter(kWorkbook, 40)),
       "ZLib decompress error (xl/workbook.xml, byte offset 40 of the entry's inflated data)", "",
       u"xl/workbook.xml", true, xls::TXLSOffsetOf::EntryData},
      {"local header without its signature", Put32(sound, workbookHeader, 0x12345678),
       "Unknown zip file (xl/workbook.xml, byte offset " + std::to_string(workbookHeader) +
           " of the archive)",
       "", u"xl/workbook.xml", true, xls::TXLSOffsetOf::Archive},
      {"bad compound file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x7f'),
       "compound file: wrong byte order mark (byte offset 28 of the file)", "", u"", true,
       xls::TXLSOffsetOf::File},
      {"bad record", LegacyWithUnknownEncryption(), "", "Error on reading record # ", u"Workbook", true},
      // No end record, and the bytes after the first signature are no local header: no entry.
      {"random bytes after PK",
       std::string("PK\x03\x04", 4) + std::string(22, '\x11') + "\xFF\xFF\xFF\xFF" + std::string(200, '\x5A'),
       "File is not a valid ZIP file: no zip directory and no entry (byte offset 0 of the archive)", "", u"",
       true, xls::TXLSOffsetOf::Archive},
      // Cut before the content types, written last (as LibreOffice writes them): the scan finds
      // the entries before the cut.
      {"package cut before its content types", cutPackage.substr(0, contentTypesHeader + 10),
       "File is not a valid ZIP file: no zip directory, and the 2 entries found without it hold no "
       "[Content_Types].xml (byte offset " +
           std::to_string(contentTypesHeader) + " of the archive)",
       "", u"", true, xls::TXLSOffsetOf::Archive},
      // A record that claims 65535 bytes swallows the rest of the stream, the sheet list with it.
      {"record length 0xFFFF", kws::test::BiffCompoundFile(overlong),
       "Error on reading record # 1, 0031 Offs: 00000014\rThe file holds no sheet: the record's length 65535 "
       "runs "
       "past the end of the stream",
       "", u"Workbook", true},
  };
  for (const TDamage& c : cases) {
    SCOPED_TRACE(c.name);
    xls::TXLSBook book{xls::Engine()};
    try {
      xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
      ADD_FAILURE() << "loaded";
    } catch (const xls::XLSRWException& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      EXPECT_TRUE(std::string(e.what()).starts_with(c.start)) << e.what();
      EXPECT_EQ(e.Place().Part, c.part) << e.what();
      EXPECT_EQ(e.Place().Offset >= 0, c.hasOffset) << e.what();
      if (c.hasOffset) {
        EXPECT_EQ(e.Place().OffsetOf, c.offsetOf) << e.what();
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not the engine's exception: " << e.what();
    }
    EXPECT_EQ(book.Count(), 0u);
  }
  // A directory that claims more records than it holds is no end of the load: the entries are
  // found by their local headers (the package tells it read in part).
  xls::TXLSBook book{xls::Engine()};
  const std::string moreRecords = Put32(sound, endRecord + 8, uint32_t((entries + 1) << 16 | (entries + 1)));
  xls::LoadFromBytes(book,
                     std::span(reinterpret_cast<const uint8_t*>(moreRecords.data()), moreRecords.size()));
  EXPECT_GT(book.Count(), 0u);
}

// A part that is not worth the workbook (the theme) is dropped with a warning that carries the
// same place; the load goes on.
TEST(LoadErrors_Damaged, WarningOfADroppedPartNamesItsPlace) {
  const std::string theme =
      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n<a:themeElements><a:clr";
  xls::TXLSBook book{xls::Engine()};
  book.Errors().SetIgnoreXMLWarnings(false);
  book.Errors().SetSaveToList(true);
  const std::string bytes = Package(kSheet, {}, theme);
  xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(book.Count(), 1u);
  std::vector<std::u16string> warnings;
  for (const auto& e : book.Errors().ErrorList()) warnings.push_back(e.Text);
  const std::string where = LineColumn(theme, theme.rfind('<'));
  bool found = false;
  for (const std::u16string& w : warnings)
    found |= w.find(u"Theme not read: Unexpected end of file in XML (xl/theme/theme1.xml, " +
                    std::u16string(where.begin(), where.end()) + u")") != std::u16string::npos;
  std::string all;
  for (const std::u16string& w : warnings) all += std::string(w.begin(), w.end()) + "\n";
  EXPECT_TRUE(found) << where << "\n" << all;
}

}  // namespace
