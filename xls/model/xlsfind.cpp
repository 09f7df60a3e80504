// The text search of the component: every stored cell of a sheet, in row order, as the text it
// shows (numbers in general form with the settings' decimal separator, Booleans, error names,
// cached formula results; formulas as text when the workbook shows formulas), the key matched
// with the ASCII letters folded or not. A shared-string entry is searched once per key and its
// result kept by its index (TXLSWorkbook::FindEntryCache), so a string used by many cells costs
// one search.
//
// Design choice: the walk reads the cell store's blocks itself (their layout is described in
// xlscellmmu.h) on the calling thread, a run of items of one kind told its kind once; a thread
// walking parts of a large sheet saved under 1% of a search of a million cells.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/multifind.h"
#include "platform/textcodec.h"
#include "xls/model/detail/xlscellkinds.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

using detail::ErrorName;
using detail::IsFormula;

// ---- text search

void TXLSWorksheet::BeginFindText() {
  CalcDimensions();
  FFindDim = FXc12Sheet->Dimension();
  FCurrFindPos = -1;
  FCurrFindCol = 0;
  FCurrFindRow = 0;
}

namespace {

constexpr size_t kNoHit = std::u16string_view::npos;

// The unit as the search compares it: a to z as capitals when folding.
template <bool Fold, class Unit>
inline char16_t SearchUnit(Unit c) {
  const auto u = char16_t(c);
  return Fold && char16_t(u - u'a') < 26 ? char16_t(u - 32) : u;
}

// UTF-16 units stored as bytes in the machine's order, read without assuming their alignment.
struct TWideBytes {
  const uint8_t* Bytes;
  char16_t operator[](size_t i) const {
    char16_t u;
    std::memcpy(&u, Bytes + 2 * i, 2);
    return u;
  }
};

// The first position at `from` or later where `key` (already folded) stands in text[0, n); the
// text is anything indexed by unit (a pointer to units or TWideBytes).
template <bool Fold, class Text>
size_t FindUnits(const Text& text, size_t n, size_t from, std::u16string_view key) {
  const size_t m = key.size();
  if (from > n || n - from < m) return kNoHit;
  const char16_t first = key[0];
  for (size_t i = from, last = n - m; i <= last; ++i) {
    if (SearchUnit<Fold>(text[i]) != first) continue;
    size_t j = 1;
    while (j < m && SearchUnit<Fold>(text[i + j]) == key[j]) ++j;
    if (j == m) return i;
  }
  return kNoHit;
}

// FindUnits over 8-bit text for a key whose units are all below 256: the places where the key's
// first unit stands are found 16 bytes at a time, a letter's two cases (when folding) in one
// compare of the byte with bit 5 set.
template <bool Fold>
size_t FindNarrow(const uint8_t* text, size_t n, size_t from, std::u16string_view key) {
  const size_t m = key.size();
  if (from > n || n - from < m) return kNoHit;
  if (m == 0) return from;
  const size_t last = n - m;
  const auto first = uint8_t(key[0]);
  const uint8_t mask = Fold && first >= 'A' && first <= 'Z' ? 0x20 : 0;
  const uint8_t want = first | mask;
  const auto rest = [&](size_t i) {
    for (size_t j = 1; j < m; ++j)
      if (SearchUnit<Fold>(text[i + j]) != key[j]) return false;
    return true;
  };
  size_t i = from;
#if defined(__SSE2__)
  // Blocks of 16 starting places; every byte read lies at or before the last place. (Most texts
  // are shorter: the constants are only made for a longer one.)
  if (i + 15 <= last) {
    const __m128i vmask = _mm_set1_epi8(char(mask)), vwant = _mm_set1_epi8(char(want));
    for (; i + 15 <= last; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      for (auto hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, vmask), vwant))); hits;
           hits &= hits - 1) {
        const size_t k = i + size_t(std::countr_zero(hits));
        if (rest(k)) return k;
      }
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Up to 8 places at a time from a word of 8 bytes (byte 0 the lowest): its bytes equal to
    // the first unit are the zero bytes of `x`. The zero test may flag a byte above a zero byte
    // that is not one, never miss one: every flag is checked.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    for (; i <= last && n - i >= 8;) {
      uint64_t v;
      std::memcpy(&v, text + i, 8);
      const uint64_t x = (v | mask * kOnes) ^ (want * kOnes);
      const size_t span = std::min<size_t>(8, last - i + 1);
      for (uint64_t z = (x - kOnes) & ~x & (kOnes << 7); z; z &= z - 1) {
        const size_t k = size_t(std::countr_zero(z)) / 8;
        if (k >= span) break;
        if ((text[i + k] | mask) == want && rest(i + k)) return i + k;
      }
      i += span;
    }
  }
  for (; i <= last; ++i)
    if ((text[i] | mask) == want && rest(i)) return i;
  return kNoHit;
}

