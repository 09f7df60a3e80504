#include "xls/package/xpgreadxml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/crowdedkeys.h"
#include "tests/support/xmlskipper.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/package/detail/xpgprefixprobe.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszip.h"
#include "xls/package/xpgreadwork.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace xls {
namespace {

// Marks bytes that a test's code under test must not read (AddressSanitizer reports a read of
// them); nothing without the sanitizer.
void Poison(const char* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
void Unpoison(const char* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// Records every event as text: B<qname>{attr=value,...}'text' for a start tag, E<qname> for an
// end tag, C'comment', D<name>; the namespace of an element is given when it is not None.
class Recorder : public TXpgReadXML {
 public:
  std::string log;
  void BeginTag() override {
    log += "B" + std::string(RawQName());
    if (Namespace() != TXpgNs::None) log += "@" + std::to_string(int(Namespace()));
    if (Attributes().Count()) {
      log += "{";
      for (int i = 0; i < Attributes().Count(); ++i) {
        if (i) log += ",";
        log += std::string(Attributes().RawName(i)) + "=" + kws::Utf16ToUtf8(Attributes().GetValues(i));
      }
      log += "}";
    }
    if (HasText()) log += "'" + kws::Utf16ToUtf8(Text()) + "'";
    log += " ";
  }
  void EndTag() override { log += "E" + std::string(RawQName()) + " "; }
  void Comment() override { log += "C'" + std::string(CommentText()) + "' "; }
  void Declaration() override {
    TXpgReadXML::Declaration();
    log += "D" + std::string(RawQName()) + " ";
  }
};

std::string RunWhole(const std::string& xml) {
  Recorder r;
  r.LoadFromBytes(xml);
  return r.log;
}

// The same input delivered `piece` bytes at a time.
std::string RunChunked(const std::string& xml, size_t piece) {
  Recorder r;
  test::LoadInPieces(r, xml, piece);
  return r.log;
}

struct Case {
  const char* xml;
  const char* events;
};

const Case kCases[] = {
    {R"(<a x="1"/>)", "Ba{x=1} Ea "},
    {R"(<x:row r="1"><c>5</c></x:row>)", "Bx:row@2{r=1} Bc'5' Ec Ex:row "},
    // entities: one pass, well-formed only, the rest literal
    {"<t>a &amp;lt; b</t>", "Bt'a &lt; b' Et "},
    {"<t>&gt;&lt;&apos;&quot;</t>", "Bt'><'\"' Et "},
    {"<t>&nbsp;x</t>", "Bt'&nbsp;x' Et "},
    {"<t>&#65;&#x42;</t>", "Bt'AB' Et "},
    {"<t>&amp;#65;</t>", "Bt'&#65;' Et "},
    {"<t>&#abc;&#</t>", "Bt'&#abc;&#' Et "},
    {"<t>a&#</t>", "Bt'a&#' Et "},
    {"<t>&#0;&#xD800;&#x110000;</t>", "Bt'&#0;&#xD800;&#x110000;' Et "},
    {"<t>&#x1F600;</t>", "Bt'\xF0\x9F\x98\x80' Et "},
    {R"(<a v="x&#10;y&amp;z&#x41;"/>)", "Ba{v=x\ny&zA} Ea "},
    // text runs across comments and processing instructions; CDATA is text
    {"<t>ab<!-- c -->cd<?pi x?>ef</t>", "Bt'abcdef' C' c ' Dpi Et "},
    {"<t><![CDATA[<b>&amp;</b>]]>x</t>", "Bt'<b>&amp;</b>x' Et "},
    {"<a>  \n </a>", "Ba'  \n ' Ea "},
    {"<a><b/>tail</a>", "Ba Bb Eb Ea "},
    // end tags name their element whatever the bytes between (long names, prefixes, blanks)
    {"<p:n123456789012345678901234567890123456789xyz><q/></p:n123456789012345678901234567890123456789xyz >",
     "Bp:n123456789012345678901234567890123456789xyz@2 Bq Eq "
     "Ep:n123456789012345678901234567890123456789xyz "},
    // quoted ">" and "/>" never end a tag; blanks around "=" are accepted
    {R"(<a x="1/>2" y='>'>t</a>)", "Ba{x=1/>2,y=>}'t' Ea "},
    {R"(<a x = "1"  y= '2' />)", "Ba{x=1,y=2} Ea "},
    // a document type declaration is skipped to its ">"
    {"<!DOCTYPE a [<!ENTITY e \"x>\">]><a/>", "Ba Ea "},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "Dxml Ba Ea "},
    // line ends: CR LF and a lone CR read as LF in text, values and CDATA; "&#13;" stays CR
    {"<t>a\r\nb\rc\n\rd\r\r\ne</t>", "Bt'a\nb\nc\n\nd\n\ne' Et "},
    {"<a v=\"x\r\ny\rz\" w='&#13;&#10;'>\r\n</a>", "Ba{v=x\ny\nz,w=\r\n}'\n' Ea "},
    {"<t><![CDATA[p\r\nq]]>\r</t>", "Bt'p\nq\n' Et "},
    {"<t>\r</t>\r", "Bt'\n' Et "},
    {"", ""},
    {"ab", ""},
};

TEST(TXpgReadXML_Events, TableOfCases) {
  for (const Case& c : kCases) {
    EXPECT_EQ(RunWhole(c.xml), c.events) << c.xml;
    for (size_t piece : {1, 2, 3, 7})
      EXPECT_EQ(RunChunked(c.xml, piece), c.events) << c.xml << " in pieces of " << piece;
  }
}

TEST(TXpgReadXML_Namespaces, PrefixesResolveToNamespaces) {
  struct NsRec : TXpgReadXML {
    std::vector<std::pair<std::string, TXpgNs>> tags, attrs;
    void BeginTag() override {
      tags.emplace_back(std::string(RawLocalName()), Namespace());
      for (int i = 0; i < Attributes().Count(); ++i)
        attrs.emplace_back(std::string(Attributes().LocalName(i)), Attributes().Ns(i));
    }
  } r;
  r.LoadFromBytes(R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                  R"(xmlns:q="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                  R"(<x:a q:id="r1" xml:space="preserve"/><b xmlns="http://example.com/other"><c/></b>)"
                  R"(<d/><z:e/></x:worksheet>)");
  std::vector<std::pair<std::string, TXpgNs>> tags = {{"worksheet", TXpgNs::SpreadsheetML},
                                                      {"a", TXpgNs::SpreadsheetML},
                                                      {"b", TXpgNs::Other},
                                                      {"c", TXpgNs::Other},
                                                      {"d", TXpgNs::None},
                                                      {"e", TXpgNs::Unbound}};
  EXPECT_EQ(r.tags, tags);
  std::vector<std::pair<std::string, TXpgNs>> attrs = {{"x", TXpgNs::Xmlns},
                                                       {"q", TXpgNs::Xmlns},
                                                       {"id", TXpgNs::OfficeRelationships},
                                                       {"space", TXpgNs::Xml},
                                                       {"xmlns", TXpgNs::Xmlns}};
  EXPECT_EQ(r.attrs, attrs);
}

// A binding holds in its element and below, and ends with it; an inner one hides an outer one
// of the same prefix (the default namespace too) until its element ends.
TEST(TXpgReadXML_Namespaces, BindingsAreScopedToTheirElement) {
  struct NsRec : TXpgReadXML {
    std::string log;
    void BeginTag() override {
      log += std::string(RawLocalName()) + "@" + std::to_string(int(Namespace())) + " ";
    }
  } r;
  r.LoadFromBytes(
      R"(<r xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<p:a xmlns:p="http://schemas.openxmlformats.org/drawingml/2006/main">)"
      R"(<p:b xmlns:p="http://example.com/x" xmlns="http://example.com/y"><c/></p:b><p:d/><e/></p:a>)"
      R"(<p:f/><g/><h xmlns=""><i/></h><j/>)"
      R"(<w:k xmlns:w="http://purl.oclc.org/ooxml/wordprocessingml/main"/><w:l/></r>)");
  EXPECT_EQ(r.log, "r@5 a@10 b@1 c@1 d@10 e@5 f@2 g@5 h@0 i@0 j@5 k@16 l@2 ");
}

// Time follows the bindings and elements read, not their product: a root binding 40,000 unused
// prefixes over 40,000 prefixed elements, and 40,000 elements that each bind a new prefix, compare
// a few prefixes per element to find their bindings (a scan of every binding per name would
// compare 40,000 and take minutes).
TEST(TXpgReadXML_Namespaces, ManyBindingsCostLinearTime) {
  struct Count : TXpgReadXML {
    int main = 0;
    void BeginTag() override { main += Namespace() == TXpgNs::SpreadsheetML; }
  };
  const int n = 40000;
  std::string root = R"(<x:r xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  for (int i = 0; i < n; ++i) root += " xmlns:p" + std::to_string(i) + "=\"u\"";
  root += ">";
  for (int i = 0; i < n; ++i) root += "<x:c/>";
  root += "</x:r>";
  Count a;
  TXpgReadWork workA;
  a.CountWork(&workA);
  a.LoadFromBytes(root);
  EXPECT_EQ(a.main, n + 1);
  EXPECT_GT(workA.PrefixesCompared, 0u);  // the work is counted
  EXPECT_LE(double(workA.PrefixesCompared) / n, 8.0);
  std::string each = "<r>";
  for (int i = 0; i < n; ++i) {
    const std::string p = "q" + std::to_string(i);
    each += "<" + p + ":c xmlns:" + p + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" +
            p + ":v/></" + p + ":c>";
  }
  each += "</r>";
  Count b;
  TXpgReadWork workB;
  b.CountWork(&workB);
  TXLSViewStream stream(each);
  b.LoadFromStream(stream);
  EXPECT_EQ(b.main, 2 * n);
  EXPECT_GT(workB.PrefixesCompared, 0u);
  EXPECT_LE(double(workB.PrefixesCompared) / n, 8.0);
}

// Prefixes that crowd where the seed is left out (their hashes under the seed 0 share their top
// 4 bits; tests/support/crowdedkeys.h): 2,000 bound in turn on elements one inside the other and
// used by each element's child, then once more after all have ended (unbound by then). Each
// resolves to its binding while it holds and to none after, and under the reader's seed the walks
// to them all pass a few places each (an unordered map under the standard library's unseeded
// hash, which this was, is filled by prefixes a document chooses into one bucket).
TEST(TXpgReadXML_Namespaces, PrefixesCrowdedWithoutTheSeedScatter) {
  struct Count : TXpgReadXML {
    int main = 0, unbound = 0;
    void BeginTag() override {
      main += Namespace() == TXpgNs::SpreadsheetML;
      unbound += Namespace() == TXpgNs::Unbound;
    }
  };
  constexpr size_t kCount = 2000;
  const auto prefixes = kws::test::KeysCrowdedWithoutSeed<std::string>(
      kCount, [](uint64_t k) { return "p" + std::to_string(k); });
  std::string xml = "<r>";
  for (const std::string& p : prefixes)
    xml += "<" + p + ":c xmlns:" + p + "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" +
           p + ":v/>";
  for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p) xml += "</" + *p + ":c>";
  for (const std::string& p : prefixes) xml += "<" + p + ":u/>";
  xml += "</r>";
  Count r;
  r.LoadFromBytes(xml);
  EXPECT_EQ(r.main, int(2 * kCount));
  EXPECT_EQ(r.unbound, int(kCount));
  EXPECT_LT(detail::THashIndexWalks::Total(detail::TXpgPrefixProbe::Prefixes(r)), uint64_t{4} * kCount)
      << "prefixes crowded into one run of places";
}

TEST(TXpgReadXML_Text, CodePointsAboveBmpBecomeSurrogatePairs) {
  struct T : TXpgReadXML {
    std::u16string text;
    void BeginTag() override { text = Text(); }
  } r;
  r.LoadFromBytes("<t>&#x1F600;&#128512;\xF0\x9F\x98\x80</t>");
  EXPECT_EQ(r.text, u"\U0001F600\U0001F600\U0001F600");
  EXPECT_EQ(r.text.size(), 6u);
}

TEST(TXpgReadXML_Failures, Messages) {
  struct Bad {
    const char* xml;
    const char* message;
  };
  const Bad bad[] = {
      {"abc", "Syntax error in XML: can not find \"<\" (line 1, column 0)"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
       "Unsupported encoding of xml: \"windows-1252\". Must be utf-8 (line 1, column 0)"},
      // Where the cut token starts (line from 1, column from 0, as expat counts).
      {"<a x=\"1", "Unexpected end of file in XML (line 1, column 0)"},
      {"<a>\n  <!-- open", "Unexpected end of file in XML (line 2, column 2)"},
      // Cut after a tag: the document ends inside its element.
      {"<a>\n<b/>", "Unexpected end of file in XML (line 2, column 4)"},
      // An end tag must name the element open last, prefix and all, and needs one open.
      {"<a><b>t</a></b>",
       "Syntax error in XML: end tag \"a\" does not close element \"b\" (line 1, column 7)"},
      {"<x:a></a>", "Syntax error in XML: end tag \"a\" does not close element \"x:a\" (line 1, column 5)"},
      {"<a><b/></a>\n</a>", "Syntax error in XML: end tag \"a\" with no element open (line 2, column 0)"},
      {"<row><c/></row></row>",
       "Syntax error in XML: end tag \"row\" with no element open (line 1, column 15)"},
      // Names longer than the bytes kept of them differ past those bytes; quoted up to them.
      {"<n123456789012345678901234567890123456789a></n123456789012345678901234567890123456789b>",
       "Syntax error in XML: end tag \"n123456789012345678901234567890123456789...\" does not close element "
       "\"n123456789012345678901234567890123456789...\" (line 1, column 43)"},
  };
  for (const Bad& b : bad) {
    Recorder r;
    try {
      r.LoadFromBytes(b.xml);
      ADD_FAILURE() << "no exception for " << b.xml;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), b.message) << b.xml;
    }
  }
}

// The recovering reading steps over the end tags that close nothing open: one that names no element
// open is passed over (or taken for the misnamed end of the element open, when the next tag opens
// one of its name inside it), one that names an element further up closes those inside it first.
// Every start tag has one end event, with its depth; the same events come whatever the chunks; the
// faults are counted and told once, the first with its place.
TEST(TXpgReadXML_Recovering, EndTagsThatCloseNothingOpenAreSteppedOver) {
  struct Depths : Recorder {
    void EndTag() override {
      Recorder::EndTag();
      log.insert(log.size() - 1, std::to_string(Depth()));
    }
  };
  const struct {
    const char* xml;
    const char* log;
    const char* told;
  } cases[] = {
      {"<a><b>1</b></b><b>2</b></a>", "Ba Bb'1' Eb2 Bb'2' Eb2 Ea1 ",
       "read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: Syntax "
       "error in XML: end tag \"b\" does not close element \"a\" (line 1, column 11))"},
      {"<s><r><c/></x>\n<r><c/></r></s>", "Bs Br Bc Ec3 Er2 Br Bc Ec3 Er2 Es1 ",
       "read past 1 fault of its XML: 1 end tag taken for the misnamed end of the element open (the first: "
       "Syntax error in XML: end tag \"x\" does not close element \"r\" (line 1, column 10))"},
      // A byte of the name changed: the end of the element open, whatever comes next.
      {"<s><row><c/></rox><x/></s>", "Bs Brow Bc Ec3 Erow2 Bx Ex2 Es1 ",
       "read past 1 fault of its XML: 1 end tag taken for the misnamed end of the element open (the first: "
       "Syntax error in XML: end tag \"rox\" does not close element \"row\" (line 1, column 12))"},
      // Passed over: the next element is not of the open one's name.
      {"<s><r><c/></x><c/></r></s>", "Bs Br Bc Ec3 Bc Ec3 Er2 Es1 ",
       "read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: Syntax "
       "error in XML: end tag \"x\" does not close element \"r\" (line 1, column 10))"},
      {"<w:d xmlns:w=\"u\"><w:p><w:r><w:t>x</w:t></w:p></w:r><w:p/></w:d>",
       "Bw:d@1{xmlns:w=u} Bw:p@1 Bw:r@1 Bw:t@1'x' Ew:t4 Ew:r3 Ew:p2 Bw:p@1 Ew:p2 Ew:d1 ",
       "read past 2 faults of its XML: 1 end tag naming no element open passed over, 1 end tag naming an "
       "element further up, closing 1 element left open inside it (the first: Syntax error in XML: end tag "
       "\"w:p\" does not close element \"w:r\" (line 1, column 39))"},
      // The document element's end tag halfway: passed over, its namespaces still bound, the
      // elements open then ended at the end of the part.
      {"<w:d xmlns:w=\"u\"><w:p><w:r><w:t>x</w:t></w:d></w:r><w:p/>",
       "Bw:d@1{xmlns:w=u} Bw:p@1 Bw:r@1 Bw:t@1'x' Ew:t4 Ew:r3 Bw:p@1 Ew:p3 Ew:p2 Ew:d1 ",
       "read past 1 fault of its XML: 1 end tag of the document element before more of its content passed "
       "over, the reading going on inside it (the first: Syntax error in XML: end tag \"w:d\" does not close "
       "element \"w:r\" (line 1, column 39))"},
      // Its end tag closing it with more content after it: read on inside it.
      {"<a><b>1</b></a><b>2</b></a>", "Ba Bb'1' Eb2 Bb'2' Eb2 Ea1 ",
       "read past 1 fault of its XML: 1 end tag of the document element before more of its content passed "
       "over, the reading going on inside it (the first: Syntax error in XML: content after the end tag of "
       "the "
       "document element (line 1, column 15))"},
      {"<x:a xmlns:x=\"u\"><x:b/></x:a>\n<x:b/>", "Bx:a@1{xmlns:x=u} Bx:b@1 Ex:b2 Bx:b@1 Ex:b2 Ex:a1 ",
       "read past 1 fault of its XML: 1 end tag of the document element before more of its content passed "
       "over, the reading going on inside it (the first: Syntax error in XML: content after the end tag of "
       "the "
       "document element (line 2, column 0))"},
      {"<a><b>1</b></a><!-- c -->\n", "Ba Bb'1' Eb2 C' c ' Ea1 ", ""},
      // The misnamed end of the document element, at the end of the part.
      {"<a><b/></z>", "Ba Bb Eb2 Ea1 ",
       "read past 1 fault of its XML: 1 end tag taken for the misnamed end of the element open (the first: "
       "Syntax error in XML: end tag \"z\" does not close element \"a\" (line 1, column 7))"},
      {"<a/></a>", "Ba Ea1 ",
       "read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: Syntax "
       "error in XML: end tag \"a\" with no element open (line 1, column 4))"},
      {"<a><b>1</b></a>", "Ba Bb'1' Eb2 Ea1 ", ""},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {size_t(1), size_t(3), size_t(65536)}) {
      SCOPED_TRACE(std::string(c.xml) + " / " + std::to_string(piece));
      Depths r;
      r.RecoverEndTags(true);
      test::LoadInPieces(r, c.xml, piece);
      EXPECT_EQ(r.log, c.log);
      EXPECT_EQ(r.SteppedOverText(), c.told);
      EXPECT_EQ(r.SteppedOver() > 0, *c.told != 0);
    }
  }
  // A part that ends with an element still open after the faults: the end is told as before.
  Recorder open;
  open.RecoverEndTags(true);
  EXPECT_THROW(open.LoadFromBytes("<a><b></c>"), std::runtime_error);
  EXPECT_TRUE(open.EndedEarly());
  EXPECT_EQ(open.SteppedOver(), 1);
  // The next load starts with nothing stepped over; a strict reader raises at the first fault.
  open.LoadFromBytes("<a/>");
  EXPECT_EQ(open.SteppedOver(), 0);
  Recorder strict;
  EXPECT_THROW(strict.LoadFromBytes("<a><b>1</b></b></a>"), std::runtime_error);
}

