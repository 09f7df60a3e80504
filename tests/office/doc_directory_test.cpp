// Compound-file damage to a Word document's own streams and directory, beside antiword's reading of
// the same damaged copies or of the sound document: a loop in the FAT chain of the WordDocument
// stream, and a loop in the directory's chain, or its end (ENDOFCHAIN) written early, where the
// tree reaches the text streams only through an entry past the cut. The documents are
// LibreOffice's (tests/data/office/words.doc, made by make_words_doc.py: 2,000 words in a
// WordDocument stream of 96 sectors; objects.doc, made by make_objects_doc.py: a directory of 12
// sectors).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "office/wordtext.h"
#include "platform/cfb.h"
#include "platform/textcodec.h"
#include "tests/office/office_fixtures.h"
#include "tests/office/textwords.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/tempdir.h"

namespace kws {
namespace {

using test::Words;
using test::WordTextTold;

std::filesystem::path DataFile(const char* name) { return test::DataDir() / "office" / name; }

uint32_t Get32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// antiword's text of a file; nothing when it is not installed.
std::optional<std::string> Antiword(const std::filesystem::path& file) {
  if (!std::filesystem::exists("/usr/bin/antiword")) return std::nullopt;
  std::string out;
  FILE* p = popen(("/usr/bin/antiword '" + file.string() + "' 2>/dev/null").c_str(), "r");
  if (!p) return std::nullopt;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

// A loop in the FAT chain of the WordDocument stream (the FAT entry of its sector k sent back to its
// first sector) refused the document. It is read up to the loop: the words there are antiword's
// (antiword reads on round the loop once, the stream's first sector as text after the last word, so
// its words are compared up to where ours end, the last, cut at the fault, as the start of
// antiword's), and what lies past the fault is told: the stream's bytes lost, and the characters of
// the main text past its end.
TEST(DocCompoundDamage, FatLoopInWordDocumentReadUpToTheLoop) {
  const std::string sound = test::ReadFileBytes(DataFile("words.doc"));
  test::TempDir tmp;
  const std::optional<std::string> soundPeer = Antiword(tmp.Write("sound.doc", sound));
  if (!soundPeer) GTEST_SKIP() << "antiword is not installed";
  WordTextLost none;
  ASSERT_EQ(Words(WordTextTold(tmp.Write("sound.doc", sound), none)), Words(*soundPeer));
  ASSERT_TRUE(none.empty());
  ASSERT_EQ(Words(*soundPeer).size(), 2000u);
  // Version 3, one FAT sector; LibreOffice lays the stream's sectors out one after the other.
  const std::string name("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24);
  const size_t entry = sound.find(name);
  ASSERT_NE(entry, std::string::npos);
  const uint32_t start = Get32(sound, entry + 0x74), size = Get32(sound, entry + 0x78);
  const size_t fat = 512 * (size_t(Get32(sound, 0x4C)) + 1);
  for (uint32_t k = 0; k + 1 < (size + 511) / 512; ++k)
    ASSERT_EQ(Get32(sound, fat + 4 * (start + k)), start + k + 1);
  for (const uint32_t k : {10u, 20u, 50u}) {
    SCOPED_TRACE(k);
    std::string damaged = sound;
    Put32(damaged, fat + 4 * (start + k), start);
    const auto file = tmp.Write("loop.doc", damaged);
    WordTextLost lost;
    const std::vector<std::string> ours = Words(WordTextTold(file, lost));
    const std::vector<std::string> peer = Words(*Antiword(file));
    ASSERT_GT(ours.size(), 100u);
    ASSERT_LT(ours.size(), 2000u);
    ASSERT_LE(ours.size(), peer.size());
    EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.end() - 1),
              std::vector<std::string>(peer.begin(), peer.begin() + ptrdiff_t(ours.size() - 1)));
    EXPECT_EQ(peer[ours.size() - 1].rfind(ours.back(), 0), 0u)
        << ours.back() << " / " << peer[ours.size() - 1];
    const uint32_t kept = 512 * (k + 1);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].what,
              "Word document: WordDocument read up to the fault of its chain (" + std::to_string(kept) +
                  " of " + std::to_string(size) +
                  " bytes): compound file: loop in the chain of stream \"WordDocument\" back to sector " +
                  std::to_string(start) + " (sector " + std::to_string(start + k) + ")");
    EXPECT_EQ(lost[1].what.rfind("Word document: ", 0), 0u);
    EXPECT_NE(lost[1].what.find(" characters of the main text past the end (WordDocument, byte offset " +
                                std::to_string(kept) + " of the stream)"),
              std::string::npos)
        << lost[1].what;
    for (const WordTold& told : lost) EXPECT_EQ(told.kind, WordToldKind::Lost) << told.what;
  }
}

