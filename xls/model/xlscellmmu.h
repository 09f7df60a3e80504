// The cell store of one worksheet.
//
// Rows are grouped in blocks of 256 (row r: block r / 256, vector r % 256). A block keeps the byte
// vectors of its rows back to back (in any row order) in one area; a row vector is (little-endian):
//   0  u16  item count: columns covered by the slots (last used column + 1), 0 for no items
//   2  u32  offset of the last slot (12 when there are no items)
//   6  6    row header: options u8, style u16, outline level u8, height u16 (twentieths of a pt)
//   12 ...  slots in column order, covering columns 0 .. item count - 1 exactly:
//           gap run      $80 + n (n = 1..127 columns without item)
//           fixed run    n (1..127), code X (< $80), then n items of Size[X] bytes
//           sized item   1, X + $80, u16 length s, then s bytes (one column)
// A vector never ends with a gap run. Item codes: bits 0-4 the kind, bit 6 a leading u16 cell
// format index (style), bit 7 a sized item. Kinds: 1 blank, 2..8 numbers (int8, int16, int32,
// int32/100, int32/10000, float32, float64), 9/10 shared-string index u16/u32, 11 Boolean, 12
// error, 20..23 formulas (number, string, Boolean, error result) as sized items:
//   flags u8 (bits 0-4 formula type, $40 target area follows, $80 data-table data follow),
//   [style u16], cached result (f64 | u16 n + n UTF-16 units | u8 | u8),
//   body: u16 n, encoding u8 (0 UTF-16 text, 1 one byte per character, $FF tokens, $FE shared
//         tokens), n units; shared tokens are 12 bytes: u32 index into the store's table of
//         shared token arrays, i32 column and i32 row offset from the cell the tokens are for,
//   [target area: u16 col1, u32 row1, u16 col2, u32 row2], [table options u8, u16/u32 R1, R2].
// Numbers are packed into the smallest kind that decodes to exactly the same double.
//
// Design choice: the formats above are kept exactly (they are what every reader and writer of
// the store agrees on), but a block's area grows geometrically behind its exact MemSize, so
// that appending cells row by row costs amortised constant time instead of one reallocation per
// cell. Block areas are carved from a pool of pages the store takes from the system in batches
// (16 KB and 64 KB faulted in at once, then huge pages, 2 MB and 4 MB at a time: on this kind of
// machine small pages cost many times more per byte to fault in): filling a large sheet
// costs a few system calls instead of a page fault on every page. The block carved last grows in
// place while its batch has room, at most 1 KB at a time so that it keeps little room it never
// uses, which is the readers' road (rows come in order); a block that must grow elsewhere moves
// to the end of the pool (by half its size, so that blocks growing in turn cost amortised
// constant time). The bytes
// a block leaves behind in the pool are only given back with the store, so once they would pass
// half of what the pool handed out (and the small first batches, which a block growing through
// them leaves behind), blocks go to the heap instead; there a block of 256 KB or more takes pages
// of its own, grown by remapping them, never by copying its bytes (a reallocation copies an area
// the heap cannot extend where it lies, which blocks that grow in turn never are). Positions and payload
// lengths are checked before anything is written; a bad one raises XLSRWException and leaves the block as it
// was.
//
// Shared formulas: every cell of a shared formula keeps a reference to one immutable token array
// (the store's table holds each array once) and its offset from the master, not a moved copy of
// the tokens: a follower costs its 12 bytes of reference, not a copy of the tokens.
// The formula layer moves the tokens by the offset when it reads them (GetFormulaTokens).
//
// The readers' road: a cell at or after the end of a row that lies last in the current block is
// written straight into the row (AppendToRun where the store is filled, AppendFixed otherwise),
// with no general step between. Both leave an append cursor on the row (the block manager's
// AppendAtCursor): while nothing else happens to the block, the row's next cells are written
// behind its last run with one check of the row and column and none of the general steps. A file gives the
// headers of a group of rows before their cells; a row that then takes its first cell moves behind the
// headers of the rows after it and the row filled before it, which move in front, their offsets set directly
// (the rows of the group are consecutive), so that the move costs the group's headers instead of a pass over
// the block's 256 rows and the moved bytes. The walk over the cells reads on from the slot it stands on while
// its row stays the selected one.
//
// Cells that do not come in order (a cell left of the row's last one, or a row that would have to
// move past much of its block to grow) are not written into their row at once: rewriting the row
// for every such cell made a row filled right to left cost its length per cell. They are kept as
// records in a list of pending cells, and every operation that reads or changes stored cells
// first settles them: each block that has pending cells is rebuilt once, its pending rows merged
// with their cells (a later cell at the same place wins). Filling a store costs time linear in
// the cells whatever their order; the in-order road is unchanged. A row with pending cells takes
// every further cell as pending until they are settled.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/filebytes.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlsstyleuse.h"