// The work of the faults is bounded, not their count: a shallow part of 200,000 stray end tags
// reads whole, comparing few names, while under a nesting 2,000 deep each stray end tag compares the
// names of the elements open, and past the bound (16,777,216 names, beyond the first 64 of each
// fault), which the loads of a file may share, the next such fault ends the reading with an error
// that says a limit was reached; what came before it was read. Counted: the names compared.
TEST(TXpgReadXML_Recovering, FaultsCostBoundedWork) {
  std::string shallow = "<a><b>";
  for (int i = 0; i < 200000; ++i) shallow += "</c><t>x</t>";
  shallow += "</b></a>";
  Recorder r;
  TXpgReadWork shallowWork;
  r.CountWork(&shallowWork);
  r.RecoverEndTags(true);
  r.LoadFromBytes(shallow);
  EXPECT_EQ(r.SteppedOver(), 200000);
  EXPECT_LE(shallowWork.FaultNamesCompared, 200000u);  // the one name open inside the root, each

  // 20,000 stray end tags under 2,000 elements open: some 40 million names, were each compared.
  const int depth = 2000, strays = 20000;
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  for (int i = 0; i < strays; ++i) deep += i == strays - 10 ? "<z/></b>" : "</b>";
  int64_t left = kXpgMaxFaultNames;
  struct Seen : Recorder {
    int z = 0;
    void BeginTag() override { z += RawQName() == "z"; }
    void EndTag() override {}
  } seen;
  TXpgReadWork work;
  seen.CountWork(&work);
  seen.RecoverEndTags(true);
  seen.ShareFaultWork(&left);
  try {
    seen.LoadFromBytes(deep);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(
        std::string(e.what()).find("Syntax error in XML: end tag \"b\" does not close element \"a\": the "
                                   "limit of the work on the faults stepped over (16777216 names "
                                   "compared in the elements open) is reached, the reading ends here"),
        std::string::npos)
        << e.what();
  }
  // The names compared: the bound and the free names of the faults read, no more; and the faults
  // read were as many as the bound allows (each compared fewer than 2,000 names), the rest unread.
  const int64_t stepped = seen.SteppedOver();
  EXPECT_LE(int64_t(work.FaultNamesCompared), 16777216 + 64 * (stepped + 1));
  EXPECT_GT(int64_t(work.FaultNamesCompared), 16777216);
  EXPECT_GE(stepped, 16777216 / depth);
  EXPECT_LT(stepped, strays - 10);
  EXPECT_EQ(seen.z, 0);
  EXPECT_LT(left, depth);
  // The bound is the file's: its next load ends at its first deep fault, a shallow one reads on.
  Recorder next;
  TXpgReadWork nextWork;
  next.CountWork(&nextWork);
  next.RecoverEndTags(true);
  next.ShareFaultWork(&left);
  EXPECT_THROW(next.LoadFromBytes(deep.substr(0, 3 * depth + 8)), std::runtime_error);
  EXPECT_EQ(next.SteppedOver(), 0);
  EXPECT_LE(nextWork.FaultNamesCompared, uint64_t(64 + depth));
  next.LoadFromBytes(shallow);
  EXPECT_EQ(next.SteppedOver(), 200000);
}

