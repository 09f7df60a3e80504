#include "platform/cfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/detail/cfbprobe.h"
#include "platform/filebytes.h"
#include "tests/platform/cfb_walk.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/tempdir.h"

namespace kws {
namespace {

using test::CfbImageLayout;
using test::CfbWriter;

constexpr uint32_t kEnd = 0xFFFFFFFE;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

std::string ReadString(CfbStream& s, size_t chunk) {
  std::string out;
  std::string buf(chunk, '\0');
  size_t n;
  while ((n = s.Read(buf.data(), chunk)) > 0) out.append(buf.data(), n);
  return out;
}

std::filesystem::path DataFile(const char* name) { return kws::test::DataDir() / "office" / name; }

// ---- sound files written by our writer
// ---------------------------------------------------------

class CfbRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(CfbRoundTrip, Streams_ReadBackWholeAndInPieces) {
  // Sizes around the mini-stream cutoff and the sector sizes, in the root and
  // in sub-storages.
  const size_t sizes[] = {0, 1, 63, 64, 65, 511, 512, 4095, 4096, 4097, 5000, 70000};
  CfbWriter w(GetParam());
  std::vector<std::pair<std::u16string, std::string>> expect;
  unsigned seed = 1;
  for (size_t n : sizes) {
    for (const char16_t* dir : {u"", u"Sub/", u"Sub/Deeper/"}) {
      std::u16string path = std::u16string(dir) + u"S" + std::u16string(1, char16_t(u'a' + seed % 26)) +
                            std::u16string(1, char16_t(u'0' + seed / 26));
      expect.emplace_back(path, Pattern(n, seed++));
      w.AddStream(path, expect.back().second);
    }
  }
  const auto file = w.Build();
  const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
  EXPECT_EQ(root.MajorVersion(), GetParam());
  for (const auto& [path, data] : expect) {
    CfbStorage storage = root;
    std::u16string name = path;
    for (size_t slash; (slash = name.find(u'/')) != std::u16string::npos; name = name.substr(slash + 1))
      storage = *storage.OpenStorage(name.substr(0, slash));
    auto s = storage.OpenStream(name);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Size(), data.size());
    const auto all = s->ReadAll();
    EXPECT_EQ(std::string(all.begin(), all.end()), data);
    s->Seek(0, CfbSeekOrigin::Begin);
    EXPECT_EQ(ReadString(*s, 37), data);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, CfbRoundTrip, ::testing::Values(3, 4));

// Every stream below a storage by its path, read in odd-sized pieces.
void CollectStreams(const CfbStorage& storage, const std::u16string& prefix,
                    std::vector<std::pair<std::u16string, std::string>>& out) {
  for (const CfbElement& e : storage.Elements()) {
    if (e.type == CfbElementType::Storage) {
      CollectStreams(*storage.OpenStorage(e.name), prefix + e.name + u"/", out);
    } else {
      auto s = storage.OpenStream(e.name);
      out.emplace_back(prefix + e.name, ReadString(*s, 333));
    }
  }
}

std::vector<std::pair<std::u16string, std::string>> StreamsOf(const CfbStorage& root) {
  std::vector<std::pair<std::u16string, std::string>> out;
  CollectStreams(root, u"", out);
  return out;
}

// A file read on demand gives the streams the same file gives in memory: streams in runs of
// sectors and scattered ones, mini streams, both sector sizes.
TEST_P(CfbRoundTrip, FileReadOnDemandGivesTheStreamsOfMemory) {
  CfbWriter w(GetParam());
  w.AddStream(u"Laid", Pattern(70000, 4));
  w.AddStream(u"Turned", Pattern(9000, 6));
  w.AddStream(u"Small", Pattern(300, 5));
  w.AddStream(u"Sub/Deeper/Tiny", Pattern(64, 7));
  w.AddStream(u"Sub/Big", Pattern(4096, 8));
  auto layout = w.Build();
  layout.ReverseSectors(u"Turned");
  test::TempDir tmp;
  const auto path = tmp.Write("f.cfb", layout.bytes);
  const RegularFile file(path);
  ASSERT_TRUE(file.ok());
  const CfbStorage onDemand = OpenCompoundSource(ByteSource(file));
  const auto expect = StreamsOf(OpenCompoundData(Bytes(layout.bytes)));
  ASSERT_EQ(expect.size(), 5u);
  EXPECT_EQ(StreamsOf(onDemand), expect);
  auto laid = onDemand.OpenStream(u"Laid");
  EXPECT_FALSE(laid->InMemory());
  EXPECT_THROW(laid->Runs(), CfbError);
  // A small stream lies in the mini stream, read once at the open: its bytes are lent.
  auto small = onDemand.OpenStream(u"Small");
  ASSERT_TRUE(small->InMemory());
  std::string joined;
  for (const auto& r : small->Runs()) joined.append(r.begin(), r.end());
  EXPECT_EQ(joined, Pattern(300, 5));
  // ReadAt reads where it is told without moving the position.
  std::string piece(5000, '\0');
  EXPECT_EQ(laid->ReadAt(65000, piece.data(), piece.size()), 5000u);
  EXPECT_EQ(piece, Pattern(70000, 4).substr(65000));
  EXPECT_EQ(laid->Position(), 0u);
}

// A file shortened after its open (a program saving over it while it is read) raises CfbError
// when the missing bytes are read, never a fault; what was read at the open stays readable.
TEST(CfbStorage_Source, FileShortenedAfterOpenFailsCleanly) {
  CfbWriter w;
  w.AddStream(u"Big", Pattern(200000, 4));
  w.AddStream(u"Small", Pattern(300, 5));
  const auto layout = w.Build();
  test::TempDir tmp;
  const auto path = tmp.Write("f.cfb", layout.bytes);
  const RegularFile file(path);
  const CfbStorage root = OpenCompoundSource(ByteSource(file));
  auto big = root.OpenStream(u"Big");
  ASSERT_TRUE(big);
  std::filesystem::resize_file(path, layout.bytes.size() / 2);
  EXPECT_THROW(big->ReadAll(), CfbError);
  auto small = root.OpenStream(u"Small");
  EXPECT_EQ(ReadString(*small, 64), Pattern(300, 5));
  std::filesystem::resize_file(path, 300);
  EXPECT_THROW(OpenCompoundSource(ByteSource(file)), CfbError);
}

TEST(CfbStorage_Lookup, NamesWithoutCaseAbsentIsNothing) {
  CfbWriter w;
  w.AddStream(u"WordDocument", "abc");
  w.AddStream(u"\u0005SummaryInformation", "xyz");
  w.AddStream(u"R\u00e9sum\u00e9", "latin");
  w.AddStorage(u"ObjectPool/_123");
  const CfbStorage root = OpenCompoundData(Bytes(w.Build().bytes));
  EXPECT_TRUE(root.OpenStream(u"worddocument").has_value());
  EXPECT_TRUE(root.OpenStream(u"\u0005SUMMARYINFORMATION").has_value());
  EXPECT_TRUE(root.OpenStream(u"R\u00c9SUM\u00c9").has_value());
  EXPECT_TRUE(root.OpenStorage(u"objectpool").has_value());
  // Absent names and the wrong kind of element are answers, not errors.
  EXPECT_FALSE(root.OpenStream(u"Workbook").has_value());
  EXPECT_FALSE(root.OpenStream(u"ObjectPool").has_value());
  EXPECT_FALSE(root.OpenStorage(u"WordDocument").has_value());
  EXPECT_FALSE(root.OpenStream(u"WordDocumen").has_value());
}

TEST(CfbStorage_Elements, SortedTreeOrderWithKinds) {
  CfbWriter w;
  w.AddStream(u"Zeta", "1");
  w.AddStream(u"Ab", std::string(5000, 'x'));
  w.AddStorage(u"Mid");
  w.AddStream(u"Mid/Inner", "22");
  const CfbStorage root = OpenCompoundData(Bytes(w.Build().bytes));
  const auto el = root.Elements();
  ASSERT_EQ(el.size(), 3u);
  EXPECT_EQ(el[0].name, u"Ab");
  EXPECT_EQ(el[0].size, 5000u);
  EXPECT_EQ(el[1].name, u"Mid");
  EXPECT_EQ(el[1].type, CfbElementType::Storage);
  EXPECT_EQ(el[2].name, u"Zeta");
  EXPECT_EQ(el[2].type, CfbElementType::Stream);
  ASSERT_EQ(root.OpenStorage(u"Mid")->Elements().size(), 1u);
}

TEST(CfbStream_Seek, OriginsPastEndAndBeforeStart) {
  CfbWriter w;
  w.AddStream(u"S", Pattern(6000, 3));
  auto s = *OpenCompoundData(Bytes(w.Build().bytes)).OpenStream(u"S");
  EXPECT_EQ(s.Seek(5990, CfbSeekOrigin::Begin), 5990u);
  char buf[32];
  EXPECT_EQ(s.Read(buf, sizeof buf), 10u);  // short at the end
  EXPECT_EQ(buf[0], Pattern(6000, 3)[5990]);
  EXPECT_EQ(s.Seek(-6000, CfbSeekOrigin::End), 0u);
  EXPECT_EQ(s.Seek(511, CfbSeekOrigin::Current), 511u);
  EXPECT_EQ(s.Read(buf, 2), 2u);  // across a sector boundary
  EXPECT_EQ(std::string(buf, 2), Pattern(6000, 3).substr(511, 2));
  EXPECT_EQ(s.Seek(100, CfbSeekOrigin::End), 6100u);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  EXPECT_THROW(s.Seek(-7000, CfbSeekOrigin::End), CfbError);
  EXPECT_EQ(s.Position(), 6100u);
}

TEST(CfbStorage_CopyToMemory, HoldsEverythingAndRemovesElements) {
  CfbWriter w;
  w.AddStream(u"Workbook", Pattern(9000, 1));
  w.AddStream(u"Book", "old");
  w.AddStream(u"\u0005SummaryInformation", Pattern(300, 2));
  w.AddStream(u"_VBA_PROJECT_CUR/VBA/dir", Pattern(700, 3));
  const CfbStorage root = OpenCompoundData(Bytes(w.Build().bytes));
  auto copy = root.CopyToMemory();
  EXPECT_TRUE(copy.Remove(u"WORKBOOK"));
  EXPECT_TRUE(copy.Remove(u"Book"));
  EXPECT_FALSE(copy.Remove(u"Book"));
  ASSERT_EQ(copy.Elements().size(), 2u);
  const auto* vba = copy.Find(u"_vba_project_cur");
  ASSERT_NE(vba, nullptr);
  ASSERT_EQ(vba->children.size(), 1u);
  ASSERT_EQ(vba->children[0]->children.size(), 1u);
  const auto& dir = vba->children[0]->children[0]->data;
  EXPECT_EQ(std::string(dir.begin(), dir.end()), Pattern(700, 3));
  // The file itself still has everything.
  EXPECT_TRUE(root.OpenStream(u"Workbook").has_value());
}

TEST(CfbStorage_CopyToMemory, SkipsNamedTopElementsOnly) {
  CfbWriter w;
  w.AddStream(u"Workbook", Pattern(9000, 1));
  w.AddStream(u"Other", Pattern(100, 2));
  w.AddStream(u"Sub/Workbook", Pattern(200, 3));
  const CfbStorage root = OpenCompoundData(Bytes(w.Build().bytes));
  const std::u16string_view skip[] = {u"WORKBOOK", u"Book"};
  auto copy = root.CopyToMemory(skip);
  EXPECT_EQ(copy.Find(u"Workbook"), nullptr);
  ASSERT_NE(copy.Find(u"Other"), nullptr);
  const auto* sub = copy.Find(u"Sub");
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->children.size(), 1u);  // only direct elements are skipped
  EXPECT_EQ(sub->children[0]->data.size(), 200u);
}

TEST(CfbStorage_Open, ViewReadsTheCallersBytesLikeACopy) {
  CfbWriter w;
  w.AddStream(u"Workbook", Pattern(70000, 4));
  w.AddStream(u"Sub/Small", Pattern(50, 5));
  const std::vector<uint8_t> bytes = Bytes(w.Build().bytes);
  const CfbStorage view = OpenCompoundView(bytes);
  auto big = view.OpenStream(u"Workbook");
  ASSERT_TRUE(big.has_value());
  EXPECT_EQ(ReadString(*big, 777), Pattern(70000, 4));
  auto sub = view.OpenStorage(u"Sub");
  ASSERT_TRUE(sub.has_value());
  auto small = sub->OpenStream(u"Small");
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(ReadString(*small, 7), Pattern(50, 5));
  const std::vector<uint8_t> noise(600, 0x41);
  EXPECT_THROW(OpenCompoundView(noise), CfbError);
}

// The runs of a stream are its bytes in place: one run when its sectors follow one another, one
// per sector when none do, and the short stream's mini sectors likewise.
TEST(CfbStream_Runs, BytesInPlaceInOrder) {
  CfbWriter w;
  w.AddStream(u"Laid", Pattern(70000, 4));
  w.AddStream(u"Turned", Pattern(5000, 6));
  w.AddStream(u"Small", Pattern(300, 5));
  auto layout = w.Build();
  layout.ReverseSectors(u"Turned");
  const std::vector<uint8_t> bytes = Bytes(layout.bytes);
  const CfbStorage view = OpenCompoundView(bytes);
  struct Case {
    const char16_t* name;
    std::string content;
    size_t runs;
  } cases[] = {
      {u"Laid", Pattern(70000, 4), 1}, {u"Turned", Pattern(5000, 6), 10}, {u"Small", Pattern(300, 5), 1}};
  for (const auto& c : cases) {
    auto s = view.OpenStream(c.name);
    ASSERT_TRUE(s.has_value());
    const auto runs = s->Runs();
    std::string joined;
    for (const auto& r : runs) {
      EXPECT_FALSE(r.empty());
      EXPECT_TRUE(r.data() >= bytes.data() && r.data() + r.size() <= bytes.data() + bytes.size());
      joined.append(r.begin(), r.end());
    }
    EXPECT_EQ(runs.size(), c.runs);
    EXPECT_EQ(joined, c.content);
  }
}

TEST(CfbStorage_Open, FromFileAndTheCompoundTest) {
  test::TempDir tmp;
  CfbWriter w;
  w.AddStream(u"S", "hello");
  const auto path = tmp.Write("a.bin", w.Build().bytes);
  const auto plain = tmp.Write("b.txt", "hello, not a compound file at all");
  EXPECT_TRUE(IsCompoundFile(path));
  EXPECT_FALSE(IsCompoundFile(plain));
  EXPECT_FALSE(IsCompoundFile(tmp.path() / "missing"));
  auto s = OpenCompoundFile(path).OpenStream(u"S");
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadString(*s, 3), "hello");
  EXPECT_THROW(OpenCompoundFile(plain), CfbError);
  EXPECT_THROW(OpenCompoundFile(tmp.path() / "missing"), CfbError);
}

