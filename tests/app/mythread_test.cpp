#include "app/mythread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "tests/support/biffbook.h"
#include "tests/support/pdfwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"

namespace kws::app {
namespace {

// Records what the worker asks of the window.
class TRecordingView : public TSearchView {
 public:
  void showfilecounts(int32_t n) override { filecounts.push_back(n); }
  void showfinishes(int32_t n) override {
    finishes.push_back(n);
    if (onFinishes) onFinishes(n);
  }
  void addlist(const THit& h) override {
    hits.push_back(h.file.filename().string());
    found.push_back(h);
  }
  void showmessage(const std::u16string& t) override { messages.push_back(t); }
  void endfinding() override { ++ends; }
  void notlisted(const std::filesystem::path& folder, const std::string& why) override {
    unlisted.push_back(folder.string() + " | " + why);
    if (unlistedBeforeSearch) {
      EXPECT_TRUE(finishes.empty()) << "told before the first file is searched";
    }
  }

  void notsearched(const std::filesystem::path& file, const std::string& why) override {
    unsearched.push_back(file.filename().string() + " | " + why);
  }
  void readtold(TNotice kind, const std::filesystem::path& file, const std::string& what) override {
    (kind == TNotice::ReadInPart ? partial : readOther)
        .push_back(std::string(NoticeWords(kind).label) + ": " + file.filename().string() + " | " + what);
  }

  std::vector<std::string> unlisted, unsearched, partial;
  std::vector<std::string> readOther;  // read whole from damaged bytes, read past faults
  std::vector<int32_t> filecounts, finishes;
  std::vector<std::string> hits;
  std::vector<THit> found;  // the hits as they came, with their size and time
  std::vector<std::u16string> messages;
  int ends = 0;
  std::function<void(int32_t)> onFinishes;
  bool unlistedBeforeSearch = true;  // folders are told only by the listing
};

constexpr const char* kAllMasks = "*.doc,*.docx,*.wps,*.xls,*.xlsx,*.pdf,*.txt,*.pas";

struct Fixture {
  TFindText routines;
  TInlineHandOver handover;
  TRecordingView view;
  std::atomic<bool> stopfind{false};

  // One batch per file, so that the view sees every count (the batching has tests of its own).
  void RunFolder(const std::filesystem::path& folder, const std::string& masks, std::u16string findtxt) {
    TMyThread worker(nullptr, folder, masks, std::move(findtxt), routines, handover, view, stopfind);
    worker.handoverInterval = {};
    worker.Run();
    EXPECT_EQ(worker.filelist, nullptr) << "the list is freed when the run ends";
  }
  void RunList(TFileList list, std::u16string findtxt) {
    TMyThread worker(std::make_unique<TFileList>(std::move(list)), "", "", std::move(findtxt), routines,
                     handover, view, stopfind);
    worker.handoverInterval = {};
    worker.Run();
  }
};

TEST(TMyThread_Run, RoutesByExtensionAndCounts) {
  test::TempDir dir;
  dir.Write("a.txt", "has alpha inside");
  dir.Write("sub/B.PAS", "unit x; { beta }");
  dir.Write("c.pdf", test::MakePdf({{u"some alpha words"}}));
  dir.Write("d.doc", "alpha");   // not a Word document: unreadable, counted as a miss
  dir.Write("e.xlsx", "alpha");  // workbooks: listed and counted, not searched yet
  dir.Write("f.log", "alpha");   // no mask takes it
  dir.Write("g.txt", "nothing");
  dir.Write("h.pdf", "broken pdf alpha");  // the PDF routine raises: a miss, the run goes on
  std::filesystem::copy_file(kws::test::DataDir() / "app/locked.pdf",
                             dir.path() / "i.pdf");  // locked by a password: a miss too
  Fixture fx;
  fx.RunFolder(dir.path(), kAllMasks, u"alpha, beta, secret");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{8}));
  ASSERT_EQ(fx.view.finishes.size(), 8u);
  EXPECT_EQ(fx.view.finishes.back(), 8);
  // Hits come in list order: masks in order (*.pdf before *.txt before *.pas).
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"c.pdf", "a.txt", "B.PAS"}));
  EXPECT_EQ(fx.view.ends, 1);
}

// Masks that take the same file ("*.txt,*.TXT") make it one file of the run: counted, searched
// and a row once.
TEST(TMyThread_Run, FileTakenByTwoMasksSearchedOnce) {
  test::TempDir dir;
  dir.Write("a.txt", "key");
  dir.Write("B.TXT", "key");
  Fixture fx;
  fx.RunFolder(dir.path(), "*.txt,*.TXT,a.*", u"key");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{2}));
  EXPECT_EQ(fx.view.finishes, (std::vector<int32_t>{1, 2}));
  std::vector<std::string> hits = fx.view.hits;
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::string>{"B.TXT", "a.txt"}));
}

TEST(TMyThread_Run, GivenListSkipsVanishedFilesAndFolders) {
  test::TempDir dir;
  const auto a = dir.Write("a.txt", "key");
  const auto b = dir.Write("b.txt", "key");
  const auto c = dir.Write("c.bin", "key");  // any extension is counted, only routed ones are searched
  std::filesystem::remove(b);
  const auto folder = dir.path() / "folder.txt";  // a folder is not a file, whatever its name
  std::filesystem::create_directory(folder);
  Fixture fx;
  fx.RunList({a, b, dir.path(), folder, c, a}, u"key");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{6}));
  EXPECT_EQ(fx.view.finishes, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"a.txt", "a.txt"}));
}

