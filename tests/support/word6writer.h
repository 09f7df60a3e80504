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
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kws::test {

struct Word6Document {
  uint16_t nFib = 104;
  uint16_t lid = 0x0409;
  uint16_t flags = 0;  // fComplex is set by `complex`
  bool complex = false;
  std::vector<std::string> pieces;  // the main story's bytes, in reading order
};

// The "WordDocument" stream (for Word 2.0, the whole file).
std::string Word6Stream(const Word6Document& doc, uint16_t ident = 0xA5DC);
// The compound file holding that stream.
std::string Word6File(const Word6Document& doc);

}  // namespace kws::test
