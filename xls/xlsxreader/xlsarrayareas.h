// The array-formula and data-table areas of the sheet being read, and which of them holds a cell.
//
// A cell holds no formula of its own when it lies in the area of an array formula or data table
// whose master came before it in the part: it is that master's child. Areas never overlap in a
// sound file; where a hostile one makes them overlap, a cell belongs to the first area recorded
// that holds it. The master's own cell is the master, never a child of its area: a later cell at
// its place is read as the cell it is, as a cell given twice is. So an area of one cell at its
// master holds no child and is not kept at all.
//
// Design choice: cells come in row order in every file a program writes, so the areas live on the
// current row are kept by their first column (added when the sweep reaches their first row or
// when they are recorded, dropped past their last row): a cell costs one search of that set, in
// O(log n), however many areas and of whatever shapes the sheet has. The areas are also kept by
// their place in the halvings of the sheet (one key an area: below), which serves the cells that
// the sweep cannot: a cell on a row before the sweep's, and a row on which live areas overlap
// (possible only in a hostile file). A look-up there costs one step per pair of levels in use (at
// most 315); on the sweep's row, where the live areas overlap and are fewer than the pairs in use,
// the live areas that begin at or before the cell's column are looked at instead (one step each).
// Once the look-ups since the sweep last started have cost as many steps as there are areas, a
// cell behind the sweep starts it again at its row: a pass over the areas, and each area made live
// or dropped at most once until the next start, O(log n) for each step of look-up that paid for
// it; after a sweep that answered less than half of its look-ups, the next start waits
// for twice as many steps (rows at random over overlapping areas would otherwise pay for starts
// that answer nothing). So in any order of rows a cell costs at most its look-up through the
// halvings and O(log n) of upkeep for each step of it, and in row order one search.
// The sweep takes the areas when it first starts (the masters of a sheet often all come before
// their children), and a start sorts the areas still to come by first row once, beside their rows,
// so that neither ordering nor passing them reads an area; an area is kept in 16 bytes, and the
// index of the halvings keeps the keys of areas side by side on a row side by side, so that each
// area costs a few cache lines, not a cache miss for each step of a heap or each look-up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/filebytes.h"
#include "xls/model/xlscellarea.h"
#include "xls/xlsxreader/xlskeyindex.h"

namespace xls {

namespace detail {
struct TArrayAreasProbe;
}

// One array-formula or data-table area of the sheet being read.
struct TXLSArrayFormulaArea {
  TXLSCellArea Area;
  int32_t MasterCol = 0, MasterRow = 0;
  bool IsArray = true;  // false: data table
};

// What the areas count of their work, chosen at compile time: the reader's areas count nothing
// (each count a no-op that takes no room), the tests' count their steps and the areas they read
// (TArrayAreasWork, through detail/arrayareasprobe.h).
struct TNoArrayAreasWork {
  struct TNone {
    constexpr void operator++() const {}
    constexpr void operator+=(uint64_t) const {}
  };
  static constexpr TNone Steps{}, AreaReads{};
};
struct TArrayAreasWork {
  // Searches of the live set and of the halvings' indexes, areas made live or dropped, and areas
  // passed over to start the sweep again.
  uint64_t Steps = 0;
  uint64_t AreaReads = 0;  // areas read after they were recorded
};

// The areas of one sheet, recorded as their masters are read, and the look-up of a cell's area.
template <class TWork>
class TXLSArrayAreasOf {
 public:
  // Records an area of valid bounds (columns and rows of the sheet, first before last); false
  // when it overlaps an earlier area so that both have the same levels and blocks (the earlier
  // one keeps the cells; the later is not recorded), or lies past what is kept (below).
  bool Add(const TXLSArrayFormulaArea& a);
  // The first area recorded that holds (col, row), not counting an area whose master is at
  // (col, row); nullptr when none does. The pointer holds until the next Find, Add or Clear.
  const TXLSArrayFormulaArea* Find(int32_t col, int32_t row);
  // Forgets the areas (the next sheet's begin).
  void Clear();

 private:
  friend struct detail::TArrayAreasProbe;
  using TLive = std::set<std::pair<int32_t, uint32_t>>;  // (first column, area) of the live areas
  using TRowArea = std::pair<int32_t, uint32_t>;         // (a row of the area, area)
  // Heap blocks: a list of the areas still to come is given back soon after it is made, and a
  // page buffer given back would be kept (kws::PageBuffer) through the load's largest moment.
  using TRowAreas = std::vector<TRowArea>;
  static constexpr uint32_t kNone = ~0u;

  // An area as kept, in 16 bytes where its fields took 28: rows below 2^21 and columns below 2^15
  // (the sheet's, and more).
  static constexpr int32_t kRowLimit = 1 << 21, kColLimit = 1 << 15;
  struct TKept {
    uint64_t A;  // first row and last row (21 bits each), first column (15), whether an array (1)
    uint64_t B;  // last column (15), the master's column (15) and row (21)
    int32_t Row1() const { return int32_t(A & (kRowLimit - 1)); }
    int32_t Row2() const { return int32_t(A >> 21 & (kRowLimit - 1)); }
    int32_t Col1() const { return int32_t(A >> 42 & (kColLimit - 1)); }
    bool IsArray() const { return (A >> 57 & 1) != 0; }
    int32_t Col2() const { return int32_t(B & (kColLimit - 1)); }
    int32_t MasterCol() const { return int32_t(B >> 15 & (kColLimit - 1)); }
    int32_t MasterRow() const { return int32_t(B >> 30 & (kRowLimit - 1)); }
    // Whether it holds (col, row), its master's cell not counted.
    bool Holds(int32_t col, int32_t row) const {
      return col >= Col1() && col <= Col2() && row >= Row1() && row <= Row2() &&
             (uint64_t(uint32_t(col)) << 15 | uint64_t(uint32_t(row)) << 30) !=
                 (B & ~uint64_t{kColLimit - 1});
    }
  };

