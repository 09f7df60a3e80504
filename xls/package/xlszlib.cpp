#include "xls/package/xlszlib.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace xls {
namespace {

constexpr size_t kBufferSize = 65536;
constexpr char kDecompressError[] = "ZLib decompress error";
constexpr char kInvalidOperation[] = "Invalid stream operation";

// One raw inflate step of zlib into [out, out + room) with the CRC-32 of what it made; true at
// the end of the deflate data. Corrupt data, and no progress with input at hand, raise.
bool ZlibStep(z_stream& z, unsigned char* out, size_t room, size_t& made, uint32_t& crc) {
  z.next_out = out;
  z.avail_out = static_cast<uInt>(std::min<size_t>(room, UINT32_MAX));
  const uInt outBefore = z.avail_out;
  const uInt inBefore = z.avail_in;
  const int rc = inflate(&z, Z_NO_FLUSH);
  made = outBefore - z.avail_out;
  crc = ZipCrc32(crc, out, made);
  if (rc == Z_STREAM_END) return true;
  if (rc != Z_OK && rc != Z_BUF_ERROR) throw EDecompressionError(kDecompressError);
  if (made == 0 && z.avail_in == inBefore && z.avail_in > 0) throw EDecompressionError(kDecompressError);
  return false;
}

}  // namespace

uint32_t ZipCrc32(uint32_t crc, const void* data, size_t n) {
  return n == 0 ? crc : crc32_gzip_refl(crc, static_cast<const unsigned char*>(data), n);
}

// ---- TDecompressionStream ------------------------------------------------------------------

TDecompressionStream::TDecompressionStream(TXLSStream& source, int64_t compressedSize)
    : FStrm(source),
      FStrmPos(source.Position()),
      FSize(std::max<int64_t>(compressedSize, 0)),
      FBuffer(new unsigned char[kBufferSize]) {
  if (inflateInit2(&FZRec, -15) != Z_OK) throw EDecompressionError(kDecompressError);
}

std::unique_ptr<TDecompressionStream> TDecompressionStream::CreateZip(TXLSStream& source,
                                                                      int64_t compressedSize) {
  return std::unique_ptr<TDecompressionStream>(new TDecompressionStream(source, compressedSize));
}

TDecompressionStream::~TDecompressionStream() {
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

size_t TDecompressionStream::ReadZip(void* buffer, size_t count) {
  if (FFailed) throw EDecompressionError(kDecompressError);
  if (count == 0 || FEnded) return 0;
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t produced = 0;
  while (produced < count) {
    if (FZRec.avail_in == 0) {
      const auto want = static_cast<size_t>(std::min<int64_t>(FSize, kBufferSize));
      const size_t got = want > 0 ? FStrm.Read(FBuffer.get(), want) : 0;
      if (got == 0) break;  // the compressed bytes ran out: deliver what there is
      FSize -= static_cast<int64_t>(got);
      FStrmPos += static_cast<int64_t>(got);
      FZRec.next_in = FBuffer.get();
      FZRec.avail_in = static_cast<uInt>(got);
      if (OnProgress) OnProgress();
    }
    size_t made = 0;
    bool end;
    try {
      end = ZlibStep(FZRec, out + produced, count - produced, made, FCrc);
    } catch (const EDecompressionError&) {
      FFailed = true;  // corrupt data stays an error at every later read
      // The bytes made before the damage are delivered first; the next read raises.
      produced += made;
      if (produced > 0) return produced;
      throw;
    }
    produced += made;
    if (end) {
      FEnded = true;
      break;
    }
  }
  return produced;
}

uint32_t TDecompressionStream::Crc32() const { return FCrc; }

size_t TDecompressionStream::Write(const void*, size_t) { throw EDecompressionError(kInvalidOperation); }

int64_t TDecompressionStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  if (offset == 0 && origin == TXLSSeekOrigin::soCurrent) return static_cast<int64_t>(FZRec.total_out);
  throw EDecompressionError(kInvalidOperation);
}

// ---- igzip raw inflate -----------------------------------------------------------------------

namespace {

// The input buffer for `packed` bytes read from a file: at most kZipInflateInput, of a size that
// kept buffers serve again.
size_t InflateBufferSize(uint64_t packed) {
  return std::min(kws::PageBuffer::ReusableSize(size_t(std::min<uint64_t>(packed, kZipInflateInput))),
                  kZipInflateInput);
}

}  // namespace