TEST(CfbFat_Difat, FatBeyondTheHeaderListIsFollowed) {
  // 109 FAT sectors of a version 3 file cover 109 * 128 sectors; a larger
  // stream needs DIFAT sectors.
  CfbWriter w;
  const std::string big = Pattern(109 * 128 * 512 + 300000, 9);
  w.AddStream(u"Big", big);
  w.AddStream(u"Small", "tail");
  const auto file = w.Build();
  ASSERT_FALSE(file.difatSectors.empty());
  const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
  const auto got = root.OpenStream(u"Big")->ReadAll();
  EXPECT_TRUE(std::string(got.begin(), got.end()) == big);
  EXPECT_EQ(root.OpenStream(u"Small")->ReadAll().size(), 4u);
}

// ---- files written by LibreOffice
// --------------------------------------------------------------

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return U16(b, at) | (uint32_t(U16(b, at + 2)) << 16);
}

// A property-set stream (mini stream when small): byte order FFFE, one section
// whose size field fits in the stream.
void ExpectPropertySet(const CfbStorage& root, const char16_t* name) {
  auto s = root.OpenStream(name);
  ASSERT_TRUE(s) << "missing property set";
  const auto b = s->ReadAll();
  ASSERT_GE(b.size(), 48u);
  EXPECT_EQ(U16(b, 0), 0xFFFE);
  const uint32_t sectionOffset = U32(b, 44);
  ASSERT_LE(sectionOffset + 8ull, b.size());
  EXPECT_LE(sectionOffset + uint64_t(U32(b, sectionOffset)), b.size());
}

