// The record loop over real files saved by LibreOffice and Gnumeric and over hand-built streams:
// sub-streams, sheet list, record counts and raw storage, the protected twin, early BIFF files,
// the wrapped error texts, the raw drawing and chart paths, bounded bodies, progress and abort.
#include "xls/biff/xlsreadii.h"

#include <gtest/gtest.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <array>
#include <map>

#include "platform/casefold.h"
#include "platform/cfb.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/crowdedkeys.h"
#include "tests/xls/biff/frame_fixtures.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/detail/mergedseenprobe.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::biff {
namespace {

using kws::test::BiffBody;
using kws::test::BiffRecord;
using kws::test::Bof2Body;
using kws::test::Bof5Body;
using kws::test::Bof8Body;
using kws::test::BoundSheet5Body;
using kws::test::BoundSheet8Body;
using kws::test::Le16;
using kws::test::Le32;
using namespace xls::biff::test;

std::string R(uint16_t id, std::string_view body = {}) { return BiffRecord(id, body); }
const std::string Eof = BiffRecord(0x000A, "");

std::string LoadError(TBIFF5& biff, const std::vector<uint8_t>& bytes) {
  try {
    biff.LoadFromStream(std::span<const uint8_t>(bytes));
  } catch (const XLSRWException& e) {
    return e.what();
  }
  return "(no error)";
}

std::string Wrapped(int n, uint16_t id, size_t offset, const std::string& message) {
  char head[80];
  std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X\r", n, unsigned(id),
                unsigned(offset));
  return head + message;
}

std::vector<uint16_t> Ids(const TBaseRecordStorage& s) {
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < s.Count(); ++i) ids.push_back(s.Items(i)->RecId);
  return ids;
}

// ---- real files -----------------------------------------------------------------------------

struct WalkedRecord {
  uint16_t id;
  size_t end;  // offset just past the body
  size_t length;
};

// An independent walk over the workbook stream: the records of each sub-stream, BOF to EOF.
std::vector<std::vector<WalkedRecord>> SubStreams(const std::vector<uint8_t>& file, size_t& total) {
  auto root = kws::OpenCompoundData(file);
  auto s = root.OpenStream(u"Workbook");
  if (!s) s = root.OpenStream(u"Book");
  const std::vector<uint8_t> d = s->ReadAll();
  std::vector<std::vector<WalkedRecord>> subs;
  size_t pos = 0;
  total = 0;
  while (pos + 4 <= d.size()) {
    const uint16_t id = uint16_t(d[pos] | (d[pos + 1] << 8));
    const size_t len = size_t(d[pos + 2] | (d[pos + 3] << 8));
    pos += 4 + len;
    if ((id & 0xFF) == 0x09) subs.emplace_back();
    subs.back().push_back({id, pos, len});
    ++total;
  }
  return subs;
}

std::vector<uint16_t> WithoutDefaults(const std::vector<uint16_t>& ids, const TBaseRecordStorage& defaults) {
  std::vector<uint16_t> out;
  for (uint16_t id : ids)
    if (defaults.FindRecord(id) < 0) out.push_back(id);
  return out;
}

// Records the loop consumes itself (no handlers of the record units installed); the drawing group
// and the sheet drawings are read by the drawing layer and leave their placeholder slots.
bool FrameConsumes(uint16_t id) {
  switch (id) {
    case 0x00EB:
    case 0x00EC:
    case 0x0085:
    case 0x002F:
    case 0x020B:
    case 0x00D7:
    case 0x00FF:
    case 0x01A9:
    case 0x0863:
    case 0x087C:
    case 0x087D:
    case 0x088C:
    case 0x088E:
    case 0x0892:
    case 0x0896:
    case 0x089A:
    case 0x089B:
    case 0x08A3:
      return true;
    default:
      return (id & 0xFF) == 0x09 || id == 0x000A;
  }
}

struct RealFile {
  const char* name;
  TExcelVersion version;
  const char16_t* password;
};
// The file's name stands for the case in test names and messages.
void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }

class RecordLoop_RealFiles : public testing::TestWithParam<RealFile> {};

TEST_P(RecordLoop_RealFiles, SubStreamsSheetListAndRecordCounts) {
  const RealFile& f = GetParam();
  const auto bytes = FrameFile(f.name);
  Hub hub;
  hub.M().FPassword = f.password;
  TBIFF5 biff(hub.M());
  // At each progress event: the record number the loop has reached and the stream position.
  std::vector<std::pair<int32_t, int64_t>> events;
  biff.FProgressEvent = [&](TXLSReadII& r, int32_t) {
    events.emplace_back(r.RecordNumber(), r.Stream().Pos());
  };
  biff.LoadFromStream(std::span<const uint8_t>(bytes));
  EXPECT_EQ(biff.Version(), f.version);

  size_t total = 0;
  const auto subs = SubStreams(bytes, total);
  ASSERT_EQ(subs.size(), 4u) << "globals and three worksheets";
  // Record numbers count every record of the stream: record n of the loop is the n-th record of
  // the walk, and the stream stands inside it (just past its header or its body).
  std::vector<WalkedRecord> flat;
  for (const auto& sub : subs) flat.insert(flat.end(), sub.begin(), sub.end());
  EXPECT_EQ(flat.size(), total);
  ASSERT_GE(events.size(), 3u);
  EXPECT_LE(events.size(), 101u);
  for (size_t e = 1; e + 1 < events.size(); ++e) {
    const auto [n, pos] = events[e];
    ASSERT_LT(size_t(n), flat.size());
    EXPECT_GE(pos, int64_t(flat[size_t(n)].end - flat[size_t(n)].length)) << "event " << e;
    EXPECT_LE(pos, int64_t(flat[size_t(n)].end)) << "event " << e;
  }
  EXPECT_GT(events[events.size() - 2].first, int32_t(total * 9 / 10));

  // Sheet list: legacy sheets and model worksheets, Beta hidden.
  const char16_t* names[] = {u"Alpha", u"Beta", u"Gamma"};
  ASSERT_EQ(biff.Sheets().Count(), 3u);
  ASSERT_EQ(hub.M().Worksheets().Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(biff.GetSheet(i)->Name(), names[i]);
    EXPECT_EQ(biff.GetSheet(i)->FSheetIndex, int32_t(i));
    EXPECT_TRUE(biff.GetSheet(i)->FHasDefaultRecords);
    EXPECT_EQ(hub.M().Worksheets().Items(i)->FName, names[i]);
    EXPECT_EQ(hub.M().Worksheets().Find(names[i]), int32_t(i));  // found by the name it was read with
  }
  EXPECT_EQ(biff.GetSheet(1)->FHidden, THiddenState::hsHidden);
  EXPECT_EQ(hub.M().Worksheets().Items(1)->FState, TXc12Visibility::x12vHidden);
  EXPECT_EQ(hub.M().Worksheets().Items(0)->FState, TXc12Visibility::x12vVisible);

  // Each storage: its defaults (BOF and EOF from the file) and the sub-stream's records that
  // the loop did not consume, in file order.
  const TRecordStorageGlobals freshGlobals;
  const TRecordStorageSheet freshSheet;
  for (size_t k = 0; k < 4; ++k) {
    const TRecordStorageDefault& st =
        k == 0 ? static_cast<const TRecordStorageDefault&>(biff.Records()) : biff.GetSheet(k - 1)->Records();
    const TBaseRecordStorage& defaults = k == 0 ? freshGlobals.Defaults() : freshSheet.Defaults();
    std::vector<uint16_t> loose;
    for (const auto& r : subs[k])
      if (!FrameConsumes(r.id)) loose.push_back(r.id);
    const std::vector<uint16_t> ids = Ids(st);
    ASSERT_EQ(ids.size(), defaults.Count() + loose.size()) << "sub-stream " << k;
    EXPECT_EQ(WithoutDefaults(ids, defaults), WithoutDefaults(loose, defaults)) << "sub-stream " << k;
    EXPECT_EQ(ids.front(), 0x0809);
    EXPECT_EQ(ids.back(), 0x000A);
  }
  EXPECT_EQ(biff.Records().BOF().U16(4), 6319);  // build word of the globals BOF
  ASSERT_NE(biff.ExtraObjects().Saved(), nullptr);
  EXPECT_EQ(biff.ExtraObjects().Saved()->Find(u"Workbook"), nullptr);
  EXPECT_NE(biff.ExtraObjects().Saved()->Find(u"\x05SummaryInformation"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Files, RecordLoop_RealFiles,
                         testing::Values(RealFile{"lo-biff8.xls", TExcelVersion::xvExcel97, u""},
                                         RealFile{"lo-biff8-protected.xls", TExcelVersion::xvExcel97,
                                                  u"frame-pw"},
                                         RealFile{"gn-biff8.xls", TExcelVersion::xvExcel97, u""},
                                         RealFile{"gn-biff7.xls", TExcelVersion::xvExcel50, u""}),
                         [](const testing::TestParamInfo<RealFile>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

void ExpectSameStorage(const TBaseRecordStorage& a, const TBaseRecordStorage& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (size_t i = 0; i < a.Count(); ++i) {
    EXPECT_EQ(a.Items(i)->RecId, b.Items(i)->RecId) << i;
    EXPECT_EQ(a.Items(i)->Data, b.Items(i)->Data)
        << "record " << i << " id " << std::hex << a.Items(i)->RecId;
  }
}

// The protected file read with its password stores exactly the records of its plain twin.
TEST(RecordLoop_Protected, SameRecordsAsThePlainTwin) {
  const auto plainBytes = FrameFile("lo-biff8.xls");
  const auto protBytes = FrameFile("lo-biff8-protected.xls");
  Hub h1, h2;
  TBIFF5 plain(h1.M()), prot(h2.M());
  h2.M().FPasswordEvent = [](std::u16string& p) { p = u"frame-pw"; };
  plain.LoadFromStream(std::span<const uint8_t>(plainBytes));
  prot.LoadFromStream(std::span<const uint8_t>(protBytes));
  ExpectSameStorage(plain.Records(), prot.Records());
  ASSERT_EQ(plain.Sheets().Count(), prot.Sheets().Count());
  for (size_t i = 0; i < plain.Sheets().Count(); ++i)
    ExpectSameStorage(plain.GetSheet(i)->Records(), prot.GetSheet(i)->Records());
  EXPECT_EQ(prot.FPassword, u"");  // a given password is not copied
}

TEST(RecordLoop_Protected, PasswordErrors) {
  const auto bytes = FrameFile("lo-biff8-protected.xls");
  size_t total = 0;
  const auto subs = SubStreams(bytes, total);
  int n = 0;
  size_t end = 0;
  for (const auto& r : subs[0]) {
    if (r.id == 0x002F) {
      end = r.end;
      break;
    }
    ++n;
  }
  const std::string missing =
      "E1003: File is encrypted, password missing. If you think the file is unencrypted, try "
      "\"VelvetSweatshop\"";
  {
    Hub hub;
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, bytes), Wrapped(n, 0x002F, end, missing));
    EXPECT_EQ(biff.Sheets().Count(), 1u);  // FILEPASS comes before the sheet list: one empty sheet
  }
  {
    Hub hub;
    hub.M().FPassword = u"wrong";
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, bytes),
              Wrapped(n, 0x002F, end, "E1004: File is encrypted, password is wrong."));
  }
  {
    Hub hub;
    hub.M().FPasswordEvent = [](std::u16string& p) { p.clear(); };
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, bytes), Wrapped(n, 0x002F, end, missing));
  }
  {
    // The event gives up: no error; reading goes on without decryption.
    Hub hub;
    hub.M().FPasswordEvent = [&](std::u16string&) { hub.M().FAborted = true; };
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, bytes), "(no error)");
  }
}

