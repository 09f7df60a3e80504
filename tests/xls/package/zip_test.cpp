// Zip layer: the own archive and the libzip back-end read the same fixtures to the same results;
// what the own archive reads beyond them (a damaged directory, records past the end, names), and
// writing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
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
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/package/zip_fixtures.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/xlshashseed.h"
#include "xls/model/xlserrors.h"
#include "xls/package/detail/zipnameindexprobe.h"
#include "xls/package/xlszip.h"
#include "xls/package/xlsziparchiveintf.h"
#include "xls/package/xlszlib.h"
#include "xls/package/xpgdom.h"

namespace xls {
namespace {

using kws::test::ZipWriter;

// The CRC-32 of `n` zero bytes.
uint32_t ZerosCrc(uint64_t n) {
  static const std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (; n > 0; n -= std::min<uint64_t>(n, zeros.size()))
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()),
                static_cast<uInt>(std::min<uint64_t>(n, zeros.size())));
  return static_cast<uint32_t>(crc);
}

// One back-end per test parameter: false = own archive, true = libzip.
class ZipBackends : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<TXLSZipArchiveIntf> Open(TXLSStream& s) {
    auto zip = CreateZipArchiveIntf(GetParam());
    zip->LoadFromStream(s);
    return zip;
  }
};

struct FixtureCase {
  const char* file;
  const char* openError;                                        // "" when the archive opens
  std::vector<std::pair<std::u16string, std::string>> entries;  // name, content or "!message"
  const char* libzipOpenError = nullptr;                        // where libzip differs
};

std::vector<FixtureCase> FixtureCases() {
  const std::string wb = Workbook();
  return {
      {"stored.zip", "", {{u"docs/readme.txt", kReadme}, {u"empty.txt", ""}}},
      {"deflated.zip", "", {{u"xl/workbook.xml", wb}, {u"docs/readme.txt", kReadme}}},
      {"descriptor.zip", "", {{u"xl/workbook.xml", wb}, {u"docs/readme.txt", kReadme}}},
      {"comment300.zip", "", {{u"docs/readme.txt", kReadme}}},
      {"comment2000.zip", "", {{u"docs/readme.txt", kReadme}}},
      {"trailing.zip", "", {{u"docs/readme.txt", kReadme}}},
      // zip64 local headers of a streaming writer: the sizes in the extra field, or in a descriptor
      {"zip64local.zip", "", {{u"xl/workbook.xml", wb}, {u"docs/readme.txt", kReadme}}},
      {"zip64descriptor.zip", "", {{u"xl/workbook.xml", wb}, {u"docs/readme.txt", kReadme}}},
      {"method12.zip", "", {{u"docs/readme.txt", "!ZIP file is not open"}}},
      {"corrupt.zip", "", {{u"docs/readme.txt", "!ZLib decompress error"}}},
      // A directory that is not where the end record says, or holds fewer records than it says:
      // the own reader finds the entries by their local headers, libzip refuses the archive.
      {"brokencd.zip", "", {{u"docs/readme.txt", kReadme}}, "File is not a valid ZIP file"},
      {"badcount.zip", "", {{u"docs/readme.txt", kReadme}}, "File is not a valid ZIP file"},
  };
}

