// What a load tells of a sheet part whose zip entry is damaged, checked against what it read:
// copies of a real package (package-base.xlsx, python3-xlsxwriter) whose second sheet holds the
// writer's rows, repeated to parts of about 4 KiB, 64 KiB and 1.5 MiB, damaged as real copies are.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/damagedcopies.h"
#include "tests/support/python.h"
#include "tests/support/rawdeflate.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/realfiles/realfiles.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

namespace {

const std::string kSheet = "xl/worksheets/sheet2.xml";

uint32_t Crc(const std::string& bytes) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// The sheet part of package-base.xlsx cut into its head (up to its sheet data), its rows and its
// tail.
struct SheetText {
  std::string head, tail;
  std::vector<std::string> rows;
};

SheetText Split(const std::string& xml) {
  SheetText s;
  const size_t data = xml.find("<sheetData>") + 11, end = xml.find("</sheetData>");
  s.head = xml.substr(0, data);
  s.tail = xml.substr(end);
  for (size_t at = data; at < end;) {
    const size_t close = xml.find("</row>", at) + 6;
    s.rows.push_back(xml.substr(at, close - at));
    at = close;
  }
  return s;
}

// The writer's rows again and again, numbered on, until the part holds `size` bytes: the rows'
// text (`rows`, one each) and the part's.
std::string Grown(const SheetText& s, size_t size, std::vector<std::string>& rows) {
  static const std::regex number("(r=\"[A-Z]*)[0-9]+\"");
  size_t bytes = s.head.size() + s.tail.size();
  for (size_t k = 0; bytes < size; ++k) {
    const std::string n = std::to_string(k + 1);
    // "$01": the group's number in two digits, so that the row number after it is not read as
    // more of them ("$1" and "2" would name group 12, none, and write r=" alone).
    rows.push_back(std::regex_replace(s.rows[k % s.rows.size()], number, "$01" + n + "\""));
    bytes += rows.back().size();
  }
  std::string xml = s.head;
  for (const auto& r : rows) xml += r;
  return xml + s.tail;
}

struct Load {
  int cells = 0;                   // cells of sheet "Two" that hold a text
  std::vector<std::string> sheet;  // the warnings naming its part, as "number text"
  std::vector<std::u16string> texts;
};

Load LoadCopy(const std::string& bytes, size_t rows) {
  xls::TXLSBook book{xls::Engine()};
  book.Errors().SetSaveToList(true);
  book.Errors().SetIgnoreXMLWarnings(false);
  xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false);
  Load l;
  for (int32_t r = 0; r < int32_t(rows); ++r)
    for (int32_t c = 0; c < 3; ++c) {
      l.texts.push_back(book.Items(1)->GetAsString(c, r));
      l.cells += !l.texts.back().empty();
    }
  for (const auto& e : book.Errors().ErrorList()) {
    const std::string text = kws::Utf16ToUtf8(e.Text);
    if (text.find(kSheet) != std::string::npos) l.sheet.push_back(std::to_string(e.Number) + " " + text);
  }
  return l;
}

