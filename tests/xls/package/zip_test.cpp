// Zip layer: the own archive and the libzip back-end read the same fixtures to the same results.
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

std::string DataFile(const std::string& name) {
  return kws::test::ReadFileBytes(kws::test::DataDir() / "zip" / name);
}

// The texts make_fixtures.py stores.
std::string Workbook() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook>";
  for (int i = 1; i < 60; ++i)
    s += "<sheet name=\"Sheet" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\"/>";
  return s + "</workbook>\n";
}
const std::string kReadme = "Hello, stored world!\n";

uint32_t Get32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// The message of the exception `f` raises (the engine's without its place, which the load's tests
// check), or "" when it raises none.
template <class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const xls::XLSRWException& e) {
    return kws::Utf16ToUtf8(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The CRC-32 of `n` zero bytes.
uint32_t ZerosCrc(uint64_t n) {
  static const std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, nullptr, 0);
  for (; n > 0; n -= std::min<uint64_t>(n, zeros.size()))
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()),
                static_cast<uInt>(std::min<uint64_t>(n, zeros.size())));
  return static_cast<uint32_t>(crc);
}

uint32_t Crc(std::string_view s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string ReadEntry(TXLSZipArchiveIntf& zip, std::u16string_view name) {
  auto s = zip.OpenStream(name);
  return s->ReadAll(static_cast<size_t>(kZipMemoryEntryLimit));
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

// A raw deflate stream of `chunks` MiB of zeros, about 1 KiB per MiB: one compressed MiB ended by
// a full flush (byte-aligned, dictionary reset) repeated, then an empty final block.
std::string ZerosDeflated(int chunks) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), chunk(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(chunk.data());
  z.avail_out = static_cast<uInt>(chunk.size());
  deflate(&z, Z_FULL_FLUSH);
  chunk.resize(z.total_out);
  std::string out;
  for (int i = 0; i < chunks; ++i) out += chunk;
  const uLong before = z.total_out;
  std::string tail(64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(tail.data());
  z.avail_out = static_cast<uInt>(tail.size());
  deflate(&z, Z_FINISH);
  tail.resize(z.total_out - before);
  deflateEnd(&z);
  return out + tail;
}

// An archive in memory that counts the bytes read from it through Read; it offers its bytes in
// place (so that the own reader inflates from them) only when `held`.
class TCountingStream final : public TXLSStream {
 public:
  TCountingStream(std::string bytes, bool held) : FInner(std::move(bytes)), FHeld(held) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = FInner.Read(buffer, count);
    BytesRead += n;
    return n;
  }
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return FInner.Seek(offset, origin); }
  int64_t Size() override { return FInner.Size(); }
  std::string_view HeldBytes() override { return FHeld ? FInner.HeldBytes() : std::string_view(); }
  size_t BytesRead = 0;

 private:
  TXLSMemoryStream FInner;
  bool FHeld;
};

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
    // Data that ends before its size is told so by the own reader; libzip tells its CRC-32.
    const std::string expected =
        "ZIP entry \"" + kws::Utf16ToUtf8(name) + "\" is damaged (" +
        (name == std::u16string_view(u"short.xml") && !GetParam() ? "its data ends after 10 of its 33 bytes"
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

// ---- inflate roads ----

// Every road of the own reader (whole in one call, a thread ahead in chunks, streamed) gives the same bytes
// and the same errors, for an entry of many chunks read in odd pieces, restarted and skipped over, and for
// the entries whose data and directory disagree.
class ZipInflateRoads : public ::testing::TestWithParam<TZipInflateRoad> {};

// Text of `size` bytes that deflates to something other than runs: rows of numbered cells.
std::string SheetLikeText(size_t size) {
  std::string s;
  for (uint32_t i = 0; s.size() < size; ++i)
    s += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 2654435761u) + "</v></c>";
  s.resize(size);
  return s;
}

// Deflate data of `text` that goes on, after a flush to a byte boundary, with a block of the
// reserved type 3: every inflater gives the text and then fails.
std::string ThenReservedBlock(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_SYNC_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out + '\x07';  // final block, type 3
}

