// The XML tokenizer of the engine, its attribute list, the name hashes and the error sink of the
// generated element readers.
//
// Format facts: office package parts are UTF-8 XML (ECMA-376 Part 2) with namespaces. The
// tokenizer understands tags with quoted attributes (blanks around "=" allowed), character data
// with the five predefined entities and decimal or hexadecimal character references, CDATA
// sections (delivered as text), comments, processing instructions and a document type
// declaration (skipped). Namespace declarations are tracked, and every element and attribute
// carries the namespace its prefix is bound to (TXpgNs), so that readers match names by
// namespace and never by the prefix a document happens to use.
//
// Design: the tokenizer works on UTF-8 bytes. Names, values and text are views into the read
// buffer during an event and are converted to UTF-16 only when a reader asks for them
// (Text(), GetValues()), so a reader that dispatches on a name hash and converts numbers from
// bytes allocates nothing per tag. Bytes are classified through 256-entry tables; a token that
// is cut by the end of the buffer is scanned again once more bytes are in, so a quoted ">" or
// "/>" never ends a tag at a chunk boundary. One token (a tag with its leading text) may take up
// to kXpgMaxToken bytes; the buffer grows to that size and no further.
//
// Line ends are normalised before anything else, as XML requires: a literal CR LF pair or a lone
// CR reads as LF in text, attribute values and CDATA sections ("&#13;" still gives a CR).
//
// Element text is the character data between a start tag and the next start or end tag; comments
// and processing instructions inside it are passed over and CDATA sections are part of it.
// Entity and character references are decoded in one pass; a reference that is not well formed
// or not known stays as written.
//
// Errors: the tokenizer's own (a token cut off by the end, a token too long, nesting too deep, a
// document that ends inside an element, an end tag that does not name the element open last or
// comes with none open; the HTML variant passes over the last two) and the plain std::runtime_error of an
// event raise XLSPlacedError with the line and column where the token being read starts (line from 1, column
// from 0 in bytes of the normalised text, as expat counts); an error of the stream being read (a
// zip entry's) gives the byte offset reached in the entry's inflated data instead. LoadFromStream
// adds the stream's part name.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/xlsexception.h"
#include "xls/base/xlskeytable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kws {
class PageBuffer;
}  // namespace kws

namespace xls {

namespace detail {
struct TXpgPrefixProbe;
}  // namespace detail

class TXLSStream;
struct TXpgReadWork;

// The namespaces the engine's readers know. Elements written without a prefix and without a
// default namespace are in None; a prefix bound to a URI the engine does not know gives Other,
// an unbound prefix Unbound.
enum class TXpgNs : uint8_t {
  None,
  Other,
  Unbound,
  Xml,
  Xmlns,  // namespace declarations themselves (xmlns, xmlns:p)
  SpreadsheetML,
  OfficeRelationships,
  PackageRelationships,
  ContentTypes,
  MarkupCompatibility,
  DrawingML,
  Chart,
  SpreadsheetDrawing,
  ChartDrawing,
  ExtendedProperties,
  DocPropsVTypes,
  WordprocessingML,  // transitional or strict
  ExcelMain,         // the office vendor's own spreadsheet namespace (macro sheets' document element)
};

// The namespace a URI names (Other for one the engine does not know).
TXpgNs XpgNamespaceOfUri(std::string_view uri);
// The URI of a known namespace (empty for None, Other, Unbound).
std::string_view XpgNamespaceUri(TXpgNs ns);

// Name hashes over raw name bytes. HashA: the byte sum. HashB: h := h * a + b, a := a * 378551,
// starting with h = 0, a = 63689, modulo 2^32, read as signed.
constexpr uint32_t XpgHashA(std::string_view bytes) {
  uint32_t h = 0;
  for (unsigned char c : bytes) h += c;
  return h;
}
constexpr int32_t XpgHashB(std::string_view bytes) {
  uint32_t h = 0, a = 63689;
  for (unsigned char c : bytes) {
    h = h * a + c;
    a *= 378551;
  }
  return static_cast<int32_t>(h);
}
// The same hashes over decoded text: HashA sums the low and the high byte of every code unit;
// HashB runs over the code units.
uint32_t StrHashA(std::u16string_view s);
int32_t StrHashB(std::u16string_view s);

// Largest token (a tag with the text that follows it) the tokenizer accepts when it reads in
// chunks; a longer one raises "XML token longer than 16777216 bytes". The limit is set by the
// longest text a workbook legitimately carries in one element: Excel stops a cell at 32,767
// characters (229,369 bytes when every one is written as an "_xHHHH_" escape), but other writers
// (LibreOffice, openpyxl) store shared strings of millions of characters, and those are read.
// 16 MiB holds over 4 million characters of any script (16 million of ASCII) while keeping what
// one token can make the tokenizer buffer bounded.
inline constexpr size_t kXpgMaxToken = size_t{16} << 20;
// Largest token of the HTML variant (LoadFromStreamHtml), whose buffer does not grow.
inline constexpr size_t kXpgMaxHtmlToken = 65536;
// Deepest element nesting the tokenizer accepts.
inline constexpr int kXpgMaxDepth = 4096;
// The work a recovering reading (TXpgReadXML::RecoverEndTags) may spend on the faults it steps
// over, in names compared: an end tag that names no element open last is looked for among the
// elements open, from the innermost outwards. The first kXpgFreeNamesPerFault names of each such
// search cost nothing (every real part is that shallow, and reads whole at any count of faults);
// the names beyond are counted against this bound, one for the loads of a file that share it
// (TXpgReadXML::ShareFaultWork), else one per load. Once it is spent, the next fault ends the
// reading there, told as a limit reached.
inline constexpr int64_t kXpgMaxFaultNames = int64_t{16} << 20;
inline constexpr int64_t kXpgFreeNamesPerFault = 64;

// Appends `in` with its entity and character references decoded to `out` (UTF-8). Well-formed
// references only: &lt; &gt; &amp; &apos; &quot; &#NNN; &#xHHH; (a code point of U+0001 to
// U+10FFFF outside the surrogates); anything else stays as written. One pass: "&amp;#65;" gives
// "&#65;". False when a reference was not well formed (kept as written).
bool XpgDecodeEntities(std::string_view in, std::string& out);

// The first `c` in [p, limit), or nullptr; the bytes up to `end` (at or after `limit`) may be read,
// so that a short range is tested in whole blocks: the first 32 bytes in two compares of 16 (most
// distances in markup are short), the rest by memchr.
[[gnu::always_inline]] inline const char* XpgFindCharBefore(const char* p, const char* limit, const char* end,
                                                            char c) {
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi8(c);
  for (int block = 0; block < 2 && end - p >= 16; ++block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle)));
    if (limit - p < 16) hits &= (1u << (limit - p)) - 1;
    if (hits) return p + std::countr_zero(hits);
    if (limit - p <= 16) return nullptr;
    p += 16;
  }
