// The engine's own zip archive reader and writer.
//
// Format facts (PKWARE APPNOTE): an archive is a sequence of local records (30-byte header, name,
// extra field, data), then the central directory (one 46-byte record plus name, extra field and
// comment per entry) and the 22-byte end record with an optional comment, all little-endian.
// Office packages need only stored (method 0) and deflated (method 8) entries on one disk with
// 32-bit sizes and offsets and 16-bit entry counts.
//
// Reading: the end record is searched backwards from the end of the stream; the central
// directory gives the entries and the local header of each is read for the data position. An archive
// without an end record, or with a damaged directory, is rebuilt by scanning local headers from offset 0.
// Every size, count and offset read from the archive is unsigned and checked against the stream's size before
// use, and an entry's output is capped (kZipStreamedEntryLimit) and stops at the entry's declared size
// whatever the deflate data would still produce.
//
// Design: the archive stream is shared by all entries; every entry reader remembers its own
// position in it and puts the stream back there before it reads, so entry streams never depend
// on one another's reading order. When the archive's bytes can be read by offset (a byte source:
// bytes in memory, or an open file read on demand, see xlsstream.h), a deflated entry is inflated
// from them directly through the faster inflater (see xlszlib.h), which reads a file's packed
// bytes in bounded pieces: a small entry whole in one call at its first read, a large one by a
// second thread that runs ahead of the reader in bounded chunks (kZipAheadChunk bytes,
// kZipAheadChunks of them at most), so that reading a sheet costs the longer of inflating and
// parsing it, not their sum, and a large file never lies in memory whole. Every road delivers the
// same bytes and raises the same errors; a file that shrank while read gives its shorter bytes,
// so its entries fail their CRC-32 check, never with a fault.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/smallpool.h"
#include "xls/base/xlsexception.h"
#include "xls/base/xlshashindex.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszlib.h"