TEST_P(ZipBackends, Fixtures_GiveListedResults) {
  for (const FixtureCase& c : FixtureCases()) {
    SCOPED_TRACE(c.file);
    TXLSMemoryStream s(DataFile(c.file));
    auto zip = CreateZipArchiveIntf(GetParam());
    const std::string err = MessageOf([&] { zip->LoadFromStream(s); });
    EXPECT_EQ(err, GetParam() && c.libzipOpenError ? c.libzipOpenError : c.openError);
    if (!err.empty()) continue;
    ASSERT_EQ(zip->Count(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const auto& [name, expected] = c.entries[i];
      EXPECT_EQ(zip->Find(name), static_cast<int>(i));
      if (!expected.empty() && expected[0] == '!') {
        auto stream = zip->OpenStream(name);  // opening succeeds; the read fails
        char buf[16];
        EXPECT_EQ(MessageOf([&] { stream->Read(buf, sizeof buf); }), expected.substr(1));
      } else {
        EXPECT_EQ(ReadEntry(*zip, name), expected);
      }
    }
  }
}

TEST_P(ZipBackends, LoadFromFile_OwnsTheFileStream) {
  kws::test::TempDir dir;
  const auto file = dir.Write("a.zip", DataFile("deflated.zip"));
  auto zip = CreateZipArchiveIntf(GetParam());
  zip->LoadFromFile(file);
  EXPECT_EQ(ReadEntry(*zip, u"docs/readme.txt"), kReadme);
  EXPECT_EQ(ReadEntry(*zip, u"xl/workbook.xml"), Workbook());
}

TEST_P(ZipBackends, Find_IgnoresAsciiCaseAndMissingNameRaises) {
  TXLSMemoryStream s(DataFile("deflated.zip"));
  auto zip = Open(s);
  EXPECT_EQ(zip->Find(u"XL/Workbook.XML"), 0);
  EXPECT_EQ(ReadEntry(*zip, u"XL/Workbook.XML"), Workbook());
  EXPECT_EQ(zip->Find(u"/xl/workbook.xml"), -1);  // names are compared as stored
  EXPECT_EQ(MessageOf([&] { zip->OpenStream(u"xl/styles.xml"); }), "Can not find file xl/styles.xml in ZIP");
  EXPECT_THROW(zip->OpenStream(u"xl/styles.xml"), XLSRWException);
}

TEST_P(ZipBackends, Errors_HaveTheEngineExceptionOrTheDecompressionError) {
  std::string brokenBytes = DataFile("brokencd.zip");
  brokenBytes[0] = 'X';  // no local header either
  TXLSMemoryStream broken(brokenBytes);
  EXPECT_THROW(CreateZipArchiveIntf(GetParam())->LoadFromStream(broken), XLSRWException);
  TXLSMemoryStream corrupt(DataFile("corrupt.zip"));
  auto zip = Open(corrupt);
  auto e = zip->OpenStream(u"docs/readme.txt");
  char buf[16];
  EXPECT_THROW(e->Read(buf, sizeof buf), EDecompressionError);
}

TEST_P(ZipBackends, EntryStream_ReadsPastEndShortAndSeeksForwardOrToStart) {
  TXLSMemoryStream s(DataFile("deflated.zip"));
  auto zip = Open(s);
  const std::string wb = Workbook();
  auto e = zip->OpenStream(u"xl/workbook.xml");
  EXPECT_EQ(e->Size(), static_cast<int64_t>(wb.size()));
  EXPECT_EQ(e->Seek(100, TXLSSeekOrigin::soBeginning), 100);
  char buf[10];
  ASSERT_EQ(e->Read(buf, 10), 10u);
  EXPECT_EQ(std::string(buf, 10), wb.substr(100, 10));
  EXPECT_EQ(e->Position(), 110);
  EXPECT_EQ(MessageOf([&] { e->Seek(50, TXLSSeekOrigin::soBeginning); }), "Invalid stream operation");
  EXPECT_EQ(e->Seek(0, TXLSSeekOrigin::soBeginning), 0);
  std::string all(wb.size() + 100, '\0');
  EXPECT_EQ(e->Read(all.data(), all.size()), wb.size());
  EXPECT_EQ(all.substr(0, wb.size()), wb);
  EXPECT_EQ(e->Read(buf, 10), 0u);
  EXPECT_EQ(MessageOf([&] { e->Write("x", 1); }), "Not implemented, write");
}

TEST_P(ZipBackends, TwoEntryStreams_ReadInterleaved) {
  TXLSMemoryStream s(DataFile("descriptor.zip"));
  auto zip = Open(s);
  auto a = zip->OpenStream(u"xl/workbook.xml");
  auto b = zip->OpenStream(u"docs/readme.txt");
  std::string ra, rb;
  char buf[7];
  for (;;) {
    const size_t na = a->Read(buf, sizeof buf);
    ra.append(buf, na);
    const size_t nb = b->Read(buf, sizeof buf);
    rb.append(buf, nb);
    if (na == 0 && nb == 0) break;
  }
  EXPECT_EQ(ra, Workbook());
  EXPECT_EQ(rb, kReadme);
}

TEST_P(ZipBackends, TinyOrForeignStream_IsAnEmptyArchive) {
  for (const std::string& bytes : {std::string("0123456789"), std::string(), std::string(300, 'P')}) {
    TXLSMemoryStream s(bytes);
    auto zip = Open(s);
    EXPECT_EQ(zip->Count(), 0);
    EXPECT_EQ(MessageOf([&] { zip->OpenStream(u"[Content_Types].xml"); }),
              "Can not find file [Content_Types].xml in ZIP");
  }
}

TEST_P(ZipBackends, SmallArchiveWithComment_OpensWhateverTheCommentLength) {
  for (size_t commentLen : {0u, 255u, 256u, 300u, 1023u, 1024u, 2000u, 65535u}) {
    SCOPED_TRACE(commentLen);
    TXLSMemoryStream s(ZipWriter().Deflated("a.txt", "abc").Comment(std::string(commentLen, 'c')).Bytes());
    auto zip = Open(s);
    ASSERT_EQ(zip->Count(), 1);
    EXPECT_EQ(ReadEntry(*zip, u"a.txt"), "abc");
  }
}

TEST_P(ZipBackends, TrailingBytesAfterEndRecord_AreTolerated) {
  for (size_t trailing : {1u, 15u, 300u, 5000u}) {
    SCOPED_TRACE(trailing);
    TXLSMemoryStream s(ZipWriter().Deflated("a.txt", "abc").Bytes() + std::string(trailing, '\0'));
    auto zip = Open(s);
    ASSERT_EQ(zip->Count(), 1);
    EXPECT_EQ(ReadEntry(*zip, u"a.txt"), "abc");
  }
}

TEST_P(ZipBackends, HugeEntry_IsRefusedAtItsCapQuickly) {
  // 1 GiB + 1 MiB of zeros in about a megabyte of deflate data. The work of reading an entry is
  // bounded by its declared size, not by what the data would give: the bytes taken from the
  // archive stay far below one entry's packed data.
  const std::string packed = ZerosDeflated(1025);
  const uint32_t size = 1025u << 20;
  const std::string archive = ZipWriter()
                                  .AddPacked("zeros.bin", 8, packed, 0, size)
                                  .AddPacked("lies.bin", 8, packed, ZerosCrc(1000), 1000)
                                  .Bytes();
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "bytes held in memory" : "bytes read from the stream");
    TCountingStream s(archive, held);
    auto zip = Open(s);
    s.BytesRead = 0;
    char buf[4096];
    for (auto name : {u"zeros.bin"}) {
      auto e = zip->OpenStream(name);
      EXPECT_EQ(MessageOf([&] { e->Read(buf, sizeof buf); }),
                "ZIP entry \"" + kws::Utf16ToUtf8(name) + "\" is larger than the size limit");
    }
    // The declared size ends the output, whatever the deflate data would still give.
    EXPECT_EQ(ReadEntry(*zip, u"lies.bin"), std::string(1000, '\0'));
    EXPECT_LT(s.BytesRead, packed.size() / 4);
  }
}