#endif
  (void)end;
  const char* stop = limit - p > 16 ? p + 16 : limit;
  for (; p < stop; ++p)
    if (*p == c) return p;
  if (p >= limit) return nullptr;
  return static_cast<const char*>(std::memchr(p, c, size_t(limit - p)));
}

// The first `c` in [p, end), or nullptr.
inline const char* XpgFindChar(const char* p, const char* end, char c) {
  return XpgFindCharBefore(p, end, end, c);
}

// Sets `dst` to UTF-8 `bytes` widened to UTF-16, reusing its storage: ASCII is widened in place,
// anything else goes through the text codec (the same code units either way).
void XpgAssignUtf8(std::u16string& dst, std::string_view bytes);

// `name` equals `known`, a name the caller knows at compile time (a literal): with the length of
// `known` a constant once this is inlined, the bytes are compared without a call.
[[gnu::always_inline]] inline bool XpgSameName(std::string_view name, std::string_view known) {
  return name.size() == known.size() &&
         (known.empty() || std::memcmp(name.data(), known.data(), known.size()) == 0);
}

// Word helpers of the short-view paths: unaligned loads and a test for an "&" byte in a word
// (the zero-byte test on the word with every byte XORed with "&"; exact, no false hits).
inline uint64_t XpgLoad8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t XpgLoad4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Not zero when a byte of `w` is "&" (a high bit set for the first such byte, perhaps for bytes
// above it too); words are tested together by or-ing these before one test, without a branch each.
inline uint64_t XpgWordAmpBits(uint64_t w) {
  const uint64_t x = w ^ 0x2626262626262626ull;
  return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}
inline bool XpgWordHasAmp(uint64_t w) { return XpgWordAmpBits(w) != 0; }

// Bytes an element keeps from an attribute value or a text beyond the end of its tag (the
// tokenizer's views end with the tag, and a chunked read may move the buffer): entity-decoded
// UTF-8, up to 32 bytes held in place (a number with all its digits fits), longer ones in a
// string whose storage is reused. A short value is copied and tested for "&" in the same word
// moves.
class TXpgBytes {
 public:
  TXpgBytes() = default;
  TXpgBytes(const TXpgBytes&) = delete;
  TXpgBytes& operator=(const TXpgBytes&) = delete;

  std::string_view View() const { return {data_, size_}; }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }
  // Copies bytes as they are.
  void Assign(std::string_view bytes) {
    if (bytes.size() > kInline) return AssignLong(bytes);
    CopyShort<false>(bytes);
  }
  // Copies markup bytes (an attribute value between its quotes, a piece of character data) with
  // their entity and character references decoded, as XpgDecodeEntities does.
  void AssignMarkup(std::string_view raw) {
    if (raw.size() > kInline || !CopyShort<true>(raw)) AssignMarkupSlow(raw);
  }

 private:
  static constexpr size_t kInline = 32;
  // Copies up to kInline bytes into the inline storage in at most four overlapping word moves;
  // with TestAmp, false (nothing changed) when they hold "&".
  template <bool TestAmp>
  bool CopyShort(std::string_view raw) {
    const char* s = raw.data();
    const size_t n = raw.size();
    if (n > 16) {
      const uint64_t a = XpgLoad8(s), b = XpgLoad8(s + 8), c = XpgLoad8(s + n - 16), d = XpgLoad8(s + n - 8);
      if (TestAmp && (XpgWordAmpBits(a) | XpgWordAmpBits(b) | XpgWordAmpBits(c) | XpgWordAmpBits(d)) != 0)
        return false;
      std::memcpy(inline_, &a, 8);
      std::memcpy(inline_ + 8, &b, 8);
      std::memcpy(inline_ + n - 16, &c, 8);
      std::memcpy(inline_ + n - 8, &d, 8);
    } else if (n >= 8) {
      const uint64_t a = XpgLoad8(s), b = XpgLoad8(s + n - 8);
      if (TestAmp && (XpgWordAmpBits(a) | XpgWordAmpBits(b)) != 0) return false;
      std::memcpy(inline_, &a, 8);
      std::memcpy(inline_ + n - 8, &b, 8);
    } else if (n >= 4) {
      const uint32_t a = XpgLoad4(s), b = XpgLoad4(s + n - 4);
      if (TestAmp && XpgWordHasAmp(a | uint64_t(b) << 32)) return false;
      std::memcpy(inline_, &a, 4);
      std::memcpy(inline_ + n - 4, &b, 4);
    } else if (n > 0) {
      const char a = s[0], m = s[n >> 1], z = s[n - 1];
      if (TestAmp && ((a == '&') | (m == '&') | (z == '&'))) return false;
      inline_[0] = a;
      inline_[n >> 1] = m;
      inline_[n - 1] = z;
    }
    data_ = inline_;
    size_ = static_cast<uint32_t>(n);
    return true;
  }
  void AssignLong(std::string_view bytes);
  void AssignMarkupSlow(std::string_view raw);

  char inline_[kInline];
  const char* data_ = inline_;
  uint32_t size_ = 0;
  std::string heap_;
};