// A stream whose bytes are damaged (a zip entry whose CRC-32 or deflate data fails further on):
// the recovering reading asks it at the first fault, and ends there as the strict reading does,
// nothing after the fault read; a sound stream is read past its faults, its position kept.
// Bytes in memory that answer whether they are sound as a test says, counting the questions.
struct AskedStream : TXLSMemoryStream {
  using TXLSMemoryStream::TXLSMemoryStream;
  bool sound = true;
  int asked = 0;
  bool SoundToEnd() override {
    ++asked;
    return sound;
  }
};

TEST(TXpgReadXML_Recovering, FaultsInDamagedBytesEndTheReading) {
  const std::string xml = "<a><b>1</b></b><b>2</b></c><b>3</b></a>";
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound);
    AskedStream s(xml);
    s.sound = sound;
    Recorder r;
    r.RecoverEndTags(true);
    if (sound) {
      r.LoadFromStream(s);
      EXPECT_EQ(r.log, "Ba Bb'1' Eb Bb'2' Eb Bb'3' Eb Ea ");
      EXPECT_EQ(r.SteppedOver(), 2);
    } else {
      EXPECT_THROW(r.LoadFromStream(s), std::runtime_error);
      EXPECT_EQ(r.log, "Ba Bb'1' Eb ");
      EXPECT_EQ(r.SteppedOver(), 0);
    }
    EXPECT_EQ(s.asked, 1);
  }
  // Bytes given whole are sound.
  Recorder whole;
  whole.RecoverEndTags(true);
  whole.LoadFromBytes(xml);
  EXPECT_EQ(whole.SteppedOver(), 2);
}

