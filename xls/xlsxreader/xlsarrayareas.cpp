#include "xls/xlsxreader/xlsarrayareas.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <new>

namespace xls {

template <class TWork>
void TXLSArrayAreasOf<TWork>::TKeptList::Grow() {
  const size_t room = FRoom ? 2 * FRoom : 64;
  if (room * sizeof(TKept) < kPagedFrom) {
    void* p = std::realloc(FHeap.get(), room * sizeof(TKept));
    if (!p) throw std::bad_alloc();
    (void)FHeap.release();
    FHeap.reset(static_cast<TKept*>(p));
    FData = FHeap.get();
  } else {
    kws::PageBuffer paged(room * sizeof(TKept), kws::PageBuffer::Unkept{});
    if (FSize) std::memcpy(paged.data(), FData, FSize * sizeof(TKept));
    FPaged = std::move(paged);
    FHeap.reset();
    FData = reinterpret_cast<TKept*>(FPaged.data());
  }
  FRoom = room;
}

template <class TWork>
bool TXLSArrayAreasOf<TWork>::Add(const TXLSArrayFormulaArea& a) {
  const TXLSCellArea& r = a.Area;
  // The master's cell is never a child, so an area of that cell alone holds none.
  if (r.Col1 == r.Col2 && r.Row1 == r.Row2 && r.Col1 == a.MasterCol && r.Row1 == a.MasterRow) return true;
  // Bounds and master as kept (the reader's are the sheet's).
  if (r.Row1 < 0 || r.Row1 > r.Row2 || r.Row2 >= kRowLimit || r.Col1 < 0 || r.Col1 > r.Col2 ||
      r.Col2 >= kColLimit || a.MasterRow < 0 || a.MasterRow >= kRowLimit || a.MasterCol < 0 ||
      a.MasterCol >= kColLimit)
    return false;
  const int32_t rl = std::bit_width(uint32_t(r.Row1 ^ r.Row2)),
                cl = std::bit_width(uint32_t(r.Col1 ^ r.Col2));
  const uint32_t i = uint32_t(FAreas.size());
  const size_t pair = size_t(rl * 15 + cl);
  ++FWork.Steps;
  if (!FIndex[pair].TryAdd(LevelKey(rl, cl, r.Row1, r.Col1), i, KeyOf(rl, cl))) return false;
  FAreas.push_back(
      {uint64_t(r.Row1) | uint64_t(r.Row2) << 21 | uint64_t(r.Col1) << 42 | uint64_t(a.IsArray) << 57,
       uint64_t(r.Col2) | uint64_t(a.MasterCol) << 15 | uint64_t(a.MasterRow) << 30});
  if (!(FLevels[size_t(rl)] & (1u << cl))) FInUse[FPairs++] = uint16_t(pair);
  FLevels[size_t(rl)] |= uint16_t(1u << cl);
  if (FBounds.Col1 < 0) {
    FBounds = r;
  } else {
    FBounds.Col1 = std::min(FBounds.Col1, r.Col1);
    FBounds.Row1 = std::min(FBounds.Row1, r.Row1);
    FBounds.Col2 = std::max(FBounds.Col2, r.Col2);
    FBounds.Row2 = std::max(FBounds.Row2, r.Row2);
  }
  if (FRow < 0) return true;  // the sweep takes the areas when it begins
  if (r.Row1 <= FRow) {
    MakeLive(i);
  } else {
    FLate.emplace_back(r.Row1, i);
    std::push_heap(FLate.begin(), FLate.end(), std::greater<>());
  }
  return true;
}

template <class TWork>
int TXLSArrayAreasOf<TWork>::Overlap(TLive::const_iterator a, TLive::const_iterator b) const {
  return At(a->second).Col2() >= b->first ? 1 : 0;
}

template <class TWork>
void TXLSArrayAreasOf<TWork>::MakeLive(uint32_t i) {
  const TKept& k = At(i);
  if (k.Row2() < FRow) return;  // ended before the sweep's row: only the halvings find it
  ++FWork.Steps;
  const auto it = FLive.emplace(k.Col1(), i).first;
  const auto next = std::next(it);
  if (it != FLive.begin()) {
    const auto prev = std::prev(it);
    if (next != FLive.end()) FOverlaps -= size_t(Overlap(prev, next));
    FOverlaps += size_t(Overlap(prev, it));
  }
  if (next != FLive.end()) FOverlaps += size_t(Overlap(it, next));
  FEnding.emplace_back(k.Row2(), i);
  std::push_heap(FEnding.begin(), FEnding.end(), std::greater<>());
}

template <class TWork>
void TXLSArrayAreasOf<TWork>::Advance(int32_t row) {
  if (FRow < 0) return Restart(row);  // the sweep begins
  FRow = row;
  while (!FEnding.empty() && FEnding.front().first < row) {
    const uint32_t i = FEnding.front().second;
    std::pop_heap(FEnding.begin(), FEnding.end(), std::greater<>());
    FEnding.pop_back();
    ++FWork.Steps;
    const auto it = FLive.find({At(i).Col1(), i});
    const auto next = std::next(it);
    if (next != FLive.end()) FOverlaps -= size_t(Overlap(it, next));
    if (it != FLive.begin()) {
      const auto prev = std::prev(it);
      FOverlaps -= size_t(Overlap(prev, it));
      if (next != FLive.end()) FOverlaps += size_t(Overlap(prev, next));
    }
    FLive.erase(it);
  }
  for (; FNext < FComing.size() && FComing[FNext].first <= row; ++FNext) {
    ++FWork.Steps;
    MakeLive(FComing[FNext].second);
  }
  if (FNext && FNext == FComing.size()) {
    TRowAreas().swap(FComing);  // every area found has come: its memory goes back
    FNext = 0;
  }
  while (!FLate.empty() && FLate.front().first <= row) {
    const uint32_t i = FLate.front().second;
    std::pop_heap(FLate.begin(), FLate.end(), std::greater<>());
    FLate.pop_back();
    ++FWork.Steps;
    MakeLive(i);
  }
}

template <class TWork>
const TXLSArrayFormulaArea* TXLSArrayAreasOf<TWork>::Find(int32_t col, int32_t row) {
  if (FAreas.empty() || col < FBounds.Col1 || col > FBounds.Col2 || row < FBounds.Row1 || row > FBounds.Row2)
    return nullptr;
  if (row < FRow) {
    // A row before the sweep's: looked up through the halvings until the look-ups since the sweep
    // last started have cost the budget, then the sweep starts again here.
    if (FLookUpSteps < std::max<uint64_t>(FRestartBudget, FAreas.size())) {
      ++FLookUps;
      return Found(FindByLevels(col, row));
    }
    Restart(row);
  } else if (row > FRow) {
    Advance(row);
  }
  ++FLookUps;
  if (FOverlaps) {
    // Live areas overlap on the sweep's row: those that begin at or before the cell's column are
    // the ones that can hold it; when they are fewer than the pairs of levels in use, they are
    // looked at one by one (an area over the whole sheet above a few on each row: a few steps, not
    // one for each pair).
    return Found(FLive.size() < FPairs ? FindLive(col, row) : FindByLevels(col, row));
  }
  ++FWork.Steps;
  ++FLookUpSteps;
  ++FSwept;
  auto it = FLive.upper_bound({col, std::numeric_limits<uint32_t>::max()});
  if (it == FLive.begin()) return nullptr;
  const uint32_t i = std::prev(it)->second;
  return Found(At(i).Holds(col, row) ? i : kNone);
}

template <class TWork>
const TXLSArrayFormulaArea* TXLSArrayAreasOf<TWork>::Found(uint32_t i) {
  if (i == kNone) return nullptr;
  const TKept& k = FAreas[i];
  FFound.Area = {k.Row1(), k.Row2(), k.Col1(), k.Col2()};
  FFound.MasterCol = k.MasterCol();
  FFound.MasterRow = k.MasterRow();
  FFound.IsArray = k.IsArray();
  return &FFound;
}

template <class TWork>
void TXLSArrayAreasOf<TWork>::Restart(int32_t row) {
  // A sweep that answered less than half of its look-ups (rows out of order, or live areas that
  // overlap) was not worth starting: the next start waits for twice the look-ups' steps, so that
  // starts that do not pay cost a share of the look-ups that halves each time.
  FRestartBudget = 2 * FSwept < FLookUps ? 2 * std::max<uint64_t>(FRestartBudget, FAreas.size()) : 0;
  FLookUps = FSwept = 0;
  FRow = row;
  FLive.clear();
  FEnding.clear();
  FComing.clear();
  FLate.clear();
  FNext = 0;
  FOverlaps = 0;
  FWork.Steps += FAreas.size();
  size_t coming = 0;
  for (const TKept& k : FAreas) coming += k.Row1() > row ? 1 : 0;
  FWork.AreaReads += FAreas.size();
  FComing.reserve(coming);
  for (uint32_t i = 0; i < uint32_t(FAreas.size()); ++i) {
    if (const int32_t r1 = At(i).Row1(); r1 > row)
      FComing.emplace_back(r1, i);
    else
      MakeLive(i);
  }
  // Areas recorded in row order, as a program writes them, come sorted.
  if (!std::is_sorted(FComing.begin(), FComing.end())) std::sort(FComing.begin(), FComing.end());
  FLookUpSteps = 0;
}

template <class TWork>
uint32_t TXLSArrayAreasOf<TWork>::FindLive(int32_t col, int32_t row) {
  uint32_t first = kNone;
  ++FSwept;
  for (auto it = FLive.begin(); it != FLive.end() && it->first <= col; ++it) {
    ++FWork.Steps;
    ++FLookUpSteps;
    if (it->second < first && At(it->second).Holds(col, row)) first = it->second;
  }
  return first;
}

template <class TWork>
uint32_t TXLSArrayAreasOf<TWork>::FindByLevels(int32_t col, int32_t row) {
  uint32_t first = kNone;
  for (size_t k = 0; k < FPairs; ++k) {
    const int32_t pair = FInUse[k], rl = pair / 15, cl = pair % 15;
    uint32_t i = kNone;
    ++FWork.Steps;
    ++FLookUpSteps;
    if (FIndex[size_t(pair)].Find(LevelKey(rl, cl, row, col), i, KeyOf(rl, cl)) && i < first &&
        At(i).Holds(col, row))
      first = i;
  }
  return first;
}

template <class TWork>
void TXLSArrayAreasOf<TWork>::Clear() {
  FAreas.clear();
  for (size_t k = 0; k < FPairs; ++k) FIndex[FInUse[k]].Clear();
  FLevels = {};
  FPairs = 0;
  FBounds = {-1, -1, -1, -1};
  FRow = -1;
  FLive.clear();
  FComing.clear();
  FLate.clear();
  FNext = 0;
  FEnding.clear();
  FOverlaps = 0;
  FLookUpSteps = FLookUps = FSwept = FRestartBudget = 0;
}

template class TXLSArrayAreasOf<TNoArrayAreasWork>;
template class TXLSArrayAreasOf<TArrayAreasWork>;

}  // namespace xls
