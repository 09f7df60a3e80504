/*
 * Tests the keyword search in word-processing documents at three levels: the findinword and
 * findinwps routines, TOfficeRoutine's answers, and a TMyThread worker run over a folder. Routine
 * tests plug a FakeOffice into a TOfficeSearchState, and OfficeRun collects every callback that
 * state raises. Other tests leave automation unset so the own readers handle sample files and
 * hand-built Word 6, zip and RTF bytes. The hasword and haswps flags of one state carry across
 * calls, which lets the tests check that each missing-program message comes once per run.
 */
#include "app/findoffice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "app/mythread.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"
#include "tests/support/zipwriter.h"

namespace kws::app {
namespace {

std::filesystem::path DataFile(const char* name) { return kws::test::DataDir() / "office" / name; }

// A fake automation layer: which programs can be had, what each document holds,
// and where the server fails; it records every call.
struct FakeOffice : OfficeAutomation {
  bool word = true, wps = true;
  bool failOpen = false;
  // Compared with the running count in finds, which is shared by every document of this fake; the
  // default -1 never matches because the count starts at 0.
  int failFindAt = -1;  // the n-th find (0-based) raises
  std::u16string content = u"alpha beta";
  // Each entry is "program action"; tests compare the whole sequence, so order and spelling
  // matter.
  std::vector<std::string> calls;
  int finds = 0;

