// Whole files and streams read into memory in one go.
//
// The readers work on byte spans, so a workbook file is read whole before it is parsed. Reading
// character by character through stream iterators costs as much as parsing a large sheet; these
// routines take the size first and read in one call (or in large chunks when the size is not
// known, as for pipes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace kws {

// A file's last-write time from its status: milliseconds since 1970, UTC.
int64_t LastWriteMs(const struct stat& st);

// The bytes of `file`; false when it cannot be opened or read.
bool ReadFileBytes(const std::filesystem::path& file, std::vector<uint8_t>& out);
// The rest of `stream`, read in large chunks.
std::vector<uint8_t> ReadStreamBytes(std::istream& stream);

// A file opened for reading by the search, which reads regular files only. The open does not
// block (opening a FIFO without a writer, or reading one, would wait for ever) and the kind is
// taken from the open file's own status (fstat), so that no name swapped between a look-up and
// the open slips a FIFO, socket or device past the check. An open regular file reads blocking.
class RegularFile {
 public:
  enum class State {
    Open,        // a regular file, open for reading
    Missing,     // nothing there under that name
    Folder,      // a folder
    NotRegular,  // a FIFO, socket or device: never read
    Failed       // cannot be opened (no permission, ...)
  };

  explicit RegularFile(const std::filesystem::path& file);
  // The file `name` in the open folder `dir` (a folder's descriptor, or AT_FDCWD with a full or
  // relative name): a file of a folder that is being searched is found without its whole path
  // being looked up again.
  RegularFile(int dir, const char* name);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;

  State state() const { return state_; }
  bool ok() const { return state_ == State::Open; }
  int fd() const { return fd_; }
  // The size when it was opened.
  uint64_t size() const { return size_; }
  // The last-write time (milliseconds since 1970, UTC) when it was opened, from the same status.
  int64_t lastWriteMs() const { return lastWriteMs_; }
  // Whether the file may hold holes (its blocks, when it was opened, held fewer bytes than its
  // size): a file that cannot needs no look-up of its data and holes.
  bool mayHaveHoles() const { return allocated_ < size_; }
  // Reads up to `n` bytes at `offset`, retrying after interruptions: fewer only at the end of the
  // file; -1 when the file cannot be read.
  int64_t ReadAt(void* out, size_t n, uint64_t offset) const;
  // Reads the first `n` bytes into `out`, which holds zeros, skipping the file's holes (where the
  // file system tells them), so that a sparse file costs the time and the pages of the data it
  // really holds: the bytes of a hole are the zeros already in `out`, never touched. The count of
  // bytes the file had (fewer than `n` only when it shrank), or -1 when it cannot be read.
  int64_t ReadDataInto(uint8_t* out, size_t n) const;
  // Why the file is not open for reading, in the system's words ("No such file or directory",
  // "Permission denied", "Is a directory", "not a regular file" for a FIFO, socket or device);
  // empty when it is open.
  std::string reason() const;
  // A name that opens this very file again, for libraries that take only a name: its entry in
  // /proc/self/fd, or `file` (its whole path) where there is none.
  std::filesystem::path ReopenName(const std::filesystem::path& file) const;

 private:
  void Open(int dir, const char* name);

  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t allocated_ = 0;  // bytes its blocks held when it was opened
  int64_t lastWriteMs_ = 0;
  State state_ = State::Failed;
  int error_ = 0;  // errno of the failed open or look-up
};

// Whether `name` (in the open folder `dir`, or AT_FDCWD) is a regular file of no bytes that this
// process may read, told from a look-up of its status and of its file system without opening it:
// such a file holds no text, so a search counts it without the open, status and close of each
// file, which are most of the cost of a tree of thousands of empty files. False whenever that is
// not sure: a look-up that fails, anything but a regular file (a symbolic link too: where it leads
// is not looked at), a file with blocks, a file on a file system not known to tell sizes as a read
// gives them (proc, sysfs and FUSE file systems tell 0 for files that read as text), or
// permission bits that do not plainly grant reading (not its owner's read bit when the process
// owns it, else not both the group's and the others' read bits), unless the process may read
// every file whatever its bits (the superuser's capability, for a file whose owner and group its
// user namespace knows); the caller then opens and reads the file as any other, and hears why it
// cannot be read. What the bits do not show (an access list, a security module) is not looked at.
bool IsEmptyReadableFile(int dir, const char* name);

// How every reader tells a file it could not open or read: `Cannot open file "NAME": REASON`,
// with the system's reason when there is one ("Permission denied", "not a regular file" for a
// FIFO, socket or device); without one, the first part alone.
std::string CannotOpenText(std::string_view name, std::string_view reason);
// The same for a file that did not open, with its reason().
std::string CannotOpenText(const std::filesystem::path& file, const RegularFile& opened);

