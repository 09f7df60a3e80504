#include "platform/smallpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/filebytes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KWS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KWS_TEST_ASAN)
#define KWS_TEST_ASAN 1
#endif
#ifdef KWS_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

using kws::SmallObjectPool;

struct Made {
  uint8_t* p;
  size_t size;
  uint8_t mark;
};

void Fill(const Made& m) { std::memset(m.p, m.mark, m.size); }

bool Intact(const Made& m) {
  for (size_t i = 0; i < m.size; ++i)
    if (m.p[i] != m.mark) return false;
  return true;
}

TEST(SmallObjectPool, ObjectsOfEverySizeAreAlignedApartAndReused) {
  SmallObjectPool pool;
  std::vector<Made> made;
  for (size_t size = 1; size <= SmallObjectPool::kLargest; size += 7)
    made.push_back({static_cast<uint8_t*>(pool.Allocate(size)), size, uint8_t(size)});
  for (const Made& m : made) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.p) % SmallObjectPool::kGrain, 0u) << m.size;
    Fill(m);
  }
  for (const Made& m : made) EXPECT_TRUE(Intact(m)) << "object of " << m.size << " bytes overwritten";
  EXPECT_EQ(pool.LiveCount(), made.size());
  // A freed object serves the next request of its size class.
  uint8_t* freed = made[3].p;
  pool.Free(freed, made[3].size);
  EXPECT_EQ(pool.Allocate(made[3].size), freed);
  for (const Made& m : made) pool.Free(m.p, m.size);
  EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST(SmallObjectPool, BlocksWhoseObjectsAreAllGoneAreGivenBack) {
  SmallObjectPool pool;
  // Enough objects for several blocks; then all freed but those of the last block.
  std::vector<void*> made;
  for (int i = 0; i < 100000; ++i) made.push_back(pool.Allocate(96));
  const size_t blocks = pool.BlockCount();
  ASSERT_GE(blocks, 4u);
  for (void* p : made) pool.Free(p, 96);
  EXPECT_EQ(pool.BlockCount(), 1u) << "only the current block stays";
  EXPECT_EQ(pool.LiveCount(), 0u);
  // One object kept alive in each block keeps exactly those blocks.
  made.clear();
  for (int i = 0; i < 100000; ++i) made.push_back(pool.Allocate(96));
  std::vector<void*> kept;
  for (size_t i = 0; i < made.size(); ++i) {
    if (i % 20000 == 0)
      kept.push_back(made[i]);
    else
      pool.Free(made[i], 96);
  }
  EXPECT_LE(pool.BlockCount(), kept.size() + 1);
  EXPECT_GE(pool.BlockCount(), 2u);
  // The freed room of the older blocks serves new objects before any new block is made.
  const size_t before = pool.BlockCount();
  std::vector<void*> again;
  for (int i = 0; i < 90000; ++i) again.push_back(pool.Allocate(96));
  EXPECT_EQ(pool.BlockCount(), before);
  for (void* p : again) pool.Free(p, 96);
  for (void* p : kept) pool.Free(p, 96);
  EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(SmallObjectPool, LargeObjectsComeFromTheHeap) {
  SmallObjectPool pool;
  void* p = pool.Allocate(SmallObjectPool::kLargest + 1);
  std::memset(p, 0x5a, SmallObjectPool::kLargest + 1);
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_EQ(pool.LiveCount(), 0u);
  pool.Free(p, SmallObjectPool::kLargest + 1);
}

// Made and freed in a random order over many sizes: no object is ever handed out twice (each
// keeps its mark until it is freed), and nothing is held once all are gone.
TEST(SmallObjectPool, RandomMakingAndFreeingKeepsEveryObjectApart) {
  constexpr uint32_t kSeed = 20261212;
  std::mt19937 rng(kSeed);
  SmallObjectPool pool;
  std::vector<Made> live;
  for (int step = 0; step < 400000; ++step) {
    if (live.empty() || rng() % 100 < 55) {
      const size_t size = 1 + rng() % (rng() % 8 == 0 ? SmallObjectPool::kLargest : 200);
      Made m{static_cast<uint8_t*>(pool.Allocate(size)), size, uint8_t(rng())};
      Fill(m);
      live.push_back(m);
    } else {
      const size_t i = rng() % live.size();
      ASSERT_TRUE(Intact(live[i])) << "seed " << kSeed << ", step " << step;
      pool.Free(live[i].p, live[i].size);
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (const Made& m : live) {
    ASSERT_TRUE(Intact(m)) << "seed " << kSeed;
    pool.Free(m.p, m.size);
  }
  EXPECT_EQ(pool.LiveCount(), 0u);
  EXPECT_LE(pool.BlockCount(), 1u);
}

// Objects made on one thread and freed on another, as a search's model may be let go by the
// thread that did not read it.
TEST(SmallObjectPool, ObjectsFreedByAnotherThread) {
  SmallObjectPool pool;
  std::vector<void*> first(20000), second(20000);
  std::thread a([&] {
    for (void*& p : first) p = pool.Allocate(48);
  });
  std::thread b([&] {
    for (void*& p : second) p = pool.Allocate(80);
  });
  a.join();
  b.join();
  std::thread c([&] {
    for (void* p : first) pool.Free(p, 48);
  });
  std::thread d([&] {
    for (void* p : second) pool.Free(p, 80);
  });
  c.join();
  d.join();
  EXPECT_EQ(pool.LiveCount(), 0u);
  EXPECT_LE(pool.BlockCount(), 1u);
}

// ---- under AddressSanitizer: the pool's free bytes are poisoned ----------------------------------

#ifdef KWS_TEST_ASAN
bool Poisoned(const void* p) { return __asan_address_is_poisoned(p) != 0; }

TEST(SmallObjectPool_Sanitizer, FreeBytesArePoisonedAndObjectsAreNot) {
  SmallObjectPool pool;
  auto* a = static_cast<uint8_t*>(pool.Allocate(40));  // a slot of 48 bytes
  EXPECT_EQ(__asan_region_is_poisoned(a, 40), nullptr);
  EXPECT_TRUE(Poisoned(a + 40)) << "the bytes past the size asked for";
  EXPECT_TRUE(Poisoned(a + 48)) << "the block's bytes not yet cut";
  pool.Free(a, 40);
  EXPECT_TRUE(Poisoned(a)) << "a freed object, its free-list link included";
  EXPECT_TRUE(Poisoned(a + 47));
  auto* b = static_cast<uint8_t*>(pool.Allocate(33));
  ASSERT_EQ(b, a) << "the freed slot serves the next object of its class";
  EXPECT_EQ(__asan_region_is_poisoned(b, 33), nullptr);
  EXPECT_TRUE(Poisoned(b + 40));
  pool.Free(b, 33);
}

TEST(SmallObjectPool_Sanitizer, UseOfAFreedObjectIsReported) {
  EXPECT_DEATH(
      {
        SmallObjectPool pool;
        auto* p = static_cast<volatile uint8_t*>(pool.Allocate(64));
        void* other = pool.Allocate(64);  // keeps the block from being cut anew
        pool.Free(const_cast<uint8_t*>(p), 64);
        p[8] = 1;
        pool.Free(other, 64);
      },
      "use-after-poison");
}

// A block given back goes to the page buffers kept for the next load, which may hand it to any
// other user: none of its bytes stays poisoned (a zeroed buffer taken now writes all of them).
TEST(SmallObjectPool_Sanitizer, BlocksGivenBackAreUnpoisoned) {
  {
    SmallObjectPool pool;
    pool.Free(pool.Allocate(16), 16);
  }
  kws::PageBuffer again(kws::PageBuffer::kHugePage);
  EXPECT_EQ(__asan_region_is_poisoned(again.data(), again.size()), nullptr);
}
#endif

}  // namespace