// Workbooks are not looked up before they are opened: one named in a list that is gone, or a
// folder of a workbook's name, is passed over as a vanished text file is; an empty one is searched
// and the view hears why it was not read.
TEST(TMyThread_Run, GivenListSkipsVanishedWorkbooks) {
  test::TempDir dir;
  const auto gone = dir.Write("gone.xlsx", "x");
  std::filesystem::remove(gone);
  const auto folder = dir.path() / "folder.xls";
  std::filesystem::create_directory(folder);
  const auto empty = dir.Write("empty.xlsx", "");
  Fixture fx;
  fx.RunList({gone, folder, empty}, u"key");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{3}));
  ASSERT_FALSE(fx.view.finishes.empty());
  EXPECT_EQ(fx.view.finishes.back(), 1);
  // Not counted, but told: every file not read is named with its reason.
  EXPECT_EQ(fx.view.unsearched,
            (std::vector<std::string>{
                "gone.xlsx | " + std::make_error_code(std::errc::no_such_file_or_directory).message(),
                "folder.xls | " + std::make_error_code(std::errc::is_a_directory).message(),
                "empty.xlsx | XLSX File read error."}));
}

TEST(TMyThread_Run, CaseRules) {
  test::TempDir dir;
  dir.Write("upper.TXT", "Keyword");
  dir.Write("lower.txt", "keyword");
  Fixture fx;
  fx.RunFolder(dir.path(), "*.txt", u"keyword");  // the text search is case-sensitive
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{2}));
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"lower.txt"}));
}

TEST(TMyThread_Run, StopEndsAfterTheCurrentFile) {
  test::TempDir dir;
  std::vector<std::filesystem::path> list;
  for (int i = 0; i < 5; ++i) list.push_back(dir.Write("f" + std::to_string(i) + ".txt", "hit"));
  Fixture fx;
  fx.view.onFinishes = [&](int32_t n) {
    if (n == 2) fx.stopfind = true;
  };
  fx.RunList(list, u"hit");
  EXPECT_EQ(fx.view.finishes, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"f0.txt", "f1.txt"}))
      << "the file in hand is still reported";
  EXPECT_EQ(fx.view.ends, 1);
}

TEST(TMyThread_Run, FolderPastThePathLimitToldAndTheRunGoesOn) {
  test::TempDir dir;
  const std::string name(200, 'd');
  test::DeepFolder deep(dir.path(), name, 25);
  deep.Write(1, "near.txt", "hit");
  deep.Write(25, "far.txt", "hit");
  dir.Write("top.txt", "hit");
  int first = 1;
  while (deep.Path(first).native().size() < PATH_MAX) ++first;
  Fixture fx;
  fx.RunFolder(dir.path(), kAllMasks, u"hit");
  std::sort(fx.view.hits.begin(), fx.view.hits.end());
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"near.txt", "top.txt"}));
  EXPECT_EQ(fx.view.unlisted,
            (std::vector<std::string>{deep.Path(first).string() + " | " +
                                      std::make_error_code(std::errc::filename_too_long).message()}));
  EXPECT_EQ(fx.view.ends, 1);

  // Named in a given list, a document there cannot be looked up: it is counted as searched and
  // the view hears why, instead of being passed over as gone.
  deep.Write(25, "far.doc", "x");
  Fixture listed;
  listed.RunList({deep.Path(25) / "far.doc", dir.path() / "top.txt"}, u"hit");
  EXPECT_EQ(listed.view.finishes, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(listed.view.unsearched,
            (std::vector<std::string>{"far.doc | " +
                                      std::make_error_code(std::errc::filename_too_long).message()}));
  EXPECT_EQ(listed.view.hits, (std::vector<std::string>{"top.txt"}));
}

// ---- a folder nobody checked

std::string Package(const std::string& sheetXml, const std::string& workbookRels = "",
                    const std::vector<std::pair<std::string, std::string>>& parts = {}) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  test::ZipWriter zip;
  zip.Deflated(
         "[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
         R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)")
      .Deflated("_rels/.rels",
                R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="rId1" Type=")" +
                    rel + R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)")
      .Deflated("xl/workbook.xml",
                R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)")
      .Deflated("xl/_rels/workbook.xml.rels",
                R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="rId1" Type=")" +
                    rel + R"(worksheet" Target="worksheets/sheet1.xml"/>)" + workbookRels +
                    "</Relationships>")
      .Deflated("xl/worksheets/sheet1.xml", sheetXml);
  for (const auto& [name, data] : parts) zip.Deflated(name, data);
  return zip.Bytes();
}

