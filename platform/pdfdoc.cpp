#include "platform/pdfdoc.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/detail/pdfreason.h"
#include "platform/filebytes.h"
#include "platform/pdfmodule.h"
#include "platform/textcodec.h"

namespace kws {
namespace {

// Lower-case partner of a letter for the scripts whose case is folded; any other unit unchanged.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: pairs, mostly even = upper
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? char16_t(c + 1) : c;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : char16_t(c + 1);
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  return c;
}

// Letters and digits of alphabetic scripts (see the header); CJK and symbols are not.
bool IsWordChar(char16_t c) {
  if (c < 0x80)
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x52F) return c != 0x37E && c != 0x387;  // Greek, Cyrillic
  if (c >= 0x1E00 && c <= 0x1FFF) return true;                    // Latin and Greek extended
  return false;
}

// The PDF module's entry points, loaded once per process on first use (beside the executable,
// else where the build put it); `error` says why when they are missing.
struct TPdfModule {
  KwsPdfOpenFn open = nullptr;
  KwsPdfOpenBytesFn openBytes = nullptr;
  KwsPdfCloseFn close = nullptr;
  KwsPdfPageCountFn pageCount = nullptr;
  KwsPdfPageTextFn pageText = nullptr;
  std::string error;

  TPdfModule() {
    void* handle = nullptr;
    std::string tried;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      const std::filesystem::path beside =
          std::filesystem::path(std::string(exe, size_t(n))).parent_path() / kPdfModuleName;
      handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) tried = dlerror();
    }
#ifdef KWS_PDF_MODULE
    if (!handle) {
      handle = dlopen(KWS_PDF_MODULE, RTLD_NOW | RTLD_LOCAL);
      if (!handle) tried += std::string("; ") + dlerror();
    }
#endif
    if (!handle) {
      error = "PDF module not available: " + tried;
      return;
    }
    // The module stays loaded for the rest of the process.
    open = reinterpret_cast<KwsPdfOpenFn>(dlsym(handle, "kws_pdf_open"));
    openBytes = reinterpret_cast<KwsPdfOpenBytesFn>(dlsym(handle, "kws_pdf_open_bytes"));
    close = reinterpret_cast<KwsPdfCloseFn>(dlsym(handle, "kws_pdf_close"));
    pageCount = reinterpret_cast<KwsPdfPageCountFn>(dlsym(handle, "kws_pdf_page_count"));
    pageText = reinterpret_cast<KwsPdfPageTextFn>(dlsym(handle, "kws_pdf_page_text"));
    if (!open || !openBytes || !close || !pageCount || !pageText) {
      open = nullptr;
      error = "PDF module not available: entry points missing";
    }
  }
};

const TPdfModule& Module() {
  static const TPdfModule module;
  return module;
}

}  // namespace

