#include "office/officeautomation.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

#include "office/rtftext.h"
#include "office/wordtext.h"
#include "platform/cfb.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"

namespace kws {

char16_t OfficeFoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  return UnicodeLowerUnit(c);
}

namespace {

// The keywords our find can match: a text holding a break never does.
std::vector<std::u16string> Findable(const std::vector<std::u16string>& texts) {
  std::vector<std::u16string> out;
  for (const auto& t : texts)
    if (t.find(kWordTextBreak) == std::u16string::npos) out.push_back(t);
  return out;
}

}  // namespace

bool OfficeFindText(std::u16string_view content, std::u16string_view text) {
  TextStreamSearch search(Findable({std::u16string(text)}), OfficeFoldCase);
  return search.Add(content);
}

// The file's bytes, with its kind told from the first bytes before it is read whole. They lie in
// a page buffer taken without zeroing it (the read writes every byte handed on), kept for the
// next file when it is given back, so that a folder of documents reuses the same pages instead of
// faulting fresh ones in for each. An RTF document is not read whole: it is kept open and each
// reading reads it as it goes (RTF needs no going back), so that what a reading holds does not
// grow with the file.
struct WordFile {
  enum class Kind { Package, Compound, Word2, Rtf } kind = Kind::Package;
  PageBuffer buffer;
  size_t size = 0;
  std::unique_ptr<RegularFile> open;  // an RTF document's file
  std::string_view bytes() const { return {reinterpret_cast<const char*>(buffer.bytes().data()), size}; }
};

// The kind of a document told by its first `got` bytes, whatever its name says (a document saved
// as RTF under a .doc name is read as RTF); raises for any other start, saying what the bytes are
// where they show it (an HTML page, plain text).
WordFile::Kind KindOfHead(const uint8_t* head, int64_t got) {
  if (got >= 8 && IsCompoundData({head, 8})) return WordFile::Kind::Compound;
  if (got >= 2 && head[0] == 0xDB && head[1] == 0xA5) return WordFile::Kind::Word2;
  if (got >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) return WordFile::Kind::Package;
  const std::string_view bytes(reinterpret_cast<const char*>(head), size_t(std::max<int64_t>(got, 0)));
  if (IsRtfData(bytes)) return WordFile::Kind::Rtf;
  throw WordTextError(NotAWordDocumentText(bytes));
}

// The document `name` in the open folder `dir` (AT_FDCWD: `file` itself), named `file` in messages:
// its bytes read whole, or an RTF document's file kept open (of any size: it is read as it goes).
WordFile ReadWordFile(int dir, const char* name, const std::filesystem::path& file) {
  RegularFile opened(dir, name);  // a FIFO, socket or device is never read
  if (!opened.ok()) throw WordTextError(CannotOpenText(file, opened));
  uint8_t head[512];
  const int64_t got = opened.ReadAt(head, sizeof head, 0);
  if (got < 0) throw WordTextError(CannotOpenText(file.native(), std::generic_category().message(errno)));
  WordFile out;
  out.kind = KindOfHead(head, got);
  if (out.kind == WordFile::Kind::Rtf) {
    out.open = std::make_unique<RegularFile>(std::move(opened));
    return out;
  }
  if (opened.size() > (uint64_t(2) << 30)) throw WordTextError("cannot read the document: larger than 2 GiB");
  const size_t size = static_cast<size_t>(opened.size());
  out.buffer = PageBuffer(PageBuffer::ReusableSize(size), PageBuffer::Unzeroed{});
  const int64_t all = opened.ReadAt(out.buffer.data(), size, 0);
  if (all < 0) throw WordTextError(CannotOpenText(file.native(), std::generic_category().message(errno)));
  out.size = size_t(all);
  return out;
}

CfbStorage CompoundOf(const WordFile& file) { return OpenCompoundView(file.buffer.bytes().first(file.size)); }

void ReadWordText(const WordFile& file, const WordTextSink& sink, WordTextLost* lost) {
  switch (file.kind) {
    case WordFile::Kind::Compound:
      return ReadDocText(CompoundOf(file), sink, nullptr, lost);
    case WordFile::Kind::Word2:
      return ReadWord2Text(file.bytes(), sink, lost);
    case WordFile::Kind::Package:
      return ReadDocxText(file.bytes(), sink, lost);
    case WordFile::Kind::Rtf:
      return ReadRtfText(ByteSource(*file.open), sink, lost);
  }
}

// What ReadWordText checks before it reads any text.
void CheckWordFile(const WordFile& file) {
  switch (file.kind) {
    case WordFile::Kind::Compound:
      return CheckDocFile(CompoundOf(file));
    case WordFile::Kind::Word2:
      return ReadWord2Text(std::string_view(file.bytes()).substr(0, 0x38),
                           [](std::u16string_view) { return false; });
    case WordFile::Kind::Package:
      return CheckDocxFile(file.bytes());
    case WordFile::Kind::Rtf:
      return;  // its start is all there is to check: any text after it is read as far as it goes
  }
}

void ReadWordText(const std::filesystem::path& file, const WordTextSink& sink, WordTextLost* lost) {
  ReadWordText(ReadWordFile(AT_FDCWD, file.c_str(), file), sink, lost);
}

std::u16string ReadWordText(const std::filesystem::path& file) {
  std::u16string text;
  ReadWordText(file, [&text](std::u16string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

namespace {

class OwnDocument : public OfficeDocument {
 public:
  // Opening checks the container and the main part's presence, so that a file that is not a
  // document of a known kind fails here; the text itself is read by the find, once.
  explicit OwnDocument(WordFile file) : file_(std::move(file)) { CheckWordFile(file_); }
  bool Find(std::u16string_view text) override { return FindAny({std::u16string(text)}); }
  bool FindAny(const std::vector<std::u16string>& texts) override {
    lost_.clear();
    TextStreamSearch search(Findable(texts), OfficeFoldCase);
    if (!search.searching()) return false;
    ReadWordText(
        file_, [&search](std::u16string_view piece) { return !search.Add(piece); }, &lost_);
    return search.found();
  }
  WordTextLost lost() const override { return lost_; }
  void Close() override { file_ = {}; }

 private:
  WordFile file_;      // the document's bytes; its text is read by each find
  WordTextLost lost_;  // what the last find's reading went on without
};

class OwnApplication : public OfficeApplication {
 public:
  void SetVisible(bool) override {}
  std::unique_ptr<OfficeDocument> Open(const std::filesystem::path& file) override {
    return OpenIn(AT_FDCWD, file.c_str(), file);
  }
  std::unique_ptr<OfficeDocument> OpenIn(int dir, const char* name,
                                         const std::filesystem::path& file) override {
    return std::make_unique<OwnDocument>(ReadWordFile(dir, name, file));
  }
  // No bytes: judged by its start, as an opened file is, without the open.
  std::unique_ptr<OfficeDocument> OpenEmpty(const std::filesystem::path&) override {
    WordFile none;
    none.kind = KindOfHead(nullptr, 0);
    return std::make_unique<OwnDocument>(std::move(none));
  }
  std::optional<std::string> EmptyReason() override {
    // The start of no bytes is refused alike every time: asked once a process.
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
      try {
        KindOfHead(nullptr, 0);
      } catch (const std::exception& x) {
        return x.what();
      }
      return std::nullopt;
    }();
    return reason;
  }
};

}  // namespace

std::unique_ptr<OfficeApplication> OwnOfficeAutomation::Connect(OfficeProgram) {
  return std::make_unique<OwnApplication>();
}

}  // namespace kws
