/*
 * Writes an XML document to a TXLSStream as it goes, as UTF-8 text with each tag on its own line
 * ended by CR. SaveToStream must come first: it keeps only the stream's address, clears all state
 * and writes the declaration, and Put throws while no stream is set. Attributes collect in
 * attributes_ until the next BeginTag, SimpleTag or SimpleTextTag writes and clears them. BeginTag
 * pushes the tag name on stack_, and EndTag writes any pending text_, then closes the name on top
 * of the stack, so begin and end calls must nest.
 */
#include "xls/package/xpgwritexml.h"

#include <stdexcept>

#include "platform/textcodec.h"
#include "xls/package/xlsstream.h"

namespace xls {

namespace {
// Pending attributes or text beyond this many bytes are refused.
constexpr size_t kMaxPending = 32767;
}  // namespace

// Escapes the five XML special characters in UTF-16 and converts the result to UTF-8 once at the
// end.
std::string XpgEscape(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'"':
        s += u"&quot;";
        break;
      case u'&':
        s += u"&amp;";
        break;
      case u'\'':
        s += u"&apos;";
        break;
      case u'<':
        s += u"&lt;";
        break;
      case u'>':
        s += u"&gt;";
        break;
      default:
        s += c;
    }
  }
  return kws::Utf16ToUtf8(s);
}

void TXpgWriteXML::Put(std::string_view bytes) {
  if (!stream_) throw std::runtime_error("XML writer has no output");
  stream_->WriteBuffer(bytes.data(), bytes.size());
}

void TXpgWriteXML::CheckPending() const {
  if (attributes_.size() > kMaxPending || text_.size() > kMaxPending)
    throw std::runtime_error("Write XML buffer owerflow");
}

void TXpgWriteXML::SaveToStream(TXLSStream& stream) {
  stream_ = &stream;
  stack_.clear();
  attributes_.clear();
  text_.clear();
  Declaration();
}

void TXpgWriteXML::Declaration() { Put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r"); }

// The bytes are appended as given, so the caller supplies the quoting, the escaping and the blank
// that separates them from the next attribute.
void TXpgWriteXML::AddRawAttributes(std::string_view raw) {
  attributes_ += raw;
  CheckPending();
}

void TXpgWriteXML::AddAttribute(std::u16string_view name, std::u16string_view value) {
  attributes_ += kws::Utf16ToUtf8(name);
  attributes_ += "=\"";
  attributes_ += XpgEscape(value);
  // Each attribute ends with a blank so the next one can follow directly; the opening tag
  // therefore looks like <n a="1" >.
  attributes_ += "\" ";
  CheckPending();
}

void TXpgWriteXML::BeginTag(std::u16string_view name) {
  std::string n = kws::Utf16ToUtf8(name);
  if (attributes_.empty())
    Put("<" + n + ">\r");
  else
    Put("<" + n + " " + attributes_ + ">\r");
  attributes_.clear();
  stack_.push_back(std::move(n));
}

void TXpgWriteXML::EndTag() {
  if (!text_.empty()) {
    CheckPending();
    // The text is written after the CR that ended the opening tag, so it sits directly before the
    // closing tag.
    Put(XpgEscape(text_));
    text_.clear();
  }
  if (stack_.empty()) throw std::runtime_error("Empty stack");
  Put("</" + stack_.back() + ">\r");
  stack_.pop_back();
}

void TXpgWriteXML::SimpleTag(std::u16string_view name) {
  if (!text_.empty()) {
    // Pending text is moved out and cleared, so the element is written with it as content instead
    // of self-closing, and a later EndTag does not write it again.
    std::u16string t = std::move(text_);
    text_.clear();
    SimpleTextTag(name, t);
    return;
  }
  std::string n = kws::Utf16ToUtf8(name);
  if (attributes_.empty())
    Put("<" + n + "/>\r");
  else
    Put("<" + n + " " + attributes_ + "/>\r");
  attributes_.clear();
}

void TXpgWriteXML::SimpleTextTag(std::u16string_view name, std::u16string_view text) {
  std::string n = kws::Utf16ToUtf8(name);
  // The limit counts UTF-16 units before escaping; the whole element goes out in a single Put.
  if (text.size() > kMaxPending) throw std::runtime_error("Write XML buffer owerflow");
  std::string open = attributes_.empty() ? "<" + n + ">" : "<" + n + " " + attributes_ + ">";
  attributes_.clear();
  Put(open + XpgEscape(text) + "</" + n + ">\r");
}

}  // namespace xls