namespace detail {

// The reason a PDF did not open, from poppler's message about it: "error: WHY" or "error (N): WHY",
// N the offset where poppler's parser stood. It reads "PDF: LEADWHY (offset N)", on one line
// (control characters made blanks), at most kPdfReasonBound bytes of WHY (cut before a whole
// character), bytes that are not UTF-8 each a "?". poppler writes a character below 32 of its
// message as "<0a>" and the like: a newline at its end is dropped.
constexpr size_t kPdfReasonBound = 300;

std::string PdfOpenReason(std::string_view message, std::string_view lead) {
  std::string_view why = message;
  std::string_view offset;
  if (why.starts_with("error")) {
    std::string_view rest = why.substr(5);
    if (rest.starts_with(" (")) {
      const size_t close = rest.find("): ");
      uint64_t n = 0;
      if (close != std::string_view::npos &&
          std::from_chars(rest.data() + 2, rest.data() + close, n).ptr == rest.data() + close) {
        offset = rest.substr(2, close - 2);
        rest = rest.substr(close + 1);
      }
    }
    if (rest.starts_with(": ")) why = rest.substr(2);
  }
  while (why.ends_with("<0a>") || why.ends_with("<0d>")) why.remove_suffix(4);
  std::string text(why);
  if (!IsValidUtf8(text))
    for (char& c : text)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (text.size() > kPdfReasonBound) {
    text.resize(Utf8CompleteEnd(std::string_view(text).substr(0, kPdfReasonBound)));
    text += "...";
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return "PDF: poppler cannot read the file as a PDF";
  std::string reason = "PDF: " + std::string(lead) + text;
  if (!offset.empty()) reason.append(" (offset ").append(offset).append(")");
  return reason;
}

namespace {

bool IsPdfWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An object's number is read from its last 21 digits at most: more, leading zeros aside, are too
// many for a 64-bit number.
constexpr size_t kNumberDigits = 21;

}  // namespace

void TPdfObjectCount::TTally::Start(uint64_t at) {
  Close();
  inObject = true;
  open = at;
  ++objects;
}

void TPdfObjectCount::TTally::Close() {
  if (inObject && unended++ == 0) firstUnended = open;
  inObject = false;
}

void TPdfObjectCount::Object(uint64_t at, uint64_t number) {
  LeaveOverrunStream(at);
  if (inStream_) {
    asIf_.Start(at);
  } else {
    outside_.Start(at);
    if (pending_) asIf_.Start(at);
    objectLength_ = kNoLength;
    objectLengthRef_ = kNoLength;
    // what it holds may be the value a /Length refers to
    if (number < kLongestLength) {
      lengthRead_ = TLengthRead::Name;
      readingBody_ = true;
      bodyNumber_ = number;
    }
  }
}

void TPdfObjectCount::EndObject() {
  if (inStream_) {
    asIf_.inObject = false;
  } else {
    outside_.inObject = false;
    if (pending_) asIf_.inObject = false;
  }
}

uint64_t TPdfObjectCount::KnownValue(uint64_t number) const {
  for (size_t k = 1; k <= known_.size(); ++k) {  // the last met first
    const TKnown& known = known_[(nextKnown_ + known_.size() - k) % known_.size()];
    if (known.number == number) return known.value;
  }
  return kNoLength;
}

// Up to the end of its data the stream hid the objects in it; past it both counts went on alike.
// A /Length never found counts as 0.
void TPdfObjectCount::Settle(uint64_t length) {
  if (!pending_) return;
  pending_ = false;
  if (streamEnd_ == kNoLength) return;  // still in its data: it never ended
  if (length == kNoLength) length = 0;
  if (streamEnd_ > streamStart_ + length + kStreamOverrun) outside_ = asIf_;
}

void TPdfObjectCount::LeaveOverrunStream(uint64_t at) {
  if (!inStream_ || streamLength_ == kNoLength || at <= streamStart_ + streamLength_ + kStreamOverrun) return;
  outside_ = asIf_;
  inStream_ = false;
}

// "/Length", white space, digits: the value, unless white space, digits, white space and "R"
// follow (a reference to an object that holds it). Anything else ends the value where it stands.
void TPdfObjectCount::ReadLength(std::string_view bytes, size_t from) {
  using R = TLengthRead;
  // `number`: the value is a number; else a reference when `reference`, or nothing
  const auto value = [this](bool number, bool reference = false) {
    lengthRead_ = R::None;
    if (readingBody_) {
      readingBody_ = false;
      if (!number) return;
      known_[nextKnown_] = {bodyNumber_, lengthValue_};
      nextKnown_ = (nextKnown_ + 1) % known_.size();
      if (pending_ && bodyNumber_ == pendingRef_) Settle(lengthValue_);
      return;
    }
    if (inStream_ || !outside_.inObject) return;
    if (number) objectLength_ = lengthValue_;
    if (reference) objectLengthRef_ = lengthValue_;
  };
  for (size_t i = from; i < bytes.size() && lengthRead_ != R::None; ++i) {
    const char c = bytes[i];
    const bool white = IsPdfWhite(c), digit = IsDigit(c);
    switch (lengthRead_) {
      case R::Name:
        if (digit) {
          lengthValue_ = uint64_t(c - '0');
          lengthRead_ = R::Number;
        } else if (!white) {
          value(false);
        }
        break;
      case R::Number:
        if (digit)
          lengthValue_ = std::min(lengthValue_ * 10 + uint64_t(c - '0'), kLongestLength);
        else if (white)
          lengthRead_ = R::AfterNumber;
        else
          value(true);
        break;
      case R::AfterNumber:
        if (digit) {
          lengthRead_ = R::Generation;  // the number is kept: it may be a reference's
        } else if (!white) {
          value(true);
        }
        break;
      case R::Generation:
      case R::AfterGeneration:
        if (c == 'R')
          value(false, true);
        else if (white)
          lengthRead_ = R::AfterGeneration;
        else if (!digit || lengthRead_ == R::AfterGeneration)
          value(true);
        break;
      case R::None:
        break;
    }
  }
}

// "obj" is an object's start where digits, white space, digits and white space stand before it
// and a delimiter after it; "endobj" ends the object in hand. "stream" followed by an end of line
// in an object starts its data, "endstream" ends it, and so does running past its /Length (see
// LeaveOverrunStream). The bytes are passed over with memchr for the "o" of each object keyword
// and searches for "stream" and "/Length", whatever else they hold.
void TPdfObjectCount::Add(std::string_view piece) {
  std::string joined;
  std::string_view bytes = piece;
  uint64_t base = offset_;
  if (!tail_.empty()) {
    joined.reserve(tail_.size() + piece.size());
    joined.append(tail_).append(piece);
    bytes = joined;
    base -= tail_.size();
  }
  // A /Length's value cut by the last piece's end is read on.
  ReadLength(bytes, tail_.size());
  // Keywords found here are those whose "obj" ends within the piece's bytes but for the last three,
  // whose "stream" within them but for the last six and whose "/Length" but for the last seven
  // (the next piece decides on what follows them, the tail keeping what came before).
  const size_t limit = bytes.size() >= 3 ? bytes.size() - 3 : 0;
  const size_t streamLimit = bytes.size() >= 6 ? bytes.size() - 6 : 0;
  const size_t lengthLimit = bytes.size() >= 7 ? bytes.size() - 7 : 0;
  size_t from = tail_.empty() ? 0 : std::min(tail_.size() - std::min<size_t>(tail_.size(), 3), limit);
  size_t streamFrom =
      tail_.empty() ? 0 : std::min(tail_.size() - std::min<size_t>(tail_.size(), 6), streamLimit);
  size_t lengthFrom =
      tail_.empty() ? 0 : std::min(tail_.size() - std::min<size_t>(tail_.size(), 7), lengthLimit);
  const auto nextStream = [&]() {
    const size_t at = bytes.find("stream", streamFrom);
    return at < streamLimit ? at : std::string_view::npos;
  };
  const auto nextLength = [&]() {
    const size_t at = bytes.find("/Length", lengthFrom);
    return at < lengthLimit ? at : std::string_view::npos;
  };
  const auto nextO = [&]() {
    const void* hit = from < limit ? std::memchr(bytes.data() + from, 'o', limit - from) : nullptr;
    return hit ? size_t(static_cast<const char*>(hit) - bytes.data()) : std::string_view::npos;
  };
  // The object keyword whose "o" is at `o`, if it is one.
  const auto objectKeyword = [&](size_t o) {
    if (bytes[o + 1] != 'b' || bytes[o + 2] != 'j') return;
    const char after = bytes[o + 3];
    if (!(IsPdfWhite(after) || after == '<' || after == '[' || after == '/' || after == '(' || after == '%'))
      return;
    if (o >= 3 && bytes.substr(o - 3, 3) == "end") return EndObject();
    // digits, white space, digits, white space before it
    size_t k = o;
    size_t white = 0;
    while (k > 0 && IsPdfWhite(bytes[k - 1])) --k, ++white;
    size_t digits = 0;
    while (k > 0 && IsDigit(bytes[k - 1])) --k, ++digits;
    if (white == 0 || digits == 0 || k == 0 || !IsPdfWhite(bytes[k - 1])) return;
    while (k > 0 && IsPdfWhite(bytes[k - 1])) --k;
    if (k == 0 || !IsDigit(bytes[k - 1])) return;
    // the number's last kNumberDigits digits at most (more are too many for any number)
    const size_t numberEnd = k;
    while (k > 0 && numberEnd - k < kNumberDigits && IsDigit(bytes[k - 1])) --k;
    uint64_t number = 0;
    if (std::from_chars(bytes.data() + k, bytes.data() + numberEnd, number).ec != std::errc())
      number = kNoLength;
    Object(base + o, number);
    ReadLength(bytes, o + 3);
  };
  size_t stream = nextStream();
  size_t length = nextLength();
  size_t o = nextO();
  while (stream != std::string_view::npos || length != std::string_view::npos ||
         o != std::string_view::npos) {
    if (length < stream && length < o) {
      // "/Length" and a delimiter (not "/Length1" of a font's data) in an object outside stream data
      const char after = bytes[length + 7];
      if (!inStream_ && outside_.inObject &&
          (IsPdfWhite(after) || after == '/' || after == '<' || after == '>' || after == '[' ||
           after == '(' || after == '%')) {
        lengthRead_ = TLengthRead::Name;
        ReadLength(bytes, length + 7);
      }
      lengthFrom = length + 1;
      length = nextLength();
      continue;
    }
    if (stream < o) {
      // "endstream" ends the data; "stream" after a delimiter and before an end of line starts
      // it in an object
      LeaveOverrunStream(base + stream);
      const char after = bytes[stream + 6];
      if (stream >= 3 && bytes.substr(stream - 3, 3) == "end") {
        if (inStream_ && pending_) streamEnd_ = base + stream - 3;
        inStream_ = false;
      } else if (!inStream_ && outside_.inObject && stream > 0 && (after == '\r' || after == '\n') &&
                 (IsPdfWhite(bytes[stream - 1]) || bytes[stream - 1] == '>')) {
        Settle(kNoLength);  // the last stream's reference was not met before this one
        inStream_ = true;
        asIf_ = outside_;
        streamStart_ = base + stream + 6;
        streamLength_ = objectLength_;
        if (objectLengthRef_ != kNoLength) {
          streamLength_ = KnownValue(objectLengthRef_);
          pending_ = streamLength_ == kNoLength;
          pendingRef_ = objectLengthRef_;
          streamEnd_ = kNoLength;
        }
      }
      streamFrom = stream + 1;
      stream = nextStream();
      continue;
    }
    from = o + 1;
    objectKeyword(o);
    o = nextO();
  }
  KeepTail(bytes);
  offset_ += piece.size();
}

// What the next piece may look back on: the last nine bytes as they are (a keyword of which the
// next piece holds the rest, "end" before it), and before them the runs of white space and digits
// that an object's number, its generation and the white space around them make, each run of
// white space as one byte and each of digits as its last kNumberDigits digits at most (the look
// back asks only whether each run is there, whatever its length, and reads the number), up to and
// with the byte before them. The white space between two numbers may be of any length: the bytes
// it spans are walked once, here, and never kept.
void TPdfObjectCount::KeepTail(std::string_view bytes) {
  const size_t raw = std::min<size_t>(bytes.size(), 9);
  std::string runs;  // backwards
  enum { kNone, kWhite, kDigit } last = kNone;
  size_t i = bytes.size() - raw;
  size_t digits = 0;  // of the run in hand, kept
  for (int count = 0; i > 0 && count < 5; --i) {
    const char c = bytes[i - 1];
    const auto kind = IsPdfWhite(c) ? kWhite : IsDigit(c) ? kDigit : kNone;
    if (kind == kNone) {
      runs.push_back(c);
      break;
    }
    if (kind == last) {
      if (kind == kDigit && digits < kNumberDigits) runs.push_back(c), ++digits;
      continue;
    }
    runs.push_back(kind == kWhite ? ' ' : c);
    digits = 1;
    last = kind;
    ++count;
  }
  tail_.assign(runs.rbegin(), runs.rend());
  tail_.append(bytes.substr(bytes.size() - raw));
}

void TPdfObjectCount::Finish() {
  Add(std::string_view(" \n\n\n\n\n\n", 7));
  Settle(kNoLength);
  asIf_.Close();
  outside_.Close();
}

}  // namespace detail

namespace {

// The bytes of a file at an offset, as many as there are up to a count.
using TReadAt = std::function<std::string(uint64_t at, size_t count)>;

// Whether the file ends with a cross-reference section that poppler takes as it is (it then reads
// the objects the section places, none of the others): "startxref" in the last 1,024 bytes,
// the offset after it at "xref" whose first entry in use places the object it numbers
// ("N G obj" at that offset), or at an object whose dictionary is of /Type /XRef (a
// cross-reference stream).
bool UsableCrossReference(uint64_t size, const TReadAt& read) {
  const uint64_t tailAt = size > 1024 ? size - 1024 : 0;
  const std::string tail = read(tailAt, size_t(size - tailAt));
  size_t at = tail.rfind("startxref");
  if (at == std::string::npos) return false;
  at += 9;
  while (at < tail.size() && detail::IsPdfWhite(tail[at])) ++at;
  uint64_t xref = 0;
  const auto [end, ec] = std::from_chars(tail.data() + at, tail.data() + tail.size(), xref);
  if (ec != std::errc() || end == tail.data() + at || xref >= size) return false;
  const std::string section = read(xref, 1024);
  // "N G obj" at `from` of `bytes`: the number, or -1
  const auto objectAt = [](std::string_view bytes, size_t from) -> int64_t {
    uint64_t number = 0, generation = 0;
    const char* p = bytes.data() + from;
    const char* e = bytes.data() + bytes.size();
    auto r = std::from_chars(p, e, number);
    if (r.ec != std::errc() || r.ptr == p || r.ptr == e || !detail::IsPdfWhite(*r.ptr)) return -1;
    for (p = r.ptr; p < e && detail::IsPdfWhite(*p);) ++p;
    r = std::from_chars(p, e, generation);
    if (r.ec != std::errc() || r.ptr == p || r.ptr == e || !detail::IsPdfWhite(*r.ptr)) return -1;
    for (p = r.ptr; p < e && detail::IsPdfWhite(*p);) ++p;
    return std::string_view(p, size_t(e - p)).starts_with("obj") && number < (uint64_t(1) << 40)
               ? int64_t(number)
               : -1;
  };
  if (!section.starts_with("xref")) {
    if (objectAt(section, 0) < 0) return false;
    const size_t type = section.find("/XRef");
    return type != std::string::npos && type < section.find("stream");
  }
  // "xref", the first subsection's first number and count, its entries of 20 bytes
  std::string_view rest = std::string_view(section).substr(4);
  const auto number = [&rest](uint64_t& n) {
    while (!rest.empty() && detail::IsPdfWhite(rest.front())) rest.remove_prefix(1);
    const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    if (r.ec != std::errc() || r.ptr == rest.data()) return false;
    rest.remove_prefix(size_t(r.ptr - rest.data()));
    return true;
  };
  uint64_t first = 0, count = 0;
  if (!number(first) || !number(count)) return false;
  for (uint64_t i = 0; i < count && i < 16; ++i) {
    uint64_t offset = 0, generation = 0;
    if (!number(offset) || !number(generation)) return false;
    while (!rest.empty() && detail::IsPdfWhite(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || (rest.front() != 'n' && rest.front() != 'f')) return false;
    const bool used = rest.front() == 'n';
    rest.remove_prefix(1);
    if (!used) continue;
    if (offset >= size) return false;
    return objectAt(read(offset, 64), 0) == int64_t(first + i);
  }
  return false;
}

// A file whose objects mostly never end (no "endobj" before the next object: damaged, or made so)
// is refused before poppler reads it: poppler parses each such object into the objects after it,
// up to its nesting bound, and tells a fault at nearly every token, which cost seconds for ten
// megabytes (pdftotext more) and finds no page. Counting the objects reads the bytes once. A file
// with a few such objects among sound ones (a damaged object poppler reads past) goes to poppler,
// and so does a file whose cross-reference section poppler can use: poppler then reads the objects
// it names alone, never looking for the others.
constexpr uint64_t kUnendedObjectsRefused = 1000;

void RefuseEndlessObjects(detail::TPdfObjectCount& count, uint64_t size, const TReadAt& read) {
  count.Finish();
  if (count.unended() >= kUnendedObjectsRefused && count.unended() * 2 > count.objects() &&
      !UsableCrossReference(size, read))
    throw std::runtime_error("PDF: " + std::to_string(count.unended()) + " of its " +
                             std::to_string(count.objects()) + " objects never end (the first at offset " +
                             std::to_string(count.firstUnended()) + ")");
}

// A file of up to this many bytes is read once, whole: its objects are counted in memory and
// poppler reads the same bytes there, where a larger one is counted a piece at a time and read
// again by poppler from the file, so that its bytes never sit in memory beside poppler's own
// objects (a PDF may take gigabytes). poppler takes bytes in memory only from 10 on: fewer go by
// the file's name, as poppler tells each of them its own way.
constexpr uint64_t kReadWholeBound = uint64_t(32) << 20;
constexpr uint64_t kLeastBytesInMemory = 10;

// The file's bytes when it is read whole, or empty when it is read by name (too large, too
// small, or a read failed: poppler then reads the file and tells what it finds).
std::vector<char> ReadWhole(const RegularFile& file) {
  std::vector<char> bytes;
  if (file.size() < kLeastBytesInMemory || file.size() > kReadWholeBound) return bytes;
  bytes.resize(size_t(file.size()));
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t n = file.ReadAt(bytes.data() + got, bytes.size() - got, got);
    if (n < 0) return {};
    if (n == 0) break;  // shortened since its size was taken
    got += size_t(n);
  }
  if (got < kLeastBytesInMemory) return {};
  bytes.resize(got);
  return bytes;
}

void CountInPieces(const RegularFile& file, detail::TPdfObjectCount& count) {
  std::string buffer(size_t(1) << 20, '\0');
  for (uint64_t at = 0;;) {
    const int64_t got = file.ReadAt(buffer.data(), buffer.size(), at);
    if (got <= 0) break;
    count.Add(std::string_view(buffer.data(), size_t(got)));
    at += uint64_t(got);
  }
}

// The reason poppler's answer gives a document that did not open (null), as Open throws it.
std::string ReasonNotOpened(int status, const std::string& why) {
  // The search names the file beside its reason: the reason says only why.
  if (status == kPdfLocked) return "PDF: locked by a user password";
  if (status == kPdfNoPages) return detail::PdfOpenReason(why, "its pages cannot be found: ");
  return detail::PdfOpenReason(why);
}

}  // namespace

TPdfDocument::TPdfDocument() = default;
TPdfDocument::~TPdfDocument() { Close(); }

void TPdfDocument::Open(const std::filesystem::path& file) {
  const RegularFile opened(file);
  Open(opened, file);
}

void TPdfDocument::Open(const RegularFile& opened, const std::filesystem::path& file) {
  Close();
  // Only a regular file is read (a FIFO or device would hang poppler's open or its reads); poppler
  // reads the bytes read here, or opens the very file checked through its descriptor's name.
  if (!opened.ok()) throw std::runtime_error(CannotOpenText(file, opened));
  std::vector<char> bytes = ReadWhole(opened);
  detail::TPdfObjectCount count;
  if (bytes.empty())
    CountInPieces(opened, count);
  else
    count.Add(std::string_view(bytes.data(), bytes.size()));
  const TReadAt read = [&](uint64_t at, size_t n) {
    std::string got;
    if (!bytes.empty()) {
      if (at < bytes.size()) got.assign(bytes.data() + at, std::min<size_t>(n, bytes.size() - size_t(at)));
      return got;
    }
    got.resize(n);
    const int64_t r = opened.ReadAt(got.data(), n, at);
    got.resize(r > 0 ? size_t(r) : 0);
    return got;
  };
  RefuseEndlessObjects(count, bytes.empty() ? opened.size() : bytes.size(), read);
  const TPdfModule& m = Module();
  if (!m.open) throw std::runtime_error(m.error);
  int status = kPdfCannotOpen;
  std::string why;
  void* doc = bytes.empty() ? m.open(opened.ReopenName(file).c_str(), &status, &why)
                            : m.openBytes(bytes.data(), int(bytes.size()), &status, &why);
  if (!doc) throw std::runtime_error(ReasonNotOpened(status, why));
  doc_ = doc;
  bytes_ = std::move(bytes);  // the buffer poppler reads stays where it is
}

std::optional<std::string> TPdfDocument::NoBytesReason() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const TPdfModule& m = Module();
    if (!m.open) return m.error;
    // poppler's word on a file of no bytes, from an anonymous one that no folder holds.
    const int fd = ::memfd_create("empty.pdf", MFD_CLOEXEC);
    if (fd < 0) return detail::PdfOpenReason("");
    int status = kPdfCannotOpen;
    std::string why;
    void* doc = m.open(("/proc/self/fd/" + std::to_string(fd)).c_str(), &status, &why);
    ::close(fd);
    if (!doc) return ReasonNotOpened(status, why);
    m.close(doc);
    return std::nullopt;
  }();
  return reason;
}