namespace xls {

// An entry whose data is damaged (the engine's exception, with the entry named): its own type, so
// that a reader can tell damaged data from the other failures of the zip layer.
class EZipDamage : public XLSRWException {
 public:
  using XLSRWException::XLSRWException;
};
// Its data does not match its CRC-32: every byte was there.
class EZipCrcError : public EZipDamage {
 public:
  using EZipDamage::EZipDamage;
};
// Its data ends before its declared size (deflate data cut, a file cut short): the bytes after
// the end are lost.
class EZipDataEndsEarly : public EZipDamage {
 public:
  using EZipDamage::EZipDamage;
};

// What a fault met while a part's bytes were read was, by the one rule every reader that keeps
// what a part gave before a fault follows (TXLSEntryBytes::FaultOf):
// - Frame: a read that failed without damage (the file, an entry past the size limit) or memory;
//   the load's own failure, never the part's.
// - Damage: the entry's bytes are damaged (deflate data that stops, data that ends before its
//   size, a CRC-32 that does not match), met at the fault or reading on past it: the damage is
//   named, whatever the XML or the reader made of the damaged bytes first.
// - Xml: the part's XML cannot be read past a fault (XpgIsXmlFault: not well-formed, cut), or its
//   reader refuses a value in it (a runtime error other than those above), its bytes sound.
// - Reader: the reader's own (an index out of range, a logic fault: any error that is not a
//   runtime error), its bytes sound: not the file's damage.
enum class TEntryFault { Frame, Damage, Xml, Reader };

// A zip entry's stream (a package part's) that notes where the entry turns out damaged, so that
// a reader that keeps what a part held before a fault tells by FaultOf which fault it met (a reader
// that drops the part, by PartFaultText below).
// Errors pass through unchanged.
class TXLSEntryBytes : public TXLSStream {
 public:
  // `name` names the entry in the text of its damage (the entry stream's part name when empty);
  // the errors of reading the XML name the entry stream's part name, as they would unwrapped.
  explicit TXLSEntryBytes(TXLSStream& entry, std::u16string_view name = {});
  size_t Read(void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return entry_.Seek(offset, origin); }
  int64_t Size() override { return entry_.Size(); }
  // The bytes moved over count as read; a failure is noted as a read's is.
  int64_t SkipHeld(int64_t count) override;
  // The one rule for a fault `e` met while these bytes were read (call it from the handler of
  // `e`): a fault of the frame is told as such; otherwise, unless the damage was met already,
  // the entry is read on to its end (its CRC-32 is checked there), so that damaged bytes that
  // made the XML or the reader fail first show as the entry's damage; then an XML fault, then
  // the reader's own. It notes where the reading ended: at the damage its own read met (every
  // byte before it handed to the reader), or at `e` before the damage, whatever found the
  // damage first (the reader's read ahead, SoundToEnd, or this reading on).
  TEntryFault FaultOf(const std::exception& e);
  // Reads the entry on to its end (its CRC-32 is checked there) and, when no damage showed, goes
  // back to where it was: false when the entry is damaged, found now or before. The damage found
  // now is the entry's as FaultOf tells it. A recovering reading asks it at its first fault, a
  // sheet's reader at a cell whose place was taken before. The answer is the entry's, given once:
  // asked again, the entry is not read again. An entry inflated whole is answered by its
  // inflation (its error, its CRC-32): the position moves to the end and back (SkipHeld), no byte
  // copied; an entry inflated ahead or streamed is read on and then begun again up to where it
  // was, so it is inflated once more.
  bool SoundToEnd() override;
  // FaultOf for a reader that keeps what came before a fault: a fault of the frame and the
  // reader's own are thrown again (call it only from the handler of `e`); Damage or Xml returned.
  TEntryFault KeepBeforeFault(const std::exception& e) {
    const TEntryFault fault = FaultOf(e);
    if (fault == TEntryFault::Frame || fault == TEntryFault::Reader) throw;
    return fault;
  }
  // The entry's damage met, in the zip layer's words placed at the byte offset of its inflated
  // data where it was met ("ZLib decompress error (word/document.xml, byte offset 1578 of the
  // entry's inflated data)"; a CRC-32 mismatch and data that ends early name the entry
  // themselves); empty when none was met.
  const std::string& Damage() const { return damage_; }
  bool Damaged() const { return !damage_.empty(); }
  // The damage is a CRC-32 that does not match: every byte was there.
  bool CrcOnly() const { return crc_; }
  // Where the reading of damaged bytes ended, as FaultOf noted it: at a fault (of the XML, or one
  // the reader raised) before the end of the bytes, those after it unread; at the damage the
  // reader's own read met, every byte before it read; or before the damage, at bytes the entry
  // was read on past to find it (the reader handed none of them).
  enum class TEnded { NotYet, AtFault, AtDamage, BeforeDamage };
  TEnded Ended() const { return ended_; }
  // Every byte of the entry reached the reader and was read: the damage is a CRC-32 that does not
  // match, met by the reader's own read at the end of the data, and the reading ended there. What
  // the reader made of the bytes is all there is; nothing is lost.
  bool ReadWhole() const { return crc_ && ended_ == TEnded::AtDamage; }
  // A read failed otherwise (the file, an entry past the size limit): a fault of the frame.
  bool ReadFailed() const { return readFailed_; }
  // The bytes read before the end or the failure.
  int64_t BytesRead() const { return read_; }
  // The bytes the reader's own reads took (those read on past it to find the damage not counted).
  int64_t BytesHanded() const { return handed_; }

 private:
  // Reads on to the end of the entry, the bytes it holds in hand moved over; a failure is noted
  // (its damage, or readFailed_), not raised.
  void ReadOn();
  // Calls `take` (a read of the entry), noting its failure: the entry's damage, or a failed read.
  template <class F>
  auto Noting(F&& take) -> decltype(take());

