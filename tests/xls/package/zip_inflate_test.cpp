// Zip layer: an entry's data inflated on each road, the damage met in it and how a reader tells
// it, the cost of reading an entry cut short, and the zlib adapters.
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
#include "tests/support/rawdeflate.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/package/zip_fixtures.h"
#include "xls/model/xlserrors.h"
#include "xls/package/detail/zipentryreaderprobe.h"
#include "xls/package/xlszip.h"
#include "xls/package/xlsziparchiveintf.h"
#include "xls/package/xlszlib.h"
#include "xls/package/xpgdom.h"
#include "xls/package/xpgreadxml.h"

namespace xls {
namespace {

using kws::test::ZipWriter;

// Every road of the own reader (whole in one call, a thread ahead in chunks, streamed) gives the same bytes
// and the same errors, for an entry of many chunks read in odd pieces, restarted and skipped over, and for
// the entries whose data and directory disagree.
class ZipInflateRoads : public ::testing::TestWithParam<TZipInflateRoad> {};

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
      {"a match before the first byte", kws::test::DeflatePiece(before + dictionary.substr(4000), Z_FINISH,
                                                                Z_DEFAULT_COMPRESSION, dictionary)},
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
  bool SoundToEnd() override { return true; }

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

// An entry cut short by the end of the file is read as far as its deflated bytes go, and that
// costs no more than reading it whole: its packed bytes are taken from the archive once and
// inflated once, never read again to find where they end. Counted in bytes taken from an archive
// stream that offers no bytes in place (so the entry is inflated from it piece by piece, each
// byte counted), not by a clock. With a descriptor the sizes follow the
// data, so the archive without its directory is opened by inflating the entry to its end: that
// is the open's work, counted apart, and also once over the bytes the file holds.
// A recovering reading that meets a fault of the XML in an entry's sound bytes asks whether the
// entry is sound to its CRC-32 (TXLSEntryBytes::SoundToEnd): an entry inflated whole is inflated
// once and answered by that inflation, no byte of it handed out twice; a larger one, inflated
// ahead in chunks, is read on and begun again (twice in all, never more, each byte handed out
// twice). Every element after the stray end tag is read.
TEST(EntryBytes, SoundToEnd_InflatesAWholeEntryOnce) {
  struct Counter : TXpgReadXML {
    int64_t rows = 0;
    void BeginTag() override { rows += RawLocalName() == "r"; }
  };
  for (const size_t bytes : {size_t(200) << 10, size_t(3) << 20}) {
    SCOPED_TRACE(bytes);
    std::string rows;
    int64_t count = 0;
    for (; rows.size() < bytes; ++count) rows += "<r>" + std::to_string(count * 7919) + "</r>";
    const std::string text =
        "<a>" + rows.substr(0, rows.size() / 2) + "</x>" + rows.substr(rows.size() / 2) + "</a>";
    const std::string archive =
        ZipWriter()
            .AddPacked("a.xml", 8, kws::test::RawDeflate(text), Crc(text), static_cast<uint32_t>(text.size()))
            .Bytes();
    TXLSMemoryStream s(archive);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    const std::unique_ptr<TXLSZipEntryReader> entry = zip.Items(0).NewReader();
    detail::TZipEntryWork work;
    detail::TZipEntryReaderProbe::CountWorkIn(*entry, &work);
    TXLSEntryBytes part(*entry);
    Counter r;
    r.RecoverEndTags(true);
    r.LoadFromStream(part);
    EXPECT_EQ(r.rows, count);
    EXPECT_EQ(r.SteppedOver(), 1);
    EXPECT_FALSE(part.Damaged());
    const bool whole = bytes <= size_t(kZipWholeInflateLimit);
    EXPECT_EQ(work.Inflations, whole ? 1 : 2);
    EXPECT_EQ(work.Delivered, int64_t(text.size()) * (whole ? 1 : 2));
  }
}

// SoundToEnd asked of an entry on each road, before its first byte is read and partway, sound and
// damaged: the answer, and the damage as the entry's own reading to its end names it (the same
// text, its CRC-32 kind, found at the fault); after a true answer the reading goes on from where it
// was. Inflated whole, the entry hands out no byte that the reading does not take, asked or not
// (its inflation answers, the position moves over the rest and back); on the other roads the
// rest is read on, and a sound entry begun again up to where the reading was.
TEST(EntryBytes, SoundToEnd_WholeEntryAnsweredByItsInflationOnEveryRoadAlike) {
  const std::string text = SheetLikeText(200 << 10);
  const std::string packed = kws::test::RawDeflate(text);
  const auto size = static_cast<uint32_t>(text.size());
  const std::string archive =
      ZipWriter()
          .AddPacked("sound.xml", 8, packed, Crc(text), size)
          .AddPacked("crc.xml", 8, packed, Crc(text) ^ 1, size)
          .AddPacked("cut.xml", 8, packed.substr(0, packed.size() / 2), Crc(text), size)
          .AddPacked("corrupt.xml", 8, ThenReservedBlock(text.substr(0, text.size() / 2)), Crc(text), size)
          .Bytes();
  const struct {
    const char* entry;
    const char* damage;  // the start of the damage's text; empty: sound
  } cases[] = {
      {"sound.xml", ""},
      {"crc.xml", "ZIP entry \"crc.xml\" is damaged (CRC-32 mismatch)"},
      {"cut.xml", "ZIP entry \"cut.xml\" is damaged (its data ends after "},
      {"corrupt.xml", "ZLib decompress error (corrupt.xml, byte offset "},
  };
  TXLSMemoryStream s(archive);
  for (const TZipInflateRoad road :
       {TZipInflateRoad::Whole, TZipInflateRoad::Ahead, TZipInflateRoad::Streamed}) {
    TXLSZipArchive zip;
    zip.InflateRoad = road;
    zip.OpenRead(s);
    for (const auto& c : cases) {
      const std::u16string name = kws::Utf8ToUtf16(c.entry);
      // The entry read to its end with no question asked: the damage as its reading meets it.
      const std::unique_ptr<TXLSZipEntryReader> plain = zip.Items(zip.Find(name)).NewReader();
      TXLSEntryBytes plainBytes(*plain, name);
      std::string rest(65536, '\0');
      try {
        while (plainBytes.Read(rest.data(), rest.size()) > 0) {
        }
      } catch (const std::exception&) {
      }
      ASSERT_TRUE(plainBytes.Damage().starts_with(c.damage) && plainBytes.Damaged() == (*c.damage != 0))
          << plainBytes.Damage();
      for (const size_t at : {size_t(0), size_t(1000)}) {
        SCOPED_TRACE(std::string(c.entry) + " on road " + std::to_string(int(road)) + ", asked at " +
                     std::to_string(at));
        const std::unique_ptr<TXLSZipEntryReader> entry = zip.Items(zip.Find(name)).NewReader();
        detail::TZipEntryWork work;
        detail::TZipEntryReaderProbe::CountWorkIn(*entry, &work);
        TXLSEntryBytes bytes(*entry, name);
        std::string got(at, '\0');
        bytes.ReadBuffer(got.data(), at);
        const bool sound = bytes.SoundToEnd();
        EXPECT_EQ(sound, *c.damage == 0);
        // Asked again, the entry answers as before and reads nothing again (counted below).
        EXPECT_EQ(bytes.SoundToEnd(), sound);
        EXPECT_EQ(bytes.Damage(), plainBytes.Damage());
        EXPECT_EQ(bytes.CrcOnly(), plainBytes.CrcOnly());
        EXPECT_EQ(bytes.BytesHanded(), int64_t(at));
        EXPECT_FALSE(bytes.ReadWhole());
        if (sound) {
          EXPECT_EQ(bytes.BytesRead(), int64_t(at));
          while (const size_t n = bytes.Read(rest.data(), rest.size())) got.append(rest, 0, n);
          EXPECT_TRUE(got == text) << got.size() << " of " << text.size();
        }
        const int64_t delivered = work.Delivered;
        if (road == TZipInflateRoad::Whole) {
          EXPECT_EQ(delivered, sound ? int64_t(text.size()) : int64_t(at));
          EXPECT_EQ(work.Inflations, 1);
        } else if (sound) {
          EXPECT_EQ(delivered, 2 * int64_t(text.size()));
          EXPECT_EQ(work.Inflations, 2);
        }
      }
    }
  }
}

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
