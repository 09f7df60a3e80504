// The shared string table: every text of the workbook's string cells, once, with a use count.
//
// A string cell stores only an index into the table. Entries are 8-bit (Latin-1: the byte is the
// code unit) when compression is on and every unit is below 256, else UTF-16; rich entries carry
// font runs. Plain entries are found by their text through a chained hash so that storing the
// same text twice (the editing road, and cells that carry their own text: inline strings, legacy
// LABEL records) shares one entry; the readers of a shared-strings list append entries without
// looking for duplicates, and the hash is rebuilt after a load, when the editing road first needs
// it (a workbook that is only read and searched never builds it).
// Design choice: the hash chains run through the slots themselves (one 32-bit link per slot, the
// text compared in the entry), and releasing a slot unlinks exactly that slot, so a freed slot
// can never be handed out by a later lookup even when the readers stored the same text twice.
// The chain heads are a power of two that doubles whenever the hashed entries outnumber them, and
// the key mixes every unit into all its bits, so a table of n texts costs O(n) to fill however
// alike its texts are (a fixed number of heads made every new text walk a chain that grew with
// the table). Lengths and run counts are 32-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filebytes.h"
#include "xls/model/xlsstyleuse.h"

namespace xls {

namespace detail {
struct TSSTProbe;
}

// One entry: one block of this header, the text (Len bytes for 8-bit entries, Len UTF-16 units
// for 16-bit ones) and, for rich entries, RunCount font runs.
// Options: bit 0 16-bit characters, bit 3 rich text (kinds 0, 1, 8, 9).
// Entries the readers add are carved out of large blocks owned by the table (a workbook holds
// hundreds of thousands of short strings; one heap block each costs more than reading them) and
// live until the table is cleared; entries added through the editing road are heap blocks of
// their own (HeldAlone), freed as soon as they are released.
struct TXLSString {
  int32_t RefCount = 0;
  uint32_t Len = 0;
  uint8_t Options = 0;
  bool HeldAlone = false;
  uint32_t RunCount = 0;
};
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
  int32_t FileAddString(std::u16string_view text);
  int32_t AddRawString(size_t len, const uint8_t* data);
  int32_t AddRawString(size_t len, const char16_t* data);
  int32_t AddFormattedString(std::u16string_view text, const std::vector<TXc12FontRun>& runs);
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
  // The key of a text over its UTF-16 units (an 8-bit entry's bytes give the key of the same
  // units): four units at a time folded in by a 64-by-64-bit multiply.
  static uint32_t KeyHash(std::u16string_view key);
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
  TEntry NewEntry(size_t len, bool wide, size_t runCount, bool alone);
  TEntry MakeEntry(std::u16string_view text, bool wide, const std::vector<TXc12FontRun>* runs, bool alone);
  template <typename Unit>
  int32_t AppendKept(size_t len, const Unit* data, bool wide);
  int32_t Append(TEntry e);
  void RebuildHash();
  // Empties the chains' heads: large ones are let go, those of the first size filled anew only
  // when a head was set since the last time (a load that adds its entries unhashed never sets
  // one).
  void ClearHashHeads();
  void CheckIndex(int32_t index) const;
  // The stored text's entry, found or new; a new one a heap block of its own when `alone`.
  int32_t AddStored(std::u16string_view text, bool alone);
  bool EntryEquals(const TXLSString& s, std::u16string_view text) const;
  void HashAdd(int32_t slot, uint32_t key);
  void HashRemove(int32_t slot);
  int32_t HashFind(std::u16string_view text, uint32_t key) const;
  // Heads for `count` hashed entries: the next power of two at or above it (at least the first
  // size), the chains threaded anew.
  void HashGrow(size_t count);
  bool Wide(std::u16string_view text) const;

  // Text to slots of plain entries: FHashHeads.size() chains (a power of two, the key's low bits
  // choose one) threaded through the slots' links.
  struct THashLink {
    int32_t Next = -1;
    uint32_t Key = 0;  // KeyHash of the slot's text
  };
  // Both on page buffers: lookups land anywhere in them, and on huge pages a large table's
  // lookups miss the address cache no more than the data cache.
  std::vector<int32_t, kws::PageAllocator<int32_t>> FHashHeads;
  std::vector<THashLink, kws::PageAllocator<THashLink>> FHashLinks;
  size_t FHashCount = 0;             // entries in the chains
  mutable uint64_t FChainSteps = 0;  // chain items looked at by lookups (read by tests)
  bool FHashValid = false;
  bool FHashHeadsUsed = false;  // a head may be set (see ClearHashHeads)
  TXLSStyleUseCounter* FStyles;
  std::vector<TEntry, kws::PageAllocator<TEntry>> FSST;  // slot i: entry i or none; size == FTotalCount
  // The blocks the readers' entries are carved from, and the free room of the last one.
  std::vector<kws::PageBuffer> FBlocks;
  uint8_t* FBlockNext = nullptr;
  size_t FBlockLeft = 0;
  std::vector<int32_t> FFreeSlots;  // min-heap of freed slots below FTotalCount
  int32_t FTotalCount = 0;
  int32_t FFreeCount = 0;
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

}  // namespace xls