// An RC4 FILEPASS for `password` and a body encrypted at its stream offset, made with nettle
// alone (MS-OFFCRYPTO RC4 encryption, version 1.1).
struct Rc4Maker {
  std::array<uint8_t, 16> salt{};
  std::array<uint8_t, 5> h1{};
  explicit Rc4Maker(std::u16string_view password) {
    for (int i = 0; i < 16; ++i) salt[i] = uint8_t(0x31 * i + 7);
    std::string pw;
    for (char16_t c : password) pw += Le16(uint16_t(c));
    const auto h0 = Md5(pw);
    std::string inter;
    for (int i = 0; i < 16; ++i)
      inter += std::string(h0.begin(), h0.begin() + 5) + std::string(salt.begin(), salt.end());
    const auto h = Md5(inter);
    std::copy_n(h.begin(), 5, h1.begin());
  }
  static std::array<uint8_t, 16> Md5(std::string_view d) {
    md5_ctx c;
    md5_init(&c);
    md5_update(&c, d.size(), reinterpret_cast<const uint8_t*>(d.data()));
    std::array<uint8_t, 16> out;
    md5_digest(&c, 16, out.data());
    return out;
  }
  arcfour_ctx Key(uint32_t block) const {
    const auto k = Md5(std::string(h1.begin(), h1.end()) + Le32(block));
    arcfour_ctx c;
    arcfour_set_key(&c, 16, k.data());
    return c;
  }
  std::string FilePass() const {
    std::string v(16, '\0');
    for (int i = 0; i < 16; ++i) v[i] = char(0xA0 + i);
    const auto hash = Md5(v);
    std::string enc = v + std::string(hash.begin(), hash.end());
    arcfour_ctx c = Key(0);
    arcfour_crypt(&c, 32, reinterpret_cast<uint8_t*>(enc.data()),
                  reinterpret_cast<const uint8_t*>(enc.data()));
    return Le16(1) + Le16(1) + Le16(1) + std::string(salt.begin(), salt.end()) + enc;
  }
  // `plain` lying at stream offset `offset` (all within one 1024-byte block).
  std::string Encrypt(std::string plain, size_t offset) const {
    arcfour_ctx c = Key(uint32_t(offset / 1024));
    std::string skip(offset % 1024, '\0');
    arcfour_crypt(&c, skip.size(), reinterpret_cast<uint8_t*>(skip.data()),
                  reinterpret_cast<const uint8_t*>(skip.data()));
    arcfour_crypt(&c, plain.size(), reinterpret_cast<uint8_t*>(plain.data()),
                  reinterpret_cast<const uint8_t*>(plain.data()));
    return plain;
  }
};

TEST(RecordLoop_Protected, DefaultPasswordOpensWithoutOne) {
  const Rc4Maker rc4(u"VelvetSweatshop");
  const std::string head = R(0x0809, Bof8Body(5)) + R(0x002F, rc4.FilePass());
  const size_t bodyAt = head.size() + 4;
  // (A workbook whose load reads no sheet ends cleared, so the stream names one.)
  const std::string file = head + R(0x0099, rc4.Encrypt("hello", bodyAt)) +
                           R(0x0085, rc4.Encrypt(BoundSheet8Body("S"), bodyAt + 9)) + Eof;
  Hub hub;
  TBIFF5 biff(hub.M());
  biff.LoadFromStream(std::span<const uint8_t>(Compound(file)));
  EXPECT_EQ(biff.FPassword, u"VelvetSweatshop");
  const int i = biff.Records().FindRecord(0x0099);
  ASSERT_GE(i, 0);
  EXPECT_EQ(
      std::string(biff.Records().Items(size_t(i))->Data.begin(), biff.Records().Items(size_t(i))->Data.end()),
      "hello");

  const std::string xorObfuscation =
      R(0x0809, Bof8Body(5)) + R(0x002F, Le16(0) + Le16(0x1234) + Le16(0x5678)) + Eof;
  EXPECT_EQ(LoadError(biff, Compound(xorObfuscation)),
            Wrapped(1, 0x002F, 20 + 10, "E1002: Unknown type of encryption"));
}

// ---- early files ----------------------------------------------------------------------------

TEST(RecordLoop_EarlyFiles, BIFF2AndBIFF3AreOneSheetNamedSheet1) {
  for (const auto& [bofId, version] : {std::pair<uint16_t, TExcelVersion>{0x0009, TExcelVersion::xvExcel21},
                                       {0x0209, TExcelVersion::xvExcel30}}) {
    const std::string file = R(bofId, Bof2Body(bofId == 0x0009 ? 2 : 3, 0x0010)) + R(0x0099, "before") +
                             R(0x020B, std::string(12, '\0')) + R(0x0098, "after") + Eof + R(0x8123, "never");
    Hub hub;
    TBIFF5 biff(hub.M());
    biff.LoadFromStream(std::span<const uint8_t>(Bytes(file)));
    EXPECT_EQ(biff.Version(), version);
    ASSERT_EQ(biff.Sheets().Count(), 1u);
    EXPECT_EQ(biff.GetSheet(0)->Name(), u"Sheet1");
    ASSERT_EQ(hub.M().Worksheets().Count(), 1u);
    EXPECT_EQ(hub.M().Worksheets().Items(0)->FName, u"Sheet1");
    EXPECT_EQ(hub.M().Worksheets().Find(u"SHEET1"), 0);
    EXPECT_EQ(Ids(biff.Records()), std::vector<uint16_t>{0x0099});
    const auto sheetIds = Ids(biff.GetSheet(0)->Records());
    EXPECT_EQ(sheetIds.front(), 0x0098);
    EXPECT_EQ(sheetIds.back(), 0x000A);
  }
}