TRawInflater::TRawInflater(const kws::ByteSource& source, uint64_t offset, uint64_t size, size_t firstRead)
    : FSource(source),
      FStart(offset),
      FSize(size),
      FNext(offset),
      FLeft(size),
      FReadSize(std::clamp<size_t>(firstRead, 1, kZipInflateInput)),
      FState(TakeState()) {
  // Its counts are 32-bit; the output of one entry stays far below 4 GiB (the streamed cap is
  // 1 GiB).
  isal_inflate_init(FState.get());
  FState->crc_flag = ISAL_GZIP_NO_HDR;
  if (FSource.inMemory()) {  // the caller has checked that the bytes lie within the source
    FState->next_in = const_cast<unsigned char*>(FSource.memory().data() + offset);
    FState->avail_in = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    FTaken = FState->avail_in;
    FLeft = 0;
  }
}

// zlib's inflate of the packed bytes from the first, the bytes igzip delivered passed over.
struct TRawInflater::TRemake {
  TRemake(uint64_t start, uint64_t size, uint64_t skip, uint32_t crc)
      : Next(start), Left(size), Skip(skip), Crc(crc) {
    if (inflateInit2(&Z, -15) != Z_OK) Stopped = true;
  }
  ~TRemake() { inflateEnd(&Z); }
  TRemake(const TRemake&) = delete;
  TRemake& operator=(const TRemake&) = delete;

  z_stream Z{};
  uint64_t Next, Left;  // the packed bytes not yet handed to zlib
  uint64_t Skip;        // output still to pass over
  uint32_t Crc;         // of the output delivered
  std::vector<unsigned char> Input, Passed;
  bool Stopped = false;  // zlib can make no more: damaged data, or the packed bytes ran out
  bool Ended = false;    // zlib read the final block
};

bool TRawInflater::Ended() const {
  return FRemake ? FRemake->Ended : FState->block_state == ISAL_BLOCK_FINISH;
}
// igzip takes its input eight bytes at a time: the whole bytes still in its bit buffer at the end
// of the data were not used.
uint64_t TRawInflater::Used() const {
  if (FRemake) return FRemake->Z.total_in;
  return FTaken - FState->avail_in - uint64_t(FState->read_in_length / 8);
}

TRawInflater::~TRawInflater() { GiveBackState(std::move(FState)); }

namespace {
// igzip's state is about 50 KB. Taken fresh (and zeroed) for every entry it cost more than
// inflating a small part, and its block at the heap's top was given back to the system and taken
// again, faulted in anew, with every entry of a tree of small workbooks: each thread keeps the
// last one given back for its next inflater. It needs no zeroing (the init sets what the inflate
// reads before it writes).
thread_local std::unique_ptr<inflate_state> tSpareState;
}  // namespace

std::unique_ptr<inflate_state> TRawInflater::TakeState() {
  if (tSpareState) return std::move(tSpareState);
  return std::make_unique_for_overwrite<inflate_state>();
}

void TRawInflater::GiveBackState(std::unique_ptr<inflate_state> state) {
  if (state && !tSpareState) tSpareState = std::move(state);
}

bool TRawInflater::Refill() {
  if (FLeft == 0) return false;
  const size_t want = size_t(std::min<uint64_t>(FLeft, FReadSize));
  if (FInput.size() < want) FInput = kws::PageBuffer(InflateBufferSize(want), kws::PageBuffer::Unzeroed{});
  FReadSize = std::min(FReadSize * 2, kZipInflateInput);
  const int64_t got = FSource.ReadAt(FInput.data(), std::min(want, FInput.size()), FNext);
  if (got < 0) throw std::runtime_error("Stream read error");
  if (got == 0) {  // the file ended early (it shrank): no more compressed bytes
    FLeft = 0;
    return false;
  }
  FNext += uint64_t(got);
  FLeft -= uint64_t(got);
  FTaken += uint64_t(got);
  FState->next_in = FInput.data();
  FState->avail_in = static_cast<uint32_t>(got);
  return true;
}

uint32_t TRawInflater::Crc32() const { return FRemake ? FRemake->Crc : FState->crc; }

