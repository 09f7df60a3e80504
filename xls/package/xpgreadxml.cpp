#include "xls/package/xpgreadxml.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <utility>

#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszip.h"
#include "xls/package/xpgreadwork.h"

namespace xls {

namespace {

// Byte classes of the hot loops. Bit 1: XML white space (TAB, LF, CR, space). Bit 2: ends a tag
// name (white space, ">", "/"). Bit 4: ends an attribute name (white space, "=", ">", "/").
// Bit 16: a byte no name holds ("<", quotes, "&"), read into an attribute's name only in bytes
// that are not well-formed.
constexpr uint8_t kWs = 1, kTagNameEnd = 2, kAttrNameEnd = 4, kColon = 8, kNotInName = 16;
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] = kWs | kTagNameEnd | kAttrNameEnd;
  t['>'] = kTagNameEnd | kAttrNameEnd;
  t['/'] = kTagNameEnd | kAttrNameEnd;
  t['='] = kAttrNameEnd;
  t[':'] = kColon;
  for (unsigned char c : {'<', '"', '\'', '&'}) t[c] = kNotInName;
  return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();
inline bool Is(char c, uint8_t bits) { return kClass[static_cast<unsigned char>(c)] & bits; }

constexpr std::string_view kUris[] = {
    "",
    "",
    "",
    "http://www.w3.org/XML/1998/namespace",
    "http://www.w3.org/2000/xmlns/",
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://schemas.openxmlformats.org/package/2006/relationships",
    "http://schemas.openxmlformats.org/package/2006/content-types",
    "http://schemas.openxmlformats.org/markup-compatibility/2006",
    "http://schemas.openxmlformats.org/drawingml/2006/main",
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "http://schemas.openxmlformats.org/drawingml/2006/chartDrawing",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://schemas.microsoft.com/office/excel/2006/main",
};
// The strict form of a namespace the engine knows by its transitional URI.
constexpr std::string_view kStrictWordUri = "http://purl.oclc.org/ooxml/wordprocessingml/main";

[[noreturn]] void UnexpectedEnd() { throw std::runtime_error("Unexpected end of file in XML"); }
[[noreturn]] void TokenTooLong() {
  throw std::runtime_error("XML token longer than " + std::to_string(kXpgMaxToken) + " bytes");
}

// XML line-end handling in place: CR LF becomes LF and a lone CR becomes LF. `pendingCR` carries a
// CR that ended the previous piece, so that an LF starting this one is dropped. Returns the new
// length.
size_t NormalizeLineEnds(char* p, size_t n, bool& pendingCR) {
  size_t r = 0, w = 0;
  if (pendingCR && n > 0) {
    pendingCR = false;
    if (p[0] == '\n') r = 1;
  }
  for (;;) {
    const void* cr = r < n ? std::memchr(p + r, '\r', n - r) : nullptr;
    const size_t stop = cr ? static_cast<size_t>(static_cast<const char*>(cr) - p) : n;
    if (w != r) std::memmove(p + w, p + r, stop - r);
    w += stop - r;
    if (!cr) return w;
    p[w++] = '\n';
    r = stop + 1;
    if (r == n) {
      pendingCR = true;
      return w;
    }
    if (p[r] == '\n') ++r;
  }
}

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The code point of "#NNN" or "#xHHH"; 0 when not well formed or not allowed.
uint32_t CharRef(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return 0;
  size_t i = 1;
  uint32_t base = 10;
  if (name[1] == 'x') {
    base = 16;
    i = 2;
    if (name.size() < 3) return 0;
  }
  uint32_t cp = 0;
  for (; i < name.size(); ++i) {
    char c = name[i];
    uint32_t d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    cp = cp * base + d;
    if (cp > 0x10FFFF) return 0;
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return cp;
}

// Line feeds in [p, end) and the position after the last one (nullptr when there is none). Package
// parts are mostly one long line: memchr passes over a line at a time.
const char* CountLines(const char* p, const char* end, int64_t& lines) {
  const char* last = nullptr;
  lines = 0;
  while (p < end) {
    const void* lf = std::memchr(p, '\n', size_t(end - p));
    if (!lf) break;
    ++lines;
    p = last = static_cast<const char*>(lf) + 1;
  }
  return last;
}

bool IsBlankOnly(std::string_view s) {
  for (char c : s)
    if (!Is(c, kWs)) return false;
  return true;
}

inline const char* FindChar(const char* p, const char* end, char c) { return XpgFindChar(p, end, c); }

// The end of the tag name at q: its first byte that ends a tag name (white space, ">", "/"), or
// `end` when there is none; `colon` is set to the name's last ":" (nullptr when it has none).
inline const char* ScanTagName(const char* q, const char* end, const char*& colon) {
  colon = nullptr;
  for (; q < end && !Is(*q, kTagNameEnd); ++q)
    if (*q == ':') colon = q;
  return q;
}

// The first `what` (two or three bytes: the end of a comment, a CDATA section or a processing
// instruction) in [p, end), or nullptr. Only the bytes up to the match are looked at: its last
// byte is found by FindChar and the bytes before it compared. A search over the whole rest of the
// buffer (memmem) is checked whole by a sanitizer's interceptor each time, which made a part of a
// million short comments cost the square of its length under AddressSanitizer.
const char* Find(const char* p, const char* end, std::string_view what) {
  const size_t before = what.size() - 1;
  if (end - p < static_cast<ptrdiff_t>(what.size())) return nullptr;
  for (const char* q = p + before; q < end;) {
    const char* last = FindChar(q, end, what.back());
    if (!last) return nullptr;
    if (std::memcmp(last - before, what.data(), before) == 0) return last - before;
    q = last + 1;
  }
  return nullptr;
}

bool StartsWith(const char* p, const char* end, std::string_view what) {
  return end - p >= static_cast<ptrdiff_t>(what.size()) && std::memcmp(p, what.data(), what.size()) == 0;
}
// True when [p, end) is a proper beginning of `what` (more bytes could still make it `what`).
bool CouldStart(const char* p, const char* end, std::string_view what) {
  size_t n = end - p;
  return n < what.size() && std::memcmp(p, what.data(), n) == 0;
}

// Whether an attribute name declares a namespace: "xmlns" or "xmlns:" and a prefix.
bool IsDeclaration(std::string_view name) {
  return name.size() >= 5 && name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
}

// The end of the start tag or empty-element tag at p ("<" and a byte that is not "/", "!" or "?")
// as StartTag reads it, when the tag has the plain form: a name right after "<", then attributes
// written name="value" or name='value' (blanks around "=" and between attributes as StartTag
// allows them), and ">" or "/>" (`empty`). `declares` tells whether an attribute is a namespace
// declaration; one whose value holds a reference ("&") is not of the plain form. nullptr for any
// other form and for a tag cut by `end`.
const char* PlainTagEnd(const char* p, const char* end, bool& empty, bool& declares) {
  declares = false;
  const char* q = p + 1;
  while (q < end && !Is(*q, kTagNameEnd)) ++q;
  if (q == p + 1) return nullptr;  // blanks after "<", or no name
  for (;;) {
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end) return nullptr;
    if (*q == '>') {
      empty = false;
      return q + 1;
    }
    if (*q == '/') {
      if (end - q < 2 || q[1] != '>') return nullptr;
      empty = true;
      return q + 2;
    }
    const char* an = q;
    while (q < end && !Is(*q, kAttrNameEnd)) ++q;
    if (q >= end || q == an || *an == '?') return nullptr;
    const bool declaration = IsDeclaration({an, size_t(q - an)});
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end || *q != '=') return nullptr;
    ++q;
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end || (*q != '"' && *q != '\'')) return nullptr;
    const char* close = FindChar(q + 1, end, *q);
    if (!close) return nullptr;
    if (declaration) {
      if (FindChar(q + 1, close, '&')) return nullptr;
      declares = true;
    }
    q = close + 1;
  }
}