  TXLSStream& entry_;
  std::u16string name_;  // as given; the entry's part name when empty
  int64_t read_ = 0;
  int64_t handed_ = 0;
  std::string damage_;
  bool crc_ = false;
  bool readFailed_ = false;
  bool readingOn_ = false;       // the entry is read on past the reader (ReadOn)
  bool foundReadingOn_ = false;  // the damage was met so, not by the reader's own read
  bool soundKnown_ = false;      // SoundToEnd found the bytes to the end sound
  TEnded ended_ = TEnded::NotYet;
};

// FaultOf for a fault met before a part's bytes were opened (no entry to read on): memory is the
// frame's, a runtime error the part's (as a fault of its XML), any other the reader's own.
TEntryFault FaultOfUnopened(const std::exception& e);

// The one text of the fault `e` that ended a reader's reading of a part, for the warning that drops
// it or tells what was kept (call it from the handler of `e`): the entry's damage when the part's
// bytes (`part`, once the part was opened) find it (TXLSEntryBytes::FaultOf), else e's own. A fault
// of the frame (memory, the file) and the reader's own (a logic error) are thrown again: never told as
// a part's loss.
inline std::string PartFaultText(TXLSEntryBytes* part, const std::exception& e) {
  const TEntryFault fault = part ? part->FaultOf(e) : FaultOfUnopened(e);
  if (fault == TEntryFault::Frame || fault == TEntryFault::Reader) throw;
  return fault == TEntryFault::Damage ? part->Damage() : std::string(e.what());
}
inline std::string PartFaultText(std::optional<TXLSEntryBytes>& part, const std::exception& e) {
  return PartFaultText(part ? &*part : nullptr, e);
}

// The words a reader tells a part's reading in (DamageTold and the rest) are those of
// xlspartfault.h.

struct TEndOfCentralDir {
  uint32_t EndOfCentralDirSignature = 0;
  uint16_t NumberOfThisDisk = 0;
  uint16_t NumberOfTheDiskWithTheStart = 0;
  uint16_t TotalNumberOfEntriesOnThisDisk = 0;
  uint16_t TotalNumberOfEntries = 0;
  uint32_t SizeOfTheCentralDirectory = 0;
  uint32_t OffsetOfStartOfCentralDirectory = 0;
  uint16_t ZipfileCommentLength = 0;
};

// The numbers of a directory record; its name, extra field and comment are taken where the record
// is read (the name kept once, as the entry's Name), not held with it.
struct TCentralDirectoryFile {
  uint32_t CentralFileHeaderSignature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeededToExtract = 0;
  uint16_t GeneralPurposeBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint32_t LastModFileTimeDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FilenameLength = 0;
  uint16_t ExtraFieldLength = 0;
  uint16_t FileCommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalFileAttributes = 0;
  uint32_t ExternalFileAttributes = 0;
  uint32_t RelativeOffsetOfLocalHeader = 0;
};

// The numbers of a local header (its name and extra field are taken where it is read).
struct TLocalFile {
  uint32_t LocalFileHeaderSignature = 0;
  uint16_t VersionNeededToExtract = 0;
  uint16_t GeneralPurposeBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint32_t LastModFileTimeDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FilenameLength = 0;
  uint16_t ExtraFieldLength = 0;
  int64_t CompressedDataPos = 0;  // where the entry's data starts in the archive stream
  bool Crc32Known = true;         // false for a rebuilt entry whose data descriptor is missing
};

enum class TXLSZipOpenMode { xzomClosed, xzomRead, xzomWrite };

// How an entry reader inflates a deflated entry: Whole (igzip, one call, into a buffer of the
// declared size), Ahead (igzip on a second thread, in chunks), Streamed (zlib in the reader's
// thread, the compressed bytes taken from the archive stream piece by piece). Auto: for an
// archive with a byte source (or held in memory), Whole up to kZipWholeInflateLimit bytes and
// Ahead above it; Streamed otherwise. Whole and Ahead need the byte source and fall back to
// Streamed without it, and for an entry whose packed bytes run past its end (a file cut short).
enum class TZipInflateRoad { Auto, Whole, Ahead, Streamed };
// Largest entry Auto inflates whole into memory at its first read.
inline constexpr int64_t kZipWholeInflateLimit = int64_t{1} << 20;
// The inflate-ahead thread's chunks: their size and how many it may fill before the reader
// takes them (one buffer of 1.5 MB, kept for the next large entry when given back).
// Once the ring is full the thread sleeps until the reader has emptied all but
// kZipAheadResume of them, so it is woken once for several chunks, not for every one.
inline constexpr size_t kZipAheadChunk = size_t{256} << 10;
inline constexpr size_t kZipAheadChunks = 6;
inline constexpr size_t kZipAheadResume = 2;
enum class TZipCompressionType { ctNormal, ctMaximum, ctFast, ctSuperFast, ctUnknown };

class TXLSZipArchive;
namespace detail {
struct TZipNameIndexProbe;
}  // namespace detail

// The work of finding entries by name that a caller may count (tests bound it with it): names
// looked up, and the stored names those look-ups compared.
struct TZipNameWork {
  uint64_t Lookups = 0;
  uint64_t Compared = 0;
};

// Entry names looked up without regard to ASCII letter case; the first entry of a name wins. A
// name not found as stored is found in an entry whose name has backslashes where it has slashes.
// The index holds no copy of a name: it keeps views of the names the caller stores (each entry's
// own), which must stay in place until Clear, and the seeded table of their hashes
// (xls/base/xlshashindex.h), so that an archive cannot choose names that crowd into a run of places.
class TXLSZipNameIndex {
 public:
  void Clear();
  // `name` stays where it is (the caller's) until Clear.
  void Add(std::u16string_view name, int index);
  // Room for `names` names in all.
  void Reserve(size_t names) { FNames.reserve(names); }
  // The index of the name, or -1.
  int Find(std::u16string_view name) const;
  // The length of the longest name stored, in code units.
  size_t Longest() const { return FLongest; }
  // The work of the look-ups that follow is added to `work` (nullptr: counted nowhere). Clear
  // keeps it.
  void CountWork(TZipNameWork* work) { FWork = work; }