// A Word package whose document body is `body` (its elements in the namespace of prefix "w").
std::string WordPackage(const std::string& body) {
  return test::ZipWriter()
      .Deflated(
          "[Content_Types].xml",
          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
          R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)")
      .Deflated(
          "_rels/.rels",
          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
          R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)")
      .Deflated("word/document.xml",
                "<w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                    body + "</w:body></w:document>")
      .Bytes();
}

std::string Sheet(const std::string& rows, const std::string& rootAttributes = "") {
  return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")" + rootAttributes +
         "><sheetData>" + rows + "</sheetData></worksheet>";
}

// FIFOs, a socket and device links under searched names, sparse files of 8 GB and damaged or
// costly workbooks and documents, then the good files: the search reads none of the special
// files, counts every file as searched, finds the keyword in the good files listed after them,
// and stops after the file in hand when asked.
TEST(TMyThread_Run, FolderOfHostileFilesEndsAndFindsTheGoodFiles) {
  test::TempDir dir;
  for (const char* name : {"fifo.txt", "fifo.xlsx", "fifo.xls", "fifo.pdf", "fifo.doc", "fifo.docx"})
    ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0);
  for (const auto& [name, target] : {std::pair{"urandom.txt", "/dev/urandom"},
                                     {"zero.pas", "/dev/zero"},
                                     {"zero.xlsx", "/dev/zero"},
                                     {"urandom.xls", "/dev/urandom"},
                                     {"zero.doc", "/dev/zero"},
                                     {"zero.pdf", "/dev/zero"}})
    std::filesystem::create_symlink(target, dir.path() / name);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockName = (dir.path() / "socket.xlsx").string();
  ASSERT_LT(sockName.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockName.c_str(), sockName.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ::close(sock);
  for (const char* name : {"sparse.xlsx", "sparse.xls", "sparse.doc"})
    std::filesystem::resize_file(dir.Write(name, ""), uintmax_t{8} << 30);

  std::string unused, cells, perElement, theme;
  for (int i = 0; i < 2000; ++i)
    unused += " xmlns:u" + std::to_string(i) + "=\"urn:u" + std::to_string(i) + "\"";
  for (int c = 200; c-- > 0;)
    cells += "<c r=\"" + std::string(1, char('A' + c / 26 % 26)) + char('A' + c % 26) + "1\"><v>1</v></c>";
  dir.Write("prefixes.xlsx", Package(Sheet("<row r=\"1\">" + cells + "</row>", unused)));
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
  std::string rels;
  for (int i = 2; i < 10; ++i)
    rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + rel + "\" Target=\"../big.xml\"/>";
  dir.Write("rels.xlsx", Package(Sheet(""), rels, {{"big.xml", "<x>" + std::string(1 << 20, ' ') + "</x>"}}));
  for (int i = 0; i < 100000; ++i) theme += "<a:x/>";
  dir.Write("theme.xlsx",
            Package(Sheet(""),
                    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                    "relationships/theme\" Target=\"theme/theme1.xml\"/>",
                    {{"xl/theme/theme1.xml",
                      "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                      "<a:themeElements>" +
                          theme + "</a:themeElements></a:theme>"}}));
  const std::string short8 = test::BiffRecord(0x0203, std::string(8, '\0'));  // a NUMBER record of 8 bytes
  dir.Write("damaged.xls",
            test::BiffCompoundFile(test::BiffWorkbookStream(test::BiffBoundSheet("S"), {short8})));
  for (int i = 0; i < 1000; ++i) {
    const std::string p = "p" + std::to_string(i);
    perElement += "<" + p + ":p xmlns:" + p +
                  "=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><" + p + ":r><" + p +
                  ":t>text</" + p + ":t></" + p + ":r></" + p + ":p>";
  }
  dir.Write("prefix.docx", WordPackage(perElement));
  // The good files come last in the listing: the workbook in a subfolder (after the folder's
  // workbooks), the source file under the last mask.
  dir.Write("sub/good.xlsx",
            Package(Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>the needle</t></is></c></row>)")));
  dir.Write("good.pas", "{ needle }");

  Fixture fx;
  fx.RunFolder(dir.path(), kAllMasks, u"needle");
  ASSERT_EQ(fx.view.filecounts.size(), 1u);
  EXPECT_EQ(fx.view.filecounts[0], 23);
  ASSERT_FALSE(fx.view.finishes.empty());
  EXPECT_EQ(fx.view.finishes.back(), 23) << "every file counts as searched";
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"good.xlsx", "good.pas"}));

  Fixture stopped;
  stopped.view.onFinishes = [&](int32_t) { stopped.stopfind = true; };
  stopped.RunFolder(dir.path(), kAllMasks, u"needle");
  EXPECT_EQ(stopped.view.finishes, (std::vector<int32_t>{1}));
  EXPECT_EQ(stopped.view.ends, 1);
}

// Each hit comes with the size and last-write time its row shows, as the routine that found it
// opened or looked it up (the view looks no file up): a text file, a PDF, a workbook, a Word
// document of each kind and a link to a text file (the file it leads to). The oracle is the
// system's own status of each file, taken by the test after the run; the files' times are set
// apart, to the millisecond, so that a time taken from the wrong file or cut to seconds shows.
TEST(TMyThread_Run, HitsCarryTheSizeAndTimeTheirRoutineFound) {
  test::TempDir dir;
  test::Word6Document doc;
  doc.pieces = {"the needle\r"};
  const std::string row = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>the needle</t></is></c></row>)";
  const std::filesystem::path files[] = {
      dir.Write("a.txt", std::string(3000, 'x') + " needle"),
      dir.Write("b.pdf", test::MakePdf({{u"a needle here"}})),
      dir.Write("c.xlsx", Package(Sheet(row))),
      dir.Write("d.doc", test::Word6File(doc)),
      dir.Write("e.docx", WordPackage("<w:p><w:r><w:t>the needle</w:t></w:r></w:p>")),
      dir.path() / "f.txt",
  };
  test::TempDir far;  // outside the folder searched
  const std::filesystem::path target = far.Write("target.txt", "needle " + std::string(70000, 'y'));
  std::filesystem::create_symlink(target, files[5]);
  int i = 0;
  for (const std::filesystem::path& f : {files[0], files[1], files[2], files[3], files[4], target}) {
    const timespec times[2] = {{0, UTIME_OMIT}, {1500000000 + 86400 * ++i, 123000000 + 1000000 * i}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0) << f;
  }
  Fixture fx;
  fx.RunFolder(dir.path(), "*.doc,*.docx,*.xlsx,*.pdf,*.txt", u"needle");
  std::vector<std::string> want;
  for (const std::filesystem::path& f : files) want.push_back(f.filename().string());
  std::vector<std::string> got = fx.view.hits;
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got, want) << "every file is a hit";
  for (const THit& hit : fx.view.found) {
    struct stat st {};
    ASSERT_EQ(::stat(hit.file.c_str(), &st), 0) << hit.file;
    EXPECT_EQ(hit.facts.size, uint64_t(st.st_size)) << hit.file;
    EXPECT_TRUE(hit.facts.hasTime) << hit.file;
    EXPECT_EQ(hit.facts.lastWriteMs, int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000)
        << hit.file;
  }
}

// A Word or WPS document that cannot be read is a miss, counted as searched, and the view hears
// why through the same call (notsearched) as for a workbook that fails; the run goes on.
TEST(TMyThread_Run, DocumentsNotReadToldWithTheirReason) {
  test::TempDir dir;
  test::Word6Document doc;
  doc.pieces = {"the needle\r"};
  dir.Write("good.doc", test::Word6File(doc));
  doc.flags = 0x0100;
  dir.Write("enc.doc", test::Word6File(doc));
  dir.Write("text.wps", "needle");
  Fixture fx;
  fx.RunFolder(dir.path(), "*.doc,*.wps", u"needle");
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"good.doc"}));
  EXPECT_EQ(fx.view.finishes.back(), 3);
  std::vector<std::string> why = fx.view.unsearched;
  std::sort(why.begin(), why.end());
  EXPECT_EQ(why, (std::vector<std::string>{"enc.doc | Word document: encrypted",
                                           "text.wps | not a word-processing document: plain text"}));
}