// How many bytes from p on (up to `end`) each equal the byte `period` before them (all of which
// may be read): the length of a run of copies of the `period` bytes before p. 16 bytes a compare.
size_t RepeatLength(const char* p, const char* end, size_t period) {
  const char* s = p;
#if defined(__SSE2__)
  for (; end - s >= 16; s += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - period));
    const unsigned differ = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFFu;
    if (differ) return size_t(s - p) + size_t(std::countr_zero(differ));
  }
#endif
  while (s < end && *s == s[-ptrdiff_t(period)]) ++s;
  return size_t(s - p);
}

// The end of the end tag at p ("</") as EndTagAt reads it (up to the first ">" after the name), or
// nullptr when it is cut by `end`; `name` is set to its name.
const char* EndTagEnd(const char* p, const char* end, std::string_view& name) {
  const char* q = p + 2;
  while (q < end && Is(*q, kWs)) ++q;
  const char* n = q;
  while (q < end && !Is(*q, kTagNameEnd)) ++q;
  if (q >= end) return nullptr;
  name = std::string_view(n, size_t(q - n));
  const char* gt = *q == '>' ? q : FindChar(q, end, '>');
  return gt ? gt + 1 : nullptr;
}

}  // namespace

TXpgNs XpgNamespaceOfUri(std::string_view uri) {
  for (size_t i = 3; i < std::size(kUris); ++i)
    if (kUris[i] == uri) return static_cast<TXpgNs>(i);
  if (uri == kStrictWordUri) return TXpgNs::WordprocessingML;
  return TXpgNs::Other;
}

std::string_view XpgNamespaceUri(TXpgNs ns) { return kUris[static_cast<size_t>(ns)]; }

uint32_t StrHashA(std::u16string_view s) {
  uint32_t h = 0;
  for (char16_t c : s) h += (c & 0xFF) + (c >> 8);
  return h;
}

int32_t StrHashB(std::u16string_view s) {
  uint32_t h = 0, a = 63689;
  for (char16_t c : s) {
    h = h * a + c;
    a *= 378551;
  }
  return static_cast<int32_t>(h);
}

bool XpgDecodeEntities(std::string_view in, std::string& out) {
  size_t i = 0;
  const size_t n = in.size();
  bool wellFormed = true;
  while (i < n) {
    const void* amp = std::memchr(in.data() + i, '&', n - i);
    if (!amp) {
      out.append(in.data() + i, n - i);
      return wellFormed;
    }
    size_t a = static_cast<const char*>(amp) - in.data();
    out.append(in.data() + i, a - i);
    // A reference is at most "&#x10FFFF;" long, leading zeros aside; look a little further.
    size_t limit = std::min(n, a + 34);
    size_t semi = a + 1;
    while (semi < limit && in[semi] != ';' && in[semi] != '&') ++semi;
    if (semi >= limit || in[semi] != ';') {
      out += '&';
      wellFormed = false;
      i = a + 1;
      continue;
    }
    std::string_view name = in.substr(a + 1, semi - a - 1);
    char c = 0;
    if (name == "lt")
      c = '<';
    else if (name == "gt")
      c = '>';
    else if (name == "amp")
      c = '&';
    else if (name == "apos")
      c = '\'';
    else if (name == "quot")
      c = '"';
    if (c) {
      out += c;
    } else if (uint32_t cp = CharRef(name)) {
      AppendUtf8(cp, out);
    } else {
      out += '&';
      wellFormed = false;
      i = a + 1;
      continue;
    }
    i = semi + 1;
  }
  return wellFormed;
}

void XpgAssignUtf8(std::u16string& dst, std::string_view bytes) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  // Eight bytes at a time, the last eight overlapping the ones before.
  uint64_t high = 0;
  if (n >= 8) {
    for (size_t i = 0; i + 8 <= n; i += 8) high |= XpgLoad8(p + i);
    high |= XpgLoad8(p + n - 8);
  } else {
    for (size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  }
  if (high & 0x8080808080808080ull) {
    dst = kws::Utf8ToUtf16(bytes);
    return;
  }
  dst.resize(n);
  char16_t* d = dst.data();
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i zero = _mm_setzero_si128();
    const auto widen8 = [&](size_t at) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_unpacklo_epi8(b, zero));
    };
    for (size_t i = 0; i + 8 <= n; i += 8) widen8(i);
    widen8(n - 8);
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(p[i]);
}

// ---------------------------------------------------------------------------------------------
// Kept bytes

void TXpgBytes::AssignLong(std::string_view bytes) {
  heap_.assign(bytes);
  data_ = heap_.data();
  size_ = static_cast<uint32_t>(bytes.size());
}

void TXpgBytes::AssignMarkupSlow(std::string_view raw) {
  if (FindChar(raw.data(), raw.data() + raw.size(), '&') == nullptr) return Assign(raw);
  heap_.clear();
  XpgDecodeEntities(raw, heap_);
  data_ = heap_.data();
  size_ = static_cast<uint32_t>(heap_.size());
}

// ---------------------------------------------------------------------------------------------
// Attribute list

void TXpgXMLAttributeList::IndexError(int i) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
}

void TXpgXMLAttributeList::Grow() { items_.push_back(std::make_unique<TXpgXmlAttribute>()); }

void TXpgXMLAttributeList::TakeSpare() {
  if (items_.empty()) items_.swap(XpgThreadSpare<decltype(items_)>());
  count_ = 0;
  sorted_ = false;
}

void TXpgXMLAttributeList::GiveSpare() {
  constexpr size_t kMostEntries = 64, kMostText = 256;
  auto& spare = XpgThreadSpare<decltype(items_)>();
  if (!spare.empty() || items_.size() > kMostEntries) return;
  for (auto& a : items_) {
    if (a->Bytes.capacity() > kMostText) std::string().swap(a->Bytes);
    if (a->OwnName.capacity() > kMostText) std::string().swap(a->OwnName);
    if (a->sVal.capacity() > kMostText) std::u16string().swap(a->sVal);
  }
  items_.swap(spare);
  count_ = 0;
}

std::u16string TXpgXMLAttributeList::GetAttributes(int i) const { return kws::Utf8ToUtf16(at(i).Attribute); }

std::string_view TXpgXMLAttributeList::ValueBytesSlow(const TXpgXmlAttribute& a) const {
  if (a.BytesDone) return a.Bytes;
  if (FindChar(a.Value.data(), a.Value.data() + a.Value.size(), '&') == nullptr) return a.Value;
  a.Bytes.clear();
  XpgDecodeEntities(a.Value, a.Bytes);
  a.BytesDone = true;
  return a.Bytes;
}

