// What the zip layer's tests share: the texts the fixtures store, the CRC-32 of bytes, an entry
// read whole, the message an exception raises, deflate data that is damaged or of zeros, and an
// archive stream that counts the bytes read from it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/textcodec.h"
#include "tests/support/python.h"
#include "tests/support/rawdeflate.h"
#include "tests/support/zipwriter.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlszip.h"
#include "xls/package/xlsziparchiveintf.h"
#include "xls/package/xlszlib.h"

namespace xls {

inline std::string DataFile(const std::string& name) {
  return kws::test::ReadFileBytes(kws::test::DataDir() / "zip" / name);
}

// The texts make_fixtures.py stores.
inline std::string Workbook() {
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook>";
  for (int i = 1; i < 60; ++i)
    s += "<sheet name=\"Sheet" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\"/>";
  return s + "</workbook>\n";
}

inline const std::string kReadme = "Hello, stored world!\n";

inline uint32_t Get32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
  return v;
}

// The message of the exception `f` raises (the engine's without its place, which the load's tests
// check), or "" when it raises none.
template <class F>
inline std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const xls::XLSRWException& e) {
    return kws::Utf16ToUtf8(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

inline uint32_t Crc(std::string_view s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

inline std::string ReadEntry(TXLSZipArchiveIntf& zip, std::u16string_view name) {
  auto s = zip.OpenStream(name);
  return s->ReadAll(static_cast<size_t>(kZipMemoryEntryLimit));
}

// A raw deflate stream of `chunks` MiB of zeros, about 1 KiB per MiB: one compressed MiB ended by
// a full flush (byte-aligned, dictionary reset) repeated, then an empty final block.
inline std::string ZerosDeflated(int chunks) {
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
  bool SoundToEnd() override { return FInner.SoundToEnd(); }
  std::string_view HeldBytes() override { return FHeld ? FInner.HeldBytes() : std::string_view(); }
  size_t BytesRead = 0;

 private:
  TXLSMemoryStream FInner;
  bool FHeld;
};

// Text of `size` bytes that deflates to something other than runs: rows of numbered cells.
inline std::string SheetLikeText(size_t size) {
  std::string s;
  for (uint32_t i = 0; s.size() < size; ++i)
    s += "<c r=\"A" + std::to_string(i) + "\"><v>" + std::to_string(i * 2654435761u) + "</v></c>";
  s.resize(size);
  return s;
}

// Deflate data of `text` that goes on, after a flush to a byte boundary, with a block of the
// reserved type 3: every inflater gives the text and then fails.
inline std::string ThenReservedBlock(std::string_view text) {
  return kws::test::DeflatePiece(text, Z_SYNC_FLUSH) + '\x07';  // final block, type 3
}

}  // namespace xls
