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
#include "tests/support/cfbwriter.h"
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

// A fast-saved document whose pieces each carry a property change (as in one of millions of
// pieces) makes no object a piece: what its reading takes from the heap, in blocks and in bytes,
// is the same for a text of 100,000 characters in 100,000 pieces as in 10,000.
TEST(OfficeHeap, PiecesWithChangesTakeNoHeapEach) {
  test::TempDir tmp;
  constexpr uint32_t kCharacters = 100000;
  const auto write = [&](uint32_t count) {
    std::string text;
    std::vector<test::Word6Piece> pieces;
    for (uint32_t i = 0; i < kCharacters; ++i) text += char('a' + i % 26);
    for (uint32_t i = 0; i + 1 < count; ++i) pieces.push_back({i, 1, uint16_t(65 << 1)});  // sprmCFStrikeRM 0
    pieces.push_back({count - 1, kCharacters - (count - 1), uint16_t(65 << 1)});
    pieces.push_back({kCharacters, 6, 0});
    text += "needle";
    test::CfbWriter w;
    w.AddStream(u"WordDocument", test::Word6FastSavedStream(text, pieces));
    return tmp.Write("pieces" + std::to_string(count) + ".doc", w.Build().bytes);
  };
  const std::filesystem::path few = write(10000), many = write(100000);
  int64_t most = 0;
  ASSERT_TRUE(FindWithHeap(few, u"needle", most));  // the thread's kept buffers made
  const auto measure = [&](const std::filesystem::path& file, int64_t& bytes, int64_t& blocks) {
    const int64_t before = test::HeapBlocksTaken();
    ASSERT_TRUE(FindWithHeap(file, u"needle", bytes)) << file;
    blocks = test::HeapBlocksTaken() - before;
  };
  int64_t fewBytes = 0, fewBlocks = 0, manyBytes = 0, manyBlocks = 0;
  measure(few, fewBytes, fewBlocks);
  measure(many, manyBytes, manyBlocks);
  EXPECT_LE(manyBlocks, fewBlocks + 16) << "blocks: " << fewBlocks << " for 10,000 pieces";
  EXPECT_LE(manyBytes, fewBytes + (16 << 10)) << "bytes: " << fewBytes << " for 10,000 pieces";
}

}  // namespace
}  // namespace kws
