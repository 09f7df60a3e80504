// Zip layer: an archive read without its directory, by its local headers one after the other,
// and the window of a file's bytes that the scan and the small entries are read from.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "tests/support/python.h"
#include "tests/support/readcalls.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/package/zip_fixtures.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlszip.h"
#include "xls/package/xlsziparchiveintf.h"
#include "xls/package/xlszlib.h"
#include "xls/package/xpgdom.h"

namespace xls {
namespace {

using kws::test::ZipWriter;

TEST(ZipArchive_Own, RebuiltEntryWithoutDescriptor_HasNoCrcToCheck) {
  // No end record and no data descriptor after the deflate data: the CRC is not known.
  std::string bytes = ZipWriter().Add("a.xml", "<a>text</a>", ZipWriter::Method::Deflated, true).Bytes();
  const size_t desc = bytes.find("PK\x07\x08");
  ASSERT_NE(desc, std::string::npos);
  bytes.resize(desc);
  TXLSMemoryStream s(bytes);
  auto zip = CreateZipArchiveIntf(false);
  zip->LoadFromStream(s);
  EXPECT_EQ(ReadEntry(*zip, u"a.xml"), "<a>text</a>");
}

// Also when the local headers are zip64 ones whose sizes stand in their extra field.
TEST(ZipArchive_Own, MissingDirectory_IsRebuiltFromLocalHeaders) {
  for (const auto& [file, workbookAt] :
       {std::pair{"nodirectory.zip", 1}, std::pair{"zip64nodirectory.zip", 0}}) {
    SCOPED_TRACE(file);
    TXLSMemoryStream s(DataFile(file));
    TXLSZipArchive zip;
    zip.OpenRead(s);
    EXPECT_TRUE(zip.HasBadEntries());
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Items(1 - workbookAt).Name(), u"docs/readme.txt");
    EXPECT_EQ(zip.Items(workbookAt).Name(), u"xl/workbook.xml");
    TXLSMemoryStream out;
    zip.Items(workbookAt)._SaveToStream(out);
    EXPECT_EQ(out.Bytes(), Workbook());
    out.Clear();
    zip.Items(1 - workbookAt)._SaveToStream(out);
    EXPECT_EQ(out.Bytes(), kReadme);
  }
}

// libzip has no local-header scan: an archive cut before its directory does not open there,
// with the message the own reader gives for a directory it cannot read.
TEST(ZipArchive_Libzip, MissingDirectory_IsNotAValidZipFile) {
  TXLSMemoryStream s(DataFile("nodirectory.zip"));
  auto zip = CreateZipArchiveIntf(true);
  EXPECT_EQ(MessageOf([&] { zip->LoadFromStream(s); }), "File is not a valid ZIP file");
}

TEST(ZipArchive_Own, MissingDirectoryWithDataDescriptors_IsRebuiltByInflating) {
  std::string bytes = ZipWriter()
                          .Add("a.xml", Workbook(), ZipWriter::Method::Deflated, true)
                          .Add("b.txt", kReadme, ZipWriter::Method::Deflated, true)
                          .Bytes();
  bytes.resize(bytes.find("PK\x01\x02"));
  TXLSMemoryStream s(bytes);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 2);
  TXLSMemoryStream out;
  zip.Items(1)._SaveToStream(out);
  EXPECT_EQ(out.Bytes(), kReadme);
  EXPECT_EQ(zip.Items(0).LocalFile().Crc32,
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Workbook().data()),
                                        static_cast<uInt>(Workbook().size()))));
}