size_t TRawInflater::ReadRemade(std::span<unsigned char> out) {
  TRemake& r = *FRemake;
  z_stream& z = r.Z;
  size_t made = 0;
  while (!r.Stopped && made < out.size()) {
    if (z.avail_in == 0) {
      size_t n = 0;
      if (r.Left == 0) {
        r.Stopped = true;
        break;
      }
      if (FSource.inMemory()) {  // the constructor's caller checked that the bytes lie there
        n = size_t(std::min<uint64_t>(r.Left, UINT32_MAX));
        z.next_in = const_cast<unsigned char*>(FSource.memory().data() + r.Next);
      } else {
        r.Input.resize(kBufferSize);
        const int64_t got =
            FSource.ReadAt(r.Input.data(), size_t(std::min<uint64_t>(r.Left, kBufferSize)), r.Next);
        if (got < 0) throw std::runtime_error("Stream read error");
        if (got == 0) {  // the file shrank: the bytes made so far stand
          r.Stopped = true;
          break;
        }
        n = size_t(got);
        z.next_in = r.Input.data();
      }
      z.avail_in = static_cast<uInt>(n);
      r.Next += n;
      r.Left -= n;
    }
    // The bytes igzip delivered go to a scratch buffer, the rest to `out`.
    if (r.Skip > 0) r.Passed.resize(kBufferSize);
    unsigned char* to = r.Skip > 0 ? r.Passed.data() : out.data() + made;
    const size_t room = r.Skip > 0 ? size_t(std::min<uint64_t>(r.Skip, kBufferSize)) : out.size() - made;
    z.next_out = to;
    z.avail_out = static_cast<uInt>(std::min<size_t>(room, UINT32_MAX));
    const uInt inBefore = z.avail_in, outBefore = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t n = outBefore - z.avail_out;
    if (r.Skip > 0) {
      r.Skip -= n;
    } else {
      r.Crc = ZipCrc32(r.Crc, to, n);
      made += n;
    }
    if (rc == Z_STREAM_END) r.Ended = true;
    if (rc != Z_OK || (n == 0 && z.avail_in == inBefore)) r.Stopped = true;
  }
  FLastMade = made;
  // zlib read the data to its end where igzip failed: the data was whole after all.
  if (made == out.size() || r.Ended) return made;
  throw EDecompressionError(kDecompressError);
}

size_t TRawInflater::Read(std::span<unsigned char> out) {
  if (FRemake) return ReadRemade(out);
  inflate_state& z = *FState;
  z.next_out = out.data();
  const uint32_t room = static_cast<uint32_t>(std::min<size_t>(out.size(), UINT32_MAX));
  z.avail_out = room;
  FLastMade = 0;
  // The bytes of this read from the damage back: made again by zlib (see the header).
  const auto remade = [&] {
    FRemake = std::make_unique<TRemake>(FStart, FSize, FDelivered, FDeliveredCrc);
    return ReadRemade(out.first(room));
  };
  while (!FEnded && z.avail_out > 0) {
    if (z.avail_in == 0) Refill();
    const uint32_t outBefore = z.avail_out;
    const uint32_t inBefore = z.avail_in;
    if (isal_inflate(&z) < 0) return remade();
    if (z.block_state == ISAL_BLOCK_FINISH) {
      FEnded = true;
    } else if (z.avail_out == outBefore && z.avail_in == inBefore) {
      // No progress: without input the packed bytes ran out before the final block (deliver
      // what there is); with input at hand the data is corrupt.
      if (z.avail_in > 0) return remade();
      if (FLeft == 0) FEnded = true;
    }
  }
  FLastMade = room - z.avail_out;
  FDelivered += FLastMade;
  FDeliveredCrc = z.crc;
  return FLastMade;
}