TEST(CfbLibreOffice_Xls, WorkbookRecordsFillTheStreamExactly) {
  const CfbStorage root = OpenCompoundFile(DataFile("sample.xls"));
  auto wb = root.OpenStream(u"Workbook");
  ASSERT_TRUE(wb);
  const auto b = wb->ReadAll();
  ASSERT_LT(b.size(),
            4096u);              // LibreOffice keeps a small workbook in the mini stream
  EXPECT_EQ(U16(b, 0), 0x0809);  // BOF
  // BIFF records: 16-bit id, 16-bit length; they must tile the stream, ending
  // with EOF.
  size_t at = 0, lastId = 0, eofs = 0;
  while (at + 4 <= b.size()) {
    lastId = U16(b, at);
    eofs += lastId == 0x000A;
    at += 4 + U16(b, at + 2);
  }
  EXPECT_EQ(at, b.size());
  EXPECT_EQ(lastId, 0x000Au);
  EXPECT_GE(eofs, 2u);
  ExpectPropertySet(root, u"\u0005SummaryInformation");
  ExpectPropertySet(root, u"\u0005DocumentSummaryInformation");
}

TEST(CfbLibreOffice_Doc, WordStreamsAndPieceTableWhereTheHeaderSays) {
  const CfbStorage root = OpenCompoundFile(DataFile("sample.doc"));
  auto word = root.OpenStream(u"WordDocument");
  ASSERT_TRUE(word);
  const auto w = word->ReadAll();
  ASSERT_GT(w.size(), 4096u);    // in regular sectors
  EXPECT_EQ(U16(w, 0), 0xA5EC);  // wIdent of the file information block
  const bool table1 = (U16(w, 0x0A) & 0x0200) != 0;
  auto table = root.OpenStream(table1 ? u"1Table" : u"0Table");
  ASSERT_TRUE(table);
  const auto t = table->ReadAll();
  // fcClx / lcbClx: the piece table lies inside the table stream and starts
  // with a Pcdt (2) after any Prc (1) blocks.
  const uint32_t fcClx = U32(w, 0x01A2), lcbClx = U32(w, 0x01A6);
  ASSERT_GT(lcbClx, 0u);
  ASSERT_LE(uint64_t(fcClx) + lcbClx, t.size());
  size_t at = fcClx;
  while (t.at(at) == 1) at += 3 + U16(t, at + 1);
  EXPECT_EQ(t.at(at), 2);
  EXPECT_EQ(U32(t, at + 1), lcbClx - (at - fcClx) - 5);
  ExpectPropertySet(root, u"\u0005SummaryInformation");
  // Every element reads back whole.
  EXPECT_GT(test::WalkCompound(Bytes(test::ReadFileBytes(DataFile("sample.doc")))), w.size());
}

// ---- damaged files
// -----------------------------------------------------------------------------

struct Damage {
  const char* name;
  int major;
  std::function<void(CfbImageLayout&)> apply;
  // Expected: an error somewhere in the walk, or else the readable size of
  // stream "Big".
  bool error;
  uint64_t bigSize;
};
// The case's name stands for it in test names and messages (the default printer dumps its bytes).
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

CfbImageLayout DamageFixture(int major) {
  CfbWriter w(major);
  w.AddStream(u"Big", Pattern(major == 4 ? 20000 : 5000, 4));
  w.AddStream(u"Small", Pattern(200, 5));
  w.AddStream(u"Store/Inner", Pattern(100, 6));
  return w.Build();
}

class CfbDamaged : public ::testing::TestWithParam<Damage> {};

