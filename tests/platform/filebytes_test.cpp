#include "platform/filebytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 131 + (i >> 8));
  return v;
}

TEST(ReadFileBytes, ReadsFilesOfEverySizeWhole) {
  kws::test::TempDir dir;
  for (size_t n : {size_t{0}, size_t{1}, size_t{4096}, (size_t{1} << 20) + 17, (size_t{3} << 20)}) {
    auto want = Pattern(n);
    auto path = dir.path() / ("f" + std::to_string(n));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(want.data()), std::streamsize(n));
    std::vector<uint8_t> got{1, 2, 3};
    ASSERT_TRUE(kws::ReadFileBytes(path, got)) << n;
    EXPECT_EQ(got, want) << n;
  }
}

TEST(ReadFileBytes, MissingFileOrFolderIsFalse) {
  kws::test::TempDir dir;
  std::vector<uint8_t> got;
  EXPECT_FALSE(kws::ReadFileBytes(dir.path() / "none", got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(kws::ReadFileBytes(dir.path(), got));
}

TEST(MappedFile, MapsRegularFilesOnly) {
  kws::test::TempDir dir;
  // A small file and one of a huge page and more (read into huge pages): the same bytes.
  for (const size_t size : {size_t{100000}, (size_t{5} << 20) + 3}) {
    auto want = Pattern(size);
    auto path = dir.path() / "f";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(want.data()), std::streamsize(want.size()));
    kws::MappedFile f(path);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), f.bytes().begin(), f.bytes().end())) << size;
  }
  std::ofstream(dir.path() / "empty");
  kws::MappedFile empty(dir.path() / "empty");
  EXPECT_TRUE(empty.ok());
  EXPECT_TRUE(empty.bytes().empty());
  EXPECT_FALSE(kws::MappedFile(dir.path()).ok());
  EXPECT_FALSE(kws::MappedFile(dir.path() / "none").ok());
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file shortened or lengthened between its open and its read reads as it was at open, cut
// where it now ends: never more than the size at open, and never a fault past the new end.
TEST(MappedFile, FileChangedAfterOpenReadsUpToItsSizeAtOpen) {
  kws::test::TempDir dir;
  const auto path = dir.path() / "f.xlsx";
  const auto want = Pattern(size_t{8} << 20);
  for (const size_t size : {size_t{100000}, size_t{8} << 20}) {
    const std::vector<uint8_t> whole(want.begin(), want.begin() + ptrdiff_t(size));
    WriteAll(path, whole);
    kws::RegularFile shrinking(path);
    ASSERT_EQ(::truncate(path.c_str(), off_t(size / 3)), 0);
    const kws::MappedFile cut(std::move(shrinking));
    ASSERT_TRUE(cut.ok());
    ASSERT_EQ(cut.bytes().size(), size / 3);
    EXPECT_TRUE(std::equal(cut.bytes().begin(), cut.bytes().end(), whole.begin())) << size;

    WriteAll(path, whole);
    kws::RegularFile growing(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(size, 'g');
    const kws::MappedFile grown(std::move(growing));
    ASSERT_TRUE(grown.ok());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), grown.bytes().begin(), grown.bytes().end())) << size;
  }
}

// Both kinds of source give the same bytes at any offset; a file cut short after its open and one
// grown after it read as their bytes at the time of the read, up to the size at open.
TEST(ByteSource, MemoryAndFileReadAlikeAndAFileCutShortReadsShort) {
  kws::test::TempDir dir;
  const auto path = dir.path() / "f.bin";
  const auto want = Pattern(300000);
  WriteAll(path, want);
  kws::RegularFile file(path);
  ASSERT_TRUE(file.ok());
  const kws::ByteSource fromFile(file), fromMemory{std::span<const uint8_t>(want)};
  EXPECT_TRUE(fromMemory.inMemory());
  EXPECT_FALSE(fromFile.inMemory());
  EXPECT_TRUE(fromFile.memory().empty());
  for (const auto* source : {&fromFile, &fromMemory}) {
    ASSERT_EQ(source->size(), want.size());
    for (const auto& [offset, n] : std::vector<std::pair<uint64_t, size_t>>{
             {0, 0}, {0, 300000}, {1, 4096}, {299990, 100}, {300000, 5}, {uint64_t{1} << 40, 5}}) {
      std::vector<uint8_t> got(n, 0xEE);
      const int64_t count = source->ReadAt(got.data(), n, offset);
      const size_t expect = offset >= want.size() ? 0 : std::min<size_t>(n, want.size() - size_t(offset));
      ASSERT_EQ(count, int64_t(expect)) << offset << " " << n;
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(expect), want.begin() + ptrdiff_t(offset)));
    }
  }
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(1000, 'g');
  std::vector<uint8_t> tail(2000);
  EXPECT_EQ(fromFile.ReadAt(tail.data(), tail.size(), want.size() - 10), 10);  // the size at open
  ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
  EXPECT_EQ(fromFile.ReadAt(tail.data(), tail.size(), 500), 500);
  EXPECT_EQ(fromFile.ReadAt(tail.data(), tail.size(), 5000), 0);
}

