// Main text of Word binary documents: Word 97 and later (MS-DOC; WPS Office
// writes the same), Word 6.0 and Word 95, and Word 2.0.
//
// Format facts, Word 97 and later: the "WordDocument" stream starts with the
// file information block (FIB): FibBase (32 bytes: wIdent 0xA5EC; flags at
// 0x0A with fEncrypted 0x0100 and fWhichTblStm 0x0200, which names the table
// stream "1Table" or "0Table"), then counted arrays of 16-bit values, of 32-bit
// values (FibRgLw97: ccpText, the length of the main story in characters, is
// the fourth) and of fc/lcb pairs (FibRgFcLcb97: pair 12 is PlcBteChpx, pair 33
// is the Clx, pair 51 SttbfRMark, the authors of revisions). The Clx in the table stream holds optional Prc
// blocks (0x01, 16-bit size) and then the Pcdt (0x02, 32-bit size, PlcPcd): n+1 character positions and n
// 8-byte piece descriptors. A piece's 32-bit fc has bit 30 set for 8-bit text (Windows-1252) at byte fc/2
// (bit 30 cleared), else UTF-16LE text at byte fc. In the text, 0x13/0x14/0x15 begin a field, separate its
// code from its result and end it; 0x0D ends a paragraph, 0x07 a table cell, 0x0B/0x0C/0x0E are breaks, 0x09
// a tab, 0x01/0x08 inline objects. Character properties come in 512-byte pages (CHPX FKP) listed by
// PlcBteChpx: each page maps stream byte ranges to a list of properties; sprmCFRMarkDel (0x0800) marks
// deleted text.
//
// Word 6.0 and Word 95 (nFib 101 to 105, wIdent 0xA5DC; 0xA699 where a later version of Word
// saved the file) keep everything in the "WordDocument" stream, whose FIB has fixed places: lid
// (the language) at 0x06, the same flags at 0x0A with fComplex 0x0004 (the text is arranged by a
// piece table, as a fast save leaves it) and fExtChar 0x1000, chse at 0x14 (256: Macintosh
// character set), fcMin at 0x18 (where the text starts), ccpText at 0x34, and 32-bit fc/lcb
// pairs from 0x58 in the order of Word 97's (fcClx at 0x160, lcbClx at 0x164). Text is 8-bit, in
// the code page of the system that wrote it, which each run tells by its font's character set
// or its language (word6codepages.h; Far East scripts in their double-byte code pages,
// character positions counting bytes); a piece's fc is the byte offset of its text, except in
// a file with fExtChar, whose pieces are Word 97's (8-bit text where bit 30 says so, else 16-bit
// units, each a character of the run's code page: a byte, or the two bytes of a double-byte
// character, lead byte high). Characters below 0x20 other than the marks above are not text. A
// document that is not complex holds its main story as ccpText bytes from fcMin. Deleted text is
// marked as the code pages are told (word6codepages.h): by the property pages in the stream's
// bytes, and by a fast save's change in the piece that carries it. Word 2.0 (wIdent
// 0xA5DB) has the same FIB at the start of a plain file (no compound file) as far as ccpText; its
// later fields are laid out otherwise, so only a document that is not complex is read, in the
// code page of its language; its revision marks (and those of a Macintosh Word 6 document) are
// not read: their deleted text stays in the text; its cbMac (0x20) is the end of what was
// written, its formatting lying between its text and there.
//
// Design: every offset, count and size read from the file is checked against the bytes of its
// stream before use; characters outside the streams are not there, and what that loses is told
// to the caller (WordTextLost), as is text in no piece; the text on either side of what is lost is
// kept apart by a break. Revision marks outside the streams are told too: their deleted text is
// read as text. Field nesting is tracked with a flag per level, kept to a fixed depth, and a count
// of the levels still in their code, so that a character costs the same however deep the fields.
// What lies inside a field's code is held until the code ends (a separator or an end); a code that
// never ends (a stray begin mark, one changed byte, would hide the rest of the document) is read
// as text at the end of the story and told, unless text is lost while it is open (its end may be
// among what is lost: it is left out), and what is held is bounded by the main text. The text goes
// to the sink piece by piece as the pieces are read. The runs a piece's text crosses (deleted ones, a
// Word 6.0/95 run's code page) are found beside the last one, and a short run's decoded text is kept, so that
// pieces naming the same short runs again and again cost a step a run, not a search or a call of the
// converter.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "office/word6codepages.h"
#include "office/wordtext.h"
#include "platform/escape.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"

