// The same workbooks read through every inflate road of the own zip reader (whole in one call,
// a thread ahead in chunks, streamed) and through libzip give the same cells, the package held in
// memory or read from its file on demand: the real packages as openpyxl read them, and a package
// whose sheet and shared strings are large enough for the inflate-ahead thread to fill its chunks
// many times over. A package file that shrinks after its open fails cleanly on every road.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/filebytes.h"
#include "tests/support/tempdir.h"
#include "tests/xls/engine/ownreaders.h"
#include "tests/xls/realfiles/realfiles.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlszip.h"
#include "xls/xlsxreader/detail/workbookpackage.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using xls::TZipInflateRoad;

struct Road {
  const char* name;
  TZipInflateRoad road;
  bool libzip;
  bool file;  // loaded from a file (read on demand) instead of from bytes in memory
};
constexpr Road kRoads[] = {
    {"auto", TZipInflateRoad::Auto, false, false},
    {"whole", TZipInflateRoad::Whole, false, false},
    {"ahead", TZipInflateRoad::Ahead, false, false},
    {"streamed", TZipInflateRoad::Streamed, false, false},
    {"libzip", TZipInflateRoad::Auto, true, false},
    {"file auto", TZipInflateRoad::Auto, false, true},
    {"file whole", TZipInflateRoad::Whole, false, true},
    {"file ahead", TZipInflateRoad::Ahead, false, true},
    {"file streamed", TZipInflateRoad::Streamed, false, true},
    {"file libzip", TZipInflateRoad::Auto, true, true},
};

// The engine's readers with a package reader that inflates on one road.
xls::TXLSFileReaders ReadersOnRoad(TZipInflateRoad road) {
  xls::TXLSFileReaders readers = xls::Engine()->Readers;
  readers.ReadPackage = [road](xls::TXLSBook& book, const kws::ByteSource& zip) {
    xls::ReadWorkbookPackage(book, zip, road);
  };
  return readers;
}

// The cell lines of a package read on one road, or "error: " and the message of the load.
std::vector<std::string> ReadOnRoad(const Road& road, const std::string& bytes) {
  xls::TXLSBook book{xls::Engine()};
  book.SetUseAlternateZip(road.libzip);
  try {
    if (road.file) {  // (LoadFromFile reads a small package whole: the source is the file here)
      const kws::test::TempDir dir;
      const kws::RegularFile file(dir.Write("book.xlsx", bytes));
      book.Read(xls::TExcelVersion::xvExcel2007,
                [&] { xls::ReadWorkbookPackage(book, kws::ByteSource(file), road.road); });
    } else {
      auto own = kws::test::BookWithReaders(ReadersOnRoad(road.road));
      own->SetUseAlternateZip(road.libzip);
      xls::LoadFromBytes(*own, kws::test::AsSpan(bytes));
      return kws::test::CellLines(*own);
    }
  } catch (const std::exception& e) {
    return {std::string("error: ") + e.what()};
  }
  return kws::test::CellLines(book);
}

class XlsxInflateRoads : public testing::Test {};

TEST_F(XlsxInflateRoads, RealPackages_MatchOpenpyxlOnEveryRoad) {
  const auto dir = kws::test::RealFilesDir("xlsx");
  for (const char* name : {"xlsxwriter-cells", "xlsxwriter-inline", "xlsxwriter-stored", "openpyxl-cells",
                           "libreoffice-cells", "gnumeric-cells"}) {
    const auto expected = kws::test::ReadLines(dir / (std::string(name) + ".tsv"));
    ASSERT_FALSE(expected.empty()) << name;
    const std::string bytes = kws::test::ReadFileBytes(dir / (std::string(name) + ".xlsx"));
    for (const Road& road : kRoads)
      EXPECT_EQ(kws::test::DiffCellLines(expected, ReadOnRoad(road, bytes)), "")
          << name << " / " << road.name;
  }
}

// 48,000 rows of a shared string, a number and an inline string: a sheet of about 5 MB and
// shared strings of about 1.6 MB, both above the whole-inflate limit, in a package above 1 MB.
// (Its cells, its file load and its damaged copy are three tests, which run side by side.)
constexpr int kLargeRows = 48000;

const std::string& LargePackage() {
  static const std::string bytes = [] {
    std::vector<std::string> strings;
    std::string rows;
    for (int r = 1; r <= kLargeRows; ++r) {
      const std::string n = std::to_string(r);
      strings.push_back("text number " + n);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) +
              "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 7919 % 100003) + ".25</v></c><c r=\"C" +
              n + "\" t=\"inlineStr\"><is><t>inline " + n + "</t></is></c></row>";
    }
    const std::string sheet = kws::test::WorksheetXml(rows);
    const std::string sst = kws::test::SharedStringsXml(strings);
    EXPECT_GT(sheet.size(), size_t(xls::kZipWholeInflateLimit) * 3);
    EXPECT_GT(sst.size(), size_t(xls::kZipWholeInflateLimit));
    return kws::test::TPackageBuilder().Sheet("Big", sheet).SharedStrings(sst).Bytes();
  }();
  return bytes;
}

// The cells of the first road, read once for every road's test.
const std::vector<std::string>& LargeReference() {
  static const std::vector<std::string> cells = ReadOnRoad(kRoads[0], LargePackage());
  return cells;
}

TEST_F(XlsxInflateRoads, LargeSheet_ReadOnTheFirstRoad) {
  const auto& reference = LargeReference();
  ASSERT_EQ(reference.size(), size_t(kLargeRows) * 3);
  EXPECT_EQ(reference.back(), "Big\tC48000\tinline 48000");
}