namespace xls {

class TXc12DataSST;
struct TXLSEncodedFloat;
namespace detail {
struct TCellStoreProbe;
}
// The work of a cell store, added to a count its caller lends (through detail::TCellStoreProbe):
// the store keeps none.
struct TCellStoreWork {
  // Bytes of stored cells copied once more: rows moved or rebuilt, a block's area moved to a
  // larger place or replaced (the work that a store filled out of order could make grow with what
  // a row or block holds).
  uint64_t BytesMoved = 0;
};

inline constexpr int32_t XLS_MMU_ITEMSHDR_SIZE = 6;
inline constexpr int32_t XLS_MMU_VECTOR_HDR = 6 + XLS_MMU_ITEMSHDR_SIZE;  // count, last slot, header

enum TXLSRowOption : uint8_t {
  xroHidden = 0x01,
  xroCustomHeight = 0x02,
  xroCollapsed = 0x04,
  xroThickTop = 0x08,
  xroThickBottom = 0x10,
  xroPhonetic = 0x20
};

#pragma pack(push, 1)
struct TXLSMMURowHeader {
  uint8_t Options = 0;  // set of TXLSRowOption
  uint16_t Style = 0;
  uint8_t OutlineLevel = 0;
  uint16_t Height = 300;
};
#pragma pack(pop)
static_assert(sizeof(TXLSMMURowHeader) == XLS_MMU_ITEMSHDR_SIZE);

// A stored cell: its code as stored (+ $80 for a sized item) and the address of its first byte
// (the length field of a sized item); Data is nullptr when the cell has no item. Valid until the
// row vector or its block changes.
struct TXLSCellItem {
  uint32_t XLate = 0;
  uint8_t* Data = nullptr;
};

struct TXLSMMUBlock {
  int32_t MemSize = 0;
  uint8_t* Memory = nullptr;
  std::array<int32_t, 256> VectorsOffs;
  size_t Capacity = 0;                    // bytes allocated behind Memory (>= MemSize)
  bool InPool = false;                    // Memory lies in the store's page pool (else on the heap)
  bool Mapped = false;                    // Memory is pages of its own (MapPages), not the heap's
  std::array<uint64_t, 4> PendingRows{};  // rows of the block with pending cells (bit per row)
  TXLSMMUBlock() { VectorsOffs.fill(-1); }
  bool RowPending(int32_t v) const { return (PendingRows[size_t(v) >> 6] >> (v & 63)) & 1; }
};

// Little-endian access to the store's bytes.
inline uint16_t MMURead16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t MMURead32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void MMUWrite16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
inline void MMUWrite32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

// Walks the slots of one row vector; keeps its position so that a left-to-right walk reads each
// slot once.
class TXLSMMUVectorIterator {
 public:
  explicit TXLSMMUVectorIterator(const std::array<uint8_t, 256>& sizes) : FSizes(&sizes) {}
  void Reset(uint8_t* vector) {
    FVector = vector;
    FSlotCount = vector ? MMURead16(vector) : 0;
    FIsEmpty = FSlotCount == 0;
    FEQIndex = FIsEmpty ? -1 : 0;
    FItem = XLS_MMU_VECTOR_HDR;
  }
  // The item at column c; false in a gap (c := the gap's last column) or outside the items.
  bool Find(int32_t& c, TXLSCellItem& item);
  // The first item at column c or later.
  bool FindNext(int32_t& c, TXLSCellItem& item);
  // The first item after column c, for a walk from left to right: as FindNext(c + 1), read on
  // from the current slot. False, with nothing changed, where FindNext must be taken instead (c
  // before the current slot) or no item follows.
  bool Next(int32_t& c, TXLSCellItem& item) {
    int32_t n = c + 1;
    if (n < FEQIndex || n >= FSlotCount) return false;
    const uint8_t* slot = FVector + FItem;
    for (;;) {
      const uint8_t k = slot[0];
      const bool gap = k >= 0x80, sized = k == 1 && slot[1] >= 0x80;
      const int32_t cols = gap ? k - 0x80 : k;
      if (n - FEQIndex < cols) {
        if (!gap) {
          item.XLate = slot[1];
          item.Data = const_cast<uint8_t*>(slot) + 2 + (sized ? 0 : (n - FEQIndex) * (*FSizes)[slot[1]]);
          c = n;
          return true;
        }
        n = FEQIndex + cols;  // the vector does not end with a gap: an item follows
      }
      const uint32_t bytes = gap     ? 1u
                             : sized ? 4u + MMURead16(slot + 2)
                                     : 2u + uint32_t(k) * (*FSizes)[slot[1]];
      FEQIndex += cols;
      FItem += bytes;
      slot += bytes;
    }
  }
  int32_t FirstItem();
  int32_t LastItem() const;