void TPdfDocument::Close() {
  if (doc_) Module().close(doc_);
  doc_ = nullptr;
  std::vector<char>().swap(bytes_);
  page_ = 0;
  text_.clear();
  folded_.clear();
}

int TPdfDocument::PageCount() const { return doc_ ? Module().pageCount(doc_) : 0; }

void TPdfDocument::SetPageNumber(int page) {
  if (page < 1 || page > PageCount()) throw std::out_of_range("PDF page number out of range");
  Module().pageText(doc_, page - 1, &text_);
  folded_ = text_;
  for (char16_t& c : folded_) c = FoldCase(c);
  page_ = page;
}

int TPdfDocument::FindFirst(std::u16string_view text, bool wholeWord, int start) const {
  if (text.empty() || start < 0) return -1;
  std::u16string needle(text);
  for (char16_t& c : needle) c = FoldCase(c);
  const std::u16string_view hay(folded_);
  for (size_t pos = hay.find(needle, static_cast<size_t>(start)); pos != std::u16string_view::npos;
       pos = hay.find(needle, pos + 1)) {
    if (!wholeWord) return static_cast<int>(pos);
    const size_t end = pos + needle.size();
    const bool joinsBefore = pos > 0 && IsWordChar(hay[pos - 1]) && IsWordChar(hay[pos]);
    const bool joinsAfter = end < hay.size() && IsWordChar(hay[end]) && IsWordChar(hay[end - 1]);
    if (!joinsBefore && !joinsAfter) return static_cast<int>(pos);
  }
  return -1;
}

}  // namespace kws