namespace kws {

namespace {

constexpr size_t kMaxFieldDepth = 256;

// The bytes of one stream, named in errors with the byte offset where the fault lies:
// "Word document: no piece table (1Table, byte offset 1024 of the stream)". A Word 2.0 document is
// no compound file: its bytes are the file's.
struct Bytes {
  std::span<const uint8_t> b;
  const char* stream = "WordDocument";  // nullptr: the file itself
  std::string cut = {};                 // why the stream ends early, added to a fault raised
  bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && n <= b.size() - at; }
  uint16_t U16(uint64_t at) const {
    if (!Has(at, 2)) Fail("structure past the end", at);
    return uint16_t(b[at] | (b[at + 1] << 8));
  }
  [[noreturn]] void Fail(const std::string& why, uint64_t at) const {
    throw WordTextError(Fault(why, at) + (cut.empty() ? "" : "; " + cut));
  }
  // "Word document: why (stream, byte offset N of the stream)": a fault, or what was lost.
  std::string Fault(const std::string& why, uint64_t at) const {
    const std::string n = std::to_string(at);
    return "Word document: " + why + " (" +
           (stream ? std::string(stream) + ", byte offset " + n + " of the stream"
                   : "byte offset " + n + " of the file") +
           ")";
  }
  uint32_t U32(uint64_t at) const { return U16(at) | (uint32_t(U16(at + 2)) << 16); }
};

using Range = WordByteRange;

// Byte ranges of the WordDocument stream whose characters carry the
// deleted-revision mark, sorted, disjoint and within the stream. A page is read
// once however often PlcBteChpx lists it, and ranges are merged as they are
// read, so what is kept is bounded by the stream's length, not by the counts of
// the table. Where the marks of text the stream holds are not there (the table past the end of
// its stream, or a page past the end of the WordDocument stream, as a stream read up to the
// fault of its chain leaves them), its deleted text is read as text, and that is told to `lost`
// (when given).
std::vector<Range> DeletedRanges(const Bytes& word, const Bytes& table, uint32_t fc, uint32_t lcb,
                                 WordTextLost* lost) {
  std::vector<Range> out;
  const auto tell = [lost](const Bytes& in, const std::string& what, uint64_t at) {
    if (lost)
      lost->push_back(
          {in.Fault("revision marks lost, deleted text read as text: " + what, at), WordToldKind::Lost});
  };
  if (lcb < 4) return out;
  if (!table.Has(fc, lcb)) {
    tell(table, "character property table past the end", fc);
    return out;
  }
  const auto merge = [&out] {
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    size_t kept = 0;
    for (const Range& r : out) {
      if (kept > 0 && r.begin <= out[kept - 1].end)
        out[kept - 1].end = std::max(out[kept - 1].end, r.end);
      else
        out[kept++] = r;
    }
    out.resize(kept);
  };
  const uint32_t limit = uint32_t(std::min<size_t>(word.b.size(), UINT32_MAX));
  std::vector<bool> seen(word.b.size() / 512 + 1);
  size_t mergedSize = 0;
  const uint32_t n = (lcb - 4) / 8;
  uint64_t pagesPast = 0, firstPast = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pn = table.U32(fc + 4 * (n + 1) + 4 * i) & 0x3FFFFF;
    const uint64_t page = uint64_t(pn) * 512;
    if (!word.Has(page, 512)) {
      // Told where the page would mark text the stream holds (the text past its end is lost and
      // told with the pieces).
      if (table.U32(fc + 4 * uint64_t(i)) < word.b.size() && pagesPast++ == 0) firstPast = page;
      continue;
    }
    if (seen[pn]) continue;
    seen[pn] = true;
    const uint8_t* p = word.b.data() + page;
    const uint32_t crun = std::min<uint32_t>(p[511], 101);
    for (uint32_t r = 0; r < crun; ++r) {
      const uint32_t from = word.U32(page + 4 * r), to = std::min(word.U32(page + 4 * (r + 1)), limit);
      const uint32_t at = uint32_t(p[4 * (crun + 1) + r]) * 2;
      if (at == 0 || at >= 511 || to <= from) continue;
      // CHPX: a size byte and that many bytes of properties.
      const uint32_t end = std::min<uint32_t>(at + 1 + p[at], 511);
      bool deleted = false;
      for (uint32_t k = at + 1; k + 2 <= end;) {
        const uint16_t sprm = uint16_t(p[k] | (p[k + 1] << 8));
        k += 2;
        static constexpr uint8_t kOperand[8] = {1, 1, 2, 4, 2, 2, 0, 3};
        const uint32_t spra = sprm >> 13;
        uint32_t size = kOperand[spra];
        if (spra == 6) size = k < end ? 1u + p[k] : 1u;
        if (sprm == 0x0800 && k < end) deleted = p[k] == 1 || p[k] == 0x81;
        k += size;
      }
      if (deleted) out.push_back({from, to});
    }
    if (out.size() > 2 * mergedSize + 1024) {
      merge();
      mergedSize = out.size();
    }
  }
  merge();
  if (pagesPast == 1)
    tell(word, "character property page past the end", firstPast);
  else if (pagesPast > 1)
    tell(word, std::to_string(pagesPast) + " character property pages past the end", firstPast);
  return out;
}

// Writes the visible characters of the main story, tracking fields across
// pieces.
class StoryWriter {
 public:
  StoryWriter(const std::vector<Range>& deleted, WordTextWriter& out, WordReadCounts& counts)
      : deleted_(deleted), text_(out), counts_(counts) {}

  // Whether the byte `at` of the stream holds deleted text (`deleted`), and the first byte past
  // it where that may change. The first range that begins past `at` is looked for where the last
  // look-up's was, or the one after it, since a piece's text is read in the stream's order (a
  // range's text, then the text up to the next range); else it is searched for, so that pieces
  // in any order cost the same. A piece that names many short ranges again and again so costs a
  // step a range, not a search.
  uint64_t DeletionRun(uint64_t at, bool& deleted) {
    deleted = false;
    if (deleted_.empty()) return UINT64_MAX;
    const auto it = deleted_.begin() + ptrdiff_t(FirstRunPast(deleted_, at, next_, counts_.runSearches));
    if (it != deleted_.begin() && at < std::prev(it)->end) {
      deleted = true;
      return std::prev(it)->end;
    }
    return it == deleted_.end() ? UINT64_MAX : it->begin;
  }