// True when a key (folded when `fold`) may stand in a number's text in general form: made of
// digits, '-', the separator, 'E' and the letters of NAN and INF (all capitals, so folding leaves
// them as they are).
bool NumberMayHold(std::u16string_view key, bool fold, char16_t decimalSeparator) {
  const char16_t sep = fold ? kws::AsciiUpper(decimalSeparator) : decimalSeparator;
  return std::all_of(key.begin(), key.end(), [sep](char16_t c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == sep || c == u'E' || c == u'N' || c == u'A' ||
           c == u'I' || c == u'F';
  });
}

// A keyword made ready for one FindText call: folded once, and told beforehand which kinds of
// cell text can hold it at all.
class TFindKey {
 public:
  TFindKey(std::u16string_view text, bool fold, char16_t decimalSeparator) : FText(text), FFold(fold) {
    if (fold) kws::AsciiUpperInPlace(FText);
    FNarrowCanHold = std::all_of(FText.begin(), FText.end(), [](char16_t c) { return c <= 0xFF; });
    FNumberCanHold = NumberMayHold(FText, fold, decimalSeparator);
  }
  bool Empty() const { return FText.empty(); }
  bool NumberCanHold() const { return FNumberCanHold; }
  size_t In(std::u16string_view text, size_t from) const {
    return FFold ? FindUnits<true>(text.data(), text.size(), from, FText)
                 : FindUnits<false>(text.data(), text.size(), from, FText);
  }
  // 8-bit text: the byte is the code unit (Latin-1).
  size_t In(const uint8_t* text, size_t n, size_t from) const {
    if (!FNarrowCanHold) return kNoHit;
    return FFold ? FindNarrow<true>(text, n, from, FText) : FindNarrow<false>(text, n, from, FText);
  }
  size_t In(const TWideBytes& wide, size_t n, size_t from) const {
    return FFold ? FindUnits<true>(wide, n, from, FText) : FindUnits<false>(wide, n, from, FText);
  }

 private:
  std::u16string FText;
  bool FFold;
  bool FNarrowCanHold = true;
  bool FNumberCanHold = true;
};

}  // namespace

// The keywords of FindAnyText: folded, joined in one automaton, and the marks their search left
// for the shared strings of the table searched last (as TXLSWorkbook's find cache keeps them).
struct TXLSFindKeys::TImpl {
  TImpl(const std::vector<std::u16string>& keys, bool fold)
      : Fold(fold), Keys(Folded(keys, fold)), Many(Keys) {}
  static std::vector<std::u16string> Folded(const std::vector<std::u16string>& keys, bool fold) {
    std::vector<std::u16string> out;
    for (const auto& k : keys)
      if (!k.empty()) out.push_back(fold ? kws::AsciiUpperCopy(k) : k);
    return out;
  }
  // Whether a keyword may stand in a number's text, worked out once per separator.
  bool NumberCanHold(char16_t separator) {
    if (!NumberKnown || separator != NumberSeparator)
      Number = std::any_of(Keys.begin(), Keys.end(),
                           [&](const std::u16string& k) { return NumberMayHold(k, Fold, separator); });
    NumberKnown = true;
    NumberSeparator = separator;
    return Number;
  }