TEST_P(CfbDamaged, EndsCleanly) {
  const Damage& d = GetParam();
  CfbImageLayout file = DamageFixture(d.major);
  d.apply(file);
  // The same file read on demand ends the same way.
  test::TempDir tmp;
  const RegularFile onDisk(tmp.Write("f.cfb", file.bytes));
  const auto walkFile = [&] { return test::WalkCompound(OpenCompoundSource(ByteSource(onDisk))); };
  // The check without the sector list agrees with opening the stream, both ways of reading.
  for (const auto& open :
       {std::function<CfbStorage()>([&] { return OpenCompoundData(Bytes(file.bytes)); }),
        std::function<CfbStorage()>([&] { return OpenCompoundSource(ByteSource(onDisk)); })}) {
    std::optional<CfbStorage> root;
    try {
      root = open();
    } catch (const CfbError&) {
      continue;  // the file's own structure is broken: nothing to open a stream in
    }
    for (const std::u16string_view name : {u"Big", u"Small", u"Absent"}) {
      bool opened = false, opensRaised = false, hasRaised = false, has = false;
      try {
        opened = root->OpenStream(name).has_value();
      } catch (const CfbError&) {
        opensRaised = true;
      }
      try {
        has = root->HasStream(name);
      } catch (const CfbError&) {
        hasRaised = true;
      }
      EXPECT_EQ(hasRaised, opensRaised) << d.name;
      EXPECT_EQ(has, opened) << d.name;
    }
  }
  if (d.error) {
    EXPECT_THROW(test::WalkCompound(Bytes(file.bytes)), CfbError);
    EXPECT_THROW(walkFile(), CfbError);
    return;
  }
  EXPECT_NO_THROW(test::WalkCompound(Bytes(file.bytes)));
  EXPECT_EQ(walkFile(), test::WalkCompound(Bytes(file.bytes)));
  auto big = OpenCompoundData(Bytes(file.bytes)).OpenStream(u"Big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Size(), d.bigSize);
  EXPECT_EQ(big->ReadAll().size(), d.bigSize);
  EXPECT_EQ(big->ReadAll()[0], uint8_t(Pattern(10, 4)[0]));
}

const Damage kDamages[] = {
    {"FatLoopInStream", 3, [](auto& f) { f.SetFat(f.StartOf(u"Big") + 2, f.StartOf(u"Big")); }, true, 0},
    {"FatSelfLoop", 3, [](auto& f) { f.SetFat(f.StartOf(u"Big"), f.StartOf(u"Big")); }, true, 0},
    {"FatIdOutOfRange", 3, [](auto& f) { f.SetFat(f.StartOf(u"Big"), 100000); }, true, 0},
    {"FatFreeInsideChain", 3, [](auto& f) { f.SetFat(f.StartOf(u"Big"), 0xFFFFFFFF); }, true, 0},
    {"StartOutOfRange", 4, [](auto& f) { f.SetStart(u"Big", 0xFFFFFFF0); }, true, 0},
    {"ShortChain", 3, [](auto& f) { f.SetFat(f.StartOf(u"Big") + 1, kEnd); }, false, 1024},
    {"ShortChainV4", 4, [](auto& f) { f.SetFat(f.StartOf(u"Big"), kEnd); }, false, 4096},
    {"HugeSizeV3", 3, [](auto& f) { f.SetSize(u"Big", 0xFFFFFFF0ull); }, false, 10 * 512},
    {"HugeSizeV4", 4, [](auto& f) { f.SetSize(u"Big", uint64_t(1) << 50); }, false, 5 * 4096},
    {"HighSizeBitsIgnoredInV3", 3, [](auto& f) { f.SetSize(u"Big", (uint64_t(7) << 32) | 5000); }, false,
     5000},
    {"TruncatedFile", 3, [](auto& f) { f.bytes.resize(f.SectorOffset(f.StartOf(u"Big") + 3) + 100); }, false,
     3 * 512 + 100},
    {"MiniFatLoop", 3, [](auto& f) { f.SetMiniFat(f.StartOf(u"Small") + 1, f.StartOf(u"Small")); }, true, 0},
    {"MiniStartOutOfRange", 3, [](auto& f) { f.SetStart(u"Small", 5000); }, true, 0},
    // The directory read up to the loop: the elements of its first sector read whole.
    {"DirectoryChainLoop", 3, [](auto& f) { f.SetFat(f.dirSectors[0], f.dirSectors[0]); }, false, 5000},
    {"DirectorySiblingLoop", 3,
     [](auto& f) { f.Put32(f.DirEntryOffset(f.entryOf.at(u"Small")) + 0x48, f.entryOf.at(u"Big")); }, true,
     0},
    // An unused link of "Big" made an id past the directory: left out, the rest read.
    {"DirectoryLinkOutOfRange", 3,
     [](auto& f) { f.Put32(f.DirEntryOffset(f.entryOf.at(u"Big")) + 0x44, 0xFFFF81E2); }, false, 5000},
    {"StorageHoldsItsParent", 3,
     [](auto& f) {
       f.Put32(f.DirEntryOffset(f.entryOf.at(u"Store")) + 0x4C, f.Get32(f.DirEntryOffset(0) + 0x4C));
     },
     true, 0},
    {"FatCountHuge", 3, [](auto& f) { f.Put32(0x2C, 0xFFFFFFFF); }, true, 0},
    {"FatSectorOutOfRange", 3, [](auto& f) { f.Put32(0x4C, 70000); }, true, 0},
    // A FAT sector claimed past those the file's sectors need, and not listed: not read.
    {"FatCountPastTheFilesSectors", 3, [](auto& f) { f.Put32(0x2C, 2); }, false, 5000},
    {"RootNotRoot", 3, [](auto& f) { f.bytes[f.DirEntryOffset(0) + 0x42] = 1; }, true, 0},
    {"BadVersion", 3, [](auto& f) { f.bytes[0x1A] = 4; }, true, 0},
    {"BadSignature", 3, [](auto& f) { f.bytes[7] = 0; }, true, 0},
    {"OnlyHeader", 3, [](auto& f) { f.bytes.resize(512); }, true, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, CfbDamaged, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CfbDamaged_Difat, LoopAndShortDifatChains) {
  CfbWriter w;
  w.AddStream(u"Big", Pattern(109 * 128 * 512 + 300000, 9));
  CfbImageLayout file = w.Build();
  ASSERT_EQ(file.difatSectors.size(), 1u);
  const uint64_t next = file.SectorOffset(file.difatSectors[0]) + 508;
  // Claims more FAT sectors than are listed, for sectors the file holds past those its FAT lists.
  file.Put32(0x2C, file.Get32(0x2C) + 200);
  file.bytes.resize(file.bytes.size() + size_t(200) * 128 * 512);
  const auto error = [&] {
    try {
      OpenCompoundData(Bytes(file.bytes));
    } catch (const CfbError& e) {
      return std::string(e.what());
    }
    return std::string("opened");
  };
  // Placed at the DIFAT sector's last entry, which ends the chain or links it back.
  EXPECT_EQ(error(), "compound file: DIFAT chain shorter than the FAT (byte offset " + std::to_string(next) +
                         " of the file)");
  file.Put32(next, file.difatSectors[0]);  // DIFAT sector chains to itself
  EXPECT_EQ(error(), "compound file: loop in the DIFAT back to sector " +
                         std::to_string(file.difatSectors[0]) + " (byte offset " + std::to_string(next) +
                         " of the file)");
}

// The FAT sectors an open reads, counted while the guard lives.
class FatSectorsCounted {
 public:
  FatSectorsCounted() { detail::TCfbProbe::CountFatSectorsReadIn(&count); }
  ~FatSectorsCounted() { detail::TCfbProbe::CountFatSectorsReadIn(nullptr); }
  FatSectorsCounted(const FatSectorsCounted&) = delete;
  FatSectorsCounted& operator=(const FatSectorsCounted&) = delete;
  uint64_t count = 0;
};

// A header may claim more FAT sectors than the file's sectors need, up to one for each of them:
// only those that describe the sectors the file holds are read, each once, and one of them listed
// twice is told as a fault. A file of 300 sectors needs three FAT sectors (128 entries each). It
// claims 109, the header's slots naming sectors of the file one after another: three are read,
// where all 109 were, and its streams read as before. It claims one for each of its sectors, every
// slot of the header and of a DIFAT chain naming the first FAT sector (a sparse file of 512 MiB so
// made took 7.5 s and 539 MB): refused at the first repeat, before a FAT sector is read, where each
// listing was read again.
TEST(CfbFat_Claimed, FatSectorsTheFileNeedsReadOnce) {
  CfbWriter w;
  const std::string big = Pattern(150000, 3);
  w.AddStream(u"Big", big);
  w.AddStream(u"Small", "tail");
  const CfbImageLayout sound = w.Build();
  ASSERT_EQ(sound.fatSectors, (std::vector<uint32_t>{0, 1, 2}));
  const uint32_t fileSectors = uint32_t(sound.bytes.size() / 512 - 1);
  ASSERT_GT(fileSectors, 256u);
  ASSERT_LE(fileSectors, 384u);
  const auto open = [](const CfbImageLayout& file, uint64_t& read) {
    FatSectorsCounted counted;
    try {
      const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
      read = counted.count;
      const std::vector<uint8_t> got = root.OpenStream(u"Big")->ReadAll();
      return std::string(got.begin(), got.end()) + "|" + std::to_string(root.OpenStream(u"Small")->Size());
    } catch (const CfbError& e) {
      read = counted.count;
      return std::string(e.what());
    }
  };
  uint64_t read = 0;
  EXPECT_EQ(open(sound, read), big + "|4");
  EXPECT_EQ(read, 3u);

  CfbImageLayout claims109 = sound;
  claims109.Put32(0x2C, 109);
  for (uint32_t i = 3; i < 109; ++i) claims109.Put32(0x4C + 4 * i, i);
  EXPECT_EQ(open(claims109, read), big + "|4");
  EXPECT_EQ(read, 3u);

  // One FAT sector for each sector of the file, every slot the first FAT sector: the header's 109
  // and those of DIFAT sectors put at the file's end.
  CfbImageLayout claimsAll = sound;
  const uint32_t difatCount = (fileSectors + 2 - 109 + 126) / 127;
  const uint32_t sectors = fileSectors + difatCount;
  for (uint32_t d = 0; d < difatCount; ++d) {
    std::string sector(512, '\0');
    const uint32_t next = d + 1 < difatCount ? fileSectors + d + 1 : kEnd;
    for (int b = 0; b < 4; ++b) sector[508 + size_t(b)] = char(next >> (8 * b));
    claimsAll.bytes += sector;
  }
  claimsAll.Put32(0x2C, sectors);
  claimsAll.Put32(0x44, fileSectors);
  claimsAll.Put32(0x48, difatCount);
  for (uint32_t i = 0; i < 109; ++i) claimsAll.Put32(0x4C + 4 * i, 0);
  EXPECT_EQ(open(claimsAll, read),
            "compound file: FAT sector id 0 listed twice (byte offset 80 of the file)");
  EXPECT_EQ(read, 0u);

  // A repeat further on is told where it is listed.
  CfbImageLayout repeated = sound;
  repeated.Put32(0x4C + 8, 1);
  EXPECT_EQ(open(repeated, read), "compound file: FAT sector id 1 listed twice (byte offset 84 of the file)");
}

// An error says "compound file" once, why, and where the fault lies: the sector whose table
// entry holds a bad link, the directory entry that names a bad id, or the byte of the header.
struct PlacedDamage {
  const char* name;
  std::function<void(CfbImageLayout&)> apply;
  std::function<std::string(const CfbImageLayout&)> expected;  // what() as a whole
  CfbError::At at;
};

TEST(CfbDamaged_Place, ErrorNamesTheSectorEntryOrOffset) {
  using At = CfbError::At;
  const auto n = [](uint64_t v) { return std::to_string(v); };
  const auto entry = [](const CfbImageLayout& f, const char16_t* path) { return f.entryOf.at(path); };
  const PlacedDamage cases[] = {
      {"link out of range", [](auto& f) { f.SetFat(f.StartOf(u"Big") + 1, 100000); },
       [&](const auto& f) {
         return "compound file: sector id 100000 out of range in the chain of stream \"Big\" (sector " +
                n(f.StartOf(u"Big") + 1) + ")";
       },
       At::Sector},
      {"loop", [](auto& f) { f.SetFat(f.StartOf(u"Big") + 2, f.StartOf(u"Big")); },
       [&](const auto& f) {
         return "compound file: loop in the chain of stream \"Big\" back to sector " + n(f.StartOf(u"Big")) +
                " (sector " + n(f.StartOf(u"Big") + 2) + ")";
       },
       At::Sector},
      {"start out of range", [](auto& f) { f.SetStart(u"Big", 70000); },
       [&](const auto& f) {
         return "compound file: sector id 70000 out of range in the chain of stream \"Big\" (directory "
                "entry " +
                n(entry(f, u"Big")) + ")";
       },
       At::DirectoryEntry},
      {"mini loop", [](auto& f) { f.SetMiniFat(f.StartOf(u"Small") + 1, f.StartOf(u"Small")); },
       [&](const auto& f) {
         return "compound file: loop in the chain of stream \"Small\" back to mini sector " +
                n(f.StartOf(u"Small")) + " (mini sector " + n(f.StartOf(u"Small") + 1) + ")";
       },
       At::MiniSector},
      {"directory chain out of range at its start", [](auto& f) { f.Put32(0x30, 70000); },
       [](const auto&) {
         return std::string(
             "compound file: sector id 70000 out of range in the chain of the directory (byte offset 48 of "
             "the file)");
       },
       At::FileOffset},
      {"FAT count", [](auto& f) { f.Put32(0x2C, 0xFFFFFFFF); },
       [](const auto&) {
         return std::string(
             "compound file: FAT sector count 4294967295 out of range (byte offset 44 of the file)");
       },
       At::FileOffset},
      {"FAT sector listed out of range", [](auto& f) { f.Put32(0x4C, 70000); },
       [](const auto&) {
         return std::string("compound file: FAT sector id 70000 out of range (byte offset 76 of the file)");
       },
       At::FileOffset},
      {"root entry", [](auto& f) { f.bytes[f.DirEntryOffset(0) + 0x42] = 1; },
       [](const auto&) { return std::string("compound file: no root entry (directory entry 0)"); },
       At::DirectoryEntry},
      {"version", [](auto& f) { f.bytes[0x1A] = 4; },
       [](const auto&) {
         return std::string("compound file: unknown version or sector size (byte offset 26 of the file)");
       },
       At::FileOffset},
      {"not a compound file", [](auto& f) { f.bytes[7] = 0; },
       [](const auto&) { return std::string("compound file: not a compound file"); }, At::Nothing},
  };
  for (const PlacedDamage& c : cases) {
    SCOPED_TRACE(c.name);
    CfbImageLayout file = DamageFixture(3);
    c.apply(file);
    try {
      test::WalkCompound(Bytes(file.bytes));
      ADD_FAILURE() << "read without an error";
    } catch (const CfbError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected(file));
      EXPECT_EQ(e.Where(), c.at);
      EXPECT_EQ(std::string(e.what()),
                "compound file: " + e.Why() + (e.Place().empty() ? "" : " (" + e.Place() + ")"));
    }
  }
}

// A link of the directory tree that names an id past the directory (one changed byte of an
// unused link makes one: a fuzzed .doc named 4294935010) names no element: it is left out and told
// by the storage whose tree holds it, with the entry that names it, and every element the rest of
// the tree reaches is listed and read. The root's child, an unused link, a link to a real subtree
// (whose elements are then not listed), a sub-storage's child.
TEST(CfbDirectory_IdOutOfRange, LeftOutToldAndTheRestRead) {
  const CfbImageLayout sound = DamageFixture(3);
  const uint32_t top = sound.Get32(sound.DirEntryOffset(0) + 0x4C);  // the root's child
  const uint32_t below = sound.Get32(sound.DirEntryOffset(top) + 0x44);
  ASSERT_LT(below, 0xFFFFFFFAu) << "the root's child has a left sibling";
  std::u16string belowName;
  for (const auto& [path, entry] : sound.entryOf)
    if (entry == below) belowName = path;
  const uint32_t store = sound.entryOf.at(u"Store"), big = sound.entryOf.at(u"Big");
  const std::vector<std::u16string> all{u"Big", u"Small", u"Store"};
  std::vector<std::u16string> allBut = all;
  std::erase(allBut, belowName);
  const uint64_t unused =
      sound.DirEntryOffset(big) + (sound.Get32(sound.DirEntryOffset(big) + 0x44) == 0xFFFFFFFF ? 0x44 : 0x48);
  ASSERT_EQ(sound.Get32(unused), 0xFFFFFFFFu);
  const struct {
    const char* name;
    uint64_t at;     // the byte offset of the link made 0xFFFF81E2
    uint32_t entry;  // the entry named in the fault
    bool inStore;    // the fault is the sub-storage's
    std::vector<std::u16string> listed;
  } cases[] = {
      {"root's child", sound.DirEntryOffset(0) + 0x4C, 0, false, {}},
      {"unused link", unused, big, false, all},
      {"link to a subtree", sound.DirEntryOffset(top) + 0x44, top, false, allBut},
      {"sub-storage's child", sound.DirEntryOffset(store) + 0x4C, store, true, all},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CfbImageLayout file = sound;
    file.Put32(c.at, 0xFFFF81E2);
    const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
    std::vector<std::u16string> names;
    for (const CfbElement& e : root.Elements()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.listed);
    const std::optional<CfbStorage> sub = root.OpenStorage(u"Store");
    const CfbError* leftOut = c.inStore ? sub->LeftOut() : root.LeftOut();
    ASSERT_NE(leftOut, nullptr);
    EXPECT_EQ((c.inStore ? sub->LeftOutCount() : root.LeftOutCount()), 1u);
    EXPECT_EQ(std::string(leftOut->what()),
              "compound file: directory id 4294935010 out of range (directory entry " +
                  std::to_string(c.entry) + ")");
    EXPECT_EQ(leftOut->Where(), CfbError::At::DirectoryEntry);
    EXPECT_EQ(leftOut->Position(), c.entry);
    if (c.inStore) {
      EXPECT_EQ(root.LeftOut(), nullptr);
      EXPECT_TRUE(sub->Elements().empty());
    }
    // What is listed reads whole.
    EXPECT_NO_THROW(test::WalkCompound(root));
    for (const std::u16string& name : c.listed) {
      if (name != u"Store") {
        EXPECT_EQ(root.OpenStream(name)->ReadAll().size(), name == u"Big" ? 5000u : 200u);
      }
    }
  }
  // Told in one line: the first fault and how many more there were.
  EXPECT_EQ(CfbLeftOutText(nullptr, 0), "");
  const CfbError one("directory id 9 out of range", CfbError::At::DirectoryEntry, 3);
  EXPECT_EQ(
      CfbLeftOutText(&one, 3),
      "elements behind a directory link out of range not read: compound file: directory id 9 out of range "
      "(directory entry 3) (and 2 more links out of range)");
}

// A directory whose own sector chain breaks past its first sector (a loop back, an id out of
// range, a free sector) is read as far as its chain goes: the elements whose entries lie in the
// sectors before the fault are listed and read, a link to an entry past them is left out and told
// with the fault, and the file opens. Version 3 holds four entries a sector: the fixture's root,
// Big, Small and Store lie in the first, Store's child Inner in the second.
TEST(CfbDirectory_ChainCut, EntriesBeforeTheFaultRead) {
  const CfbImageLayout sound = DamageFixture(3);
  ASSERT_EQ(sound.dirSectors.size(), 2u);
  const uint32_t first = sound.dirSectors[0], store = sound.entryOf.at(u"Store");
  ASSERT_EQ(sound.entryOf.at(u"Store/Inner"), 4u);
  const std::string n0 = std::to_string(first);
  const struct {
    const char* name;
    uint32_t link;    // the FAT entry of the directory's first sector
    std::string why;  // the fault of the chain
  } cases[] = {
      {"loop back to itself", first, "loop in the chain of the directory back to sector " + n0},
      {"id out of range", 70000, "sector id 70000 out of range in the chain of the directory"},
      {"free sector", 0xFFFFFFFF, "sector id 4294967295 out of range in the chain of the directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CfbImageLayout file = sound;
    file.SetFat(first, c.link);
    const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
    ASSERT_NE(detail::TCfbProbe::DirectoryFault(root), nullptr);
    EXPECT_EQ(std::string(detail::TCfbProbe::DirectoryFault(root)->what()),
              "compound file: " + c.why + " (sector " + n0 + ")");
    std::vector<std::u16string> names;
    for (const CfbElement& e : root.Elements()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Big", u"Small", u"Store"}));
    EXPECT_EQ(root.LeftOut(), nullptr);
    const std::vector<uint8_t> big = root.OpenStream(u"Big")->ReadAll();
    EXPECT_EQ(std::string(big.begin(), big.end()), Pattern(5000, 4));
    EXPECT_EQ(root.OpenStream(u"Small")->ReadAll().size(), 200u);
    const std::optional<CfbStorage> sub = root.OpenStorage(u"Store");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->Elements().empty());
    ASSERT_NE(sub->LeftOut(), nullptr);
    EXPECT_EQ(CfbLeftOutText(*sub),
              "elements behind a directory link out of range not read: compound file: directory id 4 out of "
              "range: the directory is read up to the fault of its chain, " +
                  c.why + " at sector " + n0 + " (directory entry " + std::to_string(store) + ")");
    // A copy holds what was read.
    CfbCopyFaults faults;
    const CfbStorageCopy copy = root.CopyToMemory({}, &faults);
    EXPECT_EQ(copy.Elements().size(), 3u);
    EXPECT_EQ(faults.count, 0u);
  }
  // A sound directory has no fault.
  EXPECT_EQ(detail::TCfbProbe::DirectoryFault(OpenCompoundData(Bytes(sound.bytes))), nullptr);
}

// Where the directory's chain is cut and the root's tree names an entry past the cut, the streams
// the tree no longer reaches are found by name among the entries read, and told; a stream that
// hangs under another storage (its storage's entry read) is not taken for the root's. The root's
// child is made an id past the directory's 8 entries, so that the root's tree reaches nothing: Big
// and Small are found, Store's Inner is not. The chain is cut by a loop back at its end (every entry
// read, the fault kept), or it ends (ENDOFCHAIN) where it does, 9 being an id a directory of the
// file's sectors could hold: a chain ended early reads as whole, and is taken as cut where the tree
// names entries past it, as one cut by a fault is. A link to an id no directory of the file could
// hold finds nothing so (a link out of range alone leaves its elements out, as before). Read from
// memory and from a file.
TEST(CfbDirectory_ChainCut, StreamsTheTreeMissesFoundByName) {
  const CfbImageLayout sound = DamageFixture(3);
  ASSERT_EQ(sound.dirSectors.size(), 2u);
  const uint32_t first = sound.dirSectors[0], last = sound.dirSectors[1];
  const uint32_t big = sound.entryOf.at(u"Big"), small = sound.entryOf.at(u"Small");
  ASSERT_LT(sound.bytes.size() / 512 * 4, 100000u);
  test::TempDir tmp;
  const struct {
    const char* name;
    bool loop;       // the chain's last sector sent back to its first
    uint32_t child;  // the root's child
    std::string why;
  } cases[] = {
      {"cut by a loop", true, 9,
       ": the directory is read up to the fault of its chain, loop in the chain of the directory back to "
       "sector " +
           std::to_string(first) + " at sector " + std::to_string(last)},
      {"chain ended", false, 9, ": the directory's chain ends before it, at sector " + std::to_string(last)},
      {"id past any directory of the file", false, 100000, ""},
  };
  for (const auto& c : cases) {
    CfbImageLayout file = sound;
    file.Put32(file.DirEntryOffset(0) + 0x4C, c.child);
    if (c.loop) file.SetFat(last, first);
    const RegularFile onDisk(tmp.Write("cut.cfb", file.bytes));
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromFile ? ", from a file" : ", from memory"));
      const CfbStorage root =
          fromFile ? OpenCompoundSource(ByteSource(onDisk)) : OpenCompoundData(Bytes(file.bytes));
      EXPECT_EQ(detail::TCfbProbe::DirectoryFault(root) != nullptr, c.loop);
      EXPECT_TRUE(root.Elements().empty());
      const std::string leftOut =
          "elements behind a directory link out of range not read: compound file: directory id " +
          std::to_string(c.child) + " out of range" + c.why + " (directory entry 0)";
      EXPECT_EQ(CfbLeftOutText(root), leftOut);
      if (c.why.empty()) {
        EXPECT_FALSE(root.OpenStream(u"Big"));
        EXPECT_FALSE(root.HasStream(u"Small"));
        EXPECT_TRUE(root.FoundAmongEntries().empty());
        continue;
      }
      EXPECT_TRUE(root.HasStream(u"SMALL"));
      std::optional<CfbStream> bigStream = root.OpenStream(u"Big"), smallStream = root.OpenStream(u"Small");
      ASSERT_TRUE(bigStream && smallStream);
      const std::vector<uint8_t> bigBytes = bigStream->ReadAll();
      EXPECT_EQ(std::string(bigBytes.begin(), bigBytes.end()), Pattern(5000, 4));
      const std::vector<uint8_t> smallBytes = smallStream->ReadAll();
      EXPECT_EQ(std::string(smallBytes.begin(), smallBytes.end()), Pattern(200, 5));
      EXPECT_FALSE(root.OpenStream(u"Inner"));  // Store's: Store's entry names it as its child
      EXPECT_FALSE(root.OpenStream(u"Store"));  // a storage is no stream
      EXPECT_EQ(root.FoundAmongEntries(),
                (std::vector<std::pair<std::u16string, uint32_t>>{{u"Small", small}, {u"Big", big}}));
      EXPECT_EQ(CfbLeftOutText(root), leftOut +
                                          "; found by name among the entries read: stream \"Small\" "
                                          "(directory entry " +
                                          std::to_string(small) + "), stream \"Big\" (directory entry " +
                                          std::to_string(big) + ")");
    }
  }
}

