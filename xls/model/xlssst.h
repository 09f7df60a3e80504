// The shared string table: every text of the workbook's string cells, once, with a use count.
//
// A string cell stores only an index into the table. Entries are 8-bit (Latin-1: the byte is the
// code unit) when compression is on and every unit is below 256, else UTF-16; rich entries carry
// font runs. Plain entries are found by their text through a hash so that storing the
// same text twice (the editing road, and cells that carry their own text: inline strings, legacy
// LABEL records) shares one entry; the readers of a shared-strings list append entries without
// looking for duplicates, and the hash is rebuilt when a text is first stored by its text after
// them: by the editing road, or during a load by a cell that carries its own text (a workbook
// whose string cells all name entries of its shared-strings list never builds it; one with inline
// strings or LABEL records builds it at the first such cell, a search's load included).
// Design choice: the hash is an open table of 64-bit words, each a slot's number and its text's
// key, looked up by linear probing from the key's low bits, so that a lookup of a new text costs
// one cache line however large the table (a chained hash reads a head, then a link, each a miss in
// a table larger than the caches). The table doubles when it is three-quarters full, and the key
// mixes every unit into all its bits, so a table of n texts costs O(n) to fill however alike its
// texts are. Releasing a slot removes exactly that slot's word (the words after it moved back, no
// tombstones), so a freed slot can never be handed out by a later lookup even when the readers
// stored the same text twice; words of one key keep their order through removals and growth, so
// among equal texts the one a reader stored in the highest slot is found first. Lengths and run
// counts are bounded (see TXLSString).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/filebytes.h"
#include "xls/base/xlshashindex.h"
#include "xls/model/xlsstyleuse.h"

namespace xls {

namespace detail {
struct TSSTProbe;
}
// The work of a shared string table's hash, added to a count its caller lends (through
// detail::TSSTProbe): the table keeps none.
struct TSSTWork {
  uint64_t LookupSteps = 0;  // set words looked at by lookups and adds
};

// One entry: one block of this header, the text (Len bytes for 8-bit entries, Len UTF-16 units
// for 16-bit ones) and, for rich entries, the number of font runs (8 bytes, at the next multiple
// of 8) and the runs. The header is 8 bytes: a table of millions of short texts spends a fifth of
// its entries' memory on headers of 16.
// Options: bit 0 16-bit characters, bit 3 rich text (kinds 0, 1, 8, 9).
// Entries the readers add are carved out of large blocks owned by the table (a workbook holds
// hundreds of thousands of short strings; one heap block each costs more than reading them) and
// live until the table is cleared; entries added through the editing road are heap blocks of
// their own (HeldAlone), freed as soon as they are released.
// A text holds at most kMaxLen units (a longer one is refused when it is added); a use count that
// reaches kMaxRefCount stays there (the entry is then never freed).
struct TXLSString {
  static constexpr uint32_t kMaxLen = (uint32_t{1} << 28) - 1;
  static constexpr int32_t kMaxRefCount = (int32_t{1} << 30) - 1;
  int32_t RefCount : 31 = 0;
  uint32_t HeldAlone : 1 = 0;
  uint32_t Len : 28 = 0;
  uint32_t Options : 4 = 0;
};
static_assert(sizeof(TXLSString) == 8);
using PXLSString = TXLSString*;

class TXc12DataSST {
 public:
  // styles: the use counter of the style sheet (font uses of rich entries); may be nullptr.
  explicit TXc12DataSST(TXLSStyleUseCounter* styles = nullptr);
  ~TXc12DataSST();
  TXc12DataSST(const TXc12DataSST&) = delete;
  TXc12DataSST& operator=(const TXc12DataSST&) = delete;

  // Frees every entry. Nothing is released in the style sheet: the table is cleared together
  // with the style sheet, which is cleared next.
  void Clear();
  void AfterRead();
  // Room for `count` more entries (a reader that knows how many follow; bound it by its bytes).
  void Reserve(size_t count) { FSST.reserve(FSST.size() + count); }