TEST(RecordLoop_EarlyFiles, BIFF4WorksheetReaderRunsItsOwnTable) {
  const std::string number = Le16(0) + Le16(0) + Le16(0) + kws::test::LeF64(1.5);
  const std::string file = R(0x0409, Bof2Body(4, 0x0010)) + R(0x0203, number) + R(0x0006, "formula") +
                           R(0x0203, number) + Eof + R(0x0203, number);
  Hub hub;
  TBIFF5 biff(hub.M());
  int numbers = 0, formulas = 0;
  biff.Handlers().SetBIFF4(0x0203, [&](TXLSReadII& r) {
    ++numbers;
    EXPECT_EQ(r.Body().F64(6), 1.5);
    EXPECT_EQ(r.Version(), TExcelVersion::xvExcel50);
  });
  biff.Handlers().Set(0x0006, [&](TXLSReadII&) { ++formulas; });
  biff.LoadFromStream(std::span<const uint8_t>(Bytes(file)));
  EXPECT_EQ(numbers, 2);
  EXPECT_EQ(formulas, 0);
  ASSERT_EQ(hub.M().Worksheets().Count(), 1u);
  EXPECT_EQ(hub.M().Worksheets().Items(0)->FName, u"Sheet1");
  EXPECT_EQ(hub.M().Worksheets().Find(u"sheet1"), 0);
  EXPECT_EQ(biff.Sheets().Count(), 1u);  // no legacy sheet read: one empty sheet

  // A record longer than a BIFF5 buffer ends reading without a message.
  const std::string longRec =
      R(0x0409, Bof2Body(4, 0x0010)) + R(0x0999, std::string(2081, 'x')) + R(0x0203, number);
  numbers = 0;
  biff.LoadFromStream(std::span<const uint8_t>(Bytes(longRec)));
  EXPECT_EQ(numbers, 0);
}

// ---- errors ---------------------------------------------------------------------------------

TEST(RecordLoop_Errors, WrappedTexts) {
  const std::string g8 = R(0x0809, Bof8Body(5));  // 20 bytes
  struct Case {
    const char* what;
    std::string stream;
    std::string expected;
  } cases[] = {
      {"globals BOF of 257 bytes", R(0x0809, Bof8Body(5) + std::string(241, '\0')),
       Wrapped(0, 0x0809, 261, "Invalid BOF size")},
      {"globals BOF of 256 bytes", R(0x0809, Bof8Body(5) + std::string(240, '\0')) + Eof, "(no error)"},
      // A module holds no cells: its substream is stepped over, even when the stream ends in it.
      {"VB module sheet",
       g8 + R(0x0085, BoundSheet8Body("A")) + R(0x0085, BoundSheet8Body("M", 0, 6)) + Eof +
           R(0x0809, Bof8Body(0x10)) + Eof + R(0x0809, Bof8Body(0x0006)),
       "(no error)"},
      {"workspace BOF", R(0x0809, Bof8Body(0x0100)), Wrapped(0, 0x0809, 20, "BIFF4 Workbook unhandled")},
      {"skipped records are not counted",
       g8 + R(0x01AA, "view") + R(0x0203, "a") + R(0x00FC, "b") + R(0x01AB, "") + R(0x0809, Bof8Body(0x0100)),
       Wrapped(2, 0x0809, 20 + 8 + 5 + 5 + 4 + 20, "BIFF4 Workbook unhandled")},
      // Garbage behind a valid header is no workbook; its first "record" claims more bytes than
      // the stream holds and is named.
      {"no sheet", g8 + R(0x0099, "x") + "\xFF\x7F\x12\x34garbage",
       "Error on reading record # 2, 7FFF Offs: 00000019\rThe file holds no sheet: the record's length 13330 "
       "runs "
       "past the end of the stream"},
      {"worksheet without a sheet-list entry",
       g8 + R(0x0085, BoundSheet8Body("A")) + Eof + R(0x0809, Bof8Body(0x10)) + R(0x0809, Bof8Body(0x10)),
       Wrapped(4, 0x0809, 20 + 13 + 4 + 20 + 20, "Worksheet substream without an entry in the sheet list")},
  };
  for (const auto& c : cases) {
    Hub hub;
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, Compound(c.stream)), c.expected) << c.what;
    EXPECT_GE(biff.Sheets().Count(), 1u) << c.what;
  }
  // A frame handler's engine error is wrapped too; other exceptions pass unchanged.
  Hub hub;
  TBIFF5 biff(hub.M());
  const auto slot = [](TXLSReadII& r) { r.CurrRecs->UpdateDefault(r.Header, r.Body().Span()); };
  const std::vector<uint8_t> twoSizes = Compound(g8 + R(0x0042, Le16(1252)) + R(0x0042, Le32(1)) + Eof);
  biff.Handlers().Set(0x0042, slot, false, TBIFFRecordKind::Frame);
  EXPECT_EQ(LoadError(biff, twoSizes),
            Wrapped(2, 0x0042, 20 + 6 + 8, "Size missmatch on default record 0042"));
  biff.Handlers().Set(0x0042, [](TXLSReadII&) { throw std::out_of_range("plain"); });
  EXPECT_THROW(biff.LoadFromStream(std::span<const uint8_t>(Compound(g8 + R(0x0042, "12")))),
               std::out_of_range);
}

// A content handler's engine error skips its record with warning 2003 (record number, id, the
// record's offset, the reason) and the load goes on to its end.
TEST(RecordLoop_Errors, ContentErrorsSkipTheRecordWithAWarning) {
  const std::string g8 = R(0x0809, Bof8Body(5));
  Hub hub;
  TXLSErrorList list;
  hub.M().Errors()->SetErrorList(&list);
  TBIFF5 biff(hub.M());
  biff.Handlers().Set(0x0042, [](TXLSReadII& r) { r.CurrRecs->UpdateDefault(r.Header, r.Body().Span()); });
  const std::string globals = g8 + R(0x0085, BoundSheet8Body("S")) + R(0x0042, Le16(936)) +
                              R(0x0042, Le32(1)) + R(0x0099, "after") + Eof;
  EXPECT_EQ(LoadError(biff, Compound(globals + R(0x0809, Bof8Body(0x10)) + Eof)), "(no error)");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Number, XLSWARN_BIFF_RECORD_SKIPPED);
  EXPECT_EQ(kws::Utf16ToUtf8(list[0].Text),
            "W2003: Damaged record skipped: # 3, 0042 Offs: 00000027: Size missmatch on default record 0042");
  // The first record stays in its slot, the loop reads on to the sheet.
  EXPECT_EQ(biff.Records().Slot(size_t(biff.Records().SlotOf(0x0042)))->View().U16(0), 936);
  const auto ids = Ids(biff.Records());
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x0099), ids.end());
  EXPECT_EQ(biff.GetSheet(0)->Name(), u"S");

  // The warning cap of the load holds: 300 damaged records give 200 warnings.
  list.clear();
  biff.Handlers().Set(0x0203, [](TXLSReadII&) { throw XLSRWException("Record too short"); });
  std::string many = g8 + R(0x0085, BoundSheet8Body("S")) + Eof + R(0x0809, Bof8Body(0x10));
  for (int i = 0; i < 300; ++i) many += R(0x0203, "x");
  EXPECT_EQ(LoadError(biff, Compound(many + Eof)), "(no error)");
  EXPECT_EQ(list.size(), size_t(TXLSWarningCap::kMax));
}

// Sheets of the very same name, read whole: the later one, renamed after the read, is renamed in
// the file's sheet list at its own place (the first entry of the name, the first sheet's, was
// renamed before), so that a reference by name still reaches the first sheet and the new name the
// later.
TEST(RecordLoop_SheetList, RenamedSheetTakesItsOwnEntryOfTheList) {
  xls::TXLSBook book(xls::Engine(), xls::FormatSettings());
  using namespace kws::test;
  const std::string file = BiffCompoundFile(BiffWorkbookStream(
      BiffBoundSheet("Sheet1") + BiffBoundSheet("Sheet1") + BiffBoundSheet("SHEET1"), {"", "", ""}));
  xls::LoadFromBytes(book, std::span<const uint8_t>(Bytes(file)));
  const TBIFF5& biff = *dynamic_cast<TBIFF5*>(book.BIFF());
  const std::u16string names[] = {u"Sheet1", u"Sheet1 (2)", u"SHEET1 (3)"};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(biff.SheetNameOf(i), names[i]) << i;
    EXPECT_EQ(book.Items(size_t(i))->Name(), names[i]) << i;
    int32_t index = -1, tabs = 0;
    biff.SheetNameLookup(kws::FoldCase(names[i]), index, tabs);
    EXPECT_EQ(index, i) << i;
  }
}