// Each copy's damage is told once, and by what was read: "read whole" (W2026) only where every
// byte of the part was read and every cell is there; a reading that ended early is a loss
// (W2023), which the search counts as read in part. Damage: the entry's CRC-32 field flipped (its
// bytes inflate sound, the mismatch met at their end), or one byte of its deflate data flipped
// late in the part (junk from there until the inflater notices); each alone, or with a fault of
// the XML in its bytes: an end tag that closes nothing open, or a cell at the place of a cell read
// before (A1), or the end tags of the sheet data and of the document element between two rows
// (the rows after them in sound bytes are read past them). The fault stands early in the part (a tenth in) or
// late (three rows before its end), so that the reading meets it before the read-ahead reaches the damage or
// after: in a part of 4 KiB or 64 KiB every byte is read ahead before the first is read; in one over 1 MiB
// only the last chunk is. In damaged bytes no fault is stepped over: the reading ends at it, the
// cells before it kept and told as read as they inflated, the fault named, never the checksum in
// its place.
TEST(XlsxDamageTold, DamagedSheetCopies_ToldAsTheyWereRead) {
  const std::string sound = kws::test::ReadFileBytes(kws::test::RealFilesDir("xlsx") / "package-base.xlsx");
  const auto entries = kws::test::ArchiveEntries(sound);
  const auto base =
      *std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == kSheet; });
  const SheetText sheet = Split(kws::test::InflatedPrefix(base.packed));
  ASSERT_EQ(sheet.rows.size(), 600u);
  enum class Fault { None, StrayEnd, RepeatedCell, RootEnd };
  for (const size_t size : {size_t(4) << 10, size_t(64) << 10, size_t(1536) << 10}) {
    std::vector<std::string> rows;
    const std::string xml = Grown(sheet, size, rows);
    // The package with `part` as its second sheet, its CRC-32 field flipped, or else one byte of
    // its deflate data, 97% in, when `damaged`.
    const auto copy = [&](const std::string& part, bool damaged, bool flipCrc) {
      std::string packed = kws::test::RawDeflate(part);
      if (damaged && !flipCrc) {
        const size_t flipAt = packed.size() * 97 / 100;
        packed[flipAt] = char(uint8_t(packed[flipAt]) ^ 0x10);
      }
      const uint32_t crc = Crc(part) ^ (damaged && flipCrc ? 1u : 0u);
      kws::test::ZipWriter zip;
      for (const auto& e : entries)
        if (e.name == kSheet)
          zip.AddPacked(e.name, 8, packed, crc, uint32_t(part.size()));
        else
          zip.AddPacked(e.name, e.method, e.packed, e.crc, e.size);
      return zip.Bytes();
    };
    const Load whole = LoadCopy(copy(xml, false, false), rows.size());
    ASSERT_EQ(whole.cells, int(3 * rows.size()));
    ASSERT_EQ(whole.sheet, std::vector<std::string>{});
    for (const Fault fault : {Fault::None, Fault::StrayEnd, Fault::RepeatedCell, Fault::RootEnd})
      for (const bool late : {false, true}) {
        if (fault == Fault::None && late) continue;
        // The fault after row `at` (rows counted from 0), where `faultAt` bytes of the part lie
        // before it.
        const size_t at = late ? rows.size() - 3 : rows.size() / 10;
        std::string part = sheet.head;
        for (size_t k = 0; k <= at; ++k) part += rows[k];
        const size_t faultAt = part.size();
        if (fault == Fault::StrayEnd) part += "</row>";
        if (fault == Fault::RootEnd) part += "</sheetData></worksheet>";
        std::string next = rows[at + 1];
        if (fault == Fault::RepeatedCell) next.insert(next.find('>') + 1, "<c r=\"A1\"><v>7</v></c>");
        part += next;
        for (size_t k = at + 2; k < rows.size(); ++k) part += rows[k];
        part += sheet.tail;
        for (const bool flipCrc : {true, false}) {
          SCOPED_TRACE(std::to_string(size >> 10) + " KiB, fault " + std::to_string(int(fault)) +
                       (late ? " late" : " early") + (flipCrc ? ", CRC-32 flipped" : ", a byte flipped"));
          const std::string damaged = copy(part, true, flipCrc);
          // The bytes that inflate as the part's: all of them where the CRC-32 field alone is
          // damaged; else up to where the flipped byte's junk begins.
          size_t sane = part.size();
          if (!flipCrc) {
            const auto got = kws::test::ArchiveEntries(damaged);
            const std::string junk = kws::test::InflatedPrefix(
                std::find_if(got.begin(), got.end(), [](const auto& e) { return e.name == kSheet; })->packed);
            sane = 0;
            while (sane < junk.size() && sane < part.size() && junk[sane] == part[sane]) ++sane;
          }
          const Load l = LoadCopy(damaged, rows.size());
          ASSERT_EQ(l.sheet.size(), 1u) << ::testing::PrintToString(l.sheet);
          const std::string& told = l.sheet[0];
          const bool readWhole = told.starts_with("2026 W2026: Checksum mismatch, read whole: ");
          ASSERT_TRUE(readWhole || told.starts_with("2023 W2023: Content lost: ")) << told;
          // Every row that ends before the fault and before the junk is read as written.
          const size_t kept = std::min(faultAt, sane);
          size_t rowsBefore = 0;
          for (size_t end = sheet.head.size(); rowsBefore < rows.size(); ++rowsBefore) {
            end += rows[rowsBefore].size();
            if (end > kept) break;
          }
          for (size_t k = 0; k < 3 * rowsBefore; ++k)
            ASSERT_EQ(l.texts[k], whole.texts[k]) << "cell " << k << ": " << told;
          if (readWhole) {
            // Every byte read: no fault ended the reading, every cell is there.
            EXPECT_EQ(fault, Fault::None) << told;
            EXPECT_EQ(l.cells, whole.cells) << told;
          }
          if (l.cells < whole.cells) {
            EXPECT_FALSE(readWhole) << told;
          }
          if (fault != Fault::None && faultAt < sane) {
            // The reading ended at the fault: nothing after it read, the fault named.
            EXPECT_FALSE(readWhole) << told;
            EXPECT_EQ(l.cells, int(3 * (at + 1))) << told;
            EXPECT_NE(told.find("its reading ended at a fault before the damage: the cells before it read as "
                                "they inflated, where they may differ from what was written, the cells after "
                                "it not read ("),
                      std::string::npos)
                << told;
            const size_t named = told.find("; the fault: ");
            ASSERT_NE(named, std::string::npos) << told;
            EXPECT_FALSE(told.substr(named).starts_with("; the fault: ZIP entry")) << told;
          }
          if (flipCrc && fault == Fault::None) {
            EXPECT_TRUE(readWhole) << told;
          }
        }
      }
  }
}