// An archive without its directory whose entries' sizes follow their data, one entry's deflate
// data damaged midway: the scan steps over the damage to the next local header, the damaged entry
// takes its sizes and CRC-32 from the descriptor before that header and reads up to its damage,
// and every entry after it is found and read whole. Damaged in the last entry, with no header after
// it, the entry runs to the end of the archive (its CRC-32 unknown: read as cut short).
TEST(ZipArchive_Own, MissingDirectoryWithDamageInADescriptorEntry_ScansOnPastTheDamage) {
  const std::string big = SheetLikeText(200000);
  // b.xml's deflate data: its first half, then a block of the reserved type, padded to the size
  // of the whole; its descriptor that of the whole data.
  std::string packed = ThenReservedBlock(big.substr(0, big.size() / 2));
  packed.resize(std::max(packed.size(), kws::test::RawDeflate(big).size()), '\xA5');
  const auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
    return b;
  };
  const std::string bEntry = le(0x04034B50, 4) + le(20, 2) + le(8, 2) + le(8, 2) + le(0, 4) + le(0, 4) +
                             le(0, 4) + le(0, 4) + le(5, 2) + le(0, 2) + "b.xml" + packed +
                             le(0x08074B50, 4) + le(Crc(big), 4) + le(uint32_t(packed.size()), 4) +
                             le(uint32_t(big.size()), 4);
  std::string a = ZipWriter().Add("a.xml", Workbook(), ZipWriter::Method::Deflated, true).Bytes();
  std::string c = ZipWriter().Add("c.txt", kReadme, ZipWriter::Method::Deflated, true).Bytes();
  a.resize(a.find("PK\x01\x02"));
  c.resize(c.find("PK\x01\x02"));
  const std::string damaged = a + bEntry + c;
  const size_t cHeader = a.size() + bEntry.size();
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "damage in the last entry" : "damage in the middle entry");
    TXLSMemoryStream s(last ? damaged.substr(0, cHeader) : damaged);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), last ? 2 : 3);
    EXPECT_EQ(zip.Items(1).Name(), u"b.xml");
    EXPECT_EQ(zip.Items(1).CutShort(), last);
    if (!last) {
      EXPECT_EQ(zip.Items(1).UncompressedSize(), int64_t(big.size()));
      EXPECT_EQ(zip.Items(1).LocalFile().Crc32, Crc(big));
      TXLSMemoryStream out;
      zip.Items(2)._SaveToStream(out);
      EXPECT_EQ(out.Bytes(), kReadme);
    }
    auto reader = zip.Items(1).NewReader();
    std::string before, piece(4096, '\0');
    EXPECT_EQ(MessageOf([&] {
                while (const size_t n = reader->Read(piece.data(), piece.size())) before.append(piece, 0, n);
              }),
              "ZLib decompress error");
    EXPECT_GT(before.size(), big.size() / 4);
    EXPECT_EQ(big.compare(0, before.size(), before), 0);
  }
}