// The storage of a reader's per-load containers, kept from one reader to the next on a thread: a
// reader takes its thread's spare container when it is made and gives its own back, emptied, when
// it is freed (unless the spare is taken or the container has room for more than `most` items). A
// workbook of tens of thousands of small parts makes and frees a reader for each part.
template <class C>
C& XpgThreadSpare() {
  thread_local C spare;
  return spare;
}
template <class C>
void XpgTakeSpare(C& c) {
  if (c.capacity() == 0) c.swap(XpgThreadSpare<C>());
}
template <class C>
void XpgGiveSpare(C& c, size_t most) {
  C& spare = XpgThreadSpare<C>();
  if (spare.capacity() > 0 || c.capacity() > most) return;
  c.clear();
  c.swap(spare);
}

// One attribute of the current tag.
struct TXpgXmlAttribute {
  std::string_view Attribute;  // the name as written, prefix included
  std::string_view Value;      // the bytes between the quotes, not decoded
  uint16_t LocalStart = 0;     // index of the local name in Attribute (after the colon)
  TXpgNs Ns = TXpgNs::None;    // namespace of the prefix; Xmlns for namespace declarations
  int Flag = 0;
  // Decoding caches and storage of pairs added as text.
  mutable bool BytesDone = false;
  mutable bool ValDone = false;
  mutable std::string Bytes;
  mutable std::u16string sVal;
  std::string OwnName;
};

// The attributes of the current start tag (or the pairs added to a list kept by a reader).
class TXpgXMLAttributeList {
 public:
  TXpgXMLAttributeList() = default;
  TXpgXMLAttributeList(const TXpgXMLAttributeList&) = delete;
  TXpgXMLAttributeList& operator=(const TXpgXMLAttributeList&) = delete;

  int Count() const { return count_; }
  void Clear() {
    count_ = 0;
    sorted_ = false;
  }

  // Decoded name (bytes widened from UTF-8) and value of entry i.
  std::u16string GetAttributes(int i) const;
  const std::u16string& GetValues(int i) const;
  // The entity-decoded UTF-8 bytes of the value; valid until the list changes. A short value
  // without "&" is answered inline.
  std::string_view ValueBytes(int i) const {
    const TXpgXmlAttribute& a = at(i);
    if (!a.BytesDone && a.Value.size() <= 16 && !HasAmpersand(a.Value)) return a.Value;
    return ValueBytesSlow(a);
  }
  // True when `s` holds "&" (the value and text fast paths ask it of short views): up to 16
  // bytes are tested in at most two overlapping words, without a loop whose exit depends on the
  // length.
  static bool HasAmpersand(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
    if (n >= 8) {
      uint64_t amp = 0;
      size_t i = 0;
      for (; i + 8 < n; i += 8) amp |= XpgWordAmpBits(XpgLoad8(p + i));
      return (amp | XpgWordAmpBits(XpgLoad8(p + n - 8))) != 0;
    }
    if (n >= 4) return XpgWordHasAmp(XpgLoad4(p) | uint64_t(XpgLoad4(p + n - 4)) << 32);
    return n > 0 && ((p[0] == '&') | (p[n >> 1] == '&') | (p[n - 1] == '&'));
  }
  // Copies the value of entry i, entity-decoded, into `out` (one pass over a short raw value).
  void CopyValue(int i, TXpgBytes& out) const {
    const TXpgXmlAttribute& a = at(i);
    if (a.BytesDone)
      out.Assign(a.Bytes);  // decoded already (or a pair added as text)
    else
      out.AssignMarkup(a.Value);
  }
  std::string_view RawName(int i) const { return at(i).Attribute; }
  // Entry i itself (its raw name and value), for a reader that takes several fields of it.
  const TXpgXmlAttribute& Entry(int i) const { return at(i); }
  std::string_view LocalName(int i) const { return at(i).Attribute.substr(at(i).LocalStart); }
  TXpgNs Ns(int i) const { return at(i).Ns; }
  bool IsNsDecl(int i) const { return at(i).Ns == TXpgNs::Xmlns; }
  // True when entry i is `local` in namespace `ns` (None for unprefixed attributes). Always inline:
  // the generated readers pass a literal, whose comparison then takes no call.
  [[gnu::always_inline]] bool Is(int i, TXpgNs ns, std::string_view local) const {
    return Ns(i) == ns && XpgSameName(LocalName(i), local);
  }
  uint32_t GetHashA(int i) const { return XpgHashA(at(i).Attribute); }
  int32_t GetHashB(int i) const { return XpgHashB(at(i).Attribute); }
  uint32_t LocalHashA(int i) const { return XpgHashA(LocalName(i)); }
  // A presence test: -1 when no entry's decoded name equals `name` exactly (ordinal, case
  // sensitive), else the position of such an entry in name order. The first call after the list
  // changed sorts the entries by name; then each call is a search by halving. With Snatching on,
  // the entry found is flagged (Flag 1), so that a reader can tell the attributes it took from
  // those left over.
  int Find(std::u16string_view name);
  bool Snatching = false;
  // name="value", nothing escaped.
  std::u16string AsXmlText2(int i) const;

