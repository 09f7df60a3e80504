// Files into components: a file's kind told by its first bytes, routing to the reader of its kind
// (given here as recording readers through an engine of the test's own), the decryptor with the
// component's password, and the state after a failed load; a component without an engine reads
// no file.
#include "xls/engine/xlsfileload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <sstream>

#include "platform/cfb.h"
#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/biffwriter.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/readcalls.h"
#include "tests/support/tempdir.h"
#include "tests/xls/engine/ownreaders.h"
#include "xls/engine/xlsengine.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> CompoundWith(std::u16string_view stream) {
  kws::test::CfbWriter w;
  w.AddStream(stream, std::string(600, 'x'));
  return Bytes(w.Build().bytes);
}

TEST(FileLoad_Kinds, DetectFileTypeBySignature) {
  struct Case {
    std::vector<uint8_t> data;
    int kind;
  };
  const Case cases[] = {{{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, 1},
                        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1}, 0},
                        {Bytes("PK\x03\x04rest"), 2},
                        {Bytes("PK\x03"), 0},
                        {Bytes("{\\rtf1"), 6},
                        {Bytes("plain"), 0},
                        {{}, 0}};
  for (const Case& c : cases) EXPECT_EQ(DetectFileType(c.data), c.kind);
  const std::vector<uint8_t> long17(17, 0);
  EXPECT_FALSE(StreamHasSignature(long17, long17));
  EXPECT_TRUE(StreamHasSignature(long17, std::span(long17).first(16)));
}

struct Recorder {
  std::string road;
  std::vector<uint8_t> seen;
};

TXLSFileReaders Connect(Recorder& rec) {
  TXLSFileReaders readers;
  readers.ReadPackage = [&rec](TXLSBook& b, const kws::ByteSource& zip) {
    rec.road = "package";
    rec.seen.resize(size_t(zip.size()));
    rec.seen.resize(size_t(std::max<int64_t>(0, zip.ReadAt(rec.seen.data(), rec.seen.size(), 0))));
    b.Manager().Worksheets().Add(-1, u"Loaded")->Cells().StoreString(0, 0, 0, u"from package");
  };
  readers.ReadLegacy = [&rec](TXLSBook& b, std::span<const uint8_t>) {
    rec.road = "legacy";
    b.Manager().Worksheets().Add(-1, u"Legacy");
    b.SetBIFF(std::make_unique<TXLSFactoryObject>());  // the legacy reader object a legacy load keeps
  };
  readers.DecryptPackage = [&rec](std::span<const uint8_t>, const std::u16string& password,
                                  std::vector<uint8_t>& zip) {
    rec.road = "decrypt";
    if (password.empty()) return TXLSCryptoResult::xcrMissingPassword;
    if (password != u"secret") return TXLSCryptoResult::xcrWrongPassword;
    zip = Bytes(
        "PK\x03\x04"
        "decrypted");
    return TXLSCryptoResult::xcrOk;
  };
  return readers;
}

TEST(FileLoad_Routing, RoutedByFirstBytesWhateverTheName) {
  kws::test::TempDir dir;
  const auto zip = Bytes("PK\x03\x04zipdata");
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* road;
    TExcelVersion version;
  };
  const Case cases[] = {
      {"a.bin", zip, "package", TExcelVersion::xvExcel2007},
      {"b.XLS", zip, "package", TExcelVersion::xvExcel2007},
      {"c.xlsx", CompoundWith(u"Workbook"), "legacy", TExcelVersion::xvExcel97},
      {"d.xlsx", CompoundWith(u"Book"), "legacy", TExcelVersion::xvExcel97},
      {"e.XLS",
       Bytes(std::string_view("\x09\x00\x04\x00"
                              "early",
                              9)),
       "legacy", TExcelVersion::xvExcel97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    auto owned = kws::test::BookWithReaders(Connect(rec));
    TXLSBook& book = *owned;
    const std::string bytes(c.data.begin(), c.data.end());
    const auto file = dir.Write(c.name, bytes);
    LoadFromFile(book, file);
    EXPECT_EQ(rec.road, c.road);
    EXPECT_EQ(book.Version(), c.version);
    ASSERT_EQ(book.Count(), 1u);
    EXPECT_EQ(book.Filename(), kws::Utf8ToUtf16(file.string()));
    // Bytes carry no file name.
    LoadFromBytes(book, c.data, true);
    EXPECT_EQ(book.Filename(), u"");
  }
}

