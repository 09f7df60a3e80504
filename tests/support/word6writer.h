// Writes Word 6.0, Word 95 and Word 2.0 documents for tests, from the published layout of their
// file information block (FIB): wIdent at 0 (0xA5DC; 0xA5DB for Word 2.0), nFib at 2 (101 for
// Word 6.0, 104 for Word 95, 45 for Word 2.0), lid (the language) at 6, flags at 0x0A (fComplex
// 0x0004, fEncrypted 0x0100), nFibBack at 0x0C, chse at 0x14, fcMin/fcMac at 0x18/0x1C, cbMac at
// 0x20, ccpText at 0x34 and, from 0x58, 32-bit fc/lcb pairs in the order of Word 97's, of which
// the Clx is the 34th (0x160/0x164).
//
// The main story's text is 8-bit, in the code page the caller encoded it in (the document's
// language says which). A plain document holds it in order from fcMin; a complex one (as a fast
// save leaves it) stores its pieces in the reverse order and puts them in order through a piece
// table, so that a reader that ignores the table reads them wrongly. Word 6.0 and 95 documents
// are compound files (version 3) with one "WordDocument" stream of at least 4096 bytes; a Word 2.0
// document is the stream's bytes as a plain file.
//
// With a font table, the formatting a reader needs to tell each run's code page is written too:
// the font table (STTBFFN: a 16-bit size of the whole table, then per font a byte one less than
// its size, family and pitch, a 16-bit weight, the character set, the index of an alternative
// name, the name and a 0), a style sheet (STSH with an STSHI of 14 bytes; each STD's 8-byte
// base, its name, then its paragraph and character properties; Normal first), one character
// property page (FKP) with a run for each piece, one paragraph property page with a run for each
// paragraph, and their page tables (PlcfbteChpx, PlcfbtePapx: fcs and 16-bit page numbers).
// Character properties are Word 6 sprms: sprmCFStrikeRM (65, deleted text), sprmCIstd (80, a
// 16-bit index of a character style), sprmCPlain (83, no operand), sprmCFtc (93, a 16-bit font
// index) and sprmCLid (97, a 16-bit language id). The caller's styles follow Normal from index
// kWord6FirstStyle (the indexes between hold no style): user styles (sti 0xFFE), a paragraph
// style based on Normal (its paragraph properties, then its character properties) or a character
// style based on none (its character properties).
//
// A complex document may keep property changes in its piece table, as a fast save does: a
// piece's prm is then the change itself where it is one sprm with at most a byte of operand
// (sprmCPlain, sprmCFStrikeRM), else the index of a property block (0x01, a 16-bit size, the
// sprms) written before the piece table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kws::test {

// A font of the font table: its name and character set (0 ANSI, 204 Russian, 238 Eastern
// Europe, ...).
struct Word6Font {
  std::string name;
  uint8_t charset = 0;
};

// Character properties: a font (an index into the font table), a language and a character style
// (its index), each where given; `plain` first takes the run back to its paragraph style's.
struct Word6Format {
  int font = -1;
  uint16_t lid = 0;
  int style = -1;
  bool plain = false;
  bool deleted = false;  // sprmCFStrikeRM (65): text in a deleted revision
  bool empty() const { return font < 0 && lid == 0 && style < 0 && !plain && !deleted; }
};

// A style after Normal, with its character properties.
struct Word6Style {
  std::string name;
  bool character = false;  // a character style, else a paragraph style
  Word6Format chp;
};
inline constexpr uint16_t kWord6FirstStyle = 15;

struct Word6Document {
  uint16_t nFib = 104;
  uint16_t lid = 0x0409;
  uint16_t flags = 0;  // fComplex is set by `complex`; with fExtChar (0x1000), Word 97's pieces
  bool complex = false;
  std::vector<std::string> pieces;  // the main story's bytes, in reading order
  // With fExtChar: the pieces whose bytes are 16-bit units (the others are 8-bit).
  std::vector<bool> wide;
  // Complex documents: bytes left free before each piece's text (1: pieces at odd offsets too).
  uint32_t gap = 0;
  // The formatting, written when there are fonts: the Normal style's character properties and
  // those of each piece (none past the end of `formats`).
  std::vector<Word6Font> fonts;
  Word6Format normal;
  std::vector<Word6Format> formats;
  // Styles from kWord6FirstStyle on, and the style of each paragraph (Normal past the end).
  std::vector<Word6Style> styles;
  std::vector<uint16_t> paragraphStyles;
  // Complex documents: the property changes kept in the piece table for each piece (none past
  // the end, or where empty).
  std::vector<Word6Format> pieceChanges;
  // Complex documents: the piece whose bytes each piece names in place of its own (none where
  // negative or past the end), as two pieces of a fast save may name the same bytes. The piece
  // must be as long as that one.
  std::vector<int> sameBytesAs;
};

// A piece of a fast-saved document written by Word6FastSavedStream: `size` bytes of its text
// from `offset`, and its prm (0: no change; one sprm with its operand byte as (operand << 8) |
// (sprm << 1); a property block as (index << 1) | 1).
struct Word6Piece {
  uint32_t offset, size;
  uint16_t prm = 0;
};

// The "WordDocument" stream of a fast-saved Word 6.0 document written as given, without the
// formatting Word6Stream writes: `text` at fcMin 0x300, then the property blocks (each a list of
// sprms), then the piece table of `pieces` in reading order (any number of pieces may name the
// same bytes or the same block).
std::string Word6FastSavedStream(const std::string& text, const std::vector<Word6Piece>& pieces,
                                 const std::vector<std::string>& blocks = {});

// The "WordDocument" stream (for Word 2.0, the whole file).
std::string Word6Stream(const Word6Document& doc, uint16_t ident = 0xA5DC);
// The compound file holding that stream.
std::string Word6File(const Word6Document& doc, uint16_t ident = 0xA5DC);

}  // namespace kws::test
