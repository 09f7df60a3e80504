/*
 * Two ZIP back-ends behind one interface: one forwards to TXLSZipArchive, the other drives libzip,
 * which is loaded with dlopen on first use. Whole-path overloads split a path at its last "/" and
 * call the folder/name overloads, which join the parts again. The libzip reader feeds the archive
 * stream to libzip through a callback source, and copies every entry name into a deque and name
 * index so Count and Find never call libzip. The libzip writer builds the archive in a memory
 * buffer: SaveToStream opens it, CreateStream/CloseStream or Write add entries, and Close copies
 * the finished bytes to the target stream.
 */
#include "xls/package/xlsziparchiveintf.h"

#include <dlfcn.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/textcodec.h"
#include "xls/package/detail/ziperror.h"

namespace xls {

using kws::Utf16ToUtf8;

using detail::RaiseZipError;

namespace {

// [[noreturn]] lets callers test a Find result and raise without a following return; the name is
// converted to UTF-8 for the message.
[[noreturn]] void RaiseNotFound(std::u16string_view name) {
  RaiseZipError("Can not find file " + Utf16ToUtf8(name) + " in ZIP");
}

// Splits at the last "/": the folder before it, the name after it.
std::pair<std::u16string_view, std::u16string_view> SplitPath(std::u16string_view path) {
  const auto p = path.rfind(u'/');
  // Example: "xl/worksheets/sheet1.xml" gives ("xl/worksheets", "sheet1.xml"); "a.xml" with no
  // slash gives an empty folder and "a.xml".
  if (p == std::u16string_view::npos) return {std::u16string_view(), path};
  return {path.substr(0, p), path.substr(p + 1)};
}

// Folder and name joined by one "/": one trailing "/" of the folder and one leading "/" of the
// name are dropped first.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  if (!folder.empty() && folder.back() == u'/') folder.remove_suffix(1);
  if (!name.empty() && name.front() == u'/') name.remove_prefix(1);
  // Example: ("xl/", "/a.xml") gives "xl/a.xml"; ("", "a.xml") gives "a.xml" with no leading
  // slash.
  if (folder.empty()) return std::u16string(name);
  std::u16string out(folder);
  out += u'/';
  out += name;
  return out;
}

}  // namespace

// ---- TXLSZipArchiveIntf --------------------------------------------------------------------

TXLSZipArchiveIntf::~TXLSZipArchiveIntf() = default;

// Splitting here and joining in the back-end round-trips: "a/b/c" becomes ("a/b", "c") and then
// "a/b/c" again, and "/x" becomes ("", "x") and then "x".
TXLSStream& TXLSZipArchiveIntf::CreateStream(std::u16string_view name) {
  const auto [folder, file] = SplitPath(name);
  return CreateStream(folder, file);
}

void TXLSZipArchiveIntf::Write(std::u16string_view name, TXLSStream& source) {
  const auto [folder, file] = SplitPath(name);
  Write(folder, file, source);
}

// The file stream is kept in FZipStream only after loading succeeds, and it then lives with the
// interface, because the libzip back-end keeps a pointer to the stream it loaded from and reads
// through it later. If loading throws, the unique_ptr closes the file.
void TXLSZipArchiveIntf::LoadFromFile(const std::filesystem::path& file) {
  auto stream = std::make_unique<TXLSFileStream>(file, TXLSFileStream::Mode::Read);
  LoadFromStream(*stream);
  FZipStream = std::move(stream);
}

// ---- own back-end --------------------------------------------------------------------------

TXLSZipArchiveIntfXLS::TXLSZipArchiveIntfXLS(TZipInflateRoad road)
    : FZip(std::make_unique<TXLSZipArchive>()) {
  FZip->InflateRoad = road;
}
TXLSZipArchiveIntfXLS::~TXLSZipArchiveIntfXLS() = default;

int TXLSZipArchiveIntfXLS::Count() { return FZip->Count(); }
void TXLSZipArchiveIntfXLS::LoadFromStream(TXLSStream& stream) { FZip->OpenRead(stream); }
int TXLSZipArchiveIntfXLS::Find(std::u16string_view name) { return FZip->Find(name); }
size_t TXLSZipArchiveIntfXLS::LongestName() { return FZip->LongestName(); }

void TXLSZipArchiveIntfXLS::CountNameWork(TZipNameWork* work) { FZip->CountNameWork(work); }

