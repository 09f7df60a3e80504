/*
 * Builds an in-memory XML tree from the reader's tag callbacks and answers lookups on it. Load
 * clears everything, puts the fixed root on a stack and runs a parse. Each BeginTag charges the
 * node and text budgets, adds a child under the stack's top and pushes it, and EndTag pops it. A
 * node keeps its children in a vector with a gap, a run of emptied slots that Detach widens and
 * AddChild fills.
 */
#include "xls/package/xpgdom.h"

#include <algorithm>
#include <stdexcept>

#include "platform/textcodec.h"

namespace xls {

int32_t TXpgDOMAttribute::AsInteger() const {
  int32_t v = 0;
  return TryXmlStrToInt(Value, v) ? v : 0;
}

// Each UTF-16 unit is cut to its low byte before DecodeBase64 sees it; base64 text is ASCII, so
// only other characters are altered.
std::string TXpgDOMAttribute::AsBase64() const {
  std::string bytes;
  bytes.reserve(Value.size());
  for (char16_t c : Value) bytes += static_cast<char>(c & 0xFF);
  return DecodeBase64(bytes);
}

TXpgDOMAttribute& TXpgDOMAttributes::Add(std::u16string_view name, std::u16string_view value) {
  items_.push_back(std::make_unique<TXpgDOMAttribute>(std::u16string(name), std::u16string(value)));
  return *items_.back();
}

TXpgDOMAttribute& TXpgDOMAttributes::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

TXpgDOMAttribute* TXpgDOMAttributes::Find(std::u16string_view name) const {
  for (const auto& a : items_)
    if (a->Name == name) return a.get();
  return nullptr;
}

std::u16string TXpgDOMAttributes::FindValue(std::u16string_view name) const {
  TXpgDOMAttribute* a = Find(name);
  return a ? a->Value : std::u16string();
}

int32_t TXpgDOMAttributes::FindValueIntDef(std::u16string_view name, int32_t def) const {
  TXpgDOMAttribute* a = Find(name);
  // v is read only when TryXmlStrToInt succeeds; a missing or unparsable attribute gives def.
  int32_t v;
  return a && TryXmlStrToInt(a->Value, v) ? v : def;
}

int32_t TXpgDOMAttributes::FindValueHexDef(std::u16string_view name, int32_t def) const {
  TXpgDOMAttribute* a = Find(name);
  // The value is parsed with a '#' put before it, so "FF0000" goes in as "#FF0000".
  return a ? XmlHexStrToIntDef(u"#" + a->Value, def) : def;
}

TXpgDOMNode* TXpgDOMNode::AddChild(std::u16string_view qname) {
  std::unique_ptr<TXpgDOMNode> child = CreateChild();
  child->qname_ = qname;
  TXpgDOMNode* added = child.get();
  if (gapLen_ == 0) {
    childs_.push_back(std::move(child));
  } else {
    // Moving the gap behind the last child makes its first slot the next position: [A,_,_,B]
    // becomes [A,B,_,_], the new child fills slot 2, and one empty slot stays.
    MoveGap(static_cast<size_t>(Count()));
    childs_[gap_++] = std::move(child);
    --gapLen_;
  }
  return added;
}

TXpgDOMNode* TXpgDOMNode::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return childs_[Slot(static_cast<size_t>(index))].get();
}