  struct Doc : OfficeDocument {
    FakeOffice& f;
    std::string program;
    Doc(FakeOffice& o, std::string p) : f(o), program(std::move(p)) {}
    // The keyword is narrowed unit by unit into the log, so only ASCII keywords read back as
    // typed; an empty keyword never matches.
    bool Find(std::u16string_view text) override {
      f.calls.push_back(program + " find [" + std::string(text.begin(), text.end()) + "]");
      // Post-increment: with failFindAt 1 the first find (count 0) answers and the second (count
      // 1) throws before answering.
      if (f.finds++ == f.failFindAt) throw std::runtime_error("server failed");
      return !text.empty() && f.content.find(text) != std::u16string::npos;
    }
    void Close() override { f.calls.push_back(program + " close"); }
  };
  struct App : OfficeApplication {
    FakeOffice& f;
    std::string program;
    App(FakeOffice& o, std::string p) : f(o), program(std::move(p)) {}
    void SetVisible(bool v) override { f.calls.push_back(program + (v ? " visible" : " hidden")); }
    // The open is logged before it may fail, so a failed open is the last call recorded.
    std::unique_ptr<OfficeDocument> Open(const std::filesystem::path& file) override {
      f.calls.push_back(program + " open " + file.filename().string());
      if (f.failOpen) throw std::runtime_error("cannot open");
      return std::make_unique<Doc>(f, program);
    }
  };
  // Every attempt is logged; a disabled program yields nullptr, which the routines must treat as
  // that program being absent.
  std::unique_ptr<OfficeApplication> Connect(OfficeProgram p) override {
    const bool isWord = p == OfficeProgram::Word;
    calls.push_back(isWord ? "connect word" : "connect wps");
    if (!(isWord ? word : wps)) return nullptr;
    return std::make_unique<App>(*this, isWord ? "word" : "wps");
  }
};

struct OfficeRun {
  FakeOffice fake;
  TOfficeSearchState state;
  std::vector<std::u16string> messages;
  std::vector<std::string> notread;  // "file | why"
  OfficeRun() {
    state.automation = &fake;
    // The callbacks capture this, so they fill this object's vectors.
    state.showmessage = [this](const std::u16string& m) { messages.push_back(m); };
    state.notread = [this](const std::filesystem::path& f, const std::string& why) {
      notread.push_back(f.filename().string() + " | " + why);
    };
  }
};

TEST(FindInWord_Routine, OpensHiddenFindsEachKeywordAsTypedAndCloses) {
  OfficeRun r;
  // The list splits on commas, and quotes keep "x,y" whole; "gamma" misses and " beta", blank
  // included, hits "alpha beta", so the search stops there and "x,y" is never tried before close.
  EXPECT_TRUE(findinword("/x/a.doc", u"gamma, beta,\"x,y\"", r.state));
  EXPECT_EQ(r.fake.calls, (std::vector<std::string>{"connect word", "word hidden", "word open a.doc",
                                                    "word find [gamma]", "word find [ beta]", "word close"}))
      << "a keyword with a leading blank is searched with the blank";
  r.fake.calls.clear();
  // Both keywords miss here, so each one is tried and the answer is false.
  EXPECT_FALSE(findinwps("/x/b.wps", u"gamma,\"x,y\"", r.state));
  EXPECT_EQ(r.fake.calls, (std::vector<std::string>{"connect wps", "wps hidden", "wps open b.wps",
                                                    "wps find [gamma]", "wps find [x,y]", "wps close"}));
  EXPECT_TRUE(r.messages.empty());
  // Both programs connected, so neither availability flag is cleared.
  EXPECT_TRUE(r.state.hasword && r.state.haswps);
}

TEST(FindInWord_Routine, OpenAndSearchFailuresAreMissesWithoutMessages) {
  OfficeRun r;
  r.fake.failOpen = true;
  EXPECT_FALSE(findinword("/x/locked.doc", u"alpha", r.state));
  // No close follows a failed open.
  EXPECT_EQ(r.fake.calls.back(), "word open locked.doc");
  r.fake.failOpen = false;
  // The second find fails: the document is released without closing, the first
  // result stands.
  r.fake.calls.clear();
  // The open failed before any find, so the count is still 0: "zeta" is find 0 and "alpha" is find
  // 1, which throws.
  r.fake.failFindAt = 1;
  // False although "alpha" is in the content: the throwing find counts as a miss.
  EXPECT_FALSE(findinwps("/x/a.wps", u"zeta,alpha", r.state));
  // No close after the throw.
  EXPECT_EQ(r.fake.calls.back(), "wps find [alpha]");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_TRUE(r.state.hasword && r.state.haswps);
  // No message box, but the reason goes to the view: the failed open, the failed find.
  EXPECT_EQ(r.notread, (std::vector<std::string>{"locked.doc | cannot open", "a.wps | server failed"}));
}

TEST(FindInWord_Mends, WordMissingTriesTheSameFileWithWps) {
  OfficeRun r;
  r.fake.word = false;
  // Connect to Word returns nullptr, the message is shown, and the same file is then opened
  // through WPS, where "alpha" hits.
  EXPECT_TRUE(findinword("/x/a.doc", u"alpha", r.state))
      << "the file that found Word missing is searched by WPS";
  EXPECT_FALSE(r.state.hasword);
  EXPECT_TRUE(r.state.haswps);
  EXPECT_EQ(r.messages, (std::vector<std::u16string>{kWordMissingMessage}));
  // Later Word documents go to WPS (the worker's routing) without another
  // message.
  EXPECT_TRUE(findinwps("/x/b.docx", u"beta", r.state));
  EXPECT_EQ(r.messages.size(), 1u);
}

TEST(FindInWord_Mends, EachMissingMessageAtMostOncePerRun) {
  OfficeRun r;
  r.fake.word = r.fake.wps = false;
  EXPECT_FALSE(findinword("/x/a.doc", u"alpha", r.state));
  // A single findinword call brings both messages: Word is missing, and the fallback to WPS finds
  // WPS missing too.
  EXPECT_EQ(r.messages, (std::vector<std::u16string>{kWordMissingMessage, kWpsMissingMessage}));
  EXPECT_FALSE(r.state.hasword);
  EXPECT_FALSE(r.state.haswps);
  EXPECT_FALSE(findinwps("/x/b.doc", u"alpha", r.state));
  EXPECT_FALSE(findinwps("/x/c.docx", u"alpha", r.state));
  EXPECT_EQ(r.messages.size(), 2u);
  // A new run sets the flags true again: the messages may come once more.
  r.state.hasword = r.state.haswps = true;
  EXPECT_FALSE(findinword("/x/d.doc", u"alpha", r.state));
  EXPECT_EQ(r.messages.size(), 4u);
}

TEST(FindInWord_OwnReaders, LibreOfficeDocumentsAndUnreadableFiles) {
  test::TempDir tmp;
  TOfficeSearchState state;  // no automation given: our own readers
  std::vector<std::u16string> messages;
  state.showmessage = [&](const std::u16string& m) { messages.push_back(m); };
  // Each sample is checked under every extension's routine; the first list hits through its second
  // keyword.
  for (const char* name : {"sample.doc", "sample.docx", "sample.wps"}) {
    EXPECT_TRUE(findinword(DataFile(name), u"nothing here,中文关键词", state)) << name;
    EXPECT_TRUE(findinwps(DataFile(name), u"LAZY DOG", state)) << name;
    // These keywords are expected to miss in every sample.
    EXPECT_FALSE(findinword(DataFile(name), u"Struckoutword,fieldcodeurl", state)) << name;
  }
  // A .doc holding plain text and a file that does not exist are both misses, and neither shows a
  // message or clears a flag.
  EXPECT_FALSE(findinword(tmp.Write("fake.doc", "alpha"), u"alpha", state));
  EXPECT_FALSE(findinwps(tmp.path() / "gone.wps", u"alpha", state));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(state.hasword && state.haswps);
}

// Our readers' reasons reach `notread`: each document that is not read is named once with the
// reader's message, and the answer stays "not found".
TEST(FindInWord_OwnReaders, ReasonOfEveryDocumentNotReadIsTold) {
  test::TempDir tmp;
  TOfficeSearchState state;
  std::vector<std::string> told;
  state.notread = [&](const std::filesystem::path& f, const std::string& why) {
    told.push_back(f.filename().string() + " | " + why);
  };
  test::Word6Document encrypted;
  encrypted.flags = 0x0100;
  encrypted.pieces = {"alpha\r"};
  // The piece holds "alpha", yet the document is reported encrypted and not searched.
  EXPECT_FALSE(findinword(tmp.Write("enc.doc", test::Word6File(encrypted)), u"alpha", state));
  EXPECT_FALSE(findinwps(tmp.Write("text.wps", "alpha, not a document"), u"alpha", state));
  // A package holding only its content-types part, so it has no word-processing main part.
  const std::string sheet =
      test::ZipWriter()
          .Deflated("[Content_Types].xml",
                    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)")
          .Bytes();
  EXPECT_FALSE(findinword(tmp.Write("nomain.docx", sheet), u"alpha", state));
  // A document read without trouble adds nothing to told, so exactly three reasons are expected.
  EXPECT_TRUE(findinword(DataFile("sample.doc"), u"quick", state));
  EXPECT_EQ(told, (std::vector<std::string>{"enc.doc | Word document: encrypted",
                                            "text.wps | not a word-processing document: plain text",
                                            "nomain.docx | package: no word-processing main part"}));
}

// What our readers went on without reaches `readinpart`, a hit or not; a document read whole is
// not named there. A Word 6 document cut to 4 KB keeps its text and loses its formatting.
TEST(FindInWord_OwnReaders, WhatADocumentReadInPartLostIsTold) {
  test::TempDir tmp;
  TOfficeSearchState state;
  std::vector<std::string> told;
  state.readinpart = [&](const std::filesystem::path& f, const WordTextLost& lost) {
    told.push_back(f.filename().string() + " | " + std::to_string(lost.size()) + " | " + lost.at(0).what);
  };
  test::Word6Document doc;
  doc.fonts = {{"Times New Roman", 0}};
  // 3300 x's, a blank, "alpha" and a carriage return: 3307 characters, so the text still fits when
  // the stream is cut to 4096 bytes.
  doc.pieces = {std::string(3300, 'x') + " alpha\r"};
  const std::string whole = test::Word6Stream(doc);
  const auto cut = tmp.Write("cut.doc", [&] {
    test::CfbWriter w;
    w.AddStream(u"WordDocument", whole.substr(0, 4096));
    return w.Build().bytes;
  }());
  EXPECT_TRUE(findinword(tmp.Write("whole.doc", test::Word6File(doc)), u"alpha", state));
  EXPECT_TRUE(findinword(cut, u"alpha", state));
  EXPECT_FALSE(findinwps(cut, u"omega", state));
  const std::string lost =
      "cut.doc | 4 | Word document: style sheet past the end (WordDocument, byte offset " +
      std::to_string(0x300 + 3300 + 7) + " of the stream)";
  // Reported for both the hit and the miss on cut.doc; whole.doc is never reported. Four losses
  // are counted, but only the first is printed.
  EXPECT_EQ(told, (std::vector<std::string>{lost, lost}));
}

// Each reason a document's reading tells reaches the answer in the kind its reader handed with it,
// never the kind its words look like: a main part named after another kind's words keeps the kind
// of what befell it, and an RTF limit that costs no text is a fault read past, not a loss.
TEST(FindInWord_OwnReaders, EachReasonInTheKindItsReaderHandedWithIt) {
  const std::string first = "<w:p><w:r><w:t>first paragraph words</w:t></w:r></w:p>";
  const std::string second = "<w:p><w:r><w:t>second paragraph words</w:t></w:r></w:p>";
  // Each part name contains the words of a different kind's reason, so a kind guessed from the
  // words would be wrong; names are swapped between cases on purpose.
  const std::string readPastName = "word/a read past 1 fault of its XML: b.xml";
  const std::string readWholeName =
      "word/a did not match its checksum, its text read whole as it inflated, b.xml";
  const struct {
    const char* name;
    std::string bytes;
    TNotice kind;  // the one kind told
    const char* told;
    // Cleared where the text after the fault is expected to be lost.
    bool second = true;  // the second paragraph's words found
  } cases[] = {
      {"broken after its first paragraph.docx",
       test::WordPackage(readPastName, first + "<?x" + second, false), TNotice::ReadInPart,
       " cannot be read past a fault, the text after it is not read", false},
      {"a stray end tag.docx", test::WordPackage(readWholeName, first + "</w:r>" + second, false),
       TNotice::ReadPast, " read past 1 fault of its XML: 1 end tag naming no element open passed over"},
      {"its checksum wrong.docx", test::WordPackage(readPastName, first + second, true), TNotice::ReadDamaged,
       " did not match its checksum, its text read whole as it inflated"},
      {"a long control word.doc",
       "{\\rtf1 first paragraph words\\par \\" + std::string(40, 'x') + " second paragraph words}",
       TNotice::ReadPast, "RTF document: 1 control word longer than 32 letters ignored"},
      {"cut short.doc", "{\\rtf1 first paragraph words\\par {\\b second paragraph words", TNotice::ReadInPart,
       "RTF document: cut short, 2 groups open at its end"},
  };
  test::TempDir tmp;
  TOfficeSearchState state;
  // One routine serves every case, so no answer may carry reasons left over from a previous file.
  TOfficeRoutine routine(state, TOfficeRoutine::TKind::Word);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = tmp.Write(c.name, c.bytes);
    EXPECT_TRUE(routine.Search(TFileToSearch(file), u"first paragraph").found);
    EXPECT_EQ(routine.Search(TFileToSearch(file), u"second paragraph").found, c.second);
    const TFileAnswer answer = routine.Search(TFileToSearch(file), u"absent");
    // Every case is read at least in part, so none is reported as not read.
    EXPECT_FALSE(answer.notread) << answer.notread.value_or("");
    // Exactly the expected kind holds one reason and every other kind is empty.
    for (TNotice kind : kReadNotices) {
      const TLostReasons& told = answer.told(kind);
      if (kind == c.kind) {
        EXPECT_EQ(told.reasons().size(), 1u) << NoticeWords(kind).label << ": " << told.Text();
        EXPECT_NE(told.Text().find(c.told), std::string::npos) << told.Text();
      } else {
        EXPECT_TRUE(told.empty()) << NoticeWords(kind).label << ": " << told.Text();
      }
    }
  }
}

// The worker over the LibreOffice documents: the routing by extension and flags reaches the
// documents, Word missing sends every Word document to WPS with one message in the run.
class HitsAndMessages final : public TSearchView {
 public:
  void showfilecounts(int32_t) override {}
  void showfinishes(int32_t) override {}
  // Only the file name is kept; RunWorker sorts the names because their order is not checked.
  void addlist(const THit& h) override { hits.push_back(h.file.filename().string()); }
  void showmessage(const std::u16string& t) override { messages.push_back(t); }
  void endfinding() override {}
  std::vector<std::string> hits;
  std::vector<std::u16string> messages;
};

// Uses the own readers under the automation interface, and can make Word appear absent so the
// worker's fallback is exercised.
struct FolderOfOwnReaders : OfficeAutomation {
  bool word = true;
  OwnOfficeAutomation own;
  std::unique_ptr<OfficeApplication> Connect(OfficeProgram p) override {
    // Only Word is hidden; WPS always connects.
    return p == OfficeProgram::Word && !word ? nullptr : own.Connect(p);
  }
};

std::vector<std::string> RunWorker(FolderOfOwnReaders& office, std::u16string findtxt,
                                   std::vector<std::u16string>* messages = nullptr) {
  test::TempDir dir;
  for (const char* name : {"sample.doc", "sample.docx", "sample.wps"})
    std::filesystem::copy_file(DataFile(name), dir.path() / name);
  // A second copy of sample.doc checks that every Word document in the run is searched, including
  // after a fallback.
  std::filesystem::copy_file(DataFile("sample.doc"), dir.path() / "second.doc");
  TFindText routines;
  routines.office.automation = &office;
  TInlineHandOver handover;
  HitsAndMessages view;
  std::atomic<bool> stopfind{false};
  // The mask lists the three extensions; the null first argument and the inline handover let Run
  // be called directly and its results be read once it returns.
  TMyThread worker(nullptr, dir.path(), "*.doc,*.docx,*.wps", std::move(findtxt), routines, handover, view,
                   stopfind);
  worker.Run();
  if (messages) *messages = view.messages;
  std::sort(view.hits.begin(), view.hits.end());
  return view.hits;
}

TEST(FindInWord_Worker, LibreOfficeDocumentsThroughTheRun) {
  FolderOfOwnReaders office;
  const std::vector<std::string> all{"sample.doc", "sample.docx", "sample.wps", "second.doc"};
  // "absent" misses, and the second keyword hits in all four files.
  EXPECT_EQ(RunWorker(office, u"absent,КИРИЛЛИЦА"), all);
  EXPECT_EQ(RunWorker(office, u"Struckoutword,fieldcodeurl"), std::vector<std::string>{});
  office.word = false;
  std::vector<std::u16string> messages;
  // With Word hidden, every Word document still hits through WPS, and the run shows exactly one
  // message.
  EXPECT_EQ(RunWorker(office, u"中文关键词", &messages), all);
  EXPECT_EQ(messages, (std::vector<std::u16string>{kWordMissingMessage}));
}

}  // namespace
}  // namespace kws::app
