// The Word package reader over packages built here and damaged copies of real ones: markup read by
// namespace, damage told by unit, part and place, and text read as far as the bytes go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>

#include "office/detail/namedparts.h"
#include "office/officeautomation.h"
#include "office/wordtext.h"
#include "platform/textcodec.h"
#include "tests/office/office_fixtures.h"
#include "tests/office/textwords.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/crowdedkeys.h"
#include "tests/support/damagedcopies.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"
#include "xls/package/xpgreadxml.h"

namespace kws {
namespace {

using test::DataFile;
using test::DocxTextTold;
using test::kRels;
using test::kTypes;
using test::TextTold;
using test::WordTextTold;

// ---- packages built here
// -----------------------------------------------------------------------

std::u16string DocxText(const std::string& body, const char* ns =
                                                     "xmlns:q=\"http://schemas.openxmlformats.org/"
                                                     "wordprocessingml/2006/main\"") {
  const std::string main = std::string("<q:document ") + ns + "><q:body>" + body + "</q:body></q:document>";
  return ReadDocxText(test::ZipWriter()
                          .Deflated("[Content_Types].xml", kTypes)
                          .Deflated("_rels/.rels", kRels)
                          .Deflated("word/main.xml", main)
                          .Bytes());
}

// A damaged or encrypted package is told by its unit, what is wrong, the part and the place, in
// the form every reader's error takes; the same when the document is opened (its check) and when
// its text is read.
TEST(OfficeDocx, DamagedPackagesNameUnitPartAndPlace) {
  const std::string main =
      "<q:document xmlns:q=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><q:body>"
      "<q:p><q:r><q:t>text</q:t></q:r></q:p></q:body></q:document>";
  const auto package = [](std::string_view types, std::string_view mainPart) {
    test::ZipWriter zip;
    zip.Deflated("_rels/.rels", kRels).Deflated("word/main.xml", mainPart);
    if (!types.empty()) zip.Deflated("[Content_Types].xml", types);  // last, as LibreOffice writes it
    return zip.Bytes();
  };
  const std::string sound = package(kTypes, main);
  const size_t mainHeader = sound.find("word/main.xml") - 30;
  const std::string cutMain = main.substr(0, main.find("<q:r>"));
  test::CfbWriter encrypted;
  encrypted.AddStream(u"EncryptionInfo", std::string(64, '\x04'));
  encrypted.AddStream(u"EncryptedPackage", std::string(600, '\x5A'));
  // As some writers save it: a WordDocument stream of zeros beside the encryption streams.
  test::CfbWriter encryptedWithWord;
  encryptedWithWord.AddStream(u"EncryptionInfo", std::string(64, '\x04'));
  encryptedWithWord.AddStream(u"EncryptedPackage", std::string(600, '\x5A'));
  encryptedWithWord.AddStream(u"WordDocument", std::string(4096, '\0'));
  const struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"encrypted package", encrypted.Build().bytes, "package: encrypted (EncryptionInfo, EncryptedPackage)"},
      {"encrypted package with a WordDocument of zeros", encryptedWithWord.Build().bytes,
       "package: encrypted (EncryptionInfo, EncryptedPackage)"},
      {"main part cut", package(kTypes, cutMain),
       "package: Unexpected end of file in XML (word/main.xml, line 1, column " +
           std::to_string(cutMain.size()) + ")"},
      {"content types of bad deflate data",
       test::ZipWriter()
           .Deflated("_rels/.rels", kRels)
           .Deflated("word/main.xml", main)
           .AddPacked("[Content_Types].xml", 8, std::string(8, '\xFF'), 0, 1000)
           .Bytes(),
       "ZLib decompress error ([Content_Types].xml)"},
      {"main part of bad deflate data",
       test::ZipWriter()
           .Deflated("[Content_Types].xml", kTypes)
           .Deflated("_rels/.rels", kRels)
           .AddPacked("word/main.xml", 8, std::string(8, '\xFF'), 0, 1000)
           .Bytes(),
       "ZLib decompress error (word/main.xml, byte offset 0 of the entry's inflated data)"},
      {"main part missing",
       test::ZipWriter().Deflated("[Content_Types].xml", kTypes).Deflated("_rels/.rels", kRels).Bytes(),
       "package: main part missing (word/main.xml)"},
      {"cut before the main part", sound.substr(0, mainHeader + 10),
       "File is not a valid ZIP file: no zip directory, and the one entry found without it holds no "
       "word-processing main part (byte offset " +
           std::to_string(mainHeader) + " of the archive)"},
  };
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  const auto failure = [](const std::function<void()>& read) {
    try {
      read();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("read");
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = tmp.Write(std::string(c.name) + ".docx", c.file);
    EXPECT_EQ(failure([&] { ReadWordText(file); }), c.expected) << c.name;
    EXPECT_EQ(failure([&] { app->Open(file)->Find(u"text"); }), c.expected) << c.name;
  }
}

// A main part whose XML cannot be read past a fault (nested deeper than the tokenizer reads) keeps
// the text before the fault, told as a loss that names the part; one that gave no text before its
// fault is still refused. End tags that close nothing open are stepped over, however many: the text
// after them is read, and told once.
TEST(OfficeDocx, MainPartNotWellFormedHalfwayKeepsTheTextBefore) {
  const std::string head =
      "<q:document xmlns:q=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><q:body>"
      "<q:p><q:r><q:t>before the fault</q:t></q:r></q:p>";
  const std::string tail = "<q:p><q:r><q:t>after the fault</q:t></q:r></q:p></q:body></q:document>";
  const auto package = [](const std::string& mainPart) {
    return test::ZipWriter()
        .Deflated("[Content_Types].xml", kTypes)
        .Deflated("_rels/.rels", kRels)
        .Deflated("word/main.xml", mainPart)
        .Bytes();
  };
  std::string strays, deep;
  for (int64_t i = 0; i <= 10000; ++i) strays += "</q:r>";
  for (int i = 0; i <= xls::kXpgMaxDepth; ++i) deep += "<q:x>";
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  const struct {
    std::string fault;
    bool after;
    const char* told;
  } cases[] = {
      {"</q:r>", true,
       "package: word/main.xml read past 1 fault of its XML: 1 end tag naming no element open"},
      {"<q:p><q:r></q:p>", true,
       "package: word/main.xml read past 1 fault of its XML: 1 end tag naming an element further up"},
      {strays, true,
       "package: word/main.xml read past 10001 faults of its XML: 10001 end tags naming no element"},
      {deep, false,
       "package: word/main.xml cannot be read past a fault, the text after it is not read (XML nesting too "
       "deep "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.substr(0, 20));
    const std::filesystem::path file = tmp.Write("halfway.docx", package(head + c.fault + tail));
    WordTextLost lost;
    const std::u16string text = WordTextTold(file, lost);
    EXPECT_NE(text.find(u"before the fault"), std::u16string::npos);
    EXPECT_EQ(text.find(u"after the fault") != std::u16string::npos, c.after);
    ASSERT_GE(lost.size(), 1u);
    EXPECT_TRUE(lost[0].what.starts_with(c.told)) << lost[0].what;
    EXPECT_EQ(lost[0].kind, c.after ? WordToldKind::Past : WordToldKind::Lost);
    EXPECT_NE(lost[0].what.find("(word/main.xml, line 1, column "), std::string::npos) << lost[0].what;
    auto doc = app->Open(file);
    EXPECT_TRUE(doc->Find(u"before the fault"));
    EXPECT_EQ(doc->lost(), lost);
    EXPECT_EQ(doc->Find(u"after the fault"), c.after);
  }
  // The fault before any text: nothing to keep, the document is not read.
  const std::filesystem::path first = tmp.Write(
      "first.docx",
      package(
          "<q:document xmlns:q=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><q:body>" +
          deep + tail));
  EXPECT_THROW(ReadWordText(first), WordTextError);
}

TEST(OfficeDocx, MarkupByNamespaceNotPrefix) {
  const std::u16string b(1, kWordTextBreak);
  // Any prefix bound to the namespace; the main part found through the package
  // relationship.
  EXPECT_EQ(DocxText("<q:p><q:r><q:t>Hello </q:t></q:r><q:r><q:t>world</q:t></q:r></q:p>"),
            u"Hello world" + b);
  // A default namespace, the strict namespace.
  EXPECT_EQ(DocxText("<p><r><t>a&amp;b</t></r></p>",
                     "xmlns=\"http://schemas.openxmlformats.org/"
                     "wordprocessingml/2006/main\""),
            u"a&b" + b);
  EXPECT_EQ(DocxText("<q:p><q:r><q:t>s</q:t></q:r></q:p>",
                     "xmlns:q=\"http://purl.oclc.org/ooxml/wordprocessingml/main\""),
            u"s" + b);
  // Elements of another namespace with the same local names carry no text.
  EXPECT_EQ(DocxText("<q:p><x:t "
                     "xmlns:x=\"urn:other\">no</x:t><q:r><q:t>yes</q:t></q:r></q:p>"),
            u"yes" + b);
}

// A prefix bound to the namespace holds in its element only: out of its scope, or bound again to
// another namespace, it carries no text.
TEST(OfficeDocx, PrefixBindingsEndWithTheirElement) {
  const std::u16string b(1, kWordTextBreak);
  EXPECT_EQ(
      DocxText("<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
               "<w:r><w:t>in</w:t></w:r></w:p><w:p xmlns:w=\"urn:other\"><w:r><w:t>out</w:t></w:r></w:p>"
               "<q:p><w:t>unbound</w:t></q:p>"),
      u"in" + b);
}

// 40,000 paragraphs that each bind a prefix of their own are each read as Word text (a list of
// every prefix ever bound, searched per element, took minutes). The reader finds names by the
// tokenizer's namespaces; the tokenizer's own test bounds the prefixes it compares per element
// for such a document (TXpgReadXML_Namespaces.ManyBindingsCostLinearTime).
TEST(OfficeDocx, ManyPrefixBindingsCostLinearTime) {
  std::string body;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    const std::string p = "p" + std::to_string(i);
    body += "<" + p + ":p xmlns:" + p +
            "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><" + p + ":r><" + p +
            ":t>w</" + p + ":t></" + p + ":r></" + p + ":p>";
  }
  const std::u16string text = DocxText(body + "<q:p><q:r><q:t>needle</q:t></q:r></q:p>");
  EXPECT_EQ(text.size(), size_t(2 * n + 7));
  EXPECT_EQ(text.substr(text.size() - 7), u"needle" + std::u16string(1, kWordTextBreak));
}

