#include "xls/xlsxreader/xlskeyindex.h"

#include <bit>
#include <new>
#include <utility>

#include "xls/model/xlshashseed.h"

namespace xls {

TXLSKeyIndex::TXLSKeyIndex() : FSeed(NewHashSeed()) {}

void TXLSKeyIndex::Clear() {
  FKeys.reset();
  FValues.reset();
  FSize = FCount = FPlacedAgainAt = 0;
  FShift = 64;
  FLongWalk = false;
  FSeed = NewHashSeed();
}

void TXLSKeyIndex::Grow(size_t size) {
  std::unique_ptr<uint64_t[], TFree> keys(static_cast<uint64_t*>(std::calloc(size, sizeof(uint64_t))));
  std::unique_ptr<uint32_t[], TFree> values(static_cast<uint32_t*>(std::malloc(size * sizeof(uint32_t))));
  if (!keys || !values) throw std::bad_alloc();
  std::swap(keys, FKeys);
  std::swap(values, FValues);
  const size_t old = std::exchange(FSize, size);
  FShift = 64 - unsigned(std::countr_zero(size));
  for (size_t j = 0; j < old; ++j) {
    if (keys[j] == 0) continue;
    size_t i = Slot(keys[j]);
    while (FKeys[i] != 0) i = (i + 1) & (FSize - 1);
    FKeys[i] = keys[j];
    FValues[i] = values[j];
  }
}

void TXLSKeyIndex::PlaceAgain() {
  FLongWalk = false;
  if (FCount < 2 * FPlacedAgainAt) return;
  FPlacedAgainAt = FCount;
  FSeed = NewHashSeed();
  Grow(FSize);
}

}  // namespace xls
