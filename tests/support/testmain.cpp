// The main of every GoogleTest executable: GoogleTest's own, with the element pool's leak check
// around every test (poolleakcheck.h). Tests find the source tree (tests/data, the scripts beside
// the tests) through KWS_SOURCE_DIR: CTest sets it, and an executable run by hand, from any
// folder, gets the tree it was built from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/poolleakcheck.h"

int main(int argc, char** argv) {
  ::setenv("KWS_SOURCE_DIR", KWS_TEST_SOURCE_DIR, 0);  // before any thread
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new kws::test::PoolLeakCheck);
  return RUN_ALL_TESTS();
}