  WordReadCounts& counts() { return counts_; }

  void Put(char16_t c, bool deleted) {
    ++counts_.characters;
    ++read_;
    if (!deleted) Step(c);
  }

  // Characters of the story are lost here (past the end of their stream, or in no piece): the
  // text on either side of them is kept apart by a break (put when text follows), and a field's
  // code open at them, whose separator or end may have been among them, is left out, not read as
  // text at the end of the story (the fields below it go on in their results).
  void Lose() {
    if (inCode_ > 0) {
      held_.clear();
      fields_.resize(heldDepth_);
      inCode_ = 0;
    }
    brokenOff_ = true;
  }

  // At the end of the story: a field whose code never ends (no separator and no end after its
  // begin, as a stray begin mark leaves it) is no field, and what followed its begin, held back
  // as its code, is read as text after all, the begin mark a break. Told to `lost` (when given).
  // Nothing is done once the sink needs no more text: the story was not read to its end.
  void Finish(WordTextLost* lost) {
    if (inCode_ == 0 || text_.stopped()) return;
    const std::u16string held = std::move(held_);
    held_.clear();
    // The begins in the held text whose code never ends, nested from the first (never closed:
    // the code held since it is still open). Every begin is a level here, past the depth bound
    // too (the levels are bounded by the held text), so that each unended one is told and read
    // as a break. Read again below without the unended begins, the fields that end open no more
    // levels than they hold marks to close them, and a mark of a begin the bound passes over can
    // only close a code early, never keep one open: nothing held stays hidden.
    struct Level {
      size_t at;  // in `held`; SIZE_MAX: the first begin, before it
      bool inCode;
    };
    std::vector<Level> levels{{SIZE_MAX, true}};
    for (size_t i = 0; i < held.size(); ++i) {
      if (held[i] == 0x13)
        levels.push_back({i, true});
      else if (held[i] == 0x14)
        levels.back().inCode = false;
      else if (held[i] == 0x15 && levels.size() > 1)
        levels.pop_back();
    }
    std::vector<size_t> unended;
    for (size_t k = 1; k < levels.size(); ++k)
      if (levels[k].inCode) unended.push_back(levels[k].at);
    if (lost) {
      const std::string at = std::to_string(heldFrom_) + " of the main text)";
      // Nothing is lost: the text held as code is read after all.
      lost->push_back({unended.empty()
                           ? "Word document: a field without an end read as text (begun at character " + at
                           : "Word document: " + std::to_string(unended.size() + 1) +
                                 " fields without an end read as text (the first begun at character " + at,
                       WordToldKind::Past});
    }
    // Again from the first begin, the fields below it (all in their results) kept: the other
    // fields open and close as they did, since none of them ended an unended one's code.
    fields_.resize(heldDepth_);
    inCode_ = 0;
    text_.Break();
    auto next = unended.begin();
    for (size_t i = 0; i < held.size() && !text_.stopped(); ++i) {
      if (next != unended.end() && *next == i) {
        ++next;
        if (inCode_ == 0) text_.Break();
      } else {
        Step(held[i]);
      }
    }
  }

 private:
  // One character of the story that is not deleted: a field mark, or text unless inside a
  // field's code. The characters inside the code of an open field are also held (held_) from the
  // begin mark that put the text inside a code, until that code ends: if it never ends, Finish
  // reads them as text.
  void Step(char16_t c) {
    if (inCode_ > 0) held_.push_back(c);
    switch (c) {
      case 0x13:
        if (fields_.size() < kMaxFieldDepth) {
          if (inCode_ == 0) {
            held_.clear();
            heldDepth_ = fields_.size();
            heldFrom_ = read_ - 1;
          }
          fields_.push_back(true);
          ++inCode_;
        }
        return;
      case 0x14:
        if (!fields_.empty() && InnermostInCode()) {
          fields_.back() = false;
          --inCode_;
        }
        return;
      case 0x15:
        if (!fields_.empty()) {
          if (InnermostInCode()) --inCode_;
          fields_.pop_back();
        }
        return;
      default:
        break;
    }
    if (inCode_ > 0) return;  // in the code of an open field: a count, no level looked at
    if (brokenOff_) {
      brokenOff_ = false;
      text_.Break();
    }
    switch (c) {
      case 0x0D:
      case 0x07:
      case 0x0B:
      case 0x0C:
      case 0x0E:
      case 0x09:
      case 0x01:
      case 0x08:
      case 0x02:
      case 0x05:
        text_.Put(kWordTextBreak);
        return;
      case 0x1F:  // optional hyphen: not shown
        return;
      case 0x1E:  // non-breaking hyphen
        text_.Put(u'-');
        return;
      default:
        if (c >= 0x20) text_.Put(c);  // the other marks below 0x20 are not text
    }
  }

  // Whether the innermost open field is still in its code: the one place a level is looked at.
  bool InnermostInCode() {
    ++counts_.fieldLevels;
    return fields_.back();
  }