// Every file that was not read is told with its reason: a damaged workbook, a locked and a broken
// PDF, a path too long to look up, a folder named like a file and a file gone by its turn. The
// counters stay: the files there count as searched, the one gone does not.
TEST(TMyThread_Run, FilesNotReadToldWithTheirReason) {
  test::TempDir dir;
  const auto damaged = dir.Write("damaged.xlsx", "PK\x03\x04 not a zip archive");
  const auto broken = dir.Write("broken.pdf", "%PDF-1.4 broken");
  const auto locked = dir.path() / "locked.pdf";
  std::filesystem::copy_file(kws::test::DataDir() / "app/locked.pdf", locked);
  const auto good = dir.Write("good.txt", "needle");
  const auto gone = dir.path() / "gone.txt";
  const auto folder = dir.path() / "folder.xlsx";
  std::filesystem::create_directory(folder);
  test::DeepFolder deep(dir.path(), std::string(200, 'd'), 25);
  deep.Write(25, "far.xls", "x");
  const auto far = deep.Path(25) / "far.xls";

  Fixture fx;
  fx.RunList({damaged, gone, broken, locked, folder, far, good}, u"needle");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{7}));
  ASSERT_FALSE(fx.view.finishes.empty());
  EXPECT_EQ(fx.view.finishes.back(), 5) << "the file gone and the folder are not counted";
  EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"good.txt"}));
  ASSERT_EQ(fx.view.unsearched.size(), 6u);
  const std::vector<std::string> names{"damaged.xlsx", "gone.txt",    "broken.pdf",
                                       "locked.pdf",   "folder.xlsx", "far.xls"};
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& told = fx.view.unsearched[i];
    EXPECT_EQ(told.substr(0, names[i].size() + 3), names[i] + " | ") << told;
    EXPECT_GT(told.size(), names[i].size() + 3) << "a reason is given: " << told;
  }
  EXPECT_EQ(fx.view.unsearched[1],
            "gone.txt | " + std::make_error_code(std::errc::no_such_file_or_directory).message());
  // A PDF's reason is poppler's first message about it, or its lock; the file is named once.
  EXPECT_EQ(fx.view.unsearched[2], "broken.pdf | PDF: Couldn't find trailer dictionary");
  EXPECT_EQ(fx.view.unsearched[3], "locked.pdf | PDF: locked by a user password");
  EXPECT_EQ(fx.view.unsearched[4],
            "folder.xlsx | " + std::make_error_code(std::errc::is_a_directory).message());
  // The engine names the file it could not open and the system's reason.
  const std::string tooLong = ": " + std::make_error_code(std::errc::filename_too_long).message();
  EXPECT_EQ(fx.view.unsearched[5].substr(0, 26), "far.xls | Cannot open file");
  EXPECT_EQ(fx.view.unsearched[5].substr(fx.view.unsearched[5].size() - tooLong.size()), tooLong);
}

