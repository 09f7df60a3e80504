#include "xls/package/xlszip.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <thread>

#include "platform/textcodec.h"
#include "xls/base/xlscivildate.h"
#include "xls/base/xlshashseed.h"
#include "xls/package/detail/zipentryreaderprobe.h"
#include "xls/package/detail/ziperror.h"
#include "xls/package/detail/zipformat.h"
#include "xls/package/xpgreadxml.h"

namespace xls {

using namespace detail;  // the records' layout and the window (zipformat.h)
using kws::AsciiUpper;
using kws::IsValidUtf8;
using kws::Latin1ToUtf16;
using kws::Utf16ToUtf8;
using kws::Utf8ToUtf16;
namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Reads `count` bytes at `pos`, which the caller has checked to lie within the stream's size. A
// stream that holds fewer bytes by now (a file shortened while it is read) raises `shortError`
// at the archive's offset where its bytes end.
void ReadAt(TXLSStream& s, int64_t pos, void* buffer, size_t count, const char* shortError = kNotAZip) {
  s.SetPosition(pos);
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    const size_t n = s.Read(p, count);
    if (n == 0) detail::RaiseZipError(shortError, {}, pos);
    p += n;
    pos += int64_t(n);
    count -= n;
  }
}
std::string ReadStringAt(TXLSStream& s, int64_t pos, size_t count, const char* shortError = kNotAZip) {
  std::string out(count, '\0');
  if (count > 0) ReadAt(s, pos, out.data(), count, shortError);
  return out;
}

void WriteLocal(std::string& out, const TLocalFile& l, std::string_view name) {
  Put32(out, l.LocalFileHeaderSignature);
  Put16(out, l.VersionNeededToExtract);
  Put16(out, l.GeneralPurposeBitFlag);
  Put16(out, l.CompressionMethod);
  Put32(out, l.LastModFileTimeDate);
  Put32(out, l.Crc32);
  Put32(out, l.CompressedSize);
  Put32(out, l.UncompressedSize);
  Put16(out, l.FilenameLength);
  Put16(out, l.ExtraFieldLength);
  out += name;  // the writer stores no extra field
}

void WriteCentral(std::string& out, const TCentralDirectoryFile& c, std::string_view name) {
  Put32(out, c.CentralFileHeaderSignature);
  Put16(out, c.VersionMadeBy);
  Put16(out, c.VersionNeededToExtract);
  Put16(out, c.GeneralPurposeBitFlag);
  Put16(out, c.CompressionMethod);
  Put32(out, c.LastModFileTimeDate);
  Put32(out, c.Crc32);
  Put32(out, c.CompressedSize);
  Put32(out, c.UncompressedSize);
  Put16(out, c.FilenameLength);
  Put16(out, c.ExtraFieldLength);
  Put16(out, c.FileCommentLength);
  Put16(out, c.DiskNumberStart);
  Put16(out, c.InternalFileAttributes);
  Put32(out, c.ExternalFileAttributes);
  Put32(out, c.RelativeOffsetOfLocalHeader);
  out += name;  // the writer stores no extra field and no comment
}

}  // namespace

namespace detail {

std::time_t DosDateTimeToTime(uint32_t dosDateTime) {
  const uint32_t time = dosDateTime & 0xFFFF;
  const uint32_t date = dosDateTime >> 16;
  const unsigned day = date & 31, month = (date >> 5) & 15;
  const int64_t year = 1980 + (date >> 9);
  const unsigned sec = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
  if (day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || sec > 59) return 0;
  return static_cast<std::time_t>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + sec);
}

uint32_t TimeToDosDateTime(std::time_t t) {
  const int64_t days = static_cast<int64_t>(t) / 86400;
  const int64_t secs = static_cast<int64_t>(t) % 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  if (y < 1980 || y > 2107) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
  const auto date = static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d);
  const auto time =
      static_cast<uint32_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
  return (date << 16) | time;
}

}  // namespace detail

using detail::RaiseZipError;

namespace {

// Names compare with their ASCII letters in upper case, and with backslashes read as slashes
// where `slashed`.
char16_t NameUnit(char16_t c, bool slashed) {
  if (c >= u'a' && c <= u'z') return char16_t(c - (u'a' - u'A'));
  return slashed && c == u'\\' ? u'/' : c;
}

// A hash equal for names that compare equal: each unit as NameUnit reads it (a letter a-z in upper
// case, a backslash as a slash where `slashed`), nothing more folded, so that names the compare
// tells apart ("[" and "{", "0" and U+0010) do not share a hash whatever the seed; under the
// table's seed.
uint64_t NameHash(uint64_t seed, std::u16string_view name, bool slashed) {
  return slashed
             ? SeededHashOfUnits(seed, name.data(), name.size(), [](char16_t c) { return NameUnit(c, true); })
             : SeededHashOfUnits(seed, name.data(), name.size(),
                                 [](char16_t c) { return NameUnit(c, false); });
}

bool SameName(std::u16string_view stored, std::u16string_view name, bool slashed) {
  if (stored.size() != name.size()) return false;
  // Most names are looked up as they are stored.
  if (std::memcmp(stored.data(), name.data(), name.size() * sizeof(char16_t)) == 0) return true;
  for (size_t i = 0; i < name.size(); ++i)
    if (NameUnit(stored[i], slashed) != NameUnit(name[i], false)) return false;
  return true;
}

// Two stored names that are one name: every unit alike as NameUnit reads it.
bool SameStored(std::u16string_view a, std::u16string_view b, bool slashed) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (NameUnit(a[i], slashed) != NameUnit(b[i], slashed)) return false;
  return true;
}

}  // namespace

void TXLSZipNameIndex::Clear() {
  FNames.clear();
  FTable.Clear();
  FSlashed.Clear();
  FLongest = 0;
}

int32_t TXLSZipNameIndex::Look(TXLSHashIndex& table, std::u16string_view name, bool slashed,
                               uint64_t& compared) const {
  return table.Find(
      NameHash(table.Seed(), name, false),
      [&](int32_t at) {
        ++compared;
        return SameName({FNames[size_t(at)].Units, FNames[size_t(at)].Size}, name, slashed);
      },
      [&](int32_t at) {
        return NameHash(table.Seed(), {FNames[size_t(at)].Units, FNames[size_t(at)].Size}, slashed);
      });
}

void TXLSZipNameIndex::Enter(TXLSHashIndex& table, int32_t name, bool slashed) {
  const std::u16string_view units(FNames[size_t(name)].Units, FNames[size_t(name)].Size);
  const auto unitsAt = [this](int32_t at) {
    return std::u16string_view(FNames[size_t(at)].Units, FNames[size_t(at)].Size);
  };
  // The first entry of a name keeps it.
  table.FindOrAdd(
      NameHash(table.Seed(), units, slashed), name,
      [&](int32_t at) { return SameStored(unitsAt(at), units, slashed); },
      [&](int32_t at) { return NameHash(table.Seed(), unitsAt(at), slashed); });
}

void TXLSZipNameIndex::Add(std::u16string_view name, int index) {
  FLongest = std::max(FLongest, name.size());
  FNames.push_back({name.data(), static_cast<uint32_t>(name.size()), index});
  const auto at = static_cast<int32_t>(FNames.size() - 1);
  Enter(FTable, at, false);
  if (name.find(u'\\') != std::u16string_view::npos) Enter(FSlashed, at, true);
}