// The same in 1Table, which lies in the mini stream (1,865 bytes, 30 mini sectors): cut past the
// piece table (at byte 558), the text is read whole, as antiword reads it, and the cut is told;
// cut before it, the document is refused with the fault, and antiword reads nothing either.
TEST(DocCompoundDamage, MiniFatLoopInTheTableStream) {
  const std::string sound = test::ReadFileBytes(DataFile("words.doc"));
  test::TempDir tmp;
  const std::optional<std::string> soundPeer = Antiword(tmp.Write("sound.doc", sound));
  if (!soundPeer) GTEST_SKIP() << "antiword is not installed";
  const size_t entry = sound.find(std::string("1\0T\0a\0b\0l\0e\0", 12));
  ASSERT_NE(entry, std::string::npos);
  const uint32_t start = Get32(sound, entry + 0x74), size = Get32(sound, entry + 0x78);
  ASSERT_EQ(size, 1865u);
  const size_t miniFat = 512 * (size_t(Get32(sound, 0x3C)) + 1);
  for (uint32_t k = 0; k < 29; ++k) ASSERT_EQ(Get32(sound, miniFat + 4 * (start + k)), start + k + 1);
  const std::string loop = "compound file: loop in the chain of stream \"1Table\" back to mini sector " +
                           std::to_string(start) + " (mini sector ";
  for (const uint32_t k : {5u, 20u, 25u}) {
    SCOPED_TRACE(k);
    std::string damaged = sound;
    Put32(damaged, miniFat + 4 * (start + k), start);
    const auto file = tmp.Write("loop.doc", damaged);
    const std::vector<std::string> peer = Words(*Antiword(file));
    WordTextLost lost;
    try {
      EXPECT_EQ(Words(WordTextTold(file, lost)), peer);
      EXPECT_EQ(peer, Words(*soundPeer));
      EXPECT_EQ(lost, WordTextLost{{"Word document: 1Table read up to the fault of its chain (" +
                                    std::to_string(64 * (k + 1)) + " of 1865 bytes): " + loop +
                                    std::to_string(start + k) + ")"}});
    } catch (const WordTextError& e) {
      EXPECT_EQ(k, 5u) << e.what();
      EXPECT_TRUE(peer.empty());
      EXPECT_EQ(std::string(e.what()),
                "Word document: piece table past the end (1Table, byte offset 558 of the "
                "stream); 1Table read up to the fault of its chain (384 of 1865 bytes): " +
                    loop + std::to_string(start + k) + ")");
    }
  }
}

// The document's streams (LibreOffice's, of words.doc) in a directory of five sectors, ten more
// streams of longer names beside them, so that the root's tree, hung balanced in the format's name
// order, has its top entry (9) in the third sector and WordDocument (4) and 1Table (2) in the first
// two: the text streams stand before a cut of the directory's chain past its second sector that
// the tree reaches them only across. With antiword's words of it, written under `tmp` (nothing when
// antiword is not installed).
struct TextStreamsCopy {
  test::CfbImageLayout sound;
  std::optional<std::vector<std::string>> peerWords;
};
TextStreamsCopy TextStreamsBeforeTheTreesTop(const test::TempDir& tmp) {
  const std::string real = test::ReadFileBytes(DataFile("words.doc"));
  const CfbStorage source = OpenCompoundData(std::vector<uint8_t>(real.begin(), real.end()));
  test::CfbWriter writer;
  for (const CfbElement& e : source.Elements()) {
    EXPECT_EQ(e.type, CfbElementType::Stream);
    const std::vector<uint8_t> bytes = source.OpenStream(e.name)->ReadAll();
    writer.AddStream(e.name, std::string(bytes.begin(), bytes.end()));
  }
  for (char c = 'A'; c < 'K'; ++c)
    writer.AddStream(u"FillerStream00" + std::u16string(1, char16_t(c)), "filler");
  test::CfbImageLayout sound = writer.Build();
  EXPECT_EQ(sound.dirSectors.size(), 5u);
  EXPECT_EQ(sound.entryOf.at(u"WordDocument"), 4u);
  EXPECT_EQ(sound.entryOf.at(u"1Table"), 2u);
  EXPECT_EQ(sound.Get32(sound.DirEntryOffset(0) + 0x4C), 9u);
  const std::optional<std::string> peer = Antiword(tmp.Write("sound.doc", sound.bytes));
  if (!peer) return {sound, std::nullopt};
  EXPECT_EQ(Words(*peer).size(), 2000u);
  return {sound, Words(*peer)};
}

