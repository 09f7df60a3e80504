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
// pages, the piece table's property blocks) and answers, for a byte of the WordDocument stream
// read through a piece, the code page its character is in and whether it is deleted text. Used by the Word
// binary reader (docbinary.cpp) only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kws {

// Bytes [begin, end) of a stream.
struct WordByteRange {
  uint32_t begin, end;
};

// The index of the first of `runs` (sorted by their `begin`, disjoint) that begins past byte
// `at`: `next`, where the last look-up's was, or the one after it, for bytes asked in the stream's
// order (a run's text, then the next run's); else a search, counted in `searches`. `next` is left
// at the answer. Shared by the readers of runs of a Word binary document's stream.
template <typename Run>
size_t FirstRunPast(const std::vector<Run>& runs, uint64_t at, size_t& next, uint64_t& searches) {
  const auto beginsPast = [&runs, at](size_t i) {
    return (i == 0 || runs[i - 1].begin <= at) && (i == runs.size() || at < runs[i].begin);
  };
  if (!beginsPast(next)) {
    if (next < runs.size() && beginsPast(next + 1)) {
      ++next;
    } else {
      ++searches;
      next = size_t(std::upper_bound(runs.begin(), runs.end(), at,
                                     [](uint64_t v, const Run& r) { return v < r.begin; }) -
                    runs.begin());
    }
  }
  return next;
}

// The Windows code page of a language (a Windows language id): the code page of a system
// running in that language; 1252 for the Latin script of Western Europe and any language not
// known.
uint32_t CodePageOfLanguage(uint16_t lid);

// The Windows code page a font character set names (204 -> 1251, 238 -> 1250, ...); 0 for a
// set that names none (0 ANSI, 1 default, 2 symbol, 255 OEM) or one not known.
uint32_t CodePageOfFontCharset(uint8_t charset);

// A fast save's change of one piece's character properties (the piece's prm: one sprm with its
// operand byte, or a property block of the piece table's), as what it does to the properties the
// pages give: whether it first takes them back to the paragraph style's (sprmCPlain), and the
// font, language, character style and deletion mark it sets (kUnset: none). It applies to the
// text of the piece that carries it, not to its bytes: two pieces may name the same bytes, one
// of them changed. Read once for a block, however many pieces name it.
struct Word6PieceChange {
  static constexpr int32_t kUnset = -2;
  bool plain = false;
  int32_t font = kUnset, language = kUnset, style = kUnset;
  int8_t deleted = -1;  // -1: not set, else 0 or 1
  bool none() const {
    return !plain && font == kUnset && language == kUnset && style == kUnset && deleted < 0;
  }
};

// The code page of every byte of a Word 6.0 or Word 95 WordDocument stream that holds text,
// decided once from the stream's formatting. Damaged or missing formatting is not an error: what
// cannot be read decides nothing, and the next source in the order above is taken; what lies past
// the end of the stream is named in lost().
class Word6CodePages {
 public:
  // `word`: the whole stream, whose file information block has the Word 6 layout.
  explicit Word6CodePages(std::span<const uint8_t> word);

  // The change a piece's prm names: none for 0, for a property block the stream does not hold or
  // when the document is not complex.
  Word6PieceChange PieceChange(uint16_t prm) const;

  // The code page of the character at byte `fc` of a piece changed by `change`, whether it is in
  // a deleted revision (sprmCFStrikeRM, in the property pages or the change), and in `end` the
  // first byte past `fc` where either may change (past the last run: UINT32_MAX). Quickest for
  // bytes asked in the stream's order.
  uint32_t At(uint32_t fc, const Word6PieceChange& change, uint32_t& end, bool& deleted) const;
  // The run that held the byte At was last asked for, as its index among the runs (bytes of one
  // property run and paragraph style), and in `begin` its first byte; SIZE_MAX where no run held
  // it. For a caller that keeps what it made of a run's bytes.
  size_t LastRun(uint32_t& begin) const {
    if (last_ < spans_.size()) begin = spans_[last_].begin;
    return last_;
  }
  // The number of runs: each index LastRun gives is below it.
  size_t runCount() const { return spans_.size(); }

  // The formatting that lies past the end of the stream (a stream cut short), one text each in
  // the form of the reader's errors: "Word document: font table past the end (WordDocument, byte
  // offset 2048 of the stream)". The runs it would have told are read in the code page of what
  // is left.
  const std::vector<std::string>& lost() const { return lost_; }

  // The sprms read so far, from the pages, the styles, the property blocks and the pieces' prms:
  // the work of telling code pages, counted so that tests can tell how it grows.
  uint64_t sprmsRead() const { return sprms_; }
  // The searches of the runs At made: text read in the stream's order finds each run without one.
  uint64_t runSearches() const { return searches_; }

  // What decides a run's code page among its character properties: -1 where they say nothing.
  struct CharProps {
    int32_t font = -1, language = -1, style = -1;
    bool deleted = false;
    bool operator==(const CharProps&) const = default;
  };

 private:
  // What the pages give a stretch of bytes: the character property page's run, the paragraph's
  // style and the code page they make. Few in a document, however many runs name them.
  struct SpanProps {
    CharProps chp;
    uint16_t istd;
    uint32_t codePage;
    bool operator==(const SpanProps& o) const { return chp == o.chp && istd == o.istd; }
  };
  struct SpanPropsUnits {  // the seeded table's key of a kind of span (detail/distinct.h)
    std::array<uint16_t, 8> operator()(const SpanProps& k) const;
  };
  struct Span {
    uint32_t begin, end;
    uint32_t kind;  // in kinds_
  };
  uint32_t CodePage(const CharProps& run, uint16_t istd) const;

  std::vector<Span> spans_;  // sorted, disjoint: 12 bytes a run (a document of millions of runs)
  std::vector<SpanProps> kinds_;
  std::vector<CharProps> styles_;  // each style's, with what it inherits from its bases
  std::vector<uint8_t> charsets_;  // of the font table's fonts
  int32_t standardFont_ = -1;
  uint16_t documentLanguage_ = 0;
  uint32_t between_ = 1252;  // for bytes that no run covers: the Normal style's, else the document's
  mutable uint64_t sprms_ = 0;
  mutable size_t next_ = 0;         // the first span past the last look-up's byte
  mutable size_t last_ = SIZE_MAX;  // the span that held the last look-up's byte
  mutable uint64_t searches_ = 0;
  std::vector<Word6PieceChange> blocks_;  // what the piece table's property blocks do, in order
  std::vector<std::string> lost_;
};

}  // namespace kws
