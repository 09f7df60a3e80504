// The recovering end-tag rule of the tokenizer (TXpgReadXML::RecoverEndTags, xpgreadxml.h): what an
// end tag that does not name the element open last does in a recovering reading, the check of the
// stream's bytes at the first fault, the bound of the faults' work, and the words that tell what a
// load stepped over. The tokenizer's loop (xpgreadxml.cpp) calls into it off its hot path.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xls/base/xlsexception.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xpgreadwork.h"
#include "xls/package/xpgreadxml.h"

namespace xls {

void TXpgReadXML::FaultWorkSpent(std::string_view qname) const {
  throw std::runtime_error(EndTagMismatchText(qname) +
                           ": the limit of the work on the faults stepped over (" +
                           std::to_string(kXpgMaxFaultNames) +
                           " names compared in the elements open) is reached, the reading ends here");
}

// Off the hot path: a start tag after the end tag of the document element, which was left open.
[[gnu::cold, gnu::noinline]] void TXpgReadXML::RootEndPassedOver() {
  rootPending_ = false;
  noShortcut_ = html_ || pendingOpen_ > 0;
  constexpr const char* kContentAfterRoot =
      "Syntax error in XML: content after the end tag of the document element";
  // In damaged bytes nothing is stepped over: the reading ends here, at the first content past the
  // document element's end, none of which is read.
  if (!BytesSound()) throw std::runtime_error(kContentAfterRoot);
  if (stepped_.first.empty()) {
    stepped_.first = kContentAfterRoot;
    stepped_.place = PlaceOf(tokenStart_);
  }
  ++stepped_.root;
  rootPassed_ = true;
}

bool TXpgReadXML::BytesSound() {
  if (sound_ == Sound::Unasked) sound_ = !stream_ || stream_->SoundToEnd() ? Sound::Yes : Sound::No;
  return sound_ == Sound::Yes;
}

// Off the hot path: what the tokenizer reads leniently, a fault in damaged bytes. Asked of a
// recovering reading only, as its first fault asks: the stream of one that is not recovering may
// not tell (an entry's own stream answers false), and its reader ends at any fault anyway.
[[gnu::cold, gnu::noinline]] void TXpgReadXML::LenientInDamage(std::string_view what) {
  if (recover_ && !BytesSound()) throw std::runtime_error("Syntax error in XML: " + std::string(what));
}

[[gnu::cold, gnu::noinline]] void TXpgReadXML::OddStart() { LenientHere("\"<\" without a name"); }

// Off the hot path: kept out of the loops that call it, so that they inline as before.
[[gnu::cold, gnu::noinline]] TXpgReadXML::EndFault TXpgReadXML::EndTagFault(std::string_view qname) {
  if (html_) {
    if (open_.empty()) return EndFault::Event;
    return EndFault::Close;  // the HTML variant closes the element open last whatever the name
  }
  if (!recover_ || !BytesSound()) EndTagMismatch(qname);
  if (stepped_.first.empty()) {
    stepped_.first = EndTagMismatchText(qname);
    stepped_.place = PlaceOf(tokenStart_);
  }
  // The element named, looked for from the innermost outwards; the names compared beyond the
  // first kXpgFreeNamesPerFault are counted against the bound of the faults' work.
  size_t named = open_.size();
  int64_t& left = sharedNamesLeft_ ? *sharedNamesLeft_ : ownNamesLeft_;
  size_t compared = 0;
  struct TCounted {
    TXpgReadWork* work;
    const size_t& compared;
    ~TCounted() {
      if (work) work->FaultNamesCompared += compared;
    }
  } counted{work_, compared};
  for (size_t i = open_.size(); i-- > 1; ++compared) {
    if (compared >= size_t(kXpgFreeNamesPerFault) && left-- <= 0) {
      left = 0;
      FaultWorkSpent(qname);
    }
    if (Names(open_[i - 1], qname)) {
      named = i - 1;
      ++compared;
      break;
    }
  }
  if (named == open_.size()) {
    if (!open_.empty() && OneByteApart(open_.back(), qname)) {
      ++stepped_.misnamed;
      CloseOpenLast();
      return EndFault::Skip;
    }
    ++stepped_.passed;
    pendingOpen_ = open_.size();
    noShortcut_ = pendingOpen_ > 0 || rootPending_;
    PassedOverEndEvent(qname);
    return EndFault::Skip;
  }
  if (named == 0) {
    // The document element's end with elements open inside it: passed over, the reading goes on
    // inside it (its end tag at the end of the part closes what is open then).
    ++stepped_.root;
    rootPassed_ = true;
    return EndFault::Skip;
  }
  ++stepped_.closing;
  stepped_.closed += int64_t(open_.size() - named - 1);
  while (open_.size() > named + 1) {
    CloseOpenLast();
    if (aborted_) return EndFault::Skip;
  }
  return EndFault::Close;
}

bool TXpgReadXML::OneByteApart(const OpenName& open, std::string_view qname) {
  if (open.size > kOpenNameHead || qname.size() > kOpenNameHead) return false;
  const std::string_view name(open.head, open.size);
  const std::string_view& shorter = name.size() <= qname.size() ? name : qname;
  const std::string_view& longer = name.size() <= qname.size() ? qname : name;
  // Local names of a byte or two are too alike to tell a misnamed one from a stray ("</v>" where
  // a cell "c" is open).
  const auto local = [](std::string_view n) { return n.size() - (n.rfind(':') + 1); };
  if (longer.size() - shorter.size() > 1 || local(shorter) < 3) return false;
  size_t head = 0;
  while (head < shorter.size() && shorter[head] == longer[head]) ++head;
  // past the first byte that differs, the rest equal: one byte changed, or one added
  const size_t skip = longer.size() == shorter.size() ? 1 : 0;
  return shorter.substr(std::min(head + skip, shorter.size())) == longer.substr(head + 1);
}

std::string TXpgReadXML::SteppedOverText() const {
  const int64_t n = SteppedOver();
  if (n == 0) return {};
  const auto count = [](int64_t k, const char* one, const char* many) {
    return std::to_string(k) + " " + (k == 1 ? one : many);
  };
  std::string text = "read past " + count(n, "fault", "faults") + " of its XML:";
  const char* sep = " ";
  if (stepped_.passed) {
    text += sep + count(stepped_.passed, "end tag", "end tags") + " naming no element open passed over";
    sep = ", ";
  }
  if (stepped_.misnamed) {
    text += sep + count(stepped_.misnamed, "end tag", "end tags") +
            " taken for the misnamed end of the element open";
    sep = ", ";
  }
  if (stepped_.closing) {
    text += sep + count(stepped_.closing, "end tag", "end tags") + " naming an element further up, closing " +
            count(stepped_.closed, "element", "elements") + " left open inside it";
    sep = ", ";
  }
  if (stepped_.root)
    text += sep + count(stepped_.root, "end tag", "end tags") +
            " of the document element before more of its content passed over, the reading going on inside it";
  return text + " (the first: " + XLSPlacedError(stepped_.first, stepped_.place).what() + ")";
}

}  // namespace xls
