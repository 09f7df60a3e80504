// Mutation fuzzing of the word-processing readers: LibreOffice's .doc and .docx, Word 6.0/95 (with
// and without their formatting) and Word 2.0 documents written here, and a package with stored (uncompressed)
// parts so that damage reaches the XML, are damaged at random and read. What each input must show:
// - only the reader's own errors escape: CfbError or WordTextError from the binary reader; from
//   the package reader WordTextError and the zip and XML layers' errors (XLSRWException,
//   XLSPlacedError, EZLibError); anything else (a std::out_of_range, a std::bad_alloc, a bare
//   std::runtime_error) is a failure;
// - the text read is bounded: never longer than the main-text limit (a package may pass it by
//   the text of the element that crossed it);
// - the same input gives the same result: the same text, or the same error, when read again.
// Budget: a fixed count from a fixed seed (KWS_FUZZ_INPUTS, KWS_FUZZ_SEED); a failure names the
// seed and the input (FuzzTrace).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "office/wordtext.h"
#include "tests/support/mutator.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlszlib.h"
#include "xls/package/xpgreadxml.h"

namespace kws {
namespace {

std::string Fixture(const char* name) { return test::ReadFileBytes(test::DataDir() / "office" / name); }

// What one reading gave: the text, or the error's type and message.
struct Outcome {
  std::u16string text;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

// Reads `input` with `read`; an error of a type that `allowed` does not take fails the test.
Outcome ReadOnce(const std::function<void(const WordTextSink&)>& read,
                 const std::function<bool(const std::exception&)>& allowed) {
  Outcome out;
  try {
    read([&out](std::u16string_view piece) {
      out.text += piece;
      return true;
    });
  } catch (const std::exception& x) {
    out.error = std::string(typeid(x).name()) + ": " + x.what();
    EXPECT_TRUE(allowed(x)) << "an error the reader should not let out: " << out.error;
  }
  return out;
}

void ExpectSound(const std::function<void(const WordTextSink&)>& read,
                 const std::function<bool(const std::exception&)>& allowed, size_t textBound) {
  const Outcome first = ReadOnce(read, allowed);
  EXPECT_LE(first.text.size(), textBound);
  const Outcome again = ReadOnce(read, allowed);
  EXPECT_TRUE(again == first) << "read again: " << again.error << " (" << again.text.size()
                              << " units) after " << first.error << " (" << first.text.size() << " units)";
}

std::string Word6(bool complex) {
  test::Word6Document doc;
  doc.complex = complex;
  doc.lid = complex ? 0x0804 : 0x0419;
  doc.pieces = {
      "A \x13 PAGE \x14"
      "1\x15 field.\r",
      "\xD6\xD0\xCE\xC4\r", "end\x07\r"};
  return test::Word6File(doc);
}

// With the formatting that tells each run's code page (fonts, the Normal style, property pages),
// saved as a later writer saves Word 95 (Word 97's pieces, one of them 16-bit).
std::string Word6Formatted() {
  test::Word6Document doc;
  doc.complex = true;
  doc.flags = 0x1000;
  doc.fonts = {{"Times New Roman", 0}, {"Arial CE", 238}, {"Times New Roman Cyr", 204}};
  doc.normal = {-1, 0x0419};
  doc.pieces = {"\xCF\xF0\xE8\r",
                "p\xF8"
                "ed ",
                std::string("w\0i\0d\0e\0", 8), "caf\xE9\r"};
  doc.wide = {false, false, true, false};
  doc.formats = {{2, 0}, {1, 0x0405}, {}, {-1, 0x0409}};
  return test::Word6File(doc, 0xA699);
}

TEST(OfficeFuzz_Doc, OnlyItsOwnErrorsBoundedTextSameResult) {
  const auto budget = test::FuzzBudget::FromEnvironment(3000, 81);
  test::Word6Document word2;
  word2.nFib = 45;
  word2.pieces = {"Word two.\r"};
  const std::string word2File = test::Word6Stream(word2, 0xA5DB);
  const auto allowed = [](const std::exception& x) {
    return dynamic_cast<const CfbError*>(&x) || dynamic_cast<const WordTextError*>(&x);
  };
  const uint64_t runs = test::RunFuzz(
      budget, {Fixture("sample.doc"), Word6(false), Word6(true), Word6Formatted(), word2File},
      [&](const std::string& input) {
        if (input.size() >= 2 && uint8_t(input[0]) == 0xDB && uint8_t(input[1]) == 0xA5) {
          ExpectSound([&](const WordTextSink& sink) { ReadWord2Text(input, sink); }, allowed,
                      kWordMainTextLimit);
          return;
        }
        ExpectSound(
            [&](const WordTextSink& sink) {
              ReadDocText(OpenCompoundData(std::vector<uint8_t>(input.begin(), input.end())), sink);
            },
            allowed, kWordMainTextLimit);
      });
  std::printf("word binary fuzz: %llu inputs\n", static_cast<unsigned long long>(runs));
}

TEST(OfficeFuzz_Docx, OnlyItsOwnErrorsBoundedTextSameResult) {
  const std::string stored =
      test::ZipWriter()
          .Stored(
              "[Content_Types].xml",
              R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/w.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)")
          .Stored(
              "w.xml",
              R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>a</w:t><w:tab/></w:r><w:del><w:r><w:delText>b</w:delText></w:r></w:del><w:r><w:instrText>c</w:instrText></w:r></w:p></w:body></w:document>)")
          .Bytes();
  const auto budget = test::FuzzBudget::FromEnvironment(2000, 82);
  const auto allowed = [](const std::exception& x) {
    return dynamic_cast<const WordTextError*>(&x) || dynamic_cast<const xls::XLSRWException*>(&x) ||
           dynamic_cast<const xls::XLSPlacedError*>(&x) || dynamic_cast<const xls::EZLibError*>(&x);
  };
  const uint64_t runs =
      test::RunFuzz(budget, {Fixture("sample.docx"), stored}, [&](const std::string& input) {
        ExpectSound([&](const WordTextSink& sink) { ReadDocxText(input, sink); }, allowed,
                    kWordMainTextLimit + xls::kXpgMaxToken);
      });
  std::printf("package fuzz: %llu inputs\n", static_cast<unsigned long long>(runs));
}

}  // namespace
}  // namespace kws
