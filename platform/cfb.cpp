#include "platform/cfb.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "platform/detail/cfbprobe.h"
#include "platform/escape.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"

namespace kws {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kHeaderDifatCount = 109;
constexpr uint32_t kMiniShift = 6;
constexpr uint32_t kMiniCutoff = 4096;
constexpr uint32_t kDirEntrySize = 128;
// Files larger than this are refused: the image is held in memory.
// Nesting of sub-storages followed by a copy.
constexpr int kMaxCopyDepth = 64;

enum : uint8_t { kTypeUnused = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

char16_t FoldName(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  return c;
}

// The count of FAT sectors read that a test lends (detail/cfbprobe.h); nullptr otherwise.
thread_local uint64_t* fatSectorsRead = nullptr;

// A bit per table entry: marks the ids a chain has passed, to find loops.
class Visited {
 public:
  explicit Visited(size_t n) : bits_((n + 63) / 64, 0) {}
  // Marks `i`; false when it was marked already.
  bool Mark(uint32_t i) {
    uint64_t& w = bits_[i / 64];
    const uint64_t m = uint64_t(1) << (i % 64);
    if (w & m) return false;
    w |= m;
    return true;
  }

 private:
  std::vector<uint64_t> bits_;
};

std::string PlaceText(CfbError::At at, uint64_t position) {
  const std::string n = std::to_string(position);
  switch (at) {
    case CfbError::At::Sector:
      return "sector " + n;
    case CfbError::At::MiniSector:
      return "mini sector " + n;
    case CfbError::At::DirectoryEntry:
      return "directory entry " + n;
    case CfbError::At::FileOffset:
      return "byte offset " + n + " of the file";
    case CfbError::At::StreamOffset:
      return "byte offset " + n + " of the stream";
    case CfbError::At::Nothing:
      break;
  }
  return {};
}

std::string ErrorText(const std::string& why, CfbError::At at, uint64_t position) {
  std::string text = "compound file: " + why;
  if (at != CfbError::At::Nothing) text += " (" + PlaceText(at, position) + ")";
  return text;
}

}  // namespace

CfbError::CfbError(std::string why, At at, uint64_t position)
    : std::runtime_error(ErrorText(why, at, position)), why_(std::move(why)), at_(at), position_(position) {}

std::string CfbError::Place() const { return PlaceText(at_, position_); }

namespace detail {

// A parsed directory entry. Its name lies in the image's name blocks; a storage's (and the root's)
// name and class id also in the image's storage list (`storage`), where CfbStorage lends them.
struct CfbDirEntry {
  std::u16string_view name;
  uint32_t left = kNoStream;
  uint32_t right = kNoStream;
  uint32_t child = kNoStream;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
  uint32_t stateBits = 0;
  uint32_t storage = 0;  // in CfbImage::storages, for a storage or the root
  uint8_t type = kTypeUnused;
};

// The parsed entries in blocks that never move, so that a directory of many entries is never
// copied as it grows, and the names of the entries in blocks of their own.
class CfbEntryBlocks {
 public:
  // Blocks no larger than a directory of `entries` needs (a small file's reading takes little heap).
  explicit CfbEntryBlocks(size_t entries = 0) {
    while (shift_ < kMostShift && (size_t(1) << shift_) < entries) ++shift_;
    nameBlock_ = std::min<size_t>(32768, size_t(32) << shift_);
  }
  size_t size() const { return size_; }
  const CfbDirEntry& operator[](size_t i) const { return blocks_[i >> shift_][i & Mask()]; }
  void push_back(const CfbDirEntry& e) {
    if ((size_ & Mask()) == 0) blocks_.push_back(std::make_unique<CfbDirEntry[]>(Mask() + 1));
    blocks_.back()[size_ & Mask()] = e;
    ++size_;
  }
  // A copy of `name` (at most 31 units) that lives as long as the blocks.
  std::u16string_view KeepName(const char16_t* name, size_t n) {
    if (names_.empty() || namesUsed_ + n > nameBlock_) {
      names_.push_back(std::make_unique<char16_t[]>(nameBlock_));
      namesUsed_ = 0;
    }
    char16_t* at = names_.back().get() + namesUsed_;
    std::copy(name, name + n, at);
    namesUsed_ += n;
    return {at, n};
  }

 private:
  size_t Mask() const { return (size_t(1) << shift_) - 1; }
  static constexpr uint32_t kMostShift = 12;
  uint32_t shift_ = 4;
  size_t nameBlock_ = 512;
  std::vector<std::unique_ptr<CfbDirEntry[]>> blocks_;
  size_t size_ = 0;
  std::vector<std::unique_ptr<char16_t[]>> names_;
  size_t namesUsed_ = 0;
};

// A storage's (or the root's) own name and class id, lent by CfbStorage.
struct CfbStorageInfo {
  std::u16string name;
  CfbClsid clsid{};
};

// The parsed file: where its bytes are, FAT, mini FAT, the mini stream's sector offsets
// and the directory.
class CfbImage {
 public:
  explicit CfbImage(std::vector<uint8_t> bytes);
  // Over bytes the caller keeps alive and unchanged for the image's lifetime.
  explicit CfbImage(std::span<const uint8_t> borrowed);
  // Over a source whose file (or bytes) the caller keeps open for the image's lifetime.
  explicit CfbImage(const ByteSource& source);

  // The fault of the mini stream, raised by a stream that lies in it.
  void CheckMini(bool mini, uint64_t size) const {
    if (mini && size > 0 && miniFault) throw *miniFault;
  }
  // Copies `n` bytes at `offset` of the file (inside the size at open). Raises CfbError when
  // the file holds fewer by now (it was shortened while read) or cannot be read.
  void ReadBytes(uint64_t offset, uint8_t* out, size_t n) const;
  // Copies the first `n` bytes of the chain of whole sectors at image offsets `units`.
  void ReadSectors(const std::vector<uint64_t>& units, uint8_t* out, uint64_t n) const;
  // Copies `n` bytes of a stream's unit at image offset `offset`: of the file, or of the mini
  // stream's copy when the mini stream was read out of a file.
  void ReadUnit(bool mini, uint64_t offset, uint8_t* out, size_t n) const {
    if (mini && miniOwned) {
      std::memcpy(out, miniData.data() + offset, n);
    } else if (source.inMemory()) {
      std::memcpy(out, bytes.data() + offset, n);
    } else {
      ReadBytes(offset, out, n);
    }
  }
  // The bytes of a unit where they lie in memory: nullptr for a unit of a file read on demand.
  const uint8_t* UnitInMemory(bool mini, uint64_t offset) const {
    if (mini && miniOwned) return miniData.data() + offset;
    return source.inMemory() ? bytes.data() + offset : nullptr;
  }

  // Follows a chain from `start` through the FAT (or the mini FAT) for at most
  // `maxBytes` bytes and returns the image offsets of its sectors together with
  // the readable byte count. Stops early at ENDOFCHAIN or at the end of the
  // file; raises CfbError on a loop, an id out of range or a free/reserved id
  // inside the chain. `maxBytes` of UINT64_MAX follows the chain to its end.
  // With `collect` false the chain is checked and measured, its units not kept.
  struct Chain {
    std::vector<uint64_t> units;
    uint64_t bytes = 0;
  };
  // `what` names the chain's owner in errors ("the directory", "stream \"Workbook\""); `at` and
  // `position` tell where its start is written (a header field or a directory entry), the place
  // of a bad start.
  struct ChainOf {
    std::string what;
    CfbError::At at;
    uint64_t position;
  };
  // With `cut` given, a fault past the chain's first unit ends the chain there instead of being
  // raised: the units before it are kept and the fault stored in `cut`.
  Chain Follow(uint32_t start, uint64_t maxBytes, bool mini, const ChainOf& of, bool collect = true,
               std::optional<CfbError>* cut = nullptr) const;
  // The chain of the stream of directory entry `id`.
  // A stream's name in messages: escaped as the drivers escape text ("\\x05SummaryInformation").
  ChainOf StreamChain(uint32_t id) const {
    return {"stream \"" + EscapedUtf8(Utf16ToUtf8(Entry(id).name)) + "\"", CfbError::At::DirectoryEntry, id};
  }
  void Parse();

