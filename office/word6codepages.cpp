// Format facts (Word 6.0 and Word 95; the places are those of the file information block at the
// start of the WordDocument stream, which holds every structure, named below): the flags at
// 0x0A (fComplex 0x0004: a piece table arranges the text; fExtChar 0x1000: its pieces are Word
// 97's), the style sheet (STSH) at fcStshf 0x60 / lcbStshf 0x64, the character property pages'
// table (PlcfbteChpx) at 0xB8 / 0xBC, the paragraph property pages' table (PlcfbtePapx) at 0xC0 /
// 0xC4, the font table (STTBFFN) at 0xD0 / 0xD4, the piece table (Clx) at 0x160 / 0x164.
// - A page table is n+1 stream offsets and n 16-bit page numbers; a page (FKP) is 512 bytes:
//   crun+1 stream offsets, then per run a byte (character pages) or seven bytes (paragraph
//   pages) whose first byte is half the offset in the page of the run's properties, 0 for none;
//   crun is the page's last byte. Character properties are a size byte and a list of sprms;
//   paragraph properties a count of words, the 16-bit index of the paragraph's style (istd),
//   then sprms.
// - A sprm is a one-byte code and an operand whose size the code tells (a table below), or a
//   size byte and the operand. The font of a run is sprmCFtc (93, a 16-bit index into the font
//   table), its language sprmCLid (97, a Windows language id), its character style sprmCIstd
//   (80, a 16-bit style index); sprmCPlain (83) takes the run back to its paragraph style's
//   properties; sprmCFStrikeRM (65; 1, or 0x81 against a style without it) marks deleted text.
// - The style sheet: a 16-bit size and the STSHI (cstd, the number of styles; cbSTDBaseInFile;
//   ...; at 12 ftcStandardChpStsh, the font of text whose styles name none), then cstd
//   styles, each a 16-bit size (0: no style there) and the STD: 16 bits of sti and flags, then
//   sgc (the low 4 bits: 1 paragraph, 2 character style) and istdBase (the high 12 bits, 0xFFF:
//   none), cupx in the low 4 bits of the next 16, the rest of the base (cbSTDBaseInFile bytes in
//   all), the name (a size byte, the bytes, a 0), and cupx property blocks, each a 16-bit size
//   and the bytes, starting at an even offset of the STD. A paragraph style's second block and a
//   character style's first are its character properties as sprms, relative to its base style.
// - The font table: a 16-bit size of the whole table, then fonts, each a byte one less than its
//   size, a byte of family and pitch, a 16-bit weight, the character set (chs), ...
// - The Clx: property blocks (0x01, a 16-bit size, a grpprl: sprms), then the piece table (0x02,
//   a 32-bit size, n+1 character positions and n 8-byte piece descriptors: 16 bits of flags,
//   the 32-bit fc of the piece's text, the 16-bit prm). A prm with its lowest bit clear is one
//   sprm (bits 1 to 7) with a one-byte operand (bits 8 to 15), 0 for none; with it set, bits 1 to
//   15 index the property blocks. A fast save keeps a run's later changes there: they apply over
//   those of the property pages, to the text of the piece that carries them (two pieces may name
//   the same bytes, one deleted and the other not).
//
// Design: the property pages are read once into one sorted list of stream byte ranges with their
// properties and code page, so that the text reader asks once per range (a search) and never per
// character; a piece's change is applied when its text is read, so that nothing is kept per
// piece, however many pieces the table holds. A range keeps its bytes and the number of its kind
// of properties (12 bytes; the kinds, few in any document, kept once each), and the lists are
// taken at their size, so that millions of one-character runs cost what they must: a page's
// property lists are read once each however many of its runs name them, the ranges come from
// going through the paragraph and character runs side by side (no list of all their bounds,
// sorted), and the text reader, asking in the stream's order, finds each range next to the last.
#include "office/word6codepages.h"

#include <algorithm>
#include <array>
#include <optional>
#include <type_traits>

#include "office/detail/distinct.h"