  const std::vector<Range>& deleted_;
  size_t next_ = 0;           // the first range that began past the last look-up's byte
  std::vector<bool> fields_;  // per open field: still in its code
  size_t inCode_ = 0;         // open fields still in their code
  std::u16string held_;       // the story from the begin that put it inside a code (not that mark)
  size_t heldDepth_ = 0;      // the fields open below that begin
  uint64_t heldFrom_ = 0;     // its character position (as read: the pieces' characters counted)
  uint64_t read_ = 0;         // characters taken from the pieces
  bool brokenOff_ = false;    // characters were lost since the last text
  WordTextWriter& text_;
  WordReadCounts& counts_;
};

// A decoder of one code page. For a code page of one byte a character that the converter decodes
// byte by byte (not Windows-1255 and 1258, whose converters join a letter and the marks after
// it), also the characters of its 256 bytes, so that the many short runs of a document of many
// pieces or property runs cost no call to the converter each.
class PageDecoder : public CharsetDecoder {
 public:
  PageDecoder(uint32_t codePage, const char* charset) : CharsetDecoder(charset), codePage_(codePage) {
    static constexpr uint32_t kByteWise[] = {437,  850,  852,  866,  874,  1250,  1251,
                                             1252, 1253, 1254, 1256, 1257, 10000, 28591};
    if (!ok() || std::find(std::begin(kByteWise), std::end(kByteWise), codePage) == std::end(kByteWise))
      return;
    std::u16string one;
    for (int b = 0; b < 256; ++b) {
      one.clear();
      const char c = char(b);
      Decode(std::string_view(&c, 1), true, one);
      if (one.size() != 1) return;
      units_[size_t(b)] = one[0];
    }
    singleByte_ = true;
  }
  uint32_t codePage() const { return codePage_; }
  bool singleByte() const { return singleByte_; }
  char16_t Unit(uint8_t b) const { return units_[b]; }

 private:
  uint32_t codePage_;
  bool singleByte_ = false;
  std::array<char16_t, 256> units_{};
};

// Hands the characters of the main story's pieces to the story writer, a slice at a time, so
// that a long piece is neither decoded whole nor read on once the sink needs no more. 8-bit text
// is decoded in one code page, or (`pages`) in the code page of each run. A slice ends where
// the code page or the deletion mark may change, so that each slice is decoded in one code page
// and is deleted or kept whole: positions are counted in the stream's bytes, however many bytes
// a character takes. Characters a piece names past the end of the stream are counted and told
// once (Finish).
class PieceText {
 public:
  PieceText(const Bytes& word, uint32_t codePage, StoryWriter& story, WordTextWriter& out,
            const Word6CodePages* pages = nullptr)
      : word_(word), pages_(pages), codePage_(codePage), story_(story), out_(out) {}

  // The piece whose text comes next carries `prm`: a fast save's change of its properties
  // (read where the code pages are read run by run).
  void SetPiece(uint16_t prm) {
    if (pages_) change_ = pages_->PieceChange(prm);
  }
  // `count` characters of 8-bit text from byte `start` of the stream, one byte a position.
  void Put8(uint64_t start, uint64_t count) { PutCoded(start, count, 1); }
  // `count` characters of 16-bit text from byte `start`: UTF-16LE, or (`codedUnits`) units that
  // hold bytes of the code page of their run.
  void Put16(uint64_t start, uint64_t count) {
    if (codedUnits_) return PutCoded(start, count, 2);
    const uint64_t n = start < word_.b.size() ? std::min<uint64_t>(count, (word_.b.size() - start) / 2) : 0;
    for (uint64_t from = 0; from < n && !out_.stopped();) {
      bool deleted = false;
      const uint64_t runEnd = story_.DeletionRun(start + 2 * from, deleted);
      uint64_t to = std::min(n, from + kSlice);
      // The units whose first byte lies before the mark may change.
      if (runEnd < start + 2 * to) to = (runEnd - start + 1) / 2;
      for (uint64_t k = from; k < to; ++k) story_.Put(char16_t(word_.U16(start + 2 * k)), deleted);
      from = to;
    }
    if (n < count) Missing(start + 2 * n, count - n);
  }
  // `count` characters of the story are in no piece.
  void Unplaced(uint64_t count) {
    if (count > 0) story_.Lose();
  }
  // 16-bit pieces hold code-page bytes, one or two a unit (a Word 95 document saved by a later
  // Word).
  void SetCodedUnits() { codedUnits_ = true; }
  bool stopped() const { return out_.stopped(); }
  // What was lost, told to `lost` (when given): characters past the end of the stream.
  void Finish(WordTextLost* lost) const {
    if (lost && missing_ > 0)
      lost->push_back(
          {word_.Fault(std::to_string(missing_) + " characters of the main text past the end", missingAt_)});
  }