const std::u16string& TXpgXMLAttributeList::GetValues(int i) const {
  const TXpgXmlAttribute& a = at(i);
  if (!a.ValDone) {
    XpgAssignUtf8(a.sVal, ValueBytes(i));
    a.ValDone = true;
  }
  return a.sVal;
}

int TXpgXMLAttributeList::Find(std::u16string_view name) {
  if (!sorted_) {
    sortList_.resize(size_t(count_));
    std::vector<std::u16string> names(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i) {
      sortList_[size_t(i)] = i;
      names[size_t(i)] = GetAttributes(i);
    }
    std::stable_sort(sortList_.begin(), sortList_.end(),
                     [&names](int a, int b) { return names[size_t(a)] < names[size_t(b)]; });
    sortNames_.resize(size_t(count_));
    for (size_t i = 0; i < sortList_.size(); ++i) sortNames_[i] = std::move(names[size_t(sortList_[i])]);
    sorted_ = true;
  }
  int lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = sortNames_[size_t(mid)].compare(name);
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      if (Snatching) items_[size_t(sortList_[size_t(mid)])]->Flag = 1;
      return mid;
    }
  }
  return -1;
}

std::u16string TXpgXMLAttributeList::AsXmlText2(int i) const {
  return GetAttributes(i) + u"=\"" + GetValues(i) + u"\"";
}

void TXpgXMLAttributeList::Add(std::u16string_view name, std::u16string_view value) {
  TXpgXmlAttribute& a = NewRaw();
  a.OwnName = kws::Utf16ToUtf8(name);
  a.Attribute = a.OwnName;
  size_t colon = a.OwnName.rfind(':');
  a.LocalStart = colon == std::string::npos ? 0 : static_cast<uint16_t>(colon + 1);
  a.Bytes = kws::Utf16ToUtf8(value);
  a.BytesDone = true;
  a.Value = a.Bytes;
  a.sVal.assign(value);
  a.ValDone = true;
  a.Ns = a.Attribute.substr(0, a.LocalStart) == "xmlns:" || a.Attribute == "xmlns" ? TXpgNs::Xmlns
                                                                                   : TXpgNs::None;
}

void TXpgXMLAttributeList::Assign(const TXpgXMLAttributeList& other) {
  for (int i = 0; i < other.Count(); ++i) {
    Add(other.GetAttributes(i), other.GetValues(i));
    items_[count_ - 1]->Ns = other.Ns(i);
  }
}

// ---------------------------------------------------------------------------------------------
// Error sink