  std::vector<uint8_t> owned;
  std::span<const uint8_t> bytes;  // the owned bytes or the borrowed ones; empty for a file
  ByteSource source{std::span<const uint8_t>()};
  uint64_t size = 0;  // of the file at open
  // The mini stream read out of a file once (the units of mini streams are offsets in it).
  std::vector<uint8_t> miniData;
  bool miniOwned = false;
  int major = 3;
  uint32_t shift = 9;
  uint32_t sectorSize = 512;
  uint32_t fileSectors = 0;  // sectors that start inside the file
  std::vector<uint32_t> fat;
  std::vector<uint32_t> miniFat;
  std::vector<uint64_t> miniUnits;    // image offset of each mini sector
  std::optional<CfbError> miniFault;  // why the mini FAT or the mini stream could not be read
  uint64_t miniStreamSize = 0;
  // The directory entries by id (`dirCount` of them, the whole entries of the directory's chain):
  // `slot` gives each id's place. An entry in use (a storage, a stream, the root) is parsed into
  // `entries`; any other is of use only for its sibling links, which a walk of a damaged tree may
  // pass through: their pair is kept in `siblings` (the slot marked kSiblingsOnly), or, where both
  // are 0 (a hole of a sparse file) or both free, the entry shares the first or second blank entry.
  // A directory of a million unused entries so costs four bytes each, or twelve, not a parsed entry
  // (its name, links, a storage's name and class id).
  static constexpr uint32_t kBlankEntries = 2;
  static constexpr uint32_t kSiblingsOnly = 0x80000000u;
  // Only for an entry in use (Type() a storage, a stream or the root).
  const CfbDirEntry& Entry(uint32_t id) const { return entries[slot[id]]; }
  uint8_t Type(uint32_t id) const {
    return slot[id] & kSiblingsOnly ? uint8_t(kTypeUnused) : entries[slot[id]].type;
  }
  uint32_t Left(uint32_t id) const {
    return slot[id] & kSiblingsOnly ? siblings[slot[id] & ~kSiblingsOnly][0] : entries[slot[id]].left;
  }
  uint32_t Right(uint32_t id) const {
    return slot[id] & kSiblingsOnly ? siblings[slot[id] & ~kSiblingsOnly][1] : entries[slot[id]].right;
  }
  uint32_t dirCount = 0;
  std::vector<uint32_t> slot;
  CfbEntryBlocks entries;
  std::vector<std::array<uint32_t, 2>> siblings;  // left and right of the entries not in use
  std::vector<CfbStorageInfo> storages;
  // Why the directory's chain ends before its end, when it does: the entries of the sectors
  // before the fault are read, the others are not.
  std::optional<CfbError> dirFault;
  // The last sector of the directory's chain, and how many entries a directory could hold in the
  // sectors the file holds: a link past the directory below that count may name an entry of a
  // sector cut off where the chain ends (ENDOFCHAIN written early), one above it cannot.
  uint32_t dirLast = 0;
  uint64_t dirReach = 0;

  // The children of a storage: in the order of its sibling tree, and by name (CfbNameLess,
  // the tree order kept among equal names). Made on first use and kept, so that opening
  // elements by name costs a search, not a walk.
  struct Children {
    std::vector<uint32_t> order;
    std::vector<uint32_t> byName;
    // The ids out of range the tree names, each left out: no entry holds them, and the entries of
    // the tree listed through the others are kept. The first is kept with the place that names it,
    // the others only counted (a damaged directory may name hundreds of thousands).
    std::optional<CfbError> leftOut;
    size_t leftOutCount = 0;
    // Whether a link left out names an id the file could hold past the end of the directory's
    // chain (a chain ended early reads as whole).
    bool pastChainEnd = false;
  };
  // Raises CfbError when the storage's tree is broken: an entry met twice (a loop, or an entry
  // listed under two storages); every later call raises it again.
  const Children& ChildrenOf(uint32_t storage) const;

  // A stream the root's tree does not reach where the directory's chain is cut and the root's
  // tree names an entry past the cut: the first entry read of that name that is a stream, that
  // no storage the walk reaches lists, and that hangs under no other storage as far as the
  // entries read tell (the entry that names it through its siblings' links up to a child link,
  // where that entry was read). Nothing when there is none. Kept to be told (`found`).
  std::optional<uint32_t> FindCut(std::u16string_view name) const;
  // The streams FindCut found, by entry, in the order found.
  std::vector<uint32_t> Found() const {
    std::lock_guard lock(listMutex_);
    return found_;
  }

 private:
  Children ListChildren(uint32_t storage) const;
  // ChildrenOf with listMutex_ held.
  const Children& ChildrenLocked(uint32_t storage) const;
  // For each entry, the storage whose tree holds it as far as the entries read tell: the entry
  // that names it as a child, through the entries that name it as a sibling; kNoStream where
  // that chain leaves the entries read (or loops). Made on FindCut's first use.
  mutable std::vector<uint32_t> parentOf_;
  mutable std::vector<uint32_t> found_;
  struct Listed {
    Children children;
    std::optional<CfbError> error;  // why the tree could not be walked
  };
  mutable std::mutex listMutex_;
  // A storage's listing (by its place in `storages`), and the storage that lists each parsed entry
  // (by its slot). A blank entry has no links to follow: it is listed by no one, however often it
  // is named.
  mutable std::vector<std::unique_ptr<Listed>> listed_;
  mutable std::vector<uint32_t> owner_;
  mutable std::vector<uint32_t> siblingsOwner_;  // as owner_, by the place in `siblings`
  // The storage that lists entry `id` (kNoStream: none yet); nullptr for a blank entry.
  uint32_t* OwnerOf(uint32_t id) const {
    const uint32_t at = slot[id];
    if (at & kSiblingsOnly) return &siblingsOwner_[at & ~kSiblingsOnly];
    return at >= kBlankEntries ? &owner_[at] : nullptr;
  }