TEST(OfficeDocx, DeletionsMovesAndFieldCodesLeftOut) {
  const std::u16string b(1, kWordTextBreak);
  EXPECT_EQ(DocxText("<q:p><q:r><q:t>A</q:t></q:r><q:del><q:r><q:delText>gone</"
                     "q:delText></q:r></q:del>"
                     "<q:moveFrom><q:r><q:t>moved</q:t></q:r></"
                     "q:moveFrom><q:ins><q:r><q:t>B</q:t></q:r></q:ins>"
                     "<q:r><q:fldChar q:fldCharType=\"begin\"/></q:r><q:r><q:instrText> "
                     "DATE </q:instrText></q:r>"
                     "<q:r><q:fldChar "
                     "q:fldCharType=\"separate\"/></q:r><q:r><q:t>C</q:t></q:r>"
                     "<q:r><q:fldChar q:fldCharType=\"end\"/></q:r>"
                     "<q:fldSimple q:instr=\" PAGE "
                     "\"><q:r><q:t>D</q:t></q:r></q:fldSimple>"
                     "<q:r><q:pict><q:txbxContent><q:p><q:r><q:t>box</q:t></q:r></q:p></q:txbxContent></"
                     "q:pict></q:r></q:p>"),
            u"ABCD" + b);
  EXPECT_EQ(DocxText("<q:tbl><q:tr><q:tc><q:p><q:r><q:t>x</q:t></q:r></q:p></"
                     "q:tc><q:tc><q:p><q:r><q:t>y</q:t><q:tab/>"
                     "<q:t>z</q:t><q:br/><q:t>w</q:t><q:noBreakHyphen/><q:t>v</"
                     "q:t></q:r></q:p></q:tc></q:tr></q:tbl>"),
            u"x" + b + u"y" + b + u"z" + b + u"w-v" + b);
}

// Readings over base text (ruby, as Word stores furigana) are kept apart: the base text runs on
// unbroken as LibreOffice reads it (its plain text of the same file is the oracle: the lines left
// when the readings are taken out), and each reading stands between breaks of its own, found as
// written and never joined to its base.
TEST(OfficeDocx, RubyBaseTextRunsOnAndReadingsStandApart) {
  const std::u16string text = ReadWordText(DataFile("ruby.docx"));
  std::vector<std::u16string> pieces{u""};
  for (char16_t c : text) {
    if (c != kWordTextBreak)
      pieces.back() += c;
    else if (!pieces.back().empty())
      pieces.emplace_back();
  }
  if (pieces.back().empty()) pieces.pop_back();
  // The readings make_ruby.py wrote.
  const std::vector<std::u16string> readings{u"とう", u"きょう", u"たんとう", u"しゃ", u"しめい"};
  std::vector<std::u16string> base, read;
  for (const std::u16string& p : pieces)
    (std::find(readings.begin(), readings.end(), p) != readings.end() ? read : base).push_back(p);
  EXPECT_EQ(read, readings);
  std::ifstream in(DataFile("ruby-libreoffice.txt"), std::ios::binary);
  std::string peer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (peer.rfind("\xEF\xBB\xBF", 0) == 0) peer.erase(0, 3);
  std::vector<std::u16string> lines;
  std::istringstream stream(peer);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty()) lines.push_back(Utf8ToUtf16(line));
  EXPECT_EQ(base, lines);
  OwnOfficeAutomation automation;
  auto doc = automation.Connect(OfficeProgram::Word)->Open(DataFile("ruby.docx"));
  for (const char16_t* found : {u"新東京駅", u"東京", u"担当者氏名", u"とう", u"しめい"})
    EXPECT_TRUE(doc->Find(found));
  for (const char16_t* apart : {u"東とう", u"とう東", u"新とう", u"きょう京", u"当たんとう", u"とうきょう"})
    EXPECT_FALSE(doc->Find(apart));
}