  const bool Fold;
  const std::vector<std::u16string> Keys;  // folded, none empty
  const kws::TMultiFind<char16_t> Many;
  bool NumberKnown = false, Number = false;
  char16_t NumberSeparator = 0;
  const TXc12DataSST* Table = nullptr;
  uint64_t Generation = 0;
  TXLSFindHits Marks;
};

TXLSFindKeys::TXLSFindKeys(const std::vector<std::u16string>& keys, bool caseInsensitive)
    : FImpl(std::make_unique<TImpl>(keys, caseInsensitive)) {}
TXLSFindKeys::~TXLSFindKeys() = default;

namespace {

// The keywords of one FindAnyText call, with the interface of TFindKey: a place found is where
// the keyword that ends first starts (the longest of those that end there).
class TFindAnyKey {
 public:
  TFindAnyKey(TXLSFindKeys::TImpl& keys, char16_t decimalSeparator, uint64_t& steps)
      : FKeys(keys), FNumberCanHold(keys.NumberCanHold(decimalSeparator)), FTotal(steps) {}
  TFindAnyKey(const TFindAnyKey&) = delete;
  ~TFindAnyKey() { FTotal += FSteps; }
  bool Empty() const { return !FKeys.Many.searching(); }
  bool NumberCanHold() const { return FNumberCanHold; }
  size_t In(std::u16string_view text, size_t from) const { return Find(text.data(), text.size(), from); }
  size_t In(const uint8_t* text, size_t n, size_t from) const { return Find(text, n, from); }
  size_t In(const TWideBytes& wide, size_t n, size_t from) const { return Find(wide, n, from); }

 private:
  template <class Text>
  size_t Find(const Text& text, size_t n, size_t from) const {
    return FKeys.Fold ? FKeys.Many.Find(
                            text, n, from, [](auto c) { return SearchUnit<true>(c); }, FSteps)
                      : FKeys.Many.Find(
                            text, n, from, [](auto c) { return SearchUnit<false>(c); }, FSteps);
  }