// A negative index from Find means the name is absent, and that raises the not-found error.
std::unique_ptr<TXLSStream> TXLSZipArchiveIntfXLS::OpenStream(std::u16string_view name) {
  const int index = FZip->Find(name);
  if (index < 0) RaiseNotFound(name);
  return std::make_unique<TXLSOwnerStream>(FZip->Items(index));
}

TXLSZipStoredEntry TXLSZipArchiveIntfXLS::ReadStoredEntry(std::u16string_view name) {
  const int index = FZip->Find(name);
  if (index < 0) RaiseNotFound(name);
  return FZip->Items(index).Stored();
}

TXLSStream& TXLSZipArchiveIntfXLS::CreateStream(std::u16string_view folder, std::u16string_view name) {
  return FZip->CreateStream(JoinPath(folder, name));
}

void TXLSZipArchiveIntfXLS::CloseStream(TXLSStream& stream) { FZip->CloseStream(stream); }

void TXLSZipArchiveIntfXLS::Write(std::u16string_view folder, std::u16string_view name, TXLSStream& source) {
  // Rewinds the source so its whole content is added, whatever its position was.
  source.SetPosition(0);
  FZip->AddStream(JoinPath(folder, name), source);
}

void TXLSZipArchiveIntfXLS::SaveToStream(TXLSStream& stream) { FZip->OpenWrite(stream); }
void TXLSZipArchiveIntfXLS::Close() { FZip->Close(); }

// ---- libzip back-end -----------------------------------------------------------------------

namespace detail {

// libzip's functions, loaded when the back-end is first used: most runs never read an archive
// through it, and libzip brings its compression and crypto libraries (libcrypto alone has some
// 17,000 relocations) into every process start when linked. (clang-format 14 does not settle on
// one layout of this list: each run rewraps it.)
// clang-format off
#define KWS_LIBZIP_FUNCTIONS(F)                                                                          \
  F(close) F(discard) F(error_code_zip) F(error_fini) F(error_init) F(error_set) F(error_to_data) F(fclose) \
  F(file_add) F(file_get_error) F(fopen_index) F(fread) F(get_error) F(get_name) F(get_num_entries)        \
  F(open_from_source) F(set_file_compression) F(source_buffer) F(source_buffer_create) F(source_close)      \
  F(source_free) F(source_function_create) F(source_keep) F(source_make_command_bitmap) F(source_open)     \
  F(source_read) F(source_seek_compute_offset) F(stat_index) F(stat_init)
// clang-format on

struct TLibzip {
// Each listed libzip function becomes a member pointer of that function's exact type, null until
// it is resolved.
#define KWS_LIBZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
  KWS_LIBZIP_FUNCTIONS(KWS_LIBZIP_MEMBER)
#undef KWS_LIBZIP_MEMBER
  std::string error;  // why the library is not there