// A file of every searched type that cannot be opened is told alike by every routine, with the
// system's reason: a FIFO (no writer: an open that waited would hang the run) and a file without
// read permission, empty or not (run as a user whom the bits shut out: root reads every file).
// Each counts as searched.
TEST(TMyThread_Run, FilesNotOpenedToldAlikeByEveryRoutine) {
  test::TempDir dir;
  test::RunUnprivileged(dir, [&dir] {
    const char* const kTypes[] = {"doc", "docx", "wps", "xls", "xlsx", "pdf", "txt", "pas"};
    std::vector<std::string> expected;
    for (const char* type : kTypes) {
      const std::string fifo = std::string("fifo.") + type;
      ASSERT_EQ(::mkfifo((dir.path() / fifo).c_str(), 0600), 0);
      expected.push_back(fifo + " | Cannot open file \"" + (dir.path() / fifo).string() +
                         "\": not a regular file");
      const std::string locked = std::string("locked.") + type;
      ::chmod(dir.Write(locked, "needle").c_str(), 0);
      expected.push_back(locked + " | Cannot open file \"" + (dir.path() / locked).string() +
                         "\": " + std::make_error_code(std::errc::permission_denied).message());
      // An empty file, which is counted (or refused by its reader) without being opened when it
      // may be read, is still opened (and refused) when its permission bits do not grant reading.
      const std::string emptyLocked = std::string("empty_locked.") + type;
      ::chmod(dir.Write(emptyLocked, "").c_str(), 0);
      expected.push_back(emptyLocked + " | Cannot open file \"" + (dir.path() / emptyLocked).string() +
                         "\": " + std::make_error_code(std::errc::permission_denied).message());
    }
    Fixture fx;
    fx.RunFolder(dir.path(), kAllMasks, u"needle");
    EXPECT_EQ(fx.view.finishes.back(), int32_t(expected.size())) << "every file counts as searched";
    EXPECT_TRUE(fx.view.hits.empty());
    std::vector<std::string> told = fx.view.unsearched;
    std::sort(told.begin(), told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
  });
}

TEST(TMyThread_Run, EmptyAndMissingFolders) {
  test::TempDir dir;
  Fixture fx;
  fx.RunFolder(dir.path(), kAllMasks, u"x");
  fx.RunFolder(dir.path() / "gone", kAllMasks, u"x");
  EXPECT_EQ(fx.view.filecounts, (std::vector<int32_t>{0, 0}));
  EXPECT_TRUE(fx.view.finishes.empty());
  EXPECT_EQ(fx.view.ends, 2);
}

// Folders swapped after the listing, while their files wait their turn (here: once the first file
// is searched), for links to a folder outside the tree that holds files of the same names with the
// keyword, and one for another folder put in its place: no file outside the tree is searched or
// listed as a hit; each swapped folder is told once as changed during the run, and its files are
// not searched.
TEST(TMyThread_Run, FoldersSwappedAfterTheListingAreNotEntered) {
  test::TempDir dir, outside;
  constexpr int kFolders = 4;
  dir.Write("tree/a.txt", "nothing");
  for (int i = 0; i <= kFolders; ++i) {
    dir.Write("tree/f" + std::to_string(i) + "/x.txt", "nothing");
    dir.Write("tree/f" + std::to_string(i) + "/y.txt", "nothing");
  }
  outside.Write("x.txt", "key");
  outside.Write("y.txt", "key");
  outside.Write("other/x.txt", "key");
  outside.Write("other/y.txt", "key");
  const auto tree = dir.path() / "tree";
  Fixture fx;
  fx.view.unlistedBeforeSearch = false;
  fx.view.onFinishes = [&](int32_t n) {
    if (n != 1) return;
    for (int i = 0; i <= kFolders; ++i) {
      const auto folder = tree / ("f" + std::to_string(i));
      std::filesystem::rename(folder, dir.path() / ("aside" + std::to_string(i)));
      if (i < kFolders)
        std::filesystem::create_directory_symlink(outside.path(), folder);
      else
        std::filesystem::rename(outside.path() / "other", folder);
    }
  };
  fx.RunFolder(tree, "*.txt", u"key");
  EXPECT_TRUE(fx.view.hits.empty());
  std::vector<std::string> expected;
  for (int i = 0; i <= kFolders; ++i)
    expected.push_back((tree / ("f" + std::to_string(i))).string() + " | " + kFolderChanged);
  std::sort(fx.view.unlisted.begin(), fx.view.unlisted.end());
  EXPECT_EQ(fx.view.unlisted, expected);
  EXPECT_TRUE(fx.view.unsearched.empty());
  EXPECT_EQ(fx.view.filecounts.front(), 1 + 2 * (kFolders + 1));
  EXPECT_EQ(fx.view.finishes.back(), 1) << "only the file outside the swapped folders is searched";
}

// A folder swapped for a link to a folder outside the tree between two of its files: the second
// file is read in the folder that was listed and opened (now moved aside), never through the link,
// whatever its kind. PDFs and Word and WPS documents were opened by their whole path, which the
// system took through the link to the outside file holding the keyword.
TEST(TMyThread_Run, FolderSwappedBetweenTwoOfItsFilesIsNotFollowed) {
  const auto docx = [](const std::string& text) {
    return WordPackage("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>");
  };
  const auto book = [](const std::string& text) {
    return Package(Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" + text + "</t></is></c></row>"));
  };
  const auto pdf = [](const std::string& text) {
    return test::MakePdf({{std::u16string(text.begin(), text.end())}});  // ASCII
  };
  const auto plain = [](const std::string& text) { return text; };
  const struct {
    const char* type;
    std::function<std::string(const std::string&)> make;
  } kinds[] = {{"pdf", pdf}, {"docx", docx}, {"wps", docx}, {"xlsx", book}, {"txt", plain}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.type);
    test::TempDir dir, outside;
    const std::string one = std::string("1.") + k.type, two = std::string("2.") + k.type;
    dir.Write("tree/f/" + one, k.make("nothing here"));
    dir.Write("tree/f/" + two, k.make("nothing here"));
    outside.Write(one, k.make("the zzzqqq here"));
    outside.Write(two, k.make("the zzzqqq here"));
    const auto folder = dir.path() / "tree" / "f";
    Fixture fx;
    fx.view.onFinishes = [&](int32_t n) {
      if (n != 1) return;
      std::filesystem::rename(folder, dir.path() / "aside");
      std::filesystem::create_directory_symlink(outside.path(), folder);
    };
    fx.RunFolder(dir.path() / "tree", std::string("*.") + k.type, u"zzzqqq");
    EXPECT_TRUE(fx.view.hits.empty()) << fx.view.hits.front();
    EXPECT_TRUE(fx.view.unsearched.empty()) << fx.view.unsearched.front();
    EXPECT_TRUE(fx.view.unlisted.empty());
    EXPECT_EQ(fx.view.finishes.back(), 2);
  }
}

// A keyword of blanks alone is no keyword: a workbook, a Word document and a text file holding
// blanks but not the word are found by neither "word" nor "word, " (nor a quoted blank), and the
// files holding the word by both.
TEST(TMyThread_Run, KeywordOfWhiteSpaceAloneIsNoKeyword) {
  test::TempDir dir;
  const auto docx = [](const std::string& text) {
    return WordPackage(R"(<w:p><w:r><w:t xml:space="preserve">)" + text + "</w:t></w:r></w:p>");
  };
  const auto book = [](const std::string& text) {
    return Package(Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">)" + text +
                         "</t></is></c></row>"));
  };
  // Blanks, a TAB, no-break and ideographic spaces in the files without the word.
  const std::string spaces = "two words\there\u00A0and\u3000more";
  dir.Write("blanks.docx", docx(spaces));
  dir.Write("blanks.xlsx", book(spaces));
  dir.Write("blanks.txt", spaces);
  dir.Write("word.docx", docx("the zzzqqq here"));
  dir.Write("word.xlsx", book("the zzzqqq here"));
  dir.Write("word.txt", "the zzzqqq here");
  for (const char16_t* text : {u"zzzqqq", u"zzzqqq, ", u"zzzqqq,  ,", u"zzzqqq，\" \"", u" ,zzzqqq",
                               u"zzzqqq,\t", u"zzzqqq, \t ,\u00A0", u"\u3000，zzzqqq"}) {
    Fixture fx;
    fx.RunFolder(dir.path(), "*.docx,*.xlsx,*.txt", text);
    std::sort(fx.view.hits.begin(), fx.view.hits.end());
    EXPECT_EQ(fx.view.hits, (std::vector<std::string>{"word.docx", "word.txt", "word.xlsx"}))
        << std::u16string(text).size();
  }
}

