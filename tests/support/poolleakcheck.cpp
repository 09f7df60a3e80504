/*
 * Saves the shared pool's live count when each test starts; when the test ends, fails it by the
 * number of objects alive beyond that count.
 */
#include "tests/support/poolleakcheck.h"

#include "platform/smallpool.h"

namespace kws::test {

void PoolLeakCheck::OnTestStart(const ::testing::TestInfo&) {
  liveAtStart_ = SmallObjectPool::Shared().LiveCount();
}

void PoolLeakCheck::OnTestEnd(const ::testing::TestInfo&) {
  const size_t live = SmallObjectPool::Shared().LiveCount();
  // Only a rise fails the test.
  if (live > liveAtStart_)
    ADD_FAILURE() << live - liveAtStart_
                  << " object(s) of the element pool (kws::SmallObjectPool::Shared()) left alive by this "
                     "test: an element or another pooled object was not freed";
}

}  // namespace kws::test