// A package whose zip is cut short or whose directory is damaged, so that its entries are found
// by their local headers, is searched in what it holds and told as read in part, naming the
// parts it names that were cut short or not found; the whole package says nothing.
TEST(OfficeDocx, PackageWithoutItsDirectoryToldReadInPart) {
  const std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
      R"(<Override PartName="/word/footnotes.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"/></Types>)";
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
  const std::string mainRels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target="../word/footnotes.xml"/>)"
      R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.com/x" TargetMode="External"/></Relationships>)";
  const std::string main =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
      R"(<w:p><w:r><w:t>alpha beta</w:t></w:r></w:p></w:body></w:document>)";
  const std::string whole =
      test::ZipWriter()
          .Deflated("[Content_Types].xml", types)
          .Deflated("_rels/.rels", rels)
          .Deflated("word/document.xml", main)
          .Deflated("word/_rels/document.xml.rels", mainRels)
          .Stored("word/styles.xml", "<styles>" + std::string(1500, 's') + "</styles>")
          .Stored("word/footnotes.xml", "<footnotes>" + std::string(1500, 'f') + "</footnotes>")
          .Bytes();
  const auto local = [&](const std::string& name) { return whole.find(name) - 30; };  // its local header
  const auto central = [&](const std::string& name) {
    return whole.find(name, whole.find("PK\x01\x02")) - 46;
  };
  std::string badSignature = whole, badSize = whole;
  badSignature[central("word/styles.xml") + 3] = 0x03;
  badSize[central("word/styles.xml") + 20] ^= 0x01;
  const std::string head = "package: zip directory missing or damaged, ";
  const struct {
    const char* name;
    std::string file;
    std::string lost;
  } cases[] = {
      {"whole", whole, ""},
      {"cut in the last part", whole.substr(0, whole.find("<footnotes>") + 100),
       head + "6 entries found by their local headers; cut short: word/footnotes.xml"},
      {"cut before two parts", whole.substr(0, local("word/styles.xml") + 10),
       head + "4 entries found by their local headers; not found: word/styles.xml, word/footnotes.xml"},
      {"a directory record's signature damaged", badSignature,
       head + "6 entries found by their local headers; every part the package names found, what followed "
              "them not known"},
      {"a directory record's size damaged", badSize,
       head + "6 entries found by their local headers; every part the package names found, what followed "
              "them not known"},
  };
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  for (const auto& c : cases) {
    const WordTextLost want = c.lost.empty() ? WordTextLost{} : WordTextLost{{c.lost}};
    auto doc = app->Open(tmp.Write("doc.docx", c.file));
    EXPECT_TRUE(doc->Find(u"alpha")) << c.name;
    EXPECT_EQ(doc->lost(), want) << c.name;
    EXPECT_FALSE(doc->Find(u"omega")) << c.name;
    EXPECT_EQ(doc->lost(), want) << c.name;
  }
}

// A package without its directory whose content types list 2,000 parts it lacks, their names
// crowded where the seed is left out (hashes under the seed 0 sharing their top 4 bits,
// tests/support/crowdedkeys.h): each is named once as not found; and the list of names that
// text is made of (detail/namedparts.h), given the same names twice each, keeps each once, with
// the walks to them a few places each under the seed (an unordered set of them, which this was,
// is filled by names a file chooses into one bucket of the standard library's unseeded hash).
TEST(OfficeDocx, NamesNotFoundCrowdedWithoutTheSeedScatter) {
  constexpr size_t kNames = 2000;
  const auto names = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kNames, [](uint64_t k) { return u"word/lost" + Utf8ToUtf16(std::to_string(k)) + u".xml"; });
  std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)";
  for (const std::u16string& name : names)
    types += "<Override PartName=\"/" + Utf16ToUtf8(name) + "\" ContentType=\"application/x\"/>";
  types += "</Types>";
  const std::string whole =
      test::ZipWriter()
          .Deflated("[Content_Types].xml", types)
          .Deflated(
              "_rels/.rels",
              R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
              R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)")
          .Deflated(
              "word/document.xml",
              R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
              R"(<w:p><w:r><w:t>alpha</w:t></w:r></w:p></w:body></w:document>)")
          .Bytes();
  const std::string cut = whole.substr(0, whole.find("PK\x01\x02"));
  WordTextLost lost;
  std::u16string text;
  ReadDocxText(
      cut,
      [&](std::u16string_view t) {
        text += t;
        return true;
      },
      &lost);
  EXPECT_NE(text.find(u"alpha"), std::u16string::npos);
  ASSERT_FALSE(lost.empty());
  EXPECT_NE(lost[0].what.find("not found: word/lost"), std::string::npos) << lost[0].what;
  EXPECT_NE(lost[0].what.find(" and " + std::to_string(kNames - 8) + " more"), std::string::npos)
      << lost[0].what;
  // The list of the names as the text is made of it: each once, in the order named, and the walks
  // over the set beside it a few a name.
  detail::NamedParts parts;
  for (const std::u16string& name : names)
    for (int twice = 0; twice < 2; ++twice) parts.Add(name);
  parts.Add(u"");
  EXPECT_EQ(parts.named, names);
  const uint64_t walked = xls::detail::THashIndexWalks::Total(xls::detail::TKeyTableProbe::Index(parts.seen));
  EXPECT_GE(walked, kNames);
  EXPECT_LT(walked, uint64_t{4} * kNames) << "names crowded into one run of places";
}