// A stream whose chain breaks past its first sector (a loop, an id out of range) raises when opened;
// opened up to the fault it reads the sectors before it and tells the fault and its declared size.
// A stream's name is shown in messages by the drivers' escape rule (its \005 as \x05).
TEST(CfbStream_UpToFault, ReadsTheSectorsBeforeTheFault) {
  CfbWriter w(3);
  w.AddStream(
      u"\x05"
      "Big",
      Pattern(5000, 4));
  CfbImageLayout sound = w.Build();
  const std::u16string name =
      u"\x05"
      "Big";
  const uint32_t start = sound.StartOf(name);
  const std::string n2 = std::to_string(start + 2);
  const struct {
    const char* name;
    uint32_t link;  // the FAT entry of the stream's third sector
    std::string why;
  } cases[] = {
      {"loop", start, "loop in the chain of stream \"\\x05Big\" back to sector " + std::to_string(start)},
      {"id out of range", 70000, "sector id 70000 out of range in the chain of stream \"\\x05Big\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CfbImageLayout file = sound;
    file.SetFat(start + 2, c.link);
    const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
    try {
      root.OpenStream(name);
      ADD_FAILURE() << "opened";
    } catch (const CfbError& e) {
      EXPECT_EQ(std::string(e.what()), "compound file: " + c.why + " (sector " + n2 + ")");
    }
    std::optional<CfbStream> s = root.OpenStreamUpToFault(name);
    ASSERT_TRUE(s);
    ASSERT_NE(s->Fault(), nullptr);
    EXPECT_EQ(std::string(s->Fault()->what()), "compound file: " + c.why + " (sector " + n2 + ")");
    EXPECT_EQ(s->Size(), 3u * 512);
    EXPECT_EQ(s->DeclaredSize(), 5000u);
    const std::vector<uint8_t> bytes = s->ReadAll();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), Pattern(5000, 4).substr(0, 3 * 512));
  }
  // A sound stream opened so has no fault; a bad first sector still raises.
  EXPECT_EQ(OpenCompoundData(Bytes(sound.bytes)).OpenStreamUpToFault(name)->Fault(), nullptr);
  sound.SetStart(name, 70000);
  EXPECT_THROW(OpenCompoundData(Bytes(sound.bytes)).OpenStreamUpToFault(name), CfbError);
}