  TXLSFindKeys::TImpl& FKeys;
  const bool FNumberCanHold;
  mutable uint64_t FSteps = 0;  // kept here in the walk, added to FTotal once, when the sheet's search ends
  uint64_t& FTotal;             // of the caller
};

// A shared-string entry searched where it is stored: after its header, Len bytes of Latin-1 or
// Len UTF-16 units (Options bit 0).
template <class Key>
size_t InEntry(const Key& key, const TXLSString& entry, size_t from) {
  const uint8_t* text = TXc12DataSST::TextBytes(entry);
  if (!(entry.Options & 1)) return key.In(text, entry.Len, from);
  return key.In(TWideBytes{text}, entry.Len, from);
}

// The first place at `from` or later where the key stands in a shared-string entry, the escapes
// of a package's text read when `decode` is set.
template <class Key>
size_t SearchEntry(const Key& key, const TXLSString& entry, size_t from, bool decode) {
  if (decode && MayHoldPackageEscape(entry))
    return key.In(DecodePackageEscapes(TXc12DataSST::GetText(entry)), from);
  return InEntry(key, entry, from);
}

// What the key gives for an entry searched from its start, as TXLSWorkbook::TFindEntryCache keeps
// it: 1 no hit, p + 2 the first hit at p; 0 for a hit too far into the text to be kept.
template <class Key>
uint32_t EntryMark(const Key& key, const TXLSString& entry, bool decode) {
  const size_t p = SearchEntry(key, entry, 0, decode);
  return p == kNoHit ? 1 : p > UINT32_MAX - 2 ? 0 : uint32_t(p + 2);
}

// The first place at `from` or later where the key stands in a shared-string entry. The place
// found from the start is kept in `firstHit` (see TXLSWorkbook::TFindEntryCache) and serves every
// later cell using the entry.
template <class Key>
size_t FindInEntry(const Key& key, const TXLSString& entry, int32_t index, size_t from, bool decode,
                   TXLSFindHits& firstHit) {
  if (size_t(index) >= firstHit.size()) return SearchEntry(key, entry, from, decode);
  uint32_t& known = firstHit[size_t(index)];
  if (known == 0) {
    const uint32_t mark = EntryMark(key, entry, decode);
    if (mark == 0) return SearchEntry(key, entry, from, decode);
    known = mark;
  }
  if (known == 1) return kNoHit;
  return from <= known - 2 ? known - 2 : SearchEntry(key, entry, from, decode);
}

// The first place at `from` or later (0-based) where the key stands in the text of the cell, the
// text being what GetAsString gives. The text is read where the store keeps it (shared strings,
// the Boolean and error names) or made in a buffer on the stack (numbers); only formula texts
// and string results of formulas are made as strings.
template <class Key>
size_t FindInCell(TXLSWorksheet& sheet, TXLSCellMMU& cells, const TXLSCellItem& cell, int32_t col,
                  int32_t row, const Key& key, size_t from, bool formulasAsText, char16_t decimalSeparator,
                  TXc12DataSST& sst, TXLSFindHits& firstHit) {
  const TXLSCellType t = cells.CellType(cell);
  if (formulasAsText && IsFormula(t)) return key.In(sheet.GetAsFormula(col, row), from);
  switch (t) {
    case TXLSCellType::xctString: {
      const int32_t i = cells.GetStringSST(cell);
      if (i < 0) return kNoHit;
      const TXLSString* entry = sst.GetItems(i);
      return entry ? FindInEntry(key, *entry, i, from, !sst.IsExcel97(), firstHit) : kNoHit;
    }
    case TXLSCellType::xctFloat:
    case TXLSCellType::xctFloatFormula: {
      if (!key.NumberCanHold()) return kNoHit;
      const double v = t == TXLSCellType::xctFloat ? cells.GetFloat(cell) : cells.GetFormulaValFloat(cell);
      std::array<char16_t, kFormatGeneralMaxLen> buf;
      return key.In(std::u16string_view(buf.data(), FormatGeneralTo(v, decimalSeparator, buf)), from);
    }
    case TXLSCellType::xctBoolean:
      return key.In(sheet.Owner()->BooleanText(cells.GetBoolean(cell)), from);
    case TXLSCellType::xctBooleanFormula:
      return key.In(sheet.Owner()->BooleanText(cells.GetFormulaValBoolean(cell)), from);
    case TXLSCellType::xctError:
      return key.In(ErrorName(cells.GetError(cell)), from);
    case TXLSCellType::xctErrorFormula:
      return key.In(ErrorName(cells.GetFormulaValError(cell)), from);
    case TXLSCellType::xctStringFormula:
      return key.In(cells.GetFormulaValString(cell), from);
    default:
      return kNoHit;
  }
}

// A place the search stopped at: the cell and the 0-based position of the key in its text.
struct TFindPlace {
  int32_t Row = 0, Col = 0;
  size_t Pos = kNoHit;
};

// The walk of one FindText call over a sheet's stored cells in row order. It reads the store's
// blocks itself (their layout is described in xlscellmmu.h) instead of stepping the store's
// iteration cell by cell: a run of items of one code is told its kind once, a shared-string
// index is read where it stands and answered from the find-entry marks, and a run of numbers is
// passed over at once when the key cannot stand in a number's text. Every other cell, and an entry
// not searched yet, goes through FindInCell.
template <class Key>
class TFindWalk {
 public:
  TFindWalk(TXLSWorksheet& sheet, TXLSCellMMU& cells, const Key& key, const TXLSCellArea& area,
            bool formulasAsText, char16_t separator, TXc12DataSST& sst, TXLSFindHits& firstHit,
            uint64_t& rowsEntered)
      : FSheet(sheet),
        FCells(cells),
        FKey(key),
        FArea(area),
        FFormulasAsText(formulasAsText),
        FSeparator(separator),
        FSST(sst),
        FFirstHit(firstHit),
        FSizes(cells.ItemSizes()),
        FMarked(std::min(firstHit.size(), size_t(std::max(sst.TotalCount(), 0)))),
        FDecode(!sst.IsExcel97()),
        FRowsTotal(rowsEntered) {}
  TFindWalk(const TFindWalk&) = delete;
  ~TFindWalk() { FRowsTotal += FRowsEntered; }