// Entries whose sizes follow their data are ended by inflating them; from a file each costs a
// read of a few kilobytes, not a read-ahead of the inflater's buffer, and the scan finds every
// one with its data. An entry whose data does not end inside the window of the file's bytes read
// for the small ones (here one of 150 KB packed, among them) is inflated again from the file, to
// its end, at the cost of its own bytes. Counted, so that the bound holds whatever the machine.
TEST(ZipArchive_Own, ScanOfDescriptorEntries_ReadsWhatEachEntryHolds) {
  constexpr int kEntries = 2000;
  // Digits of a pseudo-random sequence: deflate keeps them at about half their size.
  std::string large;
  for (uint32_t x = 1; large.size() < 300'000; x = x * 1103515245u + 12345u) large += std::to_string(x >> 8);
  ZipWriter writer;
  writer.Add("first.xml", Workbook(), ZipWriter::Method::Deflated, true);
  for (int i = 0; i < kEntries; ++i) {
    if (i == kEntries / 2) writer.Add("large.txt", large, ZipWriter::Method::Deflated, true);
    writer.Add("e" + std::to_string(i), "", ZipWriter::Method::Deflated, true);
  }
  writer.Add("last.txt", kReadme, ZipWriter::Method::Deflated, true);
  std::string bytes = writer.Bytes();
  bytes.resize(bytes.find("PK\x01\x02"));
  kws::test::TempDir dir;
  const kws::RegularFile file(dir.Write("scan.zip", bytes));
  const kws::ByteSource source(file);
  TXLSSourceStream s(source);
  TXLSZipArchive zip;
  TZipScanWork work;
  zip.OpenRead(s, &work);
  ASSERT_EQ(zip.Count(), kEntries + 3);
  const int64_t largePacked = zip.Items(zip.Find(u"large.txt")).CompressedSize();
  ASSERT_GT(largePacked, 130'000);
  // One inflater an entry, and a second one for the large entry, from the file.
  EXPECT_EQ(work.Inflates, uint64_t(kEntries + 4));
  // The file's bytes are read in windows that serve many entries each: far below a read-ahead of
  // 64 KB an entry. The large entry's own bytes, read from the file in reads that double, are
  // read at most twice besides.
  EXPECT_LE(work.PackedRead, uint64_t(kEntries + 3) * 4096 + 3 * uint64_t(largePacked));
  for (const auto& [name, text] : {std::pair{u"first.xml", Workbook()}, std::pair{u"large.txt", large},
                                   std::pair{u"e1000", std::string()}, std::pair{u"last.txt", kReadme}}) {
    TXLSMemoryStream out;
    zip.Items(zip.Find(name))._SaveToStream(out);
    EXPECT_TRUE(out.Bytes() == text) << kws::Utf16ToUtf8(name);
  }
}

// An archive without its directory whose entries' sizes follow their data, each inflating to 1 MB:
// the scan inflates them until its budget (4 MB here) is spent, then finds the end of each of the
// rest by the record after it, without an inflater, and tells how many; every entry is found and
// reads back whole, its CRC-32 taken from its descriptor. An entry of the most one may hold ends
// no budget early: a sound archive's entries are all inflated.
TEST(ZipArchive_Own, ScanOfDescriptorEntries_InflatesWithinItsBudget) {
  constexpr int kEntries = 12;
  ZipWriter writer;
  for (int i = 0; i < kEntries; ++i)
    writer.Add("e" + std::to_string(i), std::string(size_t{1} << 20, char('a' + i)),
               ZipWriter::Method::Deflated, true);
  writer.Add("last.txt", kReadme, ZipWriter::Method::Deflated, true);
  std::string bytes = writer.Bytes();
  bytes.resize(bytes.find("PK\x01\x02"));
  for (const bool inMemory : {true, false}) {
    kws::test::TempDir dir;
    const kws::RegularFile file(dir.Write("scan.zip", bytes));
    const kws::ByteSource source(file);
    TXLSSourceStream fromFile(source);
    TXLSMemoryStream fromMemory(bytes);
    TXLSZipArchive zip;
    zip.ScanInflateBudget = int64_t{4} << 20;
    TZipScanWork work;
    zip.OpenRead(inMemory ? static_cast<TXLSStream&>(fromMemory) : fromFile, &work);
    ASSERT_EQ(zip.Count(), kEntries + 1) << inMemory;
    EXPECT_EQ(zip.ScanEndsByRecord(), kEntries + 1 - 4) << inMemory;
    EXPECT_LE(work.Inflates, uint64_t{2} * 5) << inMemory;
    for (int i = 0; i < kEntries; ++i) {
      TXLSMemoryStream out;
      zip.Items(zip.Find(u"e" + kws::Utf8ToUtf16(std::to_string(i))))._SaveToStream(out);
      EXPECT_TRUE(out.Bytes() == std::string(size_t{1} << 20, char('a' + i))) << i << " " << inMemory;
    }
    TXLSMemoryStream last;
    zip.Items(zip.Find(u"last.txt"))._SaveToStream(last);
    EXPECT_EQ(last.Bytes(), kReadme) << inMemory;
    TXLSZipArchive whole;
    TXLSMemoryStream again(bytes);
    whole.OpenRead(again);
    EXPECT_EQ(whole.Count(), kEntries + 1);
    EXPECT_EQ(whole.ScanEndsByRecord(), 0);
  }
}

// A stream over a file's bytes that counts the reads asked of it (the scan's inflaters read the
// file through its byte source, counted apart as packed bytes).
class TReadCountingStream final : public TXLSStream {
 public:
  explicit TReadCountingStream(const kws::ByteSource& source) : FInner(source) {}
  size_t Read(void* buffer, size_t count) override {
    ++Reads;
    return FInner.Read(buffer, count);
  }
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return FInner.Seek(offset, origin); }
  int64_t Size() override { return FInner.Size(); }
  bool SoundToEnd() override { return FInner.SoundToEnd(); }
  const kws::ByteSource* Source() override { return FInner.Source(); }
  uint64_t Reads = 0;

 private:
  TXLSSourceStream FInner;
};

// Small entries, `tag` and their number in each; with `descriptors`, as a streaming writer leaves
// them (the sizes after the data) and without the directory.
std::string SmallEntries(int count, const std::string& tag, bool descriptors) {
  ZipWriter writer;
  for (int i = 0; i < count; ++i)
    writer.Add("e" + std::to_string(i), tag + std::to_string(i), ZipWriter::Method::Deflated, descriptors);
  std::string bytes = writer.Bytes();
  if (descriptors) bytes.resize(bytes.find("PK\x01\x02"));
  return bytes;
}

// Opening an archive of many small entries from a file reads the directory's records and the local
// headers, each with its name and extra field (and, without a directory, the entry's data and
// descriptor after it), a window of the file at a time: one read serves dozens of entries, where
// each header took three reads and each record three. Counted, not timed.
TEST(ZipArchive_Own, ManySmallEntries_OpenReadsAWindowForManyEntries) {
  constexpr int kEntries = 2000;
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "with its directory" : "read by its local headers");
    kws::test::TempDir dir;
    const kws::RegularFile file(dir.Write("many.zip", SmallEntries(kEntries, "x", !directory)));
    const kws::ByteSource source(file);
    TReadCountingStream s(source);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), kEntries);
    EXPECT_EQ(zip.HasDirectory(), directory);
    EXPECT_LE(s.Reads, uint64_t(kEntries) / 32);
    for (const int i : {0, 1234, kEntries - 1}) {
      TXLSMemoryStream out;
      zip.Items(i)._SaveToStream(out);
      EXPECT_EQ(out.Bytes(), "x" + std::to_string(i));
    }
  }
}

