// The main of every GoogleTest executable: GoogleTest's own, with the element pool's leak check
// around every test (poolleakcheck.h).
#include <gtest/gtest.h>

#include "tests/support/poolleakcheck.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new kws::test::PoolLeakCheck);
  return RUN_ALL_TESTS();
}
