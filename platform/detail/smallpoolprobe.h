// What only tests need of the small-object pool: how many objects it hands out, freed ones
// included, added to a count the test keeps, so that a test can pin how many objects a reading
// makes (the live count alone hides objects made and freed again).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/smallpool.h"

namespace kws::detail {

struct TSmallPoolProbe {
  // Each object the pool hands out from now on adds one to `made`, as long as it lives (nullptr:
  // no longer). The count is added to under the pool's lock: read it once the objects are made.
  static void CountMadeIn(SmallObjectPool& pool, uint64_t* made) {
    const std::lock_guard<SmallObjectPool::Lock> hold(pool.lock_);
    pool.made_ = made;
  }
};

}  // namespace kws::detail
