#include "tests/support/tempdir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kws::test {

BackgroundProcess::BackgroundProcess(const std::function<void()>& body) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start a second process");
  if (pid_ == 0) {
    body();
    ::_exit(0);
  }
}

BackgroundProcess::~BackgroundProcess() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

namespace {

// Set in the environment of the copy of a test that RunUnprivileged starts.
constexpr char kAsNobody[] = "KWS_TEST_AS_NOBODY";

// In the copy: takes the user and group nobody, runs the body and leaves with its verdict, counting
// only the failures the body made (the test's own, before the call, were the caller's too).
[[noreturn]] void RunAsNobody(const TempDir& dir, const std::function<void()>& body) {
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNoGroup = 65534;
  if (::chown(dir.path().c_str(), kNobody, kNoGroup) != 0 || ::setgroups(0, nullptr) != 0 ||
      ::setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) {
    std::fprintf(stderr, "cannot become the user nobody: %s\n", std::strerror(errno));
    ::_exit(2);
  }
  if (::access(dir.path().c_str(), R_OK | W_OK | X_OK) != 0) {
    std::fprintf(stderr, "the user nobody cannot write in %s (the temporary folder: TMPDIR): %s\n",
                 dir.path().c_str(), std::strerror(errno));
    ::_exit(2);
  }
  const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
  const int before = result.total_part_count();
  // The copy never returns into the test: an exception ends it as a failure, and it leaves without
  // exit handlers (the test's own process ends the test and checks its leaks).
  bool failed = true;
  try {
    body();
    failed = false;
    for (int i = before; i < result.total_part_count(); ++i)
      failed = failed || result.GetTestPartResult(i).failed();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "exception as the user nobody: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "exception as the user nobody\n");
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(failed ? 1 : 0);
}

}  // namespace

void RunUnprivileged(const TempDir& dir, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  if (const char* mark = std::getenv(kAsNobody); mark && *mark) RunAsNobody(dir, body);
  // The test runs again, alone, in a new process of this program, which takes the user at this
  // call: a copy made by fork alone would run test code in a copy of a process that may hold
  // threads (a lock one of them held stays held). Its arguments and environment are made before
  // the fork; it writes no report of its own.
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> args = {
      "/proc/self/exe", std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()};
  std::vector<std::string> env = {std::string(kAsNobody) + "=1"};
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (!var.starts_with(kAsNobody) && !var.starts_with("GTEST_")) env.emplace_back(var);
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0) << std::strerror(errno);
  if (child == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run as the user nobody failed (see above); wait status " << status;
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kws-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::filesystem::path& name, std::string_view bytes) const {
  const auto full = path_ / name;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full;
}

std::filesystem::path SourceDir() {
  const char* root = std::getenv("KWS_SOURCE_DIR");
  return std::filesystem::path(root && *root ? root : KWS_TEST_SOURCE_DIR);
}

std::filesystem::path DataDir() { return SourceDir() / "tests" / "data"; }

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DeepFolder::DeepFolder(const std::filesystem::path& root, const std::string& name, int levels)
    : root_(root), name_(name) {
  fds_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fds_.back() < 0) throw std::runtime_error("cannot open " + root.string());
  for (int k = 1; k <= levels; ++k) {
    if (::mkdirat(fds_.back(), name.c_str(), 0755) != 0)
      throw std::runtime_error("cannot make a deep folder");
    fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fds_.back() < 0) throw std::runtime_error("cannot open a deep folder");
  }
}

DeepFolder::~DeepFolder() {
  for (const auto& [level, file] : files_) ::unlinkat(fds_[size_t(level)], file.c_str(), 0);
  for (const auto& [level, folder] : folders_) ::unlinkat(fds_[size_t(level)], folder.c_str(), AT_REMOVEDIR);
  for (size_t k = fds_.size(); k-- > 1;) {
    ::unlinkat(fds_[k - 1], name_.c_str(), AT_REMOVEDIR);
    ::close(fds_[k]);
  }
  ::close(fds_[0]);
}

void DeepFolder::Write(int level, const std::string& file, std::string_view bytes) {
  const int fd =
      ::openat(fds_.at(size_t(level)), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + file);
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + file);
  files_.emplace_back(level, file);
}

void DeepFolder::MakeFolder(int level, const std::string& folder) {
  if (::mkdirat(fds_.at(size_t(level)), folder.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make " + folder);
  folders_.emplace_back(level, folder);
}

std::filesystem::path DeepFolder::Path(int level) const {
  std::filesystem::path p = root_;
  for (int k = 1; k <= level; ++k) p /= name_;
  return p;
}

}  // namespace kws::test