  void ReadFat(const uint8_t* header);
  void ReadMiniStream(const uint8_t* header);
};

CfbImage::Chain CfbImage::Follow(uint32_t start, uint64_t maxBytes, bool mini, const ChainOf& of,
                                 bool collect, std::optional<CfbError>* cut) const {
  Chain chain;
  if (maxBytes == 0) return chain;
  const std::vector<uint32_t>& table = mini ? miniFat : fat;
  const uint64_t unitSize = mini ? (uint64_t(1) << kMiniShift) : sectorSize;
  const size_t unitCount = mini ? miniUnits.size() : fileSectors;
  // A chain of known length is listed without regrowing its list; the file's sector count bounds
  // whatever length a directory entry claims.
  if (collect && maxBytes != UINT64_MAX)
    chain.units.reserve(
        size_t(std::min<uint64_t>(maxBytes / unitSize + 1, std::min(unitCount, table.size()))));
  Visited visited(table.size());
  // The fault of a link lies in the table entry of the unit before it, or where the chain starts.
  const CfbError::At unitAt = mini ? CfbError::At::MiniSector : CfbError::At::Sector;
  const char* unitName = mini ? "mini sector" : "sector";
  bool first = true;
  uint32_t previous = 0;
  uint32_t id = start;
  while (chain.bytes < maxBytes) {
    if (id == kEndOfChain) break;
    if (id > kMaxRegSect || id >= unitCount || id >= table.size()) {
      const std::string why =
          std::string(unitName) + " id " + std::to_string(id) + " out of range in the chain of " + of.what;
      if (first) throw CfbError(why, of.at, of.position);
      if (!cut) throw CfbError(why, unitAt, previous);
      cut->emplace(why, unitAt, previous);
      break;
    }
    if (!visited.Mark(id)) {
      CfbError loop("loop in the chain of " + of.what + " back to " + unitName + " " + std::to_string(id),
                    unitAt, previous);
      if (!cut) throw loop;
      cut->emplace(std::move(loop));
      break;
    }
    first = false;
    previous = id;
    uint64_t offset;
    uint64_t avail;
    if (mini) {
      offset = miniUnits[id];
      avail = std::min<uint64_t>(unitSize, miniStreamSize - uint64_t(id) * unitSize);
    } else {
      offset = (uint64_t(id) + 1) << shift;
      avail = std::min<uint64_t>(unitSize, size - offset);
    }
    if (collect) chain.units.push_back(offset);
    chain.bytes += avail;
    if (avail < unitSize) break;  // the file (or the mini stream) ends inside this sector
    id = table[id];
  }
  chain.bytes = std::min(chain.bytes, maxBytes);
  return chain;
}

void CfbImage::ReadFat(const uint8_t* header) {
  const uint32_t fatCount = Get32(header + 0x2C);
  uint32_t difat = Get32(header + 0x44);
  const uint32_t perSector = sectorSize / 4;
  // Every FAT sector lies in the file, so a larger count is a lie.
  if (fatCount > fileSectors)
    throw CfbError("FAT sector count " + std::to_string(fatCount) + " out of range", CfbError::At::FileOffset,
                   0x2C);
  // The FAT is as large as the sectors the file holds need: the FAT sectors a larger count claims
  // past them describe sectors no chain can reach, so they are neither listed nor read (a sparse
  // file claiming a FAT sector for each of its sectors made a FAT of 128 entries for each).
  const uint32_t needed = std::min<uint32_t>(fatCount, (fileSectors + perSector - 1) / perSector);
  std::vector<uint32_t> fatSectors;
  std::vector<uint64_t> listedAt;  // the file offset where each FAT sector's id is written
  fatSectors.reserve(needed);
  listedAt.reserve(needed);
  for (uint32_t i = 0; i < kHeaderDifatCount && fatSectors.size() < needed; ++i) {
    fatSectors.push_back(Get32(header + 0x4C + 4 * i));
    listedAt.push_back(0x4C + 4 * uint64_t(i));
  }
  // The DIFAT chain is followed as far as the FAT sectors needed: its loop check costs what it
  // visits, not a bit per sector of the file (a sparse file is large for nothing), and is an
  // ordered set, so that no hash of ids the file chooses lets them crowd (an unordered set, which
  // this was, hashes a number to itself).
  std::set<uint32_t> seen;
  std::vector<uint8_t> sector(sectorSize);
  // Where the next DIFAT sector's id is written: the header, then the last entry of each.
  uint64_t link = 0x44;
  while (fatSectors.size() < needed) {
    if (difat == kEndOfChain || difat == kFreeSect)
      throw CfbError("DIFAT chain shorter than the FAT", CfbError::At::FileOffset, link);
    if (difat >= fileSectors)
      throw CfbError("sector id " + std::to_string(difat) + " out of range in the DIFAT",
                     CfbError::At::FileOffset, link);
    if (!seen.insert(difat).second)
      throw CfbError("loop in the DIFAT back to sector " + std::to_string(difat), CfbError::At::FileOffset,
                     link);
    const uint64_t off = (uint64_t(difat) + 1) << shift;
    if (off + sectorSize > size) throw CfbError("DIFAT sector cut short", CfbError::At::Sector, difat);
    ReadBytes(off, sector.data(), sectorSize);
    const uint8_t* p = sector.data();
    for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < needed; ++i) {
      fatSectors.push_back(Get32(p + 4 * i));
      listedAt.push_back(off + 4 * uint64_t(i));
    }
    difat = Get32(p + 4 * (perSector - 1));
    link = off + 4 * uint64_t(perSector - 1);
  }
  for (size_t k = 0; k < fatSectors.size(); ++k)
    if (fatSectors[k] >= fileSectors)
      throw CfbError("FAT sector id " + std::to_string(fatSectors[k]) + " out of range",
                     CfbError::At::FileOffset, listedAt[k]);
  // Each FAT sector is read once: one listed twice would give two parts of the FAT the same
  // entries, so that every chain through the later part runs where the earlier part says. The
  // listing of the first repeat is told.
  {
    std::vector<uint32_t> order(fatSectors.size());
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return fatSectors[a] != fatSectors[b] ? fatSectors[a] < fatSectors[b] : a < b;
    });
    size_t repeat = SIZE_MAX;
    for (size_t i = 1; i < order.size(); ++i)
      if (fatSectors[order[i]] == fatSectors[order[i - 1]]) repeat = std::min<size_t>(repeat, order[i]);
    if (repeat != SIZE_MAX)
      throw CfbError("FAT sector id " + std::to_string(fatSectors[repeat]) + " listed twice",
                     CfbError::At::FileOffset, listedAt[repeat]);
  }
  // Entries past the file's sectors name nothing a chain may reach: the table stops at them.
  fat.assign(std::min<size_t>(size_t(needed) * perSector, fileSectors), kFreeSect);
  // FAT sectors that follow one another in the file are read in one go.
  std::vector<uint8_t> run;
  for (size_t k = 0; k < fatSectors.size();) {
    size_t last = k;
    while (last + 1 < fatSectors.size() && fatSectors[last + 1] == fatSectors[last] + 1 && last - k < 255)
      ++last;
    const uint64_t off = (uint64_t(fatSectors[k]) + 1) << shift;
    const uint64_t avail = std::min<uint64_t>(uint64_t(last - k + 1) * sectorSize, size - off);
    run.resize(size_t(avail));
    ReadBytes(off, run.data(), run.size());
    if (fatSectorsRead) *fatSectorsRead += last - k + 1;
    for (size_t i = 0; i < (last - k + 1) * perSector && k * perSector + i < fat.size(); ++i)
      fat[k * perSector + i] = (4 * uint64_t(i) + 4 <= avail) ? Get32(run.data() + 4 * i) : kFreeSect;
    k = last + 1;
  }
}

void CfbImage::ReadSectors(const std::vector<uint64_t>& units, uint8_t* out, uint64_t n) const {
  // Sectors that follow one another in the file are read in one go.
  for (size_t k = 0; n > 0 && k < units.size();) {
    size_t last = k;
    while (last + 1 < units.size() && units[last + 1] == units[last] + sectorSize &&
           (uint64_t(last - k + 1) << shift) < n)
      ++last;
    const uint64_t take = std::min<uint64_t>(uint64_t(last - k + 1) << shift, n);
    ReadBytes(units[k], out, size_t(take));
    out += take;
    n -= take;
    k = last + 1;
  }
}

void CfbImage::ReadBytes(uint64_t offset, uint8_t* out, size_t n) const {
  const int64_t got = source.ReadAt(out, n, offset);
  if (got < 0) throw CfbError("cannot be read", CfbError::At::FileOffset, offset);
  if (uint64_t(got) < n)
    throw CfbError("file cut short while read", CfbError::At::FileOffset, offset + uint64_t(got));
}

CfbImage::CfbImage(std::vector<uint8_t> data) : owned(std::move(data)) {
  bytes = owned;
  source = ByteSource(bytes);
  Parse();
}

CfbImage::CfbImage(std::span<const uint8_t> borrowed) : bytes(borrowed), source(borrowed) { Parse(); }

CfbImage::CfbImage(const ByteSource& from) : bytes(from.memory()), source(from) { Parse(); }

