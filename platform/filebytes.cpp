#include "platform/filebytes.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace kws {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Appends what is left of `f` in large chunks.
bool ReadRest(std::FILE* f, std::vector<uint8_t>& out) {
  constexpr size_t kChunk = size_t{1} << 20;
  for (;;) {
    size_t have = out.size();
    out.resize(have + kChunk);
    size_t got = std::fread(out.data() + have, 1, kChunk, f);
    out.resize(have + got);
    if (got < kChunk) return !std::ferror(f);
  }
}
}  // namespace

bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>& out) {
  out.clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
  if (!f) return false;
  // A regular file is read in one call up to the size it had when opened: another program
  // appending to it meanwhile does not make the read run on. Anything else is read in chunks.
  struct stat st {};
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_size <= 0 || uint64_t(st.st_size) >= (uint64_t{1} << 40)) return st.st_size == 0;
    out.resize(size_t(st.st_size));
    const size_t got = std::fread(out.data(), 1, out.size(), f.get());
    out.resize(got);
    return !std::ferror(f.get());
  }
  return ReadRest(f.get(), out);
}

std::vector<uint8_t> ReadStreamBytes(std::istream& stream) {
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<uint8_t> out;
  while (stream) {
    size_t have = out.size();
    out.resize(have + kChunk);
    stream.read(reinterpret_cast<char*>(out.data() + have), std::streamsize(kChunk));
    out.resize(have + size_t(stream.gcount()));
  }
  return out;
}

int64_t LastWriteMs(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

RegularFile::RegularFile(const std::filesystem::path& file) { Open(AT_FDCWD, file.c_str()); }

RegularFile::RegularFile(int dir, const char* name) { Open(dir, name); }

void RegularFile::Open(int dir, const char* name) {
  fd_ = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) {
    error_ = errno;
    if (errno == ENOENT || errno == ENOTDIR) state_ = State::Missing;
    if (errno == ENXIO) state_ = State::NotRegular;  // a socket, or a device without its driver
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    state_ = State::Folder;
  } else if (!S_ISREG(st.st_mode)) {
    state_ = State::NotRegular;
  } else {
    // O_NONBLOCK stays: it changes nothing for a regular file's reads, and two more system calls
    // a file are felt in a tree of many small or empty files.
    size_ = uint64_t(st.st_size);
    allocated_ = uint64_t(st.st_blocks) * 512;
    lastWriteMs_ = LastWriteMs(st);
    state_ = State::Open;
  }
}

namespace {

// Whether the file system of `name` (in the open folder `dir`, or AT_FDCWD), which lies on the
// device `dev`, tells a regular file's size as the bytes a read gives: the disk and memory file
// systems do; those that make their files' contents when they are read (proc, sysfs, FUSE file
// systems, ...) may tell 0 for a file that reads as text. In a folder, a file on the folder's
// device lies on the folder's file system; the answer is kept for the next files in a folder on
// the same device, whichever folder they are in, so that a tree of thousands of folders of empty
// files costs two more look-ups a device, not two a folder. A device's number names one file
// system only while that file system is mounted (a number freed by an unmount is given to the next
// mount), so the answer holds a folder of its device open while it is kept: the file system stays
// (a lazy unmount leaves it until then) and no other can take its number.
bool SizesAreTrue(int dir, const char* name, dev_t dev) {
  struct Known {
    int folder = -1;  // a folder of the device, held while the answer is kept
    dev_t dev = 0;
    bool sizesTrue = false;
    ~Known() {
      if (folder >= 0) ::close(folder);
    }
  };
  thread_local Known known;
  if (dir != AT_FDCWD && known.folder >= 0 && known.dev == dev) return known.sizesTrue;
  struct statfs fs {};
  if (dir == AT_FDCWD) {
    if (::statfs(name, &fs) != 0) return false;
  } else {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0 || folder.st_dev != dev || ::fstatfs(dir, &fs) != 0) return false;
  }
  static constexpr unsigned long kTrue[] = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // xfs
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0x794C7630,  // overlay
      0x2FC12FC1,  // zfs
      0xF2F52010,  // f2fs
      0x4D44,      // vfat
      0x2011BAB0,  // exfat
      0x5346544E,  // ntfs
      0x6969,      // nfs
      0xFF534D42,  // cifs
      0x3153464A,  // jfs
      0x52654973,  // reiserfs
  };
  const auto type = static_cast<unsigned long>(fs.f_type);
  const bool sizesTrue = std::find(std::begin(kTrue), std::end(kTrue), type) != std::end(kTrue);
  if (dir != AT_FDCWD) {
    // Without a descriptor to spare the answer is not kept; the one kept before still holds.
    const int held = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (held >= 0) {
      if (known.folder >= 0) ::close(known.folder);
      known.folder = held, known.dev = dev, known.sizesTrue = sizesTrue;
    }
  }
  return sizesTrue;
}