TEST_P(ZipInflateRoads, SameBytesAndErrorsOnEveryRoad) {
  const std::string big = SheetLikeText(3 * kZipAheadChunk * kZipAheadChunks / 2 + 12345);
  const std::string text = "<sst><si><t>needle</t></si></sst>";
  std::string flipped = text;
  flipped[13] = 'N';
  const std::string corrupt = ThenReservedBlock(big.substr(0, big.size() / 2));
  const auto size = [](const std::string& t) { return static_cast<uint32_t>(t.size()); };
  const std::string archive =
      ZipWriter()
          .AddPacked("big.xml", 8, kws::test::RawDeflate(big), Crc(big), size(big))
          .AddPacked("cut.xml", 8, kws::test::RawDeflate(big), Crc(big.substr(0, 1000)), 1000)
          .AddPacked("short.xml", 8, kws::test::RawDeflate(big.substr(0, 5000)), Crc(big.substr(0, 5000)),
                     size(big))
          .AddPacked("bad-crc.xml", 8, kws::test::RawDeflate(flipped), Crc(text), size(text))
          .AddPacked("corrupt.xml", 8, corrupt, Crc(big), size(big))
          .AddPacked("stored.xml", 0, text, Crc(text), size(text))
          .Bytes();
  // The archive held in memory, and read from its file on demand.
  kws::test::TempDir dir;
  const kws::RegularFile file(dir.Write("roads.zip", archive));
  TXLSMemoryStream inMemory(archive);
  TXLSSourceStream fromFile{kws::ByteSource(file)};
  for (TXLSStream* s : {static_cast<TXLSStream*>(&inMemory), static_cast<TXLSStream*>(&fromFile)}) {
    SCOPED_TRACE(s == &inMemory ? "in memory" : "from file");
    TXLSZipArchiveIntfXLS zip;
    zip.Zip().InflateRoad = GetParam();
    zip.LoadFromStream(*s);

    auto e = zip.OpenStream(u"big.xml");
    std::string got, piece(7777, '\0');
    while (const size_t n = e->Read(piece.data(), piece.size())) got.append(piece, 0, n);
    EXPECT_TRUE(got == big) << got.size() << " of " << big.size();
    e->Seek(0, TXLSSeekOrigin::soBeginning);
    e->Seek(int64_t(big.size()) - 10, TXLSSeekOrigin::soBeginning);
    EXPECT_EQ(e->ReadAll(100), big.substr(big.size() - 10));

    EXPECT_EQ(ReadEntry(zip, u"cut.xml"), big.substr(0, 1000));
    EXPECT_TRUE(ReadEntry(zip, u"short.xml") == big.substr(0, 5000));
    EXPECT_EQ(MessageOf([&] { ReadEntry(zip, u"bad-crc.xml"); }),
              "ZIP entry \"bad-crc.xml\" is damaged (CRC-32 mismatch)");
    auto bad = zip.OpenStream(u"corrupt.xml");
    EXPECT_EQ(MessageOf([&] { bad->ReadAll(size_t(kZipMemoryEntryLimit)); }), "ZLib decompress error");
    EXPECT_EQ(MessageOf([&] { bad->ReadAll(size_t(kZipMemoryEntryLimit)); }), "ZLib decompress error");
    // Before its error the damaged entry gives its data up to the damage (a sheet keeps those cells).
    auto damaged = zip.OpenStream(u"corrupt.xml");
    std::string before;
    EXPECT_EQ(MessageOf([&] {
                while (const size_t n = damaged->Read(piece.data(), piece.size())) before.append(piece, 0, n);
              }),
              "ZLib decompress error");
    EXPECT_GT(before.size(), big.size() / 4);
    EXPECT_EQ(big.compare(0, before.size(), before), 0);
    EXPECT_EQ(ReadEntry(zip, u"stored.xml"), text);
    // A reader given up halfway stops its inflater.
    auto dropped = zip.OpenStream(u"big.xml");
    EXPECT_EQ(dropped->Read(piece.data(), piece.size()), piece.size());
  }
}