namespace {

// Packed sizes up to this are inflated by zlib in one call (InflateSmall).
constexpr uint64_t kSmallPacked = 512;
// Entries whose declared size is up to this are inflated through a buffer of the stack.
constexpr size_t kSmallOut = 4096;
constexpr size_t kLongestMatch = 258;

// Memory zlib asks for while inflating one small entry: the first block that fits (its state)
// from a buffer of its own, any other (a window, should the output fill before the data ends)
// from the heap.
struct TSmallArena {
  alignas(std::max_align_t) unsigned char Bytes[8192];
  bool Taken = false;
  static voidpf Alloc(voidpf opaque, uInt items, uInt size) {
    auto* a = static_cast<TSmallArena*>(opaque);
    const size_t n = size_t(items) * size;
    if (!a->Taken && n <= sizeof a->Bytes) {
      a->Taken = true;
      return a->Bytes;
    }
    return std::calloc(items, size);
  }
  static void Free(voidpf opaque, voidpf p) {
    auto* a = static_cast<TSmallArena*>(opaque);
    if (p == a->Bytes)
      a->Taken = false;
    else
      std::free(p);
  }
};

// zlib's inflate of a few hundred packed bytes whole into `out`, with what igzip's road gives:
// output up to out.size(), data that ends early gives what it held, damage the bytes before it
// (all of `out` when it filled first) and the error. igzip copies its fixed Huffman tables (about
// 20 KB) into its state for every block that uses them, which is what a small part's one block
// does: for a part of a hundred bytes that copy was most of the cost of reading it.
TInflateResult InflateSmall(const kws::ByteSource& source, uint64_t offset, uint64_t size,
                            std::span<unsigned char> out) {
  unsigned char packed[kSmallPacked];
  const unsigned char* in = packed;
  size_t got = size_t(size);
  if (source.inMemory()) {
    // Only the bytes the source holds, should a caller give a range past its end.
    const auto memory = source.memory();
    const size_t at = size_t(std::min<uint64_t>(offset, memory.size()));
    in = memory.data() + at;
    got = std::min(got, memory.size() - at);
  } else {
    const int64_t n = source.ReadAt(packed, got, offset);
    if (n < 0) throw std::runtime_error("Stream read error");
    got = size_t(n);  // a file that shrank: the bytes there are
  }
  TInflateResult r;
  // zlib's state (some 7 KB) lies on the stack: taken from the heap for each of many small
  // entries, a block that size made the allocator sweep its free lists every time.
  TSmallArena arena;
  z_stream z{};
  z.zalloc = TSmallArena::Alloc;
  z.zfree = TSmallArena::Free;
  z.opaque = &arena;
  if (inflateInit2(&z, -15) != Z_OK) throw EDecompressionError(kDecompressError);
  z.next_in = const_cast<unsigned char*>(in);
  z.avail_in = static_cast<uInt>(got);
  // zlib decodes symbol by symbol through its state machine unless 258 bytes of output room are
  // left (its longest match), about fifty instructions a byte: a part of a few hundred bytes
  // (an empty sheet's) is inflated into a buffer with that room, then copied.
  unsigned char slack[kSmallOut + kLongestMatch];
  const bool viaSlack = out.size() <= kSmallOut;
  z.next_out = viaSlack ? slack : out.data();
  z.avail_out = viaSlack ? uInt(sizeof slack) : static_cast<uInt>(std::min<size_t>(out.size(), UINT32_MAX));
  const uInt before = z.avail_out;
  const int rc = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  const size_t room = std::min<size_t>(out.size(), before);
  r.Size = std::min<size_t>(before - z.avail_out, room);  // what lies past `out` is not its entry's
  if (viaSlack && r.Size > 0) std::memcpy(out.data(), slack, r.Size);
  r.Crc32 = ZipCrc32(0, out.data(), r.Size);
  if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR && r.Size < room)
    r.Error = std::make_exception_ptr(EDecompressionError(kDecompressError));
  return r;
}

}  // namespace

TInflateResult InflateWhole(const kws::ByteSource& source, uint64_t offset, uint64_t size,
                            std::span<unsigned char> out) {
  if (size <= kSmallPacked) return InflateSmall(source, offset, size, out);
  TRawInflater inflater(source, offset, size);
  TInflateResult r;
  try {
    r.Size = inflater.Read(out);
  } catch (const EDecompressionError&) {
    r.Size = inflater.LastMade();
    r.Error = std::current_exception();
  }
  r.Crc32 = inflater.Crc32();
  return r;
}

// ---- TCompressionStream --------------------------------------------------------------------

TCompressionStream::TCompressionStream(TCompressionLevel level, bool zipMode, TXLSStream& dest)
    : FStrm(dest), FBuffer(new unsigned char[kBufferSize]) {
  const int rc = zipMode
                     ? deflateInit2(&FZRec, static_cast<int>(level), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY)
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
  FCRC32 = ZipCrc32(FCRC32, buffer, count);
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
    if ((rc != Z_OK && rc != Z_BUF_ERROR) ||
        (z.total_out == before && z.avail_in == inBefore && z.avail_out > 0)) {
      inflateEnd(&z);
      throw EDecompressionError(kDecompressError);
    }
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

}  // namespace xls
