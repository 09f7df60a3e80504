/*
 * Hands out the bytes of a static table as a span valid for the program's life.
 */
#include "xls/engine/xlsfileload.h"

namespace xls {

std::span<const uint8_t> EmptyLegacyWorkbook() {
  static constexpr uint8_t kBytes[] = {
#include "xls/engine/xlsemptyxls.gen.inc"
  };
  return kBytes;
}

}  // namespace xls
