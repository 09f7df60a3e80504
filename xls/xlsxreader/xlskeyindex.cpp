#include "xls/xlsxreader/xlskeyindex.h"

#include <bit>
#include <new>
#include <utility>

#include "xls/model/xlshashseed.h"

namespace xls {

TXLSKeyIndex::TXLSKeyIndex() : FSeed(NewHashSeed()) {}

void TXLSKeyIndex::Clear() {
  FSlots.reset();
  FSize = FCount = FPlacedAgainAt = 0;
  FShift = 32;
  NewSeed();
}

void TXLSKeyIndex::NewSeed() { FSeed = NewHashSeed(); }

void TXLSKeyIndex::Grow(size_t size) {
  if (size > kMaxSlots) throw std::bad_alloc();
  std::unique_ptr<uint64_t[], TFree> slots(static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t))));
  if (!slots) throw std::bad_alloc();
  std::swap(slots, FSlots);
  const size_t old = std::exchange(FSize, size);
  FShift = 32 - unsigned(std::countr_zero(size));
  for (size_t j = 0; j < old; ++j) {
    if (slots[j] == 0) continue;
    size_t i = Slot(uint32_t(slots[j] >> 32));
    while (FSlots[i] != 0) i = (i + 1) & (FSize - 1);
    FSlots[i] = slots[j];
  }
}

}  // namespace xls