void CfbImage::Parse() {
  size = source.size();
  uint8_t header[512];
  if (size < 512 || source.ReadAt(header, sizeof header, 0) != int64_t(sizeof header) ||
      !IsCompoundData(header))
    throw CfbError("not a compound file");
  if (size > kCompoundFileMaxSize) throw CfbError("file too large");
  const uint8_t* h = header;
  major = Get16(h + 0x1A);
  const uint16_t sectorShift = Get16(h + 0x1E);
  if (Get16(h + 0x1C) != 0xFFFE) throw CfbError("wrong byte order mark", CfbError::At::FileOffset, 0x1C);
  if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)))
    throw CfbError("unknown version or sector size", CfbError::At::FileOffset, 0x1A);
  if (Get16(h + 0x20) != kMiniShift)
    throw CfbError("unknown mini sector size", CfbError::At::FileOffset, 0x20);
  if (Get32(h + 0x38) != kMiniCutoff)
    throw CfbError("unknown mini stream cutoff", CfbError::At::FileOffset, 0x38);
  shift = sectorShift;
  sectorSize = uint32_t(1) << shift;
  if (size <= sectorSize) throw CfbError("no sectors");
  fileSectors = uint32_t((size - sectorSize + sectorSize - 1) >> shift);

  ReadFat(h);

  // Directory: a chain of sectors to its end, 128 bytes an entry. A chain broken past its first
  // sector (a loop, an id out of range) is read as far as it goes: the entries before the fault
  // keep their ids, and a link to an entry past them is left out as a link out of range is.
  const Chain dirChain = Follow(Get32(h + 0x30), UINT64_MAX, false,
                                {"the directory", CfbError::At::FileOffset, 0x30}, true, &dirFault);
  // The whole entries of the chain (only the file's last sector can be cut short), read where they
  // lie or, from a file, a run of sectors that follow one another at a time: a directory of many
  // entries is never copied whole into fresh memory.
  const uint64_t entryCount = dirChain.bytes / kDirEntrySize;
  if (entryCount >= kNoStream) throw CfbError("directory too large", CfbError::At::FileOffset, 0x30);
  dirCount = uint32_t(entryCount);
  if (!dirChain.units.empty()) dirLast = uint32_t((dirChain.units.back() >> shift) - 1);
  dirReach = uint64_t(fileSectors) * (sectorSize / kDirEntrySize);
  slot.resize(dirCount);
  entries = CfbEntryBlocks(size_t(dirCount) + kBlankEntries);
  CfbDirEntry zeroLinks;  // the blank entries: links 0, links free
  zeroLinks.left = zeroLinks.right = zeroLinks.child = 0;
  entries.push_back(zeroLinks);
  entries.push_back(CfbDirEntry());
  storages.emplace_back();
  const uint32_t perSector = sectorSize / kDirEntrySize;
  constexpr size_t kRunSectors = 128;
  const size_t sectors = size_t((entryCount + perSector - 1) / perSector);
  std::vector<uint8_t> run(source.inMemory() ? 0 : std::min(kRunSectors, sectors) * sectorSize);
  for (size_t k = 0; uint64_t(k) * perSector < entryCount;) {
    size_t last = k;
    while (last + 1 < sectors && last + 1 - k < kRunSectors &&
           dirChain.units[last + 1] == dirChain.units[last] + sectorSize)
      ++last;
    const uint64_t firstEntry = uint64_t(k) * perSector;
    const uint64_t n = std::min<uint64_t>(uint64_t(last - k + 1) * perSector, entryCount - firstEntry);
    const uint8_t* at = bytes.data() + dirChain.units[k];
    if (!source.inMemory()) {
      ReadBytes(dirChain.units[k], run.data(), size_t(n * kDirEntrySize));
      at = run.data();
    }
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* e = at + i * kDirEntrySize;
      const uint32_t id = uint32_t(firstEntry + i);
      const uint32_t left = Get32(e + 0x44), right = Get32(e + 0x48), child = Get32(e + 0x4C);
      if (e[0x42] != kTypeStorage && e[0x42] != kTypeStream && e[0x42] != kTypeRoot) {
        // Not in use: its child is never followed, its name never looked at.
        if (left == right && (left == 0 || left == kNoStream)) {
          slot[id] = left == 0 ? 0 : 1;
        } else {
          slot[id] = kSiblingsOnly | uint32_t(siblings.size());
          siblings.push_back({left, right});
        }
        continue;
      }
      CfbDirEntry entry;
      entry.type = e[0x42];
      const uint16_t nameBytes = std::min<uint16_t>(Get16(e + 0x40), 64);
      char16_t name[32];
      size_t length = 0;
      for (size_t b = 0; b + 1 < nameBytes; b += 2) {
        const char16_t c = char16_t(Get16(e + b));
        if (c == 0) break;
        name[length++] = c;
      }
      entry.name = entries.KeepName(name, length);
      entry.left = left;
      entry.right = right;
      entry.child = child;
      if (entry.type != kTypeStream) {
        entry.storage = uint32_t(storages.size());
        CfbStorageInfo& info = storages.emplace_back();
        info.name = entry.name;
        std::memcpy(info.clsid.data(), e + 0x50, 16);
      }
      entry.stateBits = Get32(e + 0x60);
      entry.start = Get32(e + 0x74);
      entry.size = Get32(e + 0x78);
      // Version 3 files keep only 32 bits; writers have left garbage in the
      // high half.
      if (major == 4) entry.size |= uint64_t(Get32(e + 0x7C)) << 32;
      slot[id] = uint32_t(entries.size());
      entries.push_back(entry);
    }
    k = last + 1;
  }
  if (dirCount == 0 || Type(0) != kTypeRoot) throw CfbError("no root entry", CfbError::At::DirectoryEntry, 0);

  // Mini FAT, then the mini stream (the root entry's stream) cut into 64-byte
  // mini sectors. They hold only the streams shorter than the cutoff: when either is damaged
  // (a chain out of the file, a loop), the other streams stay readable, and a short stream
  // raises the fault when it is opened.
  try {
    ReadMiniStream(h);
  } catch (const CfbError& e) {
    miniFault = e;
    miniFat.clear();
    miniUnits.clear();
    miniData.clear();
    miniOwned = false;
    miniStreamSize = 0;
  }
}

void CfbImage::ReadMiniStream(const uint8_t* h) {
  const Chain miniFatChain =
      Follow(Get32(h + 0x3C), UINT64_MAX, false, {"the mini FAT", CfbError::At::FileOffset, 0x3C});
  std::vector<uint8_t> table(size_t(miniFatChain.bytes));
  ReadSectors(miniFatChain.units, table.data(), table.size());
  miniFat.reserve(table.size() / 4);
  for (size_t i = 0; i + 4 <= table.size(); i += 4) miniFat.push_back(Get32(table.data() + i));
  const Chain root =
      Follow(Entry(0).start, Entry(0).size, false, {"the mini stream", CfbError::At::DirectoryEntry, 0});
  miniStreamSize = root.bytes;
  const uint64_t miniCount = (miniStreamSize + 63) >> kMiniShift;
  miniUnits.reserve(miniCount);
  if (!source.inMemory()) {
    // Out of a file the mini stream is read once: its small streams are then read from memory.
    miniOwned = true;
    miniData.resize(size_t(miniStreamSize));
    ReadSectors(root.units, miniData.data(), miniStreamSize);
    for (uint64_t m = 0; m < miniCount; ++m) miniUnits.push_back(m << kMiniShift);
    return;
  }
  for (uint64_t m = 0; m < miniCount; ++m) {
    const uint64_t pos = m << kMiniShift;
    miniUnits.push_back(root.units[pos >> shift] + (pos & (sectorSize - 1)));
  }
}

// Walks the sibling tree iteratively (left, node, right) with an explicit stack. An entry is
// listed once in the whole file: `owner_` tells which storage listed it, so a loop, or a tree
// that reaches into another storage's, ends the walk with an error instead of running on. An id
// past the directory (one changed byte of an unused link makes one) names no entry: it is left
// out and kept in `leftOut`, and the walk goes on, so that the elements the rest of the tree
// holds stay readable.
CfbImage::Children CfbImage::ListChildren(uint32_t storage) const {
  Children c;
  std::vector<uint32_t> stack;
  uint32_t from = storage;  // the entry that names `node`: the place of a bad id
  uint32_t node = Entry(storage).child;
  while (node != kNoStream || !stack.empty()) {
    while (node != kNoStream) {
      if (node >= dirCount) {
        // An id the file could hold past a chain that ends where it should not (ENDOFCHAIN) is
        // told as past that end, as one past a chain's fault is.
        const bool pastEnd = !dirFault && node < dirReach;
        if (c.leftOutCount++ == 0) {
          std::string why = "directory id " + std::to_string(node) + " out of range";
          if (dirFault)
            why += ": the directory is read up to the fault of its chain, " + dirFault->Why() + " at " +
                   dirFault->Place();
          else if (pastEnd)
            why += ": the directory's chain ends before it, at sector " + std::to_string(dirLast);
          c.leftOut.emplace(std::move(why), CfbError::At::DirectoryEntry, from);
        }
        c.pastChainEnd = c.pastChainEnd || pastEnd;
        node = kNoStream;
        break;
      }
      if (uint32_t* owner = OwnerOf(node)) {
        if (*owner != kNoStream)
          throw CfbError("loop in the directory back to entry " + std::to_string(node),
                         CfbError::At::DirectoryEntry, from);
        *owner = storage;
      }
      stack.push_back(node);
      from = node;
      node = Left(node);
    }
    if (stack.empty()) break;  // the storage's own child id left out
    const uint32_t current = stack.back();
    stack.pop_back();
    const uint8_t type = Type(current);
    if (type == kTypeStorage || type == kTypeStream) c.order.push_back(current);
    from = current;
    node = Right(current);
  }
  c.byName = c.order;
  std::stable_sort(c.byName.begin(), c.byName.end(),
                   [this](uint32_t a, uint32_t b) { return CfbNameLess(Entry(a).name, Entry(b).name); });
  return c;
}

const CfbImage::Children& CfbImage::ChildrenOf(uint32_t storage) const {
  std::lock_guard lock(listMutex_);
  return ChildrenLocked(storage);
}

const CfbImage::Children& CfbImage::ChildrenLocked(uint32_t storage) const {
  if (listed_.empty()) {
    listed_.resize(storages.size());
    owner_.assign(entries.size(), kNoStream);
    siblingsOwner_.assign(siblings.size(), kNoStream);
    owner_[slot[0]] = 0;  // the root is nobody's child
  }
  auto& listed = listed_[Entry(storage).storage];
  if (!listed) {
    listed = std::make_unique<Listed>();
    try {
      listed->children = ListChildren(storage);
    } catch (const CfbError& e) {
      listed->error = e;
    }
  }
  if (listed->error) throw *listed->error;
  return listed->children;
}