// Who the process reads files as: its user, and whether its effective capabilities let it read
// any regular file whatever its permission bits (CAP_DAC_OVERRIDE or CAP_DAC_READ_SEARCH, as the
// superuser's do). The capability holds only for a file whose owner and group are known in the
// process's user namespace; a file of an owner from outside it shows the overflow ids, and is
// judged by its bits (so is every file when those ids cannot be read).
struct TReader {
  uid_t self = 0;
  bool pastBits = false;
  long overflowUid = -1, overflowGid = -1;
};

long ReadNumber(const char* file) {
  long n = -1;
  if (std::FILE* f = std::fopen(file, "re")) {
    if (std::fscanf(f, "%ld", &n) != 1) n = -1;
    std::fclose(f);
  }
  return n;
}

TReader ReaderOfProcess() {
  TReader r;
  r.self = ::geteuid();
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return r;
  const auto has = [&data](unsigned cap) { return ((data[cap / 32].effective >> (cap % 32)) & 1) != 0; };
  r.overflowUid = ReadNumber("/proc/sys/kernel/overflowuid");
  r.overflowGid = ReadNumber("/proc/sys/kernel/overflowgid");
  r.pastBits =
      (has(CAP_DAC_OVERRIDE) || has(CAP_DAC_READ_SEARCH)) && r.overflowUid >= 0 && r.overflowGid >= 0;
  return r;
}

}  // namespace

bool IsEmptyReadableFile(int dir, const char* name) {
  struct stat st {};
  // A link is not followed: where it leads may lie on a file system that tells no sizes.
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 ||
      st.st_blocks != 0)
    return false;
  static const TReader reader = ReaderOfProcess();  // the search never changes who it runs as
  const bool readable =
      (reader.pastBits && st.st_uid != reader.overflowUid && st.st_gid != reader.overflowGid) ||
      (st.st_uid == reader.self ? (st.st_mode & S_IRUSR) != 0
                                : (st.st_mode & (S_IRGRP | S_IROTH)) == (S_IRGRP | S_IROTH));
  return readable && SizesAreTrue(dir, name, st.st_dev);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      allocated_(other.allocated_),
      lastWriteMs_(other.lastWriteMs_),
      state_(std::exchange(other.state_, State::Failed)),
      error_(other.error_) {}

std::string RegularFile::reason() const {
  switch (state_) {
    case State::Open:
      return {};
    case State::Folder:
      return std::generic_category().message(EISDIR);
    case State::NotRegular:
      if (error_ == 0) return "not a regular file";
      break;
    case State::Missing:
    case State::Failed:
      break;
  }
  return std::generic_category().message(error_ != 0 ? error_ : EIO);
}

std::string CannotOpenText(std::string_view name, std::string_view reason) {
  std::string text = "Cannot open file \"";
  text += name;
  text += '"';
  if (!reason.empty()) {
    text += ": ";
    text += reason;
  }
  return text;
}