// A keyword text of 100 KB (40,000 keywords of blanks alone, one word among them, 20,000 blanks
// after it) is split whole: nothing is cut for its length or count. A workbook keeps the blanks
// beside the commas in its keyword (" AfterBrokenWord "), so a cell holding the word alone is no
// hit and one holding it between blanks is; a text file drops every blank and finds the word.
// Without the blanks beside it the word is found in every file.
TEST(TMyThread_Run, LongKeywordTextSplitWhole) {
  test::TempDir dir;
  const auto book = [](const std::string& text) {
    return Package(Sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve">)" + text +
                         "</t></is></c></row>"));
  };
  dir.Write("alone.xlsx", book("AfterBrokenWord"));
  dir.Write("between.xlsx", book("see AfterBrokenWord here"));
  dir.Write("alone.txt", "AfterBrokenWord");
  dir.Write("none.xlsx", book("After Broken Word"));
  const auto repeat = [](std::u16string_view part, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  const std::u16string blanks(20000, u' ');
  const struct {
    std::u16string text;
    std::vector<std::string> hits;
  } cases[] = {
      {repeat(u", ", 20000) + u"AfterBrokenWord" + repeat(u" ,", 20000) + blanks,
       {"alone.txt", "between.xlsx"}},
      {repeat(u",", 20000) + u"AfterBrokenWord" + repeat(u"，", 20000) + blanks,
       {"alone.txt", "alone.xlsx", "between.xlsx"}},
  };
  for (const auto& c : cases) {
    ASSERT_GE(c.text.size(), 60000u);
    Fixture fx;
    fx.RunFolder(dir.path(), "*.xlsx,*.txt", c.text);
    std::sort(fx.view.hits.begin(), fx.view.hits.end());
    EXPECT_EQ(fx.view.hits, c.hits);
    EXPECT_TRUE(fx.view.unsearched.empty() && fx.view.partial.empty() && fx.view.messages.empty());
  }
}

// An office program whose documents say what they are given to say: a document named "bad*"
// cannot be opened, any other is read in part with the losses given.
class TSayingOffice : public OfficeAutomation {
 public:
  WordTextLost lost;
  std::string openError;
  std::unique_ptr<OfficeApplication> Connect(OfficeProgram) override {
    struct Document : OfficeDocument {
      WordTextLost losses;
      bool Find(std::u16string_view) override { return false; }
      WordTextLost lost() const override { return losses; }
      void Close() override {}
    };
    struct Application : OfficeApplication {
      TSayingOffice& office;
      explicit Application(TSayingOffice& o) : office(o) {}
      void SetVisible(bool) override {}
      std::unique_ptr<OfficeDocument> Open(const std::filesystem::path& file) override {
        if (file.filename().string().starts_with("bad")) throw std::runtime_error(office.openError);
        auto d = std::make_unique<Document>();
        d->losses = office.lost;
        return d;
      }
    };
    return std::make_unique<Application>(*this);
  }
};

// Every reason reaches the view on one line, however its reader broke it (each run of CR and LF
// one blank), and a loss told more than once by a document is named once with its count.
TEST(TMyThread_Run, ReasonsReachTheViewOnOneLine) {
  test::TempDir dir;
  dir.Write("bad.doc", "x");
  dir.Write("part.wps", "x");
  TSayingOffice office;
  office.openError = "Error on reading record # 1, 0031 Offs: 00000014\r\nE1002: bad\nrecord";
  office.lost = {
      {"text past the end\rof the stream"}, {"piece\r\n\r\ntable"}, {"text past the end\rof the stream"}};
  Fixture fx;
  fx.routines.office.automation = &office;
  fx.RunFolder(dir.path(), "*.doc,*.wps", u"key");
  EXPECT_EQ(fx.view.unsearched,
            std::vector<std::string>{
                "bad.doc | Error on reading record # 1, 0031 Offs: 00000014 E1002: bad record"});
  EXPECT_EQ(fx.view.partial,
            std::vector<std::string>{
                "read in part: part.wps | text past the end of the stream (2 times); piece table"});
  EXPECT_EQ(fx.view.finishes.back(), 2);
}

// What a reader tells of a file it read goes to the view once for each kind, never a loss and a
// notice that loses nothing in one line: a document's reasons by the kind their reader handed
// with them, whatever their words (a part's name may read as another kind's), and a workbook's
// by their warning numbers.
TEST(TMyThread_Run, EachNoticeToldInItsKind) {
  test::TempDir dir;
  dir.Write("part.docx", "x");
  TSayingOffice office;
  office.lost = {
      {"package: word/document.xml read past 2 faults of its XML: 2 end tags naming no element open passed "
       "over (the first: ...)",
       WordToldKind::Past},
      {"package: word/document.xml cannot be read past a fault, the text after it is not read (...)"},
      {"package: word/document.xml did not match its checksum, its text read whole as it inflated, where it "
       "may differ from what was written (...)",
       WordToldKind::Damaged},
      {"Word document: a field without an end read as text (begun at character 4 of the main text)",
       WordToldKind::Past},
      {"package: word/a read past 1 fault of its XML: b.xml cannot be read past a fault, the text after it "
       "is not read (...)"},
      {"package: word/a did not match its checksum, its text read whole as it inflated, b.xml read past 1 "
       "fault of its XML: 1 end tag naming no element open passed over (...)",
       WordToldKind::Past},
      {"RTF document: 1 control word longer than 32 letters ignored, the first at its start (byte offset 14 "
       "of the file)",
       WordToldKind::Past}};
  Fixture fx;
  fx.routines.office.automation = &office;
  fx.RunFolder(dir.path(), "*.docx", u"key");
  const auto what = [&](size_t i) { return office.lost[i].what; };
  EXPECT_EQ(fx.view.partial,
            std::vector<std::string>{"read in part: part.docx | " + what(1) + "; " + what(4)});
  EXPECT_EQ(fx.view.readOther,
            (std::vector<std::string>{"read whole from damaged bytes: part.docx | " + what(2),
                                      "read past faults: part.docx | " + what(0) + "; " + what(3) + "; " +
                                          what(5) + "; " + what(6)}));

  const struct {
    int32_t number;
    std::optional<TNotice> kind;
  } numbers[] = {{0, std::nullopt},           {2001, std::nullopt},
                 {2002, TNotice::ReadInPart}, {2003, TNotice::ReadInPart},
                 {2021, std::nullopt},        {2022, TNotice::ReadInPart},
                 {2023, TNotice::ReadInPart}, {2024, TNotice::ReadInPart},
                 {2025, TNotice::ReadPast},   {2026, TNotice::ReadDamaged},
                 {3001, std::nullopt}};
  for (const auto& n : numbers) EXPECT_EQ(NoticeOfWarning(n.number), n.kind) << n.number;
}