std::optional<uint32_t> CfbImage::FindCut(std::u16string_view name) const {
  std::lock_guard lock(listMutex_);
  try {
    // The root's tree is whole, or cut by a link out of range of a whole chain.
    const Children& root = ChildrenLocked(0);
    if (root.leftOutCount == 0 || !(dirFault || root.pastChainEnd)) return std::nullopt;
  } catch (const CfbError&) {
    return std::nullopt;
  }
  if (parentOf_.empty()) {
    // Every storage the walk reaches lists its children (owner_), so that what they hold is
    // never taken for the root's; a storage whose tree is broken lists none.
    std::vector<uint32_t> storages{0};
    for (size_t k = 0; k < storages.size(); ++k) {
      try {
        for (const uint32_t id : ChildrenLocked(storages[k]).order)
          if (Entry(id).type == kTypeStorage) storages.push_back(id);
      } catch (const CfbError&) {
      }
    }
    // Who names each entry: `namer` and whether through a child link.
    constexpr uint32_t kChild = 0x80000000u;
    std::vector<uint32_t> namer(dirCount, kNoStream);
    for (uint32_t id = 0; id < dirCount; ++id) {
      if (Type(id) == kTypeUnused) continue;
      const CfbDirEntry& e = Entry(id);
      for (const uint32_t link : {e.left, e.right})
        if (link < dirCount && namer[link] == kNoStream) namer[link] = id;
      if (e.child < dirCount && namer[e.child] == kNoStream) namer[e.child] = id | kChild;
    }
    // Each entry's storage, resolved once along the chain of namers (a path's entries all get
    // its answer); a chain that comes back to itself ends unknown.
    constexpr uint32_t kUnresolved = 0xFFFFFFFE, kOnPath = 0xFFFFFFFD;
    parentOf_.assign(dirCount, kUnresolved);
    std::vector<uint32_t> path;
    for (uint32_t id = 0; id < dirCount; ++id) {
      uint32_t x = id, answer = kNoStream;
      while (true) {
        if (parentOf_[x] != kUnresolved) {
          answer = parentOf_[x] == kOnPath ? kNoStream : parentOf_[x];
          break;
        }
        const uint32_t n = namer[x];
        if (n == kNoStream) break;
        if (n & kChild) {
          answer = n & ~kChild;
          break;
        }
        parentOf_[x] = kOnPath;
        path.push_back(x);
        x = n;
      }
      if (parentOf_[x] == kUnresolved) parentOf_[x] = answer;
      for (const uint32_t p : path) parentOf_[p] = answer;
      path.clear();
    }
  }
  for (uint32_t id = 1; id < dirCount; ++id) {
    if (Type(id) != kTypeStream) continue;
    const CfbDirEntry& e = Entry(id);
    if (*OwnerOf(id) != kNoStream || !CfbNamesEqual(e.name, name)) continue;
    if (parentOf_[id] != kNoStream && parentOf_[id] != 0) continue;  // another storage's
    if (std::find(found_.begin(), found_.end(), id) == found_.end()) found_.push_back(id);
    return id;
  }
  return std::nullopt;
}

}  // namespace detail

// ---- names
// -------------------------------------------------------------------------------------

bool CfbNameLess(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = FoldName(a[i]), y = FoldName(b[i]);
    if (x != y) return x < y;
  }
  return false;
}

bool CfbNamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldName(a[i]) != FoldName(b[i])) return false;
  return true;
}

std::string CfbLeftOutText(const CfbError* first, size_t count) {
  if (!first) return {};
  std::string text = std::string("elements behind a directory link out of range not read: ") + first->what();
  if (count > 1) text += " (and " + std::to_string(count - 1) + " more links out of range)";
  return text;
}

std::string CfbLeftOutText(const CfbStorage& storage) {
  std::string text = CfbLeftOutText(storage.LeftOut(), storage.LeftOutCount());
  const auto found = storage.FoundAmongEntries();
  for (size_t i = 0; i < found.size(); ++i)
    text += std::string(i == 0 ? "; found by name among the entries read: " : ", ") + "stream \"" +
            EscapedUtf8(Utf16ToUtf8(found[i].first)) + "\" (directory entry " +
            std::to_string(found[i].second) + ")";
  return text;
}

// ---- opening
// -----------------------------------------------------------------------------------

bool IsCompoundData(std::span<const uint8_t> bytes) {
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

bool IsCompoundFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint8_t head[8];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  return IsCompoundData(head);
}

CfbStorage OpenCompoundFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) throw CfbError("cannot open " + file.string());
  const std::streamoff size = in.tellg();
  if (size < 0) throw CfbError("cannot read " + file.string());
  if (uint64_t(size) > kCompoundFileMaxSize) throw CfbError("file too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw CfbError("cannot read " + file.string());
  return OpenCompoundData(std::move(bytes));
}

CfbStorage OpenCompoundData(std::vector<uint8_t> bytes) {
  return CfbStorage(std::make_shared<const detail::CfbImage>(std::move(bytes)), 0);
}

CfbStorage OpenCompoundView(std::span<const uint8_t> bytes) {
  return CfbStorage(std::make_shared<const detail::CfbImage>(bytes), 0);
}

CfbStorage OpenCompoundSource(const ByteSource& source) {
  return CfbStorage(std::make_shared<const detail::CfbImage>(source), 0);
}

// ---- storage
// -----------------------------------------------------------------------------------

std::optional<uint32_t> CfbStorage::FindChild(std::u16string_view name, CfbElementType type) const {
  const detail::CfbImage& image = *image_;
  const auto& byName = image.ChildrenOf(entry_).byName;
  auto it = std::lower_bound(byName.begin(), byName.end(), name, [&](uint32_t id, std::u16string_view n) {
    return CfbNameLess(image.Entry(id).name, n);
  });
  for (; it != byName.end() && CfbNamesEqual(image.Entry(*it).name, name); ++it)
    if (image.Entry(*it).type == uint8_t(type)) return *it;
  if (entry_ == 0 && type == CfbElementType::Stream) return image.FindCut(name);
  return std::nullopt;
}

std::optional<CfbStream> CfbStorage::OpenStream(std::u16string_view name) const {
  const auto id = FindChild(name, CfbElementType::Stream);
  if (!id) return std::nullopt;
  return StreamAt(*id);
}

std::optional<CfbStream> CfbStorage::OpenStreamUpToFault(std::u16string_view name) const {
  const auto id = FindChild(name, CfbElementType::Stream);
  if (!id) return std::nullopt;
  return StreamAt(*id, true);
}

CfbStream CfbStorage::StreamAt(uint32_t id, bool upToFault) const {
  const auto& e = image_->Entry(id);
  const bool mini = e.size < kMiniCutoff;
  image_->CheckMini(mini, e.size);
  std::optional<CfbError> cut;
  auto chain =
      image_->Follow(e.start, e.size, mini, image_->StreamChain(id), true, upToFault ? &cut : nullptr);
  CfbStream s;
  s.fault_ = std::move(cut);
  s.declared_ = e.size;
  s.image_ = image_;
  s.units_ = std::move(chain.units);
  s.unitShift_ = mini ? kMiniShift : image_->shift;
  s.mini_ = mini;
  s.size_ = chain.bytes;
  s.name_ = std::u16string(e.name);
  return s;
}

const CfbError* CfbStorage::LeftOut() const {
  const auto& leftOut = image_->ChildrenOf(entry_).leftOut;
  return leftOut ? &*leftOut : nullptr;
}

size_t CfbStorage::LeftOutCount() const { return image_->ChildrenOf(entry_).leftOutCount; }

std::vector<std::pair<std::u16string, uint32_t>> CfbStorage::FoundAmongEntries() const {
  std::vector<std::pair<std::u16string, uint32_t>> out;
  for (const uint32_t id : image_->Found()) out.emplace_back(image_->Entry(id).name, id);
  return out;
}

const CfbError* detail::TCfbProbe::DirectoryFault(const CfbStorage& storage) {
  return storage.image_->dirFault ? &*storage.image_->dirFault : nullptr;
}

detail::TCfbProbe::ParsedEntries detail::TCfbProbe::Parsed(const CfbStorage& storage) {
  const detail::CfbImage& image = *storage.image_;
  return {image.entries.size() - detail::CfbImage::kBlankEntries, image.storages.size() - 1};
}

void detail::TCfbProbe::CountFatSectorsReadIn(uint64_t* count) { fatSectorsRead = count; }

const CfbError* CfbStorage::MiniStreamFault() const {
  return image_->miniFault ? &*image_->miniFault : nullptr;
}