void TXpgPErrors::Error(TXpgErrorMsg msg, std::u16string_view args, int row) {
  std::string head = "Row " + std::to_string(row) + ": ";
  errorText_ = kws::Utf8ToUtf16(head);
  errorText_ += msg == TXpgErrorMsg::xemUnknownAttribute ? u"Unknown Attribute " : u"Unknown Element ";
  errorText_ += args;
  if (OnError) OnError(*this);
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

// The containers that every load fills take the storage an earlier reader of the thread left.
TXpgReadXML::TXpgReadXML() {
  XpgTakeSpare(open_);
  XpgTakeSpare(bindings_);
  XpgTakeSpare(segments_);
  attrs_.TakeSpare();
}

TXpgReadXML::~TXpgReadXML() {
  constexpr size_t kMost = 256;
  XpgGiveSpare(open_, kMost);
  XpgGiveSpare(bindings_, kMost);
  XpgGiveSpare(segments_, kMost);
  attrs_.GiveSpare();
}

void TXpgReadXML::Clear() { aborted_ = false; }

std::u16string TXpgReadXML::Tag() const { return kws::Utf8ToUtf16(RawLocalName()); }
std::u16string TXpgReadXML::QName() const { return kws::Utf8ToUtf16(qname_); }

bool TXpgReadXML::CmpTag(std::u16string_view s) const {
  std::string_view local = RawLocalName();
  if (local.size() != s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (static_cast<unsigned char>(local[i]) != s[i]) return false;
  return true;
}

std::string_view TXpgReadXML::TextBytesSlow() {
  if (segments_.size() == 1 && !segments_[0].cdata) {
    const std::string_view b = segments_[0].bytes;
    if (FindChar(b.data(), b.data() + b.size(), '&') == nullptr) return b;
  }
  if (!textBytesDone_) {
    textBytes_.clear();
    bool wellFormed = true;
    for (const Segment& s : segments_) {
      if (s.cdata)
        textBytes_.append(s.bytes);
      else
        wellFormed &= XpgDecodeEntities(s.bytes, textBytes_);
    }
    textBytesDone_ = true;
    if (!wellFormed) LenientHere("a reference in the text that names no entity");
  }
  return textBytes_;
}

const std::u16string& TXpgReadXML::Text() {
  if (!textDone_) {
    XpgAssignUtf8(text_, TextBytes());
    textDone_ = true;
  }
  return text_;
}

std::u16string TXpgReadXML::FindAttribute(std::u16string_view name) const {
  for (int i = 0; i < attrs_.Count(); ++i)
    if (attrs_.GetAttributes(i) == name) return kws::Utf8ToUtf16(attrs_.ValueBytes(i));
  return {};
}

void TXpgReadXML::Declaration() {
  if (RawLocalName() != "xml") return;
  std::u16string enc = FindAttribute(u"encoding");
  if (enc.empty()) return;
  if (kws::AsciiUpperCopy(enc) != u"UTF-8")
    throw std::runtime_error("Unsupported encoding of xml: \"" + kws::Utf16ToUtf8(enc) + "\". Must be utf-8");
}

int64_t TXpgReadXML::LoadFromBytes(std::string_view bytes) {
  return Run(bytes.data(), bytes.size(), nullptr);
}

int64_t TXpgReadXML::LoadFromReader(const ReadFn& read) { return Run(nullptr, 0, &read); }

int64_t TXpgReadXML::LoadFromStream(TXLSStream& stream) {
  // The first fault stepped over is placed in the stream's part too, however the load ends.
  struct TPartOfFirst {
    TSteppedOver& stepped;
    const std::u16string& part;
    ~TPartOfFirst() {
      if (!stepped.first.empty() && stepped.place.Part.empty()) stepped.place.Part = part;
    }
  } partOfFirst{stepped_, stream.PartName()};
  struct TStreamAsked {
    TXLSStream*& at;
    ~TStreamAsked() { at = nullptr; }
  } asked{stream_};
  stream_ = &stream;
  try {
    return LoadFromReader([&stream](char* buffer, size_t count) { return stream.Read(buffer, count); });
  } catch (const XLSPlacedError& e) {
    if (stream.PartName().empty() || !e.Place().Part.empty()) throw;
    TXLSErrorPlace place = e.Place();
    place.Part = stream.PartName();
    throw XLSPlacedError(e.Message(), std::move(place));
  }
}

void TXpgReadXML::MoveBuffer(const char* consumedEnd) {
  const char* from = bufferStart_;
  const int64_t n = consumedEnd - from;
  int64_t lines = 0;
  const char* last = CountLines(from, consumedEnd, lines);
  if (lines > 0) {
    bufferLine_ += lines;
    bufferColumn_ = consumedEnd - last;
  } else {
    bufferColumn_ += n;
  }
  bufferOffset_ += n;
}

TXLSErrorPlace TXpgReadXML::PlaceOf(const char* at) const {
  TXLSErrorPlace place;
  if (!bufferStart_ || !at || at < bufferStart_) return place;
  const auto lines = std::count(bufferStart_, at, '\n');
  place.Line = bufferLine_ + lines;
  if (lines > 0) {
    const char* last = at;
    while (last[-1] != '\n') --last;
    place.Column = at - last;
  } else {
    place.Column = bufferColumn_ + (at - bufferStart_);
  }
  return place;
}

int64_t TXpgReadXML::LoadFromStreamHtml(TXLSStream& stream) {
  const ReadFn read = [&stream](char* buffer, size_t count) { return stream.Read(buffer, count); };
  html_ = true;
  try {
    const int64_t n = Run(nullptr, 0, &read, kXpgMaxHtmlToken);
    html_ = false;
    return n;
  } catch (...) {
    html_ = false;
    throw;
  }
}

void TXpgReadXML::DropLeadingLineEnds(size_t& textLen) {
  size_t first = 0;
  for (; first < segments_.size() && !segments_[first].cdata; ++first) {
    std::string_view& b = segments_[first].bytes;
    size_t k = 0;
    while (k < b.size() && (b[k] == '\n' || b[k] == '\r')) ++k;
    b.remove_prefix(k);
    textLen -= k;
    if (!b.empty()) break;
  }
  segments_.erase(segments_.begin(), segments_.begin() + ptrdiff_t(first));
}

namespace {

// The first 64 KB a load reads its chunks into. Each thread keeps the last one given back for its
// next load: a workbook of thousands of small parts took and gave back a block that size for
// each, and every such block made the allocator sweep its free lists. A load within a load takes
// a block of its own.
thread_local std::unique_ptr<char[]> tSpareChunk;

}  // namespace

char* TXpgReadXML::TSpareChunk::Take() {
  if (!chunk_) chunk_ = tSpareChunk ? std::move(tSpareChunk) : std::make_unique_for_overwrite<char[]>(kSize);
  return chunk_.get();
}

TXpgReadXML::TSpareChunk::~TSpareChunk() {
  if (chunk_ && !tSpareChunk) tSpareChunk = std::move(chunk_);
}

void TXpgReadXML::BeginLoad() {
  depth_ = 0;
  endedEarly_ = false;
  open_.clear();
  noShortcut_ = html_;
  pendingOpen_ = 0;
  stepped_ = {};
  sound_ = Sound::Unasked;
  rootPassed_ = rootPending_ = false;
  ownNamesLeft_ = kXpgMaxFaultNames;
  bindings_.clear();
  innermost_.Clear();
  defaultBinding_ = -1;
  lastValid_ = false;
  defaultNs_ = TXpgNs::None;
  sawMarkup_ = false;
  attrs_.Clear();
  normalized_.clear();
  tokenStart_ = bufferStart_ = nullptr;
  bufferLine_ = 1;
  bufferColumn_ = bufferOffset_ = 0;
  LoadBegins();
}

void TXpgReadXML::TokenizeHeld(const char* data, size_t size, TLoad& load) {
  load.total = static_cast<int64_t>(size);
  if (size > 0 && std::memchr(data, '\r', size)) {
    normalized_.assign(data, size);
    bool pendingCR = false;
    normalized_.resize(NormalizeLineEnds(normalized_.data(), size, pendingCR));
    data = normalized_.data();
    size = normalized_.size();
  }
  tokenStart_ = bufferStart_ = data;
  load.held = size;
  Tokenize(data, data + size, true);
  load.anyNonBlank = !IsBlankOnly({data, size});
}

void TXpgReadXML::TokenizeRead(const ReadFn& read, size_t maxToken, TSpareChunk& first,
                               kws::PageBuffer& grown, TLoad& load) {
  size_t cap = TSpareChunk::kSize, len = 0;
  char* buf = first.Take();
  bool eof = false, pendingCR = false;
  // Bytes to have in hand before the buffer is tokenized again after a short read: twice the
  // token the last pass could not finish, so that a source handing over a few bytes at a time
  // does not have a long token (a comment or text of megabytes) read again for each of them.
  size_t retryAt = 0;
  tokenStart_ = bufferStart_ = buf;
  // A stream that fails (a damaged zip entry) after giving bytes: those bytes are read as
  // they would have been, then its error is raised.
  std::exception_ptr readError;
  while (!aborted_) {
    // Fill the buffer.
    while (!eof && len < cap) {
      load.reading = true;
      size_t got = 0;
      try {
        got = read(buf + len, cap - len);
      } catch (const EZipCrcError&) {
        // Every byte was handed over: the load ends as at the end of the bytes, its end checked,
        // and then the mismatch is raised (Run).
        load.atEnd = std::current_exception();
        eof = true;
        break;
      } catch (...) {
        if (len == 0) throw;
        readError = std::current_exception();
        break;
      }
      load.reading = false;
      if (got == 0) eof = true;
      load.total += static_cast<int64_t>(got);
      if (!load.anyNonBlank) load.anyNonBlank = !IsBlankOnly({buf + len, got});
      got = NormalizeLineEnds(buf + len, got, pendingCR);
      len += got;
      if (got < 4096 && len >= retryAt) break;  // keep latency low for slow sources; loop refills
    }
    load.reading = false;
    load.held = len;
    if (len == 0 && eof) break;
    const char* stop = Tokenize(buf, buf + len, eof);
    if (readError) {
      load.reading = true;
      std::rethrow_exception(readError);
    }
    size_t rest = buf + len - stop;
    if (work_) work_->BytesRetried += rest;
    retryAt = 2 * rest;
    if (eof) break;
    if (rest == len && len == cap) {
      // One token fills the whole buffer: grow it, up to the token limit (the HTML variant's
      // buffer does not grow).
      if (cap >= maxToken) {
        if (html_) UnexpectedEnd();
        TokenTooLong();
      }
      size_t ncap = std::min(cap * 2, maxToken);
      kws::PageBuffer nb(ncap, kws::PageBuffer::Unzeroed{});
      std::memcpy(nb.data(), buf, len);
      grown.Drop();  // kept, the smaller one would stay resident beside it for the whole load
      grown = std::move(nb);
      buf = reinterpret_cast<char*>(grown.data());
      cap = ncap;
      tokenStart_ = bufferStart_ = buf;
    } else {
      MoveBuffer(stop);
      std::memmove(buf, stop, rest);
      len = rest;
      tokenStart_ = bufferStart_ = buf;
    }
  }
}

void TXpgReadXML::EndLoad(const TLoad& load) {
  if (!sawMarkup_ && load.total >= 3 && load.anyNonBlank && !aborted_) {
    // The document as a whole holds no markup: the place is its start, however it was read.
    TXLSErrorPlace place;
    place.Line = 1;
    place.Column = 0;
    throw XLSPlacedError("Syntax error in XML: can not find \"<\"", std::move(place));
  }
  // The end tag of the document element, nothing after it: its end. One passed over halfway
  // ends it here, with what is open inside it.
  if (rootPending_ && !aborted_) {
    rootPending_ = false;
    CloseOpenLast();
  }
  if (rootPassed_)
    while (!open_.empty() && !aborted_) CloseOpenLast();
  // An end tag passed over last, with the element it may have ended the only one open: the
  // misnamed end of the document element.
  if (pendingOpen_ == 1 && open_.size() == 1 && !aborted_) {
    --stepped_.passed;
    ++stepped_.misnamed;
    CloseOpenLast();
  }
  // A document cut after a tag: elements are still open at its end. A reader that keeps what
  // came before the cut tells it by EndedEarly().
  if (depth_ > 0 && !aborted_) {
    endedEarly_ = true;
    tokenStart_ = bufferStart_ ? bufferStart_ + load.held : nullptr;
    UnexpectedEnd();
  }
}

int64_t TXpgReadXML::Run(const char* data, size_t size, const ReadFn* read, size_t maxToken) {
  BeginLoad();
  TLoad load;
  // The chunks' buffer (alive until an error has taken its place): 64 KB kept by the thread from
  // one load to the next, and for a longer token pages taken in one batch (huge pages from
  // 256 KB), so that a token of megabytes costs no fault for each small page its growing buffers
  // touch.
  TSpareChunk first;
  kws::PageBuffer grown;
  try {
    if (!read)
      TokenizeHeld(data, size, load);
    else
      TokenizeRead(*read, maxToken, first, grown, load);
    EndLoad(load);
    if (load.atEnd) {
      load.reading = true;
      std::rethrow_exception(load.atEnd);
    }
  } catch (const std::runtime_error& e) {
    if (load.reading) {
      // The stream failed (a damaged zip entry): how far its inflated bytes were read.
      if (dynamic_cast<const XLSRWException*>(&e) || dynamic_cast<const XLSPlacedError*>(&e)) throw;
      TXLSErrorPlace place;
      place.Offset = load.total;
      place.OffsetOf = TXLSOffsetOf::EntryData;
      throw XLSPlacedError(e.what(), std::move(place));
    }
    if (typeid(e) != typeid(std::runtime_error)) throw;
    throw XLSPlacedError(e.what(), PlaceOf(tokenStart_));
  }
  return load.total;
}

bool XpgIsXmlFault(const std::exception& e) {
  if (const auto* placed = dynamic_cast<const XLSPlacedError*>(&e)) return placed->Place().Line >= 0;
  if (const auto* rw = dynamic_cast<const XLSRWException*>(&e)) return rw->Place().Line >= 0;
  return false;
}

void TXpgReadXML::EndEarly() {
  endedEarly_ = true;
  UnexpectedEnd();
}

namespace {

// A count of one pass kept in a local, added to the caller's count (when there is one) as the
// pass ends, by return or by an event's exception: the hot loop adds to a register, and a load
// nobody counts tests the pointer once per pass.
struct TPassCount {
  uint64_t TXpgReadWork::*field;
  TXpgReadWork* work;
  uint64_t n = 0;
  ~TPassCount() {
    if (work) work->*field += n;
  }
};

}  // namespace

bool TXpgReadXML::PrefixEqual::operator()(std::string_view a, std::string_view b) const {
  if (*work) ++(*work)->PrefixesCompared;
  return a == b;
}

const char* TXpgReadXML::Tokenize(const char* p, const char* end, bool eof) {
  TPassCount tokens{&TXpgReadWork::TokensRead, work_};
  while (p < end) {
    if (aborted_) return end;
    const char* lt = *p == '<' ? p : FindChar(p, end, '<');
    if (!lt) return end;
    p = tokenStart_ = lt;
    if (end - p < 2) {
      if (eof) EndEarly();
      return p;
    }
    const char* next;
    switch (p[1]) {
      case '/':
        next = EndTagAt(p, end);
        break;
      case '!':
        next = Bang(p, end);
        break;
      case '?':
        next = Pi(p, end);
        break;
      // no name starts so (the tokenizer reads one after blanks, or from a digit, all the same)
      case '<':
      case '>':
      case '=':
      case ' ':
      case '\t':
      case '\n':
      case '"':
      case '\'':
      case '-':
      case '.':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        OddStart();
        [[fallthrough]];
      default:
        if (!noShortcut_) {
          if (ShortcutOn) {
            if (const char* after = Shortcut(p, end)) {
              sawMarkup_ = true;
              p = after;
              continue;
            }
          }
        } else {
          if (pendingOpen_) TakeMisnamedEnd(p, end);
          if (rootPending_) RootEndPassedOver();
        }
        next = StartTag(p, end, eof);
        break;
    }
    if (!next) {
      if (eof) EndEarly();
      return p;
    }
    ++tokens.n;
    p = next;
  }
  return p;
}

namespace {

// The prefix that the namespace declaration `name` ("xmlns", or "xmlns:" and a prefix) binds and
// the namespace of `uri` (its entity-decoded value) it binds it to.
std::pair<std::string_view, TXpgNs> Declared(std::string_view name, std::string_view uri) {
  return {name.size() > 5 ? name.substr(6) : std::string_view(),
          uri.empty() ? TXpgNs::None : XpgNamespaceOfUri(uri)};
}

// Hands each namespace declaration of the plain start tag at p, which ends before tagEnd (as
// PlainTagEnd found it: every value quoted, none of a declaration holding "&"), to take(name,
// value) in their order.
template <typename Take>
void ForEachPlainDeclaration(const char* p, const char* tagEnd, Take take) {
  const char* q = p + 1;
  while (!Is(*q, kTagNameEnd)) ++q;
  for (;;) {
    while (q < tagEnd && Is(*q, kWs)) ++q;
    if (q >= tagEnd || *q == '>' || *q == '/') return;
    const char* an = q;
    while (!Is(*q, kAttrNameEnd)) ++q;
    const std::string_view name(an, size_t(q - an));
    while (*q != '"' && *q != '\'') ++q;
    const char* close = FindChar(q + 1, tagEnd, *q);
    if (IsDeclaration(name)) take(name, std::string_view(q + 1, size_t(close - q - 1)));
    q = close + 1;
  }
}

}  // namespace

const char* TXpgReadXML::PassOver(const char* p, const char* end, int& open) {
  TPassCount passed{&TXpgReadWork::TagsPassedOver, work_};
  const char* q = p;  // at "<"
  for (;;) {
    if (end - q < 2 || q[1] == '!' || q[1] == '?') break;
    const char* after;
    if (q[1] == '/') {
      std::string_view name;
      // an end tag that closes no element open last is the tokenizer's to raise
      if (open <= 1 || !(after = EndTagEnd(q, end, name)) || !ClosesOpen(name)) break;
      open_.pop_back();
      --open;
      PopBindings();
    } else {
      bool empty, declares;
      if (depth_ >= kXpgMaxDepth || !(after = PlainTagEnd(q, end, empty, declares))) break;
      const char* lt = FindChar(after, end, '<');
      if (!empty) {
        // The tokenizer reads a start tag with its text, up to the next tag: that tag is at hand,
        // and no comment, CDATA section or processing instruction comes before it.
        if (!lt || end - lt < 2 || lt[1] == '!' || lt[1] == '?') break;
        ++depth_;
        ++open;
        ++passed.n;
        const char* nameEnd = q + 1;
        while (!Is(*nameEnd, kTagNameEnd)) ++nameEnd;
        OpenElement({q + 1, size_t(nameEnd - q - 1)});
        // its declarations are in scope up to its end tag, which pops them
        if (declares)
          ForEachPlainDeclaration(q, after, [this](std::string_view name, std::string_view uri) {
            const auto [prefix, ns] = Declared(name, uri);
            PushBinding(prefix, ns);
          });
        q = lt;
        continue;
      }
      // An empty element's declarations are made and popped at once: all they leave behind is the
      // prefix resolved last forgotten.
      if (declares) lastValid_ = false;
      ++passed.n;
      if (!lt) return end;
      // The same empty-element tag and text again, byte for byte, are the same tokens again: a run
      // of copies is passed over by comparing it with the bytes one copy before. The text of the
      // last copy may go on past it.
      const size_t unit = size_t(lt - q);
      const size_t copies = RepeatLength(lt, end, unit) / unit;
      passed.n += copies;
      q = copies ? FindChar(lt + copies * unit, end, '<') : lt;
      if (!q) return end;
      continue;
    }
    ++passed.n;
    q = FindChar(after, end, '<');
    if (!q) return end;
  }
  return q == p ? nullptr : q;
}

void TXpgReadXML::SetName(std::string_view qname) {
  qname_ = qname;
  size_t colon = qname.rfind(':');
  localStart_ = colon == std::string_view::npos ? 0 : colon + 1;
}

TXpgNs TXpgReadXML::ResolveSlow(std::string_view prefix) const {
  TXpgNs ns = TXpgNs::Unbound;
  const int* const innermost = innermost_.Empty() ? nullptr : innermost_.Find(prefix);
  if (innermost && *innermost >= 0)
    ns = bindings_[static_cast<size_t>(*innermost)].ns;
  else if (prefix == "xml")
    ns = TXpgNs::Xml;
  else if (prefix == "xmlns")
    ns = TXpgNs::Xmlns;
  lastPrefix_.assign(prefix);
  lastNs_ = ns;
  lastValid_ = true;
  return ns;
}

const char* TXpgReadXML::ScanAttributes(const char* q, const char* end, int& count) {
  for (;;) {
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end) return nullptr;
    char c = *q;
    if (c == '>' || c == '/' || c == '?') return q;
    const char* an = q;
    const char* colon = nullptr;
    bool notName = false;
    while (q < end && !Is(*q, kAttrNameEnd)) {
      if (*q == ':') colon = q;
      notName |= Is(*q, kNotInName);
      ++q;
    }
    if (q >= end) return nullptr;
    if (notName)
      LenientHere("attribute name \"" + std::string(an, std::min<size_t>(q - an, kOpenNameHead)) +
                  "\" not a name");
    if (q == an) {  // a stray "=": skip it
      LenientHere("\"=\" without an attribute name");
      ++q;
      continue;
    }
    std::string_view name(an, q - an);
    if (colon && std::memchr(an, ':', size_t(colon - an)))
      LenientHere("attribute name \"" + std::string(name.substr(0, kOpenNameHead)) +
                  "\" with more than one \":\"");
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end) return nullptr;
    if (*q != '=') {  // an attribute without a value is dropped
      LenientHere("attribute \"" + std::string(name.substr(0, kOpenNameHead)) + "\" without a value");
      continue;
    }
    ++q;
    while (q < end && Is(*q, kWs)) ++q;
    if (q >= end) return nullptr;
    std::string_view value;
    if (*q == '"' || *q == '\'') {
      const char* close = FindChar(q + 1, end, *q);
      if (!close) return nullptr;
      value = std::string_view(q + 1, close - q - 1);
      q = close + 1;
      if (q < end && !Is(*q, kTagNameEnd) && *q != '?')
        LenientHere("attribute \"" + std::string(name.substr(0, kOpenNameHead)) +
                    "\" without a blank after its value");
    } else {
      const char* v = q;
      while (q < end && !Is(*q, kWs) && *q != '>') ++q;
      if (q >= end) return nullptr;
      value = std::string_view(v, q - v);
      LenientHere("the value of attribute \"" + std::string(name.substr(0, kOpenNameHead)) + "\" not quoted");
    }
    TXpgXmlAttribute& a = attrs_.NewRaw();
    a.Attribute = name;
    a.Value = value;
    if (colon) {
      a.LocalStart = static_cast<uint16_t>(std::min<ptrdiff_t>(colon - an + 1, 65535));
      special_ = true;
    } else if (*an == 'x') {
      special_ = true;
    }
    ++count;
  }
}