 private:
  uint32_t SlotColumns(const uint8_t* slot) const;
  uint32_t SlotSize(const uint8_t* slot) const;

  const std::array<uint8_t, 256>* FSizes;
  uint8_t* FVector = nullptr;
  int32_t FSlotCount = 0;  // item count of the vector
  bool FIsEmpty = true;
  int32_t FEQIndex = -1;  // first column of the current slot
  uint32_t FItem = 0;     // offset of the current slot
};

// Rewrites a row vector after an insertion or deletion inside it.
class TXLSMMURebuildVector {
 public:
  TXLSMMURebuildVector(const std::array<uint8_t, 256>& sizes, const uint8_t* vector);
  void InsertXLateItem(int32_t c, uint8_t x);
  void InsertExItem(int32_t c, uint8_t x, uint16_t s);
  bool DeleteItem(int32_t c);
  // Puts the record [X][bytes] (a sized item: [X + $80][u16 s][s bytes]) at column c.
  void InsertRecord(int32_t c, const uint8_t* record);
  int32_t RequiredMem() const;
  // Writes the slots after the vector's header; returns the address of column c's item or
  // nullptr (c < 0 asks for none).
  uint8_t* WriteVector(uint8_t* vector, int32_t c);
  int32_t ItemCount() const { return int32_t(FItems.size()); }
  int32_t WrittenMem() const { return FWrittenMem; }

 private:
  static constexpr int32_t kEmpty = INT32_MAX;
  int32_t AddRecord(const uint8_t* src, size_t n);
  const std::array<uint8_t, 256>* FSizes;
  std::vector<uint8_t> FMem;
  std::vector<int32_t> FItems;  // per column: offset of the record [X][bytes] in FMem, or kEmpty
  int32_t FWrittenMem = 0;
};

class TXLSMMUBlockManager;

// Works on one row vector of the current block.
class TXLSMMUVectorManager {
 public:
  TXLSMMUVectorManager(TXLSMMUBlockManager& bm, const std::array<uint8_t, 256>& sizes)
      : FBlockManager(bm), FSizes(&sizes), FIterator(sizes) {}
  uint8_t* Alloc(int32_t c, uint8_t x);
  uint8_t* AllocEx(int32_t c, uint8_t x, uint16_t s);
  void FreeMem(int32_t c1, int32_t c2);
  bool GetMem(int32_t c, TXLSCellItem& item);
  bool GetNextMem(int32_t& c, TXLSCellItem& item) {
    item = {};
    return FVector && FIterator.FindNext(c, item);
  }
  int32_t FirstItem();
  int32_t LastItem() const { return FIterator.LastItem(); }
  int32_t ItemCount() const;
  int32_t MemorySize() const;
  uint8_t* Vector() const { return FVector; }
  void SetVector(uint8_t* v) {
    FVector = v;
    FIterator.Reset(v);
  }
  // The first item after column c of the vector, for a walk from left to right (see
  // TXLSMMUVectorIterator::Next).
  bool NextMem(int32_t& c, TXLSCellItem& item) { return FIterator.Next(c, item); }