// Containers on page blocks keep their elements across growth past the page-block size and back
// (a copy, a shrink), and blocks of both kinds are freed (the sanitizers see a leak or a bad free).
TEST(PageAllocator, ElementsSurviveGrowthAcrossThePageBlockSize) {
  std::vector<uint64_t, kws::PageAllocator<uint64_t>> v;
  for (uint64_t i = 0; i < 300000; ++i) v.push_back(i * 2654435761u);
  for (uint64_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], i * 2654435761u) << i;
  auto copy = v;
  copy.resize(100);
  copy.shrink_to_fit();
  EXPECT_EQ(copy.back(), uint64_t{99} * 2654435761u);
  std::vector<std::unique_ptr<int>, kws::PageAllocator<std::unique_ptr<int>>> owners;
  owners.reserve(20000);
  for (int i = 0; i < 20000; ++i) owners.push_back(std::make_unique<int>(i));
  EXPECT_EQ(*owners[19999], 19999);
}

// Another program cuts the file short and writes it again, over and over, while it is read: every
// read ends with some prefix of the file's bytes.
TEST(MappedFile, SecondProcessTruncatingWhileRead) {
  kws::test::TempDir dir;
  const auto path = dir.path() / "busy.xlsx";
  const auto want = Pattern(size_t{4} << 20);
  WriteAll(path, want);
  const kws::test::BackgroundProcess writer([&] {
    for (;;) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0) continue;
      for (size_t at = 0; at < want.size(); at += 65536)
        if (::write(fd, want.data() + at, std::min<size_t>(65536, want.size() - at)) < 0) break;
      ::close(fd);
    }
  });
  for (int round = 0; round < 200; ++round) {
    const kws::MappedFile f(path);
    ASSERT_TRUE(f.ok()) << round;
    ASSERT_LE(f.bytes().size(), want.size());
    EXPECT_TRUE(std::equal(f.bytes().begin(), f.bytes().end(), want.begin())) << round;
  }
}

TEST(RegularFile, OpensRegularFilesOnlyWithoutBlocking) {
  kws::test::TempDir dir;
  const auto plain = dir.Write("plain.txt", "0123456789");
  const auto fifo = dir.path() / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would wait for ever
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.xlsx");
  std::filesystem::create_symlink(plain, dir.path() / "link.txt");
  struct Case {
    std::filesystem::path file;
    kws::RegularFile::State state;
  };
  const Case cases[] = {{plain, kws::RegularFile::State::Open},
                        {dir.path() / "link.txt", kws::RegularFile::State::Open},
                        {fifo, kws::RegularFile::State::NotRegular},
                        {dir.path() / "zero.xlsx", kws::RegularFile::State::NotRegular},
                        {dir.path(), kws::RegularFile::State::Folder},
                        {dir.path() / "none", kws::RegularFile::State::Missing},
                        {plain / "below", kws::RegularFile::State::Missing}};
  for (const Case& c : cases) {
    const kws::RegularFile f(c.file);
    EXPECT_EQ(f.state(), c.state) << c.file;
    char b[4];
    if (!f.ok()) {
      EXPECT_EQ(f.ReadAt(b, sizeof b, 0), -1) << c.file;
    }
    EXPECT_FALSE(kws::MappedFile(c.file).ok() && c.state != kws::RegularFile::State::Open) << c.file;
  }
  const kws::RegularFile f(plain);
  EXPECT_EQ(f.size(), 10u);
  char b[8] = {};
  EXPECT_EQ(f.ReadAt(b, 8, 6), 4);  // fewer only at the end
  EXPECT_EQ(std::string(b, 4), "6789");
  // The name handed to libraries opens the same file, even once its name is taken by a FIFO.
  const auto again = f.ReopenName(plain);
  std::filesystem::remove(plain);
  ASSERT_EQ(::mkfifo(plain.c_str(), 0600), 0);
  EXPECT_EQ(kws::test::ReadFileBytes(again), "0123456789");
}