// One test per road (each reads the whole large package), so that they run side by side.
class XlsxInflateRoadsLarge : public testing::TestWithParam<size_t> {};

TEST_P(XlsxInflateRoadsLarge, GivesTheSameCellsAsTheFirstRoad) {
  const Road& road = kRoads[GetParam()];
  EXPECT_EQ(kws::test::DiffCellLines(LargeReference(), ReadOnRoad(road, LargePackage())), "") << road.name;
}

INSTANTIATE_TEST_SUITE_P(Roads, XlsxInflateRoadsLarge, testing::Range(size_t{1}, std::size(kRoads)),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = kRoads[info.param].name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST_F(XlsxInflateRoads, LargeSheet_LoadedFromItsFileGivesTheSameCells) {
  // Loaded from its file by the engine: a package this large is read from the file on demand.
  const std::string& bytes = LargePackage();
  ASSERT_GT(bytes.size(), size_t{1} << 20);
  const kws::test::TempDir dir;
  xls::TXLSBook book{xls::Engine()};
  xls::LoadFromFile(book, dir.Write("big.xlsx", bytes));
  EXPECT_EQ(kws::test::DiffCellLines(ReadOnRoad(kRoads[0], bytes), kws::test::CellLines(book)), "");
}

TEST_F(XlsxInflateRoads, LargeSheet_DamagedGivesTheSameCellsOnEveryRoad) {
  // A byte of the sheet's deflate data changed (the package still opens): the sheet keeps the
  // cells read before the damage, the same on every road of the own reader (libzip inflates in
  // its own way), and the load goes on.
  std::string damaged = LargePackage();
  const size_t sheetAt = damaged.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheetAt, std::string::npos);
  damaged[sheetAt + 24 + (damaged.size() - sheetAt) / 4] ^= 0x10;
  const auto kept = ReadOnRoad(kRoads[0], damaged);
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(kept[0].rfind("error: ", 0), 0u) << kept[0];
  EXPECT_LT(kept.size(), LargeReference().size());
  for (const Road& road : kRoads) {
    if (road.libzip) continue;
    EXPECT_EQ(ReadOnRoad(road, damaged), kept) << road.name;
  }
}

TEST_F(XlsxInflateRoads, FileShortenedAfterItsOpen_FailsCleanlyOnEveryRoad) {
  // A sheet large enough for the inflate-ahead thread, and shared strings read whole.
  std::vector<std::string> strings;
  std::string rows;
  for (int r = 1; r <= 20000; ++r) {
    const std::string n = std::to_string(r);
    strings.push_back("word " + n);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) +
            "</v></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 31) + "</v></c></row>";
  }
  const std::string bytes = kws::test::TPackageBuilder()
                                .Sheet("Cut", kws::test::WorksheetXml(rows))
                                .SharedStrings(kws::test::SharedStringsXml(strings))
                                .Bytes();
  const size_t sheetAt = bytes.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheetAt, std::string::npos);
  const kws::test::TempDir dir;
  // Cut inside the sheet's data, just before the directory at the end, and to nothing: the end
  // record, sought where the file ended at its open, is no longer there.
  for (const size_t keep : {sheetAt + 2000, bytes.size() - 200, size_t{0}}) {
    for (const Road& road : kRoads) {
      if (road.libzip) continue;
      const auto file = dir.Write("cut.xlsx", bytes);
      const kws::RegularFile opened(file);
      ASSERT_TRUE(opened.ok());
      std::filesystem::resize_file(file, keep);
      xls::TXLSBook book{xls::Engine()};
      try {
        book.Read(xls::TExcelVersion::xvExcel2007,
                  [&] { xls::ReadWorkbookPackage(book, kws::ByteSource(opened), road.road); });
        ADD_FAILURE() << road.name << " / " << keep << ": a shortened package loaded";
      } catch (const xls::XLSRWException& e) {
        // Placed at the archive's byte where the read found no more.
        EXPECT_EQ(e.Message(), u"File is not a valid ZIP file") << road.name << " / " << keep;
        EXPECT_EQ(e.Place().OffsetOf, xls::TXLSOffsetOf::Archive) << e.what();
        EXPECT_GE(e.Place().Offset, int64_t(keep)) << e.what();
        EXPECT_LE(e.Place().Offset, int64_t(bytes.size())) << e.what();
      }
    }
  }

  // The directory read while the file was whole, the file then cut inside the sheet's data: the
  // entries read after it fail, their data ending before its size (the CRC-32 of what they gave
  // differs), never with a fault.
  const auto file = dir.Write("late.xlsx", bytes);
  for (const TZipInflateRoad road :
       {TZipInflateRoad::Whole, TZipInflateRoad::Ahead, TZipInflateRoad::Streamed}) {
    dir.Write("late.xlsx", bytes);
    const kws::RegularFile opened(file);
    xls::TXLSSourceStream stream{kws::ByteSource(opened)};
    xls::TXLSZipArchive zip;
    zip.InflateRoad = road;
    zip.OpenRead(stream);
    const int sheet = zip.Find(u"xl/worksheets/sheet1.xml");
    ASSERT_GE(sheet, 0);
    std::filesystem::resize_file(file, sheetAt + 2000);
    auto reader = zip.Items(sheet).NewReader();
    try {
      std::vector<char> buffer(1 << 16);
      while (reader->Read(buffer.data(), buffer.size()) > 0) {
      }
      ADD_FAILURE() << "a shortened entry read without an error";
    } catch (const std::exception& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(
          "ZIP entry \"xl/worksheets/sheet1.xml\" is damaged (its data ends after "))
          << int(road) << ": " << e.what();
    }
  }
}

}  // namespace