  // Appends a decoded pair (name as written, value decoded).
  void Add(std::u16string_view name, std::u16string_view value);
  // Appends copies of all entries of another list.
  void Assign(const TXpgXMLAttributeList& other);

  // Tokenizer side: a fresh slot for a raw attribute.
  TXpgXmlAttribute& NewRaw() {
    if (count_ == static_cast<int>(items_.size())) Grow();
    TXpgXmlAttribute& a = *items_[count_++];
    sorted_ = false;
    a.BytesDone = a.ValDone = false;
    a.Flag = 0;
    a.LocalStart = 0;
    a.Ns = TXpgNs::None;
    return a;
  }
  TXpgXmlAttribute& Raw(int i) { return *items_[i]; }
  // The tokenizer's list takes its entries from its thread's spare and gives them back (their
  // texts, when short, with them) as the reader is freed (XpgTakeSpare).
  void TakeSpare();
  void GiveSpare();
  void SetNs(int i, TXpgNs ns) { items_[i]->Ns = ns; }
  size_t Local(int i) const { return at(i).LocalStart; }

 private:
  const TXpgXmlAttribute& at(int i) const {
    if (i < 0 || i >= count_) IndexError(i);
    return *items_[i];
  }
  [[noreturn]] static void IndexError(int i);
  std::string_view ValueBytesSlow(const TXpgXmlAttribute& a) const;
  void Grow();
  std::vector<std::unique_ptr<TXpgXmlAttribute>> items_;
  int count_ = 0;
  // Find's name order: the entries' indexes sorted by decoded name, and those names.
  std::vector<int> sortList_;
  std::vector<std::u16string> sortNames_;
  bool sorted_ = false;
};

enum class TXpgErrorMsg { xemUnknownAttribute, xemUnknownElement };

// Where generated readers report names they do not know. Reading always goes on.
class TXpgPErrors {
 public:
  // Sets the text "Row %d: Unknown Attribute %s" / "Row %d: Unknown Element %s" and calls the
  // error event when one is set.
  void Error(TXpgErrorMsg msg, std::u16string_view args, int row);
  const std::u16string& LastErrorText() const { return errorText_; }
  std::function<void(TXpgPErrors&)> OnError;
  bool NoDuplicates = false;

 private:
  std::u16string errorText_;
};

// Whether `e` is a fault of a part's XML itself (not well-formed, cut inside a tag or with elements
// left open, not XML at all): the tokenizer raises each of those placed at a line and column of the
// part, as XLSPlacedError, which a component's load turns into XLSRWException keeping the place.
// A failure of the part's stream (placed at an offset of the entry's data), a budget, memory or a
// bound of the reader is none. Readers that keep what a part gave before such a fault ask this.
bool XpgIsXmlFault(const std::exception& e);

// The tokenizer. Subclasses override the events; every load runs the whole parse in one call.
class TXpgReadXML {
 public:
  // Fills `buffer` with up to `count` bytes; returns how many (0 at the end).
  using ReadFn = std::function<size_t(char* buffer, size_t count)>;

  TXpgReadXML();
  virtual ~TXpgReadXML();
  TXpgReadXML(const TXpgReadXML&) = delete;
  TXpgReadXML& operator=(const TXpgReadXML&) = delete;

  // Clears the abort flag.
  virtual void Clear();
  // Parses bytes held in memory (no copy). Returns the number of bytes.
  int64_t LoadFromBytes(std::string_view bytes);
  // Parses what `read` delivers, in chunks. Returns the number of bytes read.
  int64_t LoadFromReader(const ReadFn& read);
  // Parses a stream from its current position to its end. Returns the number of bytes read.
  virtual int64_t LoadFromStream(TXLSStream& stream);
  // The lenient variant for HTML-like text: the same events, but one token (a tag with the text
  // that follows it) may take at most kXpgMaxHtmlToken bytes ("Unexpected end of file in XML"
  // beyond), and the line feeds and carriage returns that start an element's text are dropped
  // unless HtmlRawMode is set. Unquoted attribute values and blanks around "=" are read in both
  // variants.
  virtual int64_t LoadFromStreamHtml(TXLSStream& stream);

  // The work of the loads that follow is added to `work` (xpgreadwork.h); nullptr, the default,
  // counts nothing. Each count is taken once per pass over the bytes in hand, not per token.
  void CountWork(TXpgReadWork* work) { work_ = work; }

  // Stops the parse before the next token.
  void Abort() { aborted_ = true; }
  bool Aborted() const { return aborted_; }
  // The last parse met the end of its bytes inside a tag (it then raised "Unexpected end of file
  // in XML") or with elements left open (it then ended without an error): the text was cut.
  bool EndedEarly() const { return endedEarly_; }

