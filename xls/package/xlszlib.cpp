#include "xls/package/xlszlib.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>

namespace xls {

// igzip's state (about 50 KB: kept on the heap), set to raw deflate with the CRC-32 of the output
// kept as it goes.
struct TIsalInflateState {
  inflate_state S;
  TIsalInflateState() {
    isal_inflate_init(&S);
    S.crc_flag = ISAL_GZIP_NO_HDR;
  }
};

namespace {

constexpr size_t kBufferSize = 65536;
constexpr char kDecompressError[] = "ZLib decompress error";
constexpr char kInvalidOperation[] = "Invalid stream operation";

// igzip counts in 32 bits: one call takes and gives at most this much.
constexpr size_t kIsalStep = size_t{1} << 30;

}  // namespace

// ---- TDecompressionStream ------------------------------------------------------------------

TDecompressionStream::TDecompressionStream(TXLSStream& source, int64_t compressedSize, TInflateEngine engine)
    : FStrm(source), FStrmPos(source.Position()), FSize(std::max<int64_t>(compressedSize, 0)), FEngine(engine),
      FBuffer(new unsigned char[kBufferSize]) {
  if (engine == TInflateEngine::ieIsal)
    FIsal = std::make_unique<TIsalInflateState>();
  else if (inflateInit2(&FZRec, -15) != Z_OK)
    throw EDecompressionError(kDecompressError);
}

std::unique_ptr<TDecompressionStream> TDecompressionStream::CreateZip(TXLSStream& source, int64_t compressedSize,
                                                                      TInflateEngine engine) {
  return std::unique_ptr<TDecompressionStream>(new TDecompressionStream(source, compressedSize, engine));
}

TDecompressionStream::~TDecompressionStream() {
  if (FIsal) return;
  // Give back the input read ahead but not used, so that the source continues right after the
  // deflate data.
  if (FZRec.avail_in > 0) {
    try {
      FStrm.Seek(FStrmPos - static_cast<int64_t>(FZRec.avail_in), TXLSSeekOrigin::soBeginning);
    } catch (...) {
    }
  }
  inflateEnd(&FZRec);
}

uint32_t TDecompressionStream::Crc32() const { return FIsal ? FIsal->S.crc : FZlibCrc; }

// Takes the next piece of compressed bytes into the input buffer; 0 when they ran out.
size_t TDecompressionStream::Refill() {
  const auto want = static_cast<size_t>(std::min<int64_t>(FSize, kBufferSize));
  const size_t got = want > 0 ? FStrm.Read(FBuffer.get(), want) : 0;
  FSize -= static_cast<int64_t>(got);
  FStrmPos += static_cast<int64_t>(got);
  if (got > 0 && OnProgress) OnProgress();
  return got;
}

size_t TDecompressionStream::ReadZip(void* buffer, size_t count) {
  if (count == 0 || FEnded) return 0;
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  auto* out = static_cast<unsigned char*>(buffer);
  const size_t produced = FIsal ? ReadIsal(out, count) : ReadZlib(out, count);
  FTotalOut += produced;
  return produced;
}

size_t TDecompressionStream::ReadIsal(unsigned char* out, size_t count) {
  inflate_state& z = FIsal->S;
  size_t produced = 0;
  while (produced < count) {
    if (z.avail_in == 0) {
      const size_t got = Refill();
      if (got == 0) break;  // the compressed bytes ran out: deliver what there is
      z.next_in = FBuffer.get();
      z.avail_in = static_cast<uint32_t>(got);
    }
    const size_t room = std::min(count - produced, kIsalStep);
    z.next_out = out + produced;
    z.avail_out = static_cast<uint32_t>(room);
    const uint32_t inBefore = z.avail_in;
    const int rc = isal_inflate(&z);
    const size_t made = room - z.avail_out;
    produced += made;
    if (rc < 0) throw EDecompressionError(kDecompressError);
    if (z.block_state == ISAL_BLOCK_FINISH) {
      FEnded = true;
      break;
    }
    if (made == 0 && z.avail_in == inBefore && z.avail_in > 0) throw EDecompressionError(kDecompressError);
  }
  return produced;
}

size_t TDecompressionStream::ReadZlib(unsigned char* out, size_t count) {
  size_t produced = 0;
  while (produced < count) {
    if (FZRec.avail_in == 0) {
      const size_t got = Refill();
      if (got == 0) break;  // the compressed bytes ran out: deliver what there is
      FZRec.next_in = FBuffer.get();
      FZRec.avail_in = static_cast<uInt>(got);
    }
    const size_t room = std::min<size_t>(count - produced, UINT32_MAX);
    FZRec.next_out = out + produced;
    FZRec.avail_out = static_cast<uInt>(room);
    const uInt inBefore = FZRec.avail_in;
    const int rc = inflate(&FZRec, Z_NO_FLUSH);
    const size_t made = room - FZRec.avail_out;
    FZlibCrc = static_cast<uint32_t>(crc32_z(FZlibCrc, out + produced, made));
    produced += made;
    if (rc == Z_STREAM_END) {
      FEnded = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw EDecompressionError(kDecompressError);
    // No progress with input at hand means the data cannot go on.
    if (made == 0 && FZRec.avail_in == inBefore && FZRec.avail_in > 0)
      throw EDecompressionError(kDecompressError);
  }
  return produced;
}

size_t TDecompressionStream::Write(const void*, size_t) { throw EDecompressionError(kInvalidOperation); }

int64_t TDecompressionStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  if (offset == 0 && origin == TXLSSeekOrigin::soCurrent) return static_cast<int64_t>(FTotalOut);
  throw EDecompressionError(kInvalidOperation);
}

// ---- whole and in-memory raw inflate ---------------------------------------------------------

TInflateResult InflateWhole(std::span<const unsigned char> packed, std::span<unsigned char> out) {
  TRawInflater inflater(packed);
  TInflateResult r;
  // One call for any entry below 1 GiB; igzip's 32-bit counts take larger ones in steps.
  while (r.Size < out.size()) {
    const size_t made = inflater.Read(out.subspan(r.Size, std::min(out.size() - r.Size, kIsalStep)));
    if (made == 0) break;
    r.Size += made;
  }
  r.Crc32 = inflater.Crc32();
  return r;
}

TRawInflater::TRawInflater(std::span<const unsigned char> packed) : FState(std::make_unique<TIsalInflateState>()) {
  FState->S.next_in = const_cast<unsigned char*>(packed.data());
  FState->S.avail_in = static_cast<uint32_t>(std::min(packed.size(), size_t{UINT32_MAX}));
}

TRawInflater::~TRawInflater() = default;

uint32_t TRawInflater::Crc32() const { return FState->S.crc; }

size_t TRawInflater::Read(std::span<unsigned char> out) {
  if (FEnded || out.empty()) return 0;
  inflate_state& z = FState->S;
  size_t produced = 0;
  while (produced < out.size()) {
    const size_t room = std::min(out.size() - produced, kIsalStep);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uint32_t>(room);
    const uint32_t inBefore = z.avail_in;
    const int rc = isal_inflate(&z);
    const size_t made = room - z.avail_out;
    produced += made;
    if (rc < 0) throw EDecompressionError(kDecompressError);
    if (z.block_state == ISAL_BLOCK_FINISH) {
      FEnded = true;
      break;
    }
    if (made == 0 && z.avail_in == inBefore) {
      // No progress with input at hand means the data cannot go on; without input, the packed
      // bytes ran out before the final block: deliver what there is.
      if (z.avail_in > 0) throw EDecompressionError(kDecompressError);
      FEnded = true;
      break;
    }
  }
  return produced;
}

// ---- TCompressionStream --------------------------------------------------------------------

TCompressionStream::TCompressionStream(TCompressionLevel level, bool zipMode, TXLSStream& dest)
    : FStrm(dest), FBuffer(new unsigned char[kBufferSize]) {
  const int rc = zipMode ? deflateInit2(&FZRec, static_cast<int>(level), Z_DEFLATED, -15, 8,
                                        Z_DEFAULT_STRATEGY)
                         : deflateInit(&FZRec, static_cast<int>(level));
  if (rc != Z_OK) throw ECompressionError("ZLib compress error");
  FCRC32 = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

TCompressionStream::~TCompressionStream() {
  try {
    Finish();
  } catch (...) {
  }
  deflateEnd(&FZRec);
}

size_t TCompressionStream::Read(void*, size_t) { throw ECompressionError(kInvalidOperation); }

void TCompressionStream::Deflate(const unsigned char* data, size_t size, int flush) {
  FZRec.next_in = const_cast<unsigned char*>(data);
  FZRec.avail_in = static_cast<uInt>(size);
  for (;;) {
    FZRec.next_out = FBuffer.get();
    FZRec.avail_out = kBufferSize;
    const int rc = deflate(&FZRec, flush);
    if (rc == Z_STREAM_ERROR) throw ECompressionError("ZLib compress error");
    const size_t made = kBufferSize - FZRec.avail_out;
    if (made > 0) {
      FStrm.WriteBuffer(FBuffer.get(), made);
      FOutCount += static_cast<int64_t>(made);
    }
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (FZRec.avail_in == 0 && FZRec.avail_out != 0)) break;
  }
}

size_t TCompressionStream::Write(const void* buffer, size_t count) {
  if (FFinished) throw ECompressionError(kInvalidOperation);
  const auto* p = static_cast<const unsigned char*>(buffer);
  size_t left = count;
  while (left > 0) {
    const size_t n = std::min(left, sizeof FTempBuffer - FTempBufSz);
    std::memcpy(FTempBuffer + FTempBufSz, p, n);
    FTempBufSz += n;
    p += n;
    left -= n;
    if (FTempBufSz == sizeof FTempBuffer) Flush();
  }
  FCRC32 = static_cast<uint32_t>(crc32_z(FCRC32, static_cast<const Bytef*>(buffer), count));
  FInCount += static_cast<int64_t>(count);
  return count;
}

void TCompressionStream::Flush() {
  if (FTempBufSz == 0 || FFinished) return;
  Deflate(FTempBuffer, FTempBufSz, Z_NO_FLUSH);
  FTempBufSz = 0;
}

void TCompressionStream::Finish() {
  if (FFinished) return;
  Flush();
  FFinished = true;
  Deflate(nullptr, 0, Z_FINISH);
}

int64_t TCompressionStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  if (offset == 0 && origin == TXLSSeekOrigin::soCurrent) return FInCount;
  throw ECompressionError(kInvalidOperation);
}

