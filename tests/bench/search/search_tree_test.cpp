// search_tree -v names every file it counted as searched without reading it, and why, and every
// workbook it read only in part, and what was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/biffbook.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/damagedbooks.h"
#include "tests/support/pdfwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"

namespace kws {
namespace {

struct Output {
  std::string out, err;
};

// Runs search_tree with `args`, behind `wrapper` when one is given (a command and its options).
Output RunSearchTree(const std::string& args, const test::TempDir& scratch, const std::string& wrapper = "") {
  const auto errFile = scratch.path() / "stderr.txt";
  const std::string cmd = wrapper + "'" + KWS_SEARCH_TREE + "' " + args + " 2>'" + errFile.string() + "'";
  Output o;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) o.out.append(buf, n);
    pclose(p);
  }
  o.err = test::ReadFileBytes(errFile);
  return o;
}

// Masks that differ only in case ("*.xls,*.XLS") take the same files: each is searched, counted
// and named once.
TEST(SearchTree_Masks, FileTakenByTwoMasksListedOnce) {
  test::TempDir tree, scratch;
  const std::string label = test::BiffRecord(0x0204, test::BiffBody().U16(0).U16(0).U16(0).Str8("a needle"));
  const auto legacy = tree.Write(
      "legacy.xls", test::BiffCompoundFile(test::BiffWorkbookStream(test::BiffBoundSheet("S"), {label})));
  const auto upper = tree.Write(
      "UPPER.XLS", test::BiffCompoundFile(test::BiffWorkbookStream(test::BiffBoundSheet("S"), {label})));
  const Output o = RunSearchTree("'" + tree.path().string() + "' '*.xls,*.XLS' needle", scratch);
  EXPECT_NE(o.out.find("files 2\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("searched 2\nhits 2\n"), std::string::npos) << o.out;
  for (const auto& file : {legacy, upper}) {
    const std::string row = "\t" + file.string() + "\t";
    const size_t at = o.out.find(row);
    EXPECT_NE(at, std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(row, at + 1), std::string::npos) << o.out;
  }
}

// A list whose lines give no row: the first few are told line by line, the rest by their count,
// so that every line passed over is accounted for and none is told twice.
TEST(SearchTree_List, LinesPassedOverPastTheFirstToldByTheirCount) {
  test::TempDir tree, scratch;
  const auto file = tree.Write("a.txt", "needle");
  std::string list;
  for (int i = 0; i < 60; ++i) list += "1,2\r\n";
  list += "1," + file.string() + ",6,2026/1/1\r\n";
  const auto listFile = scratch.Write("list.csv", list);
  const Output o = RunSearchTree("--list '" + listFile.string() + "' needle", scratch);
  EXPECT_NE(o.out.find("hits 1\n"), std::string::npos) << o.out;
  size_t told = 0;
  for (size_t at = 0; (at = o.err.find(" passed over: ", at)) != std::string::npos; ++at) ++told;
  EXPECT_EQ(told, 50u) << o.err;
  EXPECT_NE(o.err.find(": line 50 passed over: "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find(": 10 more lines passed over\n"), std::string::npos) << o.err;
}

// Over a folder of workbooks damaged in one place each and a good one, every damaged one is named
// once on a line of its own with its part and what was lost, beside its hit line when the part
// read held the keyword; the good one is named only as a hit.
TEST(SearchTree_Verbose, NamesEveryWorkbookReadInPartWithWhatWasLost) {
  test::TempDir tree, scratch;
  const auto good = tree.Write("good.xlsx", test::GoodWorkbook());
  for (const test::DamagedWorkbook& c : test::DamagedWorkbooks()) tree.Write(c.name, c.bytes);
  const Output o = RunSearchTree("-v '" + tree.path().string() + "' '*.xls,*.xlsx' needle", scratch);
  const size_t damaged = test::DamagedWorkbooks().size();
  EXPECT_NE(o.out.find("searched " + std::to_string(damaged + 1) + "\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + good.string() + "\t"), std::string::npos) << o.out;
  size_t lines = 0;
  for (size_t at = 0; (at = o.err.find("read in part\t", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, damaged) << o.err;
  int hits = 1;
  for (const test::DamagedWorkbook& c : test::DamagedWorkbooks()) {
    const std::string head = "read in part\t" + (tree.path() / c.name).string() + "\t";
    const size_t at = o.err.find(head);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << o.err;
    const std::string what = o.err.substr(at + head.size(), o.err.find('\n', at) - at - head.size());
    EXPECT_NE(what.find(c.lost), std::string::npos) << c.name << ": " << what;
    EXPECT_EQ(o.out.find("\t" + (tree.path() / c.name).string() + "\t") != std::string::npos, c.hit)
        << c.name;
    hits += c.hit;
  }
  EXPECT_NE(o.out.find("\nhits " + std::to_string(hits) + "\n"), std::string::npos) << o.out;
  EXPECT_EQ(o.err.find("not searched"), std::string::npos) << o.err;
  // Without -v, nothing is said.
  EXPECT_EQ(RunSearchTree("'" + tree.path().string() + "' '*.xls,*.xlsx' needle", scratch).err, "");
}

// A whole workbook of a form the engine does not read (Strict Open XML) is named as not searched,
// saying so; a legacy workbook whose sheet is typed as a chart but holds cells, and a package whose
// number cell holds text, are searched whole and found, told of nothing.
TEST(SearchTree_Verbose, NamesAStrictWorkbookAndFindsTextsOnceLostInSilence) {
  test::TempDir tree, scratch;
  const auto strict = tree.Write("strict.xlsx", test::StrictWorkbook());
  const auto chart = tree.Write("chartbof.xls", test::ChartBofWorkbook("the needle"));
  const auto number = tree.Write("number.xlsx", test::NumberTextWorkbook());
  const Output o = RunSearchTree("-v '" + tree.path().string() + "' '*.xls,*.xlsx' needle", scratch);
  EXPECT_NE(o.out.find("searched 3\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nhits 2\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + chart.string() + "\t"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + number.string() + "\t"), std::string::npos) << o.out;
  EXPECT_EQ(o.err,
            "not searched\t" + strict.string() +
                "\tCan not find workbook in OPC: the file is a Strict Open XML workbook, a form of the "
                "format that is not read\n");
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
  EXPECT_NE(o.err.find("not searched\t" + text.string() + "\tnot a word-processing document: plain text\n"),
            std::string::npos)
      << o.err;
  // Without -v, nothing is said.
  EXPECT_EQ(RunSearchTree("'" + tree.path().string() + "' '*.doc,*.docx' needle", scratch).err, "");
}

// A PDF that does not open is named with poppler's first message about it, once, and poppler
// itself prints nothing: with -v standard error holds only the "not searched" lines, without -v
// nothing; a whole PDF beside them is found.
TEST(SearchTree_Verbose, NamesPopplersReasonOfEveryBrokenPdfAndNothingElse) {
  test::TempDir tree, scratch;
  const auto good = tree.Write("good.pdf", test::MakePdf({{u"the needle"}}));
  const auto one = tree.Write("one.pdf", "x");
  const auto cut = tree.Write("cut.pdf", test::MakePdf({{u"the needle"}}).substr(0, 300));
  const Output o = RunSearchTree("-v '" + tree.path().string() + "' '*.pdf' needle", scratch);
  EXPECT_NE(o.out.find("searched 3\nhits 1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\t" + good.string() + "\t"), std::string::npos) << o.out;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = o.err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(o.err.substr(at, end - at));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "not searched\t" + cut.string() + "\tPDF: Couldn't find trailer dictionary",
                       "not searched\t" + one.string() + "\tPDF: May not be a PDF file (continuing anyway)"}))
      << o.err;
  EXPECT_EQ(RunSearchTree("'" + tree.path().string() + "' '*.pdf' needle", scratch).err, "");
}

// poppler's tables (its data folder's CMaps, CID-to-Unicode and name-to-Unicode maps) are looked
// up once a run, not for each PDF: over 30 broken and 3 whole PDFs, no path under poppler's data
// folder is opened twice (found or not). Counted with strace, which sees this process alone.
TEST(SearchTree_Pdf, PopplersDataLookedUpOnceARun) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  test::TempDir tree, scratch;
  for (int i = 0; i < 30; ++i) tree.Write("broken" + std::to_string(i) + ".pdf", "x");
  for (int i = 0; i < 3; ++i)
    tree.Write("whole" + std::to_string(i) + ".pdf", test::MakePdf({{u"中文 needle"}}));
  const auto log = scratch.path() / "strace.txt";
  const Output o = RunSearchTree("'" + tree.path().string() + "' '*.pdf' needle", scratch,
                                 "strace -f -e trace=openat -o '" + log.string() + "' ");
  EXPECT_NE(o.out.find("searched 33\nhits 3\n"), std::string::npos) << o.out;
  std::map<std::string, int> opened;
  const std::string calls = test::ReadFileBytes(log);
  for (size_t at = 0; (at = calls.find("\"/usr/share/poppler", at)) != std::string::npos;) {
    const size_t end = calls.find('"', at + 1);
    ++opened[calls.substr(at + 1, end - at - 1)];
    at = end;
  }
  EXPECT_FALSE(opened.empty()) << "poppler looks for its data folder once at least";
  for (const auto& [path, count] : opened) EXPECT_EQ(count, 1) << path;
}

// A Word document read only in part is named as a workbook is, with what was lost, whether or not
// it is a hit; a whole one is not: a Word 6 document cut to 4 KB, whose formatting lay past the
// cut, beside the same document whole.
TEST(SearchTree_Verbose, NamesEveryWordDocumentReadInPart) {
  test::TempDir tree, scratch;
  test::Word6Document doc;
  doc.fonts = {{"Times New Roman", 0}, {"Times New Roman Cyr", 204}};
  doc.pieces = {std::string(3300, 'x') + " needle ", "\xCA\xEE\xEC\xEF\xE0\xED\xE8\xFF", ".\r"};
  doc.formats = {{}, {1, 0}};
  tree.Write("whole.doc", test::Word6File(doc));
  test::CfbWriter cut;
  cut.AddStream(u"WordDocument", test::Word6Stream(doc).substr(0, 4096));
  const auto part = tree.Write("part.doc", cut.Build().bytes);
  const Output o = RunSearchTree("-v '" + tree.path().string() + "' '*.doc' needle", scratch);
  EXPECT_NE(o.out.find("\nhits 2\n"), std::string::npos) << o.out;
  const std::string head = "read in part\t" + part.string() + "\tWord document: style sheet past the end (";
  EXPECT_EQ(o.err.rfind(head, 0), 0u) << o.err;
  EXPECT_NE(o.err.find("; Word document: font table past the end ("), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("whole.doc"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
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
