// Compound-file damage to a Word document's own streams and directory, beside antiword's reading of
// the same damaged copies or of the sound document: a loop in the FAT chain of the WordDocument
// stream, and a loop in the directory's chain, or its end (ENDOFCHAIN) written early, where the
// tree reaches the text streams only through an entry past the cut. The documents are
// LibreOffice's (tests/data/office/words.doc, made by make_words_doc.py: 2,000 words in a
// WordDocument stream of 96 sectors; objects.doc, made by make_objects_doc.py: a directory of 12
// sectors).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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
    // The page of character properties lies past the loop (at byte 47,104), but the document has no
    // revisions (no author of one): no revision marks are lost.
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

// Where a document's main text and the formatting that marks its deleted text are, in the streams
// of a Word 97 document (a single piece of 16-bit text, as LibreOffice writes it).
struct DocLayout {
  uint64_t rgFcLcb = 0;  // the fc/lcb pairs of the file information block
  uint32_t ccpText = 0;
  uint32_t fcClx = 0, lcbClx = 0;
  std::vector<uint32_t> cps;  // the piece table's character positions
  std::vector<uint32_t> fcs;  // and its pieces' fc
};
DocLayout LayoutOf(const std::string& word, const std::string& table) {
  DocLayout out;
  const auto u16 = [&word](size_t at) { return uint32_t(uint8_t(word[at]) | uint8_t(word[at + 1]) << 8); };
  const size_t rgLw = 0x22 + 2 * size_t(u16(0x20)) + 2;
  out.rgFcLcb = rgLw + 4 * size_t(u16(rgLw - 2)) + 2;
  out.ccpText = Get32(word, rgLw + 12);
  out.fcClx = Get32(word, out.rgFcLcb + 33 * 8);
  out.lcbClx = Get32(word, out.rgFcLcb + 33 * 8 + 4);
  EXPECT_EQ(table[out.fcClx], '\x02');  // no property blocks before the pieces
  const uint32_t pieces = (Get32(table, out.fcClx + 1) - 4) / 12;
  for (uint32_t i = 0; i <= pieces; ++i) out.cps.push_back(Get32(table, out.fcClx + 5 + 4 * i));
  for (uint32_t i = 0; i < pieces; ++i)
    out.fcs.push_back(Get32(table, out.fcClx + 5 + 4 * (pieces + 1) + 8 * i + 2));
  return out;
}

// The streams of a document's compound file, by path ("ObjectPool/_2147483647/Workbook").
void AddStreams(const CfbStorage& storage, const std::u16string& path,
                std::vector<std::pair<std::u16string, std::string>>& out) {
  for (const CfbElement& e : storage.Elements()) {
    if (e.type == CfbElementType::Storage) {
      AddStreams(*storage.OpenStorage(e.name), path + e.name + u"/", out);
      continue;
    }
    const std::vector<uint8_t> bytes = storage.OpenStream(e.name)->ReadAll();
    out.emplace_back(path + e.name, std::string(bytes.begin(), bytes.end()));
  }
}
std::vector<std::pair<std::u16string, std::string>> StreamsOf(const std::string& file) {
  std::vector<std::pair<std::u16string, std::string>> out;
  AddStreams(OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end())), u"", out);
  return out;
}

// words.doc as a fast save leaves a document: the text of its middle fifth moved to the end of the
// WordDocument stream, past the formatting, its old bytes left where they were, and the piece table
// (at the end of 1Table) of three pieces in the order of the text, the middle one at the end of
// the stream. It reads as words.doc.
std::string FastSavedWords() {
  auto streams = StreamsOf(test::ReadFileBytes(DataFile("words.doc")));
  std::string *word = nullptr, *table = nullptr;
  for (auto& [name, bytes] : streams) {
    if (name == u"WordDocument") word = &bytes;
    if (name == u"1Table") table = &bytes;
  }
  const DocLayout layout = LayoutOf(*word, *table);
  EXPECT_EQ(layout.fcs, std::vector<uint32_t>{2048});  // one piece of 16-bit text
  const uint32_t end = layout.cps.back(), from = end * 2 / 5, to = end * 3 / 5;
  word->resize((word->size() + 511) / 512 * 512);
  const auto moved = uint32_t(word->size());
  *word += word->substr(2048 + 2 * size_t(from), 2 * size_t(to - from));
  std::string clx = "\x02" + std::string(4 + 16 + 24, '\0');
  Put32(clx, 1, 16 + 24);
  const uint32_t cps[] = {0, from, to, end}, fcs[] = {2048, moved, 2048 + 2 * to};
  for (size_t i = 0; i < 4; ++i) Put32(clx, 5 + 4 * i, cps[i]);
  for (size_t i = 0; i < 3; ++i) Put32(clx, 5 + 16 + 8 * i + 2, fcs[i]);
  Put32(*word, layout.rgFcLcb + 33 * 8, uint32_t(table->size()));
  Put32(*word, layout.rgFcLcb + 33 * 8 + 4, uint32_t(clx.size()));
  *table += clx;
  test::CfbWriter writer;
  for (const auto& [name, bytes] : streams) writer.AddStream(name, bytes);
  return writer.Build().bytes;
}