 private:
  friend class TXLSMMUBlockManager;
  uint8_t* AllocSlot(int32_t c, uint8_t x, uint16_t s, bool sized);
  TXLSMMUBlockManager& FBlockManager;
  const std::array<uint8_t, 256>* FSizes;
  uint8_t* FVector = nullptr;
  TXLSMMUVectorIterator FIterator;
};

// Works on one block (256 rows) at a time.
class TXLSMMUBlockManager {
 public:
  TXLSMMUBlockManager(const std::array<uint8_t, 256>& sizes, const TXLSMMURowHeader& defaultHeader)
      : FSizes(&sizes), FVectManager(*this, sizes), FDefaultHeader(defaultHeader) {}
  TXLSMMUBlock* Block() const { return FBlock; }
  void SetBlock(TXLSMMUBlock* b);
  uint8_t* GetVector(int32_t v) const {
    if (!FBlock || v < 0 || v > 255) return nullptr;
    const int32_t offs = FBlock->VectorsOffs[size_t(v)];
    return offs < 0 ? nullptr : FBlock->Memory + offs;
  }
  TXLSMMURowHeader* GetItemsHeader(int32_t v) const;
  TXLSMMURowHeader* NewVector(int32_t v);
  bool GetMem(int32_t v, int32_t c, TXLSCellItem& item);
  uint8_t* GetNextVector(int32_t& v) const;
  uint8_t* AllocMem(int32_t v, int32_t c, uint8_t x);
  uint8_t* AllocMemEx(int32_t v, int32_t c, uint16_t s, uint8_t x);
  // The readers' road: a fixed item of code x at column c at or after the end of row v, the row
  // lying last in the current block and having no pending cells, or having no vector yet (it is
  // made at the block's end). Does what AllocMem does and gives the item's bytes; nullptr, with
  // nothing changed, where AllocMem's general road must be taken.
  uint8_t* AppendFixed(int32_t v, int32_t c, uint8_t x);
  // AppendFixed's most common case, made where the store is filled: column c follows the last
  // column of row v, the row lies last in the block ending with a run of fixed items, and the
  // block's area has room. The item joins the run or starts a new one. nullptr, with nothing
  // changed, in every other case.
  uint8_t* AppendToRun(int32_t v, int32_t c, uint8_t x) {
    TXLSMMUBlock& b = *FBlock;
    const int32_t offs = b.VectorsOffs[size_t(v)];
    if (offs < 0 || b.RowPending(v)) return nullptr;
    uint8_t* vec = b.Memory + offs;
    if (MMURead16(vec) != c || c == 0) return nullptr;
    const uint32_t last = MMURead32(vec + 2);
    uint8_t* run = vec + last;
    if (run[0] >= 0x80 || run[1] >= 0x80) return nullptr;  // a gap or a sized item
    const int32_t size = int32_t(last + 2u + uint32_t(run[0]) * (*FSizes)[run[1]]);
    const bool join = run[1] == x && run[0] < 127;
    const int32_t grow = (join ? 0 : 2) + (*FSizes)[x];
    if (offs + size != b.MemSize || size_t(b.MemSize) + size_t(grow) > b.Capacity) return nullptr;
    uint8_t* item = vec + size;
    if (join) {
      run[0] += 1;
    } else {
      MMUWrite32(vec + 2, uint32_t(size));
      item[0] = 1;
      item[1] = x;
      item += 2;
    }
    MMUWrite16(vec, uint16_t(c + 1));
    b.MemSize += grow;
    HoldAppend(v, vec, join ? run : item - 2);
    return item;
  }
  // The append cursor, the cheapest road of all: a fixed item of code x at column c where row v
  // was appended to last by AppendFixed or AppendToRun (or by this road), when column c follows
  // the row's last column and nothing else has happened to the block since. The item joins the
  // row's last run or starts a new one. nullptr, with nothing changed, in every other case.
  uint8_t* AppendAtCursor(int32_t v, int32_t c, uint8_t x) {
    if (FCurrVectorIndex != kAppending || v != FAppendV || c != FAppendCol) return nullptr;
    TXLSMMUBlock& b = *FBlock;
    uint8_t* run = FAppendRun;
    const int32_t s = (*FSizes)[x];
    const bool join = run[1] == x && run[0] < 127;
    const int32_t grow = join ? s : s + 2;
    if (size_t(b.MemSize) + size_t(grow) > b.Capacity) return nullptr;
    uint8_t* item = b.Memory + b.MemSize;
    if (join) {
      run[0] += 1;
    } else {
      MMUWrite32(FAppendVec + 2, uint32_t(item - FAppendVec));
      item[0] = 1;
      item[1] = x;
      FAppendRun = item;
      item += 2;
    }
    b.MemSize += grow;
    MMUWrite16(FAppendVec, uint16_t(++FAppendCol));
    return item;
  }
  void FreeMem(int32_t v, int32_t c);
  void FreeVector(int32_t v);
  void FreeVectors(int32_t v1, int32_t v2);
  int32_t _VectorItemsCount() const { return FVectManager.ItemCount(); }
  // Over the block: first and last vector index and first and last used column. False when the
  // block holds no vector.
  bool CalcDimensions(int32_t& v1, int32_t& v2, int32_t& c1, int32_t& c2);
  TXLSMMUVectorManager& VectManager() { return FVectManager; }

  // Block area changes (used by the vector manager).
  uint8_t* GrowBlock(int32_t a);
  void ResizeVector(int32_t oldSize, int32_t newSize);
  // Moves the current row vector (of `size` bytes) behind every other row of the block.
  void MoveVectorToEnd(int32_t size);
  void RemoveVector(int32_t size);
  void SelectVector(int32_t v) {
    if (v != FCurrVectorIndex || FVectManager.Vector() != GetVector(v)) SwitchVector(v);
  }
  int32_t CurrentVectorIndex() const { return FCurrVectorIndex; }
  // The first item after column c of row v of block b, when that row is the one selected (a walk
  // over its cells goes on where it stands); false otherwise or when no item follows.
  bool NextInRow(const TXLSMMUBlock* b, int32_t v, int32_t& c, TXLSCellItem& item) {
    return FBlock == b && FCurrVectorIndex == v && b->VectorsOffs[size_t(v)] >= 0 &&
           FVectManager.Vector() == b->Memory + b->VectorsOffs[size_t(v)] && FVectManager.NextMem(c, item);
  }
  const TXLSMMURowHeader& DefaultHeader() const { return FDefaultHeader; }
  // Gives up a block's area (the block is left without one).
  void FreeBlockMemory(TXLSMMUBlock& block);
  // Gives every pool page back; no block may hold pool memory any more.
  void ClearPool();
  // Gives the current block a new area holding `size` bytes from `data`.
  void ReplaceBlockArea(const uint8_t* data, int32_t size);