 private:
  friend struct detail::TZipNameIndexProbe;
  struct TName {
    const char16_t* Units;
    uint32_t Size;
    int32_t Index;  // the caller's
  };
  // The position in FNames of the name in `table` (hashed with `slashed`: backslashes read as
  // slashes), or -1; `compared` counts the names compared.
  int32_t Look(TXLSHashIndex& table, std::u16string_view name, bool slashed, uint64_t& compared) const;
  void Enter(TXLSHashIndex& table, int32_t name, bool slashed);
  std::vector<TName> FNames;
  // Positions in FNames: of every name, and of the names stored with backslashes, read as slashes.
  // Each draws its seed again at every Clear.
  mutable TXLSHashIndex FTable, FSlashed;
  // The longest name stored: a longer one is no entry's, told without a copy of it (a package
  // may name parts by targets of kilobytes).
  size_t FLongest = 0;
  TZipNameWork* FWork = nullptr;  // where a caller counts the look-ups, if anywhere
};

// An entry's uncompressed data as a stream, the part both back-ends share: output ends at the
// declared size, an entry declared larger than kZipStreamedEntryLimit is refused at the first
// read, an entry of an unsupported method raises "ZIP file is not open" at the first read.
// Seeking: to the beginning restarts (data inflated whole is delivered again from its buffer),
// forward reads and discards (data inflated whole is moved over, SkipHeld), backward raises
// "Invalid stream operation".
// Data is always delivered in order from its first byte, so its CRC-32 is kept as it goes: when
// the data has been read to its declared size and the CRC-32 differs from the archive's, the read
// raises "ZIP entry \"%s\" is damaged (CRC-32 mismatch)" (EZipCrcError); when it ends before its
// declared size (deflate data cut, a file cut short) with a CRC-32 that differs, "ZIP entry \"%s\"
// is damaged (its data ends after %d of its %d bytes)" (EZipDataEndsEarly); every later read
// raises the same, so that no reader takes damaged bytes for the part.
// The entry's name, which its errors tell, is the owner's (the archive's entry, a stored entry):
// it must outlive the stream, as the archive's stream does.
class TXLSZipEntryStream : public TXLSStream {
 public:
  size_t Read(void* buffer, size_t count) final;
  size_t Write(const void*, size_t) override;  // raises "Not implemented, write"
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) final;
  int64_t Size() override { return FLimit; }
  int64_t SkipHeld(int64_t count) final;
  // The entry's own stream cannot tell its bytes sound without reading on: false (TXLSEntryBytes
  // reads on and answers).
  bool SoundToEnd() override { return false; }

