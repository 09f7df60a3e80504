/*
 * Implements the stream base's helpers on top of each stream's virtual Read, Write and Seek, along
 * with a growable memory stream, a read-only stream over a byte source, and a stdio file stream.
 * The memory and source streams share SeekTarget and keep their own position. SeekTarget refuses a
 * negative or overflowing position but lets a position past the end pass. Past the end, a read
 * gives 0 and the memory stream's Write fills the gap with zeros.
 */
#include "xls/package/xlsstream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace xls {
namespace {

// The new position of a seek within [0, size]; raises for a position outside it.
int64_t SeekTarget(int64_t pos, int64_t size, int64_t offset, TXLSSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TXLSSeekOrigin::soBeginning:
      base = 0;
      break;
    case TXLSSeekOrigin::soCurrent:
      base = pos;
      break;
    case TXLSSeekOrigin::soEnd:
      base = size;
      break;
  }
  // Overflow is checked before the addition is made. For example, pos 10 with soCurrent and offset
  // -11 gives -1, which raises. A target past `size` is not refused.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
    throw std::runtime_error("Invalid stream operation");
  return base + offset;
}

// Reads from bytes held in memory at `pos`, moving it on.
size_t ReadFromBytes(std::string_view data, size_t& pos, void* buffer, size_t count) {
  // A position at or past the end, which a seek may leave, reads as the stream's end.
  if (pos >= data.size()) return 0;
  const size_t n = std::min(count, data.size() - pos);
  std::memcpy(buffer, data.data() + pos, n);
  pos += n;
  return n;
}

}  // namespace

size_t TXLSStream::Write(const void*, size_t) { throw std::runtime_error("Invalid stream operation"); }

int64_t TXLSStream::Size() {
  // The position is put back afterwards, so asking the size does not move the reading.
  const int64_t pos = Position();
  const int64_t size = Seek(0, TXLSSeekOrigin::soEnd);
  Seek(pos, TXLSSeekOrigin::soBeginning);
  return size;
}

void TXLSStream::ReadBuffer(void* buffer, size_t count) {
  auto* p = static_cast<char*>(buffer);
  // Read may deliver fewer bytes than asked, so it is called until `count` is met. A 0 before that
  // point means the stream ended early.
  while (count > 0) {
    const size_t n = Read(p, count);
    if (n == 0) throw std::runtime_error("Stream read error");
    p += n;
    count -= n;
  }
}

void TXLSStream::WriteBuffer(const void* buffer, size_t count) {
  // The write is one call, and a short count raises rather than retrying.
  if (Write(buffer, count) != count) throw std::runtime_error("Stream write error");
}

int64_t TXLSStream::CopyFrom(TXLSStream& source, int64_t count) {
  std::vector<char> buf(65536);
  int64_t copied = 0;
  // A negative count copies until the source ends. With a count of 0 or more, an early end raises
  // instead. For example, count 100000 asks 65536 bytes and then 34464.
  while (count < 0 || copied < count) {
    size_t want = buf.size();
    if (count >= 0) want = static_cast<size_t>(std::min<int64_t>(want, count - copied));
    const size_t n = source.Read(buf.data(), want);
    if (n == 0) {
      if (count >= 0) throw std::runtime_error("Stream read error");
      break;
    }
    WriteBuffer(buf.data(), n);
    copied += static_cast<int64_t>(n);
  }
  return copied;
}

std::string TXLSStream::ReadAll(size_t limit) {
  std::string out;
  char buf[65536];
  for (;;) {
    const size_t n = Read(buf, sizeof buf);
    if (n == 0) break;
    // Written as a subtraction so that nothing overflows. out.size() never passes `limit`, so it
    // cannot wrap. For example, with limit 100, 90 held and n 20, the check 20 > 10 raises.
    if (n > limit - out.size()) throw std::runtime_error("Stream too large");
    out.append(buf, n);
  }
  return out;
}

// ---- TXLSMemoryStream ----------------------------------------------------------------------

size_t TXLSMemoryStream::Read(void* buffer, size_t count) {
  return ReadFromBytes(data_, pos_, buffer, count);
}

size_t TXLSMemoryStream::Write(const void* buffer, size_t count) {
  // A zero-byte write does not grow the data, even at a position past its end.
  if (count == 0) return 0;
  // Writing past the end first fills the gap with zeros. For example, with 5 bytes held and pos 8,
  // the data grows to 8 bytes before the write.
  if (pos_ > data_.size()) data_.resize(pos_, '\0');
  // Bytes over existing data overwrite it; the rest are appended.
  const size_t overlap = std::min(count, data_.size() - pos_);
  std::memcpy(data_.data() + pos_, buffer, overlap);
  data_.append(static_cast<const char*>(buffer) + overlap, count - overlap);
  pos_ += count;
  return count;
}

int64_t TXLSMemoryStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  pos_ = static_cast<size_t>(SeekTarget(static_cast<int64_t>(pos_), Size(), offset, origin));
  return static_cast<int64_t>(pos_);
}

void TXLSMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

// ---- TXLSSourceStream ----------------------------------------------------------------------

size_t TXLSSourceStream::Read(void* buffer, size_t count) {
  // The read is clamped to the source's size. A negative ReadAt raises, while fewer bytes than
  // asked, as from a file that shrank, are taken as they come.
  if (pos_ >= source_.size() || count == 0) return 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(count, source_.size() - pos_));
  const int64_t got = source_.ReadAt(buffer, want, pos_);
  if (got < 0) throw std::runtime_error("Stream read error");
  pos_ += static_cast<uint64_t>(got);
  return static_cast<size_t>(got);
}

int64_t TXLSSourceStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  pos_ = static_cast<uint64_t>(SeekTarget(static_cast<int64_t>(pos_), Size(), offset, origin));
  return static_cast<int64_t>(pos_);
}

// ---- TXLSFileStream ------------------------------------------------------------------------

TXLSFileStream::TXLSFileStream(const std::filesystem::path& file, Mode mode) : mode_(mode) {
  // Create mode opens with "w+b", which empties the file and lets it be read back.
  file_ = std::fopen(file.c_str(), mode == Mode::Read ? "rb" : "w+b");
  if (!file_) throw std::runtime_error("Cannot open file \"" + file.string() + "\"");
}

TXLSFileStream::~TXLSFileStream() {
  if (file_) std::fclose(file_);
}

// fread gives 0 both at the end and on a failure, so a failure reads as the end.
size_t TXLSFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file_); }

size_t TXLSFileStream::Write(const void* buffer, size_t count) {
  if (mode_ == Mode::Read) throw std::runtime_error("Invalid stream operation");
  return std::fwrite(buffer, 1, count, file_);
}

int64_t TXLSFileStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  const int whence = origin == TXLSSeekOrigin::soBeginning ? SEEK_SET
                     : origin == TXLSSeekOrigin::soCurrent ? SEEK_CUR
                                                           : SEEK_END;
  // Position() seeks by 0 from the current place, so it skips fseeko and only asks ftello.
  if (!(origin == TXLSSeekOrigin::soCurrent && offset == 0) && fseeko(file_, offset, whence) != 0)
    throw std::runtime_error("Invalid stream operation");
  return ftello(file_);
}

}  // namespace xls