// Flattened: each cell of a sheet passes here, and the searches are short (their first compares
// in line).
[[gnu::flatten]] const char* TXpgReadXML::ScanPlainTag(const char* p, const char* end, TPlainTag& tag) {
  // A plain tag holds no ">" before its end ("/>" or ">"): a ">" in a value is left to StartTag.
  // Every scan below stops at that ">" at the latest, as ">" ends names and is no white space.
  const char* gt = FindChar(p + 1, end, '>');
  if (!gt) return nullptr;
  const char* q = p + 1;
  while (!Is(*q, kTagNameEnd | kColon)) ++q;
  if (*q == ':' || q == p + 1) return nullptr;
  tag.NameEnd = q;
  int count = 0;
  for (;;) {
    // The usual attribute first: one blank, a one-letter name and ="value".
    if (gt - q > 4 && q[0] == ' ' && q[2] == '=' && q[3] == '"' && unsigned(q[1] - 'a') < 26 && q[1] != 'x') {
      if (count == TPlainTag::kMaxAttributes) return nullptr;
      const char* close = XpgFindCharBefore(q + 4, gt, end, '"');
      if (!close) return nullptr;
      tag.AttrName[count] = q + 1;
      tag.AttrNameSize[count] = 1;
      tag.AttrValue[count] = q + 4;
      tag.AttrValueSize[count] = uint32_t(close - q - 4);
      ++count;
      q = close + 1;
      continue;
    }
    const char* blank = q;
    while (Is(*q, kWs)) ++q;
    if (*q == '>') {
      tag.Empty = false;
      break;
    }
    if (*q == '/') {
      if (q + 1 != gt) return nullptr;
      tag.Empty = true;
      break;
    }
    // An attribute: after white space, not "?" (a stray byte to StartTag), not a namespace
    // declaration, and room for it.
    if (q == blank || *q == '?' || *q == 'x' || count == TPlainTag::kMaxAttributes) return nullptr;
    const char* an = q;
    while (!Is(*q, kAttrNameEnd | kColon)) ++q;
    if (*q != '=' || q == an || (q[1] != '"' && q[1] != '\'')) return nullptr;
    const char* close = XpgFindCharBefore(q + 2, gt, end, q[1]);
    if (!close) return nullptr;
    tag.AttrName[count] = an;
    tag.AttrNameSize[count] = uint32_t(q - an);
    tag.AttrValue[count] = q + 2;
    tag.AttrValueSize[count] = uint32_t(close - q - 2);
    ++count;
    q = close + 1;
  }
  tag.Count = count;
  return gt + 1;
}

