// The main text of a Rich Text Format document: what Word opens under any name when the file
// begins "{\rtf", as many .doc files in the wild do (web exports, older tools, mail attachments).
//
// The text comes out as the binary reader's does (wordtext.h): paragraph ends (\par, and a
// backslash before a line end), line breaks (\line), tabs, table cells and rows, section, page and
// column breaks, footnote and comment references and inline objects (pictures, shapes, objects)
// are each one kWordTextBreak; a field's instruction (\fldinst) is left out and its result
// (\fldrslt) kept; text in a deleted revision (\deleted) is left out. Destinations that hold no
// main text are left out: any group that begins with \*, the font, colour and style tables, the
// document's information, pictures, objects' data, theme data, data stores, headers, footers,
// footnotes, comments, list numbers written for readers without lists, shapes and the rest.
//
// 8-bit text (raw bytes and \'hh) is decoded in the code page of the font in effect, told by its
// \fcharsetN (or \cpgN) in the font table, else in the document's (\ansicpgN, \ansi, \mac, \pc,
// \pca) through platform/textcodec.h, so that GBK, Big5 and Shift-JIS text reads as Word shows
// it. \uN gives a UTF-16 unit (N negative: N + 65536), and the \ucN characters after it, its
// fallback for readers without Unicode, are skipped.
//
// A control character (\uN, \'hh) reads as the binary reader reads the same mark: a paragraph's or
// a cell's end, a line, page or column break, a tab, an inline object (and a line feed) as a
// break, the others as no text.
//
// The document is read as a stream, a window of its bytes at a time (RTF needs no going back): a
// file is never held whole, \bin's data is passed over without being read, and a picture's data is
// looked at and not kept, so that what a reading holds is its window, its groups' state and the
// piece of text in hand, whatever the file's size. One reader serves files and bytes in memory.
//
// Bounded as every reader here: groups nested deeper than kRtfDepthLimit are left out (read by the
// same rules, nothing held for them, so that braces in their \bin data end nothing; the text after
// them is read), a control word of more than kRtfWordLetters letters or a number of more than
// kRtfNumberDigits digits is ignored (\bin's count is never too long: a count past the bytes left
// takes them all), at most 65,536 fonts are known by their code page (a font past them is read in
// the document's), and a code page the codec does not know is read as Windows-1252. A document
// cut short is read as far as it goes. What the reading went on without is told in the form of
// the readers' errors: "RTF document: why (byte offset N of the file)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "office/wordtext.h"
#include "platform/filebytes.h"

namespace kws {

// Deepest group read: far past what a word processor writes (tables in tables, fields in fields),
// so that a state a level is held for a few thousand levels at most.
inline constexpr size_t kRtfDepthLimit = 4096;
// Longest control word, in letters, and longest number after one, in digits (a sign aside).
inline constexpr size_t kRtfWordLetters = 32;
inline constexpr size_t kRtfNumberDigits = 10;

// True when the bytes begin as a Rich Text document does.
bool IsRtfData(std::string_view head);

// Reads the main text of the document `source` to `sink`, a window of its bytes at a time (a file
// is read as it goes, never held whole: RTF needs no going back). `lost`, when given, receives
// what the reading went on without. Raises WordTextError past kWordMainTextLimit units of text,
// or where the file cannot be read, after the text before it went to the sink.
void ReadRtfText(const ByteSource& source, const WordTextSink& sink, WordTextLost* lost = nullptr);
// The same for a document held in memory.
void ReadRtfText(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost = nullptr);
std::u16string ReadRtfText(std::string_view bytes);

// Why a file of no start the readers take is refused, saying what it is where its first bytes
// (`head`, a few hundred) show it: "not a word-processing document: an HTML page", "...: plain
// text"; an empty file, or bytes of no kind told, "not a word-processing document".
std::string NotAWordDocumentText(std::string_view head);

}  // namespace kws