TEST(TMyThread_Run, OfficeFlagsResetAndMessagesHandedOver) {
  Fixture fx;
  fx.routines.office.hasword = false;
  fx.routines.office.haswps = false;
  test::TempDir dir;
  dir.Write("a.txt", "x");
  fx.RunFolder(dir.path(), "*.txt", u"x");
  EXPECT_TRUE(fx.routines.office.hasword);
  EXPECT_TRUE(fx.routines.office.haswps);
  EXPECT_FALSE(fx.routines.office.showmessage) << "no message route outlives the run";
}

// A hand-over that runs the work under a lock from the worker's own thread, as the window's
// blocking hand-over serialises it, and remembers which thread asked.
class TLockedHandOver final : public THandOver {
 public:
  void Run(const std::function<void()>& work) override {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    work();
  }
  void Post(std::function<void()> work) override { Run(work); }
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

TEST(TMyThread_Start, RunsOnItsOwnThread) {
  test::TempDir dir;
  dir.Write("a.txt", "needle");
  TFindText routines;
  TLockedHandOver handover;
  TRecordingView view;
  std::atomic<bool> stopfind{false};
  {
    TMyThread worker(nullptr, dir.path(), "*.txt", u"needle", routines, handover, view, stopfind);
    worker.Start();
  }  // the destructor waits for the thread
  EXPECT_EQ(view.hits, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(view.ends, 1);
  ASSERT_EQ(handover.threads.size(), 1u);
  EXPECT_NE(*handover.threads.begin(), std::this_thread::get_id());
}

// ---- the queued hand-over between two threads

// The owner sleeps until woken, as a window's event loop does.
class TWokenHandOver final : public TQueuedHandOver {
 public:
  // Waits until woken (or the timeout passes), then runs what is queued.
  void WaitAndDrain() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      woken_.wait_for(lock, std::chrono::milliseconds(100), [this] { return wakes_ > 0; });
      wakes_ = 0;
    }
    Drain();
  }