const char* TXpgReadXML::StartTag(const char* p, const char* end, bool eof) {
  const char* q = p + 1;
  while (q < end && Is(*q, kWs)) ++q;
  const char* ns = q;
  const char* tagColon;
  q = ScanTagName(q, end, tagColon);
  if (q >= end) return nullptr;
  if (q == ns) {  // "<" without a name is character data
    LenientHere("\"<\" without a name");
    return p + 1;
  }
  std::string_view name(ns, q - ns);
  if (tagColon && std::memchr(ns, ':', size_t(tagColon - ns)))
    LenientHere("element name \"" + std::string(name.substr(0, kOpenNameHead)) +
                "\" with more than one \":\"");
  // (the tokenizer checks no encoding elsewhere: a name is compared as bytes, a text decoded when
  // a reader takes it)
  if (recover_ && stream_ &&
      std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
      !kws::IsValidUtf8(name))
    LenientHere("element name not UTF-8");
  attrs_.Clear();
  special_ = false;
  bool empty = false;
  if (*q == '>') {  // no attributes: the usual tag, read without the attribute scan
    ++q;
  } else if (*q == '/' && end - q >= 2 && q[1] == '>') {
    empty = true;
    q += 2;
  } else {
    int count = 0;
    q = ScanAttributes(q, end, count);
    if (!q) return nullptr;
    for (;;) {
      if (*q == '>') {
        ++q;
        break;
      }
      // "/" or "?": an empty-element tag when ">" follows, else a stray byte.
      if (q + 1 >= end) return nullptr;
      if (*q == '/' && q[1] == '>') {
        empty = true;
        q += 2;
        break;
      }
      q = ScanAttributes(q + 1, end, count);
      if (!q) return nullptr;
    }
  }
  // Leading text: up to the next start or end tag, across comments, processing instructions and
  // CDATA sections.
  segments_.clear();
  size_t textLen = 0;
  // Where the tokenizer goes on: after the tag, or at the next tag when only character data lies
  // between (a comment, processing instruction or CDATA section on the way is read by the
  // tokenizer again after the event, as it is outside leading text).
  const char* next = q;
  if (!empty && !(end - q >= 2 && q[0] == '<' && q[1] != '!' && q[1] != '?')) {  // else no text
    const char* t = q;
    for (;;) {
      const char* ltv = FindChar(t, end, '<');
      if (!ltv) {
        if (!eof) return nullptr;
        if (end > t) segments_.push_back({{t, size_t(end - t)}, false});
        textLen += end - t;
        break;
      }
      const char* lt = ltv;
      if (lt > t) {
        segments_.push_back({{t, size_t(lt - t)}, false});
        textLen += lt - t;
      }
      if (end - lt >= 2 && lt[1] != '!' && lt[1] != '?') {  // the next start or end tag
        if (t == q) next = lt;
        break;
      }
      if (!eof && (CouldStart(lt, end, "<![CDATA[") || CouldStart(lt, end, "<!--") || end - lt < 2))
        return nullptr;
      const char* after = nullptr;
      if (StartsWith(lt, end, "<!--")) {
        const char* e = Find(lt + 4, end, "-->");
        if (!e) {
          if (!eof) return nullptr;
          break;
        }
        after = e + 3;
      } else if (StartsWith(lt, end, "<![CDATA[")) {
        const char* e = Find(lt + 9, end, "]]>");
        if (!e) {
          if (!eof) return nullptr;
          break;
        }
        segments_.push_back({{lt + 9, size_t(e - lt - 9)}, true});
        textLen += e - lt - 9;
        after = e + 3;
      } else if (end - lt >= 2 && lt[1] == '?') {
        const char* e = Find(lt + 2, end, "?>");
        if (!e) {
          if (!eof) return nullptr;
          break;
        }
        after = e + 2;
      } else {
        break;
      }
      t = after;
    }
  }
  if (html_ && !HtmlRawMode && textLen > 0) DropLeadingLineEnds(textLen);
  sawMarkup_ = true;
  if (depth_ >= kXpgMaxDepth) throw std::runtime_error("XML nesting too deep");
  ++depth_;
  if (!empty) OpenElement(name);
  // Namespace declarations of this element, then the namespaces of its attributes; only tags
  // with a prefixed attribute or one starting with "x" need either.
  if (special_) {
    const int n = attrs_.Count();
    for (int i = 0; i < n; ++i) {
      TXpgXmlAttribute& a = attrs_.Raw(i);
      std::string_view an = a.Attribute;
      if (IsDeclaration(an)) {
        a.Ns = TXpgNs::Xmlns;
        const auto [prefix, ns] = Declared(an, attrs_.ValueBytes(i));
        PushBinding(prefix, ns);
      }
    }
    for (int i = 0; i < n; ++i) {
      TXpgXmlAttribute& a = attrs_.Raw(i);
      if (a.Ns != TXpgNs::Xmlns && a.LocalStart > 0) {
        a.Ns = Resolve(a.Attribute.substr(0, a.LocalStart - 1));
        if (a.Ns == TXpgNs::Unbound)
          LenientHere("the prefix of attribute \"" + std::string(a.Attribute.substr(0, kOpenNameHead)) +
                      "\" bound to no namespace");
      }
    }
  }
  qname_ = name;
  localStart_ = tagColon ? size_t(tagColon - ns + 1) : 0;
  ns_ = tagColon ? Resolve(RawPrefix()) : defaultNs_;
  if (ns_ == TXpgNs::Unbound)
    LenientHere("the prefix of element \"" + std::string(name.substr(0, kOpenNameHead)) +
                "\" bound to no namespace");
  emptyElement_ = empty;
  hasText_ = textLen > 0;
  textDone_ = textBytesDone_ = false;
  BeginTag();
  if (empty) {
    hasText_ = false;
    segments_.clear();
    EndTag();
    PopBindings();
  }
  return next;
}