// The texts of the complete w:t elements of `xml` (a main part, or the start of one), found by
// their tags alone.
std::vector<std::string> RunTexts(const std::string& xml) {
  std::vector<std::string> texts;
  for (size_t at = 0; (at = xml.find("<w:t", at)) != std::string::npos; ++at) {
    const size_t open = xml.find('>', at);
    if (open == std::string::npos || (xml[at + 4] != '>' && xml[at + 4] != ' ')) continue;
    const size_t close = xml.find("</w:t>", open);
    if (close == std::string::npos) break;
    if (xml[open - 1] != '/') texts.push_back(xml.substr(open + 1, close - open - 1));
  }
  return texts;
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// Copies of a document LibreOffice saved, damaged as damaged copies of real documents are: cut
// inside the main part (three places), cut after it but before the content types, the end
// record's directory offset moved (one byte on, 700 back, past the end of the file), the main
// part's deflate data overwritten midway, its CRC-32 changed, both of these also in a copy without
// its directory (LibreOffice writes the sizes and CRC-32 in a descriptor after the data, so the
// scan of local headers must step over the damaged data to the entries after it), the styles
// part's directory record placing it past the end of the file. Each is read as far as it goes:
// every text of the main part before the damage is found (zlib's inflating of the bytes there,
// their complete w:t elements), and the loss is told with the part named; the whole copy says
// nothing.
TEST(OfficeDocx, DamagedCopiesReadAsFarAsTheyGo) {
  const std::string whole = test::ReadFileBytes(DataFile("sample.docx"));
  const size_t local = whole.find("word/document.xml") - 30;  // its local header, the name's first place
  ASSERT_EQ(Le32(whole, local), 0x04034B50u);
  const size_t data = local + 30 + (uint8_t(whole[local + 26]) | uint8_t(whole[local + 27]) << 8) +
                      (uint8_t(whole[local + 28]) | uint8_t(whole[local + 29]) << 8);
  // Its sizes are in the directory (LibreOffice writes them after the data).
  const size_t packed = Le32(whole, whole.find("word/document.xml", whole.find("PK\x01\x02")) - 46 + 20);
  const std::string mainXml = kws::test::InflatedPrefix(whole.substr(data, packed));
  const size_t types = whole.find("[Content_Types].xml") - 30;
  const size_t end = whole.size() - 22;
  const auto directoryRecord = [&](const char* name) {
    return whole.find(name, whole.find("PK\x01\x02")) - 46;
  };
  const auto set32 = [](std::string bytes, size_t at, uint32_t to) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(to >> (8 * i));
    return bytes;
  };
  std::string damaged = whole;
  damaged.replace(data + packed * 6 / 10, 8, 8, '\xFF');
  const size_t damagedSize = kws::test::InflatedPrefix(damaged.substr(data, packed)).size();
  ASSERT_LT(damagedSize, mainXml.size());
  const size_t mainRecord = directoryRecord("word/document.xml");
  const uint32_t pastTheEnd = uint32_t(whole.size() + 1000);
  const auto moved = [&](int64_t by) {
    std::string bytes = whole;
    const uint32_t to = uint32_t(int64_t(Le32(whole, end + 16)) + by);
    for (int i = 0; i < 4; ++i) bytes[end + 16 + size_t(i)] = char(to >> (8 * i));
    return bytes;
  };
  const std::string head = "package: zip directory missing or damaged, ";
  const std::string rest =
      "not found: [Content_Types].xml, word/styles.xml, word/fontTable.xml, word/settings.xml";
  // Without the directory and the end record: the archive's local records alone.
  const auto noDirectory = [&](const std::string& bytes) { return bytes.substr(0, Le32(whole, end + 16)); };
  ASSERT_EQ(Le32(whole, data + packed), 0x08074B50u);  // the main part's signed data descriptor
  const std::string crcChanged = set32(whole, data + packed + 4, Le32(whole, data + packed + 4) ^ 1);
  const std::string allFound =
      head +
      "9 entries found by their local headers; every part the package names found, what followed them "
      "not known";
  const std::string damagedMidway =
      "package: word/document.xml is damaged: the text before the damage read as it inflated, where it may "
      "differ from what was written, the text after it not read (ZLib decompress error "
      "(word/document.xml, byte offset " +
      std::to_string(damagedSize) + " of the entry's inflated data))";
  // Read whole as it inflated, its checksum alone failing: damaged bytes, nothing lost.
  const WordTold readWhole{
      "package: word/document.xml did not match its checksum, its text read whole as it inflated, where it "
      "may differ from what was written (ZIP entry \"word/document.xml\" is damaged (CRC-32 mismatch))",
      WordToldKind::Damaged};
  const struct {
    std::string name;
    std::string file;
    WordTextLost lost;
    bool everyWord = true;  // the main part's bytes all there and inflating
  } cases[] = {
      {"whole", whole, {}},
      {"main part's deflate data damaged midway", damaged, {{damagedMidway}}, false},
      {"main part's CRC-32 changed",
       set32(whole, mainRecord + 16, Le32(whole, mainRecord + 16) ^ 1),
       {readWhole}},
      {"no directory, main part's deflate data damaged midway",
       noDirectory(damaged),
       {{allFound}, {damagedMidway}},
       false},
      {"no directory, main part's CRC-32 changed", noDirectory(crcChanged), {{allFound}, readWhole}, true},
      {"styles record past the end of the file",
       set32(whole, directoryRecord("word/styles.xml") + 42, pastTheEnd),
       {{"package: zip entry word/styles.xml not read: its directory record places it past the end of the "
         "file "
         "(Unknown zip file (word/styles.xml, byte offset " +
         std::to_string(pastTheEnd) + " of the archive))"}}},
      {"cut at 30%",
       whole.substr(0, data + packed * 3 / 10),
       {{head + "5 entries found by their local headers; cut short: word/document.xml; " + rest}}},
      {"cut at 60%",
       whole.substr(0, data + packed * 6 / 10),
       {{head + "5 entries found by their local headers; cut short: word/document.xml; " + rest}}},
      {"cut at 90%",
       whole.substr(0, data + packed * 9 / 10),
       {{head + "5 entries found by their local headers; cut short: word/document.xml; " + rest}}},
      {"cut before the content types",
       whole.substr(0, types + 10),
       {{head + "8 entries found by their local headers; not found: [Content_Types].xml"}}},
      {"directory offset +1", moved(1), {{allFound}}},
      {"directory offset -700", moved(-700), {{allFound}}},
      {"directory offset past the end", moved(int64_t(whole.size())), {{allFound}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t cutAt = c.file.size() < data + packed ? c.file.size() - data : packed;
    const std::vector<std::string> before = RunTexts(kws::test::InflatedPrefix(c.file.substr(data, cutAt)));
    if (cutAt == packed && c.everyWord) {
      EXPECT_EQ(before, RunTexts(mainXml));
    } else if (cutAt == packed) {
      ASSERT_FALSE(before.empty());  // words before the damage, to be found
    }
    WordTextLost lost;
    const std::u16string text = DocxTextTold(c.file, lost);
    for (const std::string& t : before) EXPECT_NE(text.find(Utf8ToUtf16(t)), std::u16string::npos) << t;
    EXPECT_EQ(lost, c.lost);
  }

  // 120 more directory records, each placing its entry past the end of the file: the text read
  // whole, the first 100 entries told by name, the others in one line with their count.
  ASSERT_EQ(Le32(whole, end), 0x06054B50u);
  ASSERT_EQ(Le32(whole, end + 12) + Le32(whole, end + 16), end);  // the directory ends at its end record
  std::string records;
  const uint32_t farPast = 0x7FFFFFF0;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "word/media/m" + std::to_string(1000 + i) + ".png";
    std::string r = set32(set32(std::string(46, '\0'), 0, 0x02014B50), 42, farPast);
    r[28] = char(name.size());
    records += r + name;
  }
  const uint16_t entries = uint16_t(whole[end + 10] | whole[end + 11] << 8) + 120;
  std::string tail = whole.substr(end);
  tail[8] = tail[10] = char(entries & 0xFF);
  tail[9] = tail[11] = char(entries >> 8);
  tail = set32(tail, 12, uint32_t(Le32(whole, end + 12) + records.size()));
  WordTextLost lost;
  const std::u16string text = DocxTextTold(whole.substr(0, end) + records + tail, lost);
  for (const std::string& t : RunTexts(mainXml))
    EXPECT_NE(text.find(Utf8ToUtf16(t)), std::u16string::npos) << t;
  ASSERT_EQ(lost.size(), 101u);
  EXPECT_EQ(
      lost[0].what,
      "package: zip entry word/media/m1000.png not read: its directory record places it past the end of the "
      "file (Unknown zip file (word/media/m1000.png, byte offset " +
          std::to_string(farPast) + " of the archive))");
  EXPECT_EQ(
      lost[100].what,
      "package: 20 more zip entries not read: their directory records place them past the end of the file");
}

// The words libxml2's recovering parse (lxml, recover=True: tests/support/lxml_recover.py) reads
// of the main part of `file`, in their order.
std::vector<std::string> RecoveringWords(const std::filesystem::path& file) {
  const std::string cmd = test::Python() + " '" +
                          (test::SourceDir() / "tests/support/lxml_recover.py").string() + "' '" +
                          file.string() + "' word/document.xml words";
  int status = 0;
  const std::string out = test::CommandOutput(cmd, status);
  EXPECT_EQ(status, 0) << cmd;
  return test::Words(out);
}

// The document LibreOffice wrote (tests/data/office/sample.docx, seven paragraphs): its bytes, its
// entries in the order of its directory, and its main part, word/document.xml, packed (an entry
// of `entries`) and inflated. Read by ReadSampleDocx, under ASSERT_NO_FATAL_FAILURE: a fatal
// failure where the main part is missing.
struct SampleDocx {
  SampleDocx() = default;
  SampleDocx(const SampleDocx&) = delete;  // `document` points into `entries`
  SampleDocx& operator=(const SampleDocx&) = delete;
  std::string bytes;
  std::vector<test::PackedEntry> entries;
  const test::PackedEntry* document = nullptr;
  std::string main;
};

void ReadSampleDocx(SampleDocx& doc) {
  doc.bytes = test::ReadFileBytes(DataFile("sample.docx"));
  doc.entries = test::ArchiveEntries(doc.bytes);
  const auto it = std::find_if(doc.entries.begin(), doc.entries.end(),
                               [](const test::PackedEntry& e) { return e.name == "word/document.xml"; });
  ASSERT_NE(it, doc.entries.end());
  doc.document = &*it;
  doc.main = kws::test::InflatedPrefix(it->packed);
}

// Copies of a document LibreOffice wrote (tests/data/office/sample.docx, seven paragraphs) whose
// main part has an end tag that closes nothing open at its fourth paragraph's end: a stray one
// after it, its own end tag misnamed, its last run left open (its end tag names an element further
// up). Each reads every word of the sound document, in order, as libxml2's recovering parse reads
// of the damaged part, where the strict reading lost every word after the fault; the fault is told
// once, naming the part, its place and what was done.
TEST(OfficeDocx, EndTagsThatCloseNothingOpen_SteppedOverAndTold) {
  SampleDocx doc;
  ASSERT_NO_FATAL_FAILURE(ReadSampleDocx(doc));
  const std::string& sound = doc.bytes;
  const std::vector<test::PackedEntry>& entries = doc.entries;
  const std::string& main = doc.main;
  size_t fourth = 0;
  for (int k = 0; k < 4; ++k) fourth = main.find("</w:p>", fourth + (k ? 1 : 0));
  ASSERT_NE(fourth, std::string::npos);
  const size_t lastRunEnd = main.rfind("</w:r>", fourth);
  ASSERT_NE(main.substr(fourth + 6, 4), "</w:");  // a paragraph follows
  const struct {
    const char* name;
    std::string part;
    const char* told;
  } cases[] = {
      {"stray", main.substr(0, fourth + 6) + "</w:stray>" + main.substr(fourth + 6),
       "1 end tag naming no element open passed over (the first: Syntax error in XML: end tag \"w:stray\" "
       "does not close element \"w:body\" (word/document.xml, line 2, column "},
      {"misnamed", main.substr(0, fourth) + "</w:px>" + main.substr(fourth + 6),
       "1 end tag taken for the misnamed end of the element open (the first: Syntax error in XML: end tag "
       "\"w:px\" does not close element \"w:p\" (word/document.xml, line 2, column "},
      {"ancestor", main.substr(0, lastRunEnd) + main.substr(lastRunEnd + 6),
       "1 end tag naming an element further up, closing 1 element left open inside it (the first: Syntax "
       "error in XML: end tag \"w:p\" does not close element \"w:r\" (word/document.xml, line 2, column "},
  };
  test::TempDir tmp;
  const std::vector<std::string> whole = test::Words(ReadDocxText(sound));
  ASSERT_GT(whole.size(), 20u);
  EXPECT_EQ(RecoveringWords(DataFile("sample.docx")), whole);
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file =
        tmp.Write(std::string(c.name) + ".docx", test::Repacked(entries, {{"word/document.xml", c.part}}));
    WordTextLost lost;
    const std::u16string text = WordTextTold(file, lost);
    EXPECT_EQ(test::Words(text), whole);
    EXPECT_EQ(RecoveringWords(file), whole);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_TRUE(lost[0].what.starts_with("package: word/document.xml read past 1 fault of its XML: " +
                                         std::string(c.told)))
        << lost[0].what;
    EXPECT_EQ(lost[0].kind, WordToldKind::Past);
    auto doc = app->Open(file);
    EXPECT_TRUE(doc->Find(u"Visit the linked words here"));
    EXPECT_EQ(doc->lost(), lost);
  }
}