std::string CannotOpenText(const std::filesystem::path& file, const RegularFile& opened) {
  return CannotOpenText(file.native(), opened.reason());
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t RegularFile::ReadAt(void* out, size_t n, uint64_t offset) const {
  if (!ok()) return -1;
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, static_cast<uint8_t*>(out) + got, n - got, off_t(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += size_t(r);
  }
  return int64_t(got);
}

int64_t RegularFile::ReadDataInto(uint8_t* out, size_t n) const {
  if (!ok()) return -1;
  // A file whose blocks hold all its bytes has no holes to skip: it is read in one go, which also
  // keeps a file that another program cuts short and writes anew meanwhile from being taken for
  // one with holes (where the look-up of its data runs while it is short, what follows would stay
  // zeros). Only a sparse file takes the look-up of its data and holes below.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || uint64_t(st.st_blocks) * 512 >= std::min<uint64_t>(uint64_t(st.st_size), n)) {
    return ReadAt(out, n, 0);
  }
  uint64_t at = 0;
  while (at < n) {
    off_t data = ::lseek(fd_, off_t(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {  // no data after `at`: a hole up to the end, unless the file shrank
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && uint64_t(st.st_size) < n) {
          // It shrank, and may have been written again since the look-up (a program saving it
          // anew): what lies up to its new end is read, not taken to be a hole.
          const uint64_t end = std::max<uint64_t>(at, uint64_t(st.st_size));
          const int64_t got = ReadAt(out + at, size_t(end - at), at);
          return got < 0 ? int64_t(at) : int64_t(at) + got;
        }
        break;
      }
      if (errno != EINVAL) return -1;
      data = off_t(at);  // the file system does not tell holes: read it all
    }
    if (uint64_t(data) >= n) break;
    const off_t hole = ::lseek(fd_, data, SEEK_HOLE);
    const uint64_t end = hole < 0 ? n : std::min<uint64_t>(uint64_t(hole), n);
    if (end <= uint64_t(data)) break;
    const int64_t got = ReadAt(out + data, size_t(end - uint64_t(data)), uint64_t(data));
    if (got < 0) return -1;
    if (uint64_t(got) < end - uint64_t(data)) return data + got;  // the file shrank
    at = end;
  }
  return int64_t(n);
}

int64_t ByteSource::ReadAt(void* out, size_t n, uint64_t offset) const {
  if (file_)
    return offset >= size_ ? 0 : file_->ReadAt(out, size_t(std::min<uint64_t>(n, size_ - offset)), offset);
  if (offset >= bytes_.size()) return 0;
  const size_t take = size_t(std::min<uint64_t>(n, bytes_.size() - offset));
  if (take) std::memcpy(out, bytes_.data() + offset, take);
  return int64_t(take);
}

std::filesystem::path RegularFile::ReopenName(const std::filesystem::path& file) const {
  std::filesystem::path own = "/proc/self/fd/" + std::to_string(fd_);
  std::error_code ec;
  return fd_ >= 0 && std::filesystem::exists(own, ec) ? own : file;
}

MappedFile::MappedFile(RegularFile file) : file_(std::move(file)) {
  if (!file_.ok() || file_.size() > SIZE_MAX / 2) return;
  size_ = size_t(file_.size());
  if (size_ > 0) {
    try {
      copy_ = PageBuffer(size_);
    } catch (const std::bad_alloc&) {
      return;  // no room for its bytes (an address-space limit): it cannot be read
    }
    const int64_t got = file_.ReadDataInto(copy_.data(), size_);
    if (got < 0) return;  // cannot be read
    size_ = size_t(got);  // a file that shrank: what was read is all there is
  }
  ok_ = true;
}

MappedFile::~MappedFile() = default;

namespace {

// Buffers given back are kept for the next ones instead of being unmapped: a search over a tree
// of workbooks takes and gives back the same few buffers for every file, and mapping, faulting in
// and unmapping them cost more than the file's reading (an unmap of touched pages takes a
// millisecond on a busy virtual machine). A kept buffer is zeroed when it is taken again. At most
// kSpareCount buffers of together kSpareBytes (counted by the bytes they hand out) are kept, the
// oldest going first.
class TSpareMaps {
 public:
  static TSpareMaps& Get() {
    static TSpareMaps* spares = new TSpareMaps;  // never destroyed: buffers of statics may outlive it
    return *spares;
  }

  // A kept buffer of the same kind (small or huge) able to hold `size` bytes and at most twice
  // that (a huge one: twice `size` rounded up to whole huge pages), the smallest such, or none.
  // `data` and `bytes` are where its bytes start and how many it holds.
  bool Take(size_t size, bool huge, void*& map, size_t& mapSize, uint8_t*& data, size_t& bytes) {
    const size_t hugeMost =
        2 * ((size + PageBuffer::kHugePage - 1) / PageBuffer::kHugePage * PageBuffer::kHugePage);
    const std::lock_guard<std::mutex> hold(lock_);
    size_t best = count_;
    for (size_t i = 0; i < count_; ++i)
      if (maps_[i].huge == huge && maps_[i].bytes >= size &&
          (huge ? maps_[i].bytes <= hugeMost : maps_[i].bytes / 2 <= size) &&
          (best == count_ || maps_[i].bytes < maps_[best].bytes))
        best = i;
    if (best == count_) return false;
    map = maps_[best].map;
    mapSize = maps_[best].size;
    data = maps_[best].data;
    bytes = maps_[best].bytes;
    bytes_ -= bytes;
    std::move(maps_ + best + 1, maps_ + count_, maps_ + best);
    --count_;
    return true;
  }