TEST(RecordLoop_Errors, NotAWorkbookUnwrapped) {
  for (const std::string& bad : {std::string("PK\x03\x04\x14\x00", 6), std::string("<html>table</html>")}) {
    Hub hub;
    TBIFF5 biff(hub.M());
    EXPECT_EQ(LoadError(biff, Bytes(bad)), "The file is not an Excel workbook");
    EXPECT_EQ(biff.Sheets().Count(), 1u);
  }
  // An encrypted package named .xls has no records to loop over.
  Hub hub;
  TBIFF5 biff(hub.M());
  EXPECT_EQ(LoadError(biff, Compound("info", u"EncryptionInfo")), "The file is not an Excel workbook");
}

// ---- sheet list, chart sheets, drawings -----------------------------------------------------

TEST(RecordLoop_Sheets, WorksheetWhereTheListSaysChartGetsItsSheet) {
  const std::string file = R(0x0809, Bof8Body(5)) + R(0x0085, BoundSheet8Body("A")) +
                           R(0x0085, BoundSheet8Body("C", 0, 2)) + Eof + R(0x0809, Bof8Body(0x10)) + Eof +
                           R(0x0809, Bof8Body(0x10)) + R(0x0099, "x") + Eof + R(0x8123, "after the end");
  Hub hub;
  TBIFF5 biff(hub.M());
  biff.LoadFromStream(std::span<const uint8_t>(Compound(file)));
  ASSERT_EQ(biff.Sheets().Count(), 2u);
  ASSERT_EQ(hub.M().Worksheets().Count(), 2u);
  EXPECT_EQ(biff.GetSheet(1)->Name(), u"C");
  EXPECT_EQ(hub.M().Worksheets().Items(1)->FName, u"C");
  EXPECT_EQ(hub.M().Worksheets().Find(u"c"), 1);
  EXPECT_EQ(biff.GetSheet(1)->Records().FindRecord(0x0099), 1);
}

TEST(RecordLoop_Sheets, ChartSheetReadBetweenWorksheets) {
  const std::string chart =
      R(0x0809, Bof8Body(0x20)) + R(0x1002, "chart") + R(0x1033, "") + R(0x1003, "") + R(0x1034, "") + Eof;
  const std::string file = R(0x0809, Bof8Body(5)) + R(0x0085, BoundSheet8Body("A")) +
                           R(0x0085, BoundSheet8Body("C", 1, 2)) + R(0x0085, BoundSheet8Body("B", 2)) + Eof +
                           R(0x0809, Bof8Body(0x10)) + R(0x0099, "a") + Eof + chart +
                           R(0x0809, Bof8Body(0x10)) + R(0x0098, "b") + Eof + R(0x8123, "never read");
  Hub hub;
  TBIFF5 biff(hub.M());
  biff.LoadFromStream(std::span<const uint8_t>(Compound(file)));
  ASSERT_EQ(hub.M().Worksheets().Count(), 2u);
  EXPECT_EQ(hub.M().Worksheets().Items(1)->FName, u"B");
  EXPECT_EQ(hub.M().Worksheets().Find(u"b"), 1);
  EXPECT_EQ(hub.M().Worksheets().Items(1)->FState, TXc12Visibility::x12vVeryHidden);
  ASSERT_EQ(biff.Sheets().Count(), 2u);
  EXPECT_EQ(biff.GetSheet(1)->FSheetIndex, 2);
  EXPECT_EQ(biff.GetSheet(1)->Records().FindRecord(0x0098), 1);
  ASSERT_EQ(biff.SheetCharts().Count(), 1u);
  const TSheetChart& c = biff.SheetCharts().Items(0);
  EXPECT_EQ(c.Name(), u"C");
  EXPECT_EQ(c.SheetIndex(), 1);
  ASSERT_EQ(c.Record().Count(), 3u);
  EXPECT_EQ(c.Record().Items(1)->Items(0)->RecId(), 0x1003);
}

// Sheets A, B and C, B's entry in the sheet list placing its BOF a byte off (so the loop cannot
// bound A by it), and a record of A whose length runs over A's EOF and the whole of B up to C's
// BOF: C's BOF stands where the list places C, so its cells are read as C's, B is told not read,
// and no cell comes under another sheet's name (C's cell was read as B's).
TEST(RecordLoop_SheetList, BofReadAsTheSheetTheListPlacesThere) {
  using namespace kws::test;
  const auto number = [](double v) { return R(0x0203, BiffBody().U16(0).U16(0).U16(15).F64(v)); };
  std::string s = BiffWorkbookStream(BiffBoundSheet("A") + BiffBoundSheet("B") + BiffBoundSheet("C"),
                                     {number(1) + R(0x0099, Le16(8)), number(2), number(3)});
  std::vector<size_t> entries, bofs;
  size_t width = 0;
  for (size_t p = 0; p + 4 <= s.size(); p += 4 + (uint8_t(s[p + 2]) | uint8_t(s[p + 3]) << 8)) {
    if (s[p] == '\x85' && s[p + 1] == 0) entries.push_back(p + 4);
    if (s[p] == '\x09' && p > 0) bofs.push_back(p);
    if (s[p] == '\x99' && s[p + 1] == 0) width = p;
  }
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_EQ(bofs.size(), 3u);
  ASSERT_NE(width, 0u);
  for (size_t i = 0; i < 3; ++i)
    for (size_t k = 0; k < 4; ++k) s[entries[i] + k] = char(uint8_t((bofs[i] + (i == 1)) >> (8 * k)));
  const size_t length = bofs[2] - width - 4;
  s[width + 2] = char(length & 0xFF);
  s[width + 3] = char(length >> 8);
  xls::TXLSBook book(xls::Engine(), xls::FormatSettings());
  xls::TXLSErrorList told;
  book.Errors().SetErrorList(&told);
  xls::LoadFromBytes(book, std::span<const uint8_t>(Bytes(BiffCompoundFile(s))));
  ASSERT_EQ(book.Count(), 3u);
  const char16_t* names[] = {u"A", u"B", u"C"};
  const char16_t* texts[] = {u"1", u"", u"3"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(book.Items(i)->Name(), names[i]);
    EXPECT_EQ(book.Items(i)->GetAsString(0, 0), texts[i]) << i;
  }
  ASSERT_EQ(told.size(), 1u);
  char place[16];
  std::snprintf(place, sizeof place, "%.8X", unsigned(bofs[2]));
  EXPECT_EQ(kws::Utf16ToUtf8(told[0].Text),
            "W2023: Content lost: Sheet \"B\" is not read: the records before it ran on to sheet \"C\"'s BOF "
            "at Offs: " +
                std::string(place) + ", where the sheet list places it");
}

TEST(RecordLoop_Drawings, KeptRawInStepWhenSkipped) {
  const std::string objChart = Le16(0x15) + Le16(18) + Le16(5) + Le16(1) + std::string(14, '\0');
  const std::string objPicture = Le16(0x15) + Le16(18) + Le16(8) + Le16(2) + std::string(14, '\0');
  const std::string file = R(0x0809, Bof8Body(5)) + R(0x0085, BoundSheet8Body("A")) + R(0x00EB, "group") +
                           R(0x003C, "more") + R(0x00EB, "again") + R(0x0097, "g") + Eof +  //
                           R(0x0809, Bof8Body(0x10)) + R(0x00EC, "drawing1") + R(0x005D, objChart) +
                           R(0x0809, Bof8Body(0x20)) + R(0x1002, "in chart") + Eof + R(0x00EC, "drawing2") +
                           R(0x005D, objPicture) + R(0x01B6, "txo") + R(0x01AA, "custom view") +
                           R(0x00EC, "hidden drawing") + R(0x01AB, "") + R(0x00ED, "sel") + Eof;
  Hub hub;
  TBIFF5 biff(hub.M());
  biff.FSkipDrawing = true;
  biff.LoadFromStream(std::span<const uint8_t>(Compound(file)));
  auto g = Ids(biff.Records());
  const auto at = std::find(g.begin(), g.end(), 0x00EB);
  ASSERT_LE(at + 4, g.end());
  EXPECT_EQ(std::vector<uint16_t>(at, at + 4), (std::vector<uint16_t>{0x00EB, 0x003C, 0x00EB, 0x0097}));
  auto s = Ids(biff.GetSheet(0)->Records());
  EXPECT_EQ(std::vector<uint16_t>(s.begin() + 1, s.begin() + 11),
            (std::vector<uint16_t>{0x00EC, 0x005D, 0x0809, 0x1002, 0x000A, 0x00EC, 0x005D, 0x01B6, 0x00ED,
                                   0x000D}));
  EXPECT_EQ(biff.GetSheet(0)->Records().Items(5)->Data.size(), 0u);  // the chart's EOF, raw
  // The sheet's own EOF still took its slot, behind all the sheet's defaults.
  EXPECT_EQ(s.size(), 1u + 9u + 26u);
  EXPECT_EQ(biff.GetSheet(0)->Records().Slot(TRecordStorageSheet::PEOF),
            biff.GetSheet(0)->Records().Items(s.size() - 1));
  EXPECT_EQ(std::string(biff.GetSheet(0)->Records().Items(6)->Data.begin(),
                        biff.GetSheet(0)->Records().Items(6)->Data.end()),
            "drawing2");
}