  // The first hit in a cell at (row, col) or after it in row order, up to the row `lastRow`; the
  // cell at (row, col) itself is searched from `from`. The store has no pending cells.
  bool Run(int32_t row, int32_t col, size_t from, int32_t lastRow, TFindPlace& hit) {
    const int32_t startRow = row;
    while (row <= lastRow) {
      const size_t b = size_t(row) >> 8;
      if (b >= FCells.BlockCount()) break;
      const TXLSMMUBlock& block = FCells.Blocks(b);
      const int32_t base = int32_t(b) << 8;
      if (block.Memory) {
        const int32_t vLast = std::min(255, lastRow - base);
        for (int32_t v = row - base; v <= vLast; ++v) {
          const int32_t offs = block.VectorsOffs[size_t(v)];
          if (offs < 0) continue;
          ++FRowsEntered;
          const bool first = base + v == startRow;
          if (InRow(block.Memory + offs, base + v, first ? col : 0, first ? from : 0, hit)) return true;
        }
      }
      row = base + 256;
    }
    return false;
  }

 private:
  // The first hit in row `row` (its vector at `vec`) at column `startCol` or after it.
  bool InRow(const uint8_t* vec, int32_t row, int32_t startCol, size_t from, TFindPlace& hit) {
    // The columns searched: those of the area (all of row 0 up to the area's last column).
    const int32_t lo = std::max(startCol, row == 0 ? 0 : FArea.Col1);
    const int32_t hi = std::min(int32_t(MMURead16(vec)) - 1, FArea.Col2);
    const uint8_t* slot = vec + XLS_MMU_VECTOR_HDR;
    int32_t c = 0;  // the first column of `slot`
    while (c <= hi) {
      const uint8_t k = slot[0];
      if (k >= 0x80) {  // a gap
        c += k - 0x80;
        ++slot;
        continue;
      }
      const uint8_t x = slot[1];
      if (k == 1 && x >= 0x80) {  // a sized item (a formula): one column
        if (c >= lo && Found({x, const_cast<uint8_t*>(slot) + 2}, c, row, c == startCol ? from : 0, hit))
          return true;
        slot += 4u + MMURead16(slot + 2);
        ++c;
        continue;
      }
      const uint32_t size = FSizes[x];
      const int32_t end = c + k;
      if (end > lo) {
        const TRunKind kind = KindOf(x, slot + 2);
        if (kind != TRunKind::Skip) {
          const int32_t first = std::max(c, lo), last = std::min(end - 1, hi);
          const uint8_t* item = slot + 2 + uint32_t(first - c) * size;
          if (kind == TRunKind::Text ? InText(x, item, size, first, last, row, startCol, from, hit)
                                     : InEach(x, item, size, first, last, row, startCol, from, hit))
            return true;
        }
      }
      c = end;
      slot += 2u + uint32_t(k) * size;
    }
    return false;
  }

  // What a run of items of one code needs: nothing (blanks; numbers when the key cannot stand in
  // a number's text), the shared-string marks, or FindInCell for each item. Learnt per code at
  // its first run (`item` is one of its items).
  enum class TRunKind : uint8_t { Unknown, Skip, Text, Each };
  TRunKind KindOf(uint8_t x, const uint8_t* item) {
    TRunKind& k = FKinds[x];
    if (k == TRunKind::Unknown) {
      switch (FCells.CellType({x, const_cast<uint8_t*>(item)})) {
        case TXLSCellType::xctBlank:
          k = TRunKind::Skip;
          break;
        case TXLSCellType::xctFloat:
          k = FKey.NumberCanHold() ? TRunKind::Each : TRunKind::Skip;
          break;
        case TXLSCellType::xctString:
          k = TRunKind::Text;
          break;
        default:
          k = TRunKind::Each;
      }
    }
    return k;
  }

  // The mark of entry i (see EntryMark; i below FMarked), the entry searched when it has none
  // yet; 0 where FindInCell is to decide.
  uint32_t Mark(uint32_t i) {
    uint32_t& m = FFirstHit[i];
    if (m == 0) {
      const TXLSString* entry = FSST.GetItems(int32_t(i));
      if (!entry) return 1;
      const uint32_t mark = EntryMark(FKey, *entry, FDecode);
      if (mark == 0) return 0;
      m = mark;
    }
    return m;
  }

