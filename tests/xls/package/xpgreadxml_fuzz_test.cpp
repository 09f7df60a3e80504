// Bounded random-mutation fuzz run over the tokenizer, the small DOM and the generated
// relationship and content-type documents. Every input must end in a result or a clean
// exception (no crash, hang or sanitizer report), and the tokenizer must deliver the same events
// whether it gets the input whole or in small pieces.
// A fixed count from a fixed seed; KWS_FUZZ_INPUTS and KWS_FUZZ_SEED lengthen a manual run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/mutator.h"
#include "tests/support/xmlskipper.h"
#include "xls/package/xpgdom.h"
#include "xls/package/xpgparsecontenttype.h"
#include "xls/package/xpgparseopc.h"
#include "xls/package/xpgreadxml.h"

namespace xls {
namespace {

// Folds every event and everything a reader can ask for into one hash.
class Digest : public TXpgReadXML {
 public:
  // The hash state starts at the FNV-1a 64-bit offset basis, and each byte is folded in with the
  // FNV prime, so any change in the events or their order changes the final value.
  uint64_t h = 1469598103934665603ull;
  void Mix(std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    // A 0xFF byte closes each string, so that "ab" then "c" and "a" then "bc" leave different
    // states.
    h = (h ^ 0xFF) * 1099511628211ull;
  }
  void BeginTag() override {
    Mix("B");
    Mix(RawQName());
    // The namespace enumerator goes in as a single byte.
    Mix(std::string(1, char(Namespace())));
    for (int i = 0; i < Attributes().Count(); ++i) {
      Mix(Attributes().RawName(i));
      Mix(Attributes().ValueBytes(i));
      // The decoded value's UTF-16 length and the attribute namespace are added rather than mixed.
      // This still asks for the decoded value without hashing it.
      h += Attributes().GetValues(i).size() + int(Attributes().Ns(i));
    }
    // Text is only asked for when the tag has some, so the empty and absent cases stay distinct.
    if (HasText()) {
      Mix(TextBytes());
      h += Text().size();
    }
  }
  void EndTag() override {
    Mix("E");
    Mix(RawQName());
  }
  void Comment() override { Mix(CommentText()); }
};

// Equality compares both the hash and the message, so the two runs must agree on their events and
// on how they ended.
struct Outcome {
  uint64_t hash = 0;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome Whole(const std::string& in) {
  Digest d;
  Outcome o;
  try {
    d.LoadFromBytes(in);
  } catch (const std::exception& e) {
    o.error = e.what();
  }
  // The hash is taken even after an exception, so events fired before a failure still count in the
  // comparison.
  o.hash = d.h;
  return o;
}

Outcome Pieces(const std::string& in, size_t piece) {
  Digest d;
  Outcome o;
  try {
    // The input is handed over `piece` bytes at a time, so tokens get cut at the piece boundaries.
    test::LoadInPieces(d, in, piece);
  } catch (const std::exception& e) {
    o.error = e.what();
  }
  o.hash = d.h;
  return o;
}

const std::vector<std::string> kCorpus = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>SUM(A1)</f><v>1.5</v></c></row>"
    "</sheetData><hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\"/></hyperlinks></worksheet>",
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://x/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"t\" Target=\"http://a?b&amp;c\" "
    "TargetMode=\"External\"/></Relationships>",
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
    "Extension=\"xml\" "
    "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" ContentType=\"a\"/></Types>",
    "<t xml:space=\"preserve\">a &amp;lt; &#65;&#x1F600; <![CDATA[<x>]]><!-- c --><?p q?>b</t>",
    "<!DOCTYPE a [<!ENTITY e \"x>\">]><a x = '1' y=\"2/>\"><b/><c>t</c></a>",
    "<p:a xmlns:p=\"urn:p\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
    "<mc:AlternateContent><mc:Choice Requires=\"p\"><p:b/></mc:Choice><mc:Fallback><p:c/></mc:Fallback>"
    "</mc:AlternateContent></p:a>",
};

TEST(TXpgReadXML_Fuzz, MutatedInputsEndCleanlyAndChunkingChangesNothing) {
  auto budget = kws::test::FuzzBudget::FromEnvironment(2500, 0x786d6c);
  uint64_t mismatches = 0;
  uint64_t n = kws::test::RunFuzz(budget, kCorpus, [&](const std::string& in) {
    Outcome whole = Whole(in);
    // The piece size depends on the input's length and runs from 1 to 13 bytes. For example, a
    // 40-byte input is fed as 1 + 40 % 13 = 2 bytes at a time.
    size_t piece = 1 + (in.size() % 13);
    const Outcome chunked = Pieces(in, piece);
    if (!(chunked == whole)) {
      // Only the first three mismatches are printed to keep the output bounded. The count keeps
      // going and is checked after the run.
      if (++mismatches <= 3)
        ADD_FAILURE() << "chunked differs from whole for input: " << in << "\nwhole: " << whole.error
                      << "\nchunked: " << chunked.error;
    }
    // The DOM, relationship and content-type loaders are checked only for ending without a crash.
    // Their results and any exceptions are discarded.
    try {
      TXpgSimpleDOM dom;
      dom.LoadFromUtf8(in);
    } catch (const std::exception&) {
    }
    try {
      xpgopc::TXPGDocOPC rels;
      rels.LoadFromBytes(in);
    } catch (const std::exception&) {
    }
    try {
      xpgct::TXPGDocContentType ct;
      ct.LoadFromBytes(in);
    } catch (const std::exception&) {
    }
  });
  EXPECT_EQ(mismatches, 0u);
  // A count above zero shows the callback ran at least once.
  EXPECT_GT(n, 0u);
  RecordProperty("inputs", std::to_string(n));
  std::printf("tokenizer fuzz: %llu inputs\n", static_cast<unsigned long long>(n));
}

}  // namespace
}  // namespace xls
