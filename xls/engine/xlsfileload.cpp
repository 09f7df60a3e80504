#include "xls/engine/xlsfileload.h"

#include <algorithm>

#include "platform/cfb.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "xls/biff/biffreader.h"
#include "xls/crypto/encryption/xlsencryption.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace xls {

const TXLSFileReaders& FileReaders() {
  static const TXLSFileReaders readers{
      [](TXLSBook& book, const kws::ByteSource& zip) { ReadWorkbookPackage(book, zip); },
      [](TXLSBook& book, std::span<const uint8_t> data) { biff::ReadLegacyWorkbook(book, data); },
      DecryptWorkbookPackage,
      [](TXLSBook& book, const kws::ByteSource& file) { biff::ReadLegacyWorkbook(book, file); }};
  return readers;
}

const TXLSFileReaders& FileReadersOf(const TXLSBook& book) {
  static const TXLSFileReaders none;
  return book.Engine() ? FileReaders() : none;
}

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

void ReadLegacy(TXLSBook& book, std::span<const uint8_t> data, const TXLSFileReaders& readers) {
  if (!readers.ReadLegacy) throw XLSRWException("Legacy workbook reader not available");
  book.Read(TExcelVersion::xvExcel97, [&] { readers.ReadLegacy(book, data); });
}

void ReadPackage(TXLSBook& book, const kws::ByteSource& zip, const TXLSFileReaders& readers) {
  if (!readers.ReadPackage) throw XLSRWException("Workbook package reader not available");
  book.Read(TExcelVersion::xvExcel2007, [&] { readers.ReadPackage(book, zip); });
}

