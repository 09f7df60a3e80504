// Memory for small objects that a load makes and frees by the hundred thousand (the element trees
// of a package's parts): taken from 2 MiB page buffers laid on huge pages instead of the heap.
//
// Why: on a machine that gives huge pages only on request, each fresh 4 KB page of the heap costs
// a fault on its first touch (several microseconds under a hypervisor), and a drawing of fifty
// thousand pictures touches tens of thousands of them; the heap's bins also sort and merge the
// freed objects one by one. Here a block is one huge page, objects of one size class are cut
// from it in turn and freed ones are handed out again, and a block whose objects are all gone is
// given back at once (to the page buffers kept for the next load).
//
// Layout: each block starts on a 2 MiB boundary with its header, so the block of an object is
// its address rounded down. Sizes are served in steps of kGrain up to kLargest; anything larger
// comes from the heap. One block is the current one (new objects are cut from it); the others
// are listed, per size class, while they hold freed objects of that class, and a request that
// the current block cannot serve takes one from there before a new block is made. Every call
// takes the pool's lock: objects may be freed by another thread than the one that made them.
//
// Under AddressSanitizer the pool runs as it does elsewhere, its free bytes poisoned: a use of a
// freed object, or of the bytes past the size asked for, is reported like one of the heap. An
// object never freed is not reported by the leak checker (the blocks are its root regions): every
// test fails instead when it ends with more live objects in the shared pool than it began with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kws {

namespace detail {
struct TSmallPoolProbe;
}

class SmallObjectPool {
 public:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargest = 1024;
  static constexpr size_t kClasses = kLargest / kGrain;

  SmallObjectPool() = default;
  // Gives back every block; the objects made from it must be gone.
  ~SmallObjectPool();
  SmallObjectPool(const SmallObjectPool&) = delete;
  SmallObjectPool& operator=(const SmallObjectPool&) = delete;

  // Memory for `size` bytes, aligned to kGrain; throws std::bad_alloc when none is left.
  void* Allocate(size_t size);
  // Gives back what Allocate(size) returned, with the same size.
  void Free(void* p, size_t size) noexcept;

  // Blocks held and objects made from them not yet freed (for tests and measurements).
  size_t BlockCount() const;
  size_t LiveCount() const;

  // The process's pool, never destroyed (objects of statics may outlive any order of exit).
  static SmallObjectPool& Shared();

 private:
  struct Block;
  Block* NewBlock();
  void ReleaseBlock(Block* b) noexcept;
  void Link(Block* b, size_t c) noexcept;
  void Unlink(Block* b, size_t c) noexcept;
  void* Take(size_t size);
  void* Pop(Block* b, size_t c) noexcept;
  void Retire(Block* b) noexcept;

  // The pool's lock: one atomic step each way while no other thread holds it (a search's threads
  // seldom meet here), a wait in the kernel while one does. A mutex of the C library costs several
  // times that, for each of the hundreds of thousands of objects a load makes and frees.
  class Lock {
   public:
    void lock() noexcept {
      uint32_t was = 0;
      if (state_.compare_exchange_strong(was, 1, std::memory_order_acquire)) return;
      if (was != 2) was = state_.exchange(2, std::memory_order_acquire);
      while (was != 0) {
        state_.wait(2, std::memory_order_relaxed);
        was = state_.exchange(2, std::memory_order_acquire);
      }
    }
    void unlock() noexcept {
      if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
    }

   private:
    std::atomic<uint32_t> state_{0};  // 0 free, 1 held, 2 held and waited for
  };

  mutable Lock lock_;
  Block* current_ = nullptr;
  Block* withFree_[kClasses] = {};
  size_t blocks_ = 0;
  size_t live_ = 0;
  // Where each object handed out is counted, under the lock (nullptr, as in a search: nowhere); a
  // count lent by a test through detail::TSmallPoolProbe.
  uint64_t* made_ = nullptr;
  friend struct detail::TSmallPoolProbe;
};

// A base for a class whose objects a load makes by the ten thousand and keeps until the model goes
// (a workbook's sheets and names, a package's entries and parts): they come from the shared pool,
// a huge page at a time, not from fresh heap pages each faulted in on first touch. Empty: it adds
// no bytes to the class. A class deleted through a base pointer needs a virtual destructor (as
// always), which also hands the object's own size to the pool.
class PooledObject {
 public:
  static void* operator new(size_t size) { return SmallObjectPool::Shared().Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { SmallObjectPool::Shared().Free(p, size); }
};

}  // namespace kws