// ---- the handler table --------------------------------------------------------------------------

// Handlers of low and high ids are found, replaced and removed one by one; a copy of the table
// keeps its own handlers.
TEST(RecordHandlers_Table, SetReplaceRemoveAndCopy) {
  TBIFFRecordHandlers t;
  std::vector<int> calls;
  Hub hub;
  TBIFF5 biff(hub.M());
  TXLSReadII reader(biff);
  const auto call = [&](const TBIFFRecordHandlers& h, uint16_t id) {
    const TBIFFRecordHandler* f = h.Find(id);
    if (!f) return false;
    f->Handle(reader);
    return true;
  };
  for (const uint16_t id : {0x0000, 0x00FC, 0x0FFF, 0x1000, 0x1066, 0xFFFF})
    t.Set(
        id, [&calls, id](TXLSReadII&) { calls.push_back(id); }, id == 0x00FC);
  t.Set(0x0203, [&calls](TXLSReadII&) { calls.push_back(1); });
  t.Set(0x0203, [&calls](TXLSReadII&) { calls.push_back(2); });  // replaces
  EXPECT_TRUE(t.Find(0x00FC)->ReadsBody);
  EXPECT_FALSE(t.Find(0x1066)->ReadsBody);
  EXPECT_EQ(t.Find(0x0204), nullptr);
  EXPECT_EQ(t.Find(0x1001), nullptr);
  const TBIFFRecordHandlers copy = t;
  t.Remove(0x00FC);
  t.Remove(0x1000);
  t.Remove(0x0204);  // absent: nothing happens
  for (const uint16_t id : {0x0000, 0x0FFF, 0x1066, 0xFFFF, 0x0203}) EXPECT_TRUE(call(t, id)) << id;
  EXPECT_FALSE(call(t, 0x00FC));
  EXPECT_FALSE(call(t, 0x1000));
  EXPECT_EQ(calls, (std::vector<int>{0x0000, 0x0FFF, 0x1066, 0xFFFF, 2}));
  calls.clear();
  EXPECT_TRUE(call(copy, 0x00FC));
  EXPECT_TRUE(call(copy, 0x1000));
  EXPECT_EQ(calls, (std::vector<int>{0x00FC, 0x1000}));
}

// ---- bodies, buffer, progress, abort ----------------------------------------------------------

TEST(RecordLoop_Bodies, ShortRecordsReadZerosNotStaleBytes) {
  const std::string file = R(0x0809, Bof5Body(5)) + R(0x0085, BoundSheet5Body("S")) +
                           R(0x0999, std::string(20, '\xFF')) + R(0x0809, Bof5Body(0x10)) +
                           R(0x0999, std::string(20, '\xFF')) + R(0x0998, "ab") + R(0x0995, "unread body") +
                           R(0x0997, std::string(9000, 'L')) + R(0x0996, "n") + Eof;
  Hub hub;
  TBIFF5 biff(hub.M());
  uint32_t biffVer = 1;
  bool zeros = false;
  biff.Handlers().Set(0x0998, [&](TXLSReadII& r) {
    biffVer = r.FBIFFVer;
    EXPECT_EQ(r.Body().Size(), 2u);
    EXPECT_EQ(r.Body().U32(0), 0x6261u);
    zeros = std::all_of(r.Buffer().begin() + 2, r.Buffer().begin() + 20, [](uint8_t b) { return b == 0; });
  });
  // A handler that reads its own body but leaves it: the loop passes over the rest of the record.
  biff.Handlers().Set(
      0x0995, [](TXLSReadII& r) { r.InsertRecord = false; }, true);
  biff.LoadFromStream(std::span<const uint8_t>(Compound(file, u"Book")));
  EXPECT_EQ(biff.Version(), TExcelVersion::xvExcel50);
  EXPECT_EQ(biffVer, 0u) << "a BIFF5 BOF has no version field at 12";
  EXPECT_TRUE(zeros);
  const TRecordStorageSheet& st = biff.GetSheet(0)->Records();
  const int big = st.FindRecord(0x0997);
  ASSERT_GE(big, 0);
  EXPECT_EQ(st.Items(size_t(big))->Data.size(), 9000u);
  EXPECT_EQ(st.Items(size_t(big) + 1)->RecId, 0x0996);
  EXPECT_EQ(st.FindRecord(0x0995), -1);
  EXPECT_EQ(st.Items(size_t(big) - 1)->RecId, 0x0998);
  EXPECT_EQ(st.BOF().Size(), 8u);
}

TEST(RecordLoop_Progress, RisesToHundredAndStopsOnAbort) {
  std::string file = R(0x0809, Bof8Body(5)) + R(0x0085, BoundSheet8Body("S"));
  for (int i = 0; i < 300; ++i) file += R(0x0099, std::string(40, char(i)));
  file += Eof;
  const auto bytes = Compound(file);
  Hub hub;
  TBIFF5 biff(hub.M());
  std::vector<int32_t> seen;
  biff.FProgressEvent = [&](TXLSReadII&, int32_t p) { seen.push_back(p); };
  biff.LoadFromStream(std::span<const uint8_t>(bytes));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "each percentage once";

  int handled = 0;
  biff.Handlers().Set(0x0099, [&](TXLSReadII& r) {
    if (++handled == 10) r.XLS().Abort();
  });
  seen.clear();
  biff.LoadFromStream(std::span<const uint8_t>(bytes));
  EXPECT_EQ(handled, 10);
  EXPECT_NE(seen.back(), 100);
  const auto ids = Ids(biff.Records());
  ASSERT_EQ(ids.size(), 19u + 10u);  // BOF ... BOUNDSHEET placeholder, then ten loose records
  EXPECT_EQ(ids.back(), 0x0099);
  EXPECT_EQ(ids[18], INTERNAL_BOUNDSHEETS);
  // The next load starts afresh.
  handled = 100;
  biff.LoadFromStream(std::span<const uint8_t>(bytes));
  EXPECT_EQ(handled, 400);
}

TEST(RecordLoop_Sheets, NoSheetReadLeavesOneEmptySheet) {
  Hub hub;
  TBIFF5 biff(hub.M());
  biff.LoadFromStream(std::span<const uint8_t>(Compound(R(0x0809, Bof8Body(5)) + Eof)));
  ASSERT_EQ(biff.Sheets().Count(), 1u);
  EXPECT_FALSE(biff.GetSheet(0)->FHasDefaultRecords);
  EXPECT_EQ(biff.OrigVersion(), TExcelVersion::xvNone);
}

// The reader object never opens a file itself: the component's load opens it and hands over the
// open file, read on demand; a file load records the version read as the original one.
TEST(RecordLoop_File, ReadFromOpenFile) {
  Hub hub;
  TBIFF5 biff(hub.M());
  const kws::RegularFile file(FrameData("gn-biff7.xls"));
  ASSERT_TRUE(file.ok());
  biff.ReadSource(kws::ByteSource(file));
  EXPECT_EQ(biff.OrigVersion(), TExcelVersion::xvExcel50);
  EXPECT_EQ(biff.Sheets().Count(), 3u);
}

// ---- cell runs ------------------------------------------------------------------------------

// The cell and row records take a short road through the loop; every other road a record can
// take must give what the table's handler gives it one record at a time. A load is compared as
// a whole: each sheet's cells (row, column, kind, format, value) with their row headers, the
// warnings in order, the progress percentages and the ids of the records kept raw.
struct CellReading {
  std::string cells, warnings, progress, progressAt, kept;
  bool operator==(const CellReading&) const = default;
};

void PrintTo(const CellReading& r, std::ostream* os) {
  *os << "warnings:\n"
      << r.warnings << "progress: " << r.progress << "\nat: " << r.progressAt << "\nkept: " << r.kept << "\n"
      << r.cells.size() << " bytes of cells";
}

enum class CellRoad { Runs, Table };                 // cell records in runs, or each through the table
enum class CellSource { LaidOut, Scattered, File };  // one run; runs of one sector; file windows