// A copy that takes its faults leaves out the streams whose chains are broken (a mini chain out of
// range, a loop) and copies the others; without them it raises the first fault, as before.
TEST(CfbCopy_BrokenStreams, LeftOutCountedAndTheOthersCopied) {
  CfbImageLayout file = DamageFixture(3);
  file.SetMiniFat(file.StartOf(u"Small"), 65536);
  file.SetFat(file.StartOf(u"Big") + 1, file.StartOf(u"Big"));
  const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
  EXPECT_THROW(root.CopyToMemory(), CfbError);
  CfbCopyFaults faults;
  const CfbStorageCopy copy = root.CopyToMemory({}, &faults);
  EXPECT_EQ(faults.count, 2u);
  ASSERT_TRUE(faults.first);
  EXPECT_EQ(std::string(faults.first->what()),
            "compound file: loop in the chain of stream \"Big\" back to sector " +
                std::to_string(file.StartOf(u"Big")) + " (sector " +
                std::to_string(file.StartOf(u"Big") + 1) + ")");
  EXPECT_EQ(copy.Find(u"Big"), nullptr);
  EXPECT_EQ(copy.Find(u"Small"), nullptr);
  ASSERT_NE(copy.Find(u"Store/Inner"), nullptr);
  EXPECT_EQ(copy.Find(u"Store/Inner")->data.size(), 100u);
}

