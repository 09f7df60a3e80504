// Documents read one after another, as a search reads a folder of them, take the room their
// reading needs from what the earlier documents left (kept buffers, page buffers given back),
// not from the heap anew: a document's reading that took hundreds of kilobytes from the heap and
// gave them back at its end made the C library shrink the heap after each document and grow it for
// the next, which cost several times the reading. The heap is measured by the live bytes of
// operator new (heapcount.h): the most taken above the level before each document, counted, not
// timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "office/officeautomation.h"
#include "tests/support/heapcount.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"

namespace kws {
namespace {

std::filesystem::path DataFile(const char* name) {
  const char* root = std::getenv("KWS_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "tests/data/office" / name;
}

// A Word 95 document of 300,000 characters in 20 runs (a paragraph each), Western and Cyrillic
// in turn (two code pages), "needle" in its last run.
std::string LongWord95Document() {
  test::Word6Document doc;
  doc.fonts = {{"Times New Roman", 0}, {"Times New Roman Cyr", 204}};
  for (int run = 0; run < 20; ++run) {
    doc.pieces.push_back(std::string(14999, run % 2 ? '\xE0' : 'a') + "\r");
    doc.formats.push_back({run % 2, 0});
  }
  doc.pieces.back() += "needle";
  return test::Word6File(doc);
}

// Opens and searches `file` as the search does; returns whether `word` was found and, in `most`,
// the most heap bytes the document took above the level before it.
bool FindWithHeap(const std::filesystem::path& file, std::u16string_view word, int64_t& most) {
  OwnOfficeAutomation automation;
  auto app = automation.Connect(OfficeProgram::Word);
  const int64_t before = test::HeapLive();
  test::ResetHeapPeak();
  auto doc = app->Open(file);
  const bool found = doc->Find(word);
  doc->Close();
  doc.reset();
  most = test::HeapPeak() - before;
  return found;
}

TEST(OfficeHeap, DocumentsReadOneAfterAnotherTakeLittleHeapEach) {
  test::TempDir tmp;
  const std::filesystem::path word95 = tmp.Write("long95.doc", LongWord95Document());
  struct Case {
    std::filesystem::path file;
    const char16_t* word;
  };
  // A Word 95 document that is long (so that the streams' bytes and the decoded text would take
  // hundreds of kilobytes), and LibreOffice's Word 97 and WPS documents.
  const Case cases[] = {{word95, u"needle"},
                        {DataFile("sample.doc"), u"quick brown"},
                        {DataFile("sample.wps"), u"quick brown"}};
  int64_t most = 0;
  for (const Case& c : cases) ASSERT_TRUE(FindWithHeap(c.file, c.word, most)) << c.file;  // the first of each
  // Below the C library's default trim threshold (128 KB) with room to spare: what a document's
  // search takes beyond the kept buffers is the search's own piece of text (64 KB) and small
  // blocks, however long the document.
  constexpr int64_t kMostPerDocument = 96 << 10;
  int64_t largest = 0;
  for (int round = 0; round < 20; ++round)
    for (const Case& c : cases) {
      ASSERT_TRUE(FindWithHeap(c.file, c.word, most)) << c.file;
      largest = std::max(largest, most);
      EXPECT_LE(most, kMostPerDocument) << c.file << " in round " << round;
    }
  RecordProperty("most_heap_bytes_per_document", std::to_string(largest));
}

}  // namespace
}  // namespace kws