int TXLSZipNameIndex::Find(std::u16string_view name) const {
  if (FWork) ++FWork->Lookups;
  if (name.size() > FLongest || FTable.Count() == 0) return -1;
  uint64_t compared = 0;
  int32_t at = Look(FTable, name, false, compared);
  // Some writers store the folders of a name with backslashes ("xl\\styles.xml"): a name not
  // found as stored is found with them read as slashes.
  if (at < 0 && FSlashed.Count() != 0) at = Look(FSlashed, name, true, compared);
  if (FWork) FWork->Compared += compared;
  return at < 0 ? -1 : FNames[size_t(at)].Index;
}

std::u16string ZipNameToString(std::string_view raw) {
  // Most names are ASCII: their units are their bytes.
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; }))
    return std::u16string(raw.begin(), raw.end());
  return IsValidUtf8(raw) ? Utf8ToUtf16(raw) : Latin1ToUtf16(raw);
}

// ---- entry streams ------------------------------------------------------------------------

TXLSZipEntryStream::TXLSZipEntryStream(bool supported, int64_t limit, std::u16string_view name,
                                       std::optional<uint32_t> crc)
    : FSupported(supported), FLimit(supported ? limit : 0), FName(name), FExpectedCrc(crc) {}

namespace {

// The entry as the place of an error whose message names it already.
TXLSErrorPlace NamedEntry(std::u16string_view name) {
  TXLSErrorPlace place;
  place.Part = std::u16string(name);
  place.InMessage = true;
  return place;
}

}  // namespace

void TXLSZipEntryStream::RaiseCrcError() const {
  // A back-end that tells a CRC-32 mismatch before the declared size (libzip, at deflate data
  // cut short) delivered less than the data: it ends early, not every byte read.
  if (FPos < FLimit)
    throw EZipDataEndsEarly("ZIP entry \"" + Utf16ToUtf8(FName) + "\" is damaged (its data ends after " +
                                std::to_string(FPos) + " of its " + std::to_string(FLimit) + " bytes)",
                            NamedEntry(FName));
  throw EZipCrcError("ZIP entry \"" + Utf16ToUtf8(FName) + "\" is damaged (CRC-32 mismatch)",
                     NamedEntry(FName));
}

void TXLSZipEntryStream::RaiseDamage() const {
  if (!FEndedEarly) RaiseCrcError();
  throw EZipDataEndsEarly("ZIP entry \"" + Utf16ToUtf8(FName) + "\" is damaged (its data ends after " +
                              std::to_string(FPos) + " of its " + std::to_string(FLimit) + " bytes)",
                          NamedEntry(FName));
}

void TXLSZipEntryStream::CheckCrc() {
  if (!FExpectedCrc || *FExpectedCrc == DataCrc().value_or(FCrc)) return;
  FCrcFailed = true;
  FEndedEarly = FPos < FLimit;
  RaiseDamage();
}

void TXLSZipEntryStream::NoteEnd() {
  // A CRC-32 that does not match fails the read after these bytes (the one that would find the
  // end), so that a reader keeps what the entry holds, as it does before damaged deflate data.
  if (FPos == FLimit && FExpectedCrc && *FExpectedCrc != DataCrc().value_or(FCrc)) FCrcFailed = true;
}

size_t TXLSZipEntryStream::Read(void* buffer, size_t count) {
  if (!FSupported) RaiseZipError("ZIP file is not open");
  if (FLimit > kZipStreamedEntryLimit)
    throw XLSRWException("ZIP entry \"" + Utf16ToUtf8(FName) + "\" is larger than the size limit",
                         NamedEntry(FName));
  if (FCrcFailed) RaiseDamage();
  const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), FLimit - FPos));
  if (want == 0) return 0;
  const size_t got = ReadData(buffer, want);
  if (got == 0) {  // the data ends before its declared size
    CheckCrc();
    return 0;
  }
  if (FExpectedCrc && !KeepsCrc()) FCrc = ZipCrc32(FCrc, buffer, got);
  FPos += static_cast<int64_t>(got);
  NoteEnd();
  return got;
}

int64_t TXLSZipEntryStream::SkipHeld(int64_t count) {
  // Only data whose CRC-32 the reader keeps itself is moved over: this stream's own count of it
  // needs every byte. What the read refuses (an unsupported method, past the size limit, the
  // damage met) it raises itself.
  if (!FSupported || FLimit > kZipStreamedEntryLimit || FCrcFailed || !KeepsCrc() || count <= 0 ||
      FPos >= FLimit)
    return 0;
  const std::optional<size_t> moved = SkipData(static_cast<size_t>(std::min(count, FLimit - FPos)));
  if (!moved || *moved == 0) return 0;
  FPos += static_cast<int64_t>(*moved);
  NoteEnd();
  return static_cast<int64_t>(*moved);
}

size_t TXLSZipEntryStream::Write(const void*, size_t) { RaiseZipError("Not implemented, write"); }

int64_t TXLSZipEntryStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  const int64_t base = origin == TXLSSeekOrigin::soBeginning ? 0
                       : origin == TXLSSeekOrigin::soCurrent ? FPos
                                                             : FLimit;
  const int64_t target = base + offset;
  if (target == FPos) return FPos;
  if (target == 0) {
    // Data inflated whole is delivered again from where it lies (a recovering reading looks ahead
    // to the CRC-32 at its first fault and comes back); other data begins again.
    if (!RewindData()) RestartData();
    FPos = 0;
    FCrc = 0;
    return 0;
  }
  if (target < FPos) RaiseZipError("Invalid stream operation");
  char scratch[8192];
  while (FPos < target) {
    if (SkipHeld(target - FPos) > 0) continue;  // data in hand: moved over, not copied
    const auto n = static_cast<size_t>(std::min<int64_t>(sizeof scratch, target - FPos));
    if (Read(scratch, n) == 0) break;
  }
  if (FCrcFailed) RaiseDamage();  // skipped to the end: nobody reads the bytes that fail
  return FPos;
}

// ---- inflate ahead -------------------------------------------------------------------------

namespace detail {

// A thread inflating deflate data read by offset from a byte source into a ring of chunks ahead
// of the reader. The thread stops at `limit` bytes, at the end of the data, at an error (kept and
// raised by the reader once it has taken the chunks made before it) or when the reader goes.
// Each side sleeps only when it cannot go on (the reader on an empty ring, the thread on a full
// one) and is woken only when it sleeps: the thread once the reader has emptied all but
// kZipAheadResume chunks, so that a large entry costs few wake-ups of either thread.
class TInflateAhead {
 public:
  TInflateAhead(const kws::ByteSource& source, uint64_t offset, uint64_t size, int64_t limit)
      : FSource(source), FPackedAt(offset), FPackedSize(size), FLimit(limit) {
    FWorker = std::thread([this] { Run(); });
  }
  ~TInflateAhead() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWorkerWake.notify_one();
    FWorker.join();
  }
  TInflateAhead(const TInflateAhead&) = delete;
  TInflateAhead& operator=(const TInflateAhead&) = delete;

  size_t Read(void* buffer, size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t given = 0;
    while (given < count) {
      if (FFilledSeen == 0) {
        std::unique_lock lock(FMutex);
        WaitAsReader(lock, [this] { return FFilled > 0 || FDone; });
        FFilledSeen = FFilled;
        if (FFilledSeen == 0) {  // nothing more will come
          if (FError && given == 0) std::rethrow_exception(FError);
          break;
        }
      }
      const unsigned char* chunk = Chunk(FHead);
      const size_t n = std::min(count - given, FSizes[FHead] - FOffset);
      std::memcpy(out + given, chunk + FOffset, n);
      given += n;
      FOffset += n;
      if (FOffset == FSizes[FHead]) {
        FOffset = 0;
        FHead = (FHead + 1) % kZipAheadChunks;
        --FFilledSeen;
        bool wake;
        {
          std::lock_guard lock(FMutex);
          --FFilled;
          wake = FWorkerWaits && FFilled <= kZipAheadResume;
        }
        if (wake) FWorkerWake.notify_one();
      }
    }
    return given;
  }
  // The CRC-32 of all the data made, once the thread has made it (asked after the last byte).
  uint32_t Crc32() {
    std::unique_lock lock(FMutex);
    WaitAsReader(lock, [this] { return FDone; });
    return FCrc;
  }