 private:
  // `count` characters of 8-bit text from byte `start`: each byte (`stride` 1), or each 16-bit
  // unit (`stride` 2), its high byte where not 0 (the lead byte of a double-byte character) then
  // its low byte.
  void PutCoded(uint64_t start, uint64_t count, uint64_t stride) {
    const uint64_t n =
        start < word_.b.size() ? std::min<uint64_t>(count, (word_.b.size() - start) / stride) : 0;
    PutCodedPresent(start, n, stride);
    if (n < count) Missing(start + stride * n, count - n);
  }
  // The `n` characters of those the stream holds.
  void PutCodedPresent(uint64_t start, uint64_t n, uint64_t stride) {
    for (uint64_t from = 0; from < n && !out_.stopped();) {
      uint64_t to = std::min(n, from + kSlice);
      const uint64_t at = start + stride * from;
      bool deleted = false;
      uint64_t runEnd = UINT64_MAX;
      uint32_t codePage = codePage_;
      if (pages_) {
        uint32_t end = 0;
        codePage = pages_->At(uint32_t(std::min<uint64_t>(at, UINT32_MAX)), change_, end, deleted);
        if (end != UINT32_MAX) runEnd = end;
      } else {
        runEnd = story_.DeletionRun(at, deleted);
      }
      // A run's text ends where its code page or mark may change (at the first character whose
      // first byte lies past it): its last character is decoded whole.
      const bool cut = runEnd != UINT64_MAX && (runEnd - start + stride - 1) / stride < to;
      if (cut) to = (runEnd - start + stride - 1) / stride;
      PageDecoder& decoder = Decoder(codePage);
      if (!decoder.ok()) return;
      chunk_.clear();
      const bool byTable = stride == 1 && decoder.singleByte();
      // A short run read whole, in a code page the converter is called for: kept as it was
      // decoded the first time (KeepRun).
      size_t run = SIZE_MAX;
      if (pages_ && (cut || to == n) && !byTable) {
        uint32_t runBegin = 0;
        run = pages_->LastRun(runBegin);
        if (run != SIZE_MAX &&
            (at != runBegin || start + stride * to != runEnd || runEnd - runBegin > kShortRun))
          run = SIZE_MAX;
      }
      if (const RunText* known = KnownRun(run, codePage, stride)) {
        chunk_.append(runUnits_, known->at, known->size);
        from = to;
      } else if (byTable) {
        // A code page of one byte a character: each byte stands for itself, no call a run.
        for (uint64_t k = from; k < to; ++k) chunk_ += decoder.Unit(word_.b[start + k]);
        from = to;
      } else if (stride == 1) {
        ++story_.counts().conversions;
        // A double-byte character cut by the slice's end is decoded whole with the next slice.
        size_t used =
            decoder.Decode(std::string_view(reinterpret_cast<const char*>(word_.b.data() + at), to - from),
                           to == n || cut, chunk_);
        from += used == 0 ? to - from : used;
      } else {
        // A unit is its high byte (where not 0) and its low byte: a double-byte character whole.
        ++story_.counts().conversions;
        unitBytes_.clear();
        for (uint64_t k = from; k < to; ++k) {
          if (const uint8_t high = word_.b[start + stride * k + 1]) unitBytes_ += char(high);
          unitBytes_ += char(word_.b[start + stride * k]);
        }
        decoder.Decode(unitBytes_, true, chunk_);
        from = to;
      }
      if (run != SIZE_MAX && !KnownRun(run, codePage, stride)) KeepRun(run, codePage, stride);
      for (char16_t c : chunk_) story_.Put(c, deleted);
    }
  }
  // The text of a short run decoded whole, by the run's index: a piece table may name the same
  // bytes again and again (pieces of running positions over one stretch of text), and a run of a
  // few bytes in a code page that the converter is called for (a double-byte one, or Windows-1255
  // or 1258) then costs one call in all, not a call each time it is read, however short the runs.
  // The first code page and unit size a run is read in are kept (a piece's change may read it in
  // another, which is decoded each time): a run's text is kept once, so what is kept is bounded by
  // the stream's bytes.
  struct RunText {
    uint32_t at = 0;  // in runUnits_
    uint16_t codePage = 0;
    uint8_t stride = 0;  // 0: nothing kept
    uint8_t size = 0;
  };
  const RunText* KnownRun(size_t run, uint32_t codePage, uint64_t stride) const {
    if (run >= runTexts_.size()) return nullptr;
    const RunText& r = runTexts_[run];
    return r.stride == stride && r.codePage == codePage ? &r : nullptr;
  }
  void KeepRun(size_t run, uint32_t codePage, uint64_t stride) {
    if (codePage > UINT16_MAX || chunk_.size() > UINT8_MAX || runUnits_.size() > UINT32_MAX - UINT8_MAX)
      return;
    if (runTexts_.empty()) runTexts_.resize(pages_->runCount());
    if (run >= runTexts_.size() || runTexts_[run].stride != 0) return;
    runTexts_[run] = {uint32_t(runUnits_.size()), uint16_t(codePage), uint8_t(stride),
                      uint8_t(chunk_.size())};
    runUnits_ += chunk_;
  }
  // `count` characters from byte `at` are past the end of the stream.
  void Missing(uint64_t at, uint64_t count) {
    if (missing_ == 0) missingAt_ = at;
    missing_ += count;
    story_.Lose();
  }
  // The decoder of `codePage` among the last few asked for (runs of a few code pages that take
  // turns), else DecoderOf's.
  PageDecoder& Decoder(uint32_t codePage) {
    for (PageDecoder* d : decoders_)
      if (d && d->codePage() == codePage) return *d;
    PageDecoder& d = DecoderOf(codePage);
    decoders_[nextDecoder_++ % decoders_.size()] = &d;
    return d;
  }
  // A decoder of `codePage` (Windows-1252's for a code page without a character set), made when
  // first needed and kept for the thread's next documents: opening one takes 32 KB of heap, and
  // closing a code page's last decoder unloads its conversion module, which the next document
  // would load again (ten times the search of Word 95 documents: bench/office). The code pages
  // are few (those CharsetOfCodePage knows), and the code pages read here have no shift states,
  // so a decoder's last use leaves nothing behind for the next. The last one asked for is looked
  // at first: runs in one code page follow one another.
  static PageDecoder& DecoderOf(uint32_t codePage) {
    thread_local std::vector<std::unique_ptr<PageDecoder>> decoders;
    thread_local PageDecoder* last = nullptr;
    if (last && last->codePage() == codePage) return *last;
    PageDecoder* found = nullptr;
    for (const auto& decoder : decoders)
      if (decoder->codePage() == codePage) found = decoder.get();
    if (!found) {
      const char* charset = CharsetOfCodePage(codePage);
      decoders.push_back(std::make_unique<PageDecoder>(codePage, charset ? charset : "CP1252"));
      found = decoders.back().get();
    }
    if (!found->ok() && codePage != 1252) return DecoderOf(1252);
    return *(last = found);
  }