 protected:
  // `crc`: the CRC-32 the archive gives for the data; none when the archive does not know it.
  TXLSZipEntryStream(bool supported, int64_t limit, std::u16string_view name,
                     std::optional<uint32_t> crc = std::nullopt);
  // The next bytes of the data (at most `count`, which never goes past the declared size).
  virtual size_t ReadData(void* buffer, size_t count) = 0;
  // Goes back to the first byte of the data.
  virtual void RestartData() = 0;
  // Goes back to the first byte of the data without reading it again when the data is in hand
  // (inflated whole); false: it is not, RestartData must begin it again.
  virtual bool RewindData() { return false; }
  // Moves the data up to `count` bytes on without handing them out when the data is in hand
  // (inflated whole): the bytes moved over, 0 at its end; none when it is not in hand.
  virtual std::optional<size_t> SkipData(size_t /*count*/) { return std::nullopt; }
  // The CRC-32 of the data delivered so far when the reader keeps it itself (its inflater
  // computes it in the same pass); none when this stream is to compute it.
  virtual std::optional<uint32_t> DataCrc() const { return std::nullopt; }
  // True when DataCrc answers.
  virtual bool KeepsCrc() const { return false; }
  // The CRC-32 mismatch; met before the declared size, the data that ends early.
  [[noreturn]] void RaiseCrcError() const;

 private:
  [[noreturn]] void RaiseDamage() const;

  void CheckCrc();
  // At the declared size, a CRC-32 that does not match fails the next read.
  void NoteEnd();

  bool FSupported;
  int64_t FLimit;  // bytes this entry delivers at most
  std::u16string_view FName;
  int64_t FPos = 0;  // bytes delivered so far
  std::optional<uint32_t> FExpectedCrc;
  uint32_t FCrc = 0;  // of the bytes delivered so far
  bool FCrcFailed = false;
  bool FEndedEarly = false;  // the data ended before its declared size
};

namespace detail {
class TInflateAhead;
}

// The own reader's entry data: stored bytes, or raw inflate of the deflated bytes.
class TXLSZipEntryReader : public TXLSZipEntryStream {
 public:
  TXLSZipEntryReader(TXLSStream& archive, int64_t dataPos, uint16_t method, int64_t compressedSize,
                     int64_t uncompressedSize, std::u16string_view name,
                     std::optional<uint32_t> crc = std::nullopt, TZipInflateRoad road = TZipInflateRoad::Auto,
                     uint64_t archiveOpen = 0);
  ~TXLSZipEntryReader() override;

 protected:
  size_t ReadData(void* buffer, size_t count) override;
  void RestartData() override;
  bool RewindData() override;
  std::optional<size_t> SkipData(size_t count) override;
  std::optional<uint32_t> DataCrc() const override;
  bool KeepsCrc() const override { return FMethod == 8; }

 private:
  // The road a deflated entry takes, Auto resolved against the archive stream, and the source
  // its packed bytes are read from by offset (for Whole and Ahead).
  TZipInflateRoad ChooseRoad(std::optional<kws::ByteSource>& source) const;
  void InflateWholeFrom(const kws::ByteSource& source);
  // Begins the deflate data on its road.
  void Start();

