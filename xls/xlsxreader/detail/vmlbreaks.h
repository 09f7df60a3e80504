// A VML drawing's bytes with HTML's line break read as the element it is.
//
// Excel writes the caption of a form control in its VML drawing as HTML inside the XML
// (`<font face="Calibri"><b>Multi<br>Line</b></font>`): `<br>` is never closed, and Excel reads
// its own parts so. Read as XML, each such tag would stay open to the end of the part, and the
// part would fail. This stream hands on the part's bytes with every start tag `<br ...>` that is
// not closed by its own "/>" closed right before the next tag (`<br>Line</br></b>`), so that the
// text after the break, the caption's next line, is the break's own text; an end tag `</br>` with
// no break open is dropped. All other bytes pass unchanged. Letter case is ignored in the name,
// as HTML ignores it, and the end tag written repeats the name as the file wrote it. A tag name is
// `br` only when a blank, "/" or ">" follows it (`<bring>` passes). A `<br` whose tag runs for
// more than kMaxTag bytes without its ">", or meets a "<" before it (which XML allows nowhere in a
// tag, not even in a quoted value), passes as it is. Comments and CDATA sections pass whole,
// however long, a "<br>" in them untouched. A break open at the part's end is closed there.
//
// Cost: each byte is looked at a bounded number of times (a "<br" looks on only to the next "<",
// a section's end is looked for from where the last look stopped), and the stream holds one read
// of the part and at most kMaxTag bytes more, whatever the part holds.
//
// Design choices: the text after a break becomes the break's text, not an empty element's tail,
// because the small DOM keeps an element's leading text only (text after an empty element would
// be lost). A filter in front of the XML reader rather than a mode of the reader keeps HTML's
// rule with the one part that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xls/package/xlsstream.h"

namespace xls::detail {

// The filter's work, for a caller that counts it (tests bound it with it): the bytes looked at for
// tags and the ends of sections, and the most bytes of the part held undecided at once.
struct TVmlBreaksWork {
  uint64_t BytesLooked = 0;
  uint64_t MostHeld = 0;
};

class TVmlBreaksStream : public TXLSStream {
 public:
  static constexpr size_t kMaxTag = 4096;
  // The filter's work is added to `work` when one is given (once per read of the part).
  explicit TVmlBreaksStream(TXLSStream& part, TVmlBreaksWork* work = nullptr) : FPart(part), FWork(work) {
    SetPartName(part.PartName());
  }
  size_t Read(void* buffer, size_t count) override;
  // Only the position can be asked for (Seek(0, soCurrent)); any other seek raises.
  int64_t Seek(int64_t offset, TXLSSeekOrigin origin) override;
  // The bytes handed on so far: the part's size is not known before its end.
  int64_t Size() override { return FHanded; }
  bool SoundToEnd() override { return FPart.SoundToEnd(); }

 private:
  // Reads on from the part and rewrites what can be decided into FOut; false at the end.
  bool Fill();
  TXLSStream& FPart;
  TVmlBreaksWork* FWork;  // where the caller counts the work, if anywhere
  std::string FIn;        // bytes read from the part and not decided yet
  std::string FOut;       // bytes decided and not handed on yet, from FAt
  std::string FOpen;      // the name of the break left open, as written; empty when none is
  size_t FAt = 0;
  std::string_view FClose;  // the end of the comment or CDATA section FIn is in; empty when none
  size_t FNeed = 0;         // FIn is decided further once it holds this many bytes
  int64_t FHanded = 0;
  bool FEnded = false;  // the part has no more bytes
};

}  // namespace xls::detail