  // The first hit in the columns [first, last] of a run of shared-string items of code x, the
  // first at `item`.
  bool InText(uint8_t x, const uint8_t* item, uint32_t size, int32_t first, int32_t last, int32_t row,
              int32_t startCol, size_t from, TFindPlace& hit) {
    // The index (u16 or u32) follows the cell format index when the code has one.
    const uint32_t at = (x & 0x40) ? 2 : 0;
    const bool wide = size - at == 4;
    for (int32_t c = first; c <= last; ++c, item += size) {
      const uint32_t i = wide ? MMURead32(item + at) : MMURead16(item + at);
      const uint32_t mark = i < FMarked && !(c == startCol && from > 0) ? Mark(i) : 0;
      if (mark == 1) continue;
      if (mark >= 2) {
        hit = {row, c, size_t(mark - 2)};
        return true;
      }
      if (Found({x, const_cast<uint8_t*>(item)}, c, row, c == startCol ? from : 0, hit)) return true;
    }
    return false;
  }

  // The first hit in the columns [first, last] of a run of items of code x, each through FindInCell.
  bool InEach(uint8_t x, const uint8_t* item, uint32_t size, int32_t first, int32_t last, int32_t row,
              int32_t startCol, size_t from, TFindPlace& hit) {
    for (int32_t c = first; c <= last; ++c, item += size)
      if (Found({x, const_cast<uint8_t*>(item)}, c, row, c == startCol ? from : 0, hit)) return true;
    return false;
  }

  bool Found(const TXLSCellItem& cell, int32_t col, int32_t row, size_t from, TFindPlace& hit) {
    const size_t p =
        FindInCell(FSheet, FCells, cell, col, row, FKey, from, FFormulasAsText, FSeparator, FSST, FFirstHit);
    if (p == kNoHit) return false;
    hit = {row, col, p};
    return true;
  }

  TXLSWorksheet& FSheet;
  TXLSCellMMU& FCells;
  const Key& FKey;
  const TXLSCellArea FArea;
  const bool FFormulasAsText;
  const char16_t FSeparator;
  TXc12DataSST& FSST;
  TXLSFindHits& FFirstHit;
  const std::array<uint8_t, 256>& FSizes;
  const size_t FMarked;  // entries below this index have a mark in FFirstHit
  const bool FDecode;    // a package's text: its escapes are read
  std::array<TRunKind, 256> FKinds{};
  uint64_t FRowsEntered = 0;  // by this walk, added to FRowsTotal once, when it ends
  uint64_t& FRowsTotal;       // of the caller
};

// The marks of a search kept for a table: cleared when the table, its generation or the number of
// marks wanted changed. Marks serve only entries that more than one cell uses: a table whose
// every entry serves one cell at most (every cell a different text) gets none, and costs no memory
// for them.
TXLSFindHits& KeptMarks(const TXc12DataSST*& table, uint64_t& generation, TXLSFindHits& marks,
                        const TXc12DataSST& sst, bool stale) {
  const size_t wanted = sst.SharedEntries() > 0 ? size_t(sst.TotalCount()) : 0;
  if (stale || table != &sst || generation != sst.Generation() || marks.size() < wanted) {
    table = &sst;
    generation = sst.Generation();
    marks.assign(wanted, 0);
  }
  return marks;
}

}  // namespace

bool TXLSWorksheet::FindText(std::u16string_view text, bool caseInsensitive) {
  uint64_t rowsEntered = 0;
  return FindText(text, caseInsensitive, rowsEntered);
}

bool TXLSWorksheet::FindText(std::u16string_view text, bool caseInsensitive, uint64_t& rowsEntered) {
  if (FCurrFindPos > 0) ++FCurrFindPos;
  const bool formulasAsText = FOwner->ShowFormulas();
  const char16_t separator = FOwner->Settings().DecimalSeparator;
  const TFindKey key(text, caseInsensitive, separator);
  TXc12DataSST& sst = FManager->SST();
  return FindFromPlace(key, FOwner->FindEntryCache(text, caseInsensitive, sst), formulasAsText, separator,
                       rowsEntered);
}

