// The code page of Word 6.0 and Word 95 text, run by run: documents written here (the tests'
// compound-file and Word 6 writers) whose runs tell their code page each by one source (a font's
// character set, a run's language, the Normal style's language; the document declares English),
// read by our reader and by LibreOffice. LibreOffice runs at test time where it is installed;
// elsewhere its reading stored beside make-expected.sh (tests/data/office/word6-codepages) is
// the peer's text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "office/officeautomation.h"
#include "office/wordtext.h"
#include "platform/textcodec.h"
#include "tests/office/textwords.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"

namespace kws {
namespace {

std::filesystem::path ExpectedDir() {
  const char* root = std::getenv("KWS_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "tests/data/office/word6-codepages";
}

using test::Words;

const test::Word6Font kTimes{"Times New Roman", 0}, kCyrillic{"Times New Roman Cyr", 204},
    kCentralEuropean{"Arial CE", 238};

struct CodePageCase {
  const char* name;
  test::Word6Document doc;
  uint16_t ident;
  const char16_t* text;     // what the bytes stand for
  const char16_t* keyword;  // found upper-cased
  bool peerReads = true;    // whether LibreOffice reads the file
};

// "Четыре балла" (Windows-1251), "před", "Příliš žluťoučký kůň" (Windows-1250), "Привет".
std::vector<CodePageCase> Cases() {
  std::vector<CodePageCase> cases;
  test::Word6Document d;
  d.lid = 0x0409;
  d.fonts = {kTimes, kCyrillic, kCentralEuropean};
  d.pieces = {"Mark: ", "\xD7\xE5\xF2\xFB\xF0\xE5 \xE1\xE0\xEB\xEB\xE0", " (four points).\r"};
  d.formats = {{}, {1, 0}, {}};
  cases.push_back({"font_cyrillic", d, 0xA5DC, u"Mark: Четыре балла (four points).", u"четыре"});
  d.nFib = 101;
  d.pieces = {"Caf\xE9 ",
              "p\xF8"
              "ed",
              " na\xEFve.\r"};
  d.formats = {{}, {2, 0}, {}};
  cases.push_back({"font_central_european", d, 0xA5DC, u"Café před naïve.", u"před"});
  // The font names a code page over the run's language (Russian for both runs).
  d.pieces = {"\xCF\xF0\xE8\xE2\xE5\xF2 ",
              "p\xF8"
              "ed\r"};
  d.formats = {{-1, 0x0419}, {2, 0x0419}};
  cases.push_back({"font_over_language", d, 0xA5DC, u"Привет před", u"привет"});
  d.nFib = 104;
  d.complex = true;
  d.fonts = {kTimes};
  d.pieces = {"English text, ", "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2", ".\r"};
  d.formats = {{}, {-1, 0x0405}, {}};
  cases.push_back({"run_language_czech", d, 0xA5DC, u"English text, Příliš žluťoučký kůň.", u"žluťoučký"});
  // An ANSI font names no code page: the run's language decides. A font past the font table
  // decides nothing either.
  d.pieces = {
      "p\xF8"
      "ed ",
      "\xCF\xF0\xE8\xE2\xE5\xF2\r"};
  d.formats = {{0, 0x0405}, {9, 0x0419}};
  cases.push_back({"ansi_font_language", d, 0xA5DC, u"před Привет", u"před"});
  // The Normal style's language; a run's own language (English) over it.
  d.complex = false;
  d.normal = {-1, 0x0419};
  d.pieces = {"\xCF\xF0\xE8\xE2\xE5\xF2 ", "caf\xE9", "\r"};
  d.formats = {{}, {-1, 0x0409}};
  cases.push_back({"style_language_russian", d, 0xA5DC, u"Привет café", u"привет"});
  // Saved by a later writer: Word 97's pieces, 16-bit and (bit 30) 8-bit. No peer reads these
  // (LibreOffice reads the file as empty, antiword finds no text in it): the text the bytes stand
  // for is the oracle.
  d.normal = {};
  d.complex = true;
  d.flags = 0x1000;
  d.fonts = {kTimes, kCyrillic};
  const std::u16string greek = u"Καλημέρα κόσμε ";
  d.pieces = {"Hello ", std::string(reinterpret_cast<const char*>(greek.data()), 2 * greek.size()),
              "\xEC\xE8\xF0\r"};
  d.wide = {false, true, false};
  d.formats = {{}, {}, {1, 0}};
  cases.push_back({"word95_later_writer", d, 0xA699, u"Hello Καλημέρα κόσμε мир", u"мир", false});
  return cases;
}

// LibreOffice's text of `files`, converted in one run with a profile of its own; nothing when its
// word processor is not installed (Debian's libreoffice-writer-nogui or libreoffice-writer).
std::optional<std::vector<std::string>> LibreOfficeTexts(const std::vector<std::filesystem::path>& files,
                                                         const test::TempDir& tmp) {
  if (!std::filesystem::exists("/usr/bin/soffice") ||
      !std::filesystem::exists("/usr/lib/libreoffice/program/libswlo.so"))
    return std::nullopt;
  std::string cmd = "/usr/bin/soffice -env:UserInstallation=file://" + (tmp.path() / "profile").string() +
                    " --headless --convert-to 'txt:Text (encoded):UTF8' --outdir '" +
                    (tmp.path() / "out").string() + "'";
  for (const auto& f : files) cmd += " '" + f.string() + "'";
  EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
  std::vector<std::string> texts;
  for (const auto& f : files)
    texts.push_back(test::ReadFileBytes(tmp.path() / "out" / f.filename().replace_extension(".txt")));
  return texts;
}

TEST(Word6CodePages, EachRunInItsCodePageAsLibreOfficeReadsIt) {
  test::TempDir tmp;
  const std::vector<CodePageCase> cases = Cases();
  std::vector<std::filesystem::path> files;
  for (const CodePageCase& c : cases)
    files.push_back(tmp.Write(std::string(c.name) + ".doc", test::Word6File(c.doc, c.ident)));
  const auto peer = LibreOfficeTexts(files, tmp);
  OwnOfficeAutomation automation;
  auto word = automation.Connect(OfficeProgram::Word);
  for (size_t i = 0; i < cases.size(); ++i) {
    const CodePageCase& c = cases[i];
    const std::u16string text = ReadWordText(files[i]);
    EXPECT_EQ(Words(text), Words(std::u16string(c.text))) << c.name;
    if (c.peerReads) {
      const std::string stored = test::ReadFileBytes(ExpectedDir() / (std::string(c.name) + ".txt"));
      const std::string& lo = peer ? (*peer)[i] : stored;
      EXPECT_EQ(Words(text), Words(lo)) << c.name << ": LibreOffice read\n" << lo;
      EXPECT_EQ(Words(stored), Words(lo)) << c.name << ": the stored reading is not LibreOffice's";
    }
    // Found as the search finds it: the letters' case ignored.
    auto opened = word->Open(files[i]);
    EXPECT_TRUE(opened->Find(UnicodeUpperCopy(c.keyword))) << c.name;
    EXPECT_TRUE(opened->Find(c.keyword)) << c.name;
  }
}

// Run by make-expected.sh: writes the documents of the test above into KWS_WORD6_OUT.
TEST(Word6CodePages, WriteDocumentsForTheStoredReading) {
  const char* out = std::getenv("KWS_WORD6_OUT");
  if (!out) GTEST_SKIP() << "KWS_WORD6_OUT not set";
  for (const CodePageCase& c : Cases()) {
    if (!c.peerReads) continue;
    std::ofstream(std::filesystem::path(out) / (std::string(c.name) + ".doc"), std::ios::binary)
        << test::Word6File(c.doc, c.ident);
  }
}

}  // namespace
}  // namespace kws