namespace kws {

namespace {

// Reads of the stream that are never out of bounds: the callers check what they need with Has,
// and a value outside the stream reads as 0.
struct View {
  std::span<const uint8_t> b;
  uint64_t* sprms = nullptr;  // counts the sprms read
  // Whether the fc/lcb pair at FIB place `fib` names bytes of the stream, or none.
  bool HasTable(uint64_t fib) const { return U32(fib + 4) == 0 || Has(U32(fib), U32(fib + 4)); }
  bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
  uint8_t U8(uint64_t at) const { return at < b.size() ? b[at] : 0; }
  uint16_t U16(uint64_t at) const { return uint16_t(U8(at) | (U8(at + 1) << 8)); }
  uint32_t U32(uint64_t at) const { return U16(at) | (uint32_t(U16(at + 2)) << 16); }
};

// Places in the file information block: an fc, then its lcb 4 bytes on.
constexpr uint64_t kFibLanguage = 0x06;
constexpr uint64_t kFibFlags = 0x0A;
constexpr uint64_t kFibStyleSheet = 0x60;
constexpr uint64_t kFibCharPages = 0xB8;
constexpr uint64_t kFibParaPages = 0xC0;
constexpr uint64_t kFibFontTable = 0xD0;
constexpr uint64_t kFibPieceTable = 0x160;
constexpr uint16_t kFlagComplex = 0x0004;

// A property page (FKP): kPageSize bytes, the last (kCrunAt) the count of its runs, so that what a
// run's properties may fill ends before it.
constexpr uint64_t kPageSize = 512, kCrunAt = kPageSize - 1;
// The Clx's property blocks, before its piece table.
constexpr uint8_t kClxPrc = 0x01;

// The character sprms that decide a code page, and the deletion mark.
constexpr uint8_t kSprmCFStrikeRM = 65, kSprmCIstd = 80, kSprmCPlain = 83, kSprmCFtc = 93, kSprmCLid = 97;

// Operand sizes of the Word 6 character sprms; kVariable: a size byte and that many bytes;
// kUnknown: a code these versions do not use for characters, after which nothing is read.
constexpr uint8_t kVariable = 0xFF, kUnknown = 0xFE;
struct SprmSize {
  uint8_t code, size;
};
// 65 to 75: revision marks, picture, data, character set, symbol, OLE; 80 to 83: style,
// default, plain; 85 to 92: bold to hidden; 93 the font, 97 the language; then size, colour,
// position and kerning.
constexpr SprmSize kCharSprms[] = {
    {65, 1},          {66, 1},         {67, 1},          {68, kVariable},  {69, 2},  {70, 4},
    {71, 1},          {72, 2},         {73, 3},          {74, kVariable},  {75, 1},  {80, 2},
    {81, kVariable},  {82, kVariable}, {83, 0},          {85, 1},          {86, 1},  {87, 1},
    {88, 1},          {89, 1},         {90, 1},          {91, 1},          {92, 1},  {93, 2},
    {94, 1},          {95, 3},         {96, 2},          {97, 2},          {98, 1},  {99, 2},
    {100, 1},         {101, 2},        {102, 1},         {103, kVariable}, {104, 1}, {105, kVariable},
    {106, kVariable}, {107, 2},        {108, kVariable}, {109, 2},         {110, 2}, {117, 1},
    {118, 1},
};
constexpr std::array<uint8_t, 256> kCharSprmSizes = [] {
  std::array<uint8_t, 256> s{};
  s.fill(kUnknown);
  for (const SprmSize& k : kCharSprms) s[k.code] = k.size;
  return s;
}();

using CharProps = Word6CodePages::CharProps;

// What a list of character sprms does: read in order, up to the first code these versions do not
// use for characters (nothing after it is read).
Word6PieceChange ReadCharSprms(const uint8_t* p, size_t n, uint64_t* count) {
  Word6PieceChange change;
  for (size_t k = 0; k < n;) {
    if (count) ++*count;
    const uint8_t sprm = p[k++];
    size_t size = kCharSprmSizes[sprm];
    if (size == kUnknown) break;
    if (size == kVariable) {
      if (k >= n) break;
      size = 1 + size_t(p[k]);
    }
    if (size > n - k) break;
    if (sprm == kSprmCFtc && size == 2) change.font = p[k] | (p[k + 1] << 8);
    if (sprm == kSprmCLid && size == 2) change.language = p[k] | (p[k + 1] << 8);
    if (sprm == kSprmCIstd && size == 2) change.style = p[k] | (p[k + 1] << 8);
    if (sprm == kSprmCFStrikeRM && size == 1) change.deleted = p[k] == 1 || p[k] == 0x81;
    if (sprm == kSprmCPlain) change = Word6PieceChange{.plain = true};
    k += size;
  }
  return change;
}

void Apply(const Word6PieceChange& change, CharProps& props) {
  if (change.plain) props = CharProps{};
  if (change.font != Word6PieceChange::kUnset) props.font = change.font;
  if (change.language != Word6PieceChange::kUnset) props.language = change.language;
  if (change.style != Word6PieceChange::kUnset) props.style = change.style;
  if (change.deleted >= 0) props.deleted = change.deleted == 1;
}

void ApplyCharSprms(const uint8_t* p, size_t n, CharProps& props, uint64_t* count) {
  Apply(ReadCharSprms(p, n, count), props);
}

struct ParaRun {
  uint32_t begin, end;
  uint16_t style;
};
// A run of the character pages, its properties by their number in a list of the distinct ones (a
// document of millions of one-character runs has a few kinds of them).
struct CharRun {
  uint32_t begin, end;
  uint32_t props;
};

// The runs of the property pages (paragraph pages for ParaRun, character pages for CharRun, their
// properties numbered in `props`) that the page table at FIB place `at` lists, each page read once
// however often it is listed. A listed page past the end of the stream goes to `pastEnd` (the
// first such page's offset).
template <typename Run>
std::vector<Run> ReadRuns(const View& w, uint64_t at, std::optional<uint64_t>& pastEnd,
                          detail::Distinct<CharProps, detail::CharPropsUnits>* props = nullptr) {
  constexpr bool paragraphs = std::is_same_v<Run, ParaRun>;
  std::vector<Run> runs;
  const uint32_t fc = w.U32(at), lcb = w.U32(at + 4);
  if (lcb < 10 || !w.Has(fc, lcb)) return runs;
  const uint32_t n = (lcb - 4) / 6;
  const uint32_t entry = paragraphs ? 7 : 1;
  const uint32_t most = (kCrunAt - 4) / (4 + entry);
  std::vector<bool> seen(w.b.size() / kPageSize + 1);
  // A character page's runs name few property lists (a place in the page each): each list read
  // once a page, however many runs name it.
  std::array<uint32_t, 256> listAt;
  // The pages' runs counted first, so that the list is taken once at its size.
  size_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pn = w.U16(fc + 4 * (uint64_t(n) + 1) + 2 * uint64_t(i));
    if (!w.Has(uint64_t(pn) * kPageSize, kPageSize) || seen[pn]) continue;
    seen[pn] = true;
    count += std::min<uint32_t>(w.U8(uint64_t(pn) * kPageSize + kCrunAt), most);
  }
  runs.reserve(count);
  seen.assign(seen.size(), false);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pn = w.U16(fc + 4 * (uint64_t(n) + 1) + 2 * uint64_t(i));
    const uint64_t page = uint64_t(pn) * kPageSize;
    if (!w.Has(page, kPageSize)) {
      if (!pastEnd) pastEnd = page;
      continue;
    }
    if (seen[pn]) continue;
    seen[pn] = true;
    const uint8_t* p = w.b.data() + page;
    const uint32_t crun = std::min<uint32_t>(p[kCrunAt], most);
    if constexpr (!paragraphs) listAt.fill(UINT32_MAX);
    for (uint32_t r = 0; r < crun; ++r) {
      // The page lies in the stream, and its crun+1 offsets before its last byte.
      const auto fcAt = [p](uint32_t i) {
        return uint32_t(p[4 * i]) | uint32_t(p[4 * i + 1]) << 8 | uint32_t(p[4 * i + 2]) << 16 |
               uint32_t(p[4 * i + 3]) << 24;
      };
      const uint32_t begin = fcAt(r), end = fcAt(r + 1);
      const uint8_t place = p[4 * (crun + 1) + entry * r];
      const uint32_t offset = uint32_t(place) * 2;
      if (end <= begin) continue;
      if constexpr (paragraphs) {
        const bool has = offset != 0 && offset + 3 <= kCrunAt && p[offset] >= 1;
        runs.push_back({begin, end, has ? uint16_t(p[offset + 1] | (p[offset + 2] << 8)) : uint16_t(0)});
      } else {
        if (listAt[place] == UINT32_MAX) {
          CharProps chp;
          if (offset != 0 && offset < kCrunAt)
            ApplyCharSprms(p + offset + 1, std::min<size_t>(p[offset], kCrunAt - 1 - offset), chp, w.sprms);
          listAt[place] = props->Of(chp);
        }
        runs.push_back({begin, end, listAt[place]});
      }
    }
  }
  const auto byBegin = [](const Run& a, const Run& b) { return a.begin < b.begin; };
  if (!std::is_sorted(runs.begin(), runs.end(), byBegin)) std::stable_sort(runs.begin(), runs.end(), byBegin);
  // A byte is told by the last run (in the pages' order) that begins at or before it, where it
  // reaches that far: each run is cut where the next begins, so that the runs are disjoint and
  // the one that holds a byte is the one that tells it.
  size_t kept = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    Run r = runs[i];
    if (i + 1 < runs.size()) r.end = std::min(r.end, runs[i + 1].begin);
    if (r.begin < r.end) runs[kept++] = r;
  }
  runs.resize(kept);
  return runs;
}

