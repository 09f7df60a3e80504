// Conversions from SpreadsheetML element objects to the workbook model's style records, shared by
// the package reader's workbook, sheet and sheet-object steps.
//
// Format facts (ECMA-376 Part 1, 18.8 and 18.4): a colour element names one of auto, theme,
// indexed or rgb (in that order of precedence here) with an optional tint; a font's Boolean
// property elements (b, i, strike, outline, shadow, condense, extend) mean true when present
// without val; rich text is a list of r runs, each with optional rPr run properties, or a plain t.
// Enumeration attributes that a file did not give hold 255 in the element classes.
//
// Design choice: these are free functions over the element classes and the model records, so
// that every reader step (and the sheet-object reader) converts the same way without holding a
// reader object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "xls/model/xlscompacttext.h"
#include "xls/model/xlssheetparts.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstyles.h"
#include "xls/model/xlsstyleuse.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls {

class TXc12DataStyleSheet;

// A phonetic run of rich text: start and end (character positions) and its text.
using TXLSPhoneticRun = TXc12PhoneticRun;

// The value when it was given, else the default (the element classes hold 255 for "not given").
inline uint8_t DefaultIfUnset(uint8_t value, uint8_t defaultValue) {
  return value == 255 ? defaultValue : value;
}

// auto → automatic; theme ≥ 0 → theme colour; indexed < 0 → RGB; else indexed; tint kept; the
// ARGB value resolved with the book's colours (0 for automatic). An element without attributes is
// RGB with value -1.
TXc12Color ReadColor(const xpgxlsx::TCT_Color& color, const TXLSColors& colors);
void ApplyAlignment(const xpgxlsx::TCT_CellAlignment& src, TXc12CellAlignment& dst);
void ApplyBorderPr(const xpgxlsx::TCT_BorderPr& src, TXc12BorderPr& dst, const TXLSColors& colors);
void ApplyBorder(const xpgxlsx::TCT_Border& src, TXc12Border& dst, const TXLSColors& colors);
// A pattern fill wins over a gradient fill; a fill with neither stays as it is.
void ApplyFill(const xpgxlsx::TCT_Fill& src, TXc12Fill& dst, const TXLSColors& colors);
void ApplyFont(const xpgxlsx::TCT_Font& src, TXc12Font& dst, const TXLSColors& colors);
// The number of the style sheet's first font equal to a run's properties (TXc12Font::Equal), as
// TXc12Fonts::Find gives it, kNoRunFont when it holds none: what a rich-text item keeps for the run
// (TCT_Rst::OnRunProperties). Made for the reading of one part, while the font list only grows.
// Design choice: the fonts are indexed at the first run, by the key that Equal compares exactly
// (TXc12FontKey: the name with its ASCII letters folded, the size, the style, a colour but for a
// theme colour's tint); the fonts of one key are sorted by tint, where equal means within the
// tolerance, so that the fonts equal to a run are one range of them and the first in list order is
// the range's least number. A run costs a hash look-up and a search of the range's ends, not a scan
// of the list (ten thousand fonts and a million runs would be ten billion comparisons); in a key of
// many fonts each end is looked for in the span of tints it falls in (a few fonts), not the key's
// whole list.
constexpr int32_t kNoRunFont = -2;
// The work of run-font look-ups, added to a count its caller keeps (the index keeps none).
struct TRunFontWork {
  uint64_t Steps = 0;  // groups probed and tints compared
  uint64_t Lookups =
      0;  // keys looked up in the table of groups (a run of the key of the run before takes none)
  uint64_t Places = 0;  // places of a group's tables (buckets, tints, what runs found) read past its key
  uint64_t Made = 0;    // places of the groups' tables made (buckets, the sparse table, what runs found)
};
class TRunFontIndex {
 public:
  explicit TRunFontIndex(TXc12DataStyleSheet& styles);
  ~TRunFontIndex();
  int32_t operator()(const xpgxlsx::TCT_RPrElt& rpr);
  // The same, its work added to `work`.
  int32_t operator()(const xpgxlsx::TCT_RPrElt& rpr, TRunFontWork& work);

 private:
  struct TGroups;
  template <bool Counted>
  int32_t Find(const xpgxlsx::TCT_RPrElt& rpr, TRunFontWork& work);
  TXc12DataStyleSheet& FStyles;
  std::unique_ptr<TGroups> FGroups;
  size_t FIndexed = 0;  // fonts of the list in the groups
};
// The number of font runs ReadRunFonts gives for a rich-text item with runs.
size_t RunFontCount(const xpgxlsx::TCT_Rst& item);
// The font runs of a rich-text item with runs whose properties were given by TRunFontIndex, written
// to `runs` (RunFontCount of them, so that four million runs are written once, where they are
// kept), each font's use counted.
void ReadRunFonts(TXc12DataStyleSheet& styles, const xpgxlsx::TCT_Rst& item, std::span<TXc12FontRun> runs);
// The whole text of a rich-text item with runs (its t text, then its runs' texts) handed on in
// parts as the runs' text is let go (TCT_Rst::HandOnRunsText), so that a text at the bound is never
// whole before it reaches where it is kept; its units, and whether none of them is above 255.
TXc12DataSST::TTextParts RichTextParts(xpgxlsx::TCT_Rst& item);
inline size_t RichTextUnits(const xpgxlsx::TCT_Rst& item) { return item.T().size() + item.RunsTextUnits(); }
bool RichTextNarrow(const xpgxlsx::TCT_Rst& item);
// Text, font runs and (when `phonetic` is given) phonetic runs of a rich-text item, as
// ReadRunFonts gives them; the runs' text is taken from the item, a part at a time. Without runs:
// the t text and one run at Index 1 with the default font (not counted as a use).
void ReadRichText(TXc12DataStyleSheet& styles, xpgxlsx::TCT_Rst& item, TCompactText& text,
                  TXc12FontRuns& runs, std::vector<TXLSPhoneticRun>* phonetic = nullptr);
TXc12CellProtections ReadProtection(const xpgxlsx::TCT_CellProtection& src);
TXc12ApplyFormats ReadXfApply(const xpgxlsx::TCT_Xf& xf);

}  // namespace xls
