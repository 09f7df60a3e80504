#include "platform/smallpool.h"

#include <new>
#include <utility>

#include "platform/filebytes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KWS_POOL_POISONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KWS_POOL_POISONS)
#define KWS_POOL_POISONS 1
#endif
#ifdef KWS_POOL_POISONS
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace kws {

namespace {

constexpr size_t kBlockSize = PageBuffer::kHugePage;

// Under AddressSanitizer the bytes of a block that no live object holds (not yet cut, or freed)
// are poisoned, so that a pointer kept into a freed object is reported as it is used; an object
// is unpoisoned for exactly the bytes asked for. The free list's link inside a freed object is
// unpoisoned only while the pool reads or writes it. A block is also a root region of the leak
// checker while it is held: heap memory that only a live object of the pool points to is not
// leaked. So the checker never reports an object of the pool that is never freed (nor what it
// owns): the tests compare the shared pool's live count before and after every test instead
// (tests/support/poolleakcheck.h). Elsewhere all of it is nothing.
#ifdef KWS_POOL_POISONS
void Poison(const void* p, size_t n) { __asan_poison_memory_region(p, n); }
void Unpoison(const void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
void WatchForLeaks(const void* p, size_t n) { __lsan_register_root_region(p, n); }
void UnwatchForLeaks(const void* p, size_t n) { __lsan_unregister_root_region(p, n); }
#else
void Poison(const void*, size_t) {}
void Unpoison(const void*, size_t) {}
void WatchForLeaks(const void*, size_t) {}
void UnwatchForLeaks(const void*, size_t) {}
#endif

size_t ClassOf(size_t size) { return size == 0 ? 0 : (size - 1) / SmallObjectPool::kGrain; }

}  // namespace

struct SmallObjectPool::Block {
  explicit Block(PageBuffer b) : buffer(std::move(b)) {}
  PageBuffer buffer;  // the memory this header lives at the start of
  uint8_t* bump = nullptr;
  uint8_t* end = nullptr;
  size_t live = 0;
  void* free[kClasses] = {};
  // In the pool's list of blocks holding freed objects of a class (not for the current block).
  Block* prev[kClasses] = {};
  Block* next[kClasses] = {};

  uint8_t* First() {
    return reinterpret_cast<uint8_t*>(this) + (sizeof(Block) + kGrain - 1) / kGrain * kGrain;
  }
  bool Listed(size_t c, Block* const* heads) const { return prev[c] || heads[c] == this; }
  void Reset() {
    bump = First();
    for (void*& f : free) f = nullptr;
  }
};

static_assert(sizeof(void*) <= SmallObjectPool::kGrain);

SmallObjectPool::~SmallObjectPool() {
  for (size_t c = 0; c < kClasses; ++c)
    while (withFree_[c]) ReleaseBlock(withFree_[c]);
  if (current_) ReleaseBlock(current_);
}

SmallObjectPool& SmallObjectPool::Shared() {
  static SmallObjectPool* pool = new SmallObjectPool;
  return *pool;
}

SmallObjectPool::Block* SmallObjectPool::NewBlock() {
  PageBuffer buffer(kBlockSize, PageBuffer::Unzeroed{});
  uint8_t* data = buffer.data();
  // A block is found from an object's address: it must start on its boundary.
  if (!data || buffer.size() < kBlockSize || reinterpret_cast<uintptr_t>(data) % kBlockSize != 0)
    throw std::bad_alloc();
  Block* b = new (data) Block(std::move(buffer));
  b->Reset();
  b->end = data + kBlockSize;
  Poison(b->First(), size_t(b->end - b->First()));
  WatchForLeaks(data, kBlockSize);
  ++blocks_;
  return b;
}

void SmallObjectPool::ReleaseBlock(Block* b) noexcept {
  for (size_t c = 0; c < kClasses; ++c)
    if (b->Listed(c, withFree_)) Unlink(b, c);
  if (b == current_) current_ = nullptr;
  UnwatchForLeaks(b, kBlockSize);
  Unpoison(b->First(), size_t(b->end - b->First()));  // the page buffer is taken again elsewhere
  PageBuffer buffer = std::move(b->buffer);
  b->~Block();
  --blocks_;
  // `buffer` gives the memory back as it goes.
}

void SmallObjectPool::Link(Block* b, size_t c) noexcept {
  b->prev[c] = nullptr;
  b->next[c] = withFree_[c];
  if (withFree_[c]) withFree_[c]->prev[c] = b;
  withFree_[c] = b;
}

void SmallObjectPool::Unlink(Block* b, size_t c) noexcept {
  if (b->prev[c])
    b->prev[c]->next[c] = b->next[c];
  else
    withFree_[c] = b->next[c];
  if (b->next[c]) b->next[c]->prev[c] = b->prev[c];
  b->prev[c] = b->next[c] = nullptr;
}

void* SmallObjectPool::Pop(Block* b, size_t c) noexcept {
  void* p = b->free[c];
  Unpoison(p, sizeof(void*));
  b->free[c] = *static_cast<void**>(p);
  Poison(p, sizeof(void*));
  if (!b->free[c] && b->Listed(c, withFree_)) Unlink(b, c);
  ++b->live;
  ++live_;
  return p;
}

// The current block stops being it: it is listed for the classes whose freed objects it holds.
void SmallObjectPool::Retire(Block* b) noexcept {
  for (size_t c = 0; c < kClasses; ++c)
    if (b->free[c] && !b->Listed(c, withFree_)) Link(b, c);
}

void* SmallObjectPool::Allocate(size_t size) {
  if (size > kLargest) return ::operator new(size);
  void* p = Take(size);
  Unpoison(p, size);
  return p;
}

void* SmallObjectPool::Take(size_t size) {
  const size_t c = ClassOf(size);
  const size_t bytes = (c + 1) * kGrain;
  const std::lock_guard<Lock> hold(lock_);
  if (made_) [[unlikely]]
    ++*made_;
  if (Block* b = current_) {
    if (b->free[c]) return Pop(b, c);
    if (size_t(b->end - b->bump) < bytes && b->live == 0) b->Reset();  // all gone: cut it anew
    if (size_t(b->end - b->bump) >= bytes) {
      void* p = b->bump;
      b->bump += bytes;
      ++b->live;
      ++live_;
      return p;
    }
  }
  if (Block* b = withFree_[c]) return Pop(b, c);
  Block* b = NewBlock();
  if (current_) Retire(current_);
  current_ = b;
  void* p = b->bump;
  b->bump += bytes;
  ++b->live;
  ++live_;
  return p;
}

void SmallObjectPool::Free(void* p, size_t size) noexcept {
  if (!p) return;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  const size_t c = ClassOf(size);
  Block* b = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kBlockSize - 1));
  const std::lock_guard<Lock> hold(lock_);
  Unpoison(p, sizeof(void*));
  *static_cast<void**>(p) = b->free[c];
  b->free[c] = p;
  Poison(p, (c + 1) * kGrain);
  --b->live;
  --live_;
  if (b == current_) return;
  if (b->live == 0) {
    ReleaseBlock(b);
    return;
  }
  if (!b->Listed(c, withFree_)) Link(b, c);
}

size_t SmallObjectPool::BlockCount() const {
  const std::lock_guard<Lock> hold(lock_);
  return blocks_;
}

size_t SmallObjectPool::LiveCount() const {
  const std::lock_guard<Lock> hold(lock_);
  return live_;
}

}  // namespace kws
