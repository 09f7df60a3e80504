// Byte streams of the package layer: the abstract stream that zip entries, package parts and
// archives are handed around as, with a memory stream, a read-only stream over a byte source
// (bytes held elsewhere, or an open file read on demand), and a file stream.
//
// Design: one small virtual interface (read, write, seek) instead of std::streambuf, because the
// entry streams of the zip layer raise their decompression and format errors as exceptions that
// must reach the caller unchanged; std::istream would turn them into a bad bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filebytes.h"

namespace xls {

enum class TXLSSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream. Read returns the number of bytes delivered (0 at the end); Seek returns the new
// position. Streams that do not support an operation raise std::runtime_error.
class TXLSStream {
 public:
  virtual ~TXLSStream() = default;

  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count);
  virtual int64_t Seek(int64_t offset, TXLSSeekOrigin origin) = 0;
  // The stream's size; the default seeks to the end and back.
  virtual int64_t Size();

  int64_t Position() { return Seek(0, TXLSSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TXLSSeekOrigin::soBeginning); }
  // Reads exactly `count` bytes or raises "Stream read error".
  void ReadBuffer(void* buffer, size_t count);
  // Writes all bytes or raises "Stream write error".
  void WriteBuffer(const void* buffer, size_t count);
  // Copies `count` bytes from `source` (all that is left when `count` is negative); returns the
  // number copied.
  int64_t CopyFrom(TXLSStream& source, int64_t count = -1);
  // Everything from the current position to the end, refused with "Stream too large" when more
  // than `limit` bytes come.
  std::string ReadAll(size_t limit);
  // All of the stream's bytes when it holds them in memory (valid while the stream is neither
  // written nor destroyed), so that a reader may take them in place; empty otherwise.
  virtual std::string_view HeldBytes() { return {}; }
  // The stream's bytes as a source read by offset, which leaves this stream's position alone (so
  // that another thread may read it while this stream is used); none when it has no such source.
  virtual const kws::ByteSource* Source() { return nullptr; }
  // Whether the bytes from the position reached to the stream's end are sound, the position kept:
  // a reader that steps over a fault of a part's XML asks it at the first one, and reads past
  // faults only in sound bytes. Every stream answers for itself: bytes in memory or in a file are
  // what they are (true); a zip entry's or an inflater's own stream cannot tell without reading on
  // (false: read it through TXLSEntryBytes, which reads on and answers); a filter, as its source.
  virtual bool SoundToEnd() = 0;
  // Moves the position up to `count` bytes on without handing the bytes out, where the stream
  // holds them in hand (a zip entry inflated whole): the bytes moved over; 0 where it does not
  // hold them (read them instead) or at its end. An error of the bytes moved over (a CRC-32 that
  // does not match) is raised by the next read, as after reading them.
  virtual int64_t SkipHeld(int64_t /*count*/) { return 0; }

  // The package part the stream reads ("xl/worksheets/sheet1.xml"); empty for other streams. The
  // errors of reading the part name it.
  const std::u16string& PartName() const { return FPartNameOf ? FPartNameOf->PartName() : FPartName; }
  void SetPartName(std::u16string name) {
    FPartName = std::move(name);
    FPartNameOf = nullptr;
  }
  // The part name is that of `other`, which must outlive this stream (a stream that wraps it).
  void SetPartNameOf(const TXLSStream& other) { FPartNameOf = &other; }

 private:
  std::u16string FPartName;
  const TXLSStream* FPartNameOf = nullptr;
};

// A growable stream in memory.
class TXLSMemoryStream : public TXLSStream {
 public:
  TXLSMemoryStream() = default;
  explicit TXLSMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

  const std::string& Bytes() const { return data_; }
  std::string& Bytes() { return data_; }
  std::string_view HeldBytes() override { return data_; }
  bool SoundToEnd() override { return true; }
  void Clear();

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A read-only stream over a byte source, whose bytes (or file) must outlive the stream. A file
// that shrank after its open reads as its shorter bytes (reads past its new end give fewer
// bytes, never a fault); a file that cannot be read raises "Stream read error".
class TXLSSourceStream : public TXLSStream {
 public:
  explicit TXLSSourceStream(const kws::ByteSource& source) : source_(source) {}

  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(source_.size()); }
  std::string_view HeldBytes() override {
    return {reinterpret_cast<const char*>(source_.memory().data()), source_.memory().size()};
  }
  const kws::ByteSource* Source() override { return &source_; }
  bool SoundToEnd() override { return true; }

 private:
  kws::ByteSource source_;
  uint64_t pos_ = 0;
};

// A read-only stream over bytes owned by someone else, which must outlive the stream.
class TXLSViewStream : public TXLSSourceStream {
 public:
  explicit TXLSViewStream(std::string_view bytes)
      : TXLSSourceStream(kws::ByteSource(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))) {}
};

// A file opened for reading, or created for writing.
class TXLSFileStream : public TXLSStream {
 public:
  enum class Mode { Read, Create };
  // Raises "Cannot open file \"%s\"" when the file cannot be opened.
  TXLSFileStream(const std::filesystem::path& file, Mode mode);
  ~TXLSFileStream() override;
  TXLSFileStream(const TXLSFileStream&) = delete;
  TXLSFileStream& operator=(const TXLSFileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  bool SoundToEnd() override { return true; }

 private:
  std::FILE* file_ = nullptr;
  Mode mode_;
};

}  // namespace xls