  // Recovering reading, for a reader that keeps a part's text past a fault of its XML (chosen once,
  // before its loads; the HTML variant has its own rule): an end tag that names no element open is
  // passed over, and one that names an element further up closes the elements open inside it
  // first, each with its end event, where the strict reading raises "Syntax error in XML". An end
  // tag is taken for the end of the element open last, misnamed, when its name is that element's
  // with one byte changed, added or dropped ("<row>...</rox>", local names of 3 bytes or more), or
  // when it was passed over and the
  // next tag opens an element of that name right inside it ("<si>...</x><si>": an element is
  // never its own child there), or the part ends with that element the only one left open. Every
  // start tag still has exactly one end event. An end tag of the document element with elements
  // open inside it, or one that ends it with more content after it, is passed over: the reading
  // goes on inside the document element, its namespaces still bound, and ends it at the end of the
  // part. Faults are stepped over only in sound bytes: the first fault asks the stream whether the
  // bytes to its end are (TXLSStream::SoundToEnd), and in damaged ones it ends the reading with the
  // strict error. The work spent looking for the elements the end tags name is bounded
  // (kXpgMaxFaultNames): past it, the next fault ends the reading with an error that says so. The
  // faults a load stepped over are counted, the first with its place.
  void RecoverEndTags(bool on) { recover_ = on; }
  bool Recovering() const { return recover_; }
  // The loads that follow count the work of their faults against `namesLeft` (names compared
  // beyond the free ones, kXpgMaxFaultNames for a fresh file), shared with the other loads of the
  // same file; nullptr: each load has a bound of its own.
  void ShareFaultWork(int64_t* namesLeft) { sharedNamesLeft_ = namesLeft; }
  // The faults the last load stepped over (0 for a sound part or a strict reading).
  int64_t SteppedOver() const {
    return stepped_.passed + stepped_.misnamed + stepped_.closing + stepped_.root;
  }
  // What the last load stepped over, in words, for a reader to tell once after the part's name
  // (empty when nothing): "read past 2 faults of its XML: 1 end tag naming no element open passed
  // over, 1 end tag naming an element further up, closing 3 elements left open inside it (the
  // first: Syntax error in XML: end tag "row" does not close element "sheetData"
  // (xl/worksheets/sheet1.xml, line 2, column 810))".
  std::string SteppedOverText() const;

  // Events. Declaration fires for "<?name ...?>"; the base version checks the encoding of the
  // XML declaration (utf-8 only).
  virtual void Declaration();
  virtual void BeginTag() {}
  virtual void EndTag() {}
  virtual void Comment() {}
  // A recovering reading passed over the end tag of the current name (RawQName, Namespace), which
  // closes no element open: no end event comes for it. A reader whose text breaks at an element's
  // end breaks it here too, so that the text on either side of a paragraph's end stays apart when
  // an end tag inserted before it closed the paragraph early.
  virtual void EndTagPassedOver() {}

  // The current tag.
  std::string_view RawQName() const { return qname_; }
  std::string_view RawPrefix() const { return qname_.substr(0, localStart_ ? localStart_ - 1 : 0); }
  std::string_view RawLocalName() const { return {qname_.data() + localStart_, qname_.size() - localStart_}; }
  std::u16string Tag() const;    // local name
  std::u16string QName() const;  // prefix:local as written
  uint32_t QNameHashA() const { return XpgHashA(qname_); }
  int32_t QNameHashB() const { return XpgHashB(qname_); }
  uint32_t LocalHashA() const { return XpgHashA(RawLocalName()); }
  bool QNameIsC() const { return !RawLocalName().empty() && RawLocalName()[0] == 'c'; }
  bool QNameIsV() const { return !RawLocalName().empty() && RawLocalName()[0] == 'v'; }
  // The local name equals S (compared code unit by code unit).
  bool CmpTag(std::u16string_view s) const;
  TXpgNs Namespace() const { return ns_; }
  bool IsEmptyElement() const { return emptyElement_; }
  // Nesting depth of the current element (1 for the document element).
  int Depth() const { return depth_; }

  bool HasText() const { return hasText_; }
  // The element's text, decoded; empty when there is none.
  const std::u16string& Text();
  // The element's text as entity-decoded UTF-8 bytes; valid during the event. A short text in
  // one piece without "&" is answered inline.
  std::string_view TextBytes() {
    if (!hasText_) return {};
    if (segments_.size() == 1 && !segments_[0].cdata && segments_[0].bytes.size() <= 16 &&
        !TXpgXMLAttributeList::HasAmpersand(segments_[0].bytes))
      return segments_[0].bytes;
    return TextBytesSlow();
  }
  // Copies the element's text as TextBytes gives it into `out`.
  void CopyText(TXpgBytes& out) {
    if (!hasText_)
      out.Clear();
    else if (segments_.size() == 1 && !segments_[0].cdata)
      out.AssignMarkup(segments_[0].bytes);
    else
      out.Assign(TextBytesSlow());
  }
  // The content of the current comment.
  std::string_view CommentText() const { return comment_; }

  // Raw value of a pseudo-attribute of the current declaration ("" when absent).
  std::u16string FindAttribute(std::u16string_view name) const;

  TXpgXMLAttributeList& Attributes() { return attrs_; }
  const TXpgXMLAttributeList& Attributes() const { return attrs_; }