  TXLSStream& FArchive;
  // The open of the archive this entry is read from (TXLSZipArchive::OpenSerial), which lets a
  // small entry of a file take its packed bytes from the thread's window of that file; 0: none.
  uint64_t FArchiveOpen;
  int64_t FDataPos;
  uint16_t FMethod;
  int64_t FCompressedSize;
  int64_t FUncompressedSize;
  TZipInflateRoad FRoad;
  int64_t FRawPos = 0;  // stored entries: bytes taken so far
  bool FStarted = false;
  std::unique_ptr<TDecompressionStream> FDStream;
  // Whole: the inflated data, its size and CRC-32, and how much of it was delivered.
  bool FIsWhole = false;
  kws::PageBuffer FWhole;
  TInflateResult FWholeResult;
  size_t FWholePos = 0;
  std::unique_ptr<detail::TInflateAhead> FAhead;
};

// An entry as the archive stores it: its packed bytes with what is needed to unpack them, kept
// apart from the archive so that a part can be held unread and unpacked later, when it is used.
struct TXLSZipStoredEntry {
  std::u16string Name;
  uint16_t Method = 0;
  std::string Packed;
  int64_t UncompressedSize = 0;
  std::optional<uint32_t> Crc;
};

// One entry of an archive; as a stream it reads the entry's uncompressed data once opened.
class TXLSZipFile : public TXLSStream, public kws::PooledObject {
 public:
  explicit TXLSZipFile(TXLSZipArchive& parent) : FParent(parent) {}
  ~TXLSZipFile() override;

  void OpenRead();
  void Close();
  bool IsOpen() const { return FDStream != nullptr; }
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void*, size_t) override;  // raises "Not implemented, write"
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  int64_t Size() override;
  int64_t SkipHeld(int64_t count) override;
  bool SoundToEnd() override { return false; }  // as the entry's reader: read it through TXLSEntryBytes
  // Copies the whole uncompressed entry to `dest`.
  void _SaveToStream(TXLSStream& dest);

  const std::u16string& Name() const { return FName; }
  int64_t CompressedSize() const;
  int64_t UncompressedSize() const;
  std::time_t Date() const { return FDate; }
  bool IsEncrypted() const { return FIsEncrypted; }
  bool IsFolder() const { return FIsFolder; }
  TZipCompressionType CompressionType() const { return FCompressionType; }
  const TCentralDirectoryFile& CentralDirectoryFile() const { return FCentralDirectoryFile; }
  const TLocalFile& LocalFile() const { return FLocalFile; }
  // Whether the entry's data runs past the end of the archive (a file cut short inside it): its
  // sizes reach beyond the last byte, or its data descriptor, which follows the data, is not there.
  bool CutShort() const;

  // A new reader over this entry's data, independent of the entry's own reading state.
  std::unique_ptr<TXLSZipEntryReader> NewReader() const;
  // The entry's packed bytes (bounded by the archive) and how to unpack them.
  TXLSZipStoredEntry Stored() const;

 private:
  friend class TXLSZipArchive;
  void SetCentral(TCentralDirectoryFile central);

  TXLSZipArchive& FParent;
  std::time_t FDate = 0;
  bool FIsEncrypted = false;
  bool FIsFolder = false;
  TZipCompressionType FCompressionType = TZipCompressionType::ctUnknown;
  TCentralDirectoryFile FCentralDirectoryFile;
  TLocalFile FLocalFile;
  std::u16string FName;
  std::unique_ptr<TXLSZipEntryReader> FDStream;
};

// The stream OpenStream hands out: reads one entry, independently of other open entries.
class TXLSOwnerStream : public TXLSStream {
 public:
  explicit TXLSOwnerStream(const TXLSZipFile& entry);
  size_t Read(void* buffer, size_t count) override { return FReader->Read(buffer, count); }
  size_t Write(const void* buffer, size_t count) override { return FReader->Write(buffer, count); }
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override { return FReader->Seek(offset, origin); }
  int64_t Size() override { return FReader->Size(); }
  int64_t SkipHeld(int64_t count) override { return FReader->SkipHeld(count); }
  bool SoundToEnd() override { return FReader->SoundToEnd(); }

 private:
  std::unique_ptr<TXLSZipEntryReader> FReader;
};