  // Adds a text (shared with an equal entry). In a package's table a literal _xHHHH_ is escaped
  // so that the text reads back as given.
  int32_t AddString(std::u16string_view text);
  // Adds a text as a package part holds it, its _xHHHH_ escapes kept (they are read when the
  // text is shown, as for the shared strings part's entries); shared with an equal entry. For
  // the package reader: a new entry lives with the load's entries until the table is cleared.
  int32_t AddPackageString(std::u16string_view stored) { return AddStored(stored, false); }
  // Adds a text a legacy cell record holds (LABEL and the like); shared with an equal entry. For
  // the legacy reader: a new entry lives with the load's entries until the table is cleared.
  int32_t AddLegacyString(std::u16string_view text) { return AddStored(text, false); }
  // A hint that a text will soon be added through AddPackageString or AddLegacyString (its bytes,
  // each one code unit; other bytes only make the hint useless): the cache line of the hash where
  // its lookup starts is fetched ahead, so that the lookup need not wait for memory. Changes
  // nothing.
  void PrefetchStored(std::string_view bytes) const;
  int32_t FileAddString(std::u16string_view text);
  int32_t AddRawString(size_t len, const uint8_t* data);
  int32_t AddRawString(size_t len, const char16_t* data);
  int32_t AddFormattedString(std::u16string_view text, const std::vector<TXc12FontRun>& runs);
  // Adds a formatted text of `len` units handed on in parts: `parts` calls the function it is
  // given with every part, in order. `narrow`: no unit is above 255. The parts are written into
  // the entry as they come, so that a text of hundreds of megabytes is never held twice.
  // The entry's `runCount` font runs are written by `runs` into the span it is given, in place.
  using TTextParts = std::function<void(const std::function<void(std::u16string_view)>&)>;
  using TRunsWriter = std::function<void(std::span<TXc12FontRun>)>;
  int32_t AddFormattedParts(size_t len, bool narrow, const TTextParts& parts, size_t runCount,
                            const TRunsWriter& runs);
  // AddPackageString of a text of `len` units handed on in parts (as AddFormattedParts takes
  // them): written into an entry of its own as they come, then shared with an equal entry (the
  // new one let go), so that a text of hundreds of megabytes is never held twice.
  int32_t AddPackageParts(size_t len, bool narrow, const TTextParts& parts);
  void UsesString(int32_t index);
  void ReleaseString(int32_t index);

  PXLSString GetItems(int32_t index) const;
  std::u16string GetItemText(int32_t index) const;
  static std::u16string GetText(const TXLSString& s);
  // The entry's stored text where it lies: Len bytes (8-bit) or Len UTF-16 units (not aligned).
  static const uint8_t* TextBytes(const TXLSString& s) { return reinterpret_cast<const uint8_t*>(&s + 1); }
  static const TXc12FontRun* GetFontRuns(const TXLSString& s);
  static size_t GetFontRunsCount(const TXLSString& s);
  static bool IsFormattedString(const TXLSString& s) { return (s.Options & 0x08) != 0; }

  bool CompressStrings() const { return FCompress; }
  void SetCompressStrings(bool v) { FCompress = v; }
  int32_t TotalCount() const { return FTotalCount; }
  bool IsExcel97() const { return FIsExcel97; }
  void SetIsExcel97(bool v) { FIsExcel97 = v; }
  int32_t FreeCount() const { return FFreeCount; }
  // Entries used more than once (UsesString counted twice or more and not released below that).
  int32_t SharedEntries() const { return FSharedEntries; }
  // The key of a text over its UTF-16 units (an 8-bit entry's bytes give the key of the same
  // units) under this table's seed: four units at a time folded in by a 64-by-64-bit multiply.
  uint32_t KeyHash(std::u16string_view key) const;
  // Changes whenever an index may come to stand for another text (a slot freed or reused, the
  // table cleared); what was learnt about an entry by its index holds while it stays the same.
  uint64_t Generation() const { return FGeneration; }