bool CfbStorage::HasStream(std::u16string_view name) const {
  const auto id = FindChild(name, CfbElementType::Stream);
  if (!id) return false;
  const auto& e = image_->Entry(*id);
  image_->CheckMini(e.size < kMiniCutoff, e.size);
  image_->Follow(e.start, e.size, e.size < kMiniCutoff, image_->StreamChain(*id), false);
  return true;
}

std::optional<CfbStorage> CfbStorage::OpenStorage(std::u16string_view name) const {
  const auto id = FindChild(name, CfbElementType::Storage);
  if (!id) return std::nullopt;
  return CfbStorage(image_, *id);
}

std::vector<CfbElement> CfbStorage::Elements() const {
  std::vector<CfbElement> out;
  for (uint32_t id : image_->ChildrenOf(entry_).order) {
    const auto& e = image_->Entry(id);
    out.push_back({std::u16string(e.name), CfbElementType(e.type), e.type == kTypeStream ? e.size : 0,
                   e.type == kTypeStream ? CfbClsid{} : image_->storages[e.storage].clsid, e.stateBits});
  }
  return out;
}

const std::u16string& CfbStorage::Name() const {
  return image_->storages[image_->Entry(entry_).storage].name;
}

CfbClsid CfbStorage::Clsid() const { return image_->storages[image_->Entry(entry_).storage].clsid; }

uint32_t CfbStorage::StateBits() const { return image_->Entry(entry_).stateBits; }

int CfbStorage::MajorVersion() const { return image_->major; }

CfbStorageCopy CfbStorage::CopyToMemory(std::span<const std::u16string_view> skip,
                                        CfbCopyFaults* faults) const {
  // `budget` is what may still be copied: a sound file cannot hold more stream
  // bytes than it has. `visited` spans the whole copy, so a storage reachable
  // twice is a loop, not a fan-out.
  CfbStorageCopy copy;
  copy.clsid = Clsid();
  copy.stateBits = StateBits();
  uint64_t budget = image_->size;
  Visited visited(image_->dirCount);
  visited.Mark(entry_);
  // An element that cannot be read is left out when the caller takes the faults, else raises.
  const auto leaveOut = [&](const CfbError& e) {
    if (!faults) throw e;
    if (faults->count++ == 0) faults->first = e;
  };
  // Elements past the caller's bound are left out, counted (at any depth, as the walk meets them).
  size_t copied = 0;
  const size_t bound = faults ? faults->maxElements : SIZE_MAX;
  auto copyInto = [&](auto& self, const CfbStorage& storage,
                      std::vector<std::unique_ptr<CfbStorageCopy::Element>>& out, int depth) -> void {
    if (depth > kMaxCopyDepth) throw CfbError("storages nested too deep");
    // The elements by their entries, in the tree's order, each opened by its id (no look-up by
    // name: a storage of many elements is copied in proportion to them).
    const std::vector<uint32_t>* ids = nullptr;
    try {
      ids = &image_->ChildrenOf(storage.entry_).order;
    } catch (const CfbError& e) {
      leaveOut(e);
      return;
    }
    for (const uint32_t id : *ids) {
      const detail::CfbDirEntry& e = image_->Entry(id);
      if (depth == 0 && std::any_of(skip.begin(), skip.end(),
                                    [&](std::u16string_view n) { return CfbNamesEqual(n, e.name); }))
        continue;
      if (copied++ == bound) {
        leaveOut(CfbError("more than " + std::to_string(bound) + " elements, those past them not copied",
                          CfbError::At::DirectoryEntry, id));
        continue;
      }
      if (copied > bound) {
        ++faults->count;
        continue;
      }
      auto element = std::make_unique<CfbStorageCopy::Element>();
      element->name = std::u16string(e.name);
      element->type = CfbElementType(e.type);
      element->stateBits = e.stateBits;
      if (e.type == kTypeStream) {
        std::optional<CfbStream> s;
        try {
          s = StreamAt(id);
        } catch (const CfbError& fault) {
          leaveOut(fault);
          continue;
        }
        if (s->Size() > budget) throw CfbError("copy larger than the file");
        budget -= s->Size();
        element->data = s->ReadAll();
      } else {
        element->clsid = image_->storages[e.storage].clsid;
        if (!visited.Mark(id)) {
          leaveOut(CfbError("loop in the directory back to entry " + std::to_string(id),
                            CfbError::At::DirectoryEntry, storage.entry_));
          continue;
        }
        self(self, CfbStorage(image_, id), element->children, depth + 1);
      }
      out.push_back(std::move(element));
    }
  };
  copyInto(copyInto, *this, copy.elements_, 0);
  return copy;
}

// ---- storage copy
// ------------------------------------------------------------------------------

namespace {

using ElementList = std::vector<std::unique_ptr<CfbStorageCopy::Element>>;

constexpr size_t kMaxNameLength = 31;

void CheckName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) throw CfbError("an element name has 1 to 31 characters");
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
      throw CfbError("an element name holds no / \\ : !");
}

// The names of a path; each checked.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  std::vector<std::u16string_view> names;
  size_t at = 0;
  while (true) {
    const size_t slash = path.find(u'/', at);
    names.push_back(
        path.substr(at, slash == std::u16string_view::npos ? std::u16string_view::npos : slash - at));
    CheckName(names.back());
    if (slash == std::u16string_view::npos) break;
    at = slash + 1;
  }
  return names;
}

ElementList::iterator FindIn(ElementList& list, std::u16string_view name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return CfbNamesEqual(e->name, name); });
}

}  // namespace

std::vector<std::unique_ptr<CfbStorageCopy::Element>>* CfbStorageCopy::ParentList(std::u16string_view path,
                                                                                  bool make,
                                                                                  std::u16string_view& leaf) {
  const auto names = SplitPath(path);
  ElementList* list = &elements_;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    auto it = FindIn(*list, names[i]);
    if (it != list->end() && (*it)->type == CfbElementType::Storage) {
      list = &(*it)->children;
      continue;
    }
    if (!make) return nullptr;
    auto storage = std::make_unique<Element>();
    storage->name = std::u16string(names[i]);
    storage->type = CfbElementType::Storage;
    if (it != list->end()) {
      *it = std::move(storage);  // a stream on the way gives way to the storage
    } else {
      list->push_back(std::move(storage));
      it = list->end() - 1;
    }
    list = &(*it)->children;
  }
  leaf = names.back();
  return list;
}

const CfbStorageCopy::Element* CfbStorageCopy::Find(std::u16string_view path) const {
  return const_cast<CfbStorageCopy*>(this)->Find(path);
}

CfbStorageCopy::Element* CfbStorageCopy::Find(std::u16string_view path) {
  std::u16string_view leaf;
  ElementList* list;
  try {
    list = ParentList(path, false, leaf);
  } catch (const CfbError&) {
    return nullptr;  // no element has a name that could not be stored
  }
  if (!list) return nullptr;
  const auto it = FindIn(*list, leaf);
  return it == list->end() ? nullptr : it->get();
}

bool CfbStorageCopy::Remove(std::u16string_view path) {
  std::u16string_view leaf;
  ElementList* list;
  try {
    list = ParentList(path, false, leaf);
  } catch (const CfbError&) {
    return false;
  }
  if (!list) return false;
  const auto it = FindIn(*list, leaf);
  if (it == list->end()) return false;
  list->erase(it);
  return true;
}

CfbStorageCopy::Element& CfbStorageCopy::Leaf(std::u16string_view path) {
  std::u16string_view leaf;  // every name is checked before anything changes
  ElementList& list = *ParentList(path, true, leaf);
  auto it = FindIn(list, leaf);
  if (it != list.end()) return **it;
  list.push_back(std::make_unique<Element>());
  list.back()->name = std::u16string(leaf);
  return *list.back();
}

CfbStorageCopy::Element& CfbStorageCopy::PutStream(std::u16string_view path, std::vector<uint8_t> data) {
  Element& e = Leaf(path);
  if (e.type != CfbElementType::Stream) {
    e.type = CfbElementType::Stream;
    e.children.clear();
    e.clsid = {};
  }
  e.data = std::move(data);
  return e;
}

CfbStorageCopy::Element& CfbStorageCopy::PutStorage(std::u16string_view path) {
  Element& e = Leaf(path);
  if (e.type != CfbElementType::Storage) {
    e.type = CfbElementType::Storage;
    e.data.clear();
  }
  return e;
}