// Copies of the document LibreOffice wrote (sample.docx), damaged in its main part as real copies
// are, each read word for word against the sound document:
// - one byte flipped in the part's deflate data, at places drawn from a fixed seed: the inflater
//   writes junk until it notices, and the first fault of XML in that junk ends the reading. Every
//   text before the damage is read, and the loss names the damage;
// - the document element's end tag halfway, an extra end tag after every run, a paragraph's end tag
//   inserted after its first run (its own end tag passed over later): every word is read, none joined
//   to the next paragraph's, and the faults are told once.
TEST(OfficeDocx, DamagedCopies_NoWordMadeUpNoneLostInSoundBytes) {
  SampleDocx doc;
  ASSERT_NO_FATAL_FAILURE(ReadSampleDocx(doc));
  const std::string& sound = doc.bytes;
  const std::vector<test::PackedEntry>& entries = doc.entries;
  const test::PackedEntry& document = *doc.document;
  const std::string& main = doc.main;
  const std::vector<std::string> whole = test::Words(ReadDocxText(sound));
  std::mt19937 seed(110);
  int endedAtDamage = 0;  // copies read up to their damage
  for (int k = 0; k < 8; ++k) {
    const size_t at = document.packed.size() / 8 + seed() % (document.packed.size() * 3 / 4);
    const uint8_t flip = uint8_t(1u << (seed() % 8));
    SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip) + " (seed 110)");
    test::ZipWriter zip;
    for (const auto& e : entries) {
      std::string packed = e.packed;
      if (&e == &document) packed[at] = char(uint8_t(packed[at]) ^ flip);
      zip.AddPacked(e.name, e.method, packed, e.crc, e.size);
    }
    WordTextLost lost;
    std::u16string text;
    try {
      text = DocxTextTold(zip.Bytes(), lost);
    } catch (const WordTextError& e) {
      EXPECT_NE(std::string(e.what()).find("word/document.xml"), std::string::npos) << e.what();
      continue;  // damaged before any text: not read
    }
    // Every text whose paragraph inflated sound is read; the damage is told, never as a fault read
    // past. (Junk before the first fault of XML, or junk without one whose damage shows at its CRC-32
    // alone, is still read as it inflated: the checks below hold for it.)
    std::string packed = document.packed;
    packed[at] = char(uint8_t(packed[at]) ^ flip);
    const std::string junk = kws::test::InflatedPrefix(packed);
    size_t sane = 0;
    while (sane < junk.size() && sane < main.size() && junk[sane] == main[sane]) ++sane;
    const size_t soundEnd = main.rfind("</w:p>", sane);
    if (soundEnd != std::string::npos) {
      for (const std::string& t : RunTexts(main.substr(0, soundEnd))) {
        EXPECT_NE(text.find(Utf8ToUtf16(t)), std::u16string::npos) << "lost: " << t;
      }
    }
    if (text != ReadDocxText(sound)) {
      ASSERT_EQ(lost.size(), 1u) << ::testing::PrintToString(lost);
      EXPECT_TRUE(
          lost[0].what.starts_with("package: word/document.xml is damaged") ||
          lost[0].what.starts_with("package: word/document.xml did not match its checksum, its text read "
                                   "whole as it inflated, "))
          << lost[0].what;
    }
    // Read up to a fault in damaged bytes, the paragraph open there is dropped: no word the sound
    // document lacks is read (junk read whole, its CRC-32 alone failing, is told as such).
    if (lost.size() == 1 && lost[0].what.starts_with("package: word/document.xml is damaged, ")) {
      for (const std::string& w : test::Words(text))
        EXPECT_TRUE(std::ranges::count(whole, w) > 0) << "made up: " << w << " / " << lost[0].what;
      ++endedAtDamage;
    }
  }
  EXPECT_GT(endedAtDamage, 0);
  size_t secondPara = main.find("</w:p>", main.find("</w:p>") + 1) + 6;
  std::string everyRun = main;
  for (size_t at = everyRun.find("</w:r>"); at != std::string::npos; at = everyRun.find("</w:r>", at + 12))
    everyRun.insert(at + 6, "</w:r>");
  // The fourth paragraph has three runs: its end tag inserted after the first.
  size_t fourth = 0;
  for (int k = 0; k < 3; ++k) fourth = main.find("</w:p>", fourth) + 6;
  const size_t firstRunEnd = main.find("</w:r>", fourth) + 6;
  const struct {
    const char* name;
    std::string part;
    const char* told;
  } cases[] = {
      {"root end halfway", main.substr(0, secondPara) + "</w:document>" + main.substr(secondPara),
       "1 end tag of the document element before more of its content passed over"},
      {"an end tag after every run", everyRun, "17 end tags naming no element open passed over"},
      {"a paragraph ended early", main.substr(0, firstRunEnd) + "</w:p>" + main.substr(firstRunEnd),
       "1 end tag naming no element open passed over"},
  };
  test::TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file =
        tmp.Write("copy.docx", test::Repacked(entries, {{"word/document.xml", c.part}}));
    WordTextLost lost;
    EXPECT_EQ(test::Words(WordTextTold(file, lost)), whole);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_TRUE(lost[0].what.starts_with("package: word/document.xml read past ")) << lost[0].what;
    EXPECT_NE(lost[0].what.find(c.told), std::string::npos) << lost[0].what;
    EXPECT_EQ(lost[0].kind, WordToldKind::Past);
  }
}