void TXpgReadXML::OpenElement(std::string_view qname) {
  OpenName& n = open_.emplace_back();
  n.size = uint32_t(qname.size());
  n.hash = qname.size() > kOpenNameHead ? XpgHashB(qname) : 0;
  std::memcpy(n.head, qname.data(), std::min(qname.size(), kOpenNameHead));
}

std::string TXpgReadXML::EndTagMismatchText(std::string_view qname) const {
  // Names are quoted up to the bytes kept of an open one.
  const auto quoted = [](std::string_view name, size_t size) {
    return "\"" + std::string(name.substr(0, kOpenNameHead)) + (size > kOpenNameHead ? "...\"" : "\"");
  };
  std::string what = "Syntax error in XML: end tag " + quoted(qname, qname.size());
  if (open_.empty())
    what += " with no element open";
  else
    what +=
        " does not close element " +
        quoted({open_.back().head, std::min<size_t>(open_.back().size, kOpenNameHead)}, open_.back().size);
  return what;
}

void TXpgReadXML::EndTagMismatch(std::string_view qname) const {
  throw std::runtime_error(EndTagMismatchText(qname));
}

void TXpgReadXML::SetEndName(std::string_view qname, size_t localStart) {
  qname_ = qname;
  localStart_ = localStart;
  ns_ = localStart ? Resolve(RawPrefix()) : defaultNs_;
  attrs_.Clear();
  hasText_ = false;
  segments_.clear();
  emptyElement_ = false;
}