// The character sets of the font table's fonts, by font index.
std::vector<uint8_t> FontCharsets(const View& w) {
  std::vector<uint8_t> charsets;
  const uint32_t fc = w.U32(kFibFontTable), lcb = w.U32(kFibFontTable + 4);
  if (lcb < 2 || !w.Has(fc, lcb)) return charsets;
  const uint64_t end = fc + uint64_t(std::min<uint32_t>(w.U16(fc), lcb));
  for (uint64_t at = fc + 2; at < end;) {
    const uint64_t size = uint64_t(w.U8(at)) + 1;
    if (size < 5 || at + size > end) break;
    charsets.push_back(w.U8(at + 4));
    at += size;
  }
  return charsets;
}

struct Style {
  CharProps chp;
  uint16_t base = 0xFFF;
};

// One style's base and character properties from its STD at `std`, `size` bytes.
Style ReadStyle(const View& w, uint64_t std, uint32_t size, uint32_t baseSize) {
  Style s;
  if (baseSize < 8 || size <= baseSize) return s;
  const uint16_t sgc = w.U16(std + 2) & 0xF, cupx = w.U16(std + 4) & 0xF;
  s.base = w.U16(std + 2) >> 4;
  const uint64_t end = std + size;
  uint64_t upx = std + baseSize + 1 + w.U8(std + baseSize) + 1;
  const uint16_t chpx = sgc == 1 ? 1 : sgc == 2 ? 0 : 0xFFFF;
  for (uint16_t u = 0; u < cupx; ++u) {
    if ((upx - std) & 1) ++upx;
    if (upx + 2 > end) break;
    const uint16_t cb = w.U16(upx);
    if (upx + 2 + cb > end) break;
    if (u == chpx) ApplyCharSprms(w.b.data() + upx + 2, cb, s.chp, w.sprms);
    upx += 2 + cb;
  }
  return s;
}