CfbStorageCopy::Element& CfbStorageCopy::PutElement(std::u16string_view parent,
                                                    std::unique_ptr<Element> element) {
  if (!element) throw CfbError("no element to put");
  CheckName(element->name);
  ElementList* list = parent.empty() ? &elements_ : &PutStorage(parent).children;
  const auto it = FindIn(*list, element->name);
  if (it != list->end()) {
    *it = std::move(element);
    return **it;
  }
  list->push_back(std::move(element));
  return *list->back();
}

// ---- saving
// ------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// One directory entry of the file being written.
struct SaveEntry {
  const CfbStorageCopy::Element* element = nullptr;  // nullptr for the root
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  bool red = false;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// Hangs the sorted ids [from, to) as a balanced tree; returns its root. Nodes on the deepest
// level of a tree that is not full are red, all others black: every path down then meets the
// same number of black nodes, and no red node has a red child.
uint32_t Hang(std::vector<SaveEntry>& dir, const std::vector<uint32_t>& ids, size_t from, size_t to,
              int depth, int deepest) {
  if (from >= to) return kNoStream;
  const size_t mid = from + (to - from) / 2;
  const uint32_t id = ids[mid];
  dir[id].left = Hang(dir, ids, from, mid, depth + 1, deepest);
  dir[id].right = Hang(dir, ids, mid + 1, to, depth + 1, deepest);
  dir[id].red = depth == deepest && depth > 0;
  return id;
}

int DeepestLevel(size_t n) {
  int d = -1;
  for (size_t full = 0; full < n; full = full * 2 + 1) ++d;
  return d;
}

// Where the parts of a file being written lie: the sector size, and the count and first sector
// of the FAT, the DIFAT, the directory and the mini FAT (each a run of sectors that follow one
// another).
struct SaveGeometry {
  uint32_t sectorSize;
  uint64_t fatSectors, difatSectors, dirSectors, miniFatSectors;
  uint32_t firstFat, firstDifat, firstDir, firstMiniFat;
};

// Sector `id` of the file being written (the header takes the place of sector -1).
uint8_t* SectorAt(std::vector<uint8_t>& out, uint32_t sectorSize, uint32_t id) {
  return out.data() + (uint64_t(id) + 1) * sectorSize;
}

void RecordLayout(const SaveGeometry& g, const std::vector<std::u16string>& paths,
                  detail::CfbWriteLayout& layout) {
  const auto run = [](uint32_t first, uint64_t count) {
    std::vector<uint32_t> ids;
    for (uint64_t i = 0; i < count; ++i) ids.push_back(uint32_t(first + i));
    return ids;
  };
  layout.sectorSize = g.sectorSize;
  layout.fatSectors = run(g.firstFat, g.fatSectors);
  layout.difatSectors = run(g.firstDifat, g.difatSectors);
  layout.dirSectors = run(g.firstDir, g.dirSectors);
  layout.miniFatSectors = run(g.firstMiniFat, g.miniFatSectors);
  layout.entries.clear();
  for (size_t i = 0; i < paths.size(); ++i) layout.entries.emplace_back(paths[i], uint32_t(i));
}

// The header (version 4 pads it to a whole sector and counts its directory sectors), with the
// first FAT sector ids.
void WriteHeader(uint8_t* h, const SaveGeometry& g, int majorVersion, uint32_t shift) {
  std::memcpy(h, kSignature, 8);
  Put16(h + 0x18, 0x003E);
  Put16(h + 0x1A, uint16_t(majorVersion));
  Put16(h + 0x1C, 0xFFFE);
  Put16(h + 0x1E, uint16_t(shift));
  Put16(h + 0x20, kMiniShift);
  Put32(h + 0x28, majorVersion == 4 ? uint32_t(g.dirSectors) : 0);
  Put32(h + 0x2C, uint32_t(g.fatSectors));
  Put32(h + 0x30, g.firstDir);
  Put32(h + 0x38, kMiniCutoff);
  Put32(h + 0x3C, g.firstMiniFat);
  Put32(h + 0x40, uint32_t(g.miniFatSectors));
  Put32(h + 0x44, g.difatSectors ? g.firstDifat : kEndOfChain);
  Put32(h + 0x48, uint32_t(g.difatSectors));
  for (uint32_t i = 0; i < kHeaderDifatCount; ++i)
    Put32(h + 0x4C + 4 * i, i < g.fatSectors ? g.firstFat + i : kFreeSect);
}

// The DIFAT sectors (the FAT sector ids past the header's, then the next DIFAT sector), the FAT
// and the mini FAT.
void WriteAllocationTables(std::vector<uint8_t>& out, const SaveGeometry& g, const std::vector<uint32_t>& fat,
                           const std::vector<uint32_t>& miniFat) {
  const uint32_t kPerFat = g.sectorSize / 4;
  auto sector = [&](uint32_t id) { return SectorAt(out, g.sectorSize, id); };
  for (uint64_t d = 0; d < g.difatSectors; ++d) {
    uint8_t* p = sector(uint32_t(g.firstDifat + d));
    for (uint32_t i = 0; i + 1 < kPerFat; ++i) {
      const uint64_t k = kHeaderDifatCount + d * (kPerFat - 1) + i;
      Put32(p + 4 * i, k < g.fatSectors ? uint32_t(g.firstFat + k) : kFreeSect);
    }
    Put32(p + 4 * (kPerFat - 1), d + 1 < g.difatSectors ? uint32_t(g.firstDifat + d + 1) : kEndOfChain);
  }
  for (size_t i = 0; i < fat.size(); ++i)
    Put32(sector(uint32_t(g.firstFat + i / kPerFat)) + 4 * (i % kPerFat), fat[i]);
  for (size_t i = 0; i < miniFat.size(); ++i)
    Put32(sector(uint32_t(g.firstMiniFat + i / kPerFat)) + 4 * (i % kPerFat), miniFat[i]);
}

// The directory entries; the unused ones after the last entry have no siblings and no child.
void WriteDirectory(std::vector<uint8_t>& out, const SaveGeometry& g, const std::vector<SaveEntry>& dir,
                    const CfbStorageCopy& copy) {
  const uint32_t kPerDir = g.sectorSize / kDirEntrySize;
  for (size_t i = 0; i < g.dirSectors * kPerDir; ++i) {
    uint8_t* e =
        SectorAt(out, g.sectorSize, uint32_t(g.firstDir + i / kPerDir)) + kDirEntrySize * (i % kPerDir);
    Put32(e + 0x44, kNoStream);
    Put32(e + 0x48, kNoStream);
    Put32(e + 0x4C, kNoStream);
    if (i >= dir.size()) continue;
    const SaveEntry& s = dir[i];
    const std::u16string& name = s.element ? s.element->name : std::u16string(u"Root Entry");
    for (size_t k = 0; k < name.size(); ++k) Put16(e + 2 * k, uint16_t(name[k]));
    Put16(e + 0x40, uint16_t(2 * (name.size() + 1)));
    e[0x42] = !s.element                                   ? kTypeRoot
              : s.element->type == CfbElementType::Storage ? kTypeStorage
                                                           : kTypeStream;
    e[0x43] = s.red ? 0 : 1;
    Put32(e + 0x44, s.left);
    Put32(e + 0x48, s.right);
    Put32(e + 0x4C, s.child);
    const bool stream = s.element && s.element->type == CfbElementType::Stream;
    if (!stream) std::memcpy(e + 0x50, (s.element ? s.element->clsid : copy.clsid).data(), 16);
    Put32(e + 0x60, s.element ? s.element->stateBits : copy.stateBits);
    Put32(e + 0x74, stream || !s.element ? s.start : 0);
    Put32(e + 0x78, uint32_t(s.size));
    Put32(e + 0x7C, uint32_t(s.size >> 32));
  }
}

}  // namespace

std::vector<uint8_t> CfbStorageCopy::Save() const { return detail::WriteCompound(*this, 3, nullptr); }

