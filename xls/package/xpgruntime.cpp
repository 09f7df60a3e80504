/*
 * Packs the document element's attributes into one byte string and widens them only when asked
 * for, and drives the generated element tree over the tokenizer's start and end tags. Dispatch and
 * EndDispatched keep a stack of frames holding the element to return to. Each frame is an ordinary
 * element, an mc:AlternateContent or mc:Fallback level, or a Reopened mark under an element read
 * again after its end. Unknown children are reported and skipped by depth. The remaining helpers
 * turn attribute text into enumeration indexes, integers, ARGB values, doubles and Booleans,
 * giving 0 or a fallback where the text does not convert.
 */
#include "xls/package/xpgruntime.h"

#include <cstring>

#include "platform/textcodec.h"
#include "xls/base/xlsexception.h"
#include "xls/package/xpgvalues.h"

namespace xls {

namespace {

// Each piece is its size as 4 bytes in host order, then its bytes. For example, "ab" appends the 4
// bytes of the number 2 and then "ab".
void AppendPiece(std::string& raw, std::string_view piece) {
  const auto size = static_cast<uint32_t>(piece.size());
  raw.append(reinterpret_cast<const char*>(&size), sizeof size);
  raw.append(piece);
}

// Expects raw to start with a whole piece as AppendPiece wrote it. The memcpy reads the size
// without assuming alignment, and the piece is then removed from the front of raw.
std::string_view TakePiece(std::string_view& raw) {
  uint32_t size;
  std::memcpy(&size, raw.data(), sizeof size);
  const std::string_view piece = raw.substr(sizeof size, size);
  raw.remove_prefix(sizeof size + size);
  return piece;
}

}  // namespace

// Name and value are appended in turn, so Texts can take them back two pieces at a time.
void TXpgRootAttributes::Keep(const TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    AppendPiece(raw_, attributes.RawName(i));
    AppendPiece(raw_, attributes.ValueBytes(i));
  }
}

// The texts TXpgXMLAttributeList::AsXmlText2 gives, each part widened on its own.
TStringXpgList& TXpgRootAttributes::Texts() {
  // The name is widened on its own and the value is decoded on its own. raw_ is cleared
  // afterwards, so a second call widens only attributes kept since the first and appends them
  // after the earlier texts.
  std::string_view raw = raw_;
  std::u16string text, value;
  while (!raw.empty()) {
    text = kws::Utf8ToUtf16(TakePiece(raw));
    XpgAssignUtf8(value, TakePiece(raw));
    text += u"=\"";
    text += value;
    text += u'"';
    texts_.Add(text);
  }
  raw_.clear();
  return texts_;
}

// With this default every child is unknown: Dispatch reports it and skips its subtree.
TXPGBase* TXPGBase::HandleElement(TXPGReader& reader) {
  (void)reader;
  return nullptr;
}

// Without an owner document nothing is reported.
void TXPGBase::ReportAttribute(const TXpgXMLAttributeList& attributes, int index) const {
  if (FOwner) FOwner->Errors().Error(TXpgErrorMsg::xemUnknownAttribute, attributes.GetAttributes(index), 0);
}

void TXPGBase::ReportElement(const TXpgReadXML& reader) const {
  if (FOwner) FOwner->Errors().Error(TXpgErrorMsg::xemUnknownElement, reader.QName(), 0);
}