std::string CellTranscript(TXc12Manager& m) {
  std::string out;
  char line[160];
  for (size_t s = 0; s < m.Worksheets().Count(); ++s) {
    TXLSCellMMU& cells = m.Worksheets().Items(s)->Cells();
    cells.BeginIterate(0);
    int32_t lastRow = -1;
    while (cells.IterateNext()) {
      const TXLSCellItem& c = cells.IterCell();
      if (cells.IterCellRow() != lastRow) {
        lastRow = cells.IterCellRow();
        const TXLSMMURowHeader h = *cells.IterRow();
        std::snprintf(line, sizeof line, "%zu row %d: %u %u %u %u\n", s, lastRow, unsigned(h.Height),
                      unsigned(h.Options), unsigned(h.OutlineLevel), unsigned(h.Style));
        out += line;
      }
      std::snprintf(line, sizeof line, "%zu %d,%d kind %d format %d ", s, lastRow, cells.IterCellCol(),
                    int(cells.CellType(c)), cells.GetStyle(c));
      out += line;
      switch (cells.CellType(c)) {
        case TXLSCellType::xctFloat:
          std::snprintf(line, sizeof line, "%.17g", cells.GetFloat(c));
          out += line;
          break;
        case TXLSCellType::xctString:
          out += kws::Utf16ToUtf8(cells.GetString(c));
          break;
        case TXLSCellType::xctBoolean:
          out += cells.GetBoolean(c) ? "TRUE" : "FALSE";
          break;
        case TXLSCellType::xctError:
          out += std::to_string(int(cells.GetError(c)));
          break;
        case TXLSCellType::xctFloatFormula:
        case TXLSCellType::xctStringFormula: {
          const uint8_t* ptgs = nullptr;
          const int n = cells.GetFormulaPtgs(c, ptgs);
          for (int i = 0; i < n; ++i) out += std::to_string(ptgs[i]) + ".";
          if (cells.CellType(c) == TXLSCellType::xctStringFormula) {
            std::string text = kws::Utf16ToUtf8(cells.GetFormulaValString(c));
            for (size_t p = 0; (p = text.find_first_of("\r\n", p)) != std::string::npos;)
              text.replace(p, 1, text[p] == '\n' ? "\\n" : "\\r");
            out += " " + text;
          }
          break;
        }
        default:
          break;
      }
      out += "\n";
    }
  }
  return out;
}

// Reads a BIFF8 workbook stream with the legacy road's handlers; the progress event aborts the
// load once it reports `abortAt` or more.
CellReading ReadCells(const std::string& stream, CellRoad road, CellSource source, int32_t abortAt = 1000) {
  Hub hub;
  TXLSErrorList list;
  hub.M().Errors()->SetErrorList(&list);
  TBIFF5 biff(hub.M());
  AddRecordHandlers(biff.Handlers(), std::make_shared<TBIFFRecords>(hub.M()));
  if (road == CellRoad::Table)
    for (const uint16_t id : kCellRunIds) {
      const TBIFFRecordHandler h = *biff.Handlers().Find(id);  // the same handler, not marked
      biff.Handlers().Set(id, h.Handle, h.ReadsBody, h.Kind);
    }
  CellReading r;
  biff.FProgressEvent = [&](TXLSReadII& reader, int32_t p) {
    r.progress += std::to_string(p) + " ";
    // The record in hand and how far the stream was read when the percentage was reported.
    r.progressAt += std::to_string(reader.RecordNumber()) + "@" + std::to_string(reader.Stream().Pos()) + " ";
    if (p >= abortAt) reader.XLS().Abort();
  };
  kws::test::CfbWriter w;
  w.AddStream(u"Workbook", stream);
  kws::test::CfbImageLayout layout = w.Build();
  if (source == CellSource::Scattered) layout.ReverseSectors(u"Workbook");
  if (source == CellSource::File) {
    kws::test::TempDir dir;
    const kws::RegularFile file(dir.Write("cells.xls", layout.bytes));
    biff.LoadFromSource(kws::ByteSource(file));
  } else {
    biff.LoadFromStream(
        std::span(reinterpret_cast<const uint8_t*>(layout.bytes.data()), layout.bytes.size()));
  }
  r.cells = CellTranscript(hub.M());
  for (const auto& e : list) r.warnings += kws::Utf16ToUtf8(e.Text) + "\n";
  for (const uint16_t id : Ids(biff.Records())) r.kept += std::to_string(id) + " ";
  for (size_t i = 0; i < biff.Sheets().Count(); ++i) {
    r.kept += "| ";
    for (const uint16_t id : Ids(biff.GetSheet(i)->Records())) r.kept += std::to_string(id) + " ";
  }
  return r;
}

constexpr uint16_t kNUMBER = 0x0203, kRK = 0x027E, kLABELSST = 0x00FD, kROW = 0x0208, kBLANK = 0x0201,
                   kMULBLANK = 0x00BE, kMULRK = 0x00BD, kBOOLERR = 0x0205, kLABEL = 0x0204;

BiffBody CellHead(uint16_t row, uint16_t col, uint16_t xf) {
  return std::move(BiffBody().U16(row).U16(col).U16(xf));
}
uint32_t RkInt(int32_t v) { return uint32_t(v) << 2 | 2; }

// FORMULA: the cell, 8 cached bytes, flags, tokens.
const std::string kTokInt = std::string("\x1E\x05\x00", 3);                    // the integer 5
const std::string kSpecialText = BiffBody().U16(0).U16(0).U16(0).U16(0xFFFF);  // text in a STRING record
BiffBody TokExp(uint16_t row, uint16_t col) { return std::move(BiffBody().U8(0x01).U16(row).U16(col)); }
std::string CellFormula(uint16_t row, uint16_t col, uint16_t xf, std::string_view cached, uint16_t flags,
                        std::string_view tokens) {
  return BiffRecord(
      0x0006,
      CellHead(row, col, xf).Bytes(cached).U16(flags).U32(0).U16(uint16_t(tokens.size())).Bytes(tokens));
}

// The globals of the cell-run workbooks: three cell formats, a table of `strings` strings and the
// sheet list.
std::string CellGlobals(int strings, int sheets = 1) {
  const std::string xf = BiffRecord(
      0x00E0, BiffBody().U16(0).U16(0).U16(1).U16(0x0B).U16(0).U16(0).U16(0xC000).U32(0).U16(0x3FFF));
  BiffBody sst;
  sst.U32(uint32_t(strings)).U32(uint32_t(strings));
  for (int i = 0; i < strings; ++i) sst.Str8("text " + std::to_string(i));
  std::string g = xf + xf + xf + BiffRecord(0x00FC, sst);
  for (int i = 0; i < sheets; ++i) g += kws::test::BiffBoundSheet("S" + std::to_string(i + 1));
  return g;
}

// `rows` rows of every record of the run, with bodies of varied lengths (so that headers and
// bodies fall across every edge of the stream's runs and windows), a dropped DBCELL and a
// FORMULA among them now and then.
std::string CellRows(int rows, int strings) {
  std::string s;
  for (int r = 0; r < rows; ++r) {
    const auto row = uint16_t(r);
    const auto xf = uint16_t(r % 4);  // XF 3 is none of the file's: the default format
    s += BiffRecord(kROW, BiffBody()
                              .U16(row)
                              .U16(0)
                              .U16(11)
                              .U16(uint16_t(240 + r % 50))
                              .U16(0)
                              .U16(0)
                              .U16(uint16_t((r % 3 == 0 ? 0x80 : 0) | (r % 5 == 0 ? 0x20 : 0) | (r & 7) % 3))
                              .U16(uint16_t(r % 3)));
    s += BiffRecord(kLABELSST, CellHead(row, 0, xf).U32(uint32_t(r % strings)));
    BiffBody number = CellHead(row, 1, xf).F64(r * 1.5);
    if (r % 7 == 3) number.Bytes(std::string(size_t(r % 11), 'p'));  // a longer body reads the same
    s += BiffRecord(kNUMBER, number);
    s += BiffRecord(kRK, CellHead(row, 2, xf).U32(RkInt(-r)));
    BiffBody mulrk = BiffBody().U16(row).U16(3);
    for (int k = 0; k < 1 + r % 3; ++k) mulrk.U16(uint16_t((r + k) % 3)).U32(RkInt(r * 10 + k));
    s += BiffRecord(kMULRK, mulrk.U16(uint16_t(3 + r % 3)));
    s += BiffRecord(kBLANK, CellHead(row, 6, xf));
    s += BiffRecord(kMULBLANK, BiffBody().U16(row).U16(7).U16(1).U16(2).U16(8));
    s += BiffRecord(kBOOLERR, CellHead(row, 9, xf).U8(r % 2 ? 0x07 : uint8_t(r % 4 == 0)).U8(uint8_t(r % 2)));
    s += BiffRecord(kLABEL, CellHead(row, 10, xf).Str8("label " + std::to_string(r)));
    if (r % 32 == 31) s += BiffRecord(0x00D7, BiffBody().U32(0).U16(20));
    // Formulas, which read the records that belong to them: a number, a text in the STRING record
    // that follows, a shared group over three rows with its SHRFMLA, an array with its ARRAY.
    if (r % 50 == 7) s += CellFormula(row, 11, xf, BiffBody().F64(r), 0, kTokInt);
    if (r % 50 == 17)
      s += CellFormula(row, 12, xf, kSpecialText, 0, kTokInt) +
           BiffRecord(0x0207, BiffBody().Str8("text result " + std::to_string(r)));
    if (r % 50 == 27)
      s += CellFormula(row, 13, xf, BiffBody().F64(1), 0x08, TokExp(row, 13)) +
           BiffRecord(0x04BC,
                      BiffBody().U16(row).U16(uint16_t(row + 2)).U8(13).U8(13).U16(0).U16(3).Bytes(kTokInt));
    if (r % 50 == 28 || r % 50 == 29)
      s += CellFormula(row, 13, xf, BiffBody().F64(r), 0x08, TokExp(uint16_t(r - r % 50 + 27), 13));
    if (r % 50 == 37)
      s +=
          CellFormula(row, 14, xf, BiffBody().F64(7), 0, TokExp(row, 14)) +
          BiffRecord(0x0221, BiffBody().U16(row).U16(row).U8(14).U8(15).U16(1).U32(0).U16(3).Bytes(kTokInt)) +
          CellFormula(row, 15, xf, kSpecialText, 0, TokExp(row, 14)) +
          BiffRecord(0x0207, BiffBody().Str8("arr"));
  }
  return s;
}

