#include "xls/engine/xlsfileload.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/cfb.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"

namespace xls {

bool StreamHasSignature(std::span<const uint8_t> data, std::span<const uint8_t> signature) {
  return signature.size() <= 16 && data.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), data.begin());
}

int DetectFileType(std::span<const uint8_t> data) {
  static constexpr uint8_t kCfb[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1};
  static constexpr uint8_t kZip[] = {0x50, 0x4B, 0x03, 0x04};
  static constexpr uint8_t kRtf[] = {0x7B, 0x5C, 0x72, 0x74, 0x66};
  if (StreamHasSignature(data, kCfb)) return 1;
  if (StreamHasSignature(data, kZip)) return 2;
  if (StreamHasSignature(data, kRtf)) return 6;
  return 0;
}

namespace {

// What the caller knows of the bytes besides the bytes themselves.
enum class TLoadAs : uint8_t {
  Content,     // told by their first bytes alone
  LegacyName,  // from a file named .xls or .xlm: bytes without a signature are a bare early file
  Legacy       // a legacy workbook, whatever the first bytes say
};

// One load's input: the bytes (in memory or an open regular file), what the caller knows of them,
// and the buffers the plan's reader reads from, which live as long as the load.
struct TLoadInput {
  const kws::ByteSource& source;
  const kws::RegularFile* file;  // the open file the source reads; nullptr for bytes in memory
  TLoadAs as;
  std::string_view name;  // the file's name for messages; empty for bytes
  uint8_t head[8] = {};
  size_t headSize = 0;
  std::vector<uint8_t> decrypted;
  kws::PageBuffer whole;
  // A compound file's root, opened to tell its kind and handed on to the reader: a directory of
  // hundreds of thousands of entries is read once.
  std::optional<kws::CfbStorage> root;
};

TXLSLoadPlan Refuse(std::string why) { return {TExcelVersion::xvExcel2007, {}, std::move(why)}; }

// The system's reason follows the name where it is known: why the open failed, or why a read did.
std::string CannotOpen(const TLoadInput& in, int readError = 0) {
  return kws::CannotOpenText(in.name, readError != 0 ? std::generic_category().message(readError)
                                      : in.file      ? in.file->reason()
                                                     : std::string());
}

// A package up to this size read from a file is read whole in one call, into a buffer kept for
// the next one (in a tree of small workbooks one read costs less than the many small reads of its
// directory and entries); a larger one is read from its file on demand, so it never lies in fresh
// memory whole.
constexpr uint64_t kPackageReadWhole = uint64_t{1} << 20;

// The input's bytes in memory: the span itself, or a file's data read into a buffer of the load
// (a sparse file's holes stay untouched zero pages). Raises when the file cannot be read.
std::span<const uint8_t> Whole(TLoadInput& in) {
  const kws::RegularFile* file = in.file;
  if (!file) return in.source.memory();
  if (file->size() > SIZE_MAX / 2) throw XLSRWException(CannotOpen(in));
  const size_t size = size_t(file->size());
  if (size == 0) return {};
  in.whole = kws::PageBuffer(size);
  const int64_t got = file->ReadDataInto(in.whole.data(), size);
  if (got < 0) throw XLSRWException(CannotOpen(in, errno));
  return {in.whole.data(), size_t(got)};
}

// A package's bytes: a small file read whole into a reusable buffer, a large one on demand.
kws::ByteSource PackageBytes(TLoadInput& in) {
  const kws::RegularFile* file = in.file;
  if (!file || file->size() > kPackageReadWhole) return in.source;
  in.whole =
      kws::PageBuffer(kws::PageBuffer::ReusableSize(size_t(file->size())), kws::PageBuffer::Unzeroed{});
  const int64_t got = file->ReadAt(in.whole.data(), size_t(file->size()), 0);
  if (got < 0) throw XLSRWException("Stream read error");
  return kws::ByteSource({in.whole.data(), size_t(got)});
}

enum class TCompoundKind { Legacy, Encrypted, Other };

// What a compound file holds: a legacy workbook stream, an encrypted package, or neither. A
// damaged one raises kws::CfbError, which the load turns into its exception with the same text.
// The root opened is kept in the input for the reader.
TCompoundKind CompoundKind(TLoadInput& in) {
  const kws::CfbStorage& root = in.root.emplace(kws::OpenCompoundSource(in.source));
  if (root.HasStream(u"Workbook") || root.HasStream(u"Book")) return TCompoundKind::Legacy;
  if (root.HasStream(u"EncryptionInfo")) return TCompoundKind::Encrypted;
  // Neither, where the root's tree names an id out of range: they may have hung there.
  if (const kws::CfbError* leftOut = root.LeftOut()) throw *leftOut;
  return TCompoundKind::Other;
}

// How much of a legacy workbook's input is read before its reader runs.
enum class TLegacyInput : uint8_t {
  Compound,  // a compound file: read from its file on demand, never copied whole into memory
  Whole      // read whole
};

TXLSLoadPlan PlanLegacy(TXLSBook& book, const TXLSFileReaders& readers, TLoadInput& in, TLegacyInput how) {
  if (how == TLegacyInput::Compound && in.file && in.root && readers.ReadLegacyFile)
    return {TExcelVersion::xvExcel97,
            [&book, &readers, &in] { readers.ReadLegacyFile(book, in.source, *in.root); },
            {}};
  in.root.reset();  // ReadLegacy opens the bytes on its own: the kind check's directory goes now
  if (!readers.ReadLegacy) return Refuse("Legacy workbook reader not available");
  const std::span<const uint8_t> data = Whole(in);
  return {TExcelVersion::xvExcel97, [&book, &readers, data] { readers.ReadLegacy(book, data); }, {}};
}

TXLSLoadPlan PlanPackage(TXLSBook& book, const TXLSFileReaders& readers, const kws::ByteSource& zip) {
  if (!readers.ReadPackage) return Refuse("Workbook package reader not available");
  return {TExcelVersion::xvExcel2007, [&book, &readers, zip] { readers.ReadPackage(book, zip); }, {}};
}

// Decrypts an encrypted package into the input's buffer, with the component's password or the
// one its password event gives.
TXLSLoadPlan PlanEncrypted(TXLSBook& book, const TXLSFileReaders& readers, TLoadInput& in) {
  if (!readers.DecryptPackage) return Refuse("Encrypted workbook reader not available");
  std::u16string password = book.Password();
  if (password.empty() && book.Manager().FPasswordEvent) book.Manager().FPasswordEvent(password);
  switch (readers.DecryptPackage(Whole(in), password, in.decrypted)) {
    case TXLSCryptoResult::xcrOk:
      return PlanPackage(book, readers, kws::ByteSource(in.decrypted));
    case TXLSCryptoResult::xcrMissingPassword:
      throw XLSRWException("Missing password");
    case TXLSCryptoResult::xcrWrongPassword:
      throw XLSRWException("Wrong password");
    case TXLSCryptoResult::xcrUnsupportedEncryption:
      throw XLSRWException("Unsupported encryption");
    default:
      throw XLSRWException("Unknown crypto error");
  }
}

// Tells the input's kind by its first bytes (a compound file by its streams) before anything else
// is read, so that a file of no known kind is refused at once whatever its size, and plans the
// reader of that kind.
TXLSLoadPlan Plan(TXLSBook& book, TLoadInput& in) {
  if (!book.Engine()) return Refuse("No file readers: the component was made without an engine");
  const TXLSFileReaders& readers = book.Engine()->Readers;
  const kws::RegularFile* file = in.file;
  if (file && !file->ok()) return Refuse(CannotOpen(in));  // a FIFO, socket or device is never read
  if (in.as == TLoadAs::Legacy) return PlanLegacy(book, readers, in, TLegacyInput::Whole);
  const int64_t got = in.source.ReadAt(in.head, sizeof in.head, 0);
  if (got < 0) return Refuse(CannotOpen(in, errno));
  in.headSize = size_t(got);
  const int kind = DetectFileType({in.head, in.headSize});
  if (kind == 2) return PlanPackage(book, readers, PackageBytes(in));
  if (kind == 1) {
    // A compound file beyond what its sector ids can address fails before its bytes are read.
    if (in.source.size() > kws::kCompoundFileMaxSize) throw XLSRWException("compound file: file too large");
    const TCompoundKind content = CompoundKind(in);
    if (content == TCompoundKind::Legacy) return PlanLegacy(book, readers, in, TLegacyInput::Compound);
    in.root.reset();  // the decryptor reads the file's bytes on its own: its directory goes now
    if (content == TCompoundKind::Encrypted) return PlanEncrypted(book, readers, in);
    return Refuse("XLSX File read error.");
  }
  // A bare early file has no signature: its first record is a BOF (0x0009, 0x0209 or 0x0409), so
  // a file of another start (an empty one among them) is refused from its first bytes, whatever
  // its size, as the legacy reader refuses it, before a load is built for it.
  if (in.as == TLoadAs::LegacyName) {
    if (in.headSize < 2 || in.head[0] != 0x09) return Refuse("The file is not an Excel workbook");
    return PlanLegacy(book, readers, in, TLegacyInput::Whole);
  }
  return Refuse("XLSX File read error.");
}

// The one load routine every overload reaches: a refusal is returned, not raised.
std::optional<std::string> Load(TXLSBook& book, const kws::ByteSource& source, const kws::RegularFile* file,
                                TLoadAs as, std::string_view name = {}) {
  TLoadInput in{source, file, as, name, {}, 0, {}, {}, {}};
  return book.ReadUnlessRefused([&] { return Plan(book, in); });
}

void Raise(std::optional<std::string> refusal) {
  if (refusal) throw XLSRWException(std::move(*refusal));
}

// What a file's name tells of its bytes: read from the name as it stands (a tree of thousands of
// files refused at their first look pays for no path object each).
TLoadAs FileLoadAs(std::string_view file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file.find('/', dot) != std::string_view::npos || dot == 0 ||
      file[dot - 1] == '/')
    return TLoadAs::Content;
  std::string ext(file.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return ext == ".xls" || ext == ".xlm" ? TLoadAs::LegacyName : TLoadAs::Content;
}

}  // namespace