// Bytes a reader takes by offset, wherever they are: a span in memory, or an open regular file
// read on demand (so that a large file need not be copied whole into fresh memory first, which
// costs more than reading it on a virtual machine). A file that shrinks after its open reads as
// its shorter bytes: a read past its new end returns fewer bytes, never a fault.
class ByteSource {
 public:
  explicit ByteSource(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  // Reads `file`, which outlives the source, up to the size it had when it was opened.
  explicit ByteSource(const RegularFile& file) : file_(&file), size_(file.size()) {}

  // The size at open (a file may hold fewer bytes by the time they are read).
  uint64_t size() const { return size_; }
  // The bytes when they lie in memory; empty for a file.
  std::span<const uint8_t> memory() const { return bytes_; }
  bool inMemory() const { return file_ == nullptr; }
  // Copies up to `n` bytes at `offset` into `out`: fewer only at the end, -1 when the file cannot
  // be read.
  int64_t ReadAt(void* out, size_t n, uint64_t offset) const;

 private:
  std::span<const uint8_t> bytes_;
  const RegularFile* file_ = nullptr;
  uint64_t size_ = 0;
};

// A large writable buffer of pages taken from the system in one batch; its bytes start as zeros.
// On virtual machines the first touch of every small page is costly, even of a page faulted in
// ahead (a 256 KB buffer of small pages costs more than a whole huge page): a buffer of at least
// kHugeFrom bytes is therefore laid on huge-page boundaries and offered to the kernel for huge
// pages (its size then rounds up to whole huge pages), and only a smaller one is faulted in as one
// batch. Buffers given back are kept (a few, for a few MB) to serve later ones, zeroed again,
// without a new mapping and its faults.
class PageBuffer {
 public:
  static constexpr size_t kHugePage = size_t{1} << 21;
  static constexpr size_t kHugeFrom = size_t{1} << 18;

  PageBuffer() = default;
  explicit PageBuffer(size_t size);
  // A buffer whose bytes need not start as zeros (the owner writes every byte before it reads
  // it): a kept buffer is handed out as its last owner left it.
  struct Unzeroed {};
  PageBuffer(size_t size, Unzeroed);
  // A buffer (zeros) that is unmapped when given back, never kept: one of a series that doubles
  // (a growing table's), whose smaller buffers no later one would take, so that keeping them
  // would only keep their pages.
  struct Unkept {};
  PageBuffer(size_t size, Unkept);
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;

  // A size of at least `size` for a buffer meant to be given back and taken again: below a huge
  // page rounded up to a power of two (64 KB at least), so that the few sizes a run asks for find
  // the buffers kept from earlier ones; from a huge page on, `size` itself.
  static size_t ReusableSize(size_t size) {
    if (size >= kHugePage) return size;
    size_t rounded = size_t{64} << 10;
    while (rounded < size) rounded *= 2;
    return rounded;
  }

  // Gives the pages back to the system now, never kept: a buffer that a larger one of the same
  // series replaces (a growing token's), which kept would hold its pages beside the larger one.
  void Drop();

  uint8_t* data() { return data_; }
  size_t size() const { return size_; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  void Release();
  void* map_ = nullptr;  // the mapping, which may start before data_ (alignment)
  size_t mapSize_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool fresh_ = true;  // newly mapped (zeros), not a kept one
  bool keep_ = true;   // kept for a later buffer when given back
};

// Pages of their own for an area that grows by large steps (a cell store's block): mapped with
// MapPages, grown with RemapPages, which moves the pages (never the bytes) where the mapping
// cannot grow where it lies, and given back with UnmapPages. Sizes are whole pages (PagesFor);
// the bytes past the old size start as zeros. Both raise std::bad_alloc when the system refuses.
size_t PagesFor(size_t size);
uint8_t* MapPages(size_t size);
uint8_t* RemapPages(uint8_t* area, size_t oldSize, size_t newSize);
void UnmapPages(uint8_t* area, size_t size);

// An allocator for large arrays of a load (a table's slots, a search's per-entry marks) that takes
// a block of 64 KB or more as a page buffer, faulted in as one batch (or laid on huge pages),
// instead of the heap's fresh pages each faulted in on its first touch. Smaller blocks come from
// the heap. Bytes are not zeroed (a container writes every element it makes).
template <class T>
class PageAllocator {
 public:
  using value_type = T;
  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > (SIZE_MAX - kHeader) / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kPaged) return static_cast<T*>(::operator new(bytes));
    // The buffer's own handle lies in front of the elements, so that the block frees itself.
    PageBuffer buffer(kHeader + bytes, PageBuffer::Unzeroed{});
    uint8_t* base = buffer.data();
    new (base) PageBuffer(std::move(buffer));
    return reinterpret_cast<T*>(base + kHeader);
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kPaged) return ::operator delete(p);
    PageBuffer* handle = reinterpret_cast<PageBuffer*>(reinterpret_cast<uint8_t*>(p) - kHeader);
    PageBuffer buffer(std::move(*handle));
    handle->~PageBuffer();
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static constexpr size_t kPaged = size_t{1} << 16;
  static constexpr size_t kHeader = (sizeof(PageBuffer) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);
  static_assert(alignof(T) <= alignof(std::max_align_t));
};

// A regular file's bytes for the object's lifetime, never in a large heap block (which would
// shift the allocator's thresholds for a load's many small blocks): the bytes up to the size the
// file had when it was opened, read into a page buffer (huge pages for a large one). The file is
// never mapped: another program may shorten it while it is read (a user saving a workbook while
// a search runs), and touching a mapped page past the new end kills the process (SIGBUS). A file
// that shrank reads as its shorter bytes, one that grew as it was at open. Only the data of a
// sparse file is read: its holes stay untouched pages of the buffer, so that a file of gigabytes
// of holes costs the memory and time of the bytes it really holds.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& file) : MappedFile(RegularFile(file)) {}
  // The bytes of a file opened before (whose first bytes the caller may have looked at).
  explicit MappedFile(RegularFile file);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False when the file cannot be opened, is not a regular file or finds no room in memory.
  bool ok() const { return ok_; }
  std::span<const uint8_t> bytes() const {
    return copy_.size() ? copy_.bytes().first(size_) : std::span<const uint8_t>();
  }

 private:
  RegularFile file_;
  PageBuffer copy_;
  size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace kws
