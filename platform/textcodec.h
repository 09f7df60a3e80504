// Text conversions at the edges of the engine.
//
// Engine text is UTF-16 (char16_t code units); UTF-8 appears only at the edges (file names,
// console output, text files), Latin-1 is the engine's internal 8-bit form (the byte is the code
// unit), and text from legacy files comes in the code page the file declares, decoded through
// iconv. This unit stands in for the Windows code-page conversion calls. It never changes
// process-wide state (no setlocale) and is safe to call from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kws {

// UTF-8 to UTF-16. Malformed sequences (overlong forms, surrogates, truncated sequences, code
// points above U+10FFFF) each become one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The code units Utf8ToUtf16 makes of `utf8`, counted without making them.
size_t Utf16Length(std::string_view utf8);

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Latin-1: every byte is one code unit.
std::u16string Latin1ToUtf16(std::string_view bytes);

// UTF-16 little- or big-endian bytes to code units; an odd last byte is dropped.
std::u16string Utf16BytesToString(std::string_view bytes, bool bigEndian);

// Decodes bytes in the character set that iconv knows by `charset` ("GB18030", "CP1252", ...).
// Returns nothing when iconv does not know the character set. Undecodable bytes become U+FFFD.
std::optional<std::u16string> DecodeCharset(std::string_view bytes, const char* charset);

// Decodes a character set piece by piece, for text read in chunks: a character cut by the end of
// a piece is decoded whole from the next one, so the pieces read as their joined bytes would.
class CharsetDecoder {
 public:
  explicit CharsetDecoder(const char* charset);
  ~CharsetDecoder();
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;
  // False when iconv does not know the character set.
  bool ok() const { return cd_ != reinterpret_cast<void*>(-1); }
  // Appends the text of `bytes` to `out` and returns how many bytes were read: all of them when
  // `last`, otherwise all but an unfinished character at the end (at most a few bytes), which
  // the caller gives again at the start of the next piece. Undecodable bytes become U+FFFD.
  size_t Decode(std::string_view bytes, bool last, std::u16string& out);

 private:
  void* cd_;
};

// The end of the whole UTF-8 sequences of `bytes`: its size, less a sequence cut by the end
// (a lead byte among the last three whose sequence runs past it), which belongs to the next piece
// of a text read in pieces.
size_t Utf8CompleteEnd(std::string_view bytes);

// Looks for keywords in a text that comes piece by piece (as it is decoded), holding only the
// last units of the text before the piece in hand and a block of that piece: a keyword that lies
// across two pieces is found as in the joined text, and memory grows neither with the text nor
// with the pieces. With a fold, keywords and text are compared unit by unit after it (a case
// folding, a function of the unit alone); an empty keyword never matches. The text is scanned by windows of
// the shortest keyword's length, each moved on as far as its last unit allows (Horspool's rule, over the
// units' low bytes), so that a keyword of ten units looks at about one unit in eight of a text that does not
// hold it. Above kFewKeywords keywords, or with one longer than kLongKeyword units, the text is
// stepped once through an automaton of them all
// (TMultiFind), which carries its state from piece to piece: a unit costs about as much whatever the
// number of keywords.
template <class Unit>
class TMultiFind;

class TextStreamSearch {
 public:
  using Fold = char16_t (*)(char16_t);
  explicit TextStreamSearch(std::vector<std::u16string> keywords, Fold fold = nullptr);
  ~TextStreamSearch();
  TextStreamSearch(TextStreamSearch&&) noexcept;
  // Adds the next piece of text; true once a keyword has been found in the text so far.
  bool Add(std::u16string_view piece);
  // The same, the automaton's steps over the piece added to `steps` (none for a search of a few
  // short keywords, which goes without the automaton): the search keeps no count of its own.
  bool Add(std::u16string_view piece, uint64_t& steps);
  bool found() const { return found_; }
  // Starts over with a new text, the same keywords.
  void Restart();
  // False when no keyword can match (none given, or all empty): the text need not be read.
  bool searching() const { return longest_ > 0; }

 private:
  bool Holds() const;
  bool Step(std::u16string_view piece, uint64_t& steps);

  std::vector<std::u16string> keywords_;
  std::unique_ptr<const TMultiFind<char16_t>> many_;  // see SearchedByAutomaton
  uint32_t state_ = 0;                                // of many_, after the text so far
  Fold fold_;
  std::array<char16_t, 128> asciiFold_{};  // the fold of the ASCII units, taken once
  size_t longest_ = 0;
  size_t shortest_ = 0;
  // By a unit's low byte: how far a window whose last unit it is may move on (at least 1), and
  // whether a keyword may end there (then the keywords are compared at the window).
  std::array<uint16_t, 256> shift_{};
  std::array<bool, 256> ends_{};
  bool found_ = false;
  std::u16string text_;  // the last units of the text so far, then a block of the piece in hand
};

// The iconv name of a Windows code page number (1252 -> "CP1252", 936 -> "GBK", 65001 ->
// "UTF-8", ...); nullptr for a number that has no known counterpart.
const char* CharsetOfCodePage(uint32_t codePage);

// Upper-cases the ASCII letters a to z only; every other unit stays as it is.
constexpr char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
void AsciiUpperInPlace(std::u16string& s);
std::u16string AsciiUpperCopy(std::u16string_view s);
// Upper-cases every letter that has a one-unit capital (a to z, Latin-1, Greek, Cyrillic and the
// rest of the basic plane), unit by unit, as Windows' wide upper-casing does: the length never
// changes, surrogates and letters without such a capital (German sharp s) stay. Stands in for
// CharUpperBuffW; the mapping is the C.UTF-8 locale's, taken through a locale object of its own
// (the process locale is never touched).
std::u16string WideUpperCopy(std::u16string_view s);
// Equal texts when the ASCII letters a to z are taken without regard to case.
bool AsciiSameText(std::u16string_view a, std::u16string_view b);

// Full Unicode upper- and lower-casing, one character to one character (the simple case mapping
// of the Unicode character database, as the C library's UTF-8 locale holds it; a pair of
// surrogates is mapped as the one character it stands for, a lone surrogate stays). Stands in for
// the platform's own text casing; no process-wide locale is touched.
std::u16string UnicodeUpperCopy(std::u16string_view s);
std::u16string UnicodeLowerCopy(std::u16string_view s);
// The same lower-casing for one UTF-16 unit outside the surrogates (a surrogate stays), from a
// table made once: for finds that fold every character of a text.
char16_t UnicodeLowerUnit(char16_t c);

}  // namespace kws