  // Reading plain markup directly, for a reader's Shortcut. A plain start tag is "<" and a name
  // without a prefix, then up to TPlainTag::kMaxAttributes attributes, each after white space and
  // written name="value" or name='value' with a name that has no prefix and does not start with
  // "x" (so no namespace declaration), then optional white space and ">" or "/>". StartTag reads
  // such a tag as this name with exactly these attributes (values as written, not decoded) in the
  // namespace of unprefixed names.
  // (Filled by ScanPlainTag, which sets what it read; nothing is set up front.)
  struct TPlainTag {
    static constexpr int kMaxAttributes = 4;
    const char* NameEnd;  // the name runs from the byte after "<"
    int Count;
    bool Empty;
    const char* AttrName[kMaxAttributes];
    const char* AttrValue[kMaxAttributes];
    uint32_t AttrNameSize[kMaxAttributes], AttrValueSize[kMaxAttributes];
    std::string_view Name(int i) const { return {AttrName[i], AttrNameSize[i]}; }
    std::string_view Value(int i) const { return {AttrValue[i], AttrValueSize[i]}; }
  };
  // Reads the plain start tag at p ("<"): the position after it, or nullptr when the tag is not
  // plain or runs past `end`.
  static const char* ScanPlainTag(const char* p, const char* end, TPlainTag& tag);
  // The first byte from p on that is not white space (`end` when there is none).
  static const char* SkipBlanks(const char* p, const char* end) {
    while (p < end && static_cast<unsigned char>(*p) <= ' ' &&
           (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
      ++p;
    return p;
  }
  // The namespace an unprefixed element name is in here.
  TXpgNs DefaultNamespace() const { return defaultNs_; }
  // The token a shortcut is at: errors raised by the events it fires are placed there.
  void ShortcutToken(const char* at) { tokenStart_ = at; }

  bool PreserveSpaces = false;
  // LoadFromStreamHtml keeps the line ends that start an element's text.
  bool HtmlRawMode = false;
  // A reader's setting, kept for it; parsing does not read it: every tag and attribute keeps its
  // prefix (RawQName) and its resolved namespace (Namespace, Ns) whatever it says.
  bool IncludeNamespace = false;

 protected:
  // A reader may read a run of tokens of a plain grammar itself: while ShortcutOn is set, every
  // start tag ("<" and a name byte, all of [p, end) the bytes at hand) is offered here first. The
  // reader either reads nothing and returns nullptr (the tokenizer then reads the tag), or reads
  // whole tokens, fires exactly the events and leaves exactly the state the tokenizer would have,
  // and returns the position after them. Not offered by the HTML variant.
  virtual const char* Shortcut(const char* p, const char* end) {
    (void)p;
    (void)end;
    return nullptr;
  }
  bool ShortcutOn = false;
  // For a reader's Shortcut while it skips a subtree unread: passes over whole tokens from the
  // start tag at p (start tags, empty-element tags, end tags and the character data between them)
  // with exactly the effect the tokenizer's reading of them would have on the tokenizer itself,
  // keeping `open` (the skipped elements still open, at least 1) as the reader's count of their
  // start and end events would go. Byte by byte, without events: memchr to the next "<", quoted
  // attribute values passed whole; the namespaces a start tag declares are bound as the
  // tokenizer binds them, up to its end tag. It stops at the end tag that closes the last open
  // element (its event is the reader's, which ends the skip) and at anything it does not read
  // exactly as the tokenizer: a comment, CDATA section, processing instruction or document type
  // declaration, a namespace declaration whose value holds a reference ("&"), a tag that is not
  // of the plain form (blanks after "<", an attribute without a quoted value, a stray byte), a
  // start tag whose text does not end in a tag at hand, an end tag that does not name the element
  // open last (the tokenizer's error), the nesting limit, a token cut by the end of the bytes at hand; the
  // tokenizer reads that token, with its events and errors, and offers the next start tag again. Returns
  // where it stopped (`end` after character data that runs to the end), nullptr when it read nothing.
  const char* PassOver(const char* p, const char* end, int& open);
  // Called once at the start of every load, before the first event: a reader that keeps state
  // between events starts each load from its beginning, whatever an earlier load (one that
  // failed or ended with elements open) left behind.
  virtual void LoadBegins() {}
  // What the tokenizer (or a reader on it) reads leniently where XML is not well-formed: a "<"
  // without a name ("<>", "<<row", "< row"), an attribute without a quoted value ("<a b=c>",
  // "<a b>") or without a blank after it, a name that is none (two prefixes, a prefix bound to no
  // namespace, a byte no name holds), an XML declaration that is not version 1, a reference that
  // names no entity ("&bogus;"), a document element or a workbook element the reader does not
  // know (its name or namespace damaged). In sound bytes it is read so, as ever; in damaged ones a
  // recovering reading takes it for a fault like any other, which ends the reading here ("Syntax
  // error in XML: " and `what`): junk an inflater wrote before its damage showed is not read as
  // content. The first one asks the stream whether its bytes are sound (TXLSStream::SoundToEnd,
  // once a load), as the first fault of a recovering reading asks; a load that is not recovering
  // (whose stream may not tell: an entry's own stream answers false), one without a stream, and
  // the HTML variant read it leniently always.
  void LenientHere(std::string_view what) {
    if (!html_ && stream_) LenientInDamage(what);
  }

 private:
  friend struct detail::TXpgPrefixProbe;
  // A namespace declaration in scope: popped at the end of the element that made it. `hidden`
  // is the binding of the same prefix it hides (-1 for none), restored when it is popped.
  struct Binding {
    std::string prefix;
    TXpgNs ns;
    int depth;
    int hidden;
  };
  // Compares two prefixes, counted when the reader's work is (the bindings' look-ups run off the
  // hot path: a prefix is looked up when it is not the one resolved last).
  struct PrefixEqual {
    bool operator()(std::string_view a, std::string_view b) const;
    TXpgReadWork* const* work;
  };
  struct Segment {
    std::string_view bytes;
    bool cdata;
  };

  std::string_view TextBytesSlow();
  // A load's first chunk buffer, taken from the thread's spare and given back when the load ends.
  class TSpareChunk {
   public:
    static constexpr size_t kSize = 65536;
    TSpareChunk() = default;
    TSpareChunk(const TSpareChunk&) = delete;
    TSpareChunk& operator=(const TSpareChunk&) = delete;
    ~TSpareChunk();
    char* Take();

   private:
    std::unique_ptr<char[]> chunk_;
  };
  // A load: its state begun (BeginLoad), its bytes tokenized, held (TokenizeHeld) or read in chunks
  // into `first` and, for a longer token, `grown` (TokenizeRead), its end checked (EndLoad); a
  // fault placed where it stands, or a failed read at the bytes read before it.
  int64_t Run(const char* data, size_t size, const ReadFn* read, size_t maxToken = kXpgMaxToken);
  struct TLoad {
    int64_t total = 0;         // bytes read
    size_t held = 0;           // bytes in the buffer
    bool anyNonBlank = false;  // a byte read that is no blank
    bool reading = false;      // the source is being read (a failure there is the source's)
    // The source's failure at the end of its bytes, every one of them handed over (a zip entry
    // whose CRC-32 alone does not match): raised once the load's end is checked, so that a part
    // cut short, or not ended, is told by its XML's fault, not as read to its end.
    std::exception_ptr atEnd;
  };
  void BeginLoad();
  void TokenizeHeld(const char* data, size_t size, TLoad& load);
  void TokenizeRead(const ReadFn& read, size_t maxToken, TSpareChunk& first, kws::PageBuffer& grown,
                    TLoad& load);
  // The end of the bytes: a document without markup, the document element's end passed over or
  // pending, elements still open.
  void EndLoad(const TLoad& load);
  // Drops the line ends that start the text of the tag being read (the HTML variant's rule).
  void DropLeadingLineEnds(size_t& textLen);
  // Tokenizes [p, end). Returns where it stopped: at `end`, or at the start of a token that
  // needs more bytes (only when !eof).
  const char* Tokenize(const char* p, const char* end, bool eof);
  [[noreturn]] void EndEarly();
  // Each returns the position after the token, or nullptr when the token runs past `end`.
  const char* StartTag(const char* p, const char* end, bool eof);
  const char* EndTagAt(const char* p, const char* end);
  const char* Bang(const char* p, const char* end);
  const char* Pi(const char* p, const char* end);
  // Scans attributes up to ">" or "/>"; returns the position of the ">" or "/", nullptr when
  // cut off.
  const char* ScanAttributes(const char* q, const char* end, int& count);
  void SetName(std::string_view qname);
  // The namespace `prefix` is bound to here. The prefix resolved last is answered inline, its
  // bytes compared one by one (a prefix is short, most often one letter).
  TXpgNs Resolve(std::string_view prefix) const {
    if (prefix.empty()) return defaultNs_;
    if (lastValid_ && prefix.size() == lastPrefix_.size()) {
      const char* a = prefix.data();
      const char* b = lastPrefix_.data();
      size_t i = 0;
      while (i < prefix.size() && a[i] == b[i]) ++i;
      if (i == prefix.size()) return lastNs_;
    }
    return ResolveSlow(prefix);
  }
  TXpgNs ResolveSlow(std::string_view prefix) const;
  void PopBindings() {
    if (bindings_.empty() || bindings_.back().depth < depth_) {
      if (depth_ > 0) --depth_;
      return;
    }
    PopBindingsSlow();
  }
  void PopBindingsSlow();

  TXpgReadWork* work_ = nullptr;  // where the caller counts the work, if anywhere

  // The elements open, for the check that an end tag names the element it closes (XML's
  // well-formedness: a conforming reader stops there): each name's length, its first
  // kOpenNameHead bytes and, for a longer name, the hash of the whole, so that the names kept stay
  // bounded by the nesting limit however long the names a document uses.
  static constexpr size_t kOpenNameHead = 40;
  struct OpenName {
    uint32_t size;
    int32_t hash;
    char head[kOpenNameHead];
  };
  std::vector<OpenName> open_;
  void OpenElement(std::string_view qname);
  static bool Names(const OpenName& open, std::string_view qname) {
    return open.size == qname.size() &&
           std::memcmp(open.head, qname.data(), std::min(qname.size(), kOpenNameHead)) == 0 &&
           (qname.size() <= kOpenNameHead || open.hash == XpgHashB(qname));
  }
  // True when `qname` names the element open last (false with none open).
  bool ClosesOpen(std::string_view qname) const { return !open_.empty() && Names(open_.back(), qname); }
  // "Syntax error in XML: ..." for the end tag `qname` that closes no element open last.
  std::string EndTagMismatchText(std::string_view qname) const;
  [[noreturn]] void EndTagMismatch(std::string_view qname) const;
  // What the end tag `qname`, which does not name the element open last, does: Close (the element
  // open last is the one it closes now: the HTML variant's, or the recovering reading's after the
  // elements inside the one named were closed), Event (the HTML variant with none open: the event
  // alone), Skip (passed over: no event). The strict reading raises.
  enum class EndFault { Close, Event, Skip };
  EndFault EndTagFault(std::string_view qname);
  // The end event of the element `qname` (its local name from `localStart`), open no more.
  [[gnu::always_inline]] inline void EndEvent(std::string_view qname, size_t localStart);
  // The name of an end event and what the event has not (attributes, text) set; its own event of
  // an end tag a recovering reading passed over (EndTagPassedOver), its name resolved where it
  // stands.
  [[gnu::always_inline]] inline void SetEndName(std::string_view qname, size_t localStart);
  void PassedOverEndEvent(std::string_view qname);
  // `qname` is the name of `open` with one byte changed, added or dropped (names of up to
  // kOpenNameHead bytes, local names of 3 bytes or more): an end tag misnamed by damage ("</rox>"
  // for "</row>").
  static bool OneByteApart(const OpenName& open, std::string_view qname);
  // The end event of the element open last, which no end tag of its own closes (its name given as
  // kept: a name longer than kOpenNameHead bytes by its head).
  void CloseOpenLast();
  // The start tag at p comes after an end tag passed over: it may show that one to have been the
  // misnamed end of the element open last.
  void TakeMisnamedEnd(const char* p, const char* end);
  bool recover_ = false;
  // The stream LoadFromStream reads (nullptr otherwise), asked at the first fault a recovering
  // load meets whether its bytes are sound (TXLSStream::SoundToEnd): faults are stepped over only
  // in sound bytes, the first in damaged ones ends the reading as the strict reading does.
  TXLSStream* stream_ = nullptr;
  enum class Sound : uint8_t { Unasked, Yes, No } sound_ = Sound::Unasked;
  bool BytesSound();
  // LenientHere's fault, when the bytes are damaged.
  void LenientInDamage(std::string_view what);
  // The start tag at tokenStart_ has no name right after its "<" ("<>", "<<row", "< row", "<1"):
  // lenient (LenientHere), then read as ever.
  void OddStart();
  bool noShortcut_ = false;  // no Shortcut offered: the HTML variant, or a misnamed end tag pending
  size_t pendingOpen_ = 0;   // elements open when an end tag was passed over (0: none pending)
  std::string closedName_;   // the name of the element CloseOpenLast ends, during its event
  // The end tag of the document element passed over (rootPending_: one that closed it, with
  // nothing else open, waits for what follows: more content makes it passed over, the end of the
  // part its end).
  bool rootPassed_ = false;
  bool rootPending_ = false;
  [[gnu::cold, gnu::noinline]] void RootEndPassedOver();
  // The faults' work: the bound shared by the loads of a file, or this load's own.
  int64_t* sharedNamesLeft_ = nullptr;
  int64_t ownNamesLeft_ = kXpgMaxFaultNames;
  [[noreturn]] void FaultWorkSpent(std::string_view qname) const;
  struct TSteppedOver {
    int64_t passed = 0, misnamed = 0, closing = 0, closed = 0, root = 0;
    std::string first;  // the first fault's message, placed at `place`
    TXLSErrorPlace place;
  } stepped_;

  bool aborted_ = false;
  bool endedEarly_ = false;
  bool html_ = false;  // the load is LoadFromStreamHtml's
  std::string_view qname_;
  size_t localStart_ = 0;
  TXpgNs ns_ = TXpgNs::None;
  bool emptyElement_ = false;
  int depth_ = 0;
  bool hasText_ = false;
  bool sawMarkup_ = false;
  bool special_ = false;  // the current tag has a prefixed attribute or one starting with "x"
  std::vector<Segment> segments_;
  bool textDone_ = false, textBytesDone_ = false;
  std::u16string text_;
  std::string textBytes_;
  std::string_view comment_;
  void PushBinding(std::string_view prefix, TXpgNs ns);
  std::vector<Binding> bindings_;
  // Prefix -> index in bindings_ of its innermost binding (-1: none in scope now), in the seeded
  // table (the prefixes are the document's to choose): a lookup costs the same however many
  // prefixes are in scope. The empty prefix's is defaultBinding_ (-1: none), not in the map.
  xls::TXLSKeyMap<std::string, int, PrefixEqual> innermost_{PrefixEqual{&work_}};
  // The prefix resolved last and its namespace (a document uses one or two prefixes tag after
  // tag): answered without the map until a binding is made or ends.
  mutable std::string lastPrefix_;
  mutable TXpgNs lastNs_ = TXpgNs::Unbound;
  mutable bool lastValid_ = false;
  TXpgNs defaultNs_ = TXpgNs::None;
  int defaultBinding_ = -1;
  TXpgXMLAttributeList attrs_;
  int declCount_ = 0;
  std::string normalized_;  // bytes given whole that held a CR, with their line ends normalised
  // Where an error happened: the start of the token being read, and the line, column and offset
  // of the buffer's first byte (moved on only when a chunk leaves the buffer; lines are counted
  // when an error needs them).
  const char* tokenStart_ = nullptr;
  const char* bufferStart_ = nullptr;
  int64_t bufferLine_ = 1, bufferColumn_ = 0, bufferOffset_ = 0;
  void MoveBuffer(const char* consumedEnd);
  TXLSErrorPlace PlaceOf(const char* at) const;
};

}  // namespace xls
