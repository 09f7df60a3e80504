#include "xls/package/xpgblockarray.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace xls {

void* XpgAllocateBigBlock() {
  void* block = std::aligned_alloc(kXpgBigBlockBytes, kXpgBigBlockBytes);
  if (!block) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice only: where the system refuses it, the block stays ordinary memory.
  madvise(block, kXpgBigBlockBytes, MADV_HUGEPAGE);
#endif
  return block;
}

void XpgFreeBigBlock(void* block) noexcept { std::free(block); }

}  // namespace xls