TEST(FileLoad_Routing, EncryptedPackagesGoThroughTheDecryptor) {
  const auto enc = CompoundWith(u"EncryptionInfo");
  Recorder rec;
  auto owned = kws::test::BookWithReaders(Connect(rec));
  TXLSBook& book = *owned;
  struct Case {
    std::u16string password;
    const char16_t* error;
  };
  for (const Case& c : {Case{u"", u"Missing password"}, Case{u"guess", u"Wrong password"}}) {
    book.SetPassword(c.password);
    try {
      LoadFromBytes(book, enc);
      FAIL();
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
  // The password event answers when the component has none.
  book.SetPassword(u"");
  book.SetOnPassword([](std::u16string& p) { p = u"secret"; });
  LoadFromBytes(book, enc);
  EXPECT_EQ(rec.road, "package");
  EXPECT_EQ(rec.seen, Bytes("PK\x03\x04"
                            "decrypted"));
  EXPECT_EQ(book.Items(0)->GetAsString(0, 0), u"from package");
}

TEST(FileLoad_Routing, DamagedCompoundFileRaisesAndClears) {
  Recorder rec;
  auto owned = kws::test::BookWithReaders(Connect(rec));
  TXLSBook& book = *owned;
  auto cfb = CompoundWith(u"Workbook");
  for (size_t cut : {size_t(8), size_t(100), size_t(512)}) {
    std::vector<uint8_t> part(cfb.begin(), cfb.begin() + std::ptrdiff_t(cut));
    book.Clear(1);
    EXPECT_THROW(LoadFromBytes(book, part), XLSRWException) << cut;
    EXPECT_EQ(book.Count(), 0u);
  }
  EXPECT_EQ(rec.road, "");
}

TEST(FileLoad_Routing, UnknownKindsRaiseTheReadError) {
  kws::test::TempDir dir;
  TXLSBook book{Engine()};
  for (const auto& data : {Bytes("just text"), CompoundWith(u"WordDocument"), Bytes("")}) {
    std::istringstream in(std::string(data.begin(), data.end()));
    try {
      LoadFromStream(book, in);
      FAIL();
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(), u"XLSX File read error.");
    }
  }
  EXPECT_THROW(LoadFromFile(book, dir.Write("t.xlsx", "plain text")), XLSRWException);
  EXPECT_THROW(LoadFromFile(book, dir.path() / "missing.xlsx"), XLSRWException);
}

// The search's form of the file load: a file refused at its first look (empty, too short for a
// signature or a bare early file's BOF, of no known kind, not a regular file) returns the reason LoadFromFile
// raises, leaves the component empty after a good load and raises nothing; a damaged frame still raises.
TEST(FileLoad_Routing, RefusalReturnedUnraisedForTheSearch) {
  kws::test::TempDir dir;
  Recorder rec;
  auto owned = kws::test::BookWithReaders(Connect(rec));
  TXLSBook& book = *owned;
  const auto good = dir.Write("good.xlsx", "PK\x03\x04zipdata");
  const auto fifo = dir.path() / "fifo.xlsx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string other = [] {
    const auto bytes = CompoundWith(u"WordDocument");
    return std::string(bytes.begin(), bytes.end());
  }();
  struct Case {
    std::filesystem::path file;
    std::string reason;
  };
  const Case cases[] = {
      {dir.Write("empty.xlsx", ""), "XLSX File read error."},
      {dir.Write("short.xlsx", "PK\x03"), "XLSX File read error."},
      {dir.Write("text.xlsx", "zipdata"), "XLSX File read error."},
      {dir.Write("word.xlsx", other), "XLSX File read error."},
      {dir.Write("empty.xls", ""), "The file is not an Excel workbook"},
      {dir.Write("one.xls", "\x09"), "The file is not an Excel workbook"},
      {dir.Write("text.xls", "zipdata"), "The file is not an Excel workbook"},
      {fifo, "Cannot open file \"" + fifo.string() + "\": not a regular file"},
  };
  auto load = [&book](const std::filesystem::path& file) {
    const kws::RegularFile opened(file);
    return LoadFromFileUnlessRefused(book, opened, file);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    ASSERT_EQ(load(good), std::nullopt);
    ASSERT_EQ(book.Count(), 1u);
    std::optional<std::string> refusal;
    EXPECT_NO_THROW(refusal = load(c.file));
    EXPECT_EQ(refusal, c.reason);
    EXPECT_EQ(book.Count(), 0u);
    book.BeginFindText();
    EXPECT_FALSE(book.FindText(u"package", true));
    try {
      LoadFromFile(book, c.file);
      ADD_FAILURE() << "LoadFromFile raises the refusal";
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(), kws::Utf8ToUtf16(c.reason));
    }
    // A file the search knows to be empty, unopened: the same refusal, nothing left to search.
    if (c.file.filename().string().starts_with("empty.")) {
      ASSERT_EQ(load(good), std::nullopt);
      EXPECT_EQ(LoadEmptyFileUnlessRefused(book, c.file), c.reason);
      EXPECT_EQ(book.Count(), 0u);
    }
  }
  const auto cfb = CompoundWith(u"Workbook");
  const auto cut = dir.Write("cut.xls", std::string(cfb.begin(), cfb.begin() + 100));
  ASSERT_EQ(load(good), std::nullopt);
  EXPECT_THROW(load(cut), XLSRWException);
  EXPECT_EQ(book.Count(), 0u);
  EXPECT_EQ(rec.road, "package");
}

