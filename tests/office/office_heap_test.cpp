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
#include <vector>

#include "office/officeautomation.h"
#include "office/word6codepages.h"
#include "office/wordtext.h"
#include "platform/cfb.h"
#include "tests/office/textwords.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/heapcount.h"
#include "tests/support/tempdir.h"
#include "tests/support/word6writer.h"

namespace kws {
namespace {

std::filesystem::path DataFile(const char* name) { return kws::test::DataDir() / "office" / name; }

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

// An RTF document of 300,000 characters in 20 paragraphs, GBK bytes (\'hh) and \uN with their
// fallbacks in turn, in groups nested eight deep, "needle" in its last paragraph.
std::string LongRtfDocument() {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}";
  for (int paragraph = 0; paragraph < 20; ++paragraph) {
    rtf += "{{{{{{{{\\pard\\uc2 ";
    for (int k = 0; k < 15000 / 2; ++k) rtf += paragraph % 2 ? "\\u20013\\'d6\\'d0a" : "\\'d6\\'d0a";
    rtf += "\\par}}}}}}}}";
  }
  return rtf + "needle}";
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
  const std::filesystem::path rtf = tmp.Write("long.doc", LongRtfDocument());
  struct Case {
    std::filesystem::path file;
    const char16_t* word;
  };
  // A Word 95 document and an RTF document that are long (so that the streams' bytes and the
  // decoded text would take hundreds of kilobytes), and LibreOffice's Word 97 and WPS documents.
  const Case cases[] = {{word95, u"needle"},
                        {rtf, u"needle"},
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

// A WordDocument stream in the Word 6 layout whose `runs` characters (from 0x200) are each a run of
// the character property pages (96 runs a page, the pages before the text), the runs' fonts
// cycling through a Western, a Cyrillic, an Eastern European and a Greek one.
std::vector<uint8_t> CyclingRunsStream(uint32_t runs) {
  constexpr uint32_t kPerPage = 96, kFonts = 4;
  const uint32_t pages = (runs + kPerPage - 1) / kPerPage, fcMin = 512 * (1 + pages);
  std::vector<uint8_t> w(fcMin);
  const auto put16 = [&w](size_t at, uint32_t v) { w[at] = uint8_t(v), w[at + 1] = uint8_t(v >> 8); };
  const auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  const auto add16 = [&w](uint32_t v) { w.push_back(uint8_t(v)), w.push_back(uint8_t(v >> 8)); };
  const auto add32 = [&](uint32_t v) { add16(v & 0xFFFF), add16(v >> 16); };
  put16(0, 0xA5DC), put16(2, 104), put16(6, 0x0409);
  std::vector<uint32_t> fcs;
  for (uint32_t p = 0; p < pages; ++p) {
    const size_t page = 512 * (1 + size_t(p));
    const uint32_t first = p * kPerPage, n = std::min(kPerPage, runs - first);
    for (uint32_t i = 0; i <= n; ++i) put32(page + 4 * i, fcMin + first + i);
    size_t at = 4 * (n + 1) + n;
    at += at & 1;
    uint8_t places[kFonts];
    for (uint32_t f = 0; f < kFonts; ++f, at += 4) {  // a size byte, sprmCFtc (93) and the font
      places[f] = uint8_t(at / 2);
      w[page + at] = 3, w[page + at + 1] = 93, put16(page + at + 2, f);
    }
    for (uint32_t i = 0; i < n; ++i) w[page + 4 * (n + 1) + i] = places[(first + i) % kFonts];
    w[page + 511] = uint8_t(n);
    fcs.push_back(fcMin + first);
  }
  for (uint32_t i = 0; i < runs; ++i) w.push_back(uint8_t('a' + i % 26));
  fcs.push_back(uint32_t(w.size()));
  const uint32_t fonts = uint32_t(w.size());
  const uint8_t charsets[kFonts] = {0, 204, 238, 161};
  add16(2 + kFonts * 8);
  for (uint8_t c : charsets) {
    for (uint8_t b :
         {uint8_t(7), uint8_t(0x22), uint8_t(0x90), uint8_t(0x01), c, uint8_t(0), uint8_t('F'), uint8_t(0)})
      w.push_back(b);
  }
  const uint32_t plc = uint32_t(w.size());
  for (uint32_t fc : fcs) add32(fc);
  for (uint32_t p = 0; p < pages; ++p) add16(1 + p);
  put32(0x18, fcMin), put32(0x1C, fcs.back()), put32(0x34, runs);
  put32(0xB8, plc), put32(0xBC, uint32_t(w.size()) - plc);
  put32(0xD0, fonts), put32(0xD4, 2 + kFonts * 8);
  return w;
}

// The code pages of a Word 6 document of a run a character are read into 12 bytes a run (its
// bytes and the number of its kind of properties, the kinds few): the heap the reading takes grows
// by under 28 bytes a run, the list of the pages' runs it builds on the way included (before: 32
// bytes a run at the peak with a list of all the runs' bounds, sorted; earlier 32 bytes a run
// kept, and over 100 at the peak). Each run still tells its own code page.
TEST(OfficeHeap, Word6RunsTakeFewBytesEach) {
  const auto peak = [](uint32_t runs) {
    const std::vector<uint8_t> stream = CyclingRunsStream(runs);
    const int64_t before = test::HeapLive();
    test::ResetHeapPeak();
    Word6CodePages pages(stream);
    const int64_t most = test::HeapPeak() - before;
    const uint32_t fcMin = 512 * (1 + (runs + 95) / 96);
    const uint32_t want[] = {1252, 1251, 1250, 1253};
    for (uint32_t i : {0u, 1u, 2u, 3u, runs / 2, runs - 1}) {
      uint32_t end = 0;
      bool deleted = true;
      EXPECT_EQ(pages.At(fcMin + i, Word6PieceChange{}, end, deleted), want[i % 4]) << i;
      EXPECT_EQ(end, fcMin + i + 1) << i;
      EXPECT_FALSE(deleted);
    }
    return most;
  };
  const int64_t few = peak(100000), many = peak(400000);
  EXPECT_LT(many - few, int64_t{300000} * 28) << few << " and " << many << " bytes";
}

// The same document read whole, as the search reads it: each page's property lists are read once
// (four a page, not one a run that names them), and the text, read in the stream's order, finds
// each run next to the last one, without a search of the runs. Counted, not timed.
TEST(OfficeHeap, Word6RunsOfManyPages_ListsReadOnceAPageAndRunsFoundInOrder) {
  constexpr uint32_t kPages = 500, kRuns = 96 * kPages;
  const std::vector<uint8_t> stream = CyclingRunsStream(kRuns);
  test::CfbWriter w;
  w.AddStream(u"WordDocument", std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
  const std::string file = w.Build().bytes;
  WordReadCounts counts;
  const std::u16string text = test::DocTextCounted(file, counts);
  std::u16string want;
  for (uint32_t i = 0; i < kRuns; ++i) want += char16_t(u'a' + i % 26);
  EXPECT_EQ(text, want);
  EXPECT_EQ(counts.characters, kRuns);
  EXPECT_LE(counts.sprms, 4u * kPages);
  EXPECT_LE(counts.runSearches, 1u);
}

}  // namespace
}  // namespace kws