// ---- degenerate directory trees
// --------------------------------------------------------------

// A version 4 file whose root holds `n` empty streams "s0".."s<n-1>" (entries 1..n); `link` sets
// each entry's left, right and child ids (offsets 0x44, 0x48, 0x4C) and the root's child.
std::vector<uint8_t> ManyEntries(uint32_t n,
                                 const std::function<void(uint32_t entry, uint32_t ids[3])>& link) {
  constexpr uint32_t kSec = 4096, kFree = 0xFFFFFFFF;
  const uint32_t dirSecs = (n + 1 + 31) / 32;
  uint32_t fatSecs = 1;
  while (fatSecs * 1024 < dirSecs + fatSecs) ++fatSecs;
  EXPECT_LE(fatSecs, 109u);
  std::vector<uint8_t> f(size_t(1 + fatSecs + dirSecs) * kSec, 0);
  const auto put16 = [&](size_t at, uint16_t v) { f[at] = uint8_t(v), f[at + 1] = uint8_t(v >> 8); };
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
  };
  const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(sig, sig + 8, f.begin());
  put16(0x18, 0x3E), put16(0x1A, 4), put16(0x1C, 0xFFFE), put16(0x1E, 12), put16(0x20, 6);
  put32(0x28, dirSecs), put32(0x2C, fatSecs), put32(0x30, fatSecs), put32(0x38, 4096);
  put32(0x3C, kEnd), put32(0x44, kEnd);
  for (uint32_t i = 0; i < 109; ++i) put32(0x4C + 4 * i, i < fatSecs ? i : kFree);
  for (uint32_t i = 0; i < fatSecs * 1024; ++i) {
    const uint32_t v = i < fatSecs                  ? 0xFFFFFFFD
                       : i + 1 < fatSecs + dirSecs  ? i + 1
                       : i + 1 == fatSecs + dirSecs ? kEnd
                                                    : kFree;
    put32(kSec * (1 + i / 1024) + 4 * (i % 1024), v);
  }
  for (uint32_t e = 0; e < dirSecs * 32; ++e) {
    const size_t at = size_t(kSec) * (1 + fatSecs) + 128 * e;
    uint32_t ids[3] = {kFree, kFree, kFree};
    if (e <= n) {
      const std::u16string name = e == 0 ? u"Root Entry" : u"s" + [&] {
        std::u16string d;
        for (char c : std::to_string(e - 1)) d.push_back(char16_t(c));
        return d;
      }();
      for (size_t k = 0; k < name.size(); ++k) put16(at + 2 * k, name[k]);
      put16(at + 0x40, uint16_t(2 * name.size() + 2));
      f[at + 0x42] = e == 0 ? 5 : 2;
      put32(at + 0x74, kEnd);
      link(e, ids);
    }
    put32(at + 0x44, ids[0]), put32(at + 0x48, ids[1]), put32(at + 0x4C, ids[2]);
  }
  return f;
}