// The styles of the style sheet by index, each with the font and language it shows its text in
// (its own, else its base style's, and so on); `standardFont`: the font of text no style names.
std::vector<Style> ReadStyles(const View& w, int32_t& standardFont) {
  std::vector<Style> styles;
  const uint32_t fc = w.U32(kFibStyleSheet), lcb = w.U32(kFibStyleSheet + 4);
  if (lcb < 6 || !w.Has(fc, lcb)) return styles;
  const uint16_t cbStshi = w.U16(fc);
  if (cbStshi < 4 || uint32_t(cbStshi) + 2 > lcb) return styles;
  const uint32_t count = std::min<uint32_t>(w.U16(fc + 2), 0xFFF), baseSize = w.U16(fc + 4);
  if (cbStshi >= 14) standardFont = w.U16(fc + 2 + 12);
  const uint64_t end = uint64_t(fc) + lcb;
  for (uint64_t at = fc + 2 + uint64_t(cbStshi); styles.size() < count && at + 2 <= end;) {
    const uint16_t size = w.U16(at);
    if (at + 2 + size > end) break;
    styles.push_back(ReadStyle(w, at + 2, size, baseSize));
    at += 2 + size;
  }
  // Inherited values, up the chain of bases, followed kMaxBaseDepth bases at most (so that a loop
  // of bases ends).
  constexpr size_t kMaxBaseDepth = 64;
  std::vector<Style> shown = styles;
  for (Style& s : shown) {
    uint16_t base = s.base;
    for (size_t depth = 0; depth < kMaxBaseDepth && base < styles.size(); ++depth) {
      const CharProps& b = styles[base].chp;
      if (s.chp.font < 0) s.chp.font = b.font;
      if (s.chp.language < 0) s.chp.language = b.language;
      base = styles[base].base;
    }
  }
  return shown;
}