TEST(FileLoad_Routing, KindToldFromFirstBytesBeforeTheFileIsRead) {
  kws::test::TempDir dir;
  Recorder rec;
  TXLSFileReaders readers = Connect(rec);
  size_t legacySeen = 0;
  readers.ReadLegacy = [&legacySeen](TXLSBook&, std::span<const uint8_t> data) {
    legacySeen = data.size();
    throw XLSRWException("The file is not an Excel workbook");
  };
  auto owned = kws::test::BookWithReaders(readers);
  TXLSBook& book = *owned;
  // Sparse files of 8 GB: only their first bytes are read, and no reader is handed them.
  for (const char* name : {"sparse.xlsx", "sparse.xls"}) {
    const auto file = dir.Write(name, "");
    std::filesystem::resize_file(file, uintmax_t{8} << 30);
    EXPECT_THROW(LoadFromFile(book, file), XLSRWException) << name;
    EXPECT_EQ(book.Count(), 0u);
  }
  EXPECT_EQ(legacySeen, 0u);
  // A FIFO without a writer and a device are never opened for reading, and the message says why.
  const auto fifo = dir.path() / "fifo.xlsx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.xls");
  for (const auto& file : {fifo, dir.path() / "zero.xls"}) {
    try {
      LoadFromFile(book, file);
      FAIL() << file;
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(),
                u"Cannot open file \"" + kws::Utf8ToUtf16(file.string()) + u"\": not a regular file");
    }
  }
  EXPECT_EQ(rec.road, "");
}

// A component without an engine has no readers to fall back on: every load says so, and an
// engine that lacks the reader of a kind names that reader.
TEST(FileLoad_Routing, WithoutAReaderTheLoadSaysWhichIsMissing) {
  kws::test::TempDir dir;
  TXLSBook bare;
  const auto xlsx = dir.Write("a.xlsx", "PK\x03\x04");
  for (const std::function<void()>& load : std::initializer_list<std::function<void()>>{
           [&] { LoadFromFile(bare, xlsx); }, [&] { LoadFromBytes(bare, Bytes("PK\x03\x04")); },
           [&] { LoadFromStream97(bare, CompoundWith(u"Workbook")); }}) {
    bare.Clear(1);
    try {
      load();
      FAIL();
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(), u"No file readers: the component was made without an engine");
    }
    EXPECT_EQ(bare.Count(), 0u);
  }
  auto none = kws::test::BookWithReaders({});
  struct Case {
    std::vector<uint8_t> data;
    const char16_t* error;
  };
  const Case cases[] = {{Bytes("PK\x03\x04"), u"Workbook package reader not available"},
                        {CompoundWith(u"Workbook"), u"Legacy workbook reader not available"},
                        {CompoundWith(u"EncryptionInfo"), u"Encrypted workbook reader not available"}};
  for (const Case& c : cases) {
    none->Clear(1);
    try {
      LoadFromBytes(*none, c.data);
      FAIL();
    } catch (const XLSRWException& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_EQ(none->Count(), 0u);
  }
}