  static constexpr uint64_t kSlice = 65536;
  static constexpr uint64_t kShortRun = 64;  // bytes of the longest run whose text is kept
  const Bytes& word_;
  const Word6CodePages* pages_;
  uint32_t codePage_;
  StoryWriter& story_;
  WordTextWriter& out_;
  KeptText<PieceText> keptChunk_;            // room kept for the thread's next documents
  std::u16string& chunk_ = keptChunk_.text;  // a slice's text: kSlice characters at most
  std::string unitBytes_;
  bool codedUnits_ = false;
  Word6PieceChange change_;                 // of the piece in hand
  std::array<PageDecoder*, 4> decoders_{};  // the last ones asked for
  size_t nextDecoder_ = 0;                  // the one to give way next
  std::vector<RunText> runTexts_;           // by run, made when a run's text is first kept
  std::u16string runUnits_;                 // the kept texts
  uint64_t missing_ = 0, missingAt_ = 0;    // characters past the end of the stream, and where
};

// The main story through the piece table of the Clx at `fcClx` in `table`. Word 97 pieces
// (`unicode`) hold 8-bit or UTF-16 text as bit 30 of their fc says; older ones 8-bit text at fc.
// Characters of the main story that no piece holds are told to `lost`.
void ReadPieces(const Bytes& table, uint32_t fcClx, uint32_t lcbClx, uint32_t ccpText, bool unicode,
                PieceText& text, WordTextLost* lost) {
  if (!table.Has(fcClx, lcbClx)) table.Fail("piece table past the end", fcClx);
  const uint64_t clxEnd = uint64_t(fcClx) + lcbClx;
  uint64_t at = fcClx;
  while (at < clxEnd && table.b[at] == 0x01) at += 3 + uint64_t(table.U16(at + 1));
  if (at >= clxEnd || table.b[at] != 0x02) table.Fail("no piece table", std::min(at, clxEnd));
  const uint32_t lcb = table.U32(at + 1);
  const uint64_t plc = at + 5;
  if (lcb < 4 || plc + lcb > clxEnd) table.Fail("piece table past the end", at);
  const uint32_t pieces = (lcb - 4) / 12;
  const uint64_t pcds = plc + 4 * (uint64_t(pieces) + 1);
  // The pieces follow one another in character positions: a piece that goes back over positions
  // already read (pieces naming the same characters again) is passed over, so the text is at most
  // the document's declared length, which the main-text limit bounds. Once the sink needs no more
  // text, the pieces left are still gone through, reading none of their text, so that what lies
  // past the end of the stream or in no piece is told however early a keyword was found.
  uint32_t readTo = 0, unplaced = 0;
  const auto skip = [&](uint32_t to) {
    text.Unplaced(to - readTo);
    unplaced += to - readTo;
    readTo = to;
  };
  for (uint32_t i = 0; i < pieces; ++i) {
    const uint32_t pieceFrom = table.U32(plc + 4 * uint64_t(i));
    const uint32_t cpFrom = std::max(pieceFrom, readTo);
    const uint32_t cpTo = std::min(table.U32(plc + 4 * (uint64_t(i) + 1)), ccpText);
    if (cpFrom >= cpTo) continue;
    skip(cpFrom);
    readTo = cpTo;
    const uint32_t fcRaw = table.U32(pcds + 8 * uint64_t(i) + 2);
    const bool eightBit = !unicode || (fcRaw & 0x40000000) != 0;
    const uint64_t count = cpTo - cpFrom;
    const uint64_t skipped = uint64_t(cpFrom - pieceFrom) * (eightBit ? 1 : 2);
    text.SetPiece(table.U16(pcds + 8 * uint64_t(i) + 6));
    if (!unicode)
      text.Put8(uint64_t(fcRaw) + skipped, count);
    else if (eightBit)
      text.Put8((fcRaw & 0x3FFFFFFF) / 2 + skipped, count);
    else
      text.Put16((fcRaw & 0x3FFFFFFF) + skipped, count);
  }
  if (readTo < ccpText) skip(ccpText);
  if (lost && unplaced > 0)
    lost->push_back({table.Fault(std::to_string(unplaced) + " characters of the main text in no piece", at)});
}