constexpr const char* kFoundByName =
    "; found by name among the entries read: stream \"WordDocument\" (directory entry 4), stream \"1Table\" "
    "(directory entry 2)";

// A loop in the directory's chain where the text streams stand before it but the tree reaches them
// only through an entry past it (TextStreamsBeforeTheTreesTop). A chain link of the directory is
// sent back to an earlier sector. Where the cut leaves the top entry out, the document was refused
// (the root's child out of range); now WordDocument and 1Table are found by name among the entries
// read and told, and every word of the sound document is read. antiword reads on round such a loop, the
// sectors again as more entries, and reads what their links then reach: where it reads the copy, it reads
// what we read (a loop of the second sector to itself, whose repeated sector holds what the top's links
// need); where the repeated sectors hold no such entry (the second back to the first) it refuses the copy.
TEST(DocCompoundDamage, DirectoryLoopStreamsBeforeItFoundByName) {
  test::TempDir tmp;
  const auto [sound, soundWords] = TextStreamsBeforeTheTreesTop(tmp);
  if (!soundWords) GTEST_SKIP() << "antiword is not installed";
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::vector<uint32_t>& dir = sound.dirSectors;
  const std::string found = kFoundByName;
  const struct {
    size_t from, to;          // the chain link of dir[from] sent back to dir[to]
    uint32_t outOfRange, at;  // the first link left out, and its entry (0: none)
    bool foundByName;
    bool peerReads;  // antiword reads the copy
  } cases[] = {
      {1, 0, 9, 0, true, false},  {1, 1, 9, 0, true, true},  {2, 0, 13, 9, false, true},
      {2, 1, 13, 9, false, true}, {4, 0, 0, 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    test::CfbImageLayout damaged = sound;
    damaged.SetFat(dir[c.from], dir[c.to]);
    const auto file = tmp.Write("loop.doc", damaged.bytes);
    WordTextLost lost;
    const std::vector<std::string> ours = Words(WordTextTold(file, lost));
    EXPECT_EQ(ours, *soundWords);
    const std::vector<std::string> peer = Words(*Antiword(file));
    if (c.peerReads)
      EXPECT_EQ(ours, peer);
    else
      EXPECT_TRUE(peer.empty());
    if (c.outOfRange == 0) {
      EXPECT_TRUE(lost.empty());
      continue;
    }
    EXPECT_EQ(lost, WordTextLost{
                        {"Word document: elements behind a directory link out of range not read: compound "
                         "file: directory id " +
                         std::to_string(c.outOfRange) +
                         " out of range: the directory is read up to the fault of its chain, loop in the "
                         "chain of the directory back to sector " +
                         std::to_string(dir[c.to]) + " at sector " + std::to_string(dir[c.from]) +
                         " (directory entry " + std::to_string(c.at) + ")" + (c.foundByName ? found : "")}});
  }
}

// The directory's chain ended (ENDOFCHAIN) right after the sector holding WordDocument, 1Table read
// before it (TextStreamsBeforeTheTreesTop): the root's child (9) names an entry past the chain's
// end, and the document was refused ("directory id 9 out of range"), though the same cut written as
// a free sector read every word. Now an id past the chain's end that the file could hold is taken
// as past a cut, as the free sector's fault is: the text streams are found by name among the
// entries read, every word of the sound document is read (antiword's reading of it), and the cut is
// told. Ended after the third sector, the top entry is read and its link past the end is told,
// WordDocument reached through the tree; ended after the first, WordDocument is not read and the
// document is refused with the link.
TEST(DocCompoundDamage, DirectoryChainEndedEarlyStreamsBeforeItFoundByName) {
  test::TempDir tmp;
  const auto [sound, soundWords] = TextStreamsBeforeTheTreesTop(tmp);
  if (!soundWords) GTEST_SKIP() << "antiword is not installed";
  ASSERT_FALSE(testing::Test::HasFailure());
  const std::vector<uint32_t>& dir = sound.dirSectors;
  constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
  const auto ends = [&](size_t at) {
    return ": the directory's chain ends before it, at sector " + std::to_string(dir[at]);
  };
  const struct {
    size_t at;      // the sector of the chain whose link is written
    uint32_t link;  // ENDOFCHAIN or a free sector
    uint32_t outOfRange, entry;
    std::string why;  // what the link past the end is told with
    bool foundByName;
  } cases[] = {
      {1, kEnd, 9, 0, ends(1), true},
      {1, kFree, 9, 0,
       ": the directory is read up to the fault of its chain, sector id 4294967295 out of range in the chain "
       "of the directory at sector " +
           std::to_string(dir[1]),
       true},
      {2, kEnd, 13, 9, ends(2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + (c.link == kEnd ? " ended" : " free"));
    test::CfbImageLayout damaged = sound;
    damaged.SetFat(dir[c.at], c.link);
    WordTextLost lost;
    EXPECT_EQ(Words(WordTextTold(tmp.Write("ended.doc", damaged.bytes), lost)), *soundWords);
    EXPECT_EQ(lost,
              WordTextLost{"Word document: elements behind a directory link out of range not read: "
                           "compound file: directory id " +
                           std::to_string(c.outOfRange) + " out of range" + c.why + " (directory entry " +
                           std::to_string(c.entry) + ")" + (c.foundByName ? kFoundByName : "")});
  }
  test::CfbImageLayout first = sound;
  first.SetFat(dir[0], kEnd);
  try {
    WordTextLost lost;
    WordTextTold(tmp.Write("first.doc", first.bytes), lost);
    ADD_FAILURE() << "read without WordDocument";
  } catch (const CfbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "compound file: directory id 9 out of range" + ends(0) + " (directory entry 0)");
  }
}

// objects.doc, LibreOffice's (make_objects_doc.py): a directory of 12 sectors, 1Table's entry in the
// first, WordDocument's in the second, the storages of its six embedded spreadsheets past them, the
// root's tree reaching its last entry (44) from entry 5 of the second sector. Its chain ended
// (ENDOFCHAIN) right after the second sector reads every word of the sound document (antiword's,
// less the "[pic]" it shows for each embedded object), as the same cut written as a free sector
// does, and the root's link past the end is told as past it.
TEST(DocCompoundDamage, RealDocumentsDirectoryEndedAfterItsTextStreams) {
  const std::string sound = test::ReadFileBytes(DataFile("objects.doc"));
  test::TempDir tmp;
  const std::optional<std::string> soundPeer = Antiword(tmp.Write("sound.doc", sound));
  if (!soundPeer) GTEST_SKIP() << "antiword is not installed";
  std::vector<std::string> peerWords = Words(*soundPeer);
  ASSERT_EQ(std::erase(peerWords, "[pic]"), 6u);
  ASSERT_EQ(peerWords.size(), 480u);
  // Version 3, one FAT sector: the FAT entry of sector k lies at 512 (FAT sector + 1) + 4 k.
  const uint32_t first = Get32(sound, 0x30), fat = 512 * (Get32(sound, 0x4C) + 1);
  const uint32_t second = Get32(sound, fat + 4 * first);
  const size_t word = sound.find(std::string("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24));
  ASSERT_EQ(word / 512, second + 1);
  ASSERT_EQ(Get32(sound, 512 * (second + 1) + 128 + 0x48), 44u);  // entry 5's right sibling
  const std::string leftOut =
      "Word document: elements behind a directory link out of range not read: compound file: directory id 44 "
      "out of range: ";
  const std::string at = std::to_string(second) + " (directory entry 5)";
  const struct {
    uint32_t link;
    std::string told;
  } cases[] = {
      {0xFFFFFFFE, leftOut + "the directory's chain ends before it, at sector " + at},
      {0xFFFFFFFF,
       leftOut +
           "the directory is read up to the fault of its chain, sector id 4294967295 out of range in "
           "the chain of the directory at sector " +
           at},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    std::string damaged = sound;
    Put32(damaged, fat + 4 * second, c.link);
    WordTextLost lost;
    EXPECT_EQ(Words(WordTextTold(tmp.Write("ended.doc", damaged), lost)), peerWords);
    EXPECT_EQ(lost, WordTextLost{c.told});
  }
}

}  // namespace
}  // namespace kws