 private:
  void Reserve(size_t size);
  // MoveVectorToEnd for a row with its header alone in the common case of a file that gives the
  // headers of a group of rows before their cells: the row lies before the headers of the rows
  // after it, and behind those at most the row filled last. That row and the headers move in
  // front and this row goes last, the offsets of the rows concerned set directly; false, with
  // nothing changed, when the block's rows lie otherwise.
  bool MoveHeaderBehindGroup();
  void SwitchVector(int32_t v);
  // Takes the append cursor on row v (at `vec`, ending the block with its last slot, the fixed
  // run at `run`). No row stays selected while the cursor is held.
  void HoldAppend(int32_t v, uint8_t* vec, uint8_t* run) {
    FCurrVectorIndex = kAppending;
    FVectManager.SetVector(nullptr);
    FAppendV = v;
    FAppendCol = MMURead16(vec);
    FAppendVec = vec;
    FAppendRun = run;
  }
  // A pool area of `size` bytes; nullptr when the pool is closed or the size too large for it.
  uint8_t* Carve(size_t size);
  const std::array<uint8_t, 256>* FSizes;
  TXLSMMUBlock* FBlock = nullptr;
  std::unique_ptr<uint8_t[]> FPoolFirst;  // the first batch (from the heap)
  std::vector<kws::PageBuffer> FPool;     // the batches after it
  size_t FPoolLast = 0;                   // the size of the last batch; 0 before the first
  uint8_t* FPoolNext = nullptr;           // the free room of the last batch
  size_t FPoolLeft = 0;
  size_t FPoolTaken = 0;      // bytes handed to blocks
  size_t FPoolAbandoned = 0;  // of those, bytes no block holds any more
  TXLSMMUVectorManager FVectManager;
  // The current row, or kAppending while the append cursor is held: then row FAppendV (at
  // FAppendVec) ends the block with the fixed run at FAppendRun and takes its next item at column
  // FAppendCol. Selecting a block or a row, and every change of the block's area other than the
  // cursor's own appends (which all select first or move the area), drop the cursor.
  static constexpr int32_t kAppending = -2;
  int32_t FCurrVectorIndex = -1;
  int32_t FAppendV = -1, FAppendCol = 0;
  uint8_t* FAppendVec = nullptr;
  uint8_t* FAppendRun = nullptr;
  const TXLSMMURowHeader& FDefaultHeader;
  // Where the bytes of stored cells copied once more are added (nullptr, as in a load: counted
  // nowhere; see TCellStoreWork).
  TCellStoreWork* FWork = nullptr;
  void Moved(uint64_t bytes) {
    if (FWork) [[unlikely]]
      FWork->BytesMoved += bytes;
  }
  friend class TXLSMMUVectorManager;
  friend struct detail::TCellStoreProbe;
};

enum class TXLSCellFormulaType : uint8_t {
  xcftNormal,
  xcftArray,
  xcftDataTable,
  xcftArrayChild,
  xcftArrayChild97,
  xcftDataTableChild
};

#pragma pack(push, 1)
struct TXLSFormulaArea {
  uint16_t Col1 = 0;
  uint32_t Row1 = 0;
  uint16_t Col2 = 0;
  uint32_t Row2 = 0;
};
struct TXLSFormulaRef {
  uint16_t Col = 0xFFFF;
  uint32_t Row = 0;
};
#pragma pack(pop)

// An immutable token array that many formula cells share.
using TXLSSharedPtgs = std::shared_ptr<const std::vector<uint8_t>>;

// A formula cell's tokens as stored: the bytes, and the offset by which their relative references
// are to be moved for the cell (0, 0 unless the tokens are a shared formula's).
struct TXLSStoredPtgs {
  std::span<const uint8_t> Ptgs;
  int32_t DeltaCol = 0, DeltaRow = 0;
  bool Moved() const { return DeltaCol != 0 || DeltaRow != 0; }
};

// The staging record of one formula cell (stored by StoreFormula, filled by RetriveFormula).
class TXLSFormulaHelper {
 public:
  TXLSFormulaHelper() { Clear(); }
  void Clear();