std::vector<uint8_t> detail::WriteCompound(const CfbStorageCopy& copy, int majorVersion,
                                           CfbWriteLayout* layout) {
  using Element = CfbStorageCopy::Element;
  if (majorVersion != 3 && majorVersion != 4) throw CfbError("version 3 or 4");
  const uint32_t shift = majorVersion == 4 ? 12 : 9;
  const uint32_t kSector = 1u << shift;
  const uint32_t kPerFat = kSector / 4;
  const uint32_t kPerDir = kSector / kDirEntrySize;
  constexpr uint32_t kMini = 1u << kMiniShift;
  // Directory: the root first, then every storage's children in turn, each list hung as a tree.
  std::vector<SaveEntry> dir(1);
  std::vector<std::u16string> paths(1);
  struct Pending {
    uint32_t parent;
    const ElementList* list;
  };
  std::vector<Pending> todo{{0, &copy.Elements()}};
  for (size_t t = 0; t < todo.size(); ++t) {
    const Pending p = todo[t];
    std::vector<const Element*> kids;
    for (const auto& e : *p.list) kids.push_back(e.get());
    std::sort(kids.begin(), kids.end(),
              [](const Element* a, const Element* b) { return CfbNameLess(a->name, b->name); });
    for (size_t i = 1; i < kids.size(); ++i)
      if (CfbNamesEqual(kids[i - 1]->name, kids[i]->name)) throw CfbError("two elements of one name");
    std::vector<uint32_t> ids;
    for (const Element* e : kids) {
      CheckName(e->name);
      ids.push_back(uint32_t(dir.size()));
      SaveEntry entry;
      entry.element = e;
      dir.push_back(entry);
      if (layout) paths.push_back(p.parent ? paths[p.parent] + u"/" + e->name : e->name);
      if (e->type == CfbElementType::Storage) todo.push_back({ids.back(), &e->children});
    }
    dir[p.parent].child = Hang(dir, ids, 0, ids.size(), 0, DeepestLevel(ids.size()));
  }

  // Sizes: small streams go to the mini stream, the others to sectors of their own.
  uint64_t miniSectors = 0, bigSectors = 0;
  for (size_t i = 1; i < dir.size(); ++i) {
    const Element& e = *dir[i].element;
    if (e.type != CfbElementType::Stream) continue;
    if (e.data.size() > kCompoundFileMaxSize) throw CfbError("file too large");
    dir[i].size = e.data.size();
    if (e.data.size() < kMiniCutoff)
      miniSectors += (e.data.size() + kMini - 1) / kMini;
    else
      bigSectors += (e.data.size() + kSector - 1) / kSector;
  }
  const uint64_t dirSectors = (dir.size() + kPerDir - 1) / kPerDir;
  const uint64_t miniFatSectors = (miniSectors + kPerFat - 1) / kPerFat;
  const uint64_t miniStreamSectors = (miniSectors * kMini + kSector - 1) / kSector;
  const uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
  if ((dataSectors + 1) * kSector > kCompoundFileMaxSize) throw CfbError("file too large");
  // The FAT covers itself and the DIFAT too: grow both until they do.
  uint64_t fatSectors = 1, difatSectors = 0;
  while (true) {
    difatSectors =
        fatSectors > kHeaderDifatCount ? (fatSectors - kHeaderDifatCount + kPerFat - 2) / (kPerFat - 1) : 0;
    if (fatSectors * kPerFat >= dataSectors + fatSectors + difatSectors) break;
    ++fatSectors;
  }
  const uint64_t total = fatSectors + difatSectors + dataSectors;
  if ((total + 1) * kSector > kCompoundFileMaxSize) throw CfbError("file too large");

  std::vector<uint8_t> out(size_t(total + 1) * kSector, 0);
  std::vector<uint32_t> fat(size_t(fatSectors * kPerFat), kFreeSect);
  uint32_t next = 0;
  auto chain = [&](uint64_t count) {  // the next `count` sectors as one chain; its start
    if (count == 0) return kEndOfChain;
    const uint32_t first = next;
    for (uint64_t i = 0; i < count; ++i, ++next) fat[next] = (i + 1 == count) ? kEndOfChain : next + 1;
    return first;
  };
  const uint32_t firstFat = next;
  for (uint64_t i = 0; i < fatSectors; ++i) fat[next++] = kFatSect;
  const uint32_t firstDifat = next;
  for (uint64_t i = 0; i < difatSectors; ++i) fat[next++] = kDifSect;
  const uint32_t firstDir = chain(dirSectors);
  const uint32_t firstMiniFat = chain(miniFatSectors);
  const uint32_t firstMini = chain(miniStreamSectors);
  const SaveGeometry g{.sectorSize = kSector,
                       .fatSectors = fatSectors,
                       .difatSectors = difatSectors,
                       .dirSectors = dirSectors,
                       .miniFatSectors = miniFatSectors,
                       .firstFat = firstFat,
                       .firstDifat = firstDifat,
                       .firstDir = firstDir,
                       .firstMiniFat = firstMiniFat};
  auto sector = [&](uint32_t id) { return SectorAt(out, kSector, id); };
  if (layout) RecordLayout(g, paths, *layout);

  // Stream bytes: mini streams one after another in the mini stream, the others in their chains.
  std::vector<uint32_t> miniFat(size_t(miniFatSectors * kPerFat), kFreeSect);
  uint32_t nextMini = 0;
  for (size_t i = 1; i < dir.size(); ++i) {
    const Element& e = *dir[i].element;
    if (e.type != CfbElementType::Stream || e.data.empty()) continue;
    if (e.data.size() < kMiniCutoff) {
      const uint32_t count = uint32_t((e.data.size() + kMini - 1) / kMini);
      dir[i].start = nextMini;
      for (uint32_t k = 0; k < count; ++k)
        miniFat[nextMini + k] = k + 1 == count ? kEndOfChain : nextMini + k + 1;
      // The mini stream's sectors follow one another, so its bytes are one run.
      std::memcpy(sector(firstMini) + uint64_t(nextMini) * kMini, e.data.data(), e.data.size());
      nextMini += count;
    } else {
      const uint64_t count = (e.data.size() + kSector - 1) / kSector;
      dir[i].start = chain(count);
      std::memcpy(sector(dir[i].start), e.data.data(), e.data.size());
    }
  }
  dir[0].start = firstMini;
  dir[0].size = miniSectors * kMini;

  WriteHeader(out.data(), g, majorVersion, shift);
  WriteAllocationTables(out, g, fat, miniFat);
  WriteDirectory(out, g, dir, copy);
  return out;
}
// ---- stream
// ------------------------------------------------------------------------------------

size_t CfbStream::Read(void* buffer, size_t count) {
  const size_t done = ReadAt(pos_, buffer, count);
  pos_ += done;
  return done;
}

size_t CfbStream::ReadAt(uint64_t pos, void* buffer, size_t count) const {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  const uint64_t unitSize = uint64_t(1) << unitShift_;
  while (done < count && pos < size_) {
    // The units from here on that follow one another in the file are copied (read) in one go.
    const size_t first = size_t(pos >> unitShift_);
    const uint64_t within = pos & (unitSize - 1);
    const uint64_t want = std::min<uint64_t>(size_ - pos, count - done);
    size_t last = first;
    while (last + 1 < units_.size() && units_[last + 1] == units_[last] + unitSize &&
           (uint64_t(last - first + 1) << unitShift_) < within + want)
      ++last;
    const uint64_t n = std::min<uint64_t>((uint64_t(last - first + 1) << unitShift_) - within, want);
    image_->ReadUnit(mini_, units_[first] + within, out + done, size_t(n));
    done += size_t(n);
    pos += n;
  }
  return done;
}

bool CfbStream::InMemory() const { return image_->UnitInMemory(mini_, 0) != nullptr; }

uint64_t CfbStream::Seek(int64_t offset, CfbSeekOrigin origin) {
  int64_t base = 0;
  if (origin == CfbSeekOrigin::Current) base = int64_t(pos_);
  if (origin == CfbSeekOrigin::End) base = int64_t(size_);
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    throw CfbError("seek out of range");
  pos_ = uint64_t(base + offset);
  return pos_;
}

std::vector<std::span<const uint8_t>> CfbStream::Runs() const {
  std::vector<std::span<const uint8_t>> runs;
  const uint64_t unitSize = uint64_t(1) << unitShift_;
  // The chain was checked against the file when the stream was opened, exactly as Read relies on.
  for (uint64_t at = 0; at < size_;) {
    const size_t first = size_t(at >> unitShift_);
    size_t last = first;
    while (last + 1 < units_.size() && units_[last + 1] == units_[last] + unitSize &&
           ((last + 1) << unitShift_) < size_)
      ++last;
    const uint64_t n = std::min<uint64_t>(uint64_t(last - first + 1) << unitShift_, size_ - at);
    const uint8_t* p = image_->UnitInMemory(mini_, units_[first]);
    if (!p) throw CfbError("a stream read from a file has no bytes in memory");
    runs.emplace_back(p, size_t(n));
    at += n;
  }
  return runs;
}

std::vector<uint8_t> CfbStream::ReadAll() {
  std::vector<uint8_t> out(size_);
  pos_ = 0;
  Read(out.data(), out.size());
  return out;
}

}  // namespace kws