std::string RoadName(const ::testing::TestParamInfo<TZipInflateRoad>& info) {
  constexpr const char* kNames[] = {"Auto", "Whole", "Ahead", "Streamed"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Roads, ZipInflateRoads,
                         ::testing::Values(TZipInflateRoad::Auto, TZipInflateRoad::Whole,
                                           TZipInflateRoad::Ahead, TZipInflateRoad::Streamed),
                         RoadName);

TEST(RawInflater, ScatteredSmallBuffers_GiveTheSameBytesFromMemoryAndFromAFile) {
  // igzip keeps its window itself: output into small buffers at changing places (one block
  // scribbled over before each read) is the data, with its CRC-32, read from memory or a file.
  const std::string text = SheetLikeText(3 * kZipInflateInput + 4321);
  const std::string packed = kws::test::RawDeflate(text);
  kws::test::TempDir dir;
  const kws::RegularFile file(dir.Write("packed.bin", "head" + packed));
  const std::span<const unsigned char> in(reinterpret_cast<const unsigned char*>(packed.data()),
                                          packed.size());
  for (const bool fromFile : {false, true}) {
    auto inflater = fromFile ? std::make_unique<TRawInflater>(kws::ByteSource(file), 4, packed.size())
                             : std::make_unique<TRawInflater>(kws::ByteSource(in), 0, packed.size());
    std::string got;
    std::vector<unsigned char> block(70000);
    for (size_t i = 0;; ++i) {
      const size_t piece = 1 + (i * 7919) % (i % 3 == 0 ? 40 : 65000);
      const size_t at = (i * 104729) % (block.size() - piece + 1);
      std::fill(block.begin(), block.end(), 0xAB);
      const size_t n = inflater->Read({block.data() + at, piece});
      got.append(reinterpret_cast<const char*>(block.data() + at), n);
      if (n < piece) break;
    }
    EXPECT_TRUE(got == text) << fromFile << ": " << got.size() << " of " << text.size();
    EXPECT_EQ(inflater->Crc32(), Crc(text)) << fromFile;
  }
}

TEST(InflateWhole, StopsAtTheBufferAndKeepsTheCrcOfWhatItGave) {
  // A part of a few hundred packed bytes (inflated by zlib in one call) and a large one (igzip):
  // the same results from memory and from a file, whole, cut at the buffer, damaged and with
  // the packed bytes ending before the final block.
  kws::test::TempDir dir;
  for (const size_t size : {size_t(300), size_t(100000)}) {
    const std::string text = SheetLikeText(size);
    const std::string packed = kws::test::RawDeflate(text);
    const std::string bad = ThenReservedBlock(text);
    if (size == 300) {
      ASSERT_LE(bad.size(), 512u);  // small enough for the one-call road
    }
    const kws::RegularFile goodFile(dir.Write("good" + std::to_string(size), "head" + packed));
    const kws::RegularFile badFile(dir.Write("bad" + std::to_string(size), "head" + bad));
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (fromFile ? " from a file" : " from memory"));
      const auto source = [&](const std::string& bytes, const kws::RegularFile& file) {
        return fromFile ? kws::ByteSource(file)
                        : kws::ByteSource(std::span<const unsigned char>(
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
      };
      const uint64_t at = fromFile ? 4 : 0;
      std::string out(text.size() + 10, '\0');
      const auto buffer = [&](size_t n) {
        return std::span(reinterpret_cast<unsigned char*>(out.data()), n);
      };
      auto r = InflateWhole(source(packed, goodFile), at, packed.size(), buffer(out.size()));
      EXPECT_EQ(r.Size, text.size());
      EXPECT_EQ(r.Crc32, Crc(text));
      EXPECT_EQ(out.substr(0, r.Size), text);
      EXPECT_FALSE(r.Error);
      r = InflateWhole(source(packed, goodFile), at, packed.size(), buffer(99));
      EXPECT_EQ(r.Size, 99u);
      EXPECT_EQ(r.Crc32, Crc(text.substr(0, 99)));
      EXPECT_FALSE(r.Error);
      // Damaged data: the bytes made before the damage, and the error held for the reader to raise.
      r = InflateWhole(source(bad, badFile), at, bad.size(), buffer(out.size()));
      EXPECT_EQ(out.substr(0, r.Size), text);
      ASSERT_TRUE(r.Error);
      EXPECT_EQ(MessageOf([&] { std::rethrow_exception(r.Error); }), "ZLib decompress error");
      // The damage past a buffer already full is not reached.
      r = InflateWhole(source(bad, badFile), at, bad.size(), buffer(text.size()));
      EXPECT_EQ(r.Size, text.size());
      EXPECT_FALSE(r.Error);
      // The packed bytes cut in half: what they held, without an error.
      r = InflateWhole(source(packed, goodFile), at, packed.size() / 2, buffer(out.size()));
      EXPECT_LT(r.Size, text.size());
      EXPECT_EQ(out.substr(0, r.Size), text.substr(0, r.Size));
      EXPECT_EQ(r.Crc32, Crc(text.substr(0, r.Size)));
      EXPECT_FALSE(r.Error);
    }
  }
}

// Deflate data of `text` made with the preset dictionary `dictionary`, which an inflater without
// it lacks: the first match into the dictionary reaches back before the data's first byte.
std::string DeflatedOverDictionary(std::string_view dictionary, std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                       static_cast<uInt>(dictionary.size()));
  std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Damaged deflate data gives, before its error, the bytes before the damage and nothing more:
// igzip counts as made the bytes of a match whose distance it then finds invalid, which it never
// wrote or filled from its own state, so that bytes of a buffer kept from an earlier entry could
// be read as text. Inflated whole from memory and in pieces from a file, into buffers of two
// markers (a byte given but not written would differ between them).
TEST(RawInflater, DamagedData_GivesTheBytesBeforeTheDamageOnly) {
  std::string dictionary;
  for (int i = 0; dictionary.size() < 8000; ++i)
    dictionary += "<w:t>word" + std::to_string(i * 7919 % 10007) + "</w:t>";
  const std::string before = "HAYSTACK, NEEDLE.";
  const struct {
    const char* what;
    std::string packed;
  } cases[] = {
      {"a match before the first byte", DeflatedOverDictionary(dictionary, before + dictionary.substr(4000))},
      {"a block of the reserved type", ThenReservedBlock(before)},
  };
  kws::test::TempDir dir;
  for (const auto& c : cases) {
    const kws::RegularFile file(dir.Write("damaged.bin", c.packed));
    const std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(c.packed.data()), c.packed.size());
    for (const unsigned char marker : {0xAB, 0xCD}) {
      SCOPED_TRACE(std::string(c.what) + ", marker " + std::to_string(marker));
      std::vector<unsigned char> out(8000, marker);
      const TInflateResult r = InflateWhole(kws::ByteSource(in), 0, in.size(), out);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), r.Size), before);
      EXPECT_TRUE(r.Error);
      std::fill(out.begin(), out.end(), marker);
      TRawInflater pieces(kws::ByteSource(file), 0, c.packed.size(), 16);
      size_t made = 0;
      EXPECT_EQ(MessageOf([&] {
                  while (const size_t n = pieces.Read({out.data() + made, 5})) made += n;
                }),
                "ZLib decompress error");
      made += pieces.LastMade();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), made), before);
      EXPECT_EQ(MessageOf([&] { pieces.Read({out.data(), 5}); }), "ZLib decompress error");  // and stays one
    }
  }
}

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