  double AsFloat() const;
  void SetAsFloat(double v);
  const std::u16string& AsString() const { return FStrResult; }
  void SetAsString(std::u16string v);
  bool AsBoolean() const { return (FResult & 0xFF) != 0; }
  void SetAsBoolean(bool v);
  TXc12CellError AsError() const { return static_cast<TXc12CellError>(FResult & 0xFF); }
  void SetAsError(TXc12CellError e);  // errUnknown: "Invalid error value"
  std::u16string AsErrorStr() const;
  void SetAsErrorStr(std::u16string_view s);

  void AllocPtgs(const uint8_t* ptgs, int32_t size);
  void AllocPtgs97(const uint8_t* ptgs, int32_t size);
  void AllocPtgsArrayConsts97(const uint8_t* ptgs, int32_t size, int32_t constSize);
  // Points at tokens without owning them (PtgsSize is written separately).
  void SetPtgs(const uint8_t* ptgs);
  const uint8_t* Ptgs() const { return FPtgs; }
  // The cell refers to shared tokens, moved by (deltaCol, deltaRow) for it; no copy is made.
  void SetSharedPtgs(TXLSSharedPtgs ptgs, int32_t deltaCol, int32_t deltaRow);
  const TXLSSharedPtgs& SharedPtgs() const { return FShared; }
  int32_t SharedDeltaCol() const { return FSharedDeltaCol; }
  int32_t SharedDeltaRow() const { return FSharedDeltaRow; }

  std::u16string Ref() const { return ColRowToRefStr(FCol, FRow); }
  void SetR1(int32_t col, int32_t row) { FR1 = {uint16_t(col), uint32_t(row)}; }
  void SetR2(int32_t col, int32_t row) { FR2 = {uint16_t(col), uint32_t(row)}; }
  std::u16string StrR1() const;
  void SetStrR1(std::u16string_view s);
  std::u16string StrR2() const;
  void SetStrR2(std::u16string_view s);
  void SetTargetRef(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
  std::u16string StrTargetRef() const;
  void SetStrTargetRef(std::u16string_view s);
  // Payload bytes of the formula item.
  int32_t AllocSize();

  int32_t FCol = -1, FRow = -1;
  int32_t FParentCol = 0, FParentRow = 0;
  int32_t FStyle = 64;
  std::u16string FFormula;
  bool FFmlaIs8Bit = false;
  int32_t FPtgsSize = -1;
  TXLSCellType FCellType = TXLSCellType::xctNone;
  TXLSCellFormulaType FFormulaType = TXLSCellFormulaType::xcftNormal;
  TXLSFormulaArea FTargetRef;
  bool FHasApply = false;
  uint64_t FResult = 0;
  std::u16string FStrResult;
  TXLSFormulaRef FR1, FR2;
  bool FIsTABLE = false;
  uint8_t FOptions = 0;
  uint8_t FTableOptions = 0;

 private:
  const uint8_t* FPtgs = nullptr;
  std::vector<uint8_t> FOwnedPtgs;
  TXLSSharedPtgs FShared;
  int32_t FSharedDeltaCol = 0, FSharedDeltaRow = 0;
};

// A cell waiting to be written into its row: its record lies at Offs in the store's pending bytes.
struct TXLSMMUPendingCell {
  int32_t Row, Col;
  uint32_t Offs;
};

// Row iteration state.
struct TXLSCellMMUIterate {
  int32_t Col = -1, Row = -1, LastRow = -1;
  TXLSMMURowHeader* RowHeader = nullptr;
  TXLSCellItem Cell;
};

// The cell store of one worksheet.
class TXLSCellMMU {
 public:
  // sst and styles are not owned; either may be nullptr (no string storing / no use counting).
  TXLSCellMMU(int32_t sheetIndex, TXc12DataSST* sst, TXLSStyleUseCounter* styles);
  ~TXLSCellMMU();
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  // The byte size of a fixed item of each code (for a walk that reads the blocks itself): one
  // constant table that every store reads.
  const std::array<uint8_t, 256>& ItemSizes() const { return *FSizes; }

  // ---- rows and blocks
  bool SelectRowBlock(int32_t row);
  TXLSMMURowHeader* FindRow(int32_t row);
  bool CalcDimensions();
  void CalcRowDimensions(int32_t row, int32_t& col1, int32_t& col2);
  int32_t LastRow() const;
  void DeleteRows(int32_t row1, int32_t row2);
  void Clear();
  size_t BlockCount() const { return FBlocks.size(); }
  // A block as stored (pending cells are not in it until they are settled).
  const TXLSMMUBlock& Blocks(size_t i) const { return *FBlocks[i]; }
  // Writes the pending cells into their rows (every reading operation does it first).
  void SettlePending();
  // Bytes in use over all blocks and pending cells, and bytes allocated for them.
  size_t MemoryUsed() const;
  size_t MemoryAllocated() const;