// What the tokenizer reads leniently in sound bytes (a "<" without a name, an attribute without a
// quoted value, a reference that names no entity, a name with two prefixes or not UTF-8, an XML
// declaration of other pseudo-attributes) is read so from bytes given whole or from a
// sound stream; in damaged bytes a recovering reading takes it for a fault that ends the reading
// there, placed at its tag, the events before it fired and none after it. The stream is asked
// once.
TEST(TXpgReadXML_Recovering, LeniencyInDamagedBytesEndsTheReading) {
  const struct {
    const char* xml;
    const char* sound;  // the events in sound bytes
    const char* fault;  // the fault in damaged ones
  } cases[] = {
      {"<a><b>1</b><c v=2 /><d/></a>", "Ba Bb'1' Eb Bc{v=2} Ec Bd Ed Ea ",
       "Syntax error in XML: the value of attribute \"v\" not quoted (line 1, column 11)"},
      {"<a><b>1</b><c v/><d/></a>", "Ba Bb'1' Eb Bc Ec Bd Ed Ea ",
       "Syntax error in XML: attribute \"v\" without a value (line 1, column 11)"},
      {"<a><b>1</b><c =\"2\"/><d/></a>", "Ba Bb'1' Eb Bc Ec Bd Ed Ea ",
       "Syntax error in XML: \"=\" without an attribute name (line 1, column 11)"},
      {"<a><b>1</b>\n<<c/><d/></a>", "Ba Bb'1' Eb B<c E<c Bd Ed Ea ",
       "Syntax error in XML: \"<\" without a name (line 2, column 0)"},
      {"<a><b>1</b>< c/><d/></a>", "Ba Bb'1' Eb Bc Ec Bd Ed Ea ",
       "Syntax error in XML: \"<\" without a name (line 1, column 11)"},
      {"<a><b>1</b><>x<d/></a>", "Ba Bb'1' Eb Bd Ed Ea ",
       "Syntax error in XML: \"<\" without a name (line 1, column 11)"},
      {"<a><b>1</b><c>&bogus;</c><d/></a>", "Ba Bb'1' Eb Bc'&bogus;' Ec Bd Ed Ea ",
       "Syntax error in XML: a reference in the text that names no entity (line 1, column 11)"},
      {"<a><b>1</b><c x:y:z=\"1\"/><d/></a>", "Ba Bb'1' Eb Bc{x:y:z=1} Ec Bd Ed Ea ",
       "Syntax error in XML: attribute name \"x:y:z\" with more than one \":\" (line 1, column 11)"},
      {"<a><b>1</b><p:q:c/><d/></a>", "Ba Bb'1' Eb Bp:q:c@2 Ep:q:c Bd Ed Ea ",
       "Syntax error in XML: element name \"p:q:c\" with more than one \":\" (line 1, column 11)"},
      {"<a><b>1</b><p:c\xA1"
       "d/><d/></a>",
       "Ba Bb'1' Eb Bp:c\xA1"
       "d@2 Ep:c\xA1"
       "d Bd Ed Ea ",
       "Syntax error in XML: element name not UTF-8 (line 1, column 11)"},
      {"<?xml yersion=\"1.0\"?><a><b>1</b><d/></a>", "Dxml Ba Bb'1' Eb Bd Ed Ea ",
       "Syntax error in XML: the XML declaration is not version 1, encoding and standalone (line 1, column "
       "0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(RunWhole(c.xml), c.sound);
    for (const bool sound : {true, false}) {
      AskedStream s(c.xml);
      s.sound = sound;
      Recorder r;
      r.RecoverEndTags(true);
      if (sound) {
        r.LoadFromStream(s);
        EXPECT_EQ(r.log, c.sound);
      } else {
        std::string fault;
        try {
          r.LoadFromStream(s);
        } catch (const std::runtime_error& e) {
          fault = e.what();
          EXPECT_TRUE(XpgIsXmlFault(e));
        }
        EXPECT_EQ(fault, c.fault);
        EXPECT_TRUE(std::string(c.sound).starts_with(r.log)) << r.log;
        EXPECT_EQ(r.log.find("Bd"), std::string::npos) << r.log;
      }
      EXPECT_EQ(s.asked, 1);
    }
  }
}

// A CRC-32 mismatch raised by the read after the last byte (every byte handed over) ends the
// bytes: their end is checked as any end is first, so that XML that ends before its document
// element does is told by its own fault, placed where it ended, and only XML read to its end
// raises the mismatch, after every event. Alike whatever the pieces the bytes come in.
TEST(TXpgReadXML_Failures, ChecksumMismatchAfterTheLastByte_TheXmlsEndCheckedFirst) {
  const struct {
    const char* xml;
    const char* events;
    const char* fault;  // nullptr: the mismatch itself
  } cases[] = {
      {"<a><b>1</b><c/></a>\n", "Ba Bb'1' Eb Bc Ec Ea ", nullptr},
      {"<a><b>1</b><c/>", "Ba Bb'1' Eb Bc Ec ", "Unexpected end of file in XML (line 1, column 15)"},
      {"<a><b>1</b><c", "Ba Bb'1' Eb ", "Unexpected end of file in XML (line 1, column 11)"},
      {"<a><b>1</b><c>t", "Ba Bb'1' Eb Bc't' ", "Unexpected end of file in XML (line 1, column 15)"},
  };
  for (const auto& c : cases)
    for (const size_t piece : {size_t(3), size_t(65536)}) {
      SCOPED_TRACE(std::string(c.xml) + ", pieces of " + std::to_string(piece));
      const std::string xml = c.xml;
      Recorder r;
      size_t pos = 0;
      std::string fault;
      bool mismatch = false;
      try {
        r.LoadFromReader([&](char* buf, size_t count) -> size_t {
          if (pos == xml.size()) throw EZipCrcError("ZIP entry \"x.xml\" is damaged (CRC-32 mismatch)");
          const size_t n = std::min({count, piece, xml.size() - pos});
          std::memcpy(buf, xml.data() + pos, n);
          pos += n;
          return n;
        });
      } catch (const EZipCrcError&) {
        mismatch = true;
      } catch (const std::runtime_error& e) {
        fault = e.what();
        EXPECT_TRUE(XpgIsXmlFault(e));
      }
      EXPECT_EQ(r.log, c.events);
      EXPECT_EQ(mismatch, c.fault == nullptr);
      EXPECT_EQ(fault, c.fault ? c.fault : "");
    }
}

// A stream that fails after giving bytes (a damaged zip entry): the complete tokens it gave fire
// their events first, then its error comes, with how far its inflated data was read; one that fails at once
// fires nothing.
TEST(TXpgReadXML_Failures, StreamFailingAfterBytes_TheirTokensComeFirst) {
  const std::string xml = "<a><b>one</b><c x=\"1\"/><d>cut";
  for (const size_t piece : {size_t(5), size_t(4096), size_t(65536)}) {
    Recorder r;
    size_t pos = 0;
    std::string message;
    try {
      r.LoadFromReader([&](char* buf, size_t count) -> size_t {
        if (pos == xml.size()) throw std::runtime_error("ZLib decompress error");
        const size_t n = std::min({count, piece, xml.size() - pos});
        std::memcpy(buf, xml.data() + pos, n);
        pos += n;
        return n;
      });
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(r.log, "Ba Bb'one' Eb Bc{x=1} Ec ") << piece;
    EXPECT_EQ(message, "ZLib decompress error (byte offset " + std::to_string(xml.size()) +
                           " of the entry's inflated data)")
        << piece;
  }
  Recorder none;
  EXPECT_THROW(
      none.LoadFromReader([](char*, size_t) -> size_t { throw std::runtime_error("Stream read error"); }),
      std::runtime_error);
  EXPECT_EQ(none.log, "");
}

// A text of 2,000,000 characters (a shared string other writers store) is read whole in chunks;
// one longer than the token limit gets an error that names the limit, not an early end.
TEST(TXpgReadXML_Buffer, LongTokenGrowsBufferUpToTheLimit) {
  std::string text(100000, 'x');
  EXPECT_EQ(RunChunked("<a>" + text + "</a>", 70000), "Ba'" + text + "' Ea ");
  struct Length : TXpgReadXML {
    size_t length = 0;
    void BeginTag() override { length = TextBytes().size(); }
  };
  const std::string two = "<si><t>" + std::string(2000000, 'y') + "</t></si>";
  Length l;
  TXLSViewStream s2(two);
  l.LoadFromStream(s2);
  EXPECT_EQ(l.length, 2000000u);
  Recorder r;
  std::string huge = "<a>" + std::string(kXpgMaxToken + 10, 'y') + "</a>";
  TXLSViewStream s(huge);
  try {
    r.LoadFromStream(s);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("XML token longer than 16777216 bytes (line 1, column "))
        << e.what();
  }
}

// The end of a comment or processing instruction is looked for in the bytes up to it, not in
// the rest of the part. Under AddressSanitizer the bytes beyond the next two constructs are
// poisoned (from the start tag before them on, after the whole bytes were looked over once), and
// each event lets one more construct in: a search that covers the rest of the part (as memmem
// did, whose range the sanitizer checks whole) reads poisoned bytes at the first comment, which
// made a part of a million comments cost the square of its length. Without the sanitizer the
// events alone are checked.
TEST(TXpgReadXML_Buffer, MarkupEndsAreLookedForUpToThemOnly) {
  // Units of 16 bytes each: a comment and a processing instruction, in turn.
  const std::string units[] = {"<!-- 01234567-->", "<?pi 012345678?>"};
  ASSERT_EQ(units[0].size(), 16u);
  ASSERT_EQ(units[1].size(), 16u);
  const int count = 4096;
  std::string xml = "<a><b/>";
  for (int i = 0; i < count; ++i) xml += units[i % 2];
  xml += "</a>";
  struct Gate : TXpgReadXML {
    const char* open = nullptr;  // the bytes from here on are poisoned
    const char* end = nullptr;
    int comments = 0, instructions = 0;
    void Let(size_t n) {
      const char* next = std::min(open + n, end);
      Unpoison(open, size_t(next - open));
      open = next;
    }
    void BeginTag() override {
      if (RawLocalName() == "b") Poison(open, size_t(end - open));
    }
    void Comment() override {
      ++comments;
      Let(16);
    }
    void Declaration() override {
      ++instructions;
      Let(16);
    }
  } gate;
  gate.open = xml.data() + xml.find("<!--") + 3 * 16;  // the first unit and two more stay open
  gate.end = xml.data() + xml.size();
  try {
    gate.LoadFromBytes(xml);
  } catch (...) {
    Unpoison(xml.data(), xml.size());
    throw;
  }
  Unpoison(xml.data(), xml.size());
  EXPECT_EQ(gate.comments, count / 2);
  EXPECT_EQ(gate.instructions, count / 2);
}

TEST(TXpgReadXML_Buffer, DeepNestingIsRefused) {
  std::string deep;
  for (int i = 0; i <= kXpgMaxDepth; ++i) deep += "<a>";
  Recorder r;
  EXPECT_THROW(r.LoadFromBytes(deep), std::runtime_error);
}

// The lenient variant: the same events as the main one, line ends that start a text dropped
// (kept in raw mode), unquoted values and blanks around "=" read, and a token that does not fit
// its 64 KiB buffer an early end.
TEST(TXpgReadXML_Html, LenientVariant) {
  const std::string html = "<p class=lead id = \"x\">\r\n\nHello<br/>\n</p><q>\n</q><r><![CDATA[\nc]]></r>";
  struct Case {
    bool raw;
    const char* log;
  };
  const Case cases[] = {
      {false, "Bp{class=lead,id=x}'Hello' Bbr Ebr Ep Bq Eq Br'\nc' Er "},
      {true, "Bp{class=lead,id=x}'\n\nHello' Bbr Ebr Ep Bq'\n' Eq Br'\nc' Er "},
  };
  for (const Case& c : cases) {
    Recorder r;
    r.HtmlRawMode = c.raw;
    TXLSViewStream s(html);
    r.LoadFromStreamHtml(s);
    EXPECT_EQ(r.log, c.log) << c.raw;
    // The main variant keeps every text as it is, whatever the mode says.
    EXPECT_EQ(RunWhole(html), cases[1].log);
  }
  // End tags are not checked against the element they close: HTML leaves elements open.
  Recorder loose;
  TXLSViewStream unclosed("<p><b>x</p></q>");
  loose.LoadFromStreamHtml(unclosed);
  EXPECT_EQ(loose.log, "Bp Bb'x' Ep Eq ");
  Recorder r;
  const std::string fits = "<a>" + std::string(60000, 'y') + "</a>";
  TXLSViewStream s1(fits);
  r.LoadFromStreamHtml(s1);
  EXPECT_EQ(r.log, "Ba'" + std::string(60000, 'y') + "' Ea ");
  const std::string big = "<a>" + std::string(70000, 'y') + "</a>";
  TXLSViewStream s2(big);
  try {
    r.LoadFromStreamHtml(s2);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The message, then the place.
    EXPECT_TRUE(std::string(e.what()).starts_with("Unexpected end of file in XML (")) << e.what();
  }
  // The main variant reads the same token after growing its buffer.
  TXLSViewStream s3(big);
  Recorder main;
  main.LoadFromStream(s3);
  EXPECT_EQ(main.log, "Ba'" + std::string(70000, 'y') + "' Ea ");
}

// Find: a presence test by exact name over the entries in name order; with the snatch switch on
// the entry found is flagged, the others stay as they were.
TEST(TXpgXMLAttributeList_Find, SortedSearchAndSnatchFlag) {
  struct Finder : TXpgReadXML {
    std::vector<int> found;
    std::vector<int> flags;
    void BeginTag() override {
      TXpgXMLAttributeList& a = Attributes();
      a.Snatching = RawQName() == "b";
      for (const char16_t* name : {u"zeta", u"alpha", u"xml:space", u"Alpha", u"mid", u"absent", u""})
        found.push_back(a.Find(name));
      for (int i = 0; i < a.Count(); ++i) flags.push_back(a.Entry(i).Flag);
    }
  };
  Finder f;
  f.LoadFromBytes("<a zeta=\"1\" mid=\"2\" alpha=\"3\" xml:space=\"preserve\"/><b mid=\"1\" zeta=\"2\"/>");
  // Name order of a: alpha, mid, xml:space, zeta ("Alpha" differs in case and is absent).
  EXPECT_EQ(f.found, (std::vector<int>{3, 0, 2, -1, 1, -1, -1, /* b: mid, zeta */ 1, -1, -1, -1, 0, -1, -1}));
  EXPECT_EQ(f.flags, (std::vector<int>{0, 0, 0, 0, /* b */ 1, 1}));
  // A list that changes is sorted again.
  TXpgXMLAttributeList list;
  list.Add(u"b", u"1");
  EXPECT_EQ(list.Find(u"a"), -1);
  list.Add(u"a", u"2");
  EXPECT_EQ(list.Find(u"a"), 0);
  EXPECT_EQ(list.Find(u"b"), 1);
}

// IncludeNamespace is a reader's setting that parsing does not read: the events are the same.
TEST(TXpgReadXML_Names, IncludeNamespaceLeavesParsingAlone) {
  const std::string xml = "<x:a xmlns:x=\"urn:x\" x:b=\"1\"><c/></x:a>";
  Recorder with;
  with.IncludeNamespace = true;
  with.LoadFromBytes(xml);
  EXPECT_EQ(with.log, RunWhole(xml));
  EXPECT_EQ(with.log, "Bx:a@1{xmlns:x=urn:x,x:b=1} Bc Ec Ex:a ");
}

TEST(TXpgReadXML_Names, HashesAndNames) {
  EXPECT_EQ(XpgHashA("x:row"), uint32_t('x' + ':' + 'r' + 'o' + 'w'));
  EXPECT_EQ(XpgHashB("tx"), 682308548);
  EXPECT_EQ(XpgHashB("flip"), -451419535);
  EXPECT_EQ(StrHashA(u"Id"), 173u);
  EXPECT_EQ(StrHashB(u"tx"), 682308548);
  TXpgPErrors e;
  int calls = 0;
  e.OnError = [&](TXpgPErrors&) { ++calls; };
  e.Error(TXpgErrorMsg::xemUnknownElement, u"foo", 0);
  EXPECT_EQ(e.LastErrorText(), u"Row 0: Unknown Element foo");
  e.Error(TXpgErrorMsg::xemUnknownAttribute, u"r:x", 3);
  EXPECT_EQ(e.LastErrorText(), u"Row 3: Unknown Attribute r:x");
  EXPECT_EQ(calls, 2);
}

// A start tag whose name ends at ">" or "/>" skips the attribute scan, and one followed at once by
// the next tag skips the search for text: each name read so, with and without a prefix (the last
// colon ends it), reads as it does closed by white space or followed by attributes, whole and in
// pieces.
TEST(TXpgReadXML_Names, TagsWithoutAttributesReadAsTheOthers) {
  const std::string sml = std::string(XpgNamespaceUri(TXpgNs::SpreadsheetML));
  for (const std::string name :
       {"n", "p:n", "q:n", "p:q:n", "pp:nnnnnnnnnnnnnnnnnnnn", "nnnnnnnnnnnnnnnnnnn"}) {
    const size_t colon = name.rfind(':');
    const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon);
    const std::string ns = prefix.empty() ? "" : prefix == "p" ? "@5" : "@2";
    for (const char* end : {">", "/>", " v=\"1\">", "\t/>", "\n>", "\r\n/>", "  >"}) {
      std::string xml = "<r xmlns:p=\"" + sml + "\"><" + name + end;
      if (!std::string_view(end).ends_with("/>")) xml += "</" + name + ">";
      xml += "<q/></r>";
      const std::string attrs = end[1] == 'v' ? "{v=1}" : "";
      const std::string want = "Br{xmlns:p=" + sml + "} B" + name + ns + attrs + " E" + name + " Bq Eq Er ";
      EXPECT_EQ(RunWhole(xml), want) << xml;
      for (size_t piece : {1, 5}) EXPECT_EQ(RunChunked(xml, piece), want) << xml << " in pieces of " << piece;
    }
  }
  // The namespace of the prefix resolved last is kept for the next tag of the same prefix: a
  // different prefix of the same length resolves anew.
  EXPECT_EQ(RunWhole("<r xmlns:a=\"" + sml + "\" xmlns:b=\"urn:b\"><a:x/><b:x/><a:x/><c:x/></r>"),
            "Br{xmlns:a=" + sml + ",xmlns:b=urn:b} Ba:x@5 Ea:x Bb:x@1 Eb:x Ba:x@5 Ea:x Bc:x@2 Ec:x Er ");
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Copies into kept bytes (one pass over a short raw value) against the value and text accessors,
// over values and texts of every short length with references at the start, inside and at the
// end, a lone "&", pieces split by comments and CDATA sections, and long ones.
class CopyChecker : public TXpgReadXML {
 public:
  int checked = 0;
  void BeginTag() override {
    const TXpgXMLAttributeList& a = Attributes();
    for (int i = 0; i < a.Count(); ++i) {
      a.CopyValue(i, kept_);
      EXPECT_EQ(kept_.View(), a.ValueBytes(i)) << a.Entry(i).Value;
      ++checked;
    }
    CopyText(kept_);
    EXPECT_EQ(kept_.View(), TextBytes());
    ++checked;
  }

 private:
  TXpgBytes kept_;
};

TEST(TXpgBytes_Copy, SameBytesAsValueAndTextAccessors) {
  std::vector<std::string> values;
  for (size_t n = 0; n <= 20; ++n) {
    const std::string plain(n, 'x');
    values.push_back(plain);
    for (const char* ref : {"&amp;", "&#65;", "&", "&bad;"}) {
      values.push_back(ref + plain);
      values.push_back(plain.substr(0, n / 2) + ref + plain.substr(n / 2));
      values.push_back(plain + ref);
    }
  }
  std::string xml = "<root>";
  for (const std::string& v : values) {
    xml += "<e a=\"" + v + "\" b='" + v + v + "'>" + v + "</e>";
    xml += "<t>" + v + "<!-- c -->" + v + "<![CDATA[&amp;]]></t>";
  }
  xml += "</root>";
  CopyChecker whole;
  whole.LoadFromBytes(xml);
  EXPECT_EQ(whole.checked, int(values.size()) * 4 + 1);
  // every kind of "&" test the accessors use, against a plain search
  for (size_t n = 0; n <= 40; ++n)
    for (size_t at = 0; at <= n; ++at) {
      std::string s(n, 'a');
      if (at < n) s[at] = '&';
      EXPECT_EQ(TXpgXMLAttributeList::HasAmpersand(s), at < n) << n << " " << at;
      if (at < n) s[at] = static_cast<char>('&' ^ 0x80);  // a byte that differs from "&" in its high bit only
      EXPECT_FALSE(TXpgXMLAttributeList::HasAmpersand(s)) << n << " " << at;
    }
}

// Kept bytes at every length around the inline sizes (8, 16, 32 bytes), with a reference at every
// position: the same bytes as one decoding pass, and Assign copies bytes as they are.
TEST(TXpgBytes_Copy, EveryLengthAroundTheInlineSizes) {
  TXpgBytes kept;
  for (size_t n = 0; n <= 40; ++n)
    for (size_t at = 0; at <= n; ++at) {
      std::string raw;
      for (size_t i = 0; i < n; ++i) raw += char('a' + i % 26);
      if (at < n) raw.replace(at, 1, "&lt;");
      std::string decoded;
      XpgDecodeEntities(raw, decoded);
      kept.AssignMarkup(raw);
      EXPECT_EQ(kept.View(), decoded) << raw;
      kept.Assign(raw);
      EXPECT_EQ(kept.View(), raw) << raw;
    }
}

// The byte search of the hot paths (blocks of 16, then memchr) against a plain search: every
// range length up to 70 with the byte at every position, or absent, and with a limit before it.
TEST(XpgFindChar, SameAsAPlainSearch) {
  for (size_t n = 0; n <= 70; ++n)
    for (size_t at = 0; at <= n; ++at) {
      std::string s(n + 8, 'a');
      if (at < n) s[at] = '<';
      s[n] = '<';  // beyond the range: never found
      const char* p = s.data();
      EXPECT_EQ(XpgFindChar(p, p + n, '<'), at < n ? p + at : nullptr) << n << " " << at;
      for (size_t limit = 0; limit <= n; ++limit)
        ASSERT_EQ(XpgFindCharBefore(p, p + limit, p + n, '<'), at < limit ? p + at : nullptr)
            << n << " " << at << " " << limit;
    }
}

// Widening into a reused string, eight bytes at a time with an overlapping last eight: every
// length around the word size, with a non-ASCII letter at every position, as the text codec
// converts the same bytes.
TEST(XpgAssignUtf8, SameAsTheCodecAtEveryLength) {
  std::u16string dst = u"left over";
  for (size_t n = 0; n <= 40; ++n)
    for (size_t at = 0; at <= n; ++at) {
      std::string bytes;
      for (size_t i = 0; i < n; ++i) bytes += char('A' + i % 26);
      if (at < n) bytes.replace(at, 1, "\xC3\xA9");
      XpgAssignUtf8(dst, bytes);
      EXPECT_EQ(dst, kws::Utf8ToUtf16(bytes)) << bytes;
    }
}

// A plain start tag (the shortcut readers' helper) against the tokenizer's reading of the same tag:
// a tag the helper takes must come out of StartTag with the same name, attributes (raw values, no
// namespace) and emptiness, and the helper must take the usual shapes.
class TagRecorder : public TXpgReadXML {
 public:
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool empty = false, unprefixed = true;
  int starts = 0;
  void BeginTag() override {
    if (starts++) return;
    name = RawQName();
    empty = IsEmptyElement();
    for (int i = 0; i < Attributes().Count(); ++i) {
      attrs.emplace_back(Attributes().RawName(i), Attributes().Entry(i).Value);
      unprefixed = unprefixed && Attributes().Ns(i) == TXpgNs::None;
    }
  }
};

TEST(TXpgReadXML_PlainTag, SameAsStartTag) {
  struct Case {
    std::string tag;
    bool plain;
  };
  const Case cases[] = {
      {"<c>", true},
      {"<c/>", true},
      {"<c r=\"A1\">", true},
      {"<c r=\"A1\" s=\"3\" t=\"s\">", true},
      {"<c t='s' r='B2'/>", true},
      {"<c r=\"A1\"  s=\"1\" />", true},
      {"<c\tr=\"A1\"\ns=\"1\"\r\n>", true},
      {"<row r=\"1\" spans=\"1:10\">", true},
      {"<c r=\"&amp;\" t=\"a&lt;b\">", true},
      {"<c r=\"\"/>", true},
      {"<c r=\"A1\" r=\"B1\">", true},
      {"<c a=\"1\" b=\"2\" d=\"3\" e=\"4\">", true},
      {"<c a=\"1\" b=\"2\" d=\"3\" e=\"4\" f=\"5\">", false},  // more than four
      {"<c r=\"a>b\">", false},                                // ">" in a value
      {"<c r = \"A1\">", false},                               // blanks around "="
      {"<c r=A1>", false},                                     // unquoted
      {"<c r=\"A1\"s=\"1\">", false},                          // no blank between
      {"<x:c r=\"A1\">", false},                               // prefixed name
      {"<c x:r=\"A1\">", false},                               // prefixed attribute
      {"<c xmlns=\"urn:a\">", false},                          // namespace declaration
      {"<c xr=\"1\">", false},                                 // a name starting with x
      {"<c ?>", false},                                        // stray bytes
      {"<c / r=\"1\">", false},
      {"<c r=\"A1\" =\"1\">", false},
      {"< c>", false},
      {"<c r>", false},
      {"<c r=\"A1", false},  // cut
      {"<c r=\"A1\"", false},
  };
  for (const Case& c : cases) {
    const std::string xml = c.tag + "</c>";
    TXpgReadXML::TPlainTag tag;
    const char* after = TXpgReadXML::ScanPlainTag(xml.data(), xml.data() + c.tag.size(), tag);
    EXPECT_EQ(after != nullptr, c.plain) << c.tag;
    if (!after) continue;
    EXPECT_EQ(after, xml.data() + c.tag.size()) << c.tag;
    TagRecorder r;
    // the tag closed by its own end tag (an empty-element tag has none to come)
    const std::string name(xml.data() + 1, tag.NameEnd);
    r.LoadFromBytes(tag.Empty ? c.tag : c.tag + "</" + name + ">");
    EXPECT_EQ(name, r.name) << c.tag;
    EXPECT_EQ(tag.Empty, r.empty) << c.tag;
    EXPECT_TRUE(r.unprefixed) << c.tag;
    ASSERT_EQ(size_t(tag.Count), r.attrs.size()) << c.tag;
    for (int i = 0; i < tag.Count; ++i) {
      EXPECT_EQ(std::string(tag.Name(i)), r.attrs[size_t(i)].first) << c.tag;
      EXPECT_EQ(std::string(tag.Value(i)), r.attrs[size_t(i)].second) << c.tag;
    }
  }
}

// ---- skipped subtrees passed over -------------------------------------------------------------

using test::SkipOutcome;
using test::Skipper;

// Random documents of every kind of token in and around skipped subtrees, whole and in pieces of a
// few bytes (so that tokens are cut at every place by the end of the bytes at hand): passing over
// by the scanner gives what reading every token does, events, namespaces, errors and their places.
TEST(TXpgReadXML_PassOver, SameAsTheTokenizer) {
  const std::string pieces[] = {"<skip>",
                                "<skip a=\"1\">",
                                "<skip/>",
                                "</skip>",
                                "<a>",
                                "<a/>",
                                "</a>",
                                "<b x='>'>",
                                "</b>",
                                "<c v=\"a>b/>\"  w = 'x\"y' />",
                                "<c><v>1</v></c>",
                                "<c><is><t>a&lt;b</t></is></c>",
                                "<p:q>",
                                "</p:q>",
                                "<d xmlns:p=\"urn:p\">",
                                "</d>",
                                "<e xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
                                "</e>",
                                "<p:f p:g=\"1\"/>",
                                "text",
                                " a&lt;b ",
                                "\n",
                                "<!-- c<a> -->",
                                "<![CDATA[<a>]]>",
                                "<?pi x?>",
                                "<?xml version=\"1.0\" encoding=\"latin1\"?>",
                                "< a>",
                                "<a / >",
                                "<a b>",
                                "<a b=c>",
                                "<a b=\"1\"c=\"2\">",
                                "<a ?>",
                                "<a =\"1\">",
                                "</a b=\">\">",
                                "</ a >",
                                "<>",
                                "<",
                                ">",
                                "</>",
                                "<a\tb = \"1\"\n/>",
                                "<a\r\n/>",
                                "<!DOCTYPE x [<!ELEMENT a ANY>]>",
                                "<a xmlns:q=\"urn:q\" q:r=\"1\"/>",
                                "<q:a/>",
                                "<a b=\"&quot;\"/>",
                                "<a<b/>",
                                "<c/><c/><c/><c/>",
                                "<c/>\n<c/>\n<c/>x",
                                "<a b=\"<\"/><a b=\"<\"/>",
                                "<c/><c/><c/><d/><c/>",
                                "<p:d xmlns:p=\"urn:p2\" xmlns='urn:d'>",
                                "</p:d>",
                                "<q:g xmlns:q=\"urn:q\" xmlns:p=\"urn:p3\"/>",
                                "<h xmlns=\"\" a=\"1\"><p:i/></h>",
                                "<d xmlns:p=\"urn:&amp;p\">",
                                "<d xmlns:=\"urn:e\">"};
  std::mt19937_64 rng(20261213);
  for (int doc = 0; doc < 600; ++doc) {
    std::string xml = rng() % 4 ? "<root>" : "";
    const size_t count = 1 + rng() % 40;
    for (size_t i = 0; i < count; ++i) {
      xml += pieces[rng() % std::size(pieces)];
      if (rng() % 16 == 0)  // a run of copies longer than a piece read
        for (size_t k = 0, n = rng() % 120; k < n; ++k) xml += "<c/>";
    }
    if (doc % 50 == 7) {  // the nesting limit inside a skipped subtree
      xml += "<skip>";
      for (int k = 0; k < kXpgMaxDepth; ++k) xml += k % 3 ? "<n>" : "<n/><n>";
    }
    if (rng() % 3) xml += rng() % 2 ? "</root>" : "</skip></root>";
    SCOPED_TRACE("seed 20261213, document " + std::to_string(doc) + ": " + xml.substr(0, 2000));
    const std::string expected = SkipOutcome(xml, false, 0);
    for (size_t chunk : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7), size_t(64)}) {
      ASSERT_EQ(SkipOutcome(xml, true, chunk), expected) << "chunk " << chunk;
      if (chunk != 0) {
        ASSERT_EQ(SkipOutcome(xml, false, chunk), expected) << "tokenizer, chunk " << chunk;
      }
    }
  }
}