double TCompressionStream::CompressionRate() const {
  if (FInCount == 0) return 0;
  return (1.0 - static_cast<double>(FOutCount) / static_cast<double>(FInCount)) * 100.0;
}

// ---- InflateBuffer -------------------------------------------------------------------------

std::string InflateBuffer(const void* input, size_t inputSize, size_t expectedSize) {
  const size_t step = std::max<size_t>((inputSize + 255) / 256 * 256, 256);
  std::string out;
  out.resize(std::min<size_t>(expectedSize ? expectedSize : step, kZipMemoryEntryLimit));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EDecompressionError(kDecompressError);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
  z.avail_in = static_cast<uInt>(std::min<size_t>(inputSize, UINT32_MAX));
  int rc = Z_OK;
  for (;;) {
    if (z.total_out == out.size()) {
      if (out.size() >= static_cast<size_t>(kZipMemoryEntryLimit)) {
        inflateEnd(&z);
        throw EDecompressionError("ZLib decompress error: output exceeds the size limit");
      }
      // Growing by half the size at least keeps the copying linear for large ratios.
      out.resize(std::min<size_t>(out.size() + std::max(step, out.size() / 2), kZipMemoryEntryLimit));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    const uLong before = z.total_out;
    const uInt inBefore = z.avail_in;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Running out of input before the end of the stream is corrupt data as well.
    if ((rc != Z_OK && rc != Z_BUF_ERROR) || (z.total_out == before && z.avail_in == inBefore && z.avail_out > 0)) {
      inflateEnd(&z);
      throw EDecompressionError(kDecompressError);
    }
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

}  // namespace xls