  // ---- iteration
  void BeginIterate(int32_t row);
  void BeginIterateRow(int32_t row);
  void BeginIterateCol() { FIterate.Col = -1; }
  bool IterateNext() { return StepInRow() || IterateOn(); }
  bool IterateNextRow();
  bool IterateNextCol() { return StepInRow() || IterateNextColAt(); }
  int32_t IterCellRow() const { return FIterate.Row; }
  int32_t IterCellCol() const { return FIterate.Col; }
  TXLSMMURowHeader* IterRow() const { return FIterate.RowHeader; }
  const TXLSCellItem& IterCell() const { return FIterate.Cell; }
  int32_t IterGetStyleIndex() const { return GetStyle(FIterate.Cell); }

  // ---- storing
  void StoreBlank(int32_t col, int32_t row, int32_t style, bool acceptDefStyle = false);
  void StoreBoolean(int32_t col, int32_t row, int32_t style, bool value);
  void StoreError(int32_t col, int32_t row, int32_t style, TXc12CellError value);
  void StoreFloat(int32_t col, int32_t row, int32_t style, double value);
  // Stores the number n / 10000 (n not 0) exactly as StoreFloat stores the double nearest to it,
  // without dividing: for a reader that has the number's decimal digits at hand.
  void StoreScaled(int32_t col, int32_t row, int32_t style, int32_t n);
  void StoreString(int32_t col, int32_t row, int32_t style, std::u16string_view text);
  void StoreString(int32_t col, int32_t row, int32_t style, int32_t sstIndex);
  // Writes a string cell of table entry `sstIndex` as StoreString does, but neither checks nor
  // counts the entry: for a reader that has checked it and counts its use itself.
  void StoreSharedIndex(int32_t col, int32_t row, int32_t style, int32_t sstIndex);
  void StoreFormula();
  void UpdateBlankOF(int32_t col, int32_t row, int32_t style);
  void UpdateBooleanOF(int32_t col, int32_t row, bool value, int32_t style);
  void UpdateErrorOF(int32_t col, int32_t row, TXc12CellError value, int32_t style);
  void UpdateFloatOF(int32_t col, int32_t row, double value, int32_t style);
  void UpdateStringOF(int32_t col, int32_t row, std::u16string_view value, int32_t style);
  void AddRow(int32_t row, int32_t style);
  void SetRowStyle(int32_t row, int32_t style) { AddRow(row, style); }
  void SetStyle(int32_t col, int32_t row, int32_t style);
  void SetStyle(int32_t col, int32_t row, TXLSCellItem cell, int32_t style);
  void ClearCell(int32_t col, int32_t row);
  void DeleteCell(int32_t col, int32_t row);

  // ---- reading
  TXLSCellItem FindCell(int32_t col, int32_t row);
  bool FindCell(int32_t col, int32_t row, TXLSCellItem& cell) {
    cell = FindCell(col, row);
    return cell.Data != nullptr;
  }
  TXLSCellType CellType(const TXLSCellItem& cell) const;
  int32_t GetStyle(const TXLSCellItem& cell) const;
  bool GetBoolean(const TXLSCellItem& cell) const;
  TXc12CellError GetError(const TXLSCellItem& cell) const;
  double GetFloat(const TXLSCellItem& cell) const;
  std::u16string GetString(const TXLSCellItem& cell) const;
  int32_t GetStringSST(const TXLSCellItem& cell) const;
  bool GetBlank(int32_t col, int32_t row);
  bool GetEmpty(int32_t col, int32_t row);
  bool IsFormulaCompiled(const TXLSCellItem& cell) const;
  std::u16string GetFormula(const TXLSCellItem& cell) const;
  // The token bytes (inside the store) and their count; raises "Formula is shared" for a cell of
  // a shared formula, whose tokens GetFormulaTokens gives.
  int32_t GetFormulaPtgs(const TXLSCellItem& cell, const uint8_t*& ptgs) const;
  // The tokens of a compiled formula and the offset they are to be moved by for the cell.
  TXLSStoredPtgs GetFormulaTokens(const TXLSCellItem& cell) const;
  // Shared token arrays the store refers to (each once).
  size_t SharedPtgsCount() const { return FShared.size(); }
  double GetFormulaValFloat(const TXLSCellItem& cell) const;
  std::u16string GetFormulaValString(const TXLSCellItem& cell) const;
  bool GetFormulaValBoolean(const TXLSCellItem& cell) const;
  TXc12CellError GetFormulaValError(const TXLSCellItem& cell) const;
  void RetriveFormula(const TXLSCellItem& cell);