// The work of opening an archive without its directory that a caller may count (tests bound it
// with them): the inflaters the scan of local headers ran to end entries whose sizes follow their
// data, and the packed bytes those read from a file (windows of its bytes included).
struct TZipScanWork {
  uint64_t Inflates = 0;
  uint64_t PackedRead = 0;
};

// Most bytes the scan of an archive without its directory inflates in all to find where the
// entries whose sizes follow their data end (the most one entry may hold): a sound archive's
// parts, which the load reads anyway, stay far below it; past it the scan finds each such entry's
// end by the record after it (as for damaged data), unchecked.
inline constexpr int64_t kZipScanInflateBudget = int64_t{1} << 30;

// An archive open for reading or writing over a stream it does not own.
class TXLSZipArchive {
 public:
  TXLSZipArchive();
  ~TXLSZipArchive();
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  // Opens `stream` for reading; the work of its scan, when it takes one, is added to `work`.
  void OpenRead(TXLSStream& stream, TZipScanWork* work = nullptr);
  // A number of this open, taken by no other open of any archive in the process (0 when closed).
  uint64_t OpenSerial() const { return FOpenSerial; }
  void OpenWrite(TXLSStream& stream);
  void Close();

  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSZipFile& Items(int index) { return *FItems.at(static_cast<size_t>(index)); }
  // Index of the first entry whose name equals `name` without regard to ASCII letter case; -1.
  int Find(std::u16string_view name) const;
  // The length of the longest entry name, in code units: no longer name is found.
  size_t LongestName() const { return FNameIndex.Longest(); }
  // The work of the look-ups by name that follow is added to `work` (nullptr: counted nowhere).
  void CountNameWork(TZipNameWork* work) { FNameIndex.CountWork(work); }

  // Writing. CreateStream starts an entry and returns the stream its data is written to; the
  // stream stays the archive's until CloseStream.
  TCompressionStream& CreateStream(std::u16string_view name);
  void CloseStream(TXLSStream& stream);
  void AddStream(std::u16string_view name, TXLSStream& source);

  TXLSZipOpenMode OpenMode() const { return FOpenMode; }
  bool HasBadEntries() const { return FHasBadEntries; }
  // Whether the archive opened for reading had its directory (an end record was found, and its
  // records agree with the entries' local headers); without one, or with one damaged, its entries
  // were found by scanning the local headers from the start.
  bool HasDirectory() const { return FEndOfCentralDirPos >= 0; }
  // An entry the directory names whose local header lies past the end of the file: the archive
  // opens with the others, and keeps its name and why it was left out ("Unknown zip file
  // (xl/styles.xml, byte offset 9000 of the archive)", the offset its record gives), for the
  // first kLeftOutKept of them; LeftOutCount() counts them all (a directory may name 65,535
  // entries of names of kilobytes, all past the end).
  struct TLeftOut {
    std::u16string Name;
    std::string Why;
  };
  static constexpr size_t kLeftOutKept = 100;
  const std::vector<TLeftOut>& LeftOut() const { return FLeftOut; }
  size_t LeftOutCount() const { return FLeftOutCount; }
  int LocalHeaderNumFiles() const { return FLocalHeaderNumFiles; }
  // The entries whose sizes follow their data that the scan found the end of by the record after
  // them, not by inflating, its budget (ScanInflateBudget) spent; 0 for a sound archive.
  int ScanEndsByRecord() const { return FScanEndsByRecord; }
  // What a load tells of that, as content lost: empty when the scan inflated every such entry.
  std::string ScanBudgetNote() const;
  // What the scan of the next OpenRead may inflate in all.
  int64_t ScanInflateBudget = kZipScanInflateBudget;
  int64_t EndOfCentralDirPos() const { return FEndOfCentralDirPos; }
  const TEndOfCentralDir& EndOfCentralDir() const { return FEndOfCentralDir; }
  TXLSStream* Stream() const { return FStream; }
  // How the entry readers of this archive inflate.
  TZipInflateRoad InflateRoad = TZipInflateRoad::Auto;
  bool StoreFolders = true;
  bool StoreRelativePath = true;