// Word 6.0, Word 95 and (`word2`) Word 2.0: the FIB and the text in one stream.
void ReadOlderDocText(const Bytes& word, bool word2, const WordTextSink& sink, WordReadCounts& counts,
                      WordTextLost* lost) {
  const uint16_t flags = word.U16(0x0A);
  if (flags & 0x0100) throw WordTextError("Word document: encrypted");
  const bool complex = (flags & 0x0004) != 0;
  if (complex && word2) throw WordTextError("Word document: fast-saved Word 2.0 document");
  const uint32_t ccpText = word.U32(0x34);
  if (ccpText > kWordMainTextLimit) throw WordTextError("Word document: main text too large");
  // Word 2.0 ran on Windows only: its text is never in the Macintosh character set. Its
  // formatting is laid out otherwise: its text is taken in the code page of its language.
  const bool mac = !word2 && word.U16(0x14) == 256;
  const uint32_t codePage = mac ? 10000 : CodePageOfLanguage(word.U16(0x06));
  std::optional<Word6CodePages> pages;
  if (!word2 && !mac) pages.emplace(word.b);
  if (pages && lost)
    for (const std::string& why : pages->lost()) lost->push_back({why});
  // Deleted text is told run by run with the code pages (Word 2.0's revision marks are not read).
  const std::vector<Range> noDeletions;
  WordTextWriter out(sink);
  StoryWriter story(noDeletions, out, counts);
  PieceText text(word, codePage, story, out, pages ? &*pages : nullptr);
  // fExtChar (0x1000), as a later writer saves a Word 95 document: pieces as Word 97's, whose
  // 16-bit units hold code-page bytes.
  const bool extended = !word2 && (flags & 0x1000) != 0;
  if (extended) text.SetCodedUnits();
  if (complex)
    ReadPieces(word, word.U32(0x160), word.U32(0x164), ccpText, extended, text, lost);
  else
    text.Put8(word.U32(0x18), ccpText);
  story.Finish(lost);
  out.Flush();
  text.Finish(lost);
  if (pages) {
    counts.sprms += pages->sprmsRead();
    counts.runSearches += pages->runSearches();
  }
  // A Word 2.0 document's formatting follows its text up to cbMac (0x20), the end of what was
  // written: a file that ends before it was cut short there.
  if (word2 && lost && word.U32(0x20) > word.b.size())
    lost->push_back({word.Fault("formatting past the end", word.b.size())});
}

// Which file information block the WordDocument stream starts with: the Word 6.0 and Word 95
// layout (true) or Word 97's (false). Raises the reason for an identifier or version this reader
// does not know.
bool OlderFib(const Bytes& word) {
  const uint16_t ident = word.U16(0), nFib = word.U16(2);
  const bool older = nFib >= 101 && nFib <= 105;
  if (ident == 0xA5EC) return older;
  // 0xA699: a Word 95 document saved by a later version of Word.
  if (ident == 0xA5DC || ident == 0xA699) {
    if (older) return true;
    throw WordTextError("Word document: unknown version of the Word 6.0/95 file information block (nFib " +
                        std::to_string(nFib) + ")");
  }
  static const char kHex[] = "0123456789ABCDEF";
  const std::string hex{kHex[ident >> 12], kHex[(ident >> 8) & 15], kHex[(ident >> 4) & 15],
                        kHex[ident & 15]};
  throw WordTextError("Word document: unknown file information block (identifier 0x" + hex + ")");
}

// A stream's bytes, copied into a page buffer. Given back when the document has been read, the
// buffer serves the next document (filebytes.h keeps a few), so that a search over a folder of
// documents copies each one's streams into the same pages: in heap blocks, a mid-size document's
// streams grew the heap for each document and gave it back to the system after it, which cost
// several times the reading itself.
struct StreamCopy {
  PageBuffer buffer;
  size_t size = 0;
  std::span<const uint8_t> bytes() const { return buffer.bytes().first(size); }
};

StreamCopy CopyStream(const CfbStream& stream) {
  StreamCopy out;
  const auto size = size_t(stream.Size());  // bounded by the compound file's bytes
  out.buffer = PageBuffer(PageBuffer::ReusableSize(size), PageBuffer::Unzeroed{});
  out.size = stream.ReadAt(0, out.buffer.data(), size);
  return out;
}

// A stream the document needs that the root does not list, where its directory tree named an id
// out of range: the stream may have hung there, and the damage is the reason told.
void ThrowLeftOut(const CfbStorage& root) {
  if (const CfbError* leftOut = root.LeftOut()) throw *leftOut;
}

// What a text stream whose sector chain breaks (a loop, an id out of range) costs: it is read up to
// the fault, and the bytes past it are told, once, with the fault; what of the text lay there is
// told as past the end of the stream, and a structure the reading needs past it fails the document
// with the fault added. Empty for a whole stream.
std::string StreamCut(const CfbStream& stream) {
  const CfbError* fault = stream.Fault();
  if (!fault) return {};
  return EscapedUtf8(Utf16ToUtf8(stream.Name())) + " read up to the fault of its chain (" +
         std::to_string(stream.Size()) + " of " + std::to_string(stream.DeclaredSize()) +
         " bytes): " + fault->what();
}
void TellStreamCut(const Bytes& bytes, WordTextLost* lost) {
  if (!bytes.cut.empty() && lost) lost->push_back({"Word document: " + bytes.cut});
}