  const TKept& At(uint32_t i) const {
    ++FWork.AreaReads;
    return FAreas[i];
  }
  // The key of an area in the index of its pair of levels (below), from its first row and column.
  auto KeyOf(int32_t rowLevel, int32_t colLevel) const {
    return [this, rowLevel, colLevel](uint32_t i) {
      const TKept& k = At(i);
      return LevelKey(rowLevel, colLevel, k.Row1(), k.Col1());
    };
  }
  // An area's blocks at a pair of levels, as the key of its pair's index: the column block in the
  // low bits, so that areas side by side on a row keep their keys side by side in the index.
  static uint64_t LevelKey(int32_t rowLevel, int32_t colLevel, int32_t row, int32_t col) {
    return (uint64_t(rowLevel) << 45) | (uint64_t(colLevel) << 40) |
           (uint64_t(uint32_t(row) >> rowLevel) << 14) | (uint32_t(col) >> colLevel);
  }

  // The look-up through the halvings of the sheet, for any cell: the area, or kNone.
  uint32_t FindByLevels(int32_t col, int32_t row);
  // The look-up through the live areas that begin at or before `col`, for a cell on the sweep's row.
  uint32_t FindLive(int32_t col, int32_t row);
  // Area i as the reader takes it, in FFound.
  const TXLSArrayFormulaArea* Found(uint32_t i);
  // Moves the sweep forward to `row`: the areas that begin by it become live, those that end
  // before it are dropped.
  void Advance(int32_t row);
  // Starts the sweep again at `row`, before the sweep's, from every area.
  void Restart(int32_t row);
  // Makes area i live on the sweep's row, or drops it.
  void MakeLive(uint32_t i);
  // Whether live neighbours (first column order) overlap: 1 or 0.
  int Overlap(TLive::const_iterator a, TLive::const_iterator b) const;

  // The areas in the order recorded, in one block grown by realloc (an area is copied as bytes), so
  // that a block grows by moving its pages where the allocator can, not by copying the areas into
  // fresh pages; from kPagedFrom bytes on, in a page buffer laid on huge pages (kws::PageBuffer),
  // doubled by a copy: the fresh pages of a million areas cost a page fault for each 4 KB.
  class TKeptList {
   public:
    static constexpr size_t kPagedFrom = kws::PageBuffer::kHugePage;
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    const TKept& operator[](size_t i) const { return FData[i]; }
    const TKept* begin() const { return FData; }
    const TKept* end() const { return FData + FSize; }
    void push_back(const TKept& k) {
      if (FSize == FRoom) Grow();
      FData[FSize++] = k;
    }
    void clear() { FSize = 0; }

   private:
    void Grow();
    struct TFree {
      void operator()(void* p) const { std::free(p); }
    };
    TKept* FData = nullptr;
    std::unique_ptr<TKept, TFree> FHeap;  // FData while it is a heap block,
    kws::PageBuffer FPaged;               // or once it is a page buffer
    size_t FSize = 0, FRoom = 0;
  };
  TKeptList FAreas;
  TXLSArrayFormulaArea FFound;           // the area Find found last
  TXLSCellArea FBounds{-1, -1, -1, -1};  // rows and columns any area covers
  // The areas by their place in the halvings of the sheet: an area's rows r1..r2 lie in one
  // block of 2^L rows that the area crosses in its middle (L the bit width of r1 xor r2), and so
  // do its columns with their own level. Two areas with the same levels and blocks share the
  // blocks' middle cell, so each key holds one area (its number in the order recorded); a cell
  // finds every area that can hold it by one look-up per pair of levels in use. One index per pair
  // (row level times 15 plus column level), so that the pairs of few areas are small tables the
  // caches keep.
  std::array<TXLSKeyIndex, 21 * 15> FIndex;
  std::array<uint16_t, 21> FLevels{};      // per row level, the column levels in use (a bit each)
  std::array<uint16_t, 21 * 15> FInUse{};  // the pairs in use (their index), in the order first used
  size_t FPairs = 0;                       // pairs of levels in use

  // The sweep: its row (-1 before the first look-up), the areas live on it, those still to come
  // by first row (those the sweep found when it last began, sorted and read from FNext on, and
  // those recorded since, a heap with the earliest on top) and the live ones by their last row (a
  // heap, the earliest on top). They hold the rows beside the areas, so that ordering them reads
  // no area.
  int32_t FRow = -1;
  TLive FLive;
  TRowAreas FComing, FLate, FEnding;
  size_t FNext = 0;
  size_t FOverlaps = 0;  // live neighbours that overlap
  // The look-ups' steps (searches of the live set and the indexes) since the sweep last started
  // again.
  uint64_t FLookUpSteps = 0;
  // Since the sweep last started: the look-ups, and those the sweep answered; the look-ups' steps
  // the next start waits for (at least the count of areas).
  uint64_t FLookUps = 0, FSwept = 0, FRestartBudget = 0;
  [[no_unique_address]] mutable TWork FWork;  // what is counted (nothing in the reader's)
};

using TXLSArrayAreas = TXLSArrayAreasOf<TNoArrayAreasWork>;

}  // namespace xls