TEST(FileLoad_Routing, FailedLoadLeavesNothingToSearchAndNextLoadWorks) {
  Recorder rec;
  TXLSFileReaders readers = Connect(rec);
  auto owned = kws::test::BookWithReaders(readers);
  TXLSBook& book = *owned;
  auto found = [&book] {
    book.BeginFindText();
    return book.FindText(u"package", true);
  };
  LoadFromBytes(book, Bytes("PK\x03\x04"));
  ASSERT_TRUE(found());
  // A file of unknown kind.
  EXPECT_THROW(LoadFromBytes(book, Bytes("garbage")), XLSRWException);
  EXPECT_FALSE(found());
  EXPECT_EQ(book.Count(), 0u);
  // A failure right after a failure finds the model empty; a sheet written in between is not
  // left behind by the next one.
  EXPECT_THROW(LoadFromBytes(book, Bytes("garbage")), XLSRWException);
  EXPECT_EQ(book.Count(), 0u);
  book.Add()->SetAsString(0, 0, u"package written by hand");
  ASSERT_TRUE(found());
  EXPECT_THROW(LoadFromBytes(book, Bytes("garbage")), XLSRWException);
  EXPECT_EQ(book.Count(), 0u);
  EXPECT_FALSE(found());
  // A reader that fails half way, the previous workbook loaded in the same component.
  bool fail = false;
  readers.ReadPackage = [&fail, good = readers.ReadPackage](TXLSBook& b, const kws::ByteSource& zip) {
    if (!fail) return good(b, zip);
    b.Manager().Worksheets().Add(-1)->Cells().StoreString(0, 0, 0, u"half package");
    throw XLSRWException("broken part");
  };
  auto second = kws::test::BookWithReaders(readers);
  LoadFromBytes(*second, Bytes("PK\x03\x04"));
  ASSERT_EQ(second->Count(), 1u);
  fail = true;
  EXPECT_THROW(LoadFromBytes(*second, Bytes("PK\x03\x04")), XLSRWException);
  EXPECT_EQ(second->Manager().Worksheets().Count(), 0u);
  EXPECT_EQ(second->Count(), 0u);
  fail = false;
  LoadFromBytes(*second, Bytes("PK\x03\x04"));
  second->BeginFindText();
  EXPECT_TRUE(second->FindText(u"package", true));
}

// A legacy workbook in a compound file is read from its file on demand, its directory a sector at
// a time: the directory the load reads to tell the file's kind is the one its reader reads, not
// read a second time. Counted in the system's read calls (one a directory sector), for a whole
// load and a search's, not timed.
TEST(FileLoad_Routing, CompoundDirectoryReadOnceForTheKindAndTheReader) {
  kws::test::CfbWriter w;
  const std::string number =
      kws::test::BiffRecord(0x0203, kws::test::BiffBody().U16(0).U16(0).U16(0).F64(4711).str());  // A1 = 4711
  w.AddStream(u"Workbook", kws::test::BiffWorkbookStream(kws::test::BiffBoundSheet("S"), {number}));
  constexpr int kStreams = 4000;  // empty streams beside the workbook: 1,000 directory sectors
  for (int i = 0; i < kStreams; ++i) w.AddStream(u"s" + kws::Utf8ToUtf16(std::to_string(i)), "");
  const kws::test::CfbImageLayout layout = w.Build();
  ASSERT_EQ(layout.sectorSize, 512u);
  const size_t dirSectors = layout.dirSectors.size();
  ASSERT_GE(dirSectors, size_t(kStreams / 4));
  kws::test::TempDir dir;
  const auto file = dir.Write("many.xls", layout.bytes);
  for (const bool search : {false, true}) {
    SCOPED_TRACE(search ? "search" : "whole load");
    const auto book = NewBook(search ? SearchLoadOptions() : TXLSLoadOptions());
    const uint64_t before = kws::test::ReadCallsSoFar();
    ASSERT_NE(before, 0u) << "the system's count of read calls (/proc/self/io) cannot be read";
    LoadFromFile(*book, file);
    const uint64_t reads = kws::test::ReadCallsSoFar() - before;
    EXPECT_LT(reads, dirSectors + dirSectors / 4) << dirSectors << " directory sectors";
    ASSERT_EQ(book->Count(), 1u);
    EXPECT_EQ(book->Items(0)->GetAsString(0, 0), u"4711");
  }
}

// The kept empty legacy workbook is a compound file with a "Workbook" stream, and a component of
// the engine switched to the legacy version reads it: one empty sheet "Sheet1".
TEST(FileLoad_EmptyLegacy, VersionSwitchReadsTheKeptWorkbook) {
  const std::span<const uint8_t> kept = EmptyLegacyWorkbook();
  EXPECT_TRUE(kws::OpenCompoundView(kept).OpenStream(u"Workbook").has_value());
  TXLSBook book{Engine()};
  book.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  ASSERT_EQ(book.Count(), 1u);
  EXPECT_EQ(book.Items(0)->Name(), u"Sheet1");
  book.Items(0)->CalcDimensions();
  EXPECT_TRUE(book.Items(0)->IsEmpty());
  EXPECT_NE(book.BIFF(), nullptr);
}

}  // namespace
}  // namespace xls
