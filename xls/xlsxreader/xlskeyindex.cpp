/*
 * Grows and empties the slot array of TXLSKeyIndex, placing each kept value again from the 32 bits
 * of mix its slot holds, so that no caller's key is read.
 */
#include "xls/xlsxreader/xlskeyindex.h"

#include <bit>
#include <new>
#include <utility>

namespace xls {

TXLSKeyIndex::TXLSKeyIndex() = default;

void TXLSKeyIndex::Clear() {
  FSlots = nullptr;
  FHeap.reset();
  FPaged = kws::PageBuffer();
  FSize = FCount = 0;
  // No slots and a shift of 32: the next TryAdd grows the array to 16 slots.
  FShift = 32;
  FGuard.Reset();
}

void TXLSKeyIndex::Grow(size_t size) {
  if (size > kMaxSlots) throw std::bad_alloc();
  // The new array (zeros) beside the old one, whose values it takes; the old one goes at the end.
  std::unique_ptr<uint64_t[], TFree> heap;
  kws::PageBuffer paged;
  if (size * sizeof(uint64_t) >= kPagedFrom) {
    paged = kws::PageBuffer(size * sizeof(uint64_t), kws::PageBuffer::Unkept{});
  } else {
    heap.reset(static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t))));
    if (!heap) throw std::bad_alloc();
  }
  // The old array stays alive until return: the swaps hand its owner to `heap` or `paged`.
  const uint64_t* const slots = FSlots;
  FSlots = heap ? heap.get() : reinterpret_cast<uint64_t*>(paged.data());
  std::swap(heap, FHeap);
  std::swap(paged, FPaged);
  const size_t old = std::exchange(FSize, size);
  // For 16 slots the shift is 28, so a mix's top four bits pick one of the two blocks of eight.
  FShift = 32 - unsigned(std::countr_zero(size));
  for (size_t j = 0; j < old; ++j) {
    if (slots[j] == 0) continue;
    size_t i = Slot(uint32_t(slots[j] >> 32));
    while (FSlots[i] != 0) i = (i + 1) & (FSize - 1);
    FSlots[i] = slots[j];
  }
}

}  // namespace xls
