// The archive's scan of its local headers, one after the other from the start, where it has no
// directory (or one that does not describe it): the entries found by their headers, an entry whose
// sizes follow its data inflated to its end to find the next, and past damage the next record
// searched for in the bytes the window holds.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "xls/package/detail/ziperror.h"
#include "xls/package/detail/zipformat.h"
#include "xls/package/xlszip.h"

namespace xls {

using namespace detail;  // the records' layout and the window (zipformat.h)

// Inflates the deflate data at `pos` (at most `size` bytes) to its end, for the bytes it makes and
// the packed bytes it takes; false past kZipStreamedEntryLimit bytes made, or past what the scan
// may still inflate (FScanRoom, which every byte made spends). From a byte source
// through igzip (its state kept by the thread from one entry to the next) whose reads start small
// and double, so that an entry of a few bytes costs a read of a few kilobytes, not an inflater's
// set-up and a read-ahead of 64 KB; from another stream through zlib.
bool TXLSZipArchive::InflateToEnd(int64_t pos, int64_t size, int64_t& produced, int64_t& used,
                                  TZipScanWork& work) {
  alignas(64) static thread_local unsigned char scratch[65536];
  produced = 0;
  std::optional<kws::ByteSource> source;
  if (const kws::ByteSource* own = FStream->Source()) {
    source = *own;
  } else if (const std::string_view held = FStream->HeldBytes(); !held.empty()) {
    source = kws::ByteSource({reinterpret_cast<const uint8_t*>(held.data()), held.size()});
  }
  if (source && uint64_t(pos) <= source->size() && uint64_t(size) <= source->size() - uint64_t(pos)) {
    // Inflates from `from` (the source, or the window of a file's bytes) to the end of the data;
    // whether the data ended there.
    const auto inflate = [&](const kws::ByteSource& from, uint64_t at, uint64_t length) {
      TRawInflater inflater(from, at, length, kScanFirstRead);
      ++work.Inflates;
      produced = 0;
      for (;;) {
        const size_t n = inflater.Read({scratch, sizeof scratch});
        if (n == 0) break;
        produced += static_cast<int64_t>(n);
        FScanRoom -= static_cast<int64_t>(n);
        if (produced > kZipStreamedEntryLimit || FScanRoom < 0) return false;
      }
      used = static_cast<int64_t>(inflater.Used());
      if (!from.inMemory()) work.PackedRead += inflater.Taken();
      return inflater.Ended();
    };
    if (!source->inMemory()) {
      // A file's small entries one after the other are inflated from a window of its bytes read
      // once for many of them (their local headers too); an entry whose data does not end in the
      // window, from the file.
      work.PackedRead +=
          FillScanWindow(pos, std::min<int64_t>(int64_t(kScanFirstRead), int64_t(source->size()) - pos),
                         int64_t(source->size()), kScanWindow, nullptr);
      const TFileWindow& w = ThreadWindow();
      const uint64_t inWindow = w.At + w.Size - uint64_t(pos);
      const kws::ByteSource window(std::span<const uint8_t>(w.From(uint64_t(pos)), size_t(inWindow)));
      // Data that ends in the window is inflated from it alone; data the window cuts short is
      // inflated from the file. Damage met in the window is damage the file holds (a cut is no
      // error to the inflater: it stops there, not ended): it is raised as it is, not met again.
      if (inflate(window, 0, std::min<uint64_t>(inWindow, uint64_t(size)))) return true;
    }
    inflate(*source, uint64_t(pos), uint64_t(size));
    return produced <= kZipStreamedEntryLimit && FScanRoom >= 0;
  }
  FStream->SetPosition(pos);
  auto inflater = TDecompressionStream::CreateZip(*FStream, size);
  ++work.Inflates;
  for (;;) {
    const size_t n = inflater->ReadZip(scratch, sizeof scratch);
    if (n == 0) break;
    produced += static_cast<int64_t>(n);
    FScanRoom -= static_cast<int64_t>(n);
    if (produced > kZipStreamedEntryLimit || FScanRoom < 0) return false;
  }
  used = FStream->Position() - pos;  // the inflater gave back its unused input
  work.PackedRead += uint64_t(used);
  return true;
}

std::string TXLSZipArchive::ScanBudgetNote() const {
  if (FScanEndsByRecord == 0) return {};
  return "zip scan stopped inflating after " + std::to_string(ScanInflateBudget >> 20) + " MB: the ends of " +
         std::to_string(FScanEndsByRecord) +
         " entries whose sizes follow their data found by the record after them, unchecked";
}

// Whether a zip record's signature (local header, directory record, end record) stands at `pos`.
bool TXLSZipArchive::HoldsSignature(int64_t pos, int64_t size) {
  if (pos < 0 || pos + 4 > size) return false;
  const uint32_t sig = Get32(ScanBytes(pos, 4, size, kScanFirstRead, kNotAZip));
  return sig == kLocalSig || sig == kCentralSig || sig == kEndSig;
}

// The offset of the first record after `from`: a local header whose name and extra field lie
// within the archive, a directory record or an end record; -1 when none follows. The bytes are
// searched as the window holds them, a window read anew only where it holds too few to go on, so
// that near-signatures (local headers without a name, or whose name runs past the end) cost a
// read of the file per window of bytes searched, not one each.
int64_t TXLSZipArchive::NextRecord(int64_t from, int64_t size) {
  int64_t at = from + 1;
  while (at + 4 <= size) {
    const std::span<const unsigned char> p = ScanFrom(at, 4, size);
    const int64_t n = int64_t(p.size());
    int64_t i = 0;
    for (; i + 4 <= n; ++i)
      if (p[size_t(i)] == 'P' && p[size_t(i) + 1] == 'K' &&
          ((p[size_t(i) + 2] == 3 && p[size_t(i) + 3] == 4) ||
           (p[size_t(i) + 2] == 1 && p[size_t(i) + 3] == 2) ||
           (p[size_t(i) + 2] == 5 && p[size_t(i) + 3] == 6)))
        break;
    if (i + 4 > n) {
      at += n - 3;
      continue;
    }
    const int64_t found = at + i;
    if (p[size_t(i) + 2] != 3) return found;
    if (found + kLocalSize <= size) {
      const TLocalFile l = ParseLocal(ScanFrom(found, kLocalSize, size).data());
      if (l.FilenameLength > 0 && found + kLocalSize + l.FilenameLength + l.ExtraFieldLength <= size)
        return found;
    }
    at = found + 1;
  }
  return -1;
}

// Gives `l`, an entry whose sizes follow its damaged deflate data, the data up to `end` (the next
// record, or the end of the archive): the sizes and CRC-32 of the data descriptor before
// `end` when its compressed size agrees, else the bytes there and no CRC-32 (the entry read as
// cut short, up to its damage).
void TXLSZipArchive::DamagedDescriptorEntry(TLocalFile& l, int64_t end, int64_t size) {
  const int64_t dataPos = l.CompressedDataPos;
  for (const int64_t len : {int64_t{16}, int64_t{12}}) {
    if (end < size && end - len >= dataPos) {
      const unsigned char* d = ScanBytes(end - len, size_t(len), size, kScanFirstRead, kNotAZip);
      if (len == 16 && Get32(d) != kDescriptorSig) continue;
      const unsigned char* f = len == 16 ? d + 4 : d;
      if (int64_t(Get32(f + 4)) != end - len - dataPos) continue;
      l.Crc32 = Get32(f);
      l.Crc32Known = true;
      l.CompressedSize = Get32(f + 4);
      l.UncompressedSize = Get32(f + 8);
      return;
    }
  }
  l.Crc32 = 0;
  l.Crc32Known = false;
  l.CompressedSize = static_cast<uint32_t>(std::min<int64_t>(end - dataPos, UINT32_MAX));
  l.UncompressedSize = static_cast<uint32_t>(kZipStreamedEntryLimit);
}

// Rebuilds the directory of an archive whose end record is missing (a truncated download, say)
// from the local headers, one after the other from offset 0.
void TXLSZipArchive::ScanLocalHeaders(int64_t size, TZipScanWork& work) {
  int64_t pos = 0;
  int64_t dirSize = 0;
  FLocalHeaderNumFiles = 0;
  FScanRoom = ScanInflateBudget;
  FScanEndsByRecord = 0;
  while (pos + kLocalSize <= size && FItems.size() < 65535) {
    const unsigned char* h = ScanBytes(pos, kLocalSize, size, kScanFirstRead, kNotAZip);
    TLocalFile l = ParseLocal(h);
    if (l.LocalFileHeaderSignature != kLocalSig) break;
    const int64_t dataPos = pos + kLocalSize + l.FilenameLength + l.ExtraFieldLength;
    if (dataPos > size) break;
    h = ScanBytes(pos, size_t(dataPos - pos), size, kScanFirstRead, kNotAZip);
    // The name is taken now: the window its bytes are in moves with the reads below.
    const std::string_view rawName(reinterpret_cast<const char*>(h) + kLocalSize, l.FilenameLength);
    std::u16string name = ZipNameToString(rawName);
    const bool folder = !rawName.empty() && rawName.back() == '/';
    l.CompressedDataPos = dataPos;
    ReadZip64Sizes(std::string_view(rawName.data() + l.FilenameLength, l.ExtraFieldLength),
                   l.UncompressedSize, l.CompressedSize);
    int64_t next = dataPos + l.CompressedSize;
    if ((l.GeneralPurposeBitFlag & 8) && l.CompressionMethod == 8) {
      // No sizes in the header: inflate to the end of the deflate data to find where the data
      // descriptor and the next header are.
      int64_t produced = 0;
      int64_t used = 0;
      bool ended = false;
      bool spent = FScanRoom < 0;
      try {
        if (!spent && !InflateToEnd(dataPos, size - dataPos, produced, used, work)) {
          // An entry past the most one may hold ends the scan; the budget spent, the entries
          // from this one on are found by the records after them.
          if (FScanRoom >= 0) break;
          spent = true;
        }
        ended = !spent;
      } catch (const EDecompressionError&) {
        // damaged deflate data: the next local header says where the entry ends
      }
      if (spent) ++FScanEndsByRecord;
      unsigned char d[16] = {};
      const int64_t descPos = dataPos + used;
      const int64_t descLen = ended ? std::min<int64_t>(16, size - descPos) : 0;
      if (descLen > 0)
        std::memcpy(d, ScanBytes(descPos, size_t(descLen), size, kScanFirstRead, kNotAZip), size_t(descLen));
      const bool signedDesc = descLen >= 16 && Get32(d) == kDescriptorSig;
      next = descPos + (signedDesc ? 16 : 12);
      if (ended && (signedDesc || next + 4 > size || HoldsSignature(next, size))) {
        const unsigned char* f = signedDesc ? d + 4 : d;
        l.Crc32 = descLen >= 12 ? Get32(f) : 0;
        l.Crc32Known = descLen >= 12;
        l.CompressedSize = static_cast<uint32_t>(used);
        l.UncompressedSize = static_cast<uint32_t>(produced);
      } else {
        // The deflate data is damaged (it fails, or ends where no descriptor and no header
        // follow): the entry runs to the next record (a local header, or the directory), the
        // descriptor before it giving its sizes and CRC-32, so that it reads up to its damage and
        // the entries after it are found. Without a next record it runs to the end of the
        // archive, its CRC-32 unknown (read as cut short).
        next = NextRecord(dataPos, size);
        DamagedDescriptorEntry(l, next < 0 ? size : next, size);
        if (next < 0) next = size;
      }
    }
    TCentralDirectoryFile c;
    c.CentralFileHeaderSignature = kCentralSig;
    c.VersionMadeBy = 20;
    c.VersionNeededToExtract = l.VersionNeededToExtract;
    c.GeneralPurposeBitFlag = l.GeneralPurposeBitFlag;
    c.CompressionMethod = l.CompressionMethod;
    c.LastModFileTimeDate = l.LastModFileTimeDate;
    c.Crc32 = l.Crc32;
    c.CompressedSize = l.CompressedSize;
    c.UncompressedSize = l.UncompressedSize;
    c.FilenameLength = l.FilenameLength;
    c.ExtraFieldLength = l.ExtraFieldLength;
    c.ExternalFileAttributes = folder ? 16 : 32;
    c.RelativeOffsetOfLocalHeader = static_cast<uint32_t>(pos);
    dirSize += kCentralSize + c.FilenameLength + c.ExtraFieldLength;
    auto entry = std::make_unique<TXLSZipFile>(*this);
    entry->SetCentral(c);
    entry->FLocalFile = l;
    entry->FName = std::move(name);
    FItems.push_back(std::move(entry));
    ++FLocalHeaderNumFiles;
    if (next <= pos) break;
    pos = next;
  }
  FEndOfCentralDir = TEndOfCentralDir{};
  FEndOfCentralDir.EndOfCentralDirSignature = kEndSig;
  FEndOfCentralDir.TotalNumberOfEntriesOnThisDisk = static_cast<uint16_t>(FItems.size());
  FEndOfCentralDir.TotalNumberOfEntries = static_cast<uint16_t>(FItems.size());
  FEndOfCentralDir.SizeOfTheCentralDirectory = static_cast<uint32_t>(dirSize);
  FEndOfCentralDir.OffsetOfStartOfCentralDirectory = static_cast<uint32_t>(std::min<int64_t>(pos, size));
}

}  // namespace xls