// Copies of real documents with a loop in the chain of their WordDocument or 1Table stream at each
// of its sectors (or mini sectors), each sent back to the stream's first: each is read up to the
// loop, or refused where what the reading needs lies past it. What is read is what the sound
// document's reading holds: every stretch between breaks is one of its stretches, or a part of one
// (cut where the text is lost), where the text on either side of lost characters ran on as one
// word and a field's code cut by the loss was read as text; and the deleted text read where the
// formatting that marks it lies past the loop (its words antiword's reading of the sound document,
// which keeps deleted text, holds and ours leaves out) is told. The documents: LibreOffice's
// sample.doc, words.doc, objects.doc and revisions.doc (deleted revisions and hyperlink fields
// throughout, made by make_revisions_doc.py), and words.doc laid out as a fast save leaves it
// (FastSavedWords).
TEST(DocCompoundDamage, LoopCopiesReadNothingTheSoundDocumentLacks) {
  test::TempDir tmp;
  if (!Antiword(tmp.Write("sample.doc", test::ReadFileBytes(DataFile("sample.doc")))))
    GTEST_SKIP() << "antiword is not installed";
  const std::string revisionsLost = "Word document: revision marks lost, deleted text read as text: ";
  const struct {
    const char* name;
    std::string bytes;
    size_t deletedWords;  // words of the deleted text, which antiword's reading keeps
    const char* readsAs;  // the document whose text it holds, if not antiword's reading of it
  } documents[] = {
      {"sample.doc", test::ReadFileBytes(DataFile("sample.doc")), 1, nullptr},
      {"words.doc", test::ReadFileBytes(DataFile("words.doc")), 0, nullptr},
      {"revisions.doc", test::ReadFileBytes(DataFile("revisions.doc")), 575, nullptr},
      {"objects.doc", test::ReadFileBytes(DataFile("objects.doc")), 0, nullptr},
      // antiword reads the part of a word before the end of the first piece twice.
      {"fast-saved words.doc", FastSavedWords(), 0, "words.doc"},
  };
  for (const auto& doc : documents) {
    SCOPED_TRACE(doc.name);
    // The sound document, written again (the copies are damaged through where the writer put its
    // sectors): its text, as stretches of words between breaks, and its deleted words.
    test::CfbWriter writer;
    for (const auto& [name, bytes] : StreamsOf(doc.bytes)) writer.AddStream(name, bytes);
    const test::CfbImageLayout sound = writer.Build();
    WordTextLost none;
    const std::u16string soundText = WordTextTold(tmp.Write("sound.doc", sound.bytes), none);
    ASSERT_TRUE(none.empty());
    const std::vector<std::string> soundWords = Words(soundText);
    std::vector<std::string> deleted;
    if (doc.readsAs) {
      ASSERT_EQ(soundText, WordTextTold(DataFile(doc.readsAs), none));
    } else {
      // antiword writes "[pic]" where an object stands, which is a break of ours.
      std::vector<std::string> peer = Words(*Antiword(tmp.Write("sound.doc", sound.bytes)));
      std::erase(peer, "[pic]");
      for (const std::string& w : peer)
        if (std::find(soundWords.begin(), soundWords.end(), w) == soundWords.end()) deleted.push_back(w);
      ASSERT_EQ(deleted.size(), doc.deletedWords);
      if (deleted.empty()) {
        ASSERT_EQ(soundWords, peer);
      }
    }
    // A stretch's words, one blank between them; the sound text's stretches, a line each.
    const auto stretches = [](const std::u16string& text) {
      std::vector<std::string> out;
      for (size_t from = 0; from <= text.size();) {
        const size_t to = std::min(text.find(kWordTextBreak, from), text.size());
        std::string line;
        for (const std::string& w : Words(text.substr(from, to - from)))
          line += (line.empty() ? "" : " ") + w;
        if (!line.empty()) out.push_back(line);
        from = to + 1;
      }
      return out;
    };
    std::string soundLines = "\n";
    for (const std::string& line : stretches(soundText)) soundLines += line + "\n";

    for (const std::u16string stream : {u"WordDocument", u"1Table"}) {
      const uint32_t entry = sound.entryOf.at(stream);
      const uint32_t size = sound.Get32(sound.DirEntryOffset(entry) + 0x78);
      const bool mini = size < 4096;
      const auto next = [&](uint32_t id) {
        return mini ? sound.Get32(sound.SectorOffset(sound.miniFatSectors.at(id / 128)) + 4 * (id % 128))
                    : sound.Fat(id);
      };
      std::vector<uint32_t> chain;
      for (uint32_t id = sound.StartOf(stream); id < 0xFFFFFFFAu; id = next(id)) chain.push_back(id);
      ASSERT_EQ(chain.size(), (size + (mini ? 63 : 511)) / (mini ? 64 : 512));
      for (size_t k = 0; k + 1 < chain.size(); ++k) {
        SCOPED_TRACE(Utf16ToUtf8(stream) + " looped at unit " + std::to_string(k));
        test::CfbImageLayout damaged = sound;
        if (mini)
          damaged.SetMiniFat(chain[k], chain[0]);
        else
          damaged.SetFat(chain[k], chain[0]);
        WordTextLost lost;
        std::u16string text;
        try {
          text = WordTextTold(tmp.Write("loop.doc", damaged.bytes), lost);
        } catch (const WordTextError& e) {
          EXPECT_NE(std::string(e.what()).find("past the end"), std::string::npos) << e.what();
          continue;
        }
        const bool marksLost = std::any_of(lost.begin(), lost.end(), [&](const WordTold& told) {
          return told.what.starts_with(revisionsLost) && told.kind == WordToldKind::Lost;
        });
        // Told only of a document that has revisions.
        if (doc.deletedWords == 0) {
          EXPECT_FALSE(marksLost);
        }
        for (std::string line : stretches(text)) {
          // Deleted words read as text where their marks are told lost (the last of a stretch may
          // be cut where the text is lost).
          if (marksLost) {
            const std::vector<std::string> words = Words(line);
            std::string kept;
            for (size_t i = 0; i < words.size(); ++i) {
              const bool gone = std::any_of(deleted.begin(), deleted.end(), [&](const std::string& d) {
                return d == words[i] || (i + 1 == words.size() && d.starts_with(words[i]));
              });
              if (!gone) kept += (kept.empty() ? "" : " ") + words[i];
            }
            line = kept;
          }
          EXPECT_NE(soundLines.find(line), std::string::npos) << line;
        }
        // What was not read is told: the loop, and the text past it.
        if (Words(text).size() < soundWords.size()) {
          EXPECT_GE(lost.size(), 2u);
        }
        // Cut in the middle of its text (at byte 32,768), revisions.doc loses the page that marks
        // the deleted text of its bytes up to 44,848 (at 65,024, past the text); the page of the
        // text after that, lost too, is not told.
        if (std::string_view(doc.name) == "revisions.doc" && stream == u"WordDocument" && k == 63) {
          ASSERT_EQ(lost.size(), 3u);
          EXPECT_EQ(lost[1].what, revisionsLost +
                                      "character property page past the end (WordDocument, byte offset "
                                      "65024 of the stream)");
          EXPECT_EQ(lost[2].what,
                    "Word document: 16089 characters of the main text past the end (WordDocument, byte "
                    "offset 32768 of the stream)");
        }
      }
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
              WordTextLost{{"Word document: elements behind a directory link out of range not read: "
                            "compound file: directory id " +
                            std::to_string(c.outOfRange) + " out of range" + c.why + " (directory entry " +
                            std::to_string(c.entry) + ")" + (c.foundByName ? kFoundByName : "")}});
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
    EXPECT_EQ(lost, WordTextLost{{c.told}});
  }
}

}  // namespace
}  // namespace kws
