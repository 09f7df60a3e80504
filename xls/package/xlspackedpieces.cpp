/*
 * Collects a sequence of byte pieces as one raw-deflate stream in memory and replays them later in
 * order. Add stages small writes in FStage and passes larger runs to Deflate, which compresses at
 * ISA-L level 1 into the growing FPacked buffer. FUsed marks how much of FPacked is filled, and
 * FSizes keeps each piece's length. Append starts a piece and Extend lengthens the last one;
 * Unpack closes the stream, inflates it, hands each piece back by index, then calls Clear.
 */
#include "xls/package/xlspackedpieces.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>

#include "platform/filebytes.h"
#include "xls/package/xlszlib.h"

namespace xls {

TPackedPieces::TPackedPieces() = default;
TPackedPieces::~TPackedPieces() = default;

void TPackedPieces::Deflate(const char* data, size_t size, bool last) {
  if (!FStream) {
    FStream = std::make_unique<isal_zstream>();
    FLevelBuffer = std::make_unique_for_overwrite<unsigned char[]>(ISAL_DEF_LVL1_DEFAULT);
  }
  isal_zstream& z = *FStream;
  // FOpen is reset by Unpack and Clear, so the same stream and level buffer restart for the next
  // set of pieces.
  if (!FOpen) {
    isal_deflate_init(&z);
    z.level = 1;
    z.level_buf = FLevelBuffer.get();
    z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    z.flush = NO_FLUSH;
    FOpen = true;
  }
  // The counts of one call are 32-bit: a larger piece goes in parts.
  do {
    // For example, a 3 GiB run goes as three 1 GiB parts, and only the third sets end_of_stream
    // when last is true.
    const size_t part = std::min<size_t>(size, uint32_t{1} << 30);
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    z.avail_in = static_cast<uint32_t>(part);
    z.end_of_stream = last && part == size;
    data += part;
    size -= part;
    for (;;) {
      // Room for the output: at least 64 KB, the store's bytes doubling as it grows (deflate of
      // text gives less than it takes; incompressible bytes take a few calls more).
      if (FPacked.size() - FUsed < (size_t{64} << 10))
        FPacked.resize(std::max(FPacked.size() * 2, FUsed + (size_t{64} << 10)));
      const size_t room = FPacked.size() - FUsed;
      z.next_out = reinterpret_cast<uint8_t*>(FPacked.data() + FUsed);
      z.avail_out = static_cast<uint32_t>(std::min<size_t>(room, UINT32_MAX));
      const uint32_t before = z.avail_out;
      if (isal_deflate(&z) != COMP_OK) throw ECompressionError("ZLib compress error");
      FUsed += before - z.avail_out;
      // At end of stream it loops until ISA-L reports the end state, so all trailing output lands
      // in FPacked; otherwise it stops once the part's input is consumed.
      if (z.end_of_stream ? z.internal_state.state == ZSTATE_END : z.avail_in == 0) break;
    }
  } while (size > 0);
}

void TPackedPieces::Add(std::string_view bytes) {
  if (FStage.size() + bytes.size() < kStage) {
    FStage.append(bytes);
    return;
  }
  // Staged bytes are deflated before the new bytes, so the stream keeps call order.
  if (!FStage.empty()) {
    Deflate(FStage.data(), FStage.size(), false);
    FStage.clear();
  }
  Deflate(bytes.data(), bytes.size(), false);
}

void TPackedPieces::Append(std::string_view piece) {
  Add(piece);
  FSizes.push_back(piece.size());
}

void TPackedPieces::Extend(std::string_view more) {
  if (FSizes.empty()) return Append(more);
  Add(more);
  FSizes.back() += more.size();
}

void TPackedPieces::Unpack(const std::function<void(int index, std::string_view part)>& take) {
  if (FSizes.empty()) return Clear();
  // Flushes the staged tail with last set, completing the stream before inflation reads up to
  // FUsed.
  Deflate(FStage.data(), FStage.size(), true);
  FStage.clear();
  FOpen = false;
  const kws::ByteSource source(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(FPacked.data()), FUsed));
  TRawInflater inflater(source, 0, FUsed);
  const auto buffer = std::make_unique_for_overwrite<char[]>(kPart);
  for (size_t i = 0; i < FSizes.size(); ++i) {
    size_t left = FSizes[i];
    // An empty piece still yields one call with an empty part; longer ones arrive in parts of at
    // most kPart bytes, all with the same index.
    do {
      const size_t part = std::min(left, kPart);
      size_t got = 0;
      while (got < part) {
        const size_t n = inflater.Read({reinterpret_cast<unsigned char*>(buffer.get()) + got, part - got});
        if (n == 0) throw EDecompressionError("ZLib decompress error");  // our own data: never
        got += n;
      }
      take(static_cast<int>(i), std::string_view(buffer.get(), part));
      left -= part;
    } while (left > 0);
  }
  Clear();
}

void TPackedPieces::Clear() {
  FOpen = false;
  std::string().swap(FPacked);
  std::string().swap(FStage);
  FUsed = 0;
  FSizes.clear();
  FSizes.shrink_to_fit();
}

}  // namespace xls