// Copies of the sample document whose main part holds its paragraphs again and again, to about
// 4 KiB, 64 KiB and 1.5 MiB, with the CRC-32 field of that entry flipped (its bytes inflate sound,
// the mismatch met at their end), alone or with a stray end tag or the end tags of the body and the
// document between two paragraphs, early (a tenth in) or late (near its end, where the read ahead
// has met the mismatch before the reading reaches the fault): a paragraph of its own word stands
// right before the fault and one right after it. The document is told "read whole" only where no
// fault ended the reading, every word then found; at a fault the reading ends, the word before it
// found and the one after it not, told as read as it inflated up to the fault with the fault
// named, never the checksum in its place. The same copies with their CRC-32 right read past the
// fault, both words found.
TEST(OfficeDocx, DamagedMainPartCopies_ToldAsTheyWereRead) {
  SampleDocx doc;
  ReadSampleDocx(doc);
  const size_t body = doc.main.find("<w:body>") + 8, tail = doc.main.rfind("<w:sectPr>");
  ASSERT_NE(tail, std::string::npos);
  const std::string paragraphs = doc.main.substr(body, tail - body);
  const auto crc = [](const std::string& b) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(b.data()), uInt(b.size())));
  };
  const std::string before = "<w:p><w:r><w:t>zzbeforefault</w:t></w:r></w:p>",
                    after = "<w:p><w:r><w:t>zzafterfault</w:t></w:r></w:p>";
  for (const size_t size : {size_t(4) << 10, size_t(64) << 10, size_t(1536) << 10}) {
    const size_t copies = std::max<size_t>(1, size / paragraphs.size());
    for (const char* fault : {"", "</w:x>", "</w:body></w:document>"})
      for (const bool late : {false, true}) {
        if (!*fault && late) continue;
        const size_t at = late ? copies - 1 : copies / 10;
        std::string main = doc.main.substr(0, body);
        for (size_t k = 0; k < copies; ++k) {
          if (k == at) main += before + fault + after;
          main += paragraphs;
        }
        main += doc.main.substr(tail);
        for (const bool flipCrc : {true, false}) {
          SCOPED_TRACE(std::to_string(size >> 10) + " KiB, fault \"" + fault + "\"" +
                       (late ? " late" : " early") + (flipCrc ? ", CRC-32 flipped" : ", sound"));
          test::ZipWriter zip;
          for (const auto& e : doc.entries)
            if (&e == doc.document)
              zip.AddPacked(e.name, 8, test::RawDeflate(main), crc(main) ^ (flipCrc ? 1u : 0u),
                            uint32_t(main.size()));
            else
              zip.AddPacked(e.name, e.method, e.packed, e.crc, e.size);
          WordTextLost lost;
          const std::u16string text = DocxTextTold(zip.Bytes(), lost);
          ASSERT_EQ(lost.size(), *fault || flipCrc ? 1u : 0u) << ::testing::PrintToString(lost);
          EXPECT_NE(text.find(u"zzbeforefault"), std::u16string::npos);
          if (!flipCrc) {
            EXPECT_NE(text.find(u"zzafterfault"), std::u16string::npos);
            if (*fault) {
              EXPECT_TRUE(lost[0].what.starts_with("package: word/document.xml read past ")) << lost[0].what;
              EXPECT_EQ(lost[0].kind, WordToldKind::Past);
            }
            continue;
          }
          const bool readWhole = lost[0].what.starts_with(
              "package: word/document.xml did not match its checksum, its text read whole as it inflated, ");
          EXPECT_EQ(readWhole, !*fault) << lost[0].what;
          EXPECT_EQ(lost[0].kind, *fault ? WordToldKind::Lost : WordToldKind::Damaged);
          EXPECT_EQ(text.find(u"zzafterfault") != std::u16string::npos, !*fault) << lost[0].what;
          if (*fault) {
            EXPECT_TRUE(lost[0].what.starts_with(
                "package: word/document.xml is damaged, its reading ended at a fault "
                "before the damage: the text before it read as it inflated, where it "
                "may differ from what was written, the text after it not read ("))
                << lost[0].what;
            const size_t named = lost[0].what.find("; the fault: ");
            ASSERT_NE(named, std::string::npos) << lost[0].what;
            EXPECT_FALSE(lost[0].what.substr(named).starts_with("; the fault: ZIP entry")) << lost[0].what;
          }
        }
      }
  }
}