// Run by the superuser, whose capability reads a file whatever its permission bits, an empty file
// without them may be read all the same; one owned by the ids a user namespace shows for an owner
// from outside it (the overflow ids) is judged by its bits alone, since the capability does not
// reach it there.
TEST(IsEmptyReadableFile, SuperuserReadsPastTheBitsOfFilesOfKnownOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "not run by the superuser";
  const auto overflow = [](const char* file) {
    long n = -1;
    std::ifstream(file) >> n;
    return n;
  };
  const long uid = overflow("/proc/sys/kernel/overflowuid"), gid = overflow("/proc/sys/kernel/overflowgid");
  if (uid < 0 || gid < 0) GTEST_SKIP() << "no overflow ids to be read";
  kws::test::TempDir dir;
  const std::string probe = dir.Write("probe", "").string();
  ASSERT_EQ(::chmod(probe.c_str(), 0), 0);
  const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "the superuser here may not read past the bits: " << std::strerror(errno);
  ::close(fd);
  struct Case {
    const char* name;
    mode_t mode;
    bool overflowOwner;
    bool readable;
  };
  const Case cases[] = {
      {"none", 0, false, true},
      {"write_only", 0200, false, true},
      {"overflow_none", 0, true, false},
      {"overflow_all_read", 0444, true, true},  // the bits grant it to anyone
  };
  for (const Case& c : cases) {
    const std::string file = dir.Write(c.name, "").string();
    if (c.overflowOwner && ::chown(file.c_str(), uid_t(uid), gid_t(gid)) != 0)
      GTEST_SKIP() << "cannot give a file to the overflow ids: " << std::strerror(errno);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(kws::IsEmptyReadableFile(AT_FDCWD, file.c_str()), c.readable) << c.name;
  }
}