// Damaged copies of real workbooks (tests/data/xlsx: libreoffice-cells.xlsx, LibreOffice, its
// first two sheets and its shared strings; openpyxl-cells.xlsx, openpyxl, its first sheet), made by
// tests/support/damaged_copies.py, every one's data inflating to its end so that only the CRC-32
// tells the damage: one byte of the deflate data flipped at places spread over it, the part cut in
// half and repacked with a CRC-32 that does not match, the document element's namespace damaged,
// the CRC-32 alone. A copy is told "read whole" (W2026) only where every cell of the sound file
// was read, and only where lxml's strict parse reads the damaged part (XML a strict parser
// rejects, or that ends before its document element does, is read in part); otherwise the part is
// read in part (W2023), the XML's fault named after the checksum's mismatch. By design the
// tokenizer checks no encoding of a text (a text is decoded when a reader takes it): a copy whose
// only fault to lxml is text that is not UTF-8 may be read whole, counted apart.
TEST(XlsxDamageTold, DamagedCopiesOfRealFiles_ReadWholeOnlyWhereEveryCellWasRead) {
  const struct {
    const char* file;
    std::vector<std::string> parts;
  } sources[] = {
      {"libreoffice-cells.xlsx",
       {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/sharedStrings.xml"}},
      {"openpyxl-cells.xlsx", {"xl/worksheets/sheet1.xml"}},
  };
  const kws::test::TempDir dir;
  int readWhole = 0, readInPart = 0, notUtf8 = 0;
  for (const auto& source : sources) {
    const auto sound = kws::test::RealFilesDir("xlsx") / source.file;
    int status = 0;
    std::string cmd;
    const std::vector<kws::test::DamagedCopy> damaged =
        kws::test::MakeDamagedCopies(sound, dir.path(), 92, source.parts, status, cmd);
    ASSERT_EQ(status, 0) << cmd;
    const auto cellsOf = [](const std::string& bytes, std::vector<std::string>& warnings) {
      xls::TXLSBook book{xls::Engine()};
      book.Errors().SetSaveToList(true);
      book.Errors().SetIgnoreXMLWarnings(false);
      xls::LoadFromBytes(book, kws::test::AsSpan(bytes), false);
      for (const auto& e : book.Errors().ErrorList())
        warnings.push_back(std::to_string(e.Number) + " " + kws::Utf16ToUtf8(e.Text));
      std::set<std::string> cells;
      for (const std::string& line : kws::test::CellLines(book))
        cells.insert(line.substr(0, line.rfind('\t')));
      return cells;
    };
    std::vector<std::string> none;
    const std::set<std::string> whole = cellsOf(kws::test::ReadFileBytes(sound), none);
    ASSERT_FALSE(whole.empty());
    int copies = 0;
    for (const kws::test::DamagedCopy& copy : damaged) {
      const std::string &name = copy.name, &part = copy.part, &kind = copy.kind, &strict = copy.strict;
      SCOPED_TRACE(name);
      ++copies;
      std::vector<std::string> warnings;
      const std::set<std::string> cells = cellsOf(kws::test::ReadFileBytes(dir.path() / name), warnings);
      size_t lost = 0;
      for (const std::string& cell : whole) lost += !cells.contains(cell);
      std::vector<std::string> told;
      for (const std::string& w : warnings)
        if (w.find(part) != std::string::npos) told.push_back(w);
      ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(warnings);
      if (told[0].starts_with("2026 W2026: Checksum mismatch, read whole: ")) {
        ++readWhole;
        EXPECT_EQ(lost, 0u) << told[0];
        EXPECT_NE(strict, "bad") << told[0];
        notUtf8 += strict == "not-utf8";
        EXPECT_NE(kind, "cut");
        EXPECT_NE(kind, "ns");
        continue;
      }
      ++readInPart;
      ASSERT_TRUE(told[0].starts_with("2023 W2023: Content lost: ")) << told[0];
      EXPECT_NE(told[0].find("is damaged (CRC-32 mismatch)"), std::string::npos) << told[0];
      EXPECT_NE(kind, "crc") << told[0];
      // The XML's fault named after the damage, never the damage in its place.
      const size_t fault = told[0].find("; the fault");
      ASSERT_NE(fault, std::string::npos) << told[0];
      EXPECT_EQ(told[0].find("ZIP entry", fault), std::string::npos) << told[0];
    }
    EXPECT_GE(copies, 4 * int(source.parts.size())) << cmd;
  }
  // Both kinds among the copies.
  EXPECT_GT(readWhole, 0);
  EXPECT_GT(readInPart, 0);
  std::printf("%d read whole (%d of them with text that is not UTF-8), %d read in part\n", readWhole, notUtf8,
              readInPart);
}

}  // namespace
