// The code pages of the 8-bit text of Word 6.0 and Word 95 documents, run by run.
//
// These versions keep text in the code page of the system it was typed on, and the document
// does not say it once for all: a run typed in a Cyrillic font holds Windows-1251 bytes in a
// document that declares English. The word processor shows a run in the code page that its
// font's character set names; where the font names none (ANSI, the default, symbol and OEM
// sets), in the code page of the run's language, else of its paragraph style's language, else of
// the document's. This unit reads what decides it (the font table, the style sheet, the
// character and paragraph property pages) and answers, for a byte of the WordDocument stream,
// the code page its character is in. Used by the Word binary reader (docbinary.cpp) only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kws {

// The Windows code page of a language (a Windows language id): the code page of a system
// running in that language; 1252 for the Latin script of Western Europe and any language not
// known.
uint32_t CodePageOfLanguage(uint16_t lid);

// The Windows code page a font character set names (204 -> 1251, 238 -> 1250, ...); 0 for a
// set that names none (0 ANSI, 1 default, 2 symbol, 255 OEM) or one not known.
uint32_t CodePageOfFontCharset(uint8_t charset);

// The code page of every byte of a Word 6.0 or Word 95 WordDocument stream that holds text,
// decided once from the stream's formatting. Damaged or missing formatting is not an error: what
// cannot be read decides nothing, and the next source in the order above is taken.
class Word6CodePages {
 public:
  // `word`: the whole stream, whose file information block has the Word 6 layout.
  explicit Word6CodePages(std::span<const uint8_t> word);

  // The code page of the character at byte `fc`, and in `end` the first byte past `fc` where it
  // may change (past the last byte of the stream: UINT32_MAX).
  uint32_t At(uint32_t fc, uint32_t& end) const;

 private:
  struct Span {
    uint32_t begin, end, codePage;
  };
  std::vector<Span> spans_;  // sorted, disjoint
  uint32_t between_ = 1252;  // for bytes that no run covers: the Normal style's, else the document's
};

}  // namespace kws