// ---- writing ----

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

// ---- own archive only ----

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

// A stream that gives its bytes and then fails as a file that cannot be read does.
class FailingStream : public TXLSStream {
 public:
  explicit FailingStream(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t count) override {
    if (at_ == bytes_.size()) throw std::runtime_error("Stream read error");
    const size_t n = std::min(count, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  int64_t Seek(int64_t, TXLSSeekOrigin) override { return int64_t(at_); }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The one rule for a fault met reading a part's bytes tells each kind of fault as itself: a read
// that fails without damage and memory are the frame's; damaged bytes are named whether the read
// met the damage, or the XML or the reader failed on the damaged bytes first (the entry is read on
// to its end to find it); a fault of the XML in sound bytes is the XML's; the reader's own error
// in sound bytes, or a value the reader refuses, is the XML's; the reader's own logic error in sound
// bytes is the reader's. KeepBeforeFault throws the frame's and the reader's faults again.
TEST(EntryBytes, FaultOf_TellsEachKindOfFault) {
  std::string rows;  // a megabyte of whole elements: what follows a fault is read on in pieces
  for (int i = 0; rows.size() < (1u << 20); ++i)
    rows += "<r i=\"" + std::to_string(i) + "\">cell text " + std::to_string(i * 7919) + "</r>";
  const std::string sound = "<a><b>text</b>" + rows + "</a>";
  const std::string badXml = "<a><b></a>" + rows + "</a>";
  const std::string packed = kws::test::RawDeflate(sound);
  const auto size = [](const std::string& t) { return static_cast<uint32_t>(t.size()); };
  const std::string archive =
      ZipWriter()
          .AddPacked("sound.xml", 8, packed, Crc(sound), size(sound))
          .AddPacked("cut.xml", 8, packed.substr(0, packed.size() / 2), Crc(sound), size(sound))
          .AddPacked("crc.xml", 8, packed, Crc(sound) ^ 1, size(sound))
          .AddPacked("bad-xml.xml", 8, kws::test::RawDeflate(badXml), Crc(badXml), size(badXml))
          .AddPacked("bad-xml-crc.xml", 8, kws::test::RawDeflate(badXml), Crc(badXml) ^ 1, size(badXml))
          .AddPacked("corrupt.xml", 8, ThenReservedBlock(sound.substr(0, sound.size() / 2)), Crc(sound),
                     size(sound))
          .Bytes();
  TXLSMemoryStream s(archive);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  const auto loadXml = [](TXLSStream& bytes) {
    TXpgSimpleDOM dom;
    dom.LoadFromStream(bytes);
  };
  const auto readerFails = [](TXLSStream& bytes) {
    char head[16];
    bytes.Read(head, sizeof head);
    throw std::out_of_range("List index out of bounds (-1)");
  };
  const auto refusesAValue = [](TXLSStream& bytes) {
    char head[16];
    bytes.Read(head, sizeof head);
    throw XLSRWException("Can not find enum \"x\"");
  };
  const auto outOfMemory = [](TXLSStream& bytes) {
    char head[16];
    bytes.Read(head, sizeof head);
    throw std::bad_alloc();
  };
  const struct {
    const char* name;
    const char* entry;  // none: a stream that fails after the sound bytes
    std::function<void(TXLSStream&)> read;
    TEntryFault fault;
    const char* damage = "";  // the start of the damage's text
    bool readWhole = false;
  } cases[] = {
      {"the file fails", nullptr, loadXml, TEntryFault::Frame},
      {"memory", "sound.xml", outOfMemory, TEntryFault::Frame},
      {"deflate data cut, met by the XML", "cut.xml", loadXml, TEntryFault::Damage,
       "ZIP entry \"cut.xml\" is damaged (its data ends after "},
      {"deflate data damaged, met by the XML", "corrupt.xml", loadXml, TEntryFault::Damage,
       "ZLib decompress error (corrupt.xml, byte offset "},
      {"CRC-32 differs, met at the end", "crc.xml", loadXml, TEntryFault::Damage,
       "ZIP entry \"crc.xml\" is damaged (CRC-32 mismatch)", true},
      {"CRC-32 differs past a fault of the XML", "bad-xml-crc.xml", loadXml, TEntryFault::Damage,
       "ZIP entry \"bad-xml-crc.xml\" is damaged (CRC-32 mismatch)"},
      {"the reader fails on damaged bytes", "corrupt.xml", readerFails, TEntryFault::Damage,
       "ZLib decompress error (corrupt.xml, byte offset "},
      {"XML not well-formed", "bad-xml.xml", loadXml, TEntryFault::Xml},
      {"a value the reader refuses", "sound.xml", refusesAValue, TEntryFault::Xml},
      {"the reader's own", "sound.xml", readerFails, TEntryFault::Reader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool keep : {false, true}) {
      std::unique_ptr<TXLSStream> entry;
      if (c.entry)
        entry = zip.Items(zip.Find(kws::Utf8ToUtf16(c.entry))).NewReader();
      else
        entry = std::make_unique<FailingStream>(sound);
      TXLSEntryBytes bytes(*entry, c.entry ? kws::Utf8ToUtf16(c.entry) : std::u16string());
      std::string what, rethrown;
      std::optional<TEntryFault> fault;
      try {
        try {
          c.read(bytes);
        } catch (const std::exception& e) {
          what = e.what();
          fault = keep ? bytes.KeepBeforeFault(e) : bytes.FaultOf(e);
        }
      } catch (const std::exception& e) {
        rethrown = e.what();
      }
      ASSERT_FALSE(what.empty());
      if (!keep) {
        ASSERT_TRUE(fault.has_value());
        EXPECT_EQ(*fault, c.fault);
        EXPECT_TRUE(bytes.Damage().starts_with(c.damage)) << bytes.Damage();
        EXPECT_EQ(bytes.Damaged(), c.fault == TEntryFault::Damage);
        EXPECT_EQ(bytes.ReadWhole(), c.readWhole) << what;
      } else if (c.fault == TEntryFault::Frame || c.fault == TEntryFault::Reader) {
        EXPECT_FALSE(fault.has_value());
        EXPECT_EQ(rethrown, what);
      } else {
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(rethrown, "");
      }
    }
  }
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

// Names that crowd where the seed is left out: 2,000 whose hashes under the seed 0 (the units with
// the letter bit cleared) share their top 8 bits, one run of places at every size the table grows
// through (each look-up then walks half the names; a fixed hash, as the index's before it took a
// seed, walks them so). Under the index's own seed they scatter: the walks to them all pass a few
// places each, and each look-up compares about one name.
TEST(ZipNameIndex, NamesCrowdedWithoutTheSeedScatter) {
  constexpr int kCount = 2000;
  std::deque<std::u16string> names;
  for (uint64_t k = 0; names.size() < size_t(kCount); ++k) {
    std::u16string name = u"x" + kws::Utf8ToUtf16(std::to_string(k));
    if (SeededHashOfUnits(uint64_t{0}, name.data(), name.size(),
                          [](char16_t c) { return char16_t(c & 0xFFDF); }) >>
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
  const kws::ByteSource* Source() override { return FInner.Source(); }
  uint64_t Reads = 0;

 private:
  TXLSSourceStream FInner;
};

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

// The read system calls this process has made so far (Linux counts them in /proc/self/io).
uint64_t ReadCallsSoFar() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return 0;
  char line[128];
  uint64_t calls = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "syscr: %llu", reinterpret_cast<unsigned long long*>(&calls)) == 1) break;
  std::fclose(f);
  return calls;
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

  const uint64_t before = ReadCallsSoFar();
  ASSERT_NE(before, 0u) << "the system's count of read calls (/proc/self/io) cannot be read";
  for (int i = 0; i < kEntries; ++i) ASSERT_EQ(entry(x, i), "x" + std::to_string(i));
  EXPECT_LE(ReadCallsSoFar() - before, uint64_t(kEntries) / 20);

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

// An entry cut short by the end of the file is read as far as its deflated bytes go, and that
// costs no more than reading it whole: its packed bytes are taken from the archive once and
// inflated once, never read again to find where they end. Counted in bytes taken from an archive
// stream that offers no bytes in place (so the entry is inflated from it piece by piece, each
// byte counted), not by a clock. With a descriptor the sizes follow the
// data, so the archive without its directory is opened by inflating the entry to its end: that
// is the open's work, counted apart, and also once over the bytes the file holds.
TEST(ZipArchive_Own, CutEntry_ReadCostsNoMoreThanTheWholeEntry) {
  std::string xml = "<?xml version=\"1.0\"?>\n<document>";
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    xml += "<p n=\"" + std::to_string(seed >> 8) + "\">w" + std::to_string(seed % 977) + "</p>";
  }
  xml += "</document>\n";
  for (const bool descriptor : {false, true}) {
    const std::string whole = ZipWriter()
                                  .Add("word/document.xml", xml, ZipWriter::Method::Deflated, descriptor)
                                  .Add("after.txt", kReadme, ZipWriter::Method::Deflated, descriptor)
                                  .Bytes();
    const size_t data = 30 + std::string("word/document.xml").size();
    const size_t packed = Get32At(whole, whole.find("PK\x01\x02") + 20);
    ASSERT_GT(packed, 100000u);
    // The work of opening the archive (the bytes taken from it, the scan's inflaters and the packed
    // bytes they read) and of reading the entry (the bytes taken from the archive, those it gave).
    struct Cost {
      uint64_t openTaken, scanInflates, scanPacked, readTaken;
      std::string got;
    };
    const auto read = [&](const std::string& bytes) {
      TCountingStream s(bytes, false);  // every byte an entry reader takes passes through Read
      TXLSZipArchive zip;
      TZipScanWork work;
      zip.OpenRead(s, &work);
      Cost c{s.BytesRead, work.Inflates, work.PackedRead, 0, {}};
      const int i = zip.Find(u"word/document.xml");
      EXPECT_GE(i, 0);
      if (i < 0) return c;
      s.BytesRead = 0;
      auto reader = zip.Items(i).NewReader();
      std::string buffer(65536, '\0');
      try {
        while (const size_t n = reader->Read(buffer.data(), buffer.size())) c.got.append(buffer.data(), n);
      } catch (const std::exception&) {
        // a cut entry may end in an error once its bytes are given
      }
      c.readTaken = s.BytesRead;
      return c;
    };
    const Cost full = read(whole);
    SCOPED_TRACE(descriptor ? "sizes after the data" : "sizes in the local header");
    ASSERT_EQ(full.got, xml);
    EXPECT_LE(full.readTaken, packed);
    for (const int tenths : {3, 6, 9}) {
      SCOPED_TRACE(std::to_string(tenths * 10) + "%");
      const size_t present = packed * size_t(tenths) / 10;
      const Cost cut = read(whole.substr(0, data + present));
      SCOPED_TRACE("packed " + std::to_string(packed) + ", present " + std::to_string(present) +
                   ": read takes " + std::to_string(cut.readTaken) + " (whole " +
                   std::to_string(full.readTaken) + "), open takes " + std::to_string(cut.openTaken) +
                   " (whole " + std::to_string(full.openTaken) + "), scan " +
                   std::to_string(cut.scanInflates) + " inflaters over " + std::to_string(cut.scanPacked));
      // What it gives is the entry's beginning, most of what the bytes held.
      EXPECT_EQ(cut.got, xml.substr(0, cut.got.size()));
      EXPECT_GT(cut.got.size(), xml.size() * size_t(tenths - 1) / 10);
      EXPECT_LE(cut.readTaken, full.readTaken);
      EXPECT_LE(cut.readTaken, present);
      // The open, without the directory, reads the file's last 64 KB looking for an end record and
      // the local headers, and inflates an entry whose sizes follow its data once, over the bytes
      // the file holds.
      EXPECT_EQ(cut.scanInflates, descriptor ? 1u : 0u);
      EXPECT_LE(cut.scanPacked, descriptor ? present : 0u);
      EXPECT_LE(cut.openTaken, full.openTaken + 70 * 1024 + cut.scanPacked);
    }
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

// ---- zlib adapters ----

TEST(InflateBuffer, InflatesWholeZlibStreamsAndRejectsCorruptOrHugeOnes) {
  const std::string text = Workbook();
  std::string packed(compressBound(static_cast<uLong>(text.size())), '\0');
  uLongf packedLen = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  packed.resize(packedLen);
  for (size_t guess : {size_t{0}, size_t{10}, text.size(), text.size() * 3})
    EXPECT_EQ(InflateBuffer(packed.data(), packed.size(), guess), text) << guess;
  std::string bad = packed;
  bad[5] ^= 0x55;
  bad[6] ^= 0x55;
  EXPECT_EQ(MessageOf([&] { InflateBuffer(bad.data(), bad.size(), 0); }), "ZLib decompress error");
  EXPECT_EQ(MessageOf([&] { InflateBuffer(packed.data(), packed.size() / 2, 0); }), "ZLib decompress error");
  // 300 MiB of zeros stop at the in-memory cap.
  const std::string zeros = std::string("\x78\x9c", 2) + ZerosDeflated(300);
  EXPECT_EQ(MessageOf([&] { InflateBuffer(zeros.data(), zeros.size(), 0); }),
            "ZLib decompress error: output exceeds the size limit");
}

TEST(CompressionStream, RoundTripsAndKeepsCrcAndCounts) {
  const std::string text = Workbook();
  TXLSMemoryStream out;
  {
    TCompressionStream z(TCompressionLevel::clMax, true, out);
    for (size_t i = 0; i < text.size(); i += 1000)
      z.WriteBuffer(text.data() + i, std::min<size_t>(1000, text.size() - i));
    z.Finish();
    EXPECT_EQ(z.Size(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(z.Position(), static_cast<int64_t>(text.size()));
    EXPECT_EQ(z.CRC32(), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                     static_cast<uInt>(text.size()))));
    EXPECT_GT(z.CompressionRate(), 50.0);
    char c;
    EXPECT_EQ(MessageOf([&] { z.Read(&c, 1); }), "Invalid stream operation");
    EXPECT_EQ(MessageOf([&] { z.Seek(1, TXLSSeekOrigin::soBeginning); }), "Invalid stream operation");
  }
  out.SetPosition(0);
  auto d = TDecompressionStream::CreateZip(out, out.Size());
  EXPECT_EQ(d->ReadAll(1 << 20), text);
}

}  // namespace
}  // namespace xls
