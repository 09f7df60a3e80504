// Deflate adapters of the zip layer: raw inflate of zip entries (streamed, or whole in one call),
// deflate for writing, and a whole-buffer inflate of zlib-format data for the legacy workbook
// reader's pictures.
//
// Entries read by offset (whole in one call, or ahead of the reader in chunks) go through ISA-L's
// igzip: it inflates package XML about twice as fast as zlib and keeps the CRC-32 of its output
// in the same pass. igzip keeps the deflate window in its own state between calls, so its output
// may go into any buffers, however small and wherever they lie (a test proves it with scattered
// small buffers). zlib inflates what streams from a stream without offsets (TDecompressionStream)
// and keeps the CRC-32 as it goes.
//
// Output is always capped: an entry streamed to a reader gives at most 1 GiB, data inflated whole
// into memory at most 256 MiB, so that a small archive cannot make the engine produce unbounded
// output (a few kilobytes of deflate data can stand for gigabytes of zeros).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/filebytes.h"
#include "xls/package/xlsstream.h"

struct inflate_state;  // igzip's (isa-l/igzip_lib.h)

namespace xls {

// Largest output of one entry read as a stream.
inline constexpr int64_t kZipStreamedEntryLimit = int64_t{1} << 30;
// Largest output of data inflated whole into memory.
inline constexpr int64_t kZipMemoryEntryLimit = int64_t{256} << 20;

class EZLibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class ECompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

// The CRC-32 of zip entries (the reflected IEEE polynomial zlib's crc32 computes) of `n` more
// bytes after `crc`; ISA-L's folding routine, several times as fast as zlib's on long runs.
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t n);

// zlib compression levels.
enum class TCompressionLevel : int { clNone = 0, clFastest = 1, clDefault = -1, clMax = 9 };

// Raw inflate of a zip entry's compressed bytes. Reads through a 65,536-byte input buffer from
// the source, which it puts back to where this stream's data continues before each refill, so
// that other readers of the same source may move it in between.
class TDecompressionStream : public TXLSStream {
 public:
  // Inflates `compressedSize` bytes that start at the source's current position.
  static std::unique_ptr<TDecompressionStream> CreateZip(TXLSStream& source, int64_t compressedSize);
  ~TDecompressionStream() override;
  TDecompressionStream(const TDecompressionStream&) = delete;
  TDecompressionStream& operator=(const TDecompressionStream&) = delete;

  size_t Read(void* buffer, size_t count) override { return ReadZip(buffer, count); }
  // Fills the buffer as far as the data goes; returns fewer bytes at the end of the deflate
  // stream or of the compressed bytes. Corrupt data raises EDecompressionError, then and at
  // every later read; a read that made bytes before it gives them, and the next read raises.
  size_t ReadZip(void* buffer, size_t count);
  size_t Write(const void*, size_t) override;
  // Only the position query (offset 0 from the current position) is supported.
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  // Inflated data cannot be told sound before its end: false.
  bool SoundToEnd() override { return false; }

  std::function<void()> OnProgress;
  // The CRC-32 of everything ReadZip has delivered.
  uint32_t Crc32() const;

 private:
  TDecompressionStream(TXLSStream& source, int64_t compressedSize);

  TXLSStream& FStrm;
  int64_t FStrmPos;
  int64_t FSize;  // compressed bytes still to take from the source
  z_stream FZRec{};
  uint32_t FCrc = 0;
  std::unique_ptr<unsigned char[]> FBuffer;
  bool FEnded = false;
  bool FFailed = false;
};

// Deflate into a destination stream: raw deflate in zip mode (method 8, window bits -15, memory
// level 8, default strategy), the zlib format otherwise. Keeps the CRC-32 of what was written.
class TCompressionStream : public TXLSStream {
 public:
  TCompressionStream(TCompressionLevel level, bool zipMode, TXLSStream& dest);
  ~TCompressionStream() override;  // finishes the deflate stream when Finish was not called
  TCompressionStream(const TCompressionStream&) = delete;
  TCompressionStream& operator=(const TCompressionStream&) = delete;

  size_t Read(void*, size_t) override;
  size_t Write(const void* buffer, size_t count) override;
  // Only the position query (offset 0 from the current position) is supported; it gives the
  // count of bytes written so far.
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  bool SoundToEnd() override { return false; }
  int64_t Size() override { return FInCount; }

  // Writes out the buffered input (the deflate stream stays open).
  void Flush();
  // Ends the deflate stream and writes what is left. Further writes raise.
  void Finish();
  uint32_t CRC32() const { return FCRC32; }
  int64_t CompressedSize() const { return FOutCount; }
  // (1 - output / input) * 100; 0 without input.
  double CompressionRate() const;

 private:
  void Deflate(const unsigned char* data, size_t size, int flush);