bool TXLSWorksheet::FindAnyText(const TXLSFindKeys& keys) {
  TXLSFindWork work;
  return FindAnyText(keys, work);
}

bool TXLSWorksheet::FindAnyText(const TXLSFindKeys& keys, TXLSFindWork& work) {
  BeginFindText();
  TXLSFindKeys::TImpl& k = keys.Impl();
  const char16_t separator = FOwner->Settings().DecimalSeparator;
  const TFindAnyKey key(k, separator, work.Steps);
  TXLSFindHits& marks = KeptMarks(k.Table, k.Generation, k.Marks, FManager->SST(), false);
  return FindFromPlace(key, marks, FOwner->ShowFormulas(), separator, work.RowsEntered);
}

template <class Key>
bool TXLSWorksheet::FindFromPlace(const Key& key, TXLSFindHits& firstHit, bool formulasAsText,
                                  char16_t separator, uint64_t& rowsEntered) {
  TXc12DataSST& sst = FManager->SST();
  // Only the cells that exist are visited, row by row, within the used area taken by
  // BeginFindText; a position between cells holds no text and cannot hit (nor does a sheet that
  // has no cell store). A hit at position p (1-based) goes on from p + 1 in the same cell on the
  // next call; the store may have changed since, so the walk starts from the place, not from
  // anything kept of the store.
  TXLSCellMMU* cells = FXc12Sheet->MadeCells();
  if (cells) cells->SettlePending();
  if (cells && !key.Empty() && FCurrFindRow <= FFindDim.Row2) {
    TFindWalk walk(*this, *cells, key, FFindDim, formulasAsText, separator, sst, firstHit, rowsEntered);
    TFindPlace hit;
    const size_t from = FCurrFindPos > 0 ? size_t(FCurrFindPos - 1) : 0;
    if (walk.Run(FCurrFindRow, FCurrFindCol, from, FFindDim.Row2, hit)) {
      FCurrFindRow = hit.Row;
      FCurrFindCol = hit.Col;
      FCurrFindPos = int32_t(hit.Pos) + 1;
      return true;
    }
  }
  // Nothing left: every later call gives false until BeginFindText.
  FCurrFindPos = -1;
  FCurrFindRow = FFindDim.Row2 + 1;
  FCurrFindCol = 0;
  return false;
}

TXLSFindHits& TXLSWorkbook::FindEntryCache(std::u16string_view key, bool fold, const TXc12DataSST& sst) {
  TFindEntryCache& c = FFindCache;
  const bool stale = c.Key != key || c.Fold != fold;
  c.Key = key;
  c.Fold = fold;
  return KeptMarks(c.Table, c.Generation, c.FirstHit, sst, stale);
}

void TXLSWorkbook::BeginFindText() {
  for (auto& s : FItems) s->BeginFindText();
  FCurrFindSheet = 0;
}

bool TXLSWorkbook::FindAnyText(const TXLSFindKeys& keys) {
  TXLSFindWork work;
  return FindAnyText(keys, work);
}

bool TXLSWorkbook::FindAnyText(const TXLSFindKeys& keys, TXLSFindWork& work) {
  for (FCurrFindSheet = 0; size_t(FCurrFindSheet) < FItems.size(); ++FCurrFindSheet)
    if (FItems[size_t(FCurrFindSheet)]->FindAnyText(keys, work)) return true;
  return false;
}

bool TXLSWorkbook::FindText(std::u16string_view text, bool caseInsensitive) {
  uint64_t rowsEntered = 0;
  return FindText(text, caseInsensitive, rowsEntered);
}

bool TXLSWorkbook::FindText(std::u16string_view text, bool caseInsensitive, uint64_t& rowsEntered) {
  while (size_t(FCurrFindSheet) < FItems.size()) {
    if (FItems[size_t(FCurrFindSheet)]->FindText(text, caseInsensitive, rowsEntered)) return true;
    ++FCurrFindSheet;
  }
  return false;
}

}  // namespace xls