  TLibzip() {
    // The versioned soname is tried first and the unversioned one second. If both fail, the
    // dlerror text is kept and every pointer stays null.
    void* lib = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libzip.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      error = dlerror();
      return;
    }
    // The library stays loaded for the rest of the process.
    bool all = true;
// all becomes false as soon as any one symbol fails to resolve.
#define KWS_LIBZIP_LOAD(name)                                        \
  name = reinterpret_cast<decltype(name)>(dlsym(lib, "zip_" #name)); \
  all = all && name;
    KWS_LIBZIP_FUNCTIONS(KWS_LIBZIP_LOAD)
#undef KWS_LIBZIP_LOAD
    if (!all) {
      // close doubles as the one "library usable" flag that Libzip() checks, so a partial load
      // counts as no library.
      close = nullptr;
      error = "function missing";
    }
  }
};
#undef KWS_LIBZIP_FUNCTIONS

// The loaded library; raises "ZIP library not available: ..." when it cannot be loaded.
const TLibzip& Libzip() {
  // The static is initialised once, on first call, and that initialisation is thread-safe. A
  // failed load is remembered, so each later call raises again without retrying dlopen.
  static const TLibzip lib;
  if (!lib.close) RaiseZipError("ZIP library not available: " + lib.error);
  return lib;
}

// A libzip source reading the archive stream. The stream is put to this source's own position
// before every read, since entry streams of the own reader may share it.
struct StreamSourceContext {
  // The stream is not owned, size is taken once at load time, pos is this source's own cursor, and
  // error holds what ZIP_SOURCE_ERROR reports back.
  TXLSStream* stream = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
  zip_error_t error{};
};

zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* ctx = static_cast<StreamSourceContext*>(userdata);
  try {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        ctx->pos = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        // At or past the end, returning 0 tells libzip the data is exhausted.
        if (ctx->pos >= ctx->size) return 0;
        // The read is clamped to the remaining bytes. For example, size 100, pos 90 and len 4096
        // give want 10.
        const auto want =
            static_cast<size_t>(std::min<zip_uint64_t>(len, static_cast<zip_uint64_t>(ctx->size - ctx->pos)));
        ctx->stream->SetPosition(ctx->pos);
        const size_t n = ctx->stream->Read(data, want);
        // The cursor advances only by the bytes actually read, so a short read just returns fewer
        // bytes.
        ctx->pos += static_cast<int64_t>(n);
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        Libzip().stat_init(st);
        st->size = static_cast<zip_uint64_t>(ctx->size);
        st->valid |= ZIP_STAT_SIZE;
        // Returning the struct size tells libzip the stat was filled; only the size field is
        // marked valid.
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return Libzip().error_to_data(&ctx->error, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      // The target is computed from the whence/offset request in data. An out-of-range request
      // makes the helper fill ctx->error, and the callback returns -1.
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t target =
            Libzip().source_seek_compute_offset(static_cast<zip_uint64_t>(ctx->pos),
                                                static_cast<zip_uint64_t>(ctx->size), data, len, &ctx->error);
        if (target < 0) return -1;
        ctx->pos = target;
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return ctx->pos;
      case ZIP_SOURCE_SUPPORTS:
        // The list ends in -1. Only commands named here are issued by libzip; the rest fall to
        // default.
        return Libzip().source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                   ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                   ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
      default:
        // Any command that is not listed fails with ZIP_ER_OPNOTSUPP.
        Libzip().error_set(&ctx->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (...) {
    // Exceptions must not unwind through libzip's C frames, so any throw from the stream becomes a
    // read error and -1.
    Libzip().error_set(&ctx->error, ZIP_ER_READ, 0);
    return -1;
  }
}

// Holds the state of one archive, open for reading or writing. Discard frees it without writing
// anything.
struct LibzipArchive {
  ~LibzipArchive() { Discard(); }
  void Discard() {
    if (zip) Libzip().discard(zip);
    zip = nullptr;
    // The write buffer needs its own free because source_keep added a reference that zip_discard
    // and zip_close do not drop.
    if (writeBuffer) Libzip().source_free(writeBuffer);
    writeBuffer = nullptr;
    names.clear();
    index.Clear();
  }

  zip_t* zip = nullptr;
  StreamSourceContext source;
  zip_source_t* writeBuffer = nullptr;  // the in-memory archive being written
  // A deque keeps existing strings in place on push_back, so the string views held by the index
  // stay valid as names are added.
  std::deque<std::u16string> names;     // in place while the index views them
  TXLSZipNameIndex index;
};

}  // namespace detail

using detail::Libzip;

namespace {

// The name an entry stream was asked by, held for the stream (its errors tell it), made before the
// stream that views it.
struct TAskedName {
  std::u16string Asked;
};

// One entry read through libzip, with the limits and seeking rules of the own reader.
class TLibzipEntryStream : private TAskedName, public TXLSZipEntryStream {
 public:
  // The first base argument is true only for stored or deflated entries. The size passed is the
  // compressed size for stored entries and the uncompressed size otherwise, and the CRC is passed
  // only when libzip marks it valid.
  TLibzipEntryStream(zip_t* zip, zip_uint64_t index, const zip_stat_t& st, std::u16string name)
      : TAskedName{std::move(name)},
        TXLSZipEntryStream(st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE,
                           static_cast<int64_t>(st.comp_method == ZIP_CM_STORE ? st.comp_size : st.size),
                           Asked, (st.valid & ZIP_STAT_CRC) ? std::optional<uint32_t>(st.crc) : std::nullopt),
        zip_(zip),
        index_(index) {}
  // Closes any libzip file still open for this entry.
  ~TLibzipEntryStream() override { RestartData(); }

 protected:
  size_t ReadData(void* buffer, size_t count) override {
    // The libzip file is opened lazily on the first read and stays open across reads until
    // RestartData. Each open failure code is mapped to one exception, and any other code raises
    // "Unknown zip file".
    if (!file_) {
      file_ = Libzip().fopen_index(zip_, index_, 0);
      if (!file_) {
        const int code = Libzip().error_code_zip(Libzip().get_error(zip_));
        if (code == ZIP_ER_COMPNOTSUPP) RaiseZipError("ZIP file is not open");
        // Encrypted data cannot be inflated, as the own reader finds out when it tries.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
          throw EDecompressionError("ZLib decompress error");
        RaiseZipError("Unknown zip file");
      }
    }
    // fread may return fewer bytes than asked, and 0 at the end of the entry.
    const zip_int64_t n = Libzip().fread(file_, buffer, count);
    if (n < 0) {
      const int code = Libzip().error_code_zip(Libzip().file_get_error(file_));
      // A CRC mismatch found while reading goes to the base class's CRC error. Inflate or
      // consistency failures become decompression errors, and anything else becomes a generic read
      // error.
      if (code == ZIP_ER_CRC) RaiseCrcError();
      if (code == ZIP_ER_ZLIB || code == ZIP_ER_INCONS) throw EDecompressionError("ZLib decompress error");
      throw std::runtime_error("Stream read error");
    }
    return static_cast<size_t>(n);
  }

  // With the file closed, the next ReadData reopens the entry and reads from its first byte.
  void RestartData() override {
    if (file_) Libzip().fclose(file_);
    file_ = nullptr;
  }

 private:
  zip_t* zip_;
  zip_uint64_t index_;
  zip_file_t* file_ = nullptr;
};

}  // namespace

// Construction does not touch libzip; the library is loaded on the first Libzip() call.
TXLSZipArchiveIntfPlatform::TXLSZipArchiveIntfPlatform() : FZip(std::make_unique<detail::LibzipArchive>()) {}
TXLSZipArchiveIntfPlatform::~TXLSZipArchiveIntfPlatform() {
  // Close may write the archive and throw. Its errors are swallowed here so that destruction never
  // throws.
  try {
    Close();
  } catch (...) {
  }
}

// The count comes from the copied names, so an archive treated as empty counts 0.
int TXLSZipArchiveIntfPlatform::Count() { return static_cast<int>(FZip->names.size()); }

void TXLSZipArchiveIntfPlatform::LoadFromStream(TXLSStream& stream) {
  // Any previous archive is finished first, and is written out if it was open for writing.
  Close();
  // Only a pointer to the stream is kept, so the stream must outlive the archive.
  FZip->source.stream = &stream;
  FZip->source.size = stream.Size();
  FZip->source.pos = 0;
  Libzip().error_init(&FZip->source.error);
  zip_error_t error;
  Libzip().error_init(&error);
  zip_source_t* src = Libzip().source_function_create(detail::StreamSourceCallback, &FZip->source, &error);
  if (!src) RaiseZipError("File is not a valid ZIP file");
  // On failure no archive holds the source, so it is freed here before the error code is read.
  zip_t* zip = Libzip().open_from_source(src, ZIP_RDONLY, &error);
  if (!zip) {
    Libzip().source_free(src);
    const int code = Libzip().error_code_zip(&error);
    Libzip().error_fini(&error);
    if (code == ZIP_ER_NOZIP) {
      // No end record. Like the own reader, a stream that does not start with a local header
      // is an empty archive; one that does is an archive cut short, which libzip cannot read.
      unsigned char sig[4] = {};
      stream.SetPosition(0);
      const size_t n = stream.Read(sig, 4);
      // Fewer than four bytes, or no local-header signature, returns with no zip handle and no
      // names. Count is then 0, Find returns -1, and StatEntry raises not-found.
      if (n < 4 || std::memcmp(sig, "PK\x03\x04", 4) != 0) return;
    }
    RaiseZipError("File is not a valid ZIP file");
  }
  Libzip().error_fini(&error);
  FZip->zip = zip;
  const zip_int64_t count = Libzip().get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw names are converted with ZipNameToString. A null name is stored as an empty string so
    // positions still match libzip indices.
    const char* raw = Libzip().get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    FZip->names.push_back(raw ? ZipNameToString(raw) : std::u16string());
    FZip->index.Add(FZip->names.back(), static_cast<int>(i));
  }
}

int TXLSZipArchiveIntfPlatform::Find(std::u16string_view name) { return FZip->index.Find(name); }
size_t TXLSZipArchiveIntfPlatform::LongestName() { return FZip->index.Longest(); }

void TXLSZipArchiveIntfPlatform::CountNameWork(TZipNameWork* work) { FZip->index.CountWork(work); }

namespace {

// The index and directory record of an entry, its sizes and method known; raises when the
// archive lacks the name or the record is not usable.
std::pair<zip_uint64_t, zip_stat_t> StatEntry(zip_t* zip, int index, std::u16string_view name) {
  // A null zip covers an archive loaded as empty.
  if (index < 0 || !zip) RaiseNotFound(name);
  zip_stat_t st;
  Libzip().stat_init(&st);
  // Both readers need sizes and method, so a record lacking any of the three is rejected.
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD;
  if (Libzip().stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
      (st.valid & kNeeded) != kNeeded)
    RaiseZipError("File is not a valid ZIP file");
  return {static_cast<zip_uint64_t>(index), st};
}

}  // namespace

std::unique_ptr<TXLSStream> TXLSZipArchiveIntfPlatform::OpenStream(std::u16string_view name) {
  const auto [index, st] = StatEntry(FZip->zip, Find(name), name);
  return std::make_unique<TLibzipEntryStream>(FZip->zip, index, st, std::u16string(name));
}

TXLSZipStoredEntry TXLSZipArchiveIntfPlatform::ReadStoredEntry(std::u16string_view name) {
  const auto [index, st] = StatEntry(FZip->zip, Find(name), name);
  // A compressed size larger than the whole archive stream cannot be real. For example, a 1 MB
  // stream claiming a 4 GB entry is rejected here, before resize would try to allocate it.
  if (st.comp_size > static_cast<zip_uint64_t>(FZip->source.size))
    RaiseZipError("File is not a valid ZIP file");
  TXLSZipStoredEntry e;
  e.Name = std::u16string(name);
  e.Method = st.comp_method;
  e.UncompressedSize = static_cast<int64_t>(st.size);
  if (st.valid & ZIP_STAT_CRC) e.Crc = st.crc;
  // ZIP_FL_COMPRESSED returns the packed bytes without inflating them.
  zip_file_t* f = Libzip().fopen_index(FZip->zip, index, ZIP_FL_COMPRESSED);
  if (!f) RaiseZipError("Unknown zip file");
  e.Packed.resize(static_cast<size_t>(st.comp_size));
  size_t got = 0;
  // The loop is needed because fread can return short counts. A read of zero or less stops it, and
  // the size check below then raises on truncated data.
  while (got < e.Packed.size()) {
    const zip_int64_t n = Libzip().fread(f, e.Packed.data() + got, e.Packed.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  Libzip().fclose(f);
  if (got != e.Packed.size()) RaiseZipError("Unknown zip file");
  return e;
}

void TXLSZipArchiveIntfPlatform::SaveToStream(TXLSStream& stream) {
  Close();
  zip_error_t error;
  Libzip().error_init(&error);
  // An empty growable memory buffer receives the archive; ZIP_TRUNCATE starts it with no entries.
  FZip->writeBuffer = Libzip().source_buffer_create(nullptr, 0, 0, &error);
  if (!FZip->writeBuffer) RaiseZipError("ZIP file is not open");
  Libzip().source_keep(FZip->writeBuffer);  // kept past zip_close to copy the archive out
  FZip->zip = Libzip().open_from_source(FZip->writeBuffer, ZIP_TRUNCATE, &error);
  Libzip().error_fini(&error);
  // Discard also frees the kept buffer.
  if (!FZip->zip) {
    FZip->Discard();
    RaiseZipError("ZIP file is not open");
  }
  // A non-null FWriteStream marks write mode, which AddEntry, CreateStream and Close test.
  FWriteStream = &stream;
}

void TXLSZipArchiveIntfPlatform::AddEntry(const std::string& name, const std::string& bytes) {
  if (!FWriteStream) RaiseZipError("ZIP file is not open");
  // Names are unique without regard to ASCII letter case, as the own writer has them.
  if (Find(ZipNameToString(name)) >= 0) RaiseZipError("Duplicate file \"" + name + "\" in Zip");
  // The bytes are copied to malloc memory, and freep 1 hands that memory to libzip. An empty entry
  // passes null with size 0 and nothing to free.
  void* copy = nullptr;
  if (!bytes.empty()) {
    copy = std::malloc(bytes.size());
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
  }
  zip_source_t* src = Libzip().source_buffer(FZip->zip, copy, bytes.size(), copy ? 1 : 0);
  if (!src) {
    // When libzip takes no ownership, the copy or source is released here.
    std::free(copy);
    RaiseZipError("ZIP file is not open");
  }
  const zip_int64_t index = Libzip().file_add(FZip->zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    Libzip().source_free(src);
    RaiseZipError("ZIP file is not open");
  }
  // Deflate is chosen; compression flags 0 leave the level at libzip's default.
  Libzip().set_file_compression(FZip->zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  // The name is recorded so later Find calls, including the duplicate check, see entries added in
  // this session.
  FZip->names.push_back(ZipNameToString(name));
  FZip->index.Add(FZip->names.back(), static_cast<int>(FZip->names.size()) - 1);
}

TXLSStream& TXLSZipArchiveIntfPlatform::CreateStream(std::u16string_view folder, std::u16string_view name) {
  // Only one entry can be open at a time. Its bytes collect in memory and become an entry when
  // CloseStream is called.
  if (!FWriteStream) RaiseZipError("ZIP file is not open");
  if (FCurrStream) RaiseZipError("There is an active zip");
  FCurrFilename = Utf16ToUtf8(JoinPath(folder, name));
  FCurrStream = std::make_unique<TXLSMemoryStream>();
  return *FCurrStream;
}

void TXLSZipArchiveIntfPlatform::CloseStream(TXLSStream& stream) {
  // Only the stream returned by CreateStream is accepted.
  if (!FCurrStream || &stream != FCurrStream.get()) RaiseZipError("Stream is not TCompressionStream");
  // State is moved out before AddEntry, so even if AddEntry throws no entry stays active and
  // CreateStream can be called again.
  auto current = std::move(FCurrStream);
  const std::string name = std::move(FCurrFilename);
  FCurrFilename.clear();
  AddEntry(name, current->Bytes());
}

void TXLSZipArchiveIntfPlatform::Write(std::u16string_view folder, std::u16string_view name,
                                       TXLSStream& source) {
  source.SetPosition(0);
  // At most kZipMemoryEntryLimit bytes are read from the source.
  AddEntry(Utf16ToUtf8(JoinPath(folder, name)), source.ReadAll(static_cast<size_t>(kZipMemoryEntryLimit)));
}

void TXLSZipArchiveIntfPlatform::Close() {
  // Writing happens only here. Reading, and an archive opened as empty, skip straight to the
  // cleanup below.
  if (FWriteStream && FZip->zip) {
    TXLSStream& out = *FWriteStream;
    // Write mode is cleared first so a throw below leaves the object out of write mode. An entry
    // still open from CreateStream is dropped.
    FWriteStream = nullptr;
    FCurrStream.reset();
    // The count is taken before zip_close, which frees the handle.
    const bool empty = Libzip().get_num_entries(FZip->zip, 0) == 0;
    if (Libzip().close(FZip->zip) != 0) {
      FZip->Discard();
      RaiseZipError("ZIP file is not open");
    }
    // zip_close has freed the handle, so it is nulled to keep Discard from freeing it again.
    FZip->zip = nullptr;
    if (empty) {
      // libzip writes nothing for an archive without entries; an empty archive is its end record.
      static const char kEmpty[22] = {'P', 'K', 5, 6};
      out.WriteBuffer(kEmpty, sizeof kEmpty);
    } else if (Libzip().source_open(FZip->writeBuffer) == 0) {
      char buf[65536];
      for (;;) {
        const zip_int64_t n = Libzip().source_read(FZip->writeBuffer, buf, sizeof buf);
        if (n <= 0) break;
        out.WriteBuffer(buf, static_cast<size_t>(n));
      }
      Libzip().source_close(FZip->writeBuffer);
    }
  }
  // Runs in every mode: the entry stream, names, index, handle and buffer are all released.
  FWriteStream = nullptr;
  FCurrStream.reset();
  FCurrFilename.clear();
  FZip->Discard();
}

// true selects the libzip back-end, which ignores road; false selects the own back-end with road.
std::unique_ptr<TXLSZipArchiveIntf> CreateZipArchiveIntf(bool useAlternateZip, TZipInflateRoad road) {
  if (useAlternateZip) return std::make_unique<TXLSZipArchiveIntfPlatform>();
  return std::make_unique<TXLSZipArchiveIntfXLS>(road);
}

}  // namespace xls
