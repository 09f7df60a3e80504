/*
 * Replaces every global operator new and delete so each block passes through Take and Give, which
 * keep process-wide atomic counters that the HeapLive family reads. Take puts a header in front of
 * each block holding the requested size, so Give can subtract exactly what was added without any
 * table of blocks. The peak is raised only by Take and lowered only by ResetHeapPeak.
 */
#include "tests/support/heapcount.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Live bytes of operator new, the most there were since the last reset, the blocks taken and
// live, and the bytes taken.
std::atomic<int64_t> gLive{0}, gPeak{0}, gBlocks{0}, gBlocksLive{0}, gTaken{0};
// Each block starts with its size, in a header that keeps the block's alignment.
constexpr size_t kHeader = alignof(std::max_align_t);

// The caller gets the address just past the header: with a 16-byte header, n = 24 takes 40 bytes
// from malloc and returns p + 16.
void* Take(std::size_t n) noexcept {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &n, sizeof n);
  gBlocks.fetch_add(1);
  gBlocksLive.fetch_add(1);
  gTaken.fetch_add(int64_t(n));
  const int64_t live = gLive.fetch_add(int64_t(n)) + int64_t(n);
  // Retries only while this live total is above the stored peak; a failed compare_exchange_weak
  // reloads peak, so another thread's higher peak ends the loop.
  for (int64_t peak = gPeak.load(); live > peak && !gPeak.compare_exchange_weak(peak, live);) {
  }
  return p + kHeader;
}
// Null returns before touching the header, since deleting null must do nothing.
void Give(void* block) noexcept {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block) - kHeader;
  std::size_t n;
  std::memcpy(&n, p, sizeof n);
  gLive.fetch_sub(int64_t(n));
  gBlocksLive.fetch_sub(1);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
// Only the throwing forms turn a failed malloc into bad_alloc; the nothrow forms return null.
void* operator new(std::size_t n) {
  void* p = Take(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace kws::test {

int64_t HeapLive() { return gLive.load(); }
int64_t HeapPeak() { return gPeak.load(); }
// The peak restarts at the bytes live now, not at zero.
void ResetHeapPeak() { gPeak.store(gLive.load()); }
int64_t HeapBlocksTaken() { return gBlocks.load(); }
int64_t HeapBlocksLive() { return gBlocksLive.load(); }
int64_t HeapBytesTaken() { return gTaken.load(); }

}  // namespace kws::test
