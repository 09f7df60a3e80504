// search_tree -v names every file it counted as searched without reading it, and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"

namespace kws {
namespace {

struct Output {
  std::string out, err;
};

Output RunSearchTree(const std::string& args, const test::TempDir& scratch) {
  const auto errFile = scratch.path() / "stderr.txt";
  const std::string cmd = std::string("'") + KWS_SEARCH_TREE + "' " + args + " 2>'" + errFile.string() + "'";
  Output o;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
    pclose(p);
  }
  o.err = test::ReadFileBytes(errFile);
  return o;
}

TEST(SearchTree_Verbose, NamesTheReasonOfEveryWordDocumentNotRead) {
  test::TempDir tree, scratch;
  test::Word6Document doc;
  doc.pieces = {"the needle\r"};
  tree.Write("good.doc", test::Word6File(doc));
  doc.flags = 0x0100;
  const auto encrypted = tree.Write("enc.doc", test::Word6File(doc));
  const auto text = tree.Write("text.docx", "needle");
  const Output o = RunSearchTree("-v '" + tree.path().string() + "' '*.doc,*.docx' needle", scratch);
  EXPECT_NE(o.out.find("\nhits 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("good.doc\t"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("searched 3\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("not searched\t" + encrypted.string() + "\tWord document: encrypted\n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("not searched\t" + text.string() + "\tnot a word-processing document\n"),
            std::string::npos)
      << o.err;
  // Without -v, nothing is said.
  EXPECT_EQ(RunSearchTree("'" + tree.path().string() + "' '*.doc,*.docx' needle", scratch).err, "");
}

// Word 6.0 and Word 95 documents that declare English hold Cyrillic and Czech runs, told by a
// font's character set and by a run's language: their words are found, the letters' case
// ignored.
TEST(SearchTree_Word6, FindsCyrillicAndCzechWordsOfEnglishDocuments) {
  test::TempDir tree, scratch;
  test::Word6Document doc;
  doc.fonts = {{"Times New Roman", 0}, {"Times New Roman Cyr", 204}};
  doc.pieces = {"Mark: ", "\xD7\xE5\xF2\xFB\xF0\xE5 \xE1\xE0\xEB\xEB\xE0", ".\r"};  // "Четыре балла"
  doc.formats = {{}, {1, 0}};
  const auto cyrillic = tree.Write("cyrillic.doc", test::Word6File(doc));
  doc.pieces = {"Czech: ",
                "p\xF8"
                "ed",
                ".\r"};  // "před"
  doc.formats = {{}, {-1, 0x0405}};
  const auto czech = tree.Write("czech.doc", test::Word6File(doc));
  doc.pieces = {"Nothing of either: \xD7\xE5 p\xF8.\r"};
  doc.formats = {};
  tree.Write("other.doc", test::Word6File(doc));
  const std::string folder = "'" + tree.path().string() + "' '*.doc' ";
  Output o = RunSearchTree(folder + "'ЧЕТЫРЕ БАЛЛА,PŘED'", scratch);
  EXPECT_NE(o.out.find("\nhits 2\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + cyrillic.string() + "\t"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + czech.string() + "\t"), std::string::npos) << o.out;
  o = RunSearchTree(folder + "'Балла'", scratch);
  EXPECT_NE(o.out.find("\nhits 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + cyrillic.string() + "\t"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace kws