void ReadEncrypted(TXLSBook& book, std::span<const uint8_t> data, const TXLSFileReaders& readers) {
  if (!readers.DecryptPackage) throw XLSRWException("Encrypted workbook reader not available");
  std::u16string password = book.Password();
  if (password.empty() && book.Manager().FPasswordEvent) book.Manager().FPasswordEvent(password);
  std::vector<uint8_t> zip;
  switch (readers.DecryptPackage(book, data, password, zip)) {
    case TXLSCryptoResult::xcrOk:
      return ReadPackage(book, kws::ByteSource(zip), readers);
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

enum class TCompoundKind { Legacy, Encrypted, Other };

// What a compound file holds: a legacy workbook stream, an encrypted package, or neither.
TCompoundKind CompoundKind(const kws::ByteSource& data) {
  try {
    const kws::CfbStorage root = kws::OpenCompoundSource(data);
    if (root.HasStream(u"Workbook") || root.HasStream(u"Book")) return TCompoundKind::Legacy;
    return root.HasStream(u"EncryptionInfo") ? TCompoundKind::Encrypted : TCompoundKind::Other;
  } catch (const kws::CfbError& e) {
    throw XLSRWException(e.what(), TXLSErrorPlace{u"compound file"});
  }
}

void Route(TXLSBook& book, std::span<const uint8_t> data, bool legacyName, const TXLSFileReaders& readers) {
  const int kind = DetectFileType(data);
  try {
    if (kind == 2) return ReadPackage(book, kws::ByteSource(data), readers);
    if (kind == 1) {
      const TCompoundKind content = CompoundKind(kws::ByteSource(data));
      if (content == TCompoundKind::Legacy) return ReadLegacy(book, data, readers);
      if (content == TCompoundKind::Encrypted) return ReadEncrypted(book, data, readers);
      throw XLSRWException("XLSX File read error.");
    }
    if (legacyName) return ReadLegacy(book, data, readers);  // a bare early file has no signature
    throw XLSRWException("XLSX File read error.");
  } catch (...) {
    // Also the errors raised before a reader started: no previous workbook stays behind.
    book.DiscardFailedLoad();
    RethrowAsXLSRWException();
  }
}

// A package up to this size is read whole in one call, into a buffer kept for the next one (in
// a tree of small workbooks one read costs less than the many small reads of its directory and
// entries); a larger one is read from its file on demand, so it never lies in fresh memory whole.
constexpr uint64_t kPackageReadWhole = uint64_t{1} << 20;

// A package read from its open file; a failure clears the component as Route does.
void ReadPackageFile(TXLSBook& book, const kws::RegularFile& file, const TXLSFileReaders& readers) {
  try {
    if (file.size() > kPackageReadWhole) return ReadPackage(book, kws::ByteSource(file), readers);
    kws::PageBuffer copy(kws::PageBuffer::ReusableSize(size_t(file.size())), kws::PageBuffer::Unzeroed{});
    const int64_t got = file.ReadAt(copy.data(), size_t(file.size()), 0);
    if (got < 0) throw XLSRWException("Stream read error");
    ReadPackage(book, kws::ByteSource({copy.data(), size_t(got)}), readers);
  } catch (...) {
    book.DiscardFailedLoad();
    RethrowAsXLSRWException();
  }
}

// Fails the load before anything was read.
[[noreturn]] void Fail(TXLSBook& book, const XLSRWException& error) {
  book.DiscardFailedLoad();
  throw error;
}

}  // namespace

void LoadFromBytes(TXLSBook& book, std::span<const uint8_t> data, bool legacyName,
                   const TXLSFileReaders& readers) {
  book.SetFilename(u"");
  Route(book, data, legacyName, readers);
}

void LoadFromBytes(TXLSBook& book, std::span<const uint8_t> data, bool legacyName) {
  LoadFromBytes(book, data, legacyName, FileReadersOf(book));
}

void LoadFromStream(TXLSBook& book, std::istream& stream) {
  const std::vector<uint8_t> data = kws::ReadStreamBytes(stream);
  LoadFromBytes(book, data, false);
}

void LoadFromStream97(TXLSBook& book, std::span<const uint8_t> data) {
  const TXLSFileReaders& readers = FileReadersOf(book);
  if (!readers.ReadLegacy) Fail(book, XLSRWException("Legacy workbook reader not available"));
  book.Read(TExcelVersion::xvExcel97, [&] { readers.ReadLegacy(book, data); });
}

void LoadFromFile(TXLSBook& book, const std::filesystem::path& file) {
  LoadFromFile(book, file, FileReadersOf(book));
}

void LoadFromFile(TXLSBook& book, const std::filesystem::path& file, const TXLSFileReaders& readers) {
  book.SetFilename(kws::Utf8ToUtf16(file.string()));
  std::string ext = file.extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  const bool legacyName = ext == ".xls" || ext == ".xlm";
  kws::RegularFile opened(file);  // a FIFO, socket or device is never read
  uint8_t head[8];
  const int64_t got = opened.ReadAt(head, sizeof head, 0);
  if (got < 0) Fail(book, XLSRWException("Cannot open file \"" + file.string() + "\""));
  // The kind is told from the first bytes before the file is read whole: a compound file, a zip
  // package or (by its name) a bare early file, whose first record is a BOF (0x0009, 0x0209 or
  // 0x0409). Anything else fails at once, whatever its size, with the error its bytes would give.
  const std::span<const uint8_t> first(head, size_t(got));
  const int kind = DetectFileType(first);
  if (kind != 1 && kind != 2 && !(legacyName && got > 0 && head[0] == 0x09))
    return Route(book, first, legacyName, readers);
  // A compound file beyond what its sector ids can address fails before its bytes are read.
  if (kind == 1 && opened.size() > kws::kCompoundFileMaxSize)
    Fail(book, XLSRWException("compound file: file too large"));
  if (kind == 2) return ReadPackageFile(book, opened, readers);
  // A legacy workbook is read from the file on demand, never copied whole into memory.
  if (kind == 1 && readers.ReadLegacyFile) {
    const kws::ByteSource source(opened);
    try {
      if (CompoundKind(source) == TCompoundKind::Legacy)
        return book.Read(TExcelVersion::xvExcel97, [&] { readers.ReadLegacyFile(book, source); });
    } catch (...) {
      book.DiscardFailedLoad();
      RethrowAsXLSRWException();
    }
  }
  // Read once, up to the size at open: the readers take what they need from the bytes.
  kws::MappedFile data(std::move(opened));
  if (!data.ok()) Fail(book, XLSRWException("Cannot open file \"" + file.string() + "\""));
  Route(book, data.bytes(), legacyName, readers);
}

}  // namespace xls