// Warning 2003 as the loop gives it for the record whose bytes are `record` in `stream`: its
// number counts the records before it but those a FORMULA (of any of its ids) reads with it
// (SHRFMLA, ARRAY, STRING right behind it, or a TABLE and the STRING behind that), its offset is
// where it starts; a sheet's record's names the sheet (none in the globals).
std::string SkippedAt(const std::string& stream, const std::string& record, const char* reason,
                      const char* sheet = "S1") {
  const size_t at = stream.find(record);
  int n = 0;
  bool formula = false;  // the record before was a FORMULA, or a TABLE that one read
  for (size_t p = 0; p < at; p += 4 + uint16_t(uint8_t(stream[p + 2]) | uint8_t(stream[p + 3]) << 8)) {
    const auto id = uint16_t(uint8_t(stream[p]) | uint8_t(stream[p + 1]) << 8);
    const bool follower = formula && (id == 0x04BC || id == 0x0221 || id == 0x0207 || id == 0x0236);
    if (!follower) ++n;
    formula = id == 0x0006 || id == 0x0206 || id == 0x0406 || (follower && id == 0x0236);
  }
  char text[240];
  std::snprintf(text, sizeof text, "W2003: Damaged record skipped: %s%s%s# %d, %.4X Offs: %.8X: %s\n",
                sheet ? "Sheet \"" : "", sheet ? sheet : "", sheet ? "\": " : "", n,
                unsigned(uint8_t(record[0]) | uint8_t(record[1]) << 8), unsigned(at), reason);
  return text;
}

// Every source of the stream and both roads of the cell records give the same load: cells of
// every kind with their formats and row headers, damaged cell records skipped with the same
// warnings (record number and offset), a CONTINUE after a cell record kept raw, the progress,
// an abort.
TEST(RecordLoop_CellRuns, EveryRoadGivesTheTablesReading) {
  constexpr int kStrings = 40;
  // A stream of more than two file windows, and small streams (in the compound file's short
  // stream, or whole in one sector run).
  const std::string many = CellRows(4000, kStrings);
  ASSERT_GT(many.size(), 2 * TXLSStream::kWindowSize);
  const std::string tooShort = BiffRecord(kNUMBER, CellHead(41, 1, 0).U32(7));
  const std::string shortMulRk = BiffRecord(kMULRK, BiffBody().U16(41).U16(4));
  const std::string shortRow = BiffRecord(kROW, BiffBody().U16(41));
  std::string damaged = CellRows(40, kStrings) + tooShort;
  damaged += BiffRecord(kLABELSST, CellHead(41, 2, 1).U32(100000));                        // no such string
  damaged += BiffRecord(kNUMBER, CellHead(41, 3, 1).F64(2)) + BiffRecord(0x003C, "cont");  // kept raw
  const std::string shortFormula = BiffRecord(0x0006, CellHead(41, 5, 0).F64(1));
  const std::string lostFollower = CellFormula(41, 6, 0, BiffBody().F64(1), 0x08, TokExp(40, 6));
  damaged += shortFormula + lostFollower + shortMulRk + shortRow +
             BiffRecord(kNUMBER, CellHead(0xFFFF, 1, 0).F64(1)) + CellRows(20, kStrings);
  // A cell record longer than the record buffer in the middle of a run.
  damaged +=
      BiffRecord(kNUMBER, CellHead(42, 0, 1).F64(4).Bytes(std::string(9000, 'x'))) + CellRows(3, kStrings);
  std::string capped = CellRows(5, kStrings);
  for (int i = 0; i < 250; ++i) capped += BiffRecord(kRK, CellHead(uint16_t(i), 20, 0).U16(1));
  const std::string inGlobals =
      BiffRecord(kNUMBER, CellHead(1, 1, 0).F64(3)) + BiffRecord(kRK, CellHead(1, 2, 0));
  // Text results with line breaks, a FORMULA with the BIFF3 id, a data table's TABLE between its
  // FORMULA and STRING, a record with a bad id, among runs of cells.
  const std::string tokTbl = BiffBody().U8(0x02).U16(50).U16(1);
  const std::string results =
      CellRows(5, kStrings) + CellFormula(50, 1, 1, kSpecialText, 0, kTokInt) +
      BiffRecord(0x0207, BiffBody().Str8("\nEOF\necho")) + CellRows(5, kStrings) +
      BiffRecord(0x0206, CellFormula(51, 1, 1, kSpecialText, 0, kTokInt).substr(4)) +
      BiffRecord(0x0207, BiffBody().Str8("biff3 id")) + CellFormula(52, 1, 1, kSpecialText, 0, tokTbl) +
      BiffRecord(0x0236, BiffBody().U16(52).U16(53).U8(1).U8(1).U16(0).U16(0).U16(1).U16(0).U16(0)) +
      BiffRecord(0x0207, BiffBody().Str8("table")) + BiffRecord(0x8123, "bad") + CellRows(5, kStrings);

  struct Case {
    const char* what;
    std::string stream;
    int32_t abortAt = 1000;
  } cases[] = {
      {"many rows", kws::test::BiffWorkbookStream(CellGlobals(kStrings), {many})},
      {"aborted at 50 %", kws::test::BiffWorkbookStream(CellGlobals(kStrings), {many}), 50},
      {"damaged records", kws::test::BiffWorkbookStream(CellGlobals(kStrings), {damaged})},
      {"warnings beyond the cap", kws::test::BiffWorkbookStream(CellGlobals(kStrings), {capped})},
      {"cells in the globals, two sheets",
       kws::test::BiffWorkbookStream(inGlobals + CellGlobals(kStrings, 2),
                                     {CellRows(30, kStrings), CellRows(9, kStrings)})},
      {"formula results", kws::test::BiffWorkbookStream(CellGlobals(kStrings), {results})},
      // BIFF5: no string table (the LABELSST cells warn), records longer than its buffer.
      {"BIFF5", kws::test::BiffWorkbookStream(
                    kws::test::BiffBoundSheet("S", false),
                    {CellRows(60, kStrings) +
                     BiffRecord(kNUMBER, CellHead(61, 1, 0).F64(5).Bytes(std::string(2100, 'x'))) +
                     CellRows(10, kStrings)},
                    false)},
  };
  std::vector<CellReading> tables;
  for (const Case& c : cases) {
    const CellReading table = ReadCells(c.stream, CellRoad::Table, CellSource::LaidOut, c.abortAt);
    for (const CellSource source : {CellSource::LaidOut, CellSource::Scattered, CellSource::File}) {
      EXPECT_EQ(ReadCells(c.stream, CellRoad::Runs, source, c.abortAt), table)
          << c.what << ", source " << int(source);
      if (source != CellSource::LaidOut) {
        EXPECT_EQ(ReadCells(c.stream, CellRoad::Table, source, c.abortAt), table)
            << c.what << ", source " << int(source);
      }
    }
    tables.push_back(table);
  }

  // And that reading is what the fixtures hold.
  const CellReading& full = tables[0];
  std::string everyPercent;
  for (int p = 0; p <= 100; ++p) everyPercent += std::to_string(p) + " ";
  EXPECT_EQ(full.progress, everyPercent);
  EXPECT_EQ(full.warnings, "");
  for (const char* line :
       {"0 0,0 kind 4 format 1 text 0\n", "0 row 3999: 289 0 1 1\n", "0 3998,0 kind 4 format 3 text 38\n",
        "0 3998,1 kind 5 format 3 5997\n", "0 3998,2 kind 5 format 3 -3998\n",
        "0 3998,5 kind 5 format 2 39982\n", "0 3998,6 kind 1 format 3 \n", "0 3998,8 kind 1 format 3 \n",
        "0 3998,9 kind 2 format 3 FALSE\n", "0 3996,9 kind 2 format 1 TRUE\n", "0 3999,9 kind 3 format 0 2\n",
        "0 3999,10 kind 4 format 0 label 3999\n", "0 57,11 kind 6 format 2 255.30.5.0.\n",
        "0 29,13 kind 6 format 2 255.30.5.0.\n", "0 17,12 kind 7 format 2 255.30.5.0. text result 17\n"})
    EXPECT_NE(full.cells.find(line), std::string::npos) << line;
  // A row a line with 9 cells, 3999 MULRK cells beyond the first of each row in all, 7 formulas
  // every 50 rows.
  EXPECT_EQ(std::count(full.cells.begin(), full.cells.end(), '\n'), 4000 * 10 + 3999 + 80 * 7);

  const CellReading& aborted = tables[1];
  EXPECT_TRUE(aborted.progress.ends_with(" 49 50 ")) << aborted.progress;
  EXPECT_LT(aborted.cells.size(), full.cells.size() * 6 / 10);
  EXPECT_GT(aborted.cells.size(), full.cells.size() * 4 / 10);

  const CellReading& bad = tables[2];
  const std::string& badStream = cases[2].stream;
  EXPECT_EQ(
      bad.warnings,
      SkippedAt(badStream, tooShort, "Record too short: cell B42 is lost") +
          "W2002: Shared string index 100000 (sheet \"S1\", cell C42; # 377, 00FD Offs: 00001A01) out "
          "of range\n" +
          SkippedAt(badStream, shortFormula, "Record too short: cell F42 is lost") +
          "W2024: Content lost: Sheet \"S1\", cell G42: Fixup error in shared formula at C=6,R=41 (G42): "
          "the formula dropped, its cached value kept\n" +
          SkippedAt(badStream, shortMulRk, "Record too short: the cells of row 42 from E42 on are lost") +
          SkippedAt(badStream, shortRow,
                    "Record too short: its row is lost, the record too short to say which"));
  EXPECT_NE(bad.cells.find("0 41,2 kind 4 format 2 \n"), std::string::npos)
      << "the cell stays, its text is lost";
  EXPECT_NE(bad.cells.find("0 65535,1 kind 5 format 1 1\n"), std::string::npos);
  EXPECT_NE(bad.cells.find("0 41,6 kind 5 format 1 1\n"), std::string::npos)
      << "the follower without its SHRFMLA keeps its cached value";
  EXPECT_NE(bad.cells.find("0 42,0 kind 5 format 2 4\n"), std::string::npos);
  EXPECT_NE(bad.kept.find(" 60 "), std::string::npos) << "the CONTINUE after a cell record stays raw";

  EXPECT_EQ(std::count(tables[3].warnings.begin(), tables[3].warnings.end(), '\n'), TXLSWarningCap::kMax);
  const CellReading& results8 = tables[5];
  for (const char* line :
       {"0 50,1 kind 7 format 2 255.30.5.0. \\nEOF\\necho\n", "0 51,1 kind 7 format 2 255.30.5.0. biff3 id\n",
        "0 52,1 kind 7 format 2 255.2.50.0.1.0. table\n", "0 4,10 kind 4 format 1 label 4\n"})
    EXPECT_NE(results8.cells.find(line), std::string::npos) << line << results8.cells;
  EXPECT_EQ(results8.warnings, SkippedAt(cases[5].stream, BiffRecord(0x8123, "bad"), "Bad record in file"));
  EXPECT_NE(results8.kept.find(" 566 "), std::string::npos) << "the TABLE stays raw";
  EXPECT_NE(tables[6].cells.find("0 61,1 kind 5 format 0 5\n"), std::string::npos);
  EXPECT_NE(tables[6].cells.find("0 59,10 kind 4 format 0 label 59\n"), std::string::npos)
      << tables[6].warnings;
  EXPECT_EQ(tables[4].warnings.substr(0, 80),
            SkippedAt(cases[4].stream, inGlobals, "Cell record outside a worksheet", nullptr).substr(0, 80));
}

