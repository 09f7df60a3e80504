#include "tests/support/tempdir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Which failure the run of this program below makes: before the call, in the part run as the user
// nobody, or none.
constexpr char kFail[] = "KWS_TEST_RUN_UNPRIVILEGED_FAILS";

// A test's part run as the user nobody is judged alone: a failure the test made before the call is
// told once, as the test's own, and never again as the copy's; one the part makes is the copy's.
// The part runs as nobody, in a process of its own that holds no thread of the test's.
TEST(RunUnprivileged, ThePartRunsAsNobodyAndIsJudgedAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run by the superuser";
  if (const char* fail = std::getenv(kFail)) {
    const std::string_view where(fail);
    if (where == "before") ADD_FAILURE() << "failure before the call";
    kws::test::TempDir dir;
    kws::test::RunUnprivileged(dir, [&where] {
      EXPECT_EQ(::geteuid(), 65534u);
      if (where == "part") ADD_FAILURE() << "failure in the part";
    });
    return;
  }
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  struct Case {
    const char* fail;
    bool passes, toldBefore, toldAsTheCopys;
  };
  const Case cases[] = {
      {"none", true, false, false},
      {"before", false, true, false},
      {"part", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    const std::string command = std::string(kFail) + "=" + c.fail + " GTEST_OUTPUT= '" + self +
                                "' --gtest_filter=RunUnprivileged.ThePartRunsAsNobodyAndIsJudgedAlone 2>&1";
    std::FILE* run = ::popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, run)) > 0;) out.append(buf, n);
    const int status = ::pclose(run);
    EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, c.passes) << out;
    EXPECT_EQ(out.find("failure before the call") != std::string::npos, c.toldBefore) << out;
    EXPECT_EQ(out.find("failure in the part") != std::string::npos, c.toldAsTheCopys) << out;
    EXPECT_EQ(out.find("the part run as the user nobody failed") != std::string::npos, c.toldAsTheCopys)
        << out;
    EXPECT_EQ(out.find("Expected equality"), std::string::npos) << "the part ran as another user:\n" << out;
  }
}

}  // namespace