  // Made at its first use (an empty sheet costs little).
  TXLSFormulaHelper& FormulaHelper() {
    if (!FFormulaHelper) FFormulaHelper = std::make_unique<TXLSFormulaHelper>();
    return *FFormulaHelper;
  }
  TXLSMMUBlockManager& BlockManager() {
    SettlePending();
    FAppendRow = -1;
    return *FBlockManager;
  }
  const TXLSMMURowHeader& DefaultRowHdr() const { return FDefaultRowHdr; }
  TXLSMMURowHeader FDefaultRowHdr;
  TXLSCellArea FDimension{-1, -1, -1, -1};
  int32_t FSheetIndex;

 private:
  // The iteration's next cell in its row while the row stays selected (the common case of a
  // walk); false where the general road below is to be taken.
  bool StepInRow() {
    return FIterate.Row >= 0 && FBlockManager->NextInRow(FBlocks[size_t(FIterate.Row) >> 8].get(),
                                                         FIterate.Row & 255, FIterate.Col, FIterate.Cell);
  }
  bool IterateOn();
  bool IterateNextColAt();
  // Checks the position and style, then counts the use of the style, so that a bad position or
  // an unknown style (the counter raises) leaves the store unchanged.
  void CheckAndUse(int32_t col, int32_t row, int32_t style) {
    if (uint32_t(col) > uint32_t(XLS_MAXCOL) || uint32_t(row) > uint32_t(XLS_MAXROW) ||
        uint32_t(style) > 0xFFFFu)
      RaiseBadPlace(col, row);
    UseStyle(style);
  }
  // Raises the error for a bad column, else row, else style.
  [[noreturn]] static void RaiseBadPlace(int32_t col, int32_t row);
  // The bytes of a fixed item of code x at (col, row) (checked before).
  uint8_t* AllocItem(int32_t col, int32_t row, uint8_t x) {
    if (row == FAppendRow)
      if (uint8_t* p = FBlockManager->AppendAtCursor(row & 255, col, x)) return p;
    return AllocItemAt(col, row, x);
  }
  uint8_t* AllocItemAt(int32_t col, int32_t row, uint8_t x);
  uint8_t* AllocItemEx(int32_t col, int32_t row, uint8_t x, int32_t size);
  // The item's bytes as a pending cell when (col, row) cannot be written in place cheaply; nullptr
  // when it can. The row's block is selected.
  uint8_t* AllocPending(int32_t col, int32_t row, uint8_t x, int32_t size, bool sized);
  void SettleBlock(size_t b, const TXLSMMUPendingCell* first, const TXLSMMUPendingCell* last);
  void UseStyle(int32_t style) {
    if (FStyles) FStyles->UseStyle(style);
  }
  void FreeStyle(int32_t style);
  void ReleaseCellString(const TXLSCellItem& cell);
  const uint8_t* FormulaBody(const TXLSCellItem& cell) const;
  void WriteStyledFixed(int32_t col, int32_t row, int32_t style, uint8_t kind, const void* value, size_t n);
  void StoreEncoded(int32_t col, int32_t row, int32_t style, const TXLSEncodedFloat& e);
  bool ExistingStyle(int32_t col, int32_t row, int32_t& style);
  // Gives back the uses of the cell's string and format; the style to store with.
  int32_t PrepareUpdate(int32_t col, int32_t row, int32_t style);

  TXc12DataSST* FSST;
  TXLSStyleUseCounter* FStyles;
  const std::array<uint8_t, 256>* const FSizes;  // the shared table
  std::vector<std::unique_ptr<TXLSMMUBlock>> FBlocks;
  std::unique_ptr<TXLSMMUBlockManager> FBlockManager;
  // The row whose block manager holds the append cursor (set where the store takes it), or -1.
  int32_t FAppendRow = -1;
  std::unique_ptr<TXLSFormulaHelper> FFormulaHelper;
  TXLSCellMMUIterate FIterate;
  std::vector<TXLSMMUPendingCell> FPending;
  std::vector<uint8_t> FPendingMem;  // the pending cells' records
  // The shared token arrays formula items refer to by index, and each array's index.
  uint32_t SharedIndex(const TXLSSharedPtgs& ptgs);
  std::vector<TXLSSharedPtgs> FShared;
  std::unordered_map<const std::vector<uint8_t>*, uint32_t> FSharedIndex;
  friend struct detail::TCellStoreProbe;
};

// Packing of a number: the kind (2..6 or 8) and the stored value bits (the integer for kinds
// 2..6, the double's bits for kind 8). A short kind is used only when it decodes to exactly x.
struct TXLSEncodedFloat {
  uint8_t Kind;
  int64_t Int;
  double Float;
};
TXLSEncodedFloat EncodeFloat(double x);

}  // namespace xls