void TXpgReadXML::PassedOverEndEvent(std::string_view qname) {
  const size_t colon = qname.find(':');
  SetEndName(qname, colon == std::string_view::npos ? 0 : colon + 1);
  EndTagPassedOver();
}

void TXpgReadXML::EndEvent(std::string_view qname, size_t localStart) {
  SetEndName(qname, localStart);
  EndTag();
  PopBindings();
}

void TXpgReadXML::CloseOpenLast() {
  const OpenName& n = open_.back();
  closedName_.assign(n.head, std::min<size_t>(n.size, kOpenNameHead));
  open_.pop_back();
  const size_t colon = closedName_.rfind(':');
  EndEvent(closedName_, colon == std::string::npos ? 0 : colon + 1);
}

// Off the hot path: kept out of the loops that call it, so that they inline as before.
[[gnu::cold, gnu::noinline]] void TXpgReadXML::TakeMisnamedEnd(const char* p, const char* end) {
  const char* ns = p + 1;
  while (ns < end && Is(*ns, kWs)) ++ns;
  const char* colon;
  const char* q = ScanTagName(ns, end, colon);
  if (q >= end) return;  // decided once the name is whole
  if (q > ns && open_.size() == pendingOpen_ && ClosesOpen({ns, size_t(q - ns)})) {
    --stepped_.passed;
    ++stepped_.misnamed;
    CloseOpenLast();
  }
  pendingOpen_ = 0;
  noShortcut_ = html_ || rootPending_;
}

// The default namespace (the empty prefix) is kept beside the map: most parts declare nothing
// else, and never look a prefix up.
void TXpgReadXML::PushBinding(std::string_view prefix, TXpgNs ns) {
  lastValid_ = false;
  const int index = static_cast<int>(bindings_.size());
  int hidden = -1;
  if (prefix.empty()) {
    hidden = defaultBinding_;
    defaultBinding_ = index;
    defaultNs_ = ns;
  } else if (const auto [innermost, fresh] = innermost_.TryEmplace(prefix, index); !fresh) {
    hidden = innermost;
    innermost = index;
  }
  bindings_.push_back({std::string(prefix), ns, depth_, hidden});
}

void TXpgReadXML::PopBindingsSlow() {
  lastValid_ = false;
  while (!bindings_.empty() && bindings_.back().depth >= depth_) {
    const Binding& b = bindings_.back();
    if (b.prefix.empty()) {
      defaultBinding_ = b.hidden;
      defaultNs_ = b.hidden < 0 ? TXpgNs::None : bindings_[static_cast<size_t>(b.hidden)].ns;
    } else if (int* const innermost = innermost_.Find(b.prefix)) {
      *innermost = b.hidden;  // -1: the prefix is kept, bound nowhere
    }
    bindings_.pop_back();
  }
  if (depth_ > 0) --depth_;
}

const char* TXpgReadXML::EndTagAt(const char* p, const char* end) {
  // The name ends at the first white space, "/" or ">", so it holds no ">": the tag's ">" is the
  // byte after the name in the usual case and is searched for only after anything else.
  const char* ns = p + 2;
  while (ns < end && Is(*ns, kWs)) ++ns;
  const char* colon;
  const char* q = ScanTagName(ns, end, colon);
  if (q >= end) return nullptr;
  const char* gt = *q == '>' ? q : FindChar(q, end, '>');
  if (!gt) return nullptr;
  sawMarkup_ = true;
  const std::string_view name(ns, size_t(q - ns));
  if (ClosesOpen(name)) {
    // A recovering reading ends the document element at the end of the part, not here: more
    // content may follow.
    if (open_.size() == 1 && recover_ && !html_) [[unlikely]] {
      if (rootPending_) RootEndPassedOver();  // an end tag of it again: the first one passed over
      if (open_.size() == 1) {
        rootPending_ = true;
        noShortcut_ = true;
        return gt + 1;
      }
      // (damaged bytes: the document element ended at the first, this one closes nothing open)
      EndTagFault(name);
      return gt + 1;
    }
    open_.pop_back();
  } else {
    const EndFault fault = EndTagFault(name);
    if (fault == EndFault::Skip) return gt + 1;
    if (fault == EndFault::Close) open_.pop_back();
  }
  EndEvent(name, colon ? size_t(colon - ns + 1) : 0);
  return gt + 1;
}

const char* TXpgReadXML::Bang(const char* p, const char* end) {
  if (CouldStart(p, end, "<!--") || CouldStart(p, end, "<![CDATA[")) return nullptr;
  sawMarkup_ = true;
  if (StartsWith(p, end, "<!--")) {
    const char* e = Find(p + 4, end, "-->");
    if (!e) return nullptr;
    comment_ = std::string_view(p + 4, e - p - 4);
    Comment();
    return e + 3;
  }
  if (StartsWith(p, end, "<![CDATA[")) {  // character data outside any element's leading text
    const char* e = Find(p + 9, end, "]]>");
    return e ? e + 3 : nullptr;
  }
  // A document type declaration (or another "<!" construct): up to its ">", passing over quoted
  // text and an internal subset in brackets.
  int brackets = 0;
  for (const char* q = p + 2; q < end; ++q) {
    char c = *q;
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(q + 1, c, end - q - 1);
      if (!close) return nullptr;
      q = static_cast<const char*>(close);
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '>' && brackets == 0) {
      return q + 1;
    }
  }
  return nullptr;
}

const char* TXpgReadXML::Pi(const char* p, const char* end) {
  const char* e = Find(p + 2, end, "?>");
  if (!e) return nullptr;
  sawMarkup_ = true;
  const char* q = p + 2;
  const char* ns = q;
  while (q < e && !Is(*q, kWs) && *q != '?') ++q;
  SetName(std::string_view(ns, q - ns));
  ns_ = TXpgNs::None;
  attrs_.Clear();
  hasText_ = false;
  segments_.clear();
  if (RawLocalName() == "xml") {
    int count = 0;
    ScanAttributes(q, e, count);  // cut off at "?>": whatever was complete is kept
    // version, then encoding and standalone, each at most once
    bool wellFormed =
        attrs_.Count() > 0 && attrs_.RawName(0) == "version" && attrs_.ValueBytes(0).starts_with("1.");
    for (int i = 1, next = 1; wellFormed && i < attrs_.Count(); ++i) {
      const std::string_view name = attrs_.RawName(i);
      next = next <= 1 && name == "encoding" ? 2 : next <= 2 && name == "standalone" ? 3 : 0;
      wellFormed = next > 0;
    }
    if (!wellFormed) LenientHere("the XML declaration is not version 1, encoding and standalone");
  }
  Declaration();
  attrs_.Clear();
  return e + 2;
}

}  // namespace xls