void XpgListIndexError(int index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

TXPGReader::TXPGReader(TXpgPErrors& errors, TXPGBase& root, TXpgUnitPolicy policy)
    : errors_(errors), root_(root), current_(&root), policy_(policy) {
  // Set before any tag is read; this reader's error sink drops repeated reports.
  errors_.NoDuplicates = true;
  // The tokenizer offers runs of tokens only when one of the two policies can use them.
  ShortcutOn = policy_.ContentReading || policy_.PassOverSkipped;
  XpgTakeSpare(stack_);
}

TXPGReader::~TXPGReader() { XpgGiveSpare(stack_, 256); }

void TXPGReader::Reset() {
  current_ = &root_;
  stack_.clear();
  skipDepth_ = 0;
  skipToEnd_ = false;
  content_ = nullptr;
  contentBase_ = 0;
  route_ = afterSkip_ = Route::Dispatch;
  lastClosed_ = lastClosedParent_ = nullptr;
}

void TXPGBase::ContentBegin(TXPGReader& reader) { reader.BeginGeneric(this); }

bool TXPGBase::ContentEnd(TXPGReader& reader) {
  (void)reader;
  return false;
}

const char* TXPGBase::ContentShortcut(TXPGReader& reader, const char* p, const char* end) {
  (void)reader;
  (void)p;
  (void)end;
  return nullptr;
}

void TXPGReader::Dispatch() {
  const bool mc = Namespace() == TXpgNs::MarkupCompatibility;
  // An AlternateContent level keeps the current element, so Fallback content is read into the
  // element that holds it.
  if (mc && RawLocalName() == "AlternateContent") {
    stack_.push_back({current_, Kind::AlternateContent});
    return;
  }
  if (!stack_.empty() && stack_.back().kind == Kind::AlternateContent) {
    if (mc && RawLocalName() == "Fallback")
      stack_.push_back({current_, Kind::Fallback});
    else
      skipDepth_ = 1;  // mc:Choice and anything else
    return;
  }
  TXPGBase* next = current_->HandleElement(*this);
  if (next == nullptr) {
    // Reopening is tried only when the element ended last was a child of the current element.
    if (Recovering() && lastClosed_ && lastClosedParent_ == current_ && Reopen()) return;
    // A document element the document does not know (its name or namespace damaged) reads as
    // nothing, and an element of the workbook's own namespace that its parent does not know (its
    // name damaged: "<d>" for "<c>") drops its content: faults in damaged bytes. (Elements of
    // other namespaces are extensions, read past as ever.)
    if (stack_.empty())
      LenientHere("the document element \"" + std::string(RawQName().substr(0, 64)) +
                  "\" is not one the part's reader knows");
    else if (Namespace() == TXpgNs::SpreadsheetML || Namespace() == TXpgNs::Unbound)
      LenientHere("element \"" + std::string(RawQName().substr(0, 64)) + "\" is not one its parent holds");
    errors_.Error(TXpgErrorMsg::xemUnknownElement, QName(), 0);
    // A depth of 1 means the end tag of this same element ends the skip.
    skipDepth_ = 1;
    return;
  }
  if (next == SkipSilently()) {
    skipDepth_ = 1;
    return;
  }
  stack_.push_back({current_, Kind::Element});
  // An element that returns itself keeps its flags; a new child is marked read.
  if (next != current_) next->SetAssigneds(xaRead);
  current_ = next;
  if (policy_.AssignAttributesAlways || Attributes().Count() > 0) current_->AssignAttributes(Attributes());
}

void TXPGReader::EndDispatched() {
  if (stack_.empty()) XpgListIndexError(-1);  // more end tags than start tags
  Frame f = stack_.back();
  stack_.pop_back();
  TXPGBase* const ended = current_;
  current_ = f.element;
  // AlternateContent and Fallback frames only restore the current element, with no child-end
  // event.
  if (f.kind == Kind::Element) {
    // (asked before the parent's event, which may free the child)
    lastClosed_ = ended && ended->TakesLateChildren() ? ended : nullptr;
    lastClosedParent_ = current_;
    current_->HandleChildEnd();
    if (current_->TakeSkipRest()) SkipRest();
    // When the child read into a reopened element ends, that element ends again and the reading
    // returns to its parent.
    if (!stack_.empty() && stack_.back().kind == Kind::Reopened) {
      // The child read into an element after its end has ended: that element ends again.
      lastClosed_ = current_;
      if (content_ == current_) content_ = nullptr;
      current_ = stack_.back().element;
      lastClosedParent_ = current_;
      stack_.pop_back();
    }
  }
}

bool TXPGReader::Reopen() {
  TXPGBase* const parent = current_;
  // Saved because the child's HandleElement may call TakeContent; a refusal must leave the reader
  // as it was.
  TXPGBase* const contentBefore = content_;
  const size_t baseBefore = contentBase_;
  stack_.push_back({parent, Kind::Reopened});
  current_ = lastClosed_;
  TXPGBase* next = current_->HandleElement(*this);
  if (next == nullptr || next == SkipSilently()) {
    stack_.pop_back();
    current_ = parent;
    content_ = contentBefore;
    contentBase_ = baseBefore;
    return false;
  }
  stack_.push_back({current_, Kind::Element});
  if (next != current_) next->SetAssigneds(xaRead);
  current_ = next;
  if (policy_.AssignAttributesAlways || Attributes().Count() > 0) current_->AssignAttributes(Attributes());
  return true;
}

// ASCII letters compare without regard to case, and sizes must match first. For example, "TRUE"
// matches "true", but "tru" matches nothing and gives -1.
int XpgEnumIndex(std::string_view value, std::span<const std::string_view> names) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view n = names[i];
    if (n.size() != value.size()) continue;
    size_t k = 0;
    while (k < n.size() && lower(n[k]) == lower(value[k])) ++k;
    if (k == n.size()) return static_cast<int>(i);
  }
  return -1;
}

void XpgEnumNotFound(std::string_view prefix, std::string_view value) {
  throw XLSRWException("Can not find enum \"" + std::string(prefix) + std::string(value) + "\"");
}

int32_t XpgToInt(std::string_view text) {
  int32_t v = 0;
  // Unconvertible text gives 0, the same result as "0".
  return TryXmlStrToInt(text, v) ? v : 0;
}

int32_t XpgToArgb(std::string_view text) {
  // The digits are converted with "$" put in front, so "FF00FF00" is converted as "$FF00FF00"; a
  // failure gives 0.
  std::string s = "$" + std::string(text);
  int32_t v = 0;
  return TryXmlStrToInt(std::string_view(s), v) ? v : 0;
}

double XpgToDouble(std::string_view text) { return XmlStrToFloat(text); }

uint8_t XpgToBool(std::string_view text, uint8_t fallback) {
  auto is = [&](std::string_view w) {
    // Each word is a one-name list for XpgEnumIndex, so "True" and "T" give 1, while "yes" gives
    // the fallback.
    return XpgEnumIndex(text, std::span<const std::string_view>(&w, 1)) == 0;
  };
  if (is("true") || is("1") || is("t")) return 1;
  if (is("false") || is("0") || is("f")) return 0;
  return fallback;
}

}  // namespace xls