// A handler set for a cell record after the legacy road's own, before the load or during it, is
// called for every such record that follows; the other cell records keep their road.
TEST(RecordLoop_CellRuns, AHandlerSetLaterTakesEveryRecordOfItsId) {
  const std::string stream = kws::test::BiffWorkbookStream(CellGlobals(10), {CellRows(200, 10)});
  const std::vector<uint8_t> file = Compound(stream);
  Hub hub;
  TBIFF5 biff(hub.M());
  AddRecordHandlers(biff.Handlers(), std::make_shared<TBIFFRecords>(hub.M()));
  int numbers = 0, rks = 0;
  biff.Handlers().Set(kNUMBER, [&](TXLSReadII& r) {
    ++numbers;
    EXPECT_EQ(r.Body().U16(2), 1);
  });
  // The first DBCELL (after row 31) takes RK over.
  biff.Handlers().Set(0x00D7, [&](TXLSReadII& r) {
    r.InsertRecord = false;
    if (r.XLS().Handlers().CellsOf(kRK)) r.XLS().Handlers().Set(kRK, [&](TXLSReadII&) { ++rks; });
  });
  biff.LoadFromStream(std::span<const uint8_t>(file));
  EXPECT_EQ(numbers, 200);
  EXPECT_EQ(rks, 200 - 32);
  TXLSCellMMU& cells = hub.M().Worksheets().Items(0)->Cells();
  EXPECT_EQ(cells.CellType(cells.FindCell(1, 5)), TXLSCellType::xctNone);
  EXPECT_EQ(cells.CellType(cells.FindCell(2, 31)), TXLSCellType::xctFloat);
  EXPECT_EQ(cells.CellType(cells.FindCell(2, 32)), TXLSCellType::xctNone);
  EXPECT_EQ(kws::Utf16ToUtf8(cells.GetString(cells.FindCell(10, 199))), "label 199");
}

// Merged areas that crowd where the seed is left out: 3,000 areas whose keys (rows in 16 bits each,
// then columns, as the handler keys them) hash under the seed 0 to values sharing their top 4
// bits (tests/support/crowdedkeys.h), in MERGEDCELLS records of 1,000 areas each, every area
// given twice. Each is merged once, and under the handler's seed the walks to them all pass a
// few places each (an unordered set of the keys, which this was, puts numbers a file chooses in
// one bucket: the standard library hashes a number to itself).
TEST(RecordLoop_Merged, AreasCrowdedWithoutTheSeedScatter) {
  constexpr size_t kAreas = 3000;
  struct Area {
    uint16_t r1, r2, c1, c2;
  };
  const auto areaOf = [](uint64_t key) {
    return Area{uint16_t(key), uint16_t(key >> 16), uint16_t(key >> 32), uint16_t(key >> 48)};
  };
  // Areas one row high and one to four columns wide, none overlapping another.
  const auto keys = kws::test::KeysCrowdedWithoutSeed<uint64_t>(kAreas, [](uint64_t k) {
    const uint64_t row = k / 50, col = k % 50 * 5;
    return row | row << 16 | col << 32 | (col + k % 4) << 48;
  });
  std::string sheet;
  for (size_t first = 0; first < kAreas; first += 500) {
    BiffBody b = BiffBody().U16(1000);
    for (int twice = 0; twice < 2; ++twice)
      for (size_t i = first; i < first + 500; ++i) {
        const Area a = areaOf(keys[i]);
        b.U16(a.r1).U16(a.r2).U16(a.c1).U16(a.c2);
      }
    sheet += kws::test::BiffRecord(0x00E5, b);
  }
  const std::vector<uint8_t> file = Compound(kws::test::BiffWorkbookStream(CellGlobals(1), {sheet}));
  Hub hub;
  TBIFF5 biff(hub.M());
  const auto records = std::make_shared<TBIFFRecords>(hub.M());
  AddRecordHandlers(biff.Handlers(), records);
  biff.LoadFromStream(std::span<const uint8_t>(file));
  EXPECT_EQ(hub.M().Worksheets().Items(0)->MergedCells().Count(), kAreas);
  EXPECT_LT(xls::detail::THashIndexWalks::Total(detail::TMergedSeenProbe::Areas(*records)),
            uint64_t{4} * kAreas)
      << "areas crowded into one run of places";
}

}  // namespace
}  // namespace xls::biff
