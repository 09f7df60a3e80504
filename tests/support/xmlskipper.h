// Loading a document whole or in pieces, and a reader that skips chosen subtrees of a document as
// the generated readers do (their tags counted, not told), either through the tokenizer's events
// or through its scanner of skipped content (PassOver from every start tag inside a skipped
// subtree), and logs everything else: the tests and the XML fuzz target compare the two roads'
// logs, which must be the same.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "xls/base/xlsexception.h"
#include "xls/package/xpgreadxml.h"

namespace xls::test {

// Loads `xml` into `reader` whole (piece 0) or handed over in pieces of `piece` bytes, as a zip
// entry's inflated bytes arrive.
inline void LoadInPieces(TXpgReadXML& reader, std::string_view xml, size_t piece) {
  if (piece == 0) {
    reader.LoadFromBytes(xml);
    return;
  }
  size_t pos = 0;
  reader.LoadFromReader([&](char* buffer, size_t count) {
    const size_t n = std::min({count, piece, xml.size() - pos});
    std::memcpy(buffer, xml.data() + pos, n);
    pos += n;
    return n;
  });
}

class Skipper : public TXpgReadXML {
 public:
  // Which elements start a skipped subtree, by their local name as written.
  using Skips = bool (*)(std::string_view localName);
  static bool NamedSkip(std::string_view localName) { return localName == "skip"; }

  explicit Skipper(bool scan, Skips skips = NamedSkip) : skips_(skips) { ShortcutOn = scan; }
  // Everything told outside the skipped subtrees, with depth and namespace, and the comments
  // inside them (the scanner leaves comments to the tokenizer).
  std::string log;
  void BeginTag() override {
    if (open_) {
      ++open_;
      return;
    }
    log += "B" + std::string(RawQName()) + " d" + std::to_string(Depth()) + " n" +
           std::to_string(int(Namespace()));
    for (int i = 0; i < Attributes().Count(); ++i)
      log += " " + std::string(Attributes().RawName(i)) + "=" + std::string(Attributes().ValueBytes(i)) +
             "@" + std::to_string(int(Attributes().Ns(i)));
    if (HasText()) log += " '" + std::string(TextBytes()) + "'";
    log += "\n";
    if (skips_(RawLocalName())) open_ = 1;
  }
  void EndTag() override {
    if (open_ && --open_ > 0) return;
    log += "E" + std::string(RawQName()) + " d" + std::to_string(Depth()) + "\n";
  }
  void Comment() override { log += "C" + std::string(CommentText()) + "\n"; }

 protected:
  const char* Shortcut(const char* p, const char* end) override {
    return open_ ? PassOver(p, end, open_) : nullptr;
  }

 private:
  Skips skips_;
  int open_ = 0;
};

// The log of one reading of `xml`, whole (chunk 0) or handed over in pieces of `chunk` bytes, with
// the error that ended it and its place, and whether the document was cut.
inline std::string SkipOutcome(std::string_view xml, bool scan, size_t chunk,
                               Skipper::Skips skips = Skipper::NamedSkip) {
  Skipper s(scan, skips);
  try {
    LoadInPieces(s, xml, chunk);
  } catch (const XLSPlacedError& e) {
    s.log +=
        "! " + e.Message() + " at " + std::to_string(e.Place().Line) + ":" + std::to_string(e.Place().Column);
  }
  return s.log + (s.EndedEarly() ? "cut" : "");
}

}  // namespace xls::test