// The text of a fault of the stream's structure at byte `at`.
std::string PastTheEnd(const char* what, uint64_t at) {
  return std::string("Word document: ") + what + " past the end (WordDocument, byte offset " +
         std::to_string(at) + " of the stream)";
}

// A language id that names a language: neither 0 nor "no proofing" (0x0400) nor any other id
// of the neutral primary language.
bool NamesLanguage(int32_t lid) { return lid > 0 && (lid & 0x3FF) != 0; }

}  // namespace

// Whole ids where the sublanguage decides, then primary languages (the low 10 bits).
struct LanguageCodePage {
  uint16_t language, codePage;
};
constexpr LanguageCodePage kWholeLanguages[] = {
    {0x0404, 950},  {0x0C04, 950},  {0x1404, 950},  // Chinese: Taiwan, Hong Kong, Macau
    {0x0804, 936},  {0x1004, 936},                  // Chinese: PRC, Singapore
    {0x081A, 1250}, {0x0C1A, 1251},                 // Serbian: Latin, Cyrillic
};
constexpr LanguageCodePage kPrimaryLanguages[] = {
    {0x04, 936},
    {0x11, 932},
    {0x12, 949},
    {0x1E, 874},  // Chinese, Japanese, Korean, Thai
    // Czech, Hungarian, Polish, Romanian, Croatian, Slovak, Albanian, Slovenian
    {0x05, 1250},
    {0x0E, 1250},
    {0x15, 1250},
    {0x18, 1250},
    {0x1A, 1250},
    {0x1B, 1250},
    {0x1C, 1250},
    {0x24, 1250},
    // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian, Kazakh
    {0x02, 1251},
    {0x19, 1251},
    {0x22, 1251},
    {0x23, 1251},
    {0x2F, 1251},
    {0x3F, 1251},
    {0x08, 1253},
    {0x1F, 1254},
    {0x0D, 1255},  // Greek, Turkish, Hebrew
    {0x01, 1256},
    {0x29, 1256},
    {0x20, 1256},  // Arabic, Farsi, Urdu
    {0x25, 1257},
    {0x26, 1257},
    {0x27, 1257},
    {0x2A, 1258},  // Estonian, Latvian, Lithuanian; Vietnamese
};

uint32_t CodePageOfLanguage(uint16_t lid) {
  for (const LanguageCodePage& l : kWholeLanguages)
    if (l.language == lid) return l.codePage;
  for (const LanguageCodePage& l : kPrimaryLanguages)
    if (l.language == (lid & 0x3FF)) return l.codePage;
  return 1252;
}