// The answer kept for a device does not outlive its file system: a file system mounted during a
// run (a lazy unmount, then a mount at the same place) that is given the freed device number tells
// its own answer. A memory file system that tells sizes (tmpfs) gives way to one that the list does
// not know (ramfs); both are mounted by a copy of the test in user and mount namespaces of its own.
TEST(IsEmptyReadableFile, AnswerOfAFileSystemUnmountedIsNotTakenForTheNext) {
  kws::test::TempDir dir;
  const std::string first = dir.Write("first", "").string();
  ASSERT_EQ(::chmod(first.c_str(), 0644), 0);
  const int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(top, 0);
  ASSERT_TRUE(kws::IsEmptyReadableFile(top, "first"));  // the process's reader set up before the copy
  ::close(top);
  const std::string mnt = (dir.path() / "m").string();
  ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
  // The copy makes only system calls and the calls under test; it answers through its status.
  constexpr int kNoNamespaces = 77, kBroken = 76;
  const std::string uidMap = "0 " + std::to_string(::geteuid()) + " 1",
                    gidMap = "0 " + std::to_string(::getegid()) + " 1";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Inside, the test's user is the namespace's root (files can be made only by a mapped user).
    const auto write = [](const char* file, std::string_view text) {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", uidMap) || !write("/proc/self/gid_map", gidMap) ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(kNoNamespaces);
    const auto emptyFileAnswer = [&mnt](const char* type, dev_t& dev) {
      if (::mount(type, mnt.c_str(), type, 0, nullptr) != 0) ::_exit(kNoNamespaces);
      const int folder = ::open(mnt.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int file = ::openat(folder, "e", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      struct stat st {};
      if (folder < 0 || file < 0 || ::fstat(folder, &st) != 0) ::_exit(kBroken);
      ::close(file);
      dev = st.st_dev;
      const bool answer = kws::IsEmptyReadableFile(folder, "e");
      ::close(folder);
      return answer;
    };
    dev_t tmpfs = 0, ramfs = 0;
    const bool tmpfsAnswer = emptyFileAnswer("tmpfs", tmpfs);
    if (::umount2(mnt.c_str(), MNT_DETACH) != 0) ::_exit(kBroken);
    const bool ramfsAnswer = emptyFileAnswer("ramfs", ramfs);
    ::_exit((tmpfsAnswer ? 0 : 1) | (ramfsAnswer ? 2 : 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == kNoNamespaces) GTEST_SKIP() << "no user and mount namespaces to be had";
  ASSERT_NE(WEXITSTATUS(status), kBroken) << "the copy could not make its files or unmount";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "an empty file of tmpfs is not taken as empty";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0)
      << "an empty file of ramfs, on the number tmpfs had, is taken as empty";
}

TEST(PageBuffer, ZeroedWritableAndMovable) {
  // Below kHugeFrom: the size asked for. From there on: whole huge pages on their boundaries, the
  // size asked for rounded up to them, or, where the process kept a buffer given back earlier (by
  // an earlier test of this executable too), that one: at most twice the rounded size.
  constexpr size_t kHuge = kws::PageBuffer::kHugePage;
  const auto expectHuge = [](const kws::PageBuffer& b, size_t asked) {
    const size_t rounded = (asked + kHuge - 1) / kHuge * kHuge;
    EXPECT_EQ(b.size() % kHuge, 0u) << asked;
    EXPECT_GE(b.size(), rounded) << asked;
    EXPECT_LE(b.size(), 2 * rounded) << asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.bytes().data()) % kHuge, 0u) << asked;
  };
  kws::PageBuffer small(100000);
  EXPECT_EQ(small.size(), 100000u);
  kws::PageBuffer quarter(kws::PageBuffer::kHugeFrom);
  expectHuge(quarter, kws::PageBuffer::kHugeFrom);
  kws::PageBuffer a(3 << 20);
  expectHuge(a, 3 << 20);
  ASSERT_GE(a.size(), size_t{3} << 20);
  // A buffer larger than the few MB the process keeps is always new pages: exactly the rounding.
  EXPECT_EQ(kws::PageBuffer((size_t{9} << 20) + 1).size(), size_t{10} << 20);
  EXPECT_TRUE(std::all_of(a.bytes().begin(), a.bytes().end(), [](uint8_t b) { return b == 0; }));
  a.data()[a.size() - 1] = 7;
  kws::PageBuffer b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b.bytes().back(), 7);
  a = std::move(b);
  EXPECT_EQ(a.bytes().back(), 7);
  EXPECT_TRUE(kws::PageBuffer(0).bytes().empty());
}

TEST(PageBuffer, SmallBuffersGivenBackStartAsZerosAgain) {
  // Small buffers are kept when given back and handed out again: every one still starts as
  // zeros, whatever its earlier owner wrote, and holds the size asked for.
  for (size_t size : {size_t{65536}, size_t{65536}, size_t{40000}, size_t{65536}, size_t{200000}}) {
    kws::PageBuffer dirty(size);
    std::memset(dirty.data(), 0xA5, dirty.size());
  }
  for (size_t size : {size_t{65536}, size_t{50000}, size_t{40000}, size_t{150000}}) {
    kws::PageBuffer again(size);
    ASSERT_EQ(again.size(), size);
    EXPECT_TRUE(std::all_of(again.bytes().begin(), again.bytes().end(), [](uint8_t b) { return b == 0; }))
        << size;
    std::memset(again.data(), 0x5A, again.size());
  }
}

// An unkept buffer given back is unmapped, not kept: a later buffer of its size is fresh pages,
// faulted in when it is filled, where the kept one before it is handed out again, its pages in
// place.
TEST(PageBuffer, UnkeptBuffersAreNotHandedOutAgain) {
  const auto faults = [] {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return uint64_t(u.ru_minflt);
  };
  // Faults of reading the buffer (zeros) and filling it.
  const auto useFaults = [&](kws::PageBuffer& b) {
    const uint64_t before = faults();
    EXPECT_TRUE(std::all_of(b.bytes().begin(), b.bytes().end(), [](uint8_t x) { return x == 0; }));
    std::memset(b.data(), 0xA5, b.size());
    return faults() - before;
  };
  constexpr size_t kSize = size_t{7} << 20;  // no buffer kept by a test before takes it
  {
    kws::PageBuffer kept(kSize);
    useFaults(kept);
  }
  kws::PageBuffer again(kSize);
  EXPECT_EQ(useFaults(again), 0u);  // the kept one's pages
  {
    kws::PageBuffer unkept(kSize, kws::PageBuffer::Unkept{});
    useFaults(unkept);
  }
  kws::PageBuffer fresh(kSize);
  EXPECT_GT(useFaults(fresh), 0u);
  fresh.Drop();  // a kept buffer dropped is unmapped as well
  kws::PageBuffer afterDrop(kSize);
  EXPECT_GT(useFaults(afterDrop), 0u);
}