 private:
  struct TEntryDeleter {
    void operator()(TXLSString* s) const;
  };
  using TEntry = std::unique_ptr<TXLSString, TEntryDeleter>;
  // A new entry with its header set and room for its text and runs: a heap block of its own
  // (alone) or a piece of the table's blocks.
  TEntry NewEntry(size_t len, bool wide, bool rich, size_t runCount, bool alone);
  TEntry MakeEntry(std::u16string_view text, bool wide, const std::vector<TXc12FontRun>* runs, bool alone);
  template <typename Unit>
  int32_t AppendKept(size_t len, const Unit* data, bool wide);
  int32_t Append(TEntry e);
  void RebuildHash();
  // Empties the hash: a large table is let go, one of the first size emptied only when a word
  // was set since the last time (a load that adds its entries unhashed never sets one).
  void ClearHash();
  void CheckIndex(int32_t index) const;
  // The stored text's entry, found or new; a new one a heap block of its own when `alone`.
  int32_t AddStored(std::u16string_view text, bool alone);
  // A new entry hashed under `key` (`at`: its place in the hash, or SIZE_MAX), in the lowest free
  // slot or appended.
  int32_t PlaceHashed(TEntry e, uint32_t key, size_t at);
  bool EntryEquals(const TXLSString& s, std::u16string_view text) const;
  // The table's words: 0 an empty place, else (key << 32) | (slot + 1).
  uint64_t* HashWords() { return reinterpret_cast<uint64_t*>(FHashTable.data()); }
  const uint64_t* HashWords() const { return reinterpret_cast<const uint64_t*>(FHashTable.bytes().data()); }
  size_t HashMask() const { return FHashPlaces - 1; }
  // Adds the slot's word; `at` the empty place a lookup of its text ended on (SIZE_MAX: none).
  void HashAdd(int32_t slot, uint32_t key, size_t at = SIZE_MAX);
  void HashRemove(int32_t slot);
  // The slot of the text, or -1 and in `at` (when given) the empty place the lookup ended on.
  int32_t HashFind(std::u16string_view text, uint32_t key, size_t* at = nullptr) const;
  // The walk of a lookup: the first slot of the key whose entry `equals` takes.
  template <typename Equals>
  int32_t HashWalk(uint32_t key, size_t* at, Equals equals) const;
  // After a lookup or an add that walked far: hashed again under a new seed (see FLongWalk).
  void RehashIfCrowded();
  // A table of `places` words (a power of two), holding the words of the one before.
  void HashGrow(size_t places);
  bool Wide(std::u16string_view text) const;

  // Text to slots of plain entries: FHashPlaces words (see above) on a page buffer, so that
  // on huge pages a large table's lookups miss the address cache no more than the data cache,
  // and a fresh table needs no pass to empty it.
  kws::PageBuffer FHashTable;
  size_t FHashPlaces = 0;  // words of the table (a power of two), 0 before the first
  size_t FHashCount = 0;   // words in the table
  // Where a walk's set words are added (nullptr, as in a load: counted nowhere), once a walk.
  TSSTWork* FWork = nullptr;
  void Walked(size_t words) const {
    if (FWork) [[unlikely]]
      FWork->LookupSteps += words;
  }
  // The keys' seed: drawn anew for each table and each load (Clear), so that a file cannot choose
  // texts whose keys crowd into a few places. Should a walk still pass the guard's bound
  // (FLongWalk), the table is hashed again under a new seed, as the guard's rule allows.
  TXLSSeedGuard FGuard;
  mutable bool FLongWalk = false;
  // Equal texts a reader stored in several slots: only the highest is hashed; each lower one is
  // listed below the next higher (slot to slot, both ways), and takes its word when it goes.
  std::unordered_map<int32_t, int32_t> FEqualBelow, FEqualAbove;
  bool FHashValid = false;
  bool FHashUsed = false;  // a word may be set (see ClearHash)
  TXLSStyleUseCounter* FStyles;
  std::vector<TEntry, kws::PageAllocator<TEntry>> FSST;  // slot i: entry i or none; size == FTotalCount
  // The blocks the readers' entries are carved from, and the free room of the last one.
  std::vector<kws::PageBuffer> FBlocks;
  uint8_t* FBlockNext = nullptr;
  size_t FBlockLeft = 0;
  std::vector<int32_t> FFreeSlots;  // min-heap of freed slots below FTotalCount
  int32_t FTotalCount = 0;
  int32_t FFreeCount = 0;
  int32_t FSharedEntries = 0;
  bool FCompress = true;
  bool FIsExcel97 = false;
  uint64_t FGeneration = 0;

  friend struct detail::TSSTProbe;
};

// The text a package shows for stored package text: every _xHHHH_ (four hexadecimal digits) is
// the character HHHH, so that _x005F_ is a "_" and _x005F_x0041_ the literal _x0041_.
std::u16string DecodePackageEscapes(std::u16string_view text);
// The stored text may hold such an escape (it holds "_x").
bool MayHoldPackageEscape(const TXLSString& s);
// The text an entry shows (with `packageEscapes`, its escapes read as DecodePackageEscapes reads
// them), handed to `take` in parts of at most kShownPart units that never part a surrogate pair,
// so that a text of hundreds of megabytes is shown without a whole UTF-16 copy of it.
inline constexpr size_t kShownPart = size_t{1} << 16;
void ForEachShownPart(const TXLSString& s, bool packageEscapes,
                      const std::function<void(std::u16string_view)>& take);

}  // namespace xls