 private:
  unsigned char* Chunk(size_t index) { return FRing.data() + index * kZipAheadChunk; }

  template <class Ready>
  void WaitAsReader(std::unique_lock<std::mutex>& lock, Ready ready) {
    if (ready()) return;
    FReaderWaits = true;
    FReaderWake.wait(lock, ready);
    FReaderWaits = false;
  }

  void Run() {
    uint32_t crc = 0;
    try {
      // The ring and the inflater's input are taken here, so that their first touch costs this
      // thread, not the reader's.
      FRing = kws::PageBuffer(kZipAheadChunk * kZipAheadChunks, kws::PageBuffer::Unzeroed{});
      TRawInflater inflater(FSource, FPackedAt, FPackedSize);
      size_t tail = 0;
      int64_t made = 0;
      while (made < FLimit) {
        {
          std::unique_lock lock(FMutex);
          if (FFilled == kZipAheadChunks && !FStop) {
            FWorkerWaits = true;
            FWorkerWake.wait(lock, [this] { return FFilled <= kZipAheadResume || FStop; });
            FWorkerWaits = false;
          }
          if (FStop) return;
        }
        const auto want = static_cast<size_t>(std::min<int64_t>(int64_t(kZipAheadChunk), FLimit - made));
        size_t n = 0;
        try {
          n = inflater.Read({Chunk(tail), want});
        } catch (...) {
          // The bytes made before damaged data are handed over before the error.
          if (inflater.LastMade() > 0) {
            FSizes[tail] = inflater.LastMade();
            std::lock_guard lock(FMutex);
            ++FFilled;
          }
          throw;
        }
        if (n == 0) break;
        FSizes[tail] = n;
        made += static_cast<int64_t>(n);
        tail = (tail + 1) % kZipAheadChunks;
        bool wake;
        {
          std::lock_guard lock(FMutex);
          ++FFilled;
          wake = FReaderWaits;
        }
        if (wake) FReaderWake.notify_one();
      }
      crc = inflater.Crc32();
    } catch (...) {
      std::lock_guard lock(FMutex);
      FError = std::current_exception();
    }
    {
      std::lock_guard lock(FMutex);
      FCrc = crc;
      FDone = true;
    }
    FReaderWake.notify_one();
  }

  const kws::ByteSource FSource;
  const uint64_t FPackedAt;
  const uint64_t FPackedSize;
  const int64_t FLimit;
  kws::PageBuffer FRing;  // kZipAheadChunks chunks one after the other
  std::array<size_t, kZipAheadChunks> FSizes{};
  // The reader's side: the chunk it reads, its offset in it, and the filled chunks it knows of.
  size_t FHead = 0;
  size_t FOffset = 0;
  size_t FFilledSeen = 0;
  // Shared under the mutex.
  std::mutex FMutex;
  std::condition_variable FReaderWake;
  std::condition_variable FWorkerWake;
  size_t FFilled = 0;
  bool FReaderWaits = false;
  bool FWorkerWaits = false;
  bool FDone = false;
  bool FStop = false;
  std::exception_ptr FError;
  uint32_t FCrc = 0;
  std::thread FWorker;
};

}  // namespace detail

namespace {

// A buffer of at least `size` bytes for data read whole, of a size that kept buffers serve again.
kws::PageBuffer WholeBuffer(size_t size) {
  return kws::PageBuffer(kws::PageBuffer::ReusableSize(size), kws::PageBuffer::Unzeroed{});
}

// The packed bytes of a file's small entries up to this size are taken from the thread's window
// (detail::TFileWindow).
constexpr uint64_t kWindowedPacked = uint64_t{16} << 10;

// The `size` packed bytes at `pos` of the archive's open `open` read from `source`, a file: from
// the window, read anew where it lacks them; fewer only where the file ends before them.
std::span<const uint8_t> WindowedPacked(const kws::ByteSource& source, uint64_t open, uint64_t pos,
                                        uint64_t size) {
  TFileWindow& w = ThreadWindow();
  if (w.Holds(open, pos, size)) return {w.From(pos), size_t(size)};
  // Forward from the window's end (what lies between read too): a run of entries in file order.
  const bool onward = w.Open == open && pos >= w.At + w.Size && pos - (w.At + w.Size) < kScanWindow;
  w.Next = onward ? std::min<size_t>(w.Next * 2, kScanWindow) : kScanFirstRead;
  const size_t want = size_t(
      std::min<uint64_t>(std::max<uint64_t>(w.Next, size), source.size() - std::min(pos, source.size())));
  w.Fill(open, pos, want, [&](unsigned char* to, size_t n) {
    const int64_t got = source.ReadAt(to, n, pos);
    if (got < 0) throw std::runtime_error("Stream read error");
    return size_t(got);
  });
  return {w.Bytes.get(), size_t(std::min<uint64_t>(size, w.Size))};
}

// Numbers the opens of archives for the windows above.
std::atomic<uint64_t> gArchiveOpens{0};

}  // namespace

TXLSZipEntryReader::TXLSZipEntryReader(TXLSStream& archive, int64_t dataPos, uint16_t method,
                                       int64_t compressedSize, int64_t uncompressedSize,
                                       std::u16string_view name, std::optional<uint32_t> crc,
                                       TZipInflateRoad road, uint64_t archiveOpen)
    : TXLSZipEntryStream(method == 0 || method == 8, method == 0 ? compressedSize : uncompressedSize, name,
                         crc),
      FArchive(archive),
      FArchiveOpen(archiveOpen),
      FDataPos(dataPos),
      FMethod(method),
      FCompressedSize(compressedSize),
      FUncompressedSize(uncompressedSize),
      FRoad(road) {}

namespace {

// The one reader whose work a test counts on this thread, and where (detail::TZipEntryReaderProbe).
struct TCountedEntry {
  const TXLSZipEntryReader* reader = nullptr;
  detail::TZipEntryWork* work = nullptr;
};
thread_local TCountedEntry tCounted;

detail::TZipEntryWork* CountedWork(const TXLSZipEntryReader* reader) {
  return tCounted.reader == reader ? tCounted.work : nullptr;
}

}  // namespace

void detail::TZipEntryReaderProbe::CountWorkIn(const TXLSZipEntryReader& reader, TZipEntryWork* work) {
  tCounted = {work ? &reader : nullptr, work};
}

TXLSZipEntryReader::~TXLSZipEntryReader() {
  if (tCounted.reader == this) tCounted = {};
}

void TXLSZipEntryReader::RestartData() {
  FDStream.reset();
  FAhead.reset();
  FIsWhole = false;
  FWhole = {};
  FWholeResult = {};
  FWholePos = 0;
  FRawPos = 0;
  FStarted = false;
}

bool TXLSZipEntryReader::RewindData() {
  if (!FIsWhole) return false;
  FWholePos = 0;
  return true;
}

std::optional<size_t> TXLSZipEntryReader::SkipData(size_t count) {
  // Data not begun yet is begun here: inflated whole, it is in hand at once.
  if (FMethod == 8 && !FStarted) Start();
  if (!FIsWhole) return std::nullopt;
  const size_t n = std::min(count, FWholeResult.Size - FWholePos);
  FWholePos += n;
  return n;
}