// Damaged copies of a document LibreOffice wrote (sample.docx), made by
// tests/support/damaged_copies.py, every one's main part inflating to its end so that only the
// CRC-32 tells the damage: one byte of its deflate data flipped at places spread over it, the part
// cut in half and repacked with a CRC-32 that does not match, the document element's namespace
// damaged, the CRC-32 alone. A copy is told "read whole" only where lxml's strict parse reads the
// damaged part and the text of every w:t lxml finds in it was read (XML a strict parser rejects, or that
// ends before its document element does, is read in part); otherwise it is read in part, the
// XML's fault named after the checksum's mismatch. Where the damage left well-formed text (a
// letter changed, a paragraph's element renamed), words of the sound document are not there to
// read, and no rule of the XML can tell: such copies are read whole, told as read as they
// inflated, where they may differ from what was written. By design the tokenizer checks no
// encoding of a text: a copy whose only fault to lxml is text that is not UTF-8 may be read
// whole, counted apart.
TEST(OfficeDocx, DamagedCopiesOfRealFiles_ReadWholeOnlyWhereEveryWordWasRead) {
  const test::TempDir dir;
  int status = 0;
  std::string command;
  const std::vector<test::DamagedCopy> damaged = test::MakeDamagedCopies(
      DataFile("sample.docx"), dir.path(), 92, {"word/document.xml"}, status, command);
  ASSERT_EQ(status, 0) << command;
  std::vector<std::string> whole = test::Words(ReadDocxText(test::ReadFileBytes(DataFile("sample.docx"))));
  std::ranges::sort(whole);
  ASSERT_FALSE(whole.empty());
  int copies = 0, readWhole = 0, readInPart = 0, wellFormedJunk = 0, notUtf8 = 0;
  for (const test::DamagedCopy& copy : damaged) {
    const std::string &name = copy.name, &kind = copy.kind, &strict = copy.strict;
    SCOPED_TRACE(name);
    ++copies;
    WordTextLost lost;
    std::vector<std::string> words;
    std::u16string text;
    try {
      text = DocxTextTold(test::ReadFileBytes(dir.path() / name), lost);
      words = test::Words(text);
    } catch (const WordTextError& e) {
      // Damaged before any text: not read at all, the part named.
      EXPECT_NE(std::string(e.what()).find("word/document.xml"), std::string::npos) << e.what();
      EXPECT_NE(kind, "crc");
      ++readInPart;
      continue;
    }
    std::ranges::sort(words);
    std::vector<std::string> missing;
    std::ranges::set_difference(whole, words, std::back_inserter(missing));
    ASSERT_EQ(lost.size(), 1u) << ::testing::PrintToString(lost);
    const std::string& told = lost[0].what;
    if (told.starts_with("package: word/document.xml did not match its checksum, its text read whole as it "
                         "inflated, ")) {
      ++readWhole;
      EXPECT_EQ(lost[0].kind, WordToldKind::Damaged) << told;
      EXPECT_NE(strict, "bad") << told;
      notUtf8 += strict == "not-utf8";
      EXPECT_NE(kind, "cut");
      EXPECT_NE(kind, "ns");
      // Nothing dropped: the text of every w:t lxml finds in the damaged bytes is read (white
      // space aside: a paragraph's element renamed by the damage joins its text to the next).
      const auto solid = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
        return text;
      };
      const std::string ours = solid(Utf16ToUtf8(text));
      const std::string cmd = test::Python() + " '" +
                              (test::SourceDir() / "tests/support/lxml_recover.py").string() + "' '" +
                              (dir.path() / name).string() + "' word/document.xml texts";
      std::istringstream theirs(test::CommandOutput(cmd, status));
      ASSERT_EQ(status, 0) << cmd;
      for (std::string t; std::getline(theirs, t);) EXPECT_NE(ours.find(solid(t)), std::string::npos) << t;
      // Well-formed text the damage changed (a letter, an element's name) lacks words of the sound
      // document that no rule of the XML can tell missing: told "may differ from what was written".
      wellFormedJunk += !missing.empty();
      continue;
    }
    ++readInPart;
    EXPECT_EQ(lost[0].kind, WordToldKind::Lost) << told;
    EXPECT_TRUE(told.starts_with("package: word/document.xml is damaged, its reading ended at a fault"))
        << told;
    EXPECT_NE(told.find("is damaged (CRC-32 mismatch)"), std::string::npos) << told;
    EXPECT_NE(kind, "crc") << told;
    const size_t fault = told.find("; the fault: ");
    ASSERT_NE(fault, std::string::npos) << told;
    EXPECT_EQ(told.find("ZIP entry", fault), std::string::npos) << told;
  }
  EXPECT_GE(copies, 4);
  EXPECT_GT(readWhole, 0);
  EXPECT_GT(readInPart, 0);
  std::printf(
      "%d copies: %d read whole (%d of them well-formed junk, %d with text that is not UTF-8), %d read in "
      "part\n",
      copies, readWhole, wellFormedJunk, notUtf8, readInPart);
}