// An entry whose bytes do not match the archive's CRC-32 is an error for that entry, however it
// is read (whole, in small pieces, skipped over by a forward seek), and stays one; its good
// neighbours and an entry whose CRC the archive does not know read as before.
TEST_P(ZipBackends, CrcMismatch_IsAnErrorOfThatEntry) {
  const std::string text = "<sst><si><t>needle</t></si></sst>";
  std::string flipped = text;
  flipped[13] = 'N';
  TXLSMemoryStream s(
      ZipWriter()
          .AddPacked("bad-stored.xml", 0, flipped, Crc(text), static_cast<uint32_t>(text.size()))
          .AddPacked("bad-deflated.xml", 8, kws::test::RawDeflate(flipped), Crc(text),
                     static_cast<uint32_t>(text.size()))
          .AddPacked("short.xml", 8, kws::test::RawDeflate(text.substr(0, 10)), Crc(text),
                     static_cast<uint32_t>(text.size()))
          .AddPacked("good.xml", 8, kws::test::RawDeflate(text), Crc(text),
                     static_cast<uint32_t>(text.size()))
          .Bytes());
  auto zip = Open(s);
  for (auto name : {u"bad-stored.xml", u"bad-deflated.xml", u"short.xml"}) {
    // Data that ends before its size is told so on both back-ends (libzip's CRC-32 mismatch met
    // before the declared size is the data ending early: not every byte was read).
    const std::string expected =
        "ZIP entry \"" + kws::Utf16ToUtf8(name) + "\" is damaged (" +
        (name == std::u16string_view(u"short.xml") ? "its data ends after 10 of its 33 bytes"
                                                   : "CRC-32 mismatch") +
        ")";
    EXPECT_EQ(MessageOf([&] { ReadEntry(*zip, name); }), expected);
    auto e = zip->OpenStream(name);
    char c;
    EXPECT_EQ(MessageOf([&] {
                while (e->Read(&c, 1)) {
                }
              }),
              expected);
    EXPECT_EQ(MessageOf([&] { e->Read(&c, 1); }), expected);  // stays an error
    auto skipped = zip->OpenStream(name);
    EXPECT_EQ(MessageOf([&] { skipped->Seek(0, TXLSSeekOrigin::soEnd); }), expected);
  }
  EXPECT_EQ(ReadEntry(*zip, u"good.xml"), text);
}

std::string WriteArchive(bool alternate) {
  TXLSMemoryStream out;
  auto zip = CreateZipArchiveIntf(alternate);
  zip->SaveToStream(out);
  TXLSStream& a = zip->CreateStream(u"xl/worksheets/sheet1.xml");
  const std::string wb = Workbook();
  a.WriteBuffer(wb.data(), wb.size());
  EXPECT_EQ(MessageOf([&] { zip->CreateStream(u"other.xml"); }), "There is an active zip");
  TXLSMemoryStream foreign;
  EXPECT_EQ(MessageOf([&] { zip->CloseStream(foreign); }), "Stream is not TCompressionStream");
  zip->CloseStream(a);
  TXLSMemoryStream src(kReadme), empty;
  src.Seek(0, TXLSSeekOrigin::soEnd);  // Write rewinds its source
  zip->Write(u"docs/", u"/readme.txt", src);
  zip->Write(u"empty.txt", empty);
  EXPECT_EQ(MessageOf([&] { zip->Write(u"DOCS/README.TXT", src); }),
            "Duplicate file \"DOCS/README.TXT\" in Zip");
  zip->Close();
  return out.Bytes();
}