TZipInflateRoad TXLSZipEntryReader::ChooseRoad(std::optional<kws::ByteSource>& source) const {
  if (const kws::ByteSource* own = FArchive.Source()) {
    source = *own;
  } else if (const std::string_view held = FArchive.HeldBytes(); !held.empty()) {
    source = kws::ByteSource({reinterpret_cast<const uint8_t*>(held.data()), held.size()});
  }
  const int64_t size = source ? static_cast<int64_t>(source->size()) : 0;
  const bool addressable = source && FDataPos >= 0 && FDataPos <= size && FCompressedSize <= size - FDataPos;
  switch (FRoad) {
    case TZipInflateRoad::Auto:
      if (!addressable) return TZipInflateRoad::Streamed;
      return FUncompressedSize <= kZipWholeInflateLimit ? TZipInflateRoad::Whole : TZipInflateRoad::Ahead;
    case TZipInflateRoad::Whole:
    case TZipInflateRoad::Ahead:
      return addressable ? FRoad : TZipInflateRoad::Streamed;
    default:
      return FRoad;
  }
}

void TXLSZipEntryReader::InflateWholeFrom(const kws::ByteSource& source) {
  // Deflate gives at most 1032 bytes for one packed byte: a declared size beyond what the data
  // can make is not allocated.
  const auto size = static_cast<size_t>(std::min<int64_t>(FUncompressedSize, FCompressedSize * 1032 + 1032));
  FWhole = WholeBuffer(size);
  if (!source.inMemory() && FArchiveOpen != 0 && uint64_t(FCompressedSize) <= kWindowedPacked) {
    const std::span<const uint8_t> packed =
        WindowedPacked(source, FArchiveOpen, uint64_t(FDataPos), uint64_t(FCompressedSize));
    FWholeResult = InflateWhole(kws::ByteSource(packed), 0, packed.size(), {FWhole.data(), size});
  } else {
    FWholeResult = InflateWhole(source, uint64_t(FDataPos), uint64_t(FCompressedSize), {FWhole.data(), size});
  }
  FIsWhole = true;
}

void TXLSZipEntryReader::Start() {
  std::optional<kws::ByteSource> source;
  const TZipInflateRoad road = ChooseRoad(source);
  if (detail::TZipEntryWork* work = CountedWork(this)) ++work->Inflations;
  if (road == TZipInflateRoad::Whole) {
    InflateWholeFrom(*source);
  } else if (road == TZipInflateRoad::Ahead) {
    FAhead = std::make_unique<detail::TInflateAhead>(*source, uint64_t(FDataPos), uint64_t(FCompressedSize),
                                                     FUncompressedSize);
  } else {
    FArchive.SetPosition(FDataPos);
    FDStream = TDecompressionStream::CreateZip(FArchive, FCompressedSize);
  }
  FStarted = true;
}

size_t TXLSZipEntryReader::ReadData(void* buffer, size_t count) {
  size_t n;
  if (FMethod == 0) {
    FArchive.SetPosition(FDataPos + FRawPos);
    n = FArchive.Read(buffer, count);
    FRawPos += static_cast<int64_t>(n);
  } else {
    if (!FStarted) Start();
    if (FIsWhole) {
      n = std::min(count, FWholeResult.Size - FWholePos);
      if (n == 0 && FWholeResult.Error) std::rethrow_exception(FWholeResult.Error);
      std::memcpy(buffer, FWhole.data() + FWholePos, n);
      FWholePos += n;
    } else {
      n = FAhead ? FAhead->Read(buffer, count) : FDStream->ReadZip(buffer, count);
    }
  }
  if (detail::TZipEntryWork* work = CountedWork(this)) work->Delivered += static_cast<int64_t>(n);
  return n;
}

std::optional<uint32_t> TXLSZipEntryReader::DataCrc() const {
  if (FMethod != 8 || !FStarted) return FMethod == 8 ? std::optional<uint32_t>(0) : std::nullopt;
  if (FIsWhole) return FWholeResult.Crc32;
  if (FAhead) return FAhead->Crc32();
  return FDStream->Crc32();
}

// ---- TXLSZipFile ---------------------------------------------------------------------------

TXLSZipFile::~TXLSZipFile() = default;

void TXLSZipFile::SetCentral(TCentralDirectoryFile central) {
  FCentralDirectoryFile = std::move(central);
  const TCentralDirectoryFile& c = FCentralDirectoryFile;
  FDate = detail::DosDateTimeToTime(c.LastModFileTimeDate);
  FIsEncrypted = (c.GeneralPurposeBitFlag & 1) != 0;
  FIsFolder = (c.ExternalFileAttributes & 0x10) != 0;
  if (c.CompressionMethod == 8 || c.CompressionMethod == 9) {
    switch (c.GeneralPurposeBitFlag & 6) {
      case 0:
        FCompressionType = TZipCompressionType::ctNormal;
        break;
      case 2:
        FCompressionType = TZipCompressionType::ctMaximum;
        break;
      case 4:
        FCompressionType = TZipCompressionType::ctFast;
        break;
      default:
        FCompressionType = TZipCompressionType::ctSuperFast;
        break;
    }
  } else {
    FCompressionType = TZipCompressionType::ctUnknown;
  }
}

bool TXLSZipFile::CutShort() const {
  if (!FParent.Stream()) return false;
  const int64_t size = FParent.Stream()->Size();
  return !FLocalFile.Crc32Known || FLocalFile.CompressedDataPos > size ||
         int64_t(FLocalFile.CompressedSize) > size - FLocalFile.CompressedDataPos;
}

int64_t TXLSZipFile::CompressedSize() const { return FLocalFile.CompressedSize; }
int64_t TXLSZipFile::UncompressedSize() const { return FLocalFile.UncompressedSize; }

std::unique_ptr<TXLSZipEntryReader> TXLSZipFile::NewReader() const {
  if (!FParent.Stream()) RaiseZipError("ZIP file is not open");
  // An entry cut short has packed bytes past the end of the archive: it is read streamed, up to
  // where its bytes end (see TXLSZipEntryReader::ChooseRoad).
  return std::make_unique<TXLSZipEntryReader>(
      *FParent.Stream(), FLocalFile.CompressedDataPos, FLocalFile.CompressionMethod,
      FLocalFile.CompressedSize, FLocalFile.UncompressedSize, FName,
      FLocalFile.Crc32Known ? std::optional<uint32_t>(FLocalFile.Crc32) : std::nullopt, FParent.InflateRoad,
      FParent.OpenSerial());
}

TXLSZipStoredEntry TXLSZipFile::Stored() const {
  if (!FParent.Stream()) RaiseZipError("ZIP file is not open");
  TXLSStream& archive = *FParent.Stream();
  const int64_t size = archive.Size();
  if (FLocalFile.CompressedDataPos > size || FLocalFile.CompressedSize > size - FLocalFile.CompressedDataPos)
    RaiseZipError(kUnknownZip, FName, FLocalFile.CompressedDataPos);
  TXLSZipStoredEntry e;
  e.Name = FName;
  e.Method = FLocalFile.CompressionMethod;
  e.Packed = ReadStringAt(archive, FLocalFile.CompressedDataPos, FLocalFile.CompressedSize, kUnknownZip);
  e.UncompressedSize = FLocalFile.UncompressedSize;
  if (FLocalFile.Crc32Known) e.Crc = FLocalFile.Crc32;
  return e;
}

namespace {

// The unpacked data of a stored entry: an entry reader over a view of the packed bytes.
class TStoredEntryStream : public TXLSStream {
 public:
  explicit TStoredEntryStream(const TXLSZipStoredEntry& e)
      : FPacked(e.Packed),
        FReader(FPacked, 0, e.Method, static_cast<int64_t>(e.Packed.size()), e.UncompressedSize, e.Name,
                e.Crc) {}
  size_t Read(void* buffer, size_t count) override { return FReader.Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override { return FReader.Write(buffer, count); }
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return FReader.Seek(offset, origin); }
  int64_t Size() override { return FReader.Size(); }
  int64_t SkipHeld(int64_t count) override { return FReader.SkipHeld(count); }
  bool SoundToEnd() override { return FReader.SoundToEnd(); }