  TXLSStream& FStrm;
  z_stream FZRec{};
  std::unique_ptr<unsigned char[]> FBuffer;
  unsigned char FTempBuffer[8191];
  size_t FTempBufSz = 0;
  uint32_t FCRC32 = 0;
  int64_t FInCount = 0;
  int64_t FOutCount = 0;
  bool FFinished = false;
};

// Compressed bytes a raw inflater over a file reads at a time (at most), into one buffer it reuses.
inline constexpr size_t kZipInflateInput = size_t{256} << 10;

// Raw inflate (igzip) of the `size` bytes of deflate data at `offset` of a byte source, into the
// caller's buffers one after the other, keeping the CRC-32 of its output in the same pass. Data in
// memory is inflated in place; from a file the compressed bytes are read up to kZipInflateInput
// bytes at a time, so the file never lies in memory whole.
// Damaged data: igzip, failing inside a call, counts as made output it never wrote (the bytes of
// a match whose distance it then finds invalid, left as they were or filled from its own state),
// and may have decoded bytes ahead that it had not yet handed out. From the call that fails on,
// the data is inflated again by zlib from its first packed byte, the bytes already delivered
// passed over: zlib writes every byte it counts and stops at the first it cannot make, so the
// reader gets exactly the bytes before the damage, at the cost of a second inflate of a damaged
// entry only.
class TRawInflater {
 public:
  // `firstRead`: the compressed bytes a file's first read takes; each later read takes twice the
  // one before, up to kZipInflateInput (data whose end is not known, found by inflating it, costs
  // reads of the size it has, not of the buffer's).
  TRawInflater(const kws::ByteSource& source, uint64_t offset, uint64_t size,
               size_t firstRead = kZipInflateInput);
  ~TRawInflater();
  TRawInflater(const TRawInflater&) = delete;
  TRawInflater& operator=(const TRawInflater&) = delete;
  // Fills `out` as far as the data goes; fewer bytes (0) at the end of the deflate data or of the
  // packed bytes (also of a file that shrank while read). Corrupt data raises EDecompressionError
  // "ZLib decompress error" once the bytes before it are delivered, then at every later read; a
  // file that cannot be read raises "Stream read error".
  size_t Read(std::span<unsigned char> out);
  uint32_t Crc32() const;
  // The bytes the last Read put into its `out`, also when it raised.
  size_t LastMade() const { return FLastMade; }
  // Whether the deflate data has ended (its final block read), and the compressed bytes it took.
  bool Ended() const;
  uint64_t Used() const;
  // The compressed bytes read from the source so far (of data in memory, all it was given).
  uint64_t Taken() const { return FTaken; }

 private:
  // Takes the next compressed bytes from the file; false when there are none.
  bool Refill();
  // zlib's inflate of the data once igzip has failed (see above).
  struct TRemake;
  size_t ReadRemade(std::span<unsigned char> out);
  static std::unique_ptr<inflate_state> TakeState();
  static void GiveBackState(std::unique_ptr<inflate_state> state);

  kws::ByteSource FSource;
  const uint64_t FStart;  // where the compressed bytes start
  const uint64_t FSize;   // how many there are
  uint64_t FNext = 0;     // where the compressed bytes not yet taken start
  uint64_t FLeft = 0;     // compressed bytes not yet taken
  uint64_t FTaken = 0;    // compressed bytes handed to the inflater
  size_t FReadSize;       // the next read from a file
  kws::PageBuffer FInput;
  std::unique_ptr<inflate_state> FState;
  bool FEnded = false;
  size_t FLastMade = 0;
  uint64_t FDelivered = 0;  // bytes delivered by igzip, and their CRC-32
  uint32_t FDeliveredCrc = 0;
  std::unique_ptr<TRemake> FRemake;
};

// Inflates the raw deflate data of a zip entry (`size` bytes at `offset` of the source) whole into
// `out` (whose size is the entry's declared size) and returns the bytes produced with their
// CRC-32, computed in the same pass. Output stops at out.size() however much the data would still
// give; data that ends before its final block gives what it held. Corrupt data gives the bytes
// made before it, with the error (EDecompressionError "ZLib decompress error") kept in `Error`
// for the reader to raise once it has taken them, as the other inflate roads do. Data of a few
// hundred packed bytes is inflated by zlib in one call (igzip's fixed cost per block is higher
// there), with the same results.
struct TInflateResult {
  size_t Size = 0;
  uint32_t Crc32 = 0;
  std::exception_ptr Error;
};
TInflateResult InflateWhole(const kws::ByteSource& source, uint64_t offset, uint64_t size,
                            std::span<unsigned char> out);

// Inflates a whole zlib-format stream (header and Adler-32 trailer). The output starts at
// `expectedSize` bytes (0: the input size rounded up to a multiple of 256) and grows by the
// rounded input size; it is cut to the bytes produced. Corrupt data raises EDecompressionError
// "ZLib decompress error"; output beyond kZipMemoryEntryLimit raises EDecompressionError too.
std::string InflateBuffer(const void* input, size_t inputSize, size_t expectedSize);

}  // namespace xls