TEST(CfbDirectory_Degenerate, LongLeftChainIsListedOnceAndFoundByName) {
  constexpr uint32_t n = 100000;
  // Entry k's left sibling is entry k-1: a valid tree of one long left chain under the root.
  const auto file = ManyEntries(n, [](uint32_t e, uint32_t ids[3]) {
    if (e == 0)
      ids[2] = n;
    else if (e > 1)
      ids[0] = e - 1;
  });
  const CfbStorage root = OpenCompoundData(file);
  const auto elements = root.Elements();
  ASSERT_EQ(elements.size(), n);
  EXPECT_EQ(elements.front().name, u"s0");  // tree order: the deepest left child first
  EXPECT_EQ(elements.back().name, u"s99999");
  // Every element opened by name (each a look-up, not a walk), and the whole copy.
  for (const auto& e : elements)
    ASSERT_TRUE(root.OpenStream(e.name)) << std::string(e.name.begin(), e.name.end());
  EXPECT_TRUE(root.OpenStream(u"S4711"));
  EXPECT_FALSE(root.OpenStream(u"s100000"));
  EXPECT_FALSE(root.OpenStorage(u"s1"));
  EXPECT_EQ(root.CopyToMemory().Elements().size(), n);
  // A copy bounded by its caller keeps the first elements of the tree's order and counts the others.
  CfbCopyFaults faults;
  faults.maxElements = 1000;
  const CfbStorageCopy bounded = root.CopyToMemory({}, &faults);
  ASSERT_EQ(bounded.Elements().size(), 1000u);
  EXPECT_EQ(bounded.Elements().back()->name, u"s999");
  EXPECT_EQ(faults.count, n - 1000);
  ASSERT_TRUE(faults.first);
  EXPECT_EQ(std::string(faults.first->what()),
            "compound file: more than 1000 elements, those past them not copied (directory entry 1001)");
}

// Every entry of a long chain names an id out of range as its right sibling: each link is left out
// and counted, the first kept with its place, and every element is listed.
TEST(CfbDirectory_Degenerate, ManyLinksOutOfRangeCountedTheFirstKept) {
  constexpr uint32_t n = 100000;
  const auto file = ManyEntries(n, [](uint32_t e, uint32_t ids[3]) {
    if (e == 0) {
      ids[2] = n;
      return;
    }
    if (e > 1) ids[0] = e - 1;
    ids[1] = 0x7FFF0000 + e;
  });
  const CfbStorage root = OpenCompoundData(file);
  EXPECT_EQ(root.Elements().size(), n);
  EXPECT_EQ(root.LeftOutCount(), n);
  EXPECT_EQ(CfbLeftOutText(root),
            "elements behind a directory link out of range not read: compound file: directory id 2147418113 "
            "out of range (directory entry 1) (and 99999 more links out of range)");
}

// Entries not in use (type 0, or a type the format does not know) that a damaged tree still passes
// through: their sibling links are followed, their names and child links never looked at, and the
// parse keeps only their links, not a whole entry, nor a storage's name and class id (each took
// both: 1,600,000 such entries a search of 196-200 MB). Of 200 streams hung as a balanced tree,
// every second is made unused and every tenth of type 9: the others are listed and read, and a
// loop through an unused entry ends with an error.
TEST(CfbDirectory_Unused, EntriesNotInUseKeepOnlyTheirLinks) {
  CfbWriter w;
  const auto name = [](int k) {
    const std::string d = std::to_string(1000 + k);
    return u"s" + std::u16string(d.begin(), d.end());
  };
  for (int k = 0; k < 200; ++k) w.AddStream(name(k), "x" + std::to_string(k));
  CfbImageLayout file = w.Build();
  std::vector<std::u16string> inUse;
  std::vector<std::string> inUseBytes;
  uint32_t unused = 0;
  for (int k = 0; k < 200; ++k) {
    const uint64_t at = file.DirEntryOffset(file.entryOf.at(name(k)));
    if (k % 10 == 4) {
      file.bytes[at + 0x42] = 9;
    } else if (k % 2 == 1) {
      file.bytes[at + 0x42] = 0;
      unused = file.entryOf.at(name(k));
    } else {
      inUse.push_back(name(k));
      inUseBytes.push_back("x" + std::to_string(k));
    }
  }
  {
    const CfbStorage root = OpenCompoundData(Bytes(file.bytes));
    std::vector<std::u16string> listed;
    for (const CfbElement& e : root.Elements()) listed.push_back(e.name);
    EXPECT_EQ(listed, inUse);
    for (size_t i = 0; i < inUse.size(); ++i) {
      const std::vector<uint8_t> got = root.OpenStream(inUse[i])->ReadAll();
      EXPECT_EQ(std::string(got.begin(), got.end()), inUseBytes[i]);
    }
    EXPECT_FALSE(root.OpenStream(name(1)));
    EXPECT_EQ(detail::TCfbProbe::Parsed(root).whole, inUse.size() + 1);
    EXPECT_EQ(detail::TCfbProbe::Parsed(root).storages, 1u);
  }
  // An unused entry's left link sent back to the top of the tree.
  const uint32_t top = file.Get32(file.DirEntryOffset(0) + 0x4C);
  file.Put32(file.DirEntryOffset(unused) + 0x44, top);
  EXPECT_THROW(OpenCompoundData(Bytes(file.bytes)).Elements(), CfbError);
}

TEST(CfbDirectory_Degenerate, LoopsAndRevisitsEndWithAnError) {
  constexpr uint32_t n = 1000;
  struct Case {
    const char* name;
    std::function<void(uint32_t, uint32_t[3])> link;
  };
  const Case cases[] = {
      // the far end of the chain points back to its head
      {"ChainLoop",
       [](uint32_t e, uint32_t ids[3]) {
         if (e == 0)
           ids[2] = n;
         else
           ids[0] = e > 1 ? e - 1 : n;
       }},
      // left and right both lead to the same subtree: every entry reached twice
      {"SharedSubtree",
       [](uint32_t e, uint32_t ids[3]) {
         if (e == 0)
           ids[2] = n;
         else if (e > 2)
           ids[0] = ids[1] = e - 1;
       }},
      // the chain reaches back to the root entry
      {"ReachesRoot",
       [](uint32_t e, uint32_t ids[3]) {
         if (e == 0)
           ids[2] = n;
         else
           ids[0] = e - 1;
       }},
  };
  for (const Case& c : cases) {
    const auto file = ManyEntries(n, c.link);
    const CfbStorage root = OpenCompoundData(file);
    EXPECT_THROW(root.Elements(), CfbError) << c.name;
    EXPECT_THROW(root.OpenStream(u"s1"), CfbError) << c.name;  // the same error again
    EXPECT_THROW(root.CopyToMemory(), CfbError) << c.name;
  }
}

}  // namespace
}  // namespace kws