 protected:
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wakes_;
    woken_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

// A worker thread posts batches that carry what it has just written (on the heap) and waits for
// the owner at times; the owner runs every piece of work on its own thread, in the order posted,
// and sees each batch whole. Built with -fsanitize=thread, this is the check that the batches are
// published through the lock (CTest label "thread").
TEST(TQueuedHandOver, BatchesReachTheOwnerWholeAndInOrder) {
  TWokenHandOver handover;  // made here: this thread is the owner
  const std::thread::id owner = std::this_thread::get_id();
  constexpr int kBatches = 2000;
  std::vector<int> seen;
  std::atomic<bool> workerDone{false};
  bool allOnOwner = true;
  int runsReturnedEarly = 0;
  std::thread worker([&] {
    for (int i = 0; i < kBatches; ++i) {
      auto batch = std::make_shared<std::vector<int>>();
      for (int k = 0; k < 16; ++k) batch->push_back(i * 16 + k);
      if (i % 250 == 0) {
        bool ran = false;
        handover.Run([&, batch] {
          allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
          seen.insert(seen.end(), batch->begin(), batch->end());
          ran = true;
        });
        if (!ran) ++runsReturnedEarly;
      } else {
        handover.Post([&, batch] {
          allOnOwner = allOnOwner && std::this_thread::get_id() == owner;
          seen.insert(seen.end(), batch->begin(), batch->end());
        });
      }
    }
    workerDone = true;
  });
  while (!workerDone || seen.size() < size_t(kBatches) * 16) {
    handover.WaitAndDrain();
    if (workerDone) handover.Drain();
  }
  worker.join();
  EXPECT_TRUE(allOnOwner);
  EXPECT_EQ(runsReturnedEarly, 0) << "Run returns only after its work has run";
  ASSERT_EQ(seen.size(), size_t(kBatches) * 16);
  for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], int(i)) << "in order and whole";
  // Run on the owner itself runs at once.
  bool inline_ = false;
  handover.Run([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
}

// ---- batches: the worker hands over without waiting for the window

// A window's queue on one thread: posted work waits until the window takes it (Drain); a blocking
// hand-over takes what is queued first, as a window's event loop does, and is counted.
class TManualHandOver final : public THandOver {
 public:
  void Run(const std::function<void()>& work) override {
    ++blocking;
    Drain();
    work();
  }
  void Post(std::function<void()> work) override { queue.push_back(std::move(work)); }
  void Drain() {
    for (size_t i = 0; i < queue.size(); ++i) queue[i]();
    queue.clear();
  }
  std::vector<std::function<void()>> queue;
  int blocking = 0;
};

// Every window change in one log, in the order the window saw them.
class TLogView : public TSearchView {
 public:
  void showfilecounts(int32_t n) override { log.push_back("files " + std::to_string(n)); }
  void showfinishes(int32_t n) override { log.push_back("searched " + std::to_string(n)); }
  void addlist(const THit& h) override { log.push_back("hit " + h.file.filename().string()); }
  void addlists(const THitList& files) override {
    ++batchesOfHits;
    TSearchView::addlists(files);
  }
  void showmessage(const std::u16string&) override { log.push_back("message"); }
  void endfinding() override { log.push_back("end"); }
  void notsearched(const std::filesystem::path& f, const std::string&) override {
    log.push_back("not read " + f.filename().string());
  }
  std::vector<std::string> log;
  int batchesOfHits = 0;
};

struct TBatchRun {
  TFindText routines;
  TManualHandOver handover;
  TLogView view;
  std::atomic<bool> stopfind{false};
  size_t postsBeforeDrain = 0;
  // With a step, the worker's clock advances by it at each reading, from the epoch, instead of
  // following the machine's; `readings` counts them.
  std::chrono::steady_clock::duration clockStep{};
  int64_t readings = 0;
  void Run(const std::filesystem::path& folder, const std::string& masks,
           std::chrono::steady_clock::duration interval) {
    TMyThread worker(nullptr, folder, masks, u"key", routines, handover, view, stopfind);
    worker.handoverInterval = interval;
    if (clockStep != std::chrono::steady_clock::duration{})
      worker.clock = [this] { return std::chrono::steady_clock::time_point(++readings * clockStep); };
    worker.Run();  // returns with every batch still queued: nothing waited for the window
    postsBeforeDrain = handover.queue.size();
    handover.Drain();
  }
};

// The worker finishes the whole run while the window has taken nothing; the window then sees the
// same rows in the same order and the same counters as with one hand-over per file.
TEST(TMyThread_Batches, WorkerNeverWaitsAndWindowSeesTheSameRows) {
  test::TempDir dir;
  for (int i = 0; i < 300; ++i)
    dir.Write("d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", i % 3 == 0 ? "a key" : "none");
  TBatchRun perFile, hourly;
  perFile.Run(dir.path(), "*.txt", {});
  hourly.Run(dir.path(), "*.txt", std::chrono::hours(1));
  EXPECT_EQ(hourly.handover.blocking, 0);
  EXPECT_EQ(perFile.handover.blocking, 0);
  // Within an hour: the file count at once, the rest at the end, then the idle state.
  EXPECT_EQ(hourly.postsBeforeDrain, 3u);
  EXPECT_EQ(hourly.view.batchesOfHits, 1);
  EXPECT_EQ(perFile.postsBeforeDrain, 302u);

  std::vector<std::string> hits, perFileHits;
  for (const auto& e : hourly.view.log)
    if (e.rfind("hit ", 0) == 0) hits.push_back(e);
  for (const auto& e : perFile.view.log)
    if (e.rfind("hit ", 0) == 0) perFileHits.push_back(e);
  EXPECT_EQ(hits.size(), 100u);
  EXPECT_EQ(hits, perFileHits);
  ASSERT_GE(hourly.view.log.size(), 3u);
  EXPECT_EQ(hourly.view.log.front(), "files 300");
  EXPECT_EQ(hourly.view.log[hourly.view.log.size() - 2], "searched 300");
  EXPECT_EQ(hourly.view.log.back(), "end");
  EXPECT_EQ(perFile.view.log[perFile.view.log.size() - 2], "searched 300");
}

// Batches come no more often than the interval allows however many files there are. The interval
// is measured by the worker's clock, here one that advances 1 ms at each reading: at most one batch
// goes per 20 ms of it (besides the file count, the rest at the end and the idle state), and
// batches do go while the run lasts, not all at its end.
TEST(TMyThread_Batches, AtMostOneBatchPerInterval) {
  test::TempDir dir;
  for (int i = 0; i < 2000; ++i) dir.Write("f" + std::to_string(i) + ".txt", "key");
  TBatchRun run;
  const auto interval = std::chrono::milliseconds(20);
  run.clockStep = std::chrono::milliseconds(1);
  run.Run(dir.path(), "*.txt", interval);
  const int64_t elapsed = run.readings;  // in steps of 1 ms
  EXPECT_GE(elapsed, 2000) << "the clock is read for every file searched";
  EXPECT_LE(run.postsBeforeDrain, size_t(3 + elapsed / 20)) << elapsed << " ms on the worker's clock";
  EXPECT_GE(run.postsBeforeDrain, size_t(2000 / 20 / 2)) << elapsed << " ms on the worker's clock";
  EXPECT_EQ(std::count_if(run.view.log.begin(), run.view.log.end(),
                          [](const std::string& e) { return e.rfind("hit ", 0) == 0; }),
            2000);
  EXPECT_EQ(run.view.log[run.view.log.size() - 2], "searched 2000");
}

// Files not read go over with the batches: many damaged files cost no more hand-overs than good ones.
TEST(TMyThread_Batches, FilesNotReadGoWithTheBatch) {
  test::TempDir dir;
  for (int i = 0; i < 200; ++i) dir.Write("f" + std::to_string(i) + ".xlsx", "not a workbook");
  dir.Write("key.pas", "key");
  TBatchRun run;
  run.Run(dir.path(), "*.xlsx,*.pas", std::chrono::hours(1));
  EXPECT_EQ(run.postsBeforeDrain, 3u) << "the file count, one batch, the idle state";
  const std::vector<std::string>& log = run.view.log;
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.rfind("not read f", 0) == 0; }),
            200);
  EXPECT_EQ(log[log.size() - 3], "hit key.pas");
  EXPECT_EQ(log[log.size() - 2], "searched 201");
}

// A blocking message box of an office routine comes after the rows found before it.
class TNoOffice : public OfficeAutomation {
 public:
  std::unique_ptr<OfficeApplication> Connect(OfficeProgram) override { return nullptr; }
};

TEST(TMyThread_Batches, MessageBoxComesAfterTheRowsBeforeIt) {
  test::TempDir dir;
  dir.Write("a.pas", "key");
  dir.Write("b.doc", "key");
  dir.Write("c.txt", "key");
  TBatchRun run;
  TNoOffice none;  // neither Word nor WPS: the Word and the WPS message
  run.routines.office.automation = &none;
  run.Run(dir.path(), "*.pas,*.doc,*.txt", std::chrono::hours(1));
  EXPECT_EQ(run.handover.blocking, 2);
  EXPECT_EQ(run.view.log, (std::vector<std::string>{"files 3", "hit a.pas", "searched 1", "message",
                                                    "message", "hit c.txt", "searched 3", "end"}));
}

}  // namespace
}  // namespace kws::app