  // Keeps the buffer for a later one; false when it is not kept (the caller unmaps it).
  bool Keep(void* map, size_t mapSize, uint8_t* data, size_t bytes, bool huge) {
    if (bytes > kSpareBytes) return false;
    std::unique_lock<std::mutex> hold(lock_);
    while (count_ > 0 && (count_ == kSpareCount || bytes_ + bytes > kSpareBytes)) {
      const Map oldest = maps_[0];
      std::move(maps_ + 1, maps_ + count_, maps_);
      --count_;
      bytes_ -= oldest.bytes;
      ::munmap(oldest.map, oldest.size);
    }
    maps_[count_++] = {map, mapSize, data, bytes, huge};
    bytes_ += bytes;
    return true;
  }

 private:
  static constexpr size_t kSpareCount = 16;
  static constexpr size_t kSpareBytes = size_t{8} << 20;
  struct Map {
    void* map;
    size_t size;
    uint8_t* data;
    size_t bytes;
    bool huge;
  };
  std::mutex lock_;
  Map maps_[kSpareCount] = {};
  size_t count_ = 0;
  size_t bytes_ = 0;
};

}  // namespace

size_t PagesFor(size_t size) {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  if (size > SIZE_MAX - page) throw std::bad_alloc();
  return (size + page - 1) / page * page;
}

uint8_t* MapPages(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

uint8_t* RemapPages(uint8_t* area, size_t oldSize, size_t newSize) {
  void* p = ::mremap(area, oldSize, newSize, MREMAP_MAYMOVE);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void UnmapPages(uint8_t* area, size_t size) { ::munmap(area, size); }

PageBuffer::PageBuffer(size_t size) : PageBuffer(size, Unzeroed{}) {
  if (!fresh_) std::memset(data_, 0, size_);
}

PageBuffer::PageBuffer(size_t size, Unkept) : PageBuffer(size) { keep_ = false; }

PageBuffer::PageBuffer(size_t size, Unzeroed) {
  if (size == 0) return;
  const bool huge = size >= kHugeFrom;
  if (TSpareMaps::Get().Take(size, huge, map_, mapSize_, data_, size_)) {
    fresh_ = false;
    if (!huge) size_ = size;
    return;
  }
  if (!huge) {
    void* p =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    map_ = p;
    mapSize_ = size_ = size;
    data_ = static_cast<uint8_t*>(p);
    return;
  }
  if (size > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* p = ::mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  map_ = p;
  mapSize_ = rounded + kHugePage;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  data_ = reinterpret_cast<uint8_t*>(aligned);
  size_ = rounded;
  // Huge pages over the whole huge pages `size` fills, and over a last one it fills for kHugeFrom
  // or more; a shorter tail lies on small pages, so that a buffer a few bytes past a multiple of
  // huge pages (a text's entry of 256 MB and its header) does not take a huge page for them.
  const size_t tail = size % kHugePage;
  const size_t advised = size > kHugePage && tail != 0 && tail < kHugeFrom ? rounded - kHugePage : rounded;
  ::madvise(data_, advised, MADV_HUGEPAGE);  // advice only: small pages serve when it is not taken
}

PageBuffer::~PageBuffer() { Release(); }

void PageBuffer::Release() {
  const bool huge = mapSize_ >= kHugeFrom;  // a small one is mapped below that size
  if (map_ && !(keep_ && TSpareMaps::Get().Keep(map_, mapSize_, data_, huge ? size_ : mapSize_, huge)))
    ::munmap(map_, mapSize_);
  map_ = nullptr;
  data_ = nullptr;
  mapSize_ = size_ = 0;
}

void PageBuffer::Drop() {
  keep_ = false;
  Release();
  keep_ = true;
}

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      mapSize_(std::exchange(other.mapSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      keep_(std::exchange(other.keep_, true)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    map_ = std::exchange(other.map_, nullptr);
    mapSize_ = std::exchange(other.mapSize_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    keep_ = std::exchange(other.keep_, true);
  }
  return *this;
}

}  // namespace kws