// An archive object opened again on another file reads that file's bytes, never the window the
// first one left: the first read by its local headers (its window holds most of its bytes), the
// second with its directory, which lies at offsets of the first's window.
TEST(ZipArchive_Own, OpenedAgain_ReadsTheNewFileOnly) {
  kws::test::TempDir dir;
  const kws::RegularFile first(dir.Write("first.zip", SmallEntries(300, "x", true)));
  const kws::RegularFile second(dir.Write("second.zip", SmallEntries(100, "y", false)));
  const kws::ByteSource firstSource(first), secondSource(second);
  TXLSSourceStream firstStream(firstSource), secondStream(secondSource);
  TXLSZipArchive zip;
  zip.OpenRead(firstStream);
  ASSERT_EQ(zip.Count(), 300);
  zip.OpenRead(secondStream);
  EXPECT_TRUE(zip.HasDirectory());
  ASSERT_EQ(zip.Count(), 100);
  TXLSMemoryStream out;
  zip.Items(99)._SaveToStream(out);
  EXPECT_EQ(out.Bytes(), "y99");
}

// The small entries of a file are read from a window of its bytes that serves many of them: in
// the order they lie in, a few reads of the file for two thousand entries, where each took one.
// Read in another order each still gives its own bytes, and two files whose entries lie at the
// same offsets, read by turns (one archive open after the other on the same object too), never
// give each other's bytes. Reads counted by the system, not timed.
TEST(ZipArchive_Own, SmallEntriesOfAFile_ReadFromAWindowOfItsOwnBytes) {
  constexpr int kEntries = 2000;
  kws::test::TempDir dir;
  const kws::RegularFile xFile(dir.Write("x.zip", SmallEntries(kEntries, "x", false)));
  const kws::RegularFile yFile(dir.Write("y.zip", SmallEntries(kEntries, "y", false)));
  ASSERT_EQ(xFile.size(), yFile.size());
  const kws::ByteSource xSource(xFile), ySource(yFile);
  TXLSSourceStream xStream(xSource), yStream(ySource);
  TXLSZipArchive x, y;
  x.OpenRead(xStream);
  y.OpenRead(yStream);
  ASSERT_EQ(x.Count(), kEntries);
  ASSERT_EQ(y.Count(), kEntries);
  const auto entry = [](TXLSZipArchive& zip, int i) {
    TXLSMemoryStream out;
    zip.Items(i)._SaveToStream(out);
    return out.Bytes();
  };

  const uint64_t before = kws::test::ReadCallsSoFar();
  ASSERT_NE(before, 0u) << "the system's count of read calls (/proc/self/io) cannot be read";
  for (int i = 0; i < kEntries; ++i) ASSERT_EQ(entry(x, i), "x" + std::to_string(i));
  EXPECT_LE(kws::test::ReadCallsSoFar() - before, uint64_t(kEntries) / 20);

  for (int i = kEntries - 1; i >= 0; i -= 7) ASSERT_EQ(entry(x, i), "x" + std::to_string(i));
  for (int i = 0; i < kEntries; i += 13) {
    ASSERT_EQ(entry(y, i), "y" + std::to_string(i));
    ASSERT_EQ(entry(x, i), "x" + std::to_string(i));
    ASSERT_EQ(entry(y, i + 1), "y" + std::to_string(i + 1));
  }
  // The window holds x's bytes when the same object opens y's file.
  ASSERT_EQ(entry(x, 0), "x0");
  x.OpenRead(yStream);
  for (int i = 0; i < kEntries; i += 101) ASSERT_EQ(entry(x, i), "y" + std::to_string(i));
}

