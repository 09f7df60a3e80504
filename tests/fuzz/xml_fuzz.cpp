// Fuzz target over the XML tokenizer, on both of its roads. Every input must end in events or a
// clean exception, and
// - the events must not depend on how the input is cut into pieces (whole, or in pieces of 1 to 7
//   bytes, as a zip entry's inflated bytes arrive);
// - skipping subtrees through the scanner of skipped content (PassOver, from every start tag
//   inside a skipped subtree) must read as the tokenizer's own events do: the same events outside
//   the subtrees, namespaces, depths, errors and their places, whole and in pieces.
// A difference is a finding: it is printed and the process aborts. See README.md.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/support/xmlskipper.h"
#include "xls/package/xpgreadxml.h"

namespace {

struct Digest : xls::TXpgReadXML {
  uint64_t h = 1469598103934665603ull;
  void Mix(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  void BeginTag() override {
    Mix(RawQName());
    h += int(Namespace());
    for (int i = 0; i < Attributes().Count(); ++i) {
      Mix(Attributes().RawName(i));
      Mix(Attributes().ValueBytes(i));
      h += Attributes().GetValues(i).size();
    }
    if (HasText()) h += Text().size();
  }
  void EndTag() override { Mix(RawQName()); }
  void Comment() override { Mix(CommentText()); }
};

std::pair<uint64_t, std::string> Run(std::string_view in, size_t piece) {
  Digest d;
  std::string error;
  try {
    xls::test::LoadInPieces(d, in, piece);
  } catch (const std::exception& e) {
    error = e.what();
  }
  return {d.h, error};
}

// Skips an element named "skip" and every element whose local name starts with an odd byte (c,
// a, s, i, ... but not r, v, t, p), so that inputs grown from real parts skip often.
bool Skips(std::string_view localName) {
  return localName == "skip" || (!localName.empty() && (static_cast<unsigned char>(localName[0]) & 1));
}

[[noreturn]] void Differ(const char* what, const std::string& expected, const std::string& got) {
  std::fprintf(stderr, "xml_fuzz: %s\n--- tokenizer:\n%.4000s\n--- other:\n%.4000s\n", what, expected.c_str(),
               got.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t piece = 1 + size % 7;
  const auto whole = Run(in, 0), pieces = Run(in, piece);
  if (whole != pieces)
    Differ("events differ whole and in pieces", std::to_string(whole.first) + " " + whole.second,
           std::to_string(pieces.first) + " " + pieces.second);
  const std::string expected = xls::test::SkipOutcome(in, false, 0, Skips);
  const std::string scanned = xls::test::SkipOutcome(in, true, 0, Skips);
  if (scanned != expected) Differ("skipped subtrees passed over read otherwise", expected, scanned);
  const std::string scannedPieces = xls::test::SkipOutcome(in, true, piece, Skips);
  if (scannedPieces != expected)
    Differ("skipped subtrees passed over in pieces read otherwise", expected, scannedPieces);
  return 0;
}
