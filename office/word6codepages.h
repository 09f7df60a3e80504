// The code pages of the 8-bit text of Word 6.0 and Word 95 documents, run by run.
//
// These versions keep text in the code page of the system it was typed on, and the document
// does not say it once for all: a run typed in a Cyrillic font holds Windows-1251 bytes in a
// document that declares English. The word processor shows a run in the code page that its
// font's character set names; where the font names none (ANSI, the default, symbol and OEM
// sets), in the code page of the run's language, else of its paragraph style's language, else of
// the document's; a run in a character style takes the style's font and language where it names
// none of its own, before its paragraph style's. A fast save keeps later changes of a run's
// properties in the piece table (each piece's prm), over those of the property pages. This unit
// reads what decides it (the font table, the style sheet, the character and paragraph property
// pages, the piece table) and answers, for a byte of the WordDocument stream, the code page its
// character is in, and which bytes hold deleted text. Used by the Word binary reader
// (docbinary.cpp) only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kws {

// Bytes [begin, end) of a stream.
struct WordByteRange {
  uint32_t begin, end;
};

// The Windows code page of a language (a Windows language id): the code page of a system
// running in that language; 1252 for the Latin script of Western Europe and any language not
// known.
uint32_t CodePageOfLanguage(uint16_t lid);

// The Windows code page a font character set names (204 -> 1251, 238 -> 1250, ...); 0 for a
// set that names none (0 ANSI, 1 default, 2 symbol, 255 OEM) or one not known.
uint32_t CodePageOfFontCharset(uint8_t charset);

// The code page of every byte of a Word 6.0 or Word 95 WordDocument stream that holds text,
// decided once from the stream's formatting. Damaged or missing formatting is not an error: what
// cannot be read decides nothing, and the next source in the order above is taken; what lies past
// the end of the stream is named in lost().
class Word6CodePages {
 public:
  // `word`: the whole stream, whose file information block has the Word 6 layout.
  explicit Word6CodePages(std::span<const uint8_t> word);

  // The code page of the character at byte `fc`, and in `end` the first byte past `fc` where it
  // may change (past the last byte of the stream: UINT32_MAX).
  uint32_t At(uint32_t fc, uint32_t& end) const;

  // The bytes whose characters are in a deleted revision (sprmCFStrikeRM, in the property pages
  // or a fast save's changes): sorted, disjoint.
  const std::vector<WordByteRange>& deleted() const { return deleted_; }

  // The formatting that lies past the end of the stream (a stream cut short), one text each in
  // the form of the reader's errors: "Word document: font table past the end (WordDocument, byte
  // offset 2048 of the stream)". The runs it would have told are read in the code page of what
  // is left.
  const std::vector<std::string>& lost() const { return lost_; }

 private:
  struct Span {
    uint32_t begin, end, codePage;
  };
  std::vector<Span> spans_;  // sorted, disjoint
  uint32_t between_ = 1252;  // for bytes that no run covers: the Normal style's, else the document's
  std::vector<WordByteRange> deleted_;
  std::vector<std::string> lost_;
};

}  // namespace kws