void TXpgDOMNode::MoveGap(size_t index) {
  if (gapLen_ == 0) {
    gap_ = index;
    return;
  }
  // Children between the old and the new start of the gap cross it.
  if (index > gap_) {
    // When the gap moves right, the children after it shift left into its start: a gap at 1 of
    // length 2 in [A,_,_,B,C] moved to 3 gives [A,B,C,_,_].
    std::move(childs_.begin() + static_cast<ptrdiff_t>(gap_ + gapLen_),
              childs_.begin() + static_cast<ptrdiff_t>(index + gapLen_),
              childs_.begin() + static_cast<ptrdiff_t>(gap_));
  } else if (index < gap_) {
    // When the gap moves left, the children from index up to the gap shift right to end where it
    // ended, leaving the emptied slots at index.
    std::move_backward(childs_.begin() + static_cast<ptrdiff_t>(index),
                       childs_.begin() + static_cast<ptrdiff_t>(gap_),
                       childs_.begin() + static_cast<ptrdiff_t>(gap_ + gapLen_));
  }
  gap_ = index;
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::Detach(int index) {
  // This call is made only for its bounds check: a bad index raises out_of_range before any slot
  // changes.
  Items(index);
  const auto i = static_cast<size_t>(index);
  // The gap grows by the detached slot: at its end when the child follows the gap, else at
  // its start after moving the gap behind the child.
  if (gapLen_ > 0 && i + 1 == gap_) {
    std::unique_ptr<TXpgDOMNode> n = std::move(childs_[i]);
    --gap_;
    ++gapLen_;
    return n;
  }
  // After the move the child sits right after the gap. For example, detaching 1 from [A,B,C] gives
  // [A,_,C] with a gap at 1 of length 1.
  MoveGap(i);
  std::unique_ptr<TXpgDOMNode> n = std::move(childs_[gap_ + gapLen_]);
  ++gapLen_;
  if (gap_ + gapLen_ == childs_.size()) {  // a gap at the end is no gap
    childs_.resize(gap_);
    gapLen_ = 0;
  }
  return n;
}

TXpgDOMNode* TXpgDOMNode::Find(std::u16string_view path, bool required) const {
  const TXpgDOMNode* node = this;
  for (std::u16string_view rest = path;;) {
    const size_t slash = rest.find(u'/');
    const std::u16string_view head = rest.substr(0, slash);
    const TXpgDOMNode* found = nullptr;
    // Raw slots are scanned, gap included, and emptied ones are skipped. The first child of a name
    // wins, so for "a/b" only the first "a" is searched.
    for (const auto& c : node->childs_)
      if (c && c->qname_ == head) {
        found = c.get();
        break;
      }
    if (!found) break;
    if (slash == std::u16string_view::npos) return const_cast<TXpgDOMNode*>(found);
    node = found;
    rest.remove_prefix(slash + 1);
  }
  // The message names the path as the caller gave it.
  if (required)
    throw std::runtime_error("XML error: Can not find expected node \"" + kws::Utf16ToUtf8(path) + "\"");
  return nullptr;
}

int32_t TXpgDOMNode::AsInteger() const {
  int32_t v = 0;
  return TryXmlStrToInt(content_, v) ? v : 0;
}

double TXpgDOMNode::AsFloat() const {
  double v = 0;
  return TryXmlStrToFloat(content_, v) ? v : 0.0;
}

bool TXpgDOMNode::AsBoolean() const {
  bool v = false;
  return TryXmlStrToBool(content_, v) ? v : false;
}

TXpgDateTime TXpgDOMNode::AsDateTime() const {
  TXpgDateTime v = 0;
  TryXmlStrToDateTime(content_, v);
  return v;
}

// The root is a synthetic node: the document's top element becomes its child, so paths given to
// Find start at that element's name.
TXpgSimpleDOM::TXpgSimpleDOM() : root_(std::make_unique<TXpgDOMNode>(nullptr)) {
  root_->SetQName(u"__ROOT__");
}

// Resets the base parser, the stack, the tree under the root and both budget counters, so each
// load is charged from zero.
void TXpgSimpleDOM::Clear() {
  TXpgReadXML::Clear();
  stack_.clear();
  root_->Clear();
  nodes_ = 0;
  bytes_ = 0;
}

template <class F>
int64_t TXpgSimpleDOM::Load(F&& parse) {
  Clear();
  stack_.push_back(root_.get());
  int64_t n = 0;
  try {
    n = parse();
  } catch (...) {
    // Nothing of a document that failed stays behind, whatever it cost.
    stack_.clear();
    root_->Clear();
    nodes_ = 0;
    bytes_ = 0;
    throw;
  }
  stack_.clear();
  return n;
}

int64_t TXpgSimpleDOM::LoadFromStream(TXLSStream& stream) {
  return Load([&] { return TXpgReadXML::LoadFromStream(stream); });
}

int64_t TXpgSimpleDOM::LoadFromStreamHtml(TXLSStream& stream) {
  return Load([&] { return TXpgReadXML::LoadFromStreamHtml(stream); });
}

int64_t TXpgSimpleDOM::LoadFromUtf8(std::string_view bytes) {
  return Load([&] { return LoadFromBytes(bytes); });
}

void TXpgSimpleDOM::LoadFromString(std::u16string_view text) {
  std::string bytes = kws::Utf16ToUtf8(text);
  LoadFromUtf8(bytes);
}

size_t TXpgSimpleDOM::LoadFromBuffer(std::string_view bytes, size_t maxSize) {
  size_t n = 0;
  size_t limit = std::min(maxSize, bytes.size());
  // Takes the longest prefix of printable ASCII, LF and CR within maxSize; any other byte, tab or
  // NUL included, ends it. For example, "<a/>\0x" loads "<a/>" and returns 4.
  while (n < limit) {
    unsigned char c = static_cast<unsigned char>(bytes[n]);
    if (!(c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E))) break;
    ++n;
  }
  LoadFromUtf8(bytes.substr(0, n));
  return n;
}

void TXpgSimpleDOM::BeginTag() {
  // Each tag counts itself and its attributes: a tag with three attributes adds 4 toward MaxNodes.
  nodes_ += 1 + Attributes().Count();
  if (nodes_ > MaxNodes)
    throw std::runtime_error("XML error: more than " + std::to_string(MaxNodes) + " nodes");
  std::u16string_view text;
  if (HasText()) {
    text = Text();
    // Trimming drops every unit up to space, control characters included, so text of whitespace
    // only becomes empty and is not stored.
    if (!PreserveSpaces) {
      while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
      while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    }
  }
  const TXpgXMLAttributeList& a = Attributes();
  std::u16string qname = QName();
  std::vector<std::u16string> names(size_t(a.Count())), values(size_t(a.Count()));
  // Units are UTF-16 code units, charged at 2 bytes each: a tag row with text 12 and no attributes
  // adds 10. Attribute values count after normalization.
  int64_t units = int64_t(qname.size() + text.size());
  for (size_t i = 0; i < names.size(); ++i) {
    names[i] = a.GetAttributes(int(i));
    values[i] = a.GetValues(int(i));
    XmlNormalizeWhitespace(values[i]);
    units += int64_t(names[i].size() + values[i].size());
  }
  // Counted before anything is kept: a text of megabytes over the budget is never copied.
  bytes_ += 2 * units;
  if (bytes_ > MaxBytes)
    throw std::runtime_error("XML error: more than " + std::to_string(MaxBytes) + " bytes of text");
  TXpgDOMNode* parent = stack_.empty() ? root_.get() : stack_.back();
  TXpgDOMNode* node = parent->AddChild(qname);
  if (!text.empty()) node->SetContent(text);
  for (size_t i = 0; i < names.size(); ++i) node->AddAttribute(names[i], values[i]);
  stack_.push_back(node);
}

void TXpgSimpleDOM::EndTag() {
  // The root stays at the bottom: stray end tags are ignored.
  if (stack_.size() > 1) stack_.pop_back();
}

}  // namespace xls