// An archive without its directory scanned on past damage: after an entry whose sizes follow its
// damaged deflate data, a megabyte of near-signatures ("PK\3\4" and zeros: local headers without a
// name), or thousands of such damaged entries one after the other. The scan searches the bytes its
// window holds and meets each damage once, in the window: the file is read a window at a time,
// in proportion to its bytes, where each near-signature cost a read of 64 KB and each damaged
// entry three reads. The entries found are those found in memory. Reads counted by the system.
TEST(ZipArchive_Own, ScanPastDamage_ReadsTheFileByTheWindowNotByTheCandidate) {
  const auto le = [](uint32_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += char(v >> (8 * i));
    return b;
  };
  // A deflated entry whose sizes follow its data: one byte, a final block of the reserved type.
  const auto damaged = [&](const std::string& name) {
    return le(0x04034B50, 4) + le(20, 2) + le(8, 2) + le(8, 2) + std::string(16, '\0') +
           le(uint32_t(name.size()), 2) + le(0, 2) + name + '\x07' + le(0x08074B50, 4) + le(0, 4) + le(1, 4) +
           le(0, 4);
  };
  std::string nearSignatures = damaged("a.xml");
  while (nearSignatures.size() < (1u << 20)) nearSignatures += "PK\x03\x04" + std::string(26, '\0');
  std::string damagedEntries;
  constexpr int kDamaged = 3000;
  for (int i = 0; i < kDamaged; ++i) damagedEntries += damaged("e" + std::to_string(i));
  damagedEntries += SmallEntries(1, "x", true);
  const struct {
    const char* what;
    const std::string& bytes;
    int entries;
  } cases[] = {{"near-signatures after a damaged entry", nearSignatures, 1},
               {"damaged entries one after the other", damagedEntries, kDamaged + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXLSMemoryStream held(c.bytes);
    TXLSZipArchive inMemory;
    inMemory.OpenRead(held);
    ASSERT_EQ(inMemory.Count(), c.entries);
    kws::test::TempDir dir;
    const kws::RegularFile file(dir.Write("scan.zip", c.bytes));
    const kws::ByteSource source(file);
    TXLSSourceStream s(source);
    TXLSZipArchive zip;
    const uint64_t before = kws::test::ReadCallsSoFar();
    ASSERT_NE(before, 0u) << "the system's count of read calls (/proc/self/io) cannot be read";
    zip.OpenRead(s);
    const uint64_t reads = kws::test::ReadCallsSoFar() - before;
    EXPECT_LE(reads, c.bytes.size() / 32768 + 16);
    ASSERT_EQ(zip.Count(), c.entries);
    for (int i = 0; i < c.entries; ++i) {
      EXPECT_EQ(zip.Items(i).Name(), inMemory.Items(i).Name());
      EXPECT_EQ(zip.Items(i).CompressedSize(), inMemory.Items(i).CompressedSize());
    }
    TXLSMemoryStream out;
    if (c.entries > 1) {
      zip.Items(c.entries - 1)._SaveToStream(out);
      EXPECT_EQ(out.Bytes(), "x0");
    }
  }
}

}  // namespace
}  // namespace xls