// Font character sets and the code pages they name: Macintosh, Shift JIS, Hangul, Johab, GB 2312,
// Big5, Greek, Turkish, Vietnamese, Hebrew, Arabic, Baltic, Russian, Thai, Eastern Europe.
constexpr struct {
  uint8_t charset;
  uint16_t codePage;
} kFontCharsets[] = {
    {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950}, {161, 1253}, {162, 1254},
    {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
};

uint32_t CodePageOfFontCharset(uint8_t charset) {
  for (const auto& f : kFontCharsets)
    if (f.charset == charset) return f.codePage;
  return 0;
}

Word6CodePages::Word6CodePages(std::span<const uint8_t> bytes) {
  const View w{bytes, &sprms_};
  const struct {
    uint64_t fib;
    const char* name;
  } tables[] = {{kFibStyleSheet, "style sheet"},
                {kFibFontTable, "font table"},
                {kFibCharPages, "character property table"},
                {kFibParaPages, "paragraph property table"}};
  for (const auto& t : tables)
    if (!w.HasTable(t.fib)) lost_.push_back(PastTheEnd(t.name, w.U32(t.fib)));
  charsets_ = FontCharsets(w);
  for (const Style& s : ReadStyles(w, standardFont_)) styles_.push_back(s.chp);
  documentLanguage_ = w.U16(kFibLanguage);
  between_ = CodePage(CharProps{}, 0);

  std::optional<uint64_t> paraPastEnd, charPastEnd;
  detail::Distinct<CharProps, detail::CharPropsUnits> charProps;
  const std::vector<ParaRun> paras = ReadRuns<ParaRun>(w, kFibParaPages, paraPastEnd);
  const std::vector<CharRun> chars = ReadRuns<CharRun>(w, kFibCharPages, charPastEnd, &charProps);
  if (paraPastEnd) lost_.push_back(PastTheEnd("paragraph property page", *paraPastEnd));
  if (charPastEnd) lost_.push_back(PastTheEnd("character property page", *charPastEnd));
  // The spans where both lists (disjoint, sorted) hold the same runs, in order: each ends at the
  // next bound of either list, so that no list of all the bounds is built or sorted. Gone
  // through twice: once to count the spans (the list is then taken at its size), once to keep
  // them.
  const auto sweep = [&paras, &chars](auto&& span) {
    size_t p = 0, c = 0;
    for (uint32_t at = 0;;) {
      while (p < paras.size() && paras[p].end <= at) ++p;
      while (c < chars.size() && chars[c].end <= at) ++c;
      if (p == paras.size() && c == chars.size()) return;
      const bool inPara = p < paras.size() && paras[p].begin <= at;
      const bool inChar = c < chars.size() && chars[c].begin <= at;
      const uint32_t paraNext = p == paras.size() ? UINT32_MAX : inPara ? paras[p].end : paras[p].begin;
      const uint32_t charNext = c == chars.size() ? UINT32_MAX : inChar ? chars[c].end : chars[c].begin;
      const uint32_t to = std::min(paraNext, charNext);
      if (inPara || inChar) span(at, to, inPara ? &paras[p] : nullptr, inChar ? &chars[c] : nullptr);
      at = to;
    }
  };
  size_t count = 0;
  sweep([&count](uint32_t, uint32_t, const ParaRun*, const CharRun*) { ++count; });
  spans_.reserve(count);
  // The kinds numbered in the order first seen; the last kind each run's properties made, with
  // its paragraph style, is looked at first (a document's runs cycle through few of them).
  detail::Distinct<SpanProps, SpanPropsUnits> kinds;
  struct LastKind {
    uint16_t istd = 0;
    uint32_t kind = UINT32_MAX;
  };
  std::vector<LastKind> lastKinds(charProps.list().size() + 1);  // the last: no character run
  sweep([&](uint32_t at, uint32_t to, const ParaRun* para, const CharRun* chr) {
    const uint32_t props = chr ? chr->props : uint32_t(charProps.list().size());
    const uint16_t istd = para ? para->style : 0;
    LastKind& last = lastKinds[props];
    if (last.kind == UINT32_MAX || last.istd != istd) {
      const CharProps run = chr ? charProps.list()[props] : CharProps{};
      bool added = false;
      last = {istd, kinds.Of({run, istd, 0}, &added)};
      if (added) kinds.list()[last.kind].codePage = CodePage(run, istd);
    }
    if (!spans_.empty() && spans_.back().end == at && spans_.back().kind == last.kind)
      spans_.back().end = to;
    else
      spans_.push_back({at, to, last.kind});
  });
  spans_.shrink_to_fit();
  kinds_ = std::move(kinds.list());

  // The property blocks of the piece table, which a piece's prm may name.
  const uint16_t flags = w.U16(kFibFlags);
  const uint32_t fc = w.U32(kFibPieceTable), lcb = w.U32(kFibPieceTable + 4);
  if (!(flags & kFlagComplex) || !w.Has(fc, lcb)) return;
  const uint64_t end = uint64_t(fc) + lcb;
  for (uint64_t at = fc; at + 3 <= end && w.U8(at) == kClxPrc; at += 3 + uint64_t(w.U16(at + 1))) {
    if (at + 3 + w.U16(at + 1) > end) break;
    blocks_.push_back(ReadCharSprms(w.b.data() + at + 3, w.U16(at + 1), &sprms_));
  }
}

std::array<uint16_t, 8> Word6CodePages::SpanPropsUnits::operator()(const SpanProps& k) const {
  const std::array<uint16_t, 7> chp = detail::CharPropsUnits()(k.chp);
  return {chp[0], chp[1], chp[2], chp[3], chp[4], chp[5], chp[6], k.istd};
}

// The run's own font and language, else its character style's, else its paragraph style's.
uint32_t Word6CodePages::CodePage(const CharProps& run, uint16_t istd) const {
  const CharProps none, &para = istd < styles_.size() ? styles_[istd] : none;
  const CharProps& chars =
      run.style >= 0 && size_t(run.style) < styles_.size() ? styles_[size_t(run.style)] : none;
  int32_t font = standardFont_, lid = documentLanguage_;
  for (const CharProps* p : {&para, &chars, &run}) {
    if (p->font >= 0) font = p->font;
    if (NamesLanguage(p->language)) lid = p->language;
  }
  if (font >= 0 && size_t(font) < charsets_.size())
    if (const uint32_t cp = CodePageOfFontCharset(charsets_[size_t(font)])) return cp;
  return CodePageOfLanguage(uint16_t(lid));
}

Word6PieceChange Word6CodePages::PieceChange(uint16_t prm) const {
  Word6PieceChange change;
  if (prm == 0) return change;
  if (prm & 1) return (prm >> 1) < blocks_.size() ? blocks_[prm >> 1] : change;
  // One sprm with at most a byte of operand; any other names nothing.
  const uint8_t single[2] = {uint8_t((prm >> 1) & 0x7F), uint8_t(prm >> 8)};
  if (kCharSprmSizes[single[0]] > 1) return change;
  return ReadCharSprms(single, 1 + size_t(kCharSprmSizes[single[0]]), &sprms_);
}

uint32_t Word6CodePages::At(uint32_t fc, const Word6PieceChange& change, uint32_t& end, bool& deleted) const {
  // The first span that begins past `fc`.
  const auto it = spans_.begin() + ptrdiff_t(FirstRunPast(spans_, fc, next_, searches_));
  const Span* span = it != spans_.begin() && fc < std::prev(it)->end ? &*std::prev(it) : nullptr;
  last_ = span ? size_t(span - spans_.data()) : SIZE_MAX;
  end = span ? span->end : it == spans_.end() ? UINT32_MAX : it->begin;
  const SpanProps* kind = span ? &kinds_[span->kind] : nullptr;
  CharProps run = kind ? kind->chp : CharProps{};
  if (change.none()) {
    deleted = run.deleted;
    return kind ? kind->codePage : between_;
  }
  Apply(change, run);
  deleted = run.deleted;
  return CodePage(run, kind ? kind->istd : 0);
}

}  // namespace kws
