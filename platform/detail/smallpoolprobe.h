// What only tests read of the small-object pool: how many objects it has handed out, freed ones
// included, so that a test can pin how many objects a reading makes (the live count alone hides
// objects made and freed again).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/smallpool.h"

namespace kws::detail {

struct TSmallPoolProbe {
  // Objects handed out since the pool was made, freed ones included.
  static uint64_t Made(const SmallObjectPool& pool) {
    const std::lock_guard<std::mutex> hold(pool.lock_);
    return pool.made_;
  }
};

}  // namespace kws::detail