 private:
  bool FindEndOfCentralDir(int64_t size);
  // Reads the directory's records; `record` follows the archive offset of the record being read,
  // the place of a fault.
  void ReadCentralDirectory(int64_t size, int64_t& record);
  // Reads the local header of an entry the directory gives; false where the two disagree (a
  // directory record damaged: not a directory record, or sizes its data does not have).
  bool ReadLocalHeader(TXLSZipFile& entry, int64_t size);
  void LeaveOutPastTheEnd(int64_t size);
  void ScanLocalHeaders(int64_t size, TZipScanWork& work);
  bool InflateToEnd(int64_t pos, int64_t size, int64_t& produced, int64_t& used, TZipScanWork& work);
  int64_t FScanRoom = 0;  // what the scan may still inflate
  int FScanEndsByRecord = 0;
  bool HoldsSignature(int64_t pos, int64_t size);
  int64_t NextRecord(int64_t from, int64_t size);
  void DamagedDescriptorEntry(TLocalFile& l, int64_t end, int64_t size);
  size_t FillScanWindow(int64_t pos, int64_t need, int64_t size, uint64_t want, const char* shortError);
  const unsigned char* ScanBytes(int64_t pos, size_t n, int64_t size, uint64_t want, const char* shortError);
  std::span<const unsigned char> ScanFrom(int64_t pos, int64_t need, int64_t size);
  std::string NormaliseName(std::u16string_view name) const;
  TXLSZipFile& StartEntry(std::string rawName, uint16_t method);
  // Makes an entry of the records read, its name `rawName` as stored (ZipNameToString).
  void AddReadEntry(const TCentralDirectoryFile& central, std::string_view rawName);
  void FinishEntry(TXLSZipFile& entry, uint32_t crc, int64_t compressed, int64_t uncompressed);

  std::vector<std::unique_ptr<TXLSZipFile>> FItems;
  // Writing: the entries' names as stored, for the directory written at Close.
  std::vector<std::string> FWrittenNames;
  TXLSZipNameIndex FNameIndex;
  TXLSZipOpenMode FOpenMode = TXLSZipOpenMode::xzomClosed;
  TXLSStream* FStream = nullptr;
  uint64_t FOpenSerial = 0;
  std::string FComment;
  int64_t FEndOfCentralDirPos = -1;
  TEndOfCentralDir FEndOfCentralDir;
  bool FHasBadEntries = false;
  std::vector<TLeftOut> FLeftOut;
  size_t FLeftOutCount = 0;
  int FLocalHeaderNumFiles = 0;
  TXLSZipFile* FCurrZip = nullptr;
  std::unique_ptr<TCompressionStream> FCurrCompression;
  int64_t FCurrStreamStart = 0;
};

// Raised by a reader that lacks `what` in an archive opened without its directory (a file cut
// short, or bytes that only begin like an archive), in place of "not found", which would hide why:
// "File is not a valid ZIP file: no zip directory, and the 3 entries found without it hold no
// WHAT" ("... no zip directory and no entry" when the scan found none), placed at the byte offset
// of the archive where the scan for entries stopped.
[[noreturn]] void RaiseNoDirectory(const TXLSZipArchive& zip, std::string_view what);

// A stream over the unpacked data of a stored entry, with the checks of an entry read from its
// archive (size cap, declared size, CRC-32). The entry must outlive the stream.
std::unique_ptr<TXLSStream> OpenStoredEntry(const TXLSZipStoredEntry& entry);

// Decodes an entry name: UTF-8 when it is well formed (or flagged as UTF-8), Latin-1 otherwise.
std::u16string ZipNameToString(std::string_view raw);

namespace detail {
// The MS-DOS date (high word) and time (low word) of a zip record as a calendar time in UTC;
// 0 for an invalid date.
std::time_t DosDateTimeToTime(uint32_t dosDateTime);
uint32_t TimeToDosDateTime(std::time_t t);
}  // namespace detail

}  // namespace xls