TEST_P(ZipBackends, WrittenArchive_ReadsBackWithBothBackendsAndPassesPythonCheck) {
  const std::string bytes = WriteArchive(GetParam());
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader);
    TXLSMemoryStream s(bytes);
    auto zip = CreateZipArchiveIntf(reader);
    zip->LoadFromStream(s);
    ASSERT_EQ(zip->Count(), 3);
    EXPECT_EQ(ReadEntry(*zip, u"xl/worksheets/sheet1.xml"), Workbook());
    EXPECT_EQ(ReadEntry(*zip, u"docs/readme.txt"), kReadme);
    EXPECT_EQ(ReadEntry(*zip, u"empty.txt"), "");
  }
  kws::test::TempDir dir;
  const auto file = dir.Write("out.zip", bytes);
  const std::string cmd = kws::test::Python() + " -m zipfile -t '" + file.string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_P(ZipBackends, NonAsciiNames_AreWrittenAsFlaggedUtf8) {
  TXLSMemoryStream out;
  auto zip = CreateZipArchiveIntf(GetParam());
  zip->SaveToStream(out);
  TXLSMemoryStream src("x");
  zip->Write(u"xl/Tabelle \u00c4\u4e2d.xml", src);
  zip->Close();
  for (bool reader : {false, true}) {
    TXLSMemoryStream in(out.Bytes());
    auto back = CreateZipArchiveIntf(reader);
    back->LoadFromStream(in);
    EXPECT_EQ(ReadEntry(*back, u"XL/tabelle \u00c4\u4e2d.xml"), "x");
  }
  kws::test::TempDir dir;
  const auto file = dir.Write("out.zip", out.Bytes());
  const std::string cmd = kws::test::Python() +
                          " -c \"import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).namelist() != "
                          "['xl/Tabelle \\u00c4\\u4e2d.xml'])\" '" +
                          file.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_P(ZipBackends, EmptyWrittenArchive_IsAnEndRecord) {
  TXLSMemoryStream out;
  auto zip = CreateZipArchiveIntf(GetParam());
  zip->SaveToStream(out);
  zip->Close();
  EXPECT_EQ(out.Bytes(), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

INSTANTIATE_TEST_SUITE_P(OwnAndLibzip, ZipBackends, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Libzip" : "Own"; });

// An archive of more than 65,535 entries (Python's zipfile writes one so) keeps its counts in a
// zip64 record named by a locator before the end record; the classic record then counts 0xFFFF.
// Its parts are not read as missing: the open says the archive's form is not read.
TEST(ZipArchive_Own, Zip64Archive_IsAClearError) {
  ZipWriter w;
  w.Stored("a.txt", "a");
  std::string bytes = w.Bytes();
  const size_t end = bytes.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  // locator: signature, disk of the zip64 record, its offset (8 bytes), total disks
  std::string locator = "PK\x06\x07";
  locator += std::string(4, '\0') + std::string(8, '\0') + std::string("\x01\0\0\0", 4);
  bytes.insert(end, locator);
  TXLSMemoryStream s(bytes);
  TXLSZipArchive zip;
  EXPECT_EQ(MessageOf([&] { zip.OpenRead(s); }),
            "ZIP64 archives (more than 65535 entries or 4 GB) are not supported");
  TXLSMemoryStream plain(w.Bytes());
  zip.OpenRead(plain);
  EXPECT_EQ(zip.Count(), 1);
}

// A known difference: libzip does not test the signature of a local header and reads the entry
// that the own reader refuses with "Unknown zip file".
TEST(ZipArchive_Libzip, LocalHeaderWithoutSignature_IsReadAnyway) {
  std::string bytes = ZipWriter().Stored("a.txt", "abc").Bytes();
  bytes[0] = 'X';
  TXLSMemoryStream s(bytes);
  auto zip = CreateZipArchiveIntf(true);
  zip->LoadFromStream(s);
  EXPECT_EQ(ReadEntry(*zip, u"a.txt"), "abc");
}

// A directory whose records disagree with the entries (a record that is no directory record,
// a compressed size the entry's data does not have, with or without a data descriptor) does not
// say what the archive holds: the entries are found by their local headers, and read whole.
TEST(ZipArchive_Own, DamagedDirectoryRecord_EntriesFoundByLocalHeaders) {
  for (const bool descriptors : {false, true}) {
    const std::string sound =
        ZipWriter()
            .Add("a.xml", Workbook(), ZipWriter::Method::Deflated, descriptors)
            // A stored entry with a descriptor has no end the scan can find.
            .Add("b.txt", kReadme, descriptors ? ZipWriter::Method::Deflated : ZipWriter::Method::Stored,
                 descriptors)
            .Bytes();
    const size_t second = sound.find("b.txt", sound.find("PK\x01\x02")) - 46;  // its directory record
    std::string badSignature = sound, badSize = sound;
    badSignature[second + 2] = 0x09;
    badSize[second + 20] ^= 0x04;
    // The end record's directory offset moved: one byte on, back into the last entry's data, and
    // past the end of the file.
    const size_t end = sound.size() - 22;
    const uint32_t offset = Get32At(sound, end + 16);
    const auto moved = [&](uint32_t to) {
      std::string bytes = sound;
      for (int i = 0; i < 4; ++i) bytes[end + 16 + i] = char(to >> (8 * i));
      return bytes;
    };
    for (const auto& [what, bytes, directory] :
         {std::tuple{"sound", sound, true}, std::tuple{"signature", badSignature, false},
          std::tuple{"compressed size", badSize, false}, std::tuple{"offset +1", moved(offset + 1), false},
          std::tuple{"offset -7", moved(offset - 7), false},
          std::tuple{"offset past the end", moved(uint32_t(sound.size() + 5000)), false}}) {
      SCOPED_TRACE(std::string(what) + (descriptors ? ", data descriptors" : ""));
      TXLSMemoryStream s(bytes);
      TXLSZipArchive zip;
      zip.OpenRead(s);
      EXPECT_EQ(zip.HasDirectory(), directory);
      ASSERT_EQ(zip.Count(), 2);
      TXLSMemoryStream out;
      zip.Items(zip.Find(u"a.xml"))._SaveToStream(out);
      EXPECT_EQ(out.Bytes(), Workbook());
      out.Clear();
      zip.Items(zip.Find(u"b.txt"))._SaveToStream(out);
      EXPECT_EQ(out.Bytes(), kReadme);
    }
  }
}

// An end record whose directory offset names no directory, in bytes that hold no local header
// either: the archive is refused, at a place inside the file.
TEST(ZipArchive_Own, DirectoryOffsetPastTheEndWithoutEntries_PlacedInsideTheFile) {
  std::string bytes = ZipWriter().Stored("a.txt", "abc").Bytes();
  bytes[0] = 'X';
  const size_t end = bytes.size() - 22;
  const uint32_t past = uint32_t(bytes.size() + 5000);
  for (int i = 0; i < 4; ++i) bytes[end + 16 + i] = char(past >> (8 * i));
  TXLSMemoryStream s(bytes);
  TXLSZipArchive zip;
  try {
    zip.OpenRead(s);
    FAIL() << "opened";
  } catch (const XLSRWException& e) {
    EXPECT_EQ(kws::Utf16ToUtf8(e.Message()), "File is not a valid ZIP file");
    EXPECT_EQ(e.Place().Offset, int64_t(end));
  }
}

// A directory record whose local header lies past the end of the file names an entry the file
// does not hold: the others are read, and the one left out is kept with why; with every record
// past the end the archive is refused, at the first of them.
TEST(ZipArchive_Own, RecordPastTheEnd_LeftOutAndTheOthersRead) {
  const std::string sound =
      ZipWriter().Stored("a.txt", "abc").Deflated("xl/styles.xml", Workbook()).Stored("c.txt", "cde").Bytes();
  const auto pastTheEnd = [&](std::string bytes, const char* name) {
    const size_t record = bytes.find(name, bytes.find("PK\x01\x02")) - 46;
    const uint32_t to = uint32_t(bytes.size() + 100);
    for (int i = 0; i < 4; ++i) bytes[record + 42 + size_t(i)] = char(to >> (8 * i));
    return bytes;
  };
  const std::string past = std::to_string(sound.size() + 100);
  TXLSMemoryStream s(pastTheEnd(sound, "xl/styles.xml"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  EXPECT_TRUE(zip.HasDirectory());
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_LT(zip.Find(u"xl/styles.xml"), 0);
  for (const auto& [name, text] : {std::pair{u"a.txt", "abc"}, std::pair{u"c.txt", "cde"}}) {
    TXLSMemoryStream out;
    zip.Items(zip.Find(name))._SaveToStream(out);
    EXPECT_EQ(out.Bytes(), text);
  }
  ASSERT_EQ(zip.LeftOut().size(), 1u);
  EXPECT_EQ(zip.LeftOut()[0].Name, u"xl/styles.xml");
  EXPECT_EQ(zip.LeftOut()[0].Why,
            "Unknown zip file (xl/styles.xml, byte offset " + past + " of the archive)");

  TXLSMemoryStream none(pastTheEnd(pastTheEnd(pastTheEnd(sound, "a.txt"), "xl/styles.xml"), "c.txt"));
  try {
    zip.OpenRead(none);
    FAIL() << "opened";
  } catch (const XLSRWException& e) {
    EXPECT_STREQ(e.what(), ("Unknown zip file (a.txt, byte offset " + past + " of the archive)").c_str());
  }
  EXPECT_TRUE(zip.LeftOut().empty());

  // A directory of many such records: the first ones kept with why, the others only counted (a
  // directory may name 65,535 entries of names of kilobytes, each kept twice over before).
  ZipWriter many;
  const size_t count = TXLSZipArchive::kLeftOutKept + 50;
  for (size_t i = 0; i < count; ++i) many.Stored("e" + std::to_string(1000 + i), "x");
  many.Stored("kept.txt", "abc");
  std::string bytes = many.Bytes();
  for (size_t i = 0; i < count; ++i) bytes = pastTheEnd(bytes, ("e" + std::to_string(1000 + i)).c_str());
  TXLSMemoryStream manyPast(bytes);
  zip.OpenRead(manyPast);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_GE(zip.Find(u"kept.txt"), 0);
  EXPECT_EQ(zip.LeftOutCount(), count);
  ASSERT_EQ(zip.LeftOut().size(), TXLSZipArchive::kLeftOutKept);
  EXPECT_EQ(zip.LeftOut().front().Name, u"e1000");
  EXPECT_EQ(zip.LeftOut().back().Name, u"e1099");
}

// Names stored with backslashes for folders (as some writers store them) are found by the names
// with slashes, after any entry stored under the name itself.
TEST(ZipArchive_Own, BackslashNames_FoundWithSlashesAfterNamesAsStored) {
  const std::string bytes = ZipWriter()
                                .Stored("xl\\styles.xml", "back")
                                .Stored("_rels\\.rels", "rels")
                                .Stored("xl\\b.xml", "back b")
                                .Stored("xl/b.xml", "slash b")
                                .Bytes();
  TXLSMemoryStream s(bytes);
  for (const bool alternate : {false, true}) {
    auto zip = CreateZipArchiveIntf(alternate);
    zip->LoadFromStream(s);
    const auto read = [&](std::u16string_view name) { return zip->OpenStream(name)->ReadAll(100); };
    EXPECT_EQ(read(u"xl/styles.xml"), "back") << alternate;
    EXPECT_EQ(read(u"XL/STYLES.XML"), "back") << alternate;
    EXPECT_EQ(read(u"_rels/.rels"), "rels") << alternate;
    EXPECT_EQ(read(u"xl/b.xml"), "slash b") << alternate;
    EXPECT_EQ(read(u"xl\\b.xml"), "back b") << alternate;
    EXPECT_LT(zip->Find(u"xl/c.xml"), 0) << alternate;
  }
}

// The index views the names it is given and grows its table as they come: every name is found
// in any letter case through every growth, the first index of a name wins, a name with
// backslashes is also found with slashes, and a look-up compares few names whatever the count.
TEST(ZipNameIndex, FindsEveryNameThroughItsGrowthComparingFew) {
  std::deque<std::u16string> names;
  TXLSZipNameIndex index;
  TZipNameWork work;
  index.CountWork(&work);
  const auto add = [&](std::u16string name, int at) {
    names.push_back(std::move(name));
    index.Add(names.back(), at);
  };
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i)
    add(u"xl/worksheets/sheet" + kws::Utf8ToUtf16(std::to_string(i)) + u".xml", i);
  add(u"XL/Worksheets/SHEET7.xml", kCount);  // the same name as entry 7's
  add(u"xl\\media\\a.png", kCount + 1);
  add(u"xl/media/a.png", kCount + 2);  // as stored: found before the backslashed one
  add(u"docProps\\app.xml", kCount + 3);
  for (int i = 0; i < kCount; ++i) {
    const std::u16string name = u"XL/WORKSHEETS/SHEET" + kws::Utf8ToUtf16(std::to_string(i)) + u".XML";
    ASSERT_EQ(index.Find(name), i) << i;
  }
  const struct {
    std::u16string_view name;
    int found;
  } cases[] = {
      {u"xl/worksheets/sheet7.xml", 7},   {u"xl/media/a.png", kCount + 2},
      {u"XL\\MEDIA\\A.PNG", kCount + 1},  {u"docprops/app.xml", kCount + 3},
      {u"docProps\\app.xml", kCount + 3}, {u"xl/worksheets/sheet5000.xml", -1},
      {u"xl/worksheets/sheet1.xm", -1},   {u"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(index.Find(c.name), c.found) << kws::Utf16ToUtf8(c.name);
  EXPECT_EQ(index.Longest(), std::u16string_view(u"xl/worksheets/sheet4999.xml").size());
  EXPECT_EQ(work.Lookups, uint64_t{kCount} + std::size(cases));
  EXPECT_LE(work.Compared, 2 * work.Lookups);
  index.Clear();
  EXPECT_EQ(index.Find(u"xl/worksheets/sheet7.xml"), -1);
  EXPECT_EQ(index.Longest(), 0u);
}

// Names that crowd where the seed is left out: 2,000 whose hashes under the seed 0 (letters a-z in
// upper case) share their top 8 bits, one run of places at every size the table grows
// through (each look-up then walks half the names; a fixed hash, as the index's before it took a
// seed, walks them so). Under the index's own seed they scatter: the walks to them all pass a few
// places each, and each look-up compares about one name.
TEST(ZipNameIndex, NamesCrowdedWithoutTheSeedScatter) {
  constexpr int kCount = 2000;
  std::deque<std::u16string> names;
  for (uint64_t k = 0; names.size() < size_t(kCount); ++k) {
    std::u16string name = u"x" + kws::Utf8ToUtf16(std::to_string(k));
    if (SeededHashOfUnits(uint64_t{0}, name.data(), name.size(),
                          [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c; }) >>
            56 ==
        0)
      names.push_back(std::move(name));
  }
  TXLSZipNameIndex index;
  for (int i = 0; i < kCount; ++i) index.Add(names[size_t(i)], i);
  TZipNameWork work;
  index.CountWork(&work);
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(index.Find(names[size_t(i)]), i);
  EXPECT_LE(work.Compared, 2 * work.Lookups);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TZipNameIndexProbe::Names(index)), uint64_t{4} * kCount)
      << "names crowded into one run of places";
}

// Names that the compare tells apart but that differ only in the 0x20 bit of units that are no
// letters a-z ("[" and "{", "@" and "`", "0" and U+0010, "À" and "à"): 2,048 names of 11 such
// units, which a hash of the units with that bit cleared put in one place under every seed (each
// look-up then compared half of them, a new seed no help). Each is found as itself, the letters of
// its stem in either case, and the walks and compares stay a few a name.
TEST(ZipNameIndex, NamesApartOnlyInTheCaseBitOfNonLettersScatter) {
  constexpr int kCount = 2048;
  constexpr char16_t kPairs[][2] = {{u'[', u'{'}, {u'@', u'`'}, {u'0', 0x10}, {0xC0, 0xE0},
                                    {u']', u'}'}, {u'^', u'~'}, {u'1', 0x11}, {0x4E00, 0x4E20},
                                    {u'?', 0x1F}, {u'5', 0x15}, {0xD0, 0xF0}};
  std::deque<std::u16string> names;
  TXLSZipNameIndex index;
  for (int i = 0; i < kCount; ++i) {
    std::u16string name = u"xl/";
    for (size_t bit = 0; bit < std::size(kPairs); ++bit) name += kPairs[bit][(i >> bit) & 1];
    names.push_back(std::move(name));
    index.Add(names.back(), i);
  }
  TZipNameWork work;
  index.CountWork(&work);
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(index.Find(names[size_t(i)]), i) << i;
    ASSERT_EQ(index.Find(u"XL/" + names[size_t(i)].substr(3)), i) << i;
  }
  EXPECT_LE(work.Compared, 2 * work.Lookups);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TZipNameIndexProbe::Names(index)), uint64_t{4} * kCount)
      << "names crowded into one run of places";
}

// A stream over bytes in memory (not offered in place) that notes where each read asked of it
// starts and how many bytes it asks.
class TReadLogStream final : public TXLSStream {
 public:
  explicit TReadLogStream(std::string bytes) : FInner(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override {
    Reads.emplace_back(FInner.Seek(0, TXLSSeekOrigin::soCurrent), count);
    return FInner.Read(buffer, count);
  }
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return FInner.Seek(offset, origin); }
  int64_t Size() override { return FInner.Size(); }
  bool SoundToEnd() override { return FInner.SoundToEnd(); }
  std::vector<std::pair<int64_t, size_t>> Reads;

 private:
  TXLSMemoryStream FInner;
};

// The end record is looked for in the file's last 278 bytes (the record and 256 bytes after it:
// an archive without a comment has it at its very end), then, not found there, in its last 65,813
// (as far back as the longest comment and 256 bytes more reach); one farther from the end is not
// found, and the archive is read by its local headers, its directory not had. Each window is the
// open's first reads, so that a window of another size fails here (the local-header scan would
// find the entries either way).
TEST(ZipArchive_Own, EndRecord_SearchedInTwoWindowsFromTheEnd) {
  const std::string archive =
      ZipWriter().Stored("big.bin", std::string(70000, 'x')).Deflated("a.txt", "abc").Bytes();
  constexpr size_t kFirst = 278, kSecond = 65813;
  const struct {
    size_t after;  // bytes after the end record
    bool found;
    size_t windows;
  } cases[] = {{0, true, 1}, {256, true, 1}, {257, true, 2}, {65791, true, 2}, {65792, false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.after) + " bytes after the end record");
    const std::string bytes = archive + std::string(c.after, '\0');
    const int64_t size = int64_t(bytes.size());
    TReadLogStream s(bytes);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    EXPECT_EQ(zip.HasDirectory(), c.found);
    EXPECT_EQ(zip.HasBadEntries(), !c.found);
    ASSERT_EQ(zip.Count(), 2);
    ASSERT_GE(s.Reads.size(), 2u);
    EXPECT_EQ(s.Reads[0], std::make_pair(size - int64_t(kFirst), kFirst));
    if (c.windows == 2)
      EXPECT_EQ(s.Reads[1], std::make_pair(size - int64_t(kSecond), kSecond));
    else
      EXPECT_NE(s.Reads[1].second, kSecond);
    TXLSMemoryStream out;
    zip.Items(zip.Find(u"a.txt"))._SaveToStream(out);
    EXPECT_EQ(out.Bytes(), "abc");
  }
}

TEST(ZipArchive_Own, LocalHeaderWithoutSignature_RaisesUnknownZipFile) {
  std::string bytes = ZipWriter().Stored("a.txt", "abc").Bytes();
  bytes[0] = 'X';
  TXLSMemoryStream s(bytes);
  TXLSZipArchive zip;
  EXPECT_EQ(MessageOf([&] { zip.OpenRead(s); }), "Unknown zip file");
  EXPECT_EQ(zip.Count(), 0);
  EXPECT_EQ(zip.OpenMode(), TXLSZipOpenMode::xzomClosed);
}

TEST(ZipArchive_Own, EntryAttributes_ComeFromTheCentralRecord) {
  TXLSMemoryStream s(DataFile("descriptor.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  const TXLSZipFile& e = zip.Items(0);
  EXPECT_EQ(e.CompressionType(), TZipCompressionType::ctNormal);
  EXPECT_EQ(e.UncompressedSize(), static_cast<int64_t>(Workbook().size()));
  EXPECT_FALSE(e.IsFolder());
  EXPECT_FALSE(e.IsEncrypted());
  // 2021-03-04 05:06:08 as written by the fixture script.
  EXPECT_EQ(e.Date(), std::time_t{1614834368});
  EXPECT_EQ(zip.Items(1).CompressionType(), TZipCompressionType::ctUnknown);
}

TEST(ZipArchive_Own, EntryNotOpened_RaisesOnRead) {
  TXLSMemoryStream s(DataFile("stored.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  char c;
  EXPECT_EQ(MessageOf([&] { zip.Items(0).Read(&c, 1); }), "ZIP file is not open");
  zip.Items(0).OpenRead();
  EXPECT_EQ(zip.Items(0).Read(&c, 1), 1u);
  EXPECT_EQ(c, 'H');
}

TEST(ZipArchive_Own, WriterNormalisesNames) {
  struct Case {
    std::u16string in;
    bool relative;
    std::u16string out;
  };
  const Case cases[] = {
      {u"xl\\worksheets\\sheet1.xml", true, u"xl/worksheets/sheet1.xml"},
      {u"c:/data/x.xml", true, u"data/x.xml"},
      {u"//server/share/dir/x.xml", true, u"dir/x.xml"},
      {u"xl/worksheets/sheet1.xml", false, u"sheet1.xml"},
  };
  for (const Case& c : cases) {
    TXLSMemoryStream out;
    TXLSZipArchive zip;
    zip.StoreRelativePath = c.relative;
    zip.OpenWrite(out);
    TXLSMemoryStream src("x");
    zip.AddStream(c.in, src);
    EXPECT_EQ(zip.Items(0).Name(), c.out);
    zip.Close();
  }
}

// The cap is inclusive: an entry of exactly 1 GiB is read whole. (The limit test is shared by
// both back-ends; reading a whole GiB is done for the own one only, to keep the run short.)
TEST(ZipArchive_Own, EntryOfExactlyTheCap_IsReadWhole) {
  TXLSMemoryStream s(
      ZipWriter().AddPacked("zeros.bin", 8, ZerosDeflated(1024), ZerosCrc(1u << 30), 1u << 30).Bytes());
  auto zip = CreateZipArchiveIntf(false);
  zip->LoadFromStream(s);
  auto e = zip->OpenStream(u"zeros.bin");
  std::string buf(1 << 20, 'x');
  int64_t total = 0;
  while (const size_t n = e->Read(buf.data(), buf.size())) total += static_cast<int64_t>(n);
  EXPECT_EQ(total, kZipStreamedEntryLimit);
  EXPECT_EQ(buf, std::string(1 << 20, '\0'));
}

}  // namespace
}  // namespace xls