// The "WordDocument" stream of a binary document, up to the fault of its chain. A package saved
// with a password (a .docx, even under a .doc name) is a compound file too, of the two streams
// "EncryptionInfo" and "EncryptedPackage": it is told as what it is, and looked for first, since
// some writers add a placeholder "WordDocument" stream (all zeros) beside them.
CfbStream WordDocumentStream(const CfbStorage& root) {
  if (root.HasStream(u"EncryptionInfo") && root.HasStream(u"EncryptedPackage"))
    throw WordTextError("package: encrypted (EncryptionInfo, EncryptedPackage)");
  std::optional<CfbStream> stream = root.OpenStreamUpToFault(u"WordDocument");
  if (stream) return std::move(*stream);
  ThrowLeftOut(root);
  throw WordTextError("Word document: no WordDocument stream");
}

}  // namespace

void CheckDocFile(const CfbStorage& root) {
  const CfbStream wordStream = WordDocumentStream(root);
  uint8_t head[12] = {};
  const size_t got = wordStream.ReadAt(0, head, sizeof head);
  const Bytes word{std::span<const uint8_t>(head, got)};
  OlderFib(word);
  if (word.U16(0x0A) & 0x0100) throw WordTextError("Word document: encrypted");
}

void ReadDocText(const CfbStorage& root, const WordTextSink& sink, WordReadCounts* counts,
                 WordTextLost* lost) {
  WordReadCounts none;
  WordReadCounts& count = counts ? *counts : none;
  // The stream's handle (its sector list) goes once its bytes are copied.
  std::string wordCut;
  const StreamCopy wordBytes = [&] {
    const CfbStream stream = WordDocumentStream(root);
    wordCut = StreamCut(stream);
    return CopyStream(stream);
  }();
  const Bytes word{wordBytes.bytes(), "WordDocument", std::move(wordCut)};
  // The mini stream holds only the short streams (properties, embedded objects): damaged, it
  // costs them, not the text, unless the table stream is short and lies in it (that fails below).
  if (const CfbError* fault = root.MiniStreamFault(); fault && lost)
    lost->push_back({std::string("Word document: short streams (properties, embedded objects) not read: ") +
                     fault->what()});
  TellStreamCut(word, lost);
  // A link of the directory out of range costs what hung below it; the text streams were found
  // (through the tree, or by name among the entries read where the directory is cut: told too).
  const auto tellLeftOut = [&] {
    if (root.LeftOut() && lost) lost->push_back({"Word document: " + CfbLeftOutText(root)});
  };
  if (OlderFib(word)) {
    tellLeftOut();
    return ReadOlderDocText(word, false, sink, count, lost);
  }
  const uint16_t flags = word.U16(0x0A);
  if (flags & 0x0100) throw WordTextError("Word document: encrypted");
  uint64_t pos = 0x20;
  const uint16_t csw = word.U16(pos);
  pos += 2 + 2 * uint64_t(csw);
  const uint16_t cslw = word.U16(pos);
  const uint64_t rgLw = pos + 2;
  pos = rgLw + 4 * uint64_t(cslw);
  const uint16_t cbRgFcLcb = word.U16(pos);
  const uint64_t rgFcLcb = pos + 2;
  if (!word.cut.empty() && !word.Has(rgFcLcb, 8 * uint64_t(cbRgFcLcb)))
    word.Fail("file information block past the end", word.b.size());
  if (csw < 14 || cslw < 22 || cbRgFcLcb < 0x5D || !word.Has(rgFcLcb, 8 * uint64_t(cbRgFcLcb)))
    throw WordTextError("Word document: version before Word 97");
  const uint32_t ccpText = word.U32(rgLw + 12);

  auto tableStream = root.OpenStreamUpToFault((flags & 0x0200) ? u"1Table" : u"0Table");
  if (!tableStream) {
    ThrowLeftOut(root);
    throw WordTextError("Word document: no table stream");
  }
  tellLeftOut();
  const StreamCopy tableBytes = CopyStream(*tableStream);
  const Bytes table{tableBytes.bytes(), (flags & 0x0200) ? "1Table" : "0Table", StreamCut(*tableStream)};
  TellStreamCut(table, lost);

  // A document whose revisions name no author (SttbfRMark, pair 51, empty) holds no revision
  // marks: none can be lost.
  const bool revisions = word.U32(rgFcLcb + 51 * 8 + 4) != 0;
  const std::vector<Range> deleted = DeletedRanges(
      word, table, word.U32(rgFcLcb + 12 * 8), word.U32(rgFcLcb + 12 * 8 + 4), revisions ? lost : nullptr);
  if (ccpText > kWordMainTextLimit) throw WordTextError("Word document: main text too large");
  WordTextWriter out(sink);
  StoryWriter story(deleted, out, count);
  PieceText text(word, 1252, story, out);
  ReadPieces(table, word.U32(rgFcLcb + 33 * 8), word.U32(rgFcLcb + 33 * 8 + 4), ccpText, true, text, lost);
  story.Finish(lost);
  out.Flush();
  text.Finish(lost);
}

void ReadWord2Text(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost) {
  const Bytes word{std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                   nullptr};
  if (word.U16(0) != 0xA5DB) throw WordTextError("Word document: unknown file information block");
  WordReadCounts counts;
  ReadOlderDocText(word, true, sink, counts, lost);
}

std::u16string ReadDocText(const CfbStorage& root) {
  std::u16string text;
  ReadDocText(root, [&text](std::u16string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace kws