// Copies of a document LibreOffice saved whose package frame is damaged while its main part is
// whole: no content types in a sound zip, or content types not well-formed after their first entry
// (read through the relationships, the types before the fault kept), the root relationships not XML
// or naming themselves as the main part, the main part's relationships not XML in an archive read
// without its directory, or not well-formed in a sound zip (the main text needs none of them, so
// nothing is lost).
// Each is read whole, as the copy that is whole (the main part's complete w:t elements, inflated by
// zlib, all found), and on both roads alike: the reading of the text (office_extract's) and the
// document a search opens and finds in; the loss is told naming the part, and the whole copy tells
// nothing.
TEST(OfficeDocx, DamagedFrameFindsTheMainPartTheOtherWay) {
  const std::vector<test::PackedEntry> entries =
      test::ArchiveEntries(test::ReadFileBytes(DataFile("sample.docx")));
  const auto entry = [&entries](const std::string& name) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const test::PackedEntry& e) { return e.name == name; });
    EXPECT_NE(it, entries.end()) << name;
    return it == entries.end() ? std::string() : kws::test::InflatedPrefix(it->packed);
  };
  const std::vector<std::string> runs = RunTexts(entry("word/document.xml"));
  ASSERT_GT(runs.size(), 5u);
  std::string selfNamed = entry("_rels/.rels");
  ASSERT_NE(selfNamed.find("Target=\"word/document.xml\""), std::string::npos);
  selfNamed.replace(selfNamed.find("Target=\"word/document.xml\""), 26, "Target=\"_rels/.rels\"");
  // A second such relationship, naming the content types, is passed over too and told no more.
  selfNamed.insert(selfNamed.find("</Relationships>"),
                   "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"/[Content_Types].xml\"/>");
  const std::string notXml = std::string("\x89PNG\r\n\x1A\n", 8) + " not a relationships part";
  // The directory's offset one byte on: the entries are found by their local headers.
  const auto directoryMoved = [](std::string bytes) {
    const size_t end = bytes.size() - 22;
    const uint32_t to = Le32(bytes, end + 16) + 1;
    for (int i = 0; i < 4; ++i) bytes[end + 16 + size_t(i)] = char(to >> (8 * i));
    return bytes;
  };
  const std::string notXmlFault = "Syntax error in XML: can not find \"<\" (";
  // "</zz>" put after the first three ">" (the declaration, the root's start tag, the first entry),
  // and the column it stands at on its line.
  const auto notWellFormed = [](std::string part) {
    size_t at = std::string::npos;
    for (int i = 0; i < 3; ++i) at = part.find('>', at + 1);
    part.insert(at + 1, "</zz>");
    return std::pair{part, std::to_string(at - part.rfind('\n', at))};
  };
  const auto [typesCut, typesColumn] = notWellFormed(entry("[Content_Types].xml"));
  const struct {
    const char* name;
    std::string file;
    WordTextLost lost;
  } cases[] = {
      {"whole", test::Repacked(entries, {}), {}},
      {"no content types in a sound zip",
       test::Repacked(entries, {}, "[Content_Types].xml"),
       {{"package: [Content_Types].xml not in the package; the main part word/document.xml found through the "
         "package relationships"}}},
      {"root relationships not XML",
       test::Repacked(entries, {{"_rels/.rels", notXml}}),
       {{"package: _rels/.rels damaged (" + notXmlFault +
         "_rels/.rels, line 1, column 0)); the main part word/document.xml found through "
         "[Content_Types].xml"}}},
      {"root relationship naming itself",
       test::Repacked(entries, {{"_rels/.rels", selfNamed}}),
       {{"package: _rels/.rels names _rels/.rels as the main part, which holds no document; the main part "
         "word/document.xml found through [Content_Types].xml"}}},
      {"root relationship naming itself, no content types",
       test::Repacked(entries, {{"_rels/.rels", selfNamed}}, "[Content_Types].xml"),
       {{"package: [Content_Types].xml not in the package; _rels/.rels names _rels/.rels as the main part, "
         "which "
         "holds no document; the main part word/document.xml found through its usual name"}}},
      {"root relationship naming itself, no content types, no directory",
       directoryMoved(test::Repacked(entries, {{"_rels/.rels", selfNamed}}, "[Content_Types].xml")),
       {{"package: zip directory missing or damaged, 8 entries found by their local headers; not found: "
         "[Content_Types].xml"},
        {"package: _rels/.rels names _rels/.rels as the main part, which holds no document; the main part "
         "word/document.xml found through its usual name"}}},
      {"content types not well-formed after their first entry",
       test::Repacked(entries, {{"[Content_Types].xml", typesCut}}),
       {{"package: [Content_Types].xml damaged (Syntax error in XML: end tag \"zz\" does not close element "
         "\"Types\" ([Content_Types].xml, line 2, column " +
         typesColumn + ")); the main part word/document.xml found through the package relationships"}}},
      {"main part's relationships not well-formed",
       test::Repacked(entries, {{"word/_rels/document.xml.rels",
                                 notWellFormed(entry("word/_rels/document.xml.rels")).first}}),
       {}},
      {"main part's relationships not XML, no directory",
       directoryMoved(test::Repacked(entries, {{"word/_rels/document.xml.rels", notXml}})),
       {{"package: zip directory missing or damaged, 9 entries found by their local headers; damaged: "
         "word/_rels/document.xml.rels (" +
         notXmlFault + "word/_rels/document.xml.rels, line 1, column 0))"}}},
  };
  test::TempDir tmp;
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  const std::u16string whole = ReadWordText(tmp.Write("whole.docx", cases[0].file));
  for (const std::string& run : runs) EXPECT_NE(whole.find(Utf8ToUtf16(run)), std::u16string::npos) << run;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = tmp.Write("copy.docx", c.file);
    std::u16string text;
    WordTextLost lost;
    std::string error;
    try {
      text = WordTextTold(file, lost);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(text, whole);
    EXPECT_EQ(lost, c.lost);
    std::unique_ptr<OfficeDocument> doc;
    EXPECT_NO_THROW(doc = app->Open(file));
    if (!doc) continue;
    for (const std::string& run : runs) EXPECT_TRUE(doc->Find(Utf8ToUtf16(run))) << run;
    EXPECT_EQ(doc->lost(), c.lost);
  }
}

// The part names a package gives are resolved as the workbook package resolves them: a part its
// content types name percent-encoded ("/word/a%20b.xml") is the entry "word/a b.xml".
TEST(OfficeDocx, PercentEncodedPartNamesFound) {
  const std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
      R"(<Override PartName="/word/a%20b.xml" ContentType="application/xml"/></Types>)";
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/word/./document.xml"/></Relationships>)";
  const std::string mainRels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="../word/c%20d.xml"/></Relationships>)";
  const std::string main =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
      R"(<w:p><w:r><w:t>alpha beta</w:t></w:r></w:p></w:body></w:document>)";
  std::string bytes = test::ZipWriter()
                          .Deflated("[Content_Types].xml", types)
                          .Deflated("_rels/.rels", rels)
                          .Deflated("word/document.xml", main)
                          .Deflated("word/_rels/document.xml.rels", mainRels)
                          .Deflated("word/a b.xml", "<a/>")
                          .Deflated("word/c d.xml", "<c/>")
                          .Bytes();
  bytes.resize(bytes.find("PK\x01\x02"));
  WordTextLost lost;
  const std::u16string text = DocxTextTold(bytes, lost);
  EXPECT_NE(text.find(u"alpha beta"), std::u16string::npos);
  EXPECT_EQ(lost, WordTextLost{
                      {"package: zip directory missing or damaged, 6 entries found by their local headers; "
                       "every part the package names found, what followed them not known"}});
}

}  // namespace
}  // namespace kws