void LoadFromBytes(TXLSBook& book, std::span<const uint8_t> data, bool legacyName) {
  book.SetFilename(u"");
  Raise(Load(book, kws::ByteSource(data), nullptr, legacyName ? TLoadAs::LegacyName : TLoadAs::Content));
}

void LoadFromStream(TXLSBook& book, std::istream& stream) {
  const std::vector<uint8_t> data = kws::ReadStreamBytes(stream);
  LoadFromBytes(book, data, false);
}

void LoadFromStream97(TXLSBook& book, std::span<const uint8_t> data) {
  Raise(Load(book, kws::ByteSource(data), nullptr, TLoadAs::Legacy));
}

std::optional<std::string> LoadFromFileUnlessRefused(TXLSBook& book, const kws::RegularFile& opened,
                                                     const std::filesystem::path& file) {
  const std::string& name = file.native();
  book.SetFilename(kws::Utf8ToUtf16(name));
  return Load(book, kws::ByteSource(opened), &opened, FileLoadAs(name), name);
}

std::optional<std::string> LoadEmptyFileUnlessRefused(TXLSBook& book, const std::filesystem::path& file) {
  const std::string& name = file.native();
  book.SetFilename(kws::Utf8ToUtf16(name));
  return Load(book, kws::ByteSource(std::span<const uint8_t>()), nullptr, FileLoadAs(name), name);
}

void LoadFromFile(TXLSBook& book, const kws::RegularFile& opened, const std::filesystem::path& file) {
  Raise(LoadFromFileUnlessRefused(book, opened, file));
}

void LoadFromFile(TXLSBook& book, const std::filesystem::path& file) {
  const kws::RegularFile opened(file);  // a FIFO, socket or device is never read
  LoadFromFile(book, opened, file);
}

}  // namespace xls