 private:
  TXLSViewStream FPacked;
  TXLSZipEntryReader FReader;
};

}  // namespace

std::unique_ptr<TXLSStream> OpenStoredEntry(const TXLSZipStoredEntry& entry) {
  return std::make_unique<TStoredEntryStream>(entry);
}

void TXLSZipFile::OpenRead() { FDStream = NewReader(); }
void TXLSZipFile::Close() { FDStream.reset(); }

size_t TXLSZipFile::Read(void* buffer, size_t count) {
  if (!FDStream) RaiseZipError("ZIP file is not open");
  return FDStream->Read(buffer, count);
}

size_t TXLSZipFile::Write(const void*, size_t) { RaiseZipError("Not implemented, write"); }

int64_t TXLSZipFile::Seek(int64_t offset, TXLSSeekOrigin origin) {
  if (!FDStream) RaiseZipError("ZIP file is not open");
  return FDStream->Seek(offset, origin);
}

int64_t TXLSZipFile::Size() { return FDStream ? FDStream->Size() : UncompressedSize(); }

int64_t TXLSZipFile::SkipHeld(int64_t count) { return FDStream ? FDStream->SkipHeld(count) : 0; }

void TXLSZipFile::_SaveToStream(TXLSStream& dest) {
  OpenRead();
  try {
    char buf[4095];
    for (;;) {
      const size_t n = Read(buf, sizeof buf);
      if (n == 0) break;
      dest.WriteBuffer(buf, n);
    }
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

// ---- TXLSOwnerStream -----------------------------------------------------------------------

TXLSOwnerStream::TXLSOwnerStream(const TXLSZipFile& entry) : FReader(entry.NewReader()) {}

// ---- TXLSZipArchive: reading ---------------------------------------------------------------

TXLSZipArchive::TXLSZipArchive() = default;

TXLSZipArchive::~TXLSZipArchive() {
  try {
    Close();
  } catch (...) {
  }
}

void TXLSZipArchive::OpenRead(TXLSStream& stream, TZipScanWork* work) {
  TZipScanWork uncounted;
  TZipScanWork& scanWork = work ? *work : uncounted;
  Close();
  FStream = &stream;
  FOpenMode = TXLSZipOpenMode::xzomRead;
  FOpenSerial = gArchiveOpens.fetch_add(1, std::memory_order_relaxed) + 1;
  try {
    const int64_t size = stream.Size();
    if (FindEndOfCentralDir(size)) {
      int64_t record = FEndOfCentralDir.OffsetOfStartOfCentralDirectory;
      bool sound = true;
      try {
        ReadCentralDirectory(size, record);
      } catch (...) {
        // The end record names a place that holds no directory (its offset moved, past the end
        // of the file, or the records there cut short): the local headers may still give the
        // entries. Without any, the fault is placed where it was met inside the file, else at
        // the end record that named the place.
        const int64_t endRecord = FEndOfCentralDirPos;
        FItems.clear();
        FEndOfCentralDirPos = -1;
        ScanLocalHeaders(size, scanWork);
        if (FItems.empty()) RaiseZipError(kNotAZip, {}, record < size ? record : endRecord);
        FHasBadEntries = true;
      }
      if (FEndOfCentralDirPos >= 0) LeaveOutPastTheEnd(size);
      if (FEndOfCentralDirPos >= 0)
        for (auto& entry : FItems) sound = ReadLocalHeader(*entry, size) && sound;
      if (!sound) {
        // A damaged directory does not say what the archive holds: its local headers do.
        FItems.clear();
        FLeftOut.clear();
        FLeftOutCount = 0;
        FEndOfCentralDirPos = -1;
        ScanLocalHeaders(size, scanWork);
        FHasBadEntries = !FItems.empty();
      }
    } else {
      ScanLocalHeaders(size, scanWork);
      FHasBadEntries = !FItems.empty();
    }
    FNameIndex.Reserve(FItems.size());
    for (size_t i = 0; i < FItems.size(); ++i) FNameIndex.Add(FItems[i]->FName, static_cast<int>(i));
  } catch (...) {
    // A failed open leaves nothing half read behind.
    FItems.clear();
    FLeftOut.clear();
    FLeftOutCount = 0;
    FNameIndex.Clear();
    FStream = nullptr;
    FOpenMode = TXLSZipOpenMode::xzomClosed;
    throw;
  }
}

// Searches the end record backwards from the end: first in the last 256 positions (an archive
// without a comment has it at the very end), then as far back as the longest comment reaches.
// The search never reaches before the start of the stream, so a small archive with a comment is
// found too, and bytes after the end record (a decrypted package's padding) are passed over.
bool TXLSZipArchive::FindEndOfCentralDir(int64_t size) {
  if (size < kEndSize) return false;
  for (const int64_t reach : {int64_t{256}, int64_t{65535} + 256}) {
    const int64_t tailLen = std::min<int64_t>(size, kEndSize + reach);
    const int64_t tailStart = size - tailLen;
    const std::string tail = ReadStringAt(*FStream, tailStart, static_cast<size_t>(tailLen));
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
    for (int64_t i = tailLen - kEndSize; i >= 0; --i) {
      if (p[i] != 'P' || Get32(p + i) != kEndSig) continue;
      const unsigned char* r = p + i;
      FEndOfCentralDir.EndOfCentralDirSignature = Get32(r);
      FEndOfCentralDir.NumberOfThisDisk = Get16(r + 4);
      FEndOfCentralDir.NumberOfTheDiskWithTheStart = Get16(r + 6);
      FEndOfCentralDir.TotalNumberOfEntriesOnThisDisk = Get16(r + 8);
      FEndOfCentralDir.TotalNumberOfEntries = Get16(r + 10);
      FEndOfCentralDir.SizeOfTheCentralDirectory = Get32(r + 12);
      FEndOfCentralDir.OffsetOfStartOfCentralDirectory = Get32(r + 16);
      FEndOfCentralDir.ZipfileCommentLength = Get16(r + 20);
      FEndOfCentralDirPos = tailStart + i;
      // An archive past the classic limits (more than 65,535 entries, 4 GB) keeps its real counts
      // and offsets in a zip64 record, named by a locator just before this one: not read here.
      if (FEndOfCentralDirPos >= kZip64LocatorSize &&
          Get32(reinterpret_cast<const unsigned char*>(
              ReadStringAt(*FStream, FEndOfCentralDirPos - kZip64LocatorSize, 4).data())) == kZip64LocatorSig)
        RaiseZipError("ZIP64 archives (more than 65535 entries or 4 GB) are not supported");
      return true;
    }
    if (tailLen == size) break;
  }
  return false;
}

void TXLSZipArchive::ReadCentralDirectory(int64_t size, int64_t& record) {
  int64_t pos = FEndOfCentralDir.OffsetOfStartOfCentralDirectory;
  const unsigned count = FEndOfCentralDir.TotalNumberOfEntriesOnThisDisk;
  for (unsigned i = 0; i < count; ++i) {
    record = pos;
    if (pos + kCentralSize > size) RaiseZipError(kNotAZip);
    const unsigned char* h = ScanBytes(pos, kCentralSize, size, kScanWindow, kNotAZip);
    TCentralDirectoryFile c;
    c.CentralFileHeaderSignature = Get32(h);
    if (c.CentralFileHeaderSignature != kCentralSig) RaiseZipError(kNotAZip);
    c.VersionMadeBy = Get16(h + 4);
    c.VersionNeededToExtract = Get16(h + 6);
    c.GeneralPurposeBitFlag = Get16(h + 8);
    c.CompressionMethod = Get16(h + 10);
    c.LastModFileTimeDate = Get32(h + 12);
    c.Crc32 = Get32(h + 16);
    c.CompressedSize = Get32(h + 20);
    c.UncompressedSize = Get32(h + 24);
    c.FilenameLength = Get16(h + 28);
    c.ExtraFieldLength = Get16(h + 30);
    c.FileCommentLength = Get16(h + 32);
    c.DiskNumberStart = Get16(h + 34);
    c.InternalFileAttributes = Get16(h + 36);
    c.ExternalFileAttributes = Get32(h + 38);
    c.RelativeOffsetOfLocalHeader = Get32(h + 42);
    pos += kCentralSize;
    const int64_t varLen = int64_t{c.FilenameLength} + c.ExtraFieldLength + c.FileCommentLength;
    if (pos + varLen > size) RaiseZipError(kNotAZip);
    const auto* v =
        reinterpret_cast<const char*>(ScanBytes(pos, size_t(varLen), size, kScanWindow, kNotAZip));
    ReadZip64Sizes(std::string_view(v + c.FilenameLength, c.ExtraFieldLength), c.UncompressedSize,
                   c.CompressedSize);
    pos += varLen;
    AddReadEntry(c, std::string_view(v, c.FilenameLength));
  }
  if (FItems.size() != count) RaiseZipError(kNotAZip);
  record = pos;
}

void TXLSZipArchive::AddReadEntry(const TCentralDirectoryFile& central, std::string_view rawName) {
  auto entry = std::make_unique<TXLSZipFile>(*this);
  entry->SetCentral(central);
  entry->FName = ZipNameToString(rawName);
  FItems.push_back(std::move(entry));
}

// A record whose local header lies past the end of the file names an entry the file does not
// hold (its offset damaged, or the file cut short and its directory kept): the archive goes on
// with the others and keeps why this one was left out (the first kLeftOutKept of them; the
// others are counted, so that a directory of tens of thousands of such records costs no more
// than its entries). When every record names such a place, the directory does not describe the
// file, and the first of them is its fault.
void TXLSZipArchive::LeaveOutPastTheEnd(int64_t size) {
  const auto pastTheEnd = [size](const std::unique_ptr<TXLSZipFile>& entry) {
    return int64_t{entry->FCentralDirectoryFile.RelativeOffsetOfLocalHeader} + kLocalSize > size;
  };
  if (std::none_of(FItems.begin(), FItems.end(), pastTheEnd)) return;
  const bool all = std::all_of(FItems.begin(), FItems.end(), pastTheEnd);
  for (const auto& entry : FItems) {
    if (!pastTheEnd(entry)) continue;
    const TCentralDirectoryFile& c = entry->FCentralDirectoryFile;
    if (FLeftOutCount++ >= kLeftOutKept) continue;
    const std::u16string& name = entry->FName;  // the directory's
    if (all) RaiseZipError(kUnknownZip, name, c.RelativeOffsetOfLocalHeader);
    TXLSErrorPlace place{name};
    place.Offset = c.RelativeOffsetOfLocalHeader;
    place.OffsetOf = TXLSOffsetOf::Archive;
    FLeftOut.push_back({name, XLSRWException(std::string(kUnknownZip), std::move(place)).what()});
  }
  std::erase_if(FItems, pastTheEnd);
}

bool TXLSZipArchive::ReadLocalHeader(TXLSZipFile& entry, int64_t size) {
  const TCentralDirectoryFile& c = entry.FCentralDirectoryFile;
  const int64_t pos = c.RelativeOffsetOfLocalHeader;
  // The local header's faults are placed at its offset, under the name the directory gives it
  // (the entry's name until the local header's replaces it below).
  const auto raise = [&] { RaiseZipError(kUnknownZip, entry.FName, pos); };
  if (pos + kLocalSize > size) raise();
  const unsigned char* h = ScanBytes(pos, kLocalSize, size, kScanFirstRead, kUnknownZip);
  TLocalFile l = ParseLocal(h);
  if (l.LocalFileHeaderSignature != kLocalSig) raise();
  if (pos + kLocalSize + l.FilenameLength + l.ExtraFieldLength > size) raise();
  h = ScanBytes(pos, size_t(kLocalSize) + l.FilenameLength + l.ExtraFieldLength, size, kScanFirstRead,
                kUnknownZip);
  const std::string_view localName(reinterpret_cast<const char*>(h) + kLocalSize, l.FilenameLength);
  l.CompressedDataPos = pos + kLocalSize + l.FilenameLength + l.ExtraFieldLength;
  ReadZip64Sizes(std::string_view(localName.data() + l.FilenameLength, l.ExtraFieldLength),
                 l.UncompressedSize, l.CompressedSize);
  // The entry's name is the local header's: decoded again only where its bytes are not the
  // directory's name as it was decoded (an ASCII name equal unit by unit).
  const std::u16string& known = entry.FName;
  const bool sameName = localName.size() == known.size() &&
                        std::equal(localName.begin(), localName.end(), known.begin(),
                                   [](char b, char16_t u) { return (b & 0x80) == 0 && char16_t(b) == u; });
  if (!sameName) entry.FName = ZipNameToString(localName);
  // The record agrees with its entry: it is a directory record, and the entry's data ends where
  // its size says (at the next local record's place, or at the descriptor that follows it).
  bool agrees = c.CentralFileHeaderSignature == kCentralSig;
  if (l.GeneralPurposeBitFlag & 8) {
    // The sizes follow the data in a descriptor; the central record has them.
    l.Crc32 = c.Crc32;
    l.CompressedSize = c.CompressedSize;
    l.UncompressedSize = c.UncompressedSize;
    const int64_t descriptor = l.CompressedDataPos + int64_t(l.CompressedSize);
    if (agrees && descriptor + 4 <= size) {
      const unsigned char* d = ScanBytes(descriptor, 4, size, kScanFirstRead, kUnknownZip);
      agrees = Get32(d) == kDescriptorSig || Get32(d) == c.Crc32;
    }
  } else {
    agrees = agrees && l.CompressedSize == c.CompressedSize;
  }
  entry.FLocalFile = l;
  return agrees;
}

// Reads into the thread's window the archive's bytes from `pos`: `want` of them (fewer at the end
// of the archive), unless the window holds `need` bytes from `pos` already. A stream that gives
// fewer than `need` (a file shortened while it is read) raises `shortError`, where given, at the
// offset where its bytes end. Returns the bytes read.
size_t TXLSZipArchive::FillScanWindow(int64_t pos, int64_t need, int64_t size, uint64_t want,
                                      const char* shortError) {
  TFileWindow& w = ThreadWindow();
  if (w.Holds(FOpenSerial, uint64_t(pos), uint64_t(need))) return 0;
  const size_t n = size_t(std::max<uint64_t>(uint64_t(need), std::min<uint64_t>(want, uint64_t(size - pos))));
  const size_t got = w.Fill(FOpenSerial, uint64_t(pos), n, [&](unsigned char* to, size_t count) {
    FStream->SetPosition(pos);
    size_t done = 0;
    while (done < count) {
      const size_t r = FStream->Read(to + done, count - done);
      if (r == 0) break;
      done += r;
    }
    return done;
  });
  if (shortError && got < uint64_t(need)) detail::RaiseZipError(shortError, {}, pos + int64_t(got));
  return got;
}

// The archive's bytes from `pos` (within its `size`) that are at hand, at least `need` of them:
// in place where the stream holds its bytes, else those the window holds from `pos`, read anew
// (kScanWindow bytes) only where it holds fewer than `need`.
std::span<const unsigned char> TXLSZipArchive::ScanFrom(int64_t pos, int64_t need, int64_t size) {
  if (const std::string_view held = FStream->HeldBytes(); uint64_t(size) <= held.size())
    return {reinterpret_cast<const unsigned char*>(held.data()) + pos, size_t(size - pos)};
  FillScanWindow(pos, need, size, kScanWindow, kNotAZip);
  const TFileWindow& w = ThreadWindow();
  return {w.From(uint64_t(pos)), size_t(w.At + w.Size - uint64_t(pos))};
}

// The `n` bytes of the archive at `pos`, which the caller has checked to lie within its `size`:
// in place where the stream holds its bytes, else from the window (read `want` bytes at a time),
// so that a local header, its name and extra field, and the small entries' data and descriptors
// after it are taken with one read for many of them.
const unsigned char* TXLSZipArchive::ScanBytes(int64_t pos, size_t n, int64_t size, uint64_t want,
                                               const char* shortError) {
  if (const std::string_view held = FStream->HeldBytes(); uint64_t(pos) + n <= held.size())
    return reinterpret_cast<const unsigned char*>(held.data()) + pos;
  FillScanWindow(pos, int64_t(n), size, want, shortError);
  return ThreadWindow().From(uint64_t(pos));
}

int TXLSZipArchive::Find(std::u16string_view name) const { return FNameIndex.Find(name); }

// ---- TXLSZipArchive: writing ---------------------------------------------------------------

void TXLSZipArchive::OpenWrite(TXLSStream& stream) {
  Close();
  FStream = &stream;
  FOpenMode = TXLSZipOpenMode::xzomWrite;
  FEndOfCentralDir = TEndOfCentralDir{};
  FEndOfCentralDir.EndOfCentralDirSignature = kEndSig;
}

// Backslashes become "/", a drive ("c:/") and a server share ("//server/share/") are removed;
// without relative paths only the file name stays.
std::string TXLSZipArchive::NormaliseName(std::u16string_view name) const {
  std::string s = Utf16ToUtf8(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (const auto p = s.find(":/"); p != std::string::npos) s.erase(0, p + 2);
  if (const auto p = s.find("//"); p != std::string::npos) {
    s.erase(0, p + 2);
    for (int i = 0; i < 2; ++i) {
      const auto q = s.find('/');
      s.erase(0, q == std::string::npos ? s.size() : q + 1);
    }
  }
  if (!StoreRelativePath) {
    if (const auto p = s.rfind('/'); p != std::string::npos) s.erase(0, p + 1);
  }
  return s;
}

TXLSZipFile& TXLSZipArchive::StartEntry(std::string rawName, uint16_t method) {
  if (FOpenMode != TXLSZipOpenMode::xzomWrite) RaiseZipError("ZIP file is not open");
  if (FCurrZip) RaiseZipError("There is an active zip");
  if (Find(ZipNameToString(rawName)) >= 0) RaiseZipError("Duplicate file \"" + rawName + "\" in Zip");
  const bool ascii = std::all_of(rawName.begin(), rawName.end(), [](char ch) { return (ch & 0x80) == 0; });
  if (rawName.size() > 0xFFFF) RaiseZipError("File name too long");
  TLocalFile l;
  l.LocalFileHeaderSignature = kLocalSig;
  l.VersionNeededToExtract = 20;
  l.GeneralPurposeBitFlag = ascii ? 0 : 0x800;  // bit 11: the name is UTF-8
  l.CompressionMethod = method;
  l.LastModFileTimeDate = detail::TimeToDosDateTime(std::time(nullptr));
  l.FilenameLength = static_cast<uint16_t>(rawName.size());
  const int64_t offset = FEndOfCentralDir.OffsetOfStartOfCentralDirectory;
  if (offset > UINT32_MAX) RaiseZipError("ZIP file is too large");
  std::string header;
  WriteLocal(header, l, rawName);
  FStream->SetPosition(offset);
  FStream->WriteBuffer(header.data(), header.size());
  l.CompressedDataPos = offset + static_cast<int64_t>(header.size());

  TCentralDirectoryFile c;
  c.CentralFileHeaderSignature = kCentralSig;
  c.VersionMadeBy = 20;
  c.VersionNeededToExtract = 20;
  c.GeneralPurposeBitFlag = l.GeneralPurposeBitFlag;
  c.CompressionMethod = method;
  c.LastModFileTimeDate = l.LastModFileTimeDate;
  c.FilenameLength = l.FilenameLength;
  c.ExternalFileAttributes = 32;
  c.RelativeOffsetOfLocalHeader = static_cast<uint32_t>(offset);

  auto entry = std::make_unique<TXLSZipFile>(*this);
  entry->SetCentral(c);
  entry->FLocalFile = l;
  entry->FName = ZipNameToString(rawName);
  FItems.push_back(std::move(entry));
  FWrittenNames.push_back(std::move(rawName));
  FNameIndex.Add(FItems.back()->FName, static_cast<int>(FItems.size()) - 1);
  FCurrZip = FItems.back().get();
  FCurrStreamStart = FCurrZip->FLocalFile.CompressedDataPos;
  return *FCurrZip;
}

void TXLSZipArchive::FinishEntry(TXLSZipFile& entry, uint32_t crc, int64_t compressed, int64_t uncompressed) {
  if (compressed > UINT32_MAX || uncompressed > UINT32_MAX || FCurrStreamStart + compressed > UINT32_MAX)
    RaiseZipError("ZIP file is too large");
  TLocalFile& l = entry.FLocalFile;
  l.Crc32 = crc;
  l.CompressedSize = static_cast<uint32_t>(compressed);
  l.UncompressedSize = static_cast<uint32_t>(uncompressed);
  TCentralDirectoryFile& c = entry.FCentralDirectoryFile;
  c.Crc32 = crc;
  c.CompressedSize = l.CompressedSize;
  c.UncompressedSize = l.UncompressedSize;
  std::string header;
  WriteLocal(header, l, FWrittenNames.back());
  FStream->SetPosition(c.RelativeOffsetOfLocalHeader);
  FStream->WriteBuffer(header.data(), header.size());
  const int64_t end = FCurrStreamStart + compressed;
  FEndOfCentralDir.OffsetOfStartOfCentralDirectory = static_cast<uint32_t>(end);
  FStream->SetPosition(end);
  FCurrZip = nullptr;
}

TCompressionStream& TXLSZipArchive::CreateStream(std::u16string_view name) {
  TXLSZipFile& entry = StartEntry(NormaliseName(name), 8);
  (void)entry;
  FStream->SetPosition(FCurrStreamStart);
  FCurrCompression = std::make_unique<TCompressionStream>(TCompressionLevel::clFastest, true, *FStream);
  return *FCurrCompression;
}

void TXLSZipArchive::CloseStream(TXLSStream& stream) {
  if (!FCurrCompression || &stream != FCurrCompression.get())
    RaiseZipError("Stream is not TCompressionStream");
  FCurrCompression->Finish();
  const uint32_t crc = FCurrCompression->CRC32();
  const int64_t compressed = FCurrCompression->CompressedSize();
  const int64_t uncompressed = FCurrCompression->Size();
  FCurrCompression.reset();
  FinishEntry(*FCurrZip, crc, compressed, uncompressed);
}

void TXLSZipArchive::AddStream(std::u16string_view name, TXLSStream& source) {
  const bool empty = source.Position() >= source.Size();
  TXLSZipFile& entry = StartEntry(NormaliseName(name), empty ? 0 : 8);
  if (empty) {
    FinishEntry(entry, 0, 0, 0);
    return;
  }
  FStream->SetPosition(FCurrStreamStart);
  TCompressionStream z(TCompressionLevel::clFastest, true, *FStream);
  z.CopyFrom(source);
  z.Finish();
  FinishEntry(entry, z.CRC32(), z.CompressedSize(), z.Size());
}

void TXLSZipArchive::Close() {
  // The name index holds views of the entries' names: emptied first, so that neither an entry
  // dropped below nor a fault raised while the directory is written leaves it naming freed ones.
  FNameIndex.Clear();
  // A reader made after this never takes the window of the file read last (see WindowedPacked).
  FOpenSerial = 0;
  if (FOpenMode == TXLSZipOpenMode::xzomWrite && FStream) {
    FCurrCompression.reset();
    if (FCurrZip) {  // an entry never closed is dropped from the directory
      FItems.pop_back();
      FWrittenNames.pop_back();
      FCurrZip = nullptr;
    }
    std::string dir;
    for (size_t i = 0; i < FItems.size(); ++i)
      WriteCentral(dir, FItems[i]->FCentralDirectoryFile, FWrittenNames[i]);
    if (FItems.size() > 0xFFFF) RaiseZipError("ZIP file is too large");
    std::string end;
    Put32(end, kEndSig);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<uint32_t>(FItems.size()));
    Put16(end, static_cast<uint32_t>(FItems.size()));
    Put32(end, static_cast<uint32_t>(dir.size()));
    Put32(end, FEndOfCentralDir.OffsetOfStartOfCentralDirectory);
    Put16(end, 0);
    FStream->SetPosition(FEndOfCentralDir.OffsetOfStartOfCentralDirectory);
    FStream->WriteBuffer(dir.data(), dir.size());
    FEndOfCentralDirPos = FStream->Position();
    FStream->WriteBuffer(end.data(), end.size());
  }
  FItems.clear();
  FWrittenNames.clear();
  FCurrZip = nullptr;
  FCurrCompression.reset();
  FStream = nullptr;
  FOpenMode = TXLSZipOpenMode::xzomClosed;
  FHasBadEntries = false;
  FLeftOut.clear();
  FLeftOutCount = 0;
  FLocalHeaderNumFiles = 0;
  FScanEndsByRecord = 0;
  FEndOfCentralDirPos = -1;
}

void RaiseNoDirectory(const TXLSZipArchive& zip, std::string_view what) {
  std::string text = "File is not a valid ZIP file: no zip directory";
  if (zip.Count() == 0)
    text += " and no entry";
  else if (zip.Count() == 1)
    text += ", and the one entry found without it holds no " + std::string(what);
  else
    text +=
        ", and the " + std::to_string(zip.Count()) + " entries found without it hold no " + std::string(what);
  RaiseZipError(text, {}, zip.EndOfCentralDir().OffsetOfStartOfCentralDirectory);
}

// ---- an entry's bytes, its damage noted ---------------------------------------------------------

TXLSEntryBytes::TXLSEntryBytes(TXLSStream& entry, std::u16string_view name) : entry_(entry), name_(name) {
  SetPartNameOf(entry);
}

template <class F>
auto TXLSEntryBytes::Noting(F&& take) -> decltype(take()) {
  try {
    return take();
  } catch (const EZipDamage& e) {
    damage_ = e.what();  // names the entry in its own words
    crc_ = dynamic_cast<const EZipCrcError*>(&e) != nullptr;
    throw;
  } catch (const EZLibError& e) {
    TXLSErrorPlace place{name_.empty() ? entry_.PartName() : name_};
    place.Offset = read_;
    place.OffsetOf = TXLSOffsetOf::EntryData;
    damage_ = XLSRWException(std::string(e.what()), std::move(place)).what();
    throw;
  } catch (...) {
    readFailed_ = true;
    throw;
  }
}

size_t TXLSEntryBytes::Read(void* buffer, size_t count) {
  return Noting([&] {
    const size_t n = entry_.Read(buffer, count);
    read_ += int64_t(n);
    if (!readingOn_) handed_ += int64_t(n);
    return n;
  });
}

int64_t TXLSEntryBytes::SkipHeld(int64_t count) {
  return Noting([&] {
    const int64_t n = entry_.SkipHeld(count);
    read_ += n;
    if (!readingOn_) handed_ += n;
    return n;
  });
}

void TXLSEntryBytes::ReadOn() {
  // An entry inflated whole moves over the bytes it holds (its inflation's error and CRC-32 are
  // met by the read at their end, as after reading them); others are read on in pieces.
  char buffer[65536];
  readingOn_ = true;
  try {
    do {
      SkipHeld(std::numeric_limits<int64_t>::max());
    } while (Read(buffer, sizeof buffer) > 0);
  } catch (...) {
  }
  readingOn_ = false;
  if (Damaged()) foundReadingOn_ = true;
}

bool TXLSEntryBytes::SoundToEnd() {
  if (Damaged()) return false;
  if (readFailed_ || soundKnown_) return true;  // a failure, not damage: the reading meets it itself
  const int64_t at = read_;
  ReadOn();
  if (Damaged()) return false;
  // Back to where the reading was: the entry goes back to its first byte and forward to there,
  // data in hand by moving over it, other data begun again and read again up to there (a failure
  // of the read on or of the way back, not damage, is the frame's, met by the reading itself).
  try {
    entry_.Seek(0, TXLSSeekOrigin::soBeginning);
    entry_.Seek(at, TXLSSeekOrigin::soBeginning);
  } catch (...) {
    readFailed_ = true;
    throw;
  }
  read_ = at;
  soundKnown_ = true;
  return true;
}

namespace {

// The entry's damage itself, as its read raised it to the reader (the zip layer's damage, an
// inflater's error, or that error placed at its offset of the entry's inflated data by the
// reader), not a fault the reader met in the bytes before it.
bool IsTheDamage(const std::exception& e) {
  if (dynamic_cast<const EZipDamage*>(&e) || dynamic_cast<const EZLibError*>(&e)) return true;
  if (const auto* placed = dynamic_cast<const XLSPlacedError*>(&e))
    return placed->Place().Line < 0 && placed->Place().OffsetOf == TXLSOffsetOf::EntryData;
  if (const auto* rw = dynamic_cast<const XLSRWException*>(&e))
    return rw->Place().Line < 0 && rw->Place().OffsetOf == TXLSOffsetOf::EntryData;
  return false;
}

}  // namespace

TEntryFault FaultOfUnopened(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return TEntryFault::Frame;
  // A fault of the XML, or a value its reader refuses (a runtime error raised on the part's
  // bytes); a logic error (an index out of range) is the reader's own.
  return dynamic_cast<const std::runtime_error*>(&e) ? TEntryFault::Xml : TEntryFault::Reader;
}

TEntryFault TXLSEntryBytes::FaultOf(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return TEntryFault::Frame;
  if (readFailed_ && !Damaged()) return TEntryFault::Frame;
  const bool atFault = !IsTheDamage(e);
  // Read on to the end: damaged bytes may have made the XML or the reader fail first.
  if (!Damaged()) ReadOn();
  if (readFailed_ && !Damaged()) return TEntryFault::Frame;
  if (!Damaged()) return FaultOfUnopened(e);
  // Where the reading ended, whatever found the damage: a fault before it, or the damage the
  // reader's own read met (every byte before it handed on), or the damage met after the entry was
  // read on past the reader (SoundToEnd asked at a fault the reading went on from).
  ended_ = atFault ? TEnded::AtFault : foundReadingOn_ ? TEnded::BeforeDamage : TEnded::AtDamage;
  return TEntryFault::Damage;
}

}  // namespace xls