// A source that hands over a few bytes at a time (a fuzz finding: 44 KB in pieces of 7 bytes took
// seconds) has a long token read again only once twice its bytes are in hand, not at every piece:
// the bytes read again stay within a few times the document, and the events are those of the whole.
TEST(TXpgReadXML_Chunks, LongTokenInSmallPiecesReadAgainAFewTimes) {
  const std::string body(200000, 'x');
  const std::string docs[] = {"<a>t<!--" + body + "--></a>", "<a>" + body + "</a>",
                              "<a><![CDATA[" + body + "]]></a>", "<a b=\"" + body + "\"/>"};
  for (const std::string& xml : docs) {
    Skipper whole(false), pieces(false);
    TXpgReadWork work;
    pieces.CountWork(&work);
    whole.LoadFromBytes(xml);
    test::LoadInPieces(pieces, xml, 7);
    EXPECT_EQ(pieces.log, whole.log) << xml.substr(0, 16);
    EXPECT_GT(work.BytesRetried, 0u);  // the work is counted
    EXPECT_LE(work.BytesRetried, 4 * xml.size()) << xml.substr(0, 16);
  }
}

// The tokenizer reads none of the tags a skipped subtree holds when they are plain, however many;
// it reads the end tag that closes the subtree, and what the scanner leaves to it.
TEST(TXpgReadXML_PassOver, PlainTagsCostTheTokenizerNothing) {
  const auto counts = [](const std::string& inner) {
    Skipper s(true);
    TXpgReadWork work;
    s.CountWork(&work);
    s.LoadFromBytes("<root><skip><c/>" + inner + "</skip><a/></root>");
    EXPECT_EQ(s.log.substr(s.log.find("Eskip")), "Eskip d2\nBa d2 n0\nEa d2\nEroot d1\n");
    return std::pair(work.TokensRead, work.TagsPassedOver);
  };
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "<c><v>1</v></c><c r=\"a>b\"/><x:c/>";
  const auto [read0, passed0] = counts("");
  const auto [read1, passed1] = counts(many);
  EXPECT_EQ(read1, read0);
  EXPECT_EQ(passed1 - passed0, 10000u * 6);
  // a comment among them is the tokenizer's, and the tags after it are passed over again
  const auto [read2, passed2] = counts(many + "<!-- c -->" + many);
  EXPECT_EQ(read2, read0 + 1);
  EXPECT_EQ(passed2 - passed0, 20000u * 6);
  // tags that declare namespaces too (their bindings gone with them: the element after the
  // subtree is in no namespace)
  std::string declaring;
  for (int i = 0; i < 10000; ++i)
    declaring += "<p:a xmlns:p=\"urn:p\"><q:b xmlns:q='urn:q' xmlns=\"urn:d\"/><c xmlns:r=\"urn:r\"/></p:a>";
  const auto [read3, passed3] = counts(declaring);
  EXPECT_EQ(read3, read0);
  EXPECT_EQ(passed3 - passed0, 10000u * 4);
}

}  // namespace
}  // namespace xls