// A buffer a few bytes past a multiple of huge pages lays those bytes on a small page: touching
// them makes one small page resident, not a huge page of 2 MB (where the system lays huge pages).
TEST(PageBuffer, ShortTailPastHugePagesLiesOnSmallPages) {
  std::ifstream thp("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(thp, modes);
  if (modes.empty() || modes.find("[never]") != std::string::npos) GTEST_SKIP() << "no huge pages here";
  constexpr size_t kHuge = kws::PageBuffer::kHugePage, kWhole = 8 * kHuge;  // larger than any kept buffer
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  const auto residentPages = [&](uint8_t* from) {
    std::vector<unsigned char> in(kHuge / page);
    EXPECT_EQ(::mincore(from, kHuge, in.data()), 0);
    return std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; });
  };
  kws::PageBuffer buffer(kWhole + 32, kws::PageBuffer::Unzeroed{});
  ASSERT_EQ(buffer.size(), kWhole + kHuge);
  buffer.data()[kWhole + 31] = 1;
  EXPECT_EQ(residentPages(buffer.data() + kWhole), 1);
}

TEST(PageBuffer, HugeBuffersGivenBackServeLaterOnesAsZeros) {
  // A huge buffer given back serves a later one that fits in it (also a smaller one): it starts
  // as zeros again, whatever its earlier owner wrote, on its huge-page boundary, holding at least
  // the size asked for; live buffers never share bytes.
  std::vector<uint8_t*> given;
  for (size_t size : {size_t{3} << 20, kws::PageBuffer::kHugeFrom, size_t{1} << 20}) {
    kws::PageBuffer dirty(size, kws::PageBuffer::Unzeroed{});
    std::memset(dirty.data(), 0xA5, dirty.size());
    given.push_back(dirty.data());
  }
  std::vector<kws::PageBuffer> live;
  for (size_t size : {size_t{1} << 20, kws::PageBuffer::kHugeFrom, size_t{3} << 20, size_t{600000}}) {
    live.emplace_back(size);
    kws::PageBuffer& again = live.back();
    ASSERT_GE(again.size(), size);
    EXPECT_EQ(again.size() % kws::PageBuffer::kHugePage, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(again.data()) % kws::PageBuffer::kHugePage, 0u);
    EXPECT_TRUE(std::all_of(again.bytes().begin(), again.bytes().end(), [](uint8_t b) { return b == 0; }))
        << size;
  }
  for (size_t i = 0; i < live.size(); ++i)
    for (size_t j = i + 1; j < live.size(); ++j)
      EXPECT_TRUE(live[i].data() + live[i].size() <= live[j].data() ||
                  live[j].data() + live[j].size() <= live[i].data());
  // At least one of them was a kept one (the process keeps buffers given back).
  EXPECT_TRUE(std::any_of(live.begin(), live.end(), [&](kws::PageBuffer& b) {
    return std::find(given.begin(), given.end(), b.data()) != given.end();
  }));
}

TEST(PageBuffer, KeptHugeBufferServesOnlyBuffersOfAboutItsSize) {
  // A large buffer given back does not serve a small one (which would hold, and zero, all of it)
  // but does serve one of about its size.
  uint8_t* large = nullptr;
  {
    kws::PageBuffer given(size_t{7} << 20, kws::PageBuffer::Unzeroed{});
    large = given.data();
  }
  kws::PageBuffer small(kws::PageBuffer::kHugeFrom);
  EXPECT_NE(small.data(), large);
  EXPECT_EQ(small.size(), kws::PageBuffer::kHugePage);
  kws::PageBuffer again(size_t{5} << 20);
  EXPECT_EQ(again.data(), large);
  EXPECT_EQ(again.size(), size_t{8} << 20);
}

TEST(ReadStreamBytes, ReadsTheRestAcrossChunks) {
  auto want = Pattern((size_t{2} << 20) + 5);
  std::string text(want.begin(), want.end());
  std::istringstream in("xyz" + text);
  char skip[3];
  in.read(skip, 3);
  EXPECT_EQ(kws::ReadStreamBytes(in), want);
}

}  // namespace
