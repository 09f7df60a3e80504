// The zip records' layout and the window of a file's bytes, shared by the archive's units: the
// archive (xlszip.cpp) and its scan of local headers without a directory (xlszipscan.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "xls/package/xlszip.h"

namespace xls::detail {

inline constexpr uint32_t kLocalSig = 0x04034B50;
inline constexpr uint32_t kCentralSig = 0x02014B50;
inline constexpr uint32_t kEndSig = 0x06054B50;
inline constexpr uint32_t kDescriptorSig = 0x08074B50;
inline constexpr int64_t kEndSize = 22;
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;
inline constexpr int64_t kZip64LocatorSize = 20;
inline constexpr int64_t kCentralSize = 46;
inline constexpr int64_t kLocalSize = 30;
// The packed bytes the scan's first read of an entry of unknown size takes (and a read of a local
// header, with the bytes after it), and the window of a file's bytes its small entries are
// inflated from (see InflateToEnd) and its directory's records read from.
inline constexpr size_t kScanFirstRead = 4096;
inline constexpr uint64_t kScanWindow = uint64_t{64} << 10;

inline uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t Get64(const unsigned char* p) { return Get32(p) | uint64_t{Get32(p + 4)} << 32; }

// A header's sizes that hold 0xFFFFFFFF are in its zip64 extra field (id 1), eight bytes each in
// the order uncompressed, compressed (as streaming writers leave them in a local header whatever
// the entry's size). A size past 32 bits keeps 0xFFFFFFFF, beyond every limit of this reader; a
// field missing or cut short changes nothing.
inline void ReadZip64Sizes(std::string_view extra, uint32_t& uncompressed, uint32_t& compressed) {
  constexpr uint32_t kInExtra = 0xFFFFFFFF;
  if (uncompressed != kInExtra && compressed != kInExtra) return;
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  for (size_t at = 0; at + 4 <= extra.size();) {
    const size_t len = Get16(p + at + 2);
    if (at + 4 + len > extra.size()) return;
    if (Get16(p + at) == 1) {
      size_t field = at + 4;
      for (uint32_t* size : {&uncompressed, &compressed}) {
        if (*size != kInExtra) continue;
        if (field + 8 > at + 4 + len) return;
        *size = static_cast<uint32_t>(std::min<uint64_t>(Get64(p + field), kInExtra));
        field += 8;
      }
      return;
    }
    at += 4 + len;
  }
}

inline constexpr char kNotAZip[] = "File is not a valid ZIP file";
inline constexpr char kUnknownZip[] = "Unknown zip file";

inline TLocalFile ParseLocal(const unsigned char* p) {
  TLocalFile l;
  l.LocalFileHeaderSignature = Get32(p);
  l.VersionNeededToExtract = Get16(p + 4);
  l.GeneralPurposeBitFlag = Get16(p + 6);
  l.CompressionMethod = Get16(p + 8);
  l.LastModFileTimeDate = Get32(p + 10);
  l.Crc32 = Get32(p + 14);
  l.CompressedSize = Get32(p + 18);
  l.UncompressedSize = Get32(p + 22);
  l.FilenameLength = Get16(p + 26);
  l.ExtraFieldLength = Get16(p + 28);
  return l;
}

// A window of a file's bytes that the thread keeps, one for both of its users: the scan of an
// archive opened on the thread (its directory's records, its local headers, and without a
// directory the small entries' data it inflates to find where each ends and the near-signatures
// it passes over), and the reading of a file's small entries, whose packed bytes are taken from it
// so that a package of thousands of small parts read in the order they lie in costs a read of the
// file per window, not one per part (a system call costs more than a small part's inflate on a
// virtual machine). For the entries it grows from kScanFirstRead bytes while they follow each
// other forward and falls back to that size when one lies elsewhere, so that parts read in another
// order cost no more than a small read each; the scan says how much it reads. It is known by the
// archive's open it was read for, a number no later open takes again: bytes of one file are never
// taken for another's, even where a later file's objects lie where the first one's did. Its bytes
// stay where they are until the next read into it.
struct TFileWindow {
  uint64_t Open = 0;  // the archive's open the bytes are of; 0: none
  uint64_t At = 0;
  size_t Size = 0;
  size_t Next = kScanFirstRead;  // the size of the next read of an entry's bytes
  size_t Capacity = 0;
  std::unique_ptr<unsigned char[]> Bytes;

  // Whether it holds the `n` bytes at `pos` of the open `open`.
  bool Holds(uint64_t open, uint64_t pos, uint64_t n) const {
    return Open == open && open != 0 && pos >= At && pos - At <= Size && n <= Size - (pos - At);
  }
  const unsigned char* From(uint64_t pos) const { return Bytes.get() + (pos - At); }
  // Reads into it the bytes at `pos` of the open `open`: `read(buffer, want)` gives how many it
  // put there. Room for kScanWindow bytes at least; a longer read (a record's name, extra field
  // and comment) widens it.
  template <class Read>
  size_t Fill(uint64_t open, uint64_t pos, size_t want, Read&& read) {
    Open = 0;
    if (want > Capacity) {
      Capacity = std::max<size_t>(want, size_t(kScanWindow));
      Bytes.reset(new unsigned char[Capacity]);
    }
    Size = read(Bytes.get(), want);
    At = pos;
    Open = open;
    return Size;
  }
};

inline TFileWindow& ThreadWindow() {
  static thread_local TFileWindow window;
  return window;
}

}  // namespace xls::detail
