// The leak check of the element pool, run around every test of every GoogleTest executable (the
// main of kws_test_main installs it). Element objects come from the process's small-object pool
// (kws::SmallObjectPool::Shared()), whose blocks the leak checker scans as root regions: an element
// never freed, and the heap memory it owns, are reachable to it and never reported. So the pool's
// live count is compared instead: a test that ends with more objects of the shared pool alive than
// it started with fails, naming how many it left.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

namespace kws::test {

class PoolLeakCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override;
  // Adds a failure to the test that ends when the shared pool holds more live objects than at its
  // start (GoogleTest still counts a failure added here to the test that ends).
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  size_t liveAtStart_ = 0;
};

}  // namespace kws::test
