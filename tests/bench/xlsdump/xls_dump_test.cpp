// xls_dump runs over the real fixtures of tests/data (packages written by xlsxwriter, openpyxl,
// LibreOffice and Gnumeric; legacy workbooks written by LibreOffice and Gnumeric) and its lines are
// compared, kind by kind and each kind as a set, with NAME.dump: the same lines made by
// tests/data/make_dump_expected.py from openpyxl's reading of the packages and xlrd's reading of
// the legacy files. The differences that are there by design, and the gaps the model still has,
// are listed below with their reason and applied to both sides before the comparison.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/damagedbooks.h"
#include "tests/support/tempdir.h"
#include "tests/xls/realfiles/realfiles.h"

namespace {

using Lines = std::vector<std::string>;
using Fields = std::vector<std::string>;

struct Dump {
  int exitCode = -1;
  Lines lines;
};

std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command and gives its exit code and the lines of its standard output.
Dump RunCommand(const std::string& cmd) {
  Dump dump;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return dump;
  std::string text;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  const int status = pclose(pipe);
  dump.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    dump.lines.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return dump;
}

// Runs xls_dump on the file; standard error (the warnings) is dropped.
Dump RunDump(const std::filesystem::path& file, const std::string& password) {
  std::string cmd = Quoted(KWS_XLS_DUMP) + ' ' + Quoted(file.string());
  if (!password.empty()) cmd += ' ' + Quoted(password);
  return RunCommand(cmd + " 2>/dev/null");
}

Fields Split(const std::string& line) {
  Fields f;
  for (size_t pos = 0;;) {
    const size_t tab = line.find('\t', pos);
    f.push_back(line.substr(pos, tab - pos));
    if (tab == std::string::npos) return f;
    pos = tab + 1;
  }
}

std::string Join(const Fields& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? "\t" : "") + f[i];
  return s;
}

// Lines grouped by their kind word.
std::map<std::string, std::vector<Fields>> ByKind(const Lines& lines) {
  std::map<std::string, std::vector<Fields>> kinds;
  for (const auto& line : lines) {
    Fields f = Split(line);
    kinds[f[0]].push_back(std::move(f));
  }
  return kinds;
}

// ---- differences by design and gaps of the model

// 'Sheet'! becomes Sheet! where the name is made of ASCII letters and digits only.
std::string DropNeedlessQuotes(std::string text) {
  for (size_t pos = 0; (pos = text.find('\'', pos)) != std::string::npos;) {
    const size_t close = text.find("'!", pos + 1);
    if (close == std::string::npos) break;
    bool plain = close > pos + 1;
    for (size_t i = pos + 1; i < close && plain; ++i)
      plain = std::isalnum(static_cast<unsigned char>(text[i])) != 0;
    if (plain) {
      text.erase(close, 1);
      text.erase(pos, 1);
      pos = close - 1;
    } else {
      pos = close + 2;
    }
  }
  return text;
}

// A reference as the dump writes it: no dollar signs, no apostrophes.
std::string Unquoted(std::string text) {
  std::erase_if(text, [](char c) { return c == '$' || c == '\''; });
  return text;
}

enum class Side { expected, actual };

struct Difference {
  const char* kind;     // the kind of line it touches
  const char* fixture;  // the fixtures it touches: a name prefix, or "" for all of the road
  const char* reason;
  // Changes one line of either side; false drops the line.
  bool (*apply)(Side side, Fields& f);
};

const Difference kPackageDifferences[] = {
    {"name", "",
     "the model writes a definition back from its compiled tokens, so a sheet name is quoted only "
     "where it must be; openpyxl keeps the text as written ('Objects'!A1)",
     [](Side side, Fields& f) {
       if (side == Side::expected && f.size() > 3) f[3] = DropNeedlessQuotes(f[3]);
       return true;
     }},
    {"comment", "",
     "openpyxl reads an empty author as the text \"None\" (str of Python's None); the model keeps it empty",
     [](Side side, Fields& f) {
       if (side == Side::expected && f.size() > 3 && f[3] == "None") f[3].clear();
       return true;
     }},
    {"comment", "",
     "openpyxl reads neither the anchor nor the fill colour of a note's shape (LibreOffice's reading of "
     "them is compared by the comment tests of the real files)",
     [](Side side, Fields& f) {
       if (side == Side::actual && f.size() > 5) f.resize(5);
       return true;
     }},
    {"pivotcachefield", "",
     "openpyxl names no default function of a field (the model's Sum or Count comes from the shared "
     "items' kinds, tested with the pivot unit)",
     [](Side, Fields& f) {
       if (f.size() > 4) f[4].clear();
       return true;
     }},
    {"pivotcache", "openpyxl-pivot",
     "two caches under one id: openpyxl links the tables to the last one listed, the model to the "
     "first (Find takes the first), so the count of tables using each is left out",
     [](Side, Fields& f) {
       if (f.size() > 7) f[7].clear();
       return true;
     }},
    {"chart", "",
     "the dump writes a reference without dollar signs and quotes (Data!B1); openpyxl keeps the "
     "title's formula as written ('Data'!$D$1)",
     [](Side side, Fields& f) {
       if (side == Side::expected && f.size() > 5 && f[5].find('!') != std::string::npos)
         f[5] = Unquoted(f[5]);
       return true;
     }},
    {"series", "",
     "the dump writes references without dollar signs and quotes; openpyxl keeps them as written",
     [](Side side, Fields& f) {
       for (size_t i = 6; side == Side::expected && i < f.size(); ++i) f[i] = Unquoted(f[i]);
       return true;
     }},
    {"series", "",
     "openpyxl renumbers the order of the first chart group's series from 0 when it reads a chart "
     "(sorted by order); the model keeps the order as read, so order is left out",
     [](Side, Fields& f) {
       if (f.size() > 5) f[5].clear();
       return true;
     }},
};

const Difference kLegacyDifferences[] = {
    {"cell", "",
     "xlrd gives a formula cell the type of its cached result; the model types it as a formula (f)",
     nullptr},  // applied in CompareKind: f takes the type xlrd gives the same cell
    {"name", "",
     "xlrd prints an error constant of a definition in double quotes (\"#REF!\"); formula text "
     "writes it bare (#REF!)",
     [](Side side, Fields& f) {
       if (side == Side::expected && f.size() > 3 && f[3].size() > 3 && f[3].starts_with("\"#") &&
           f[3].ends_with('"') && f[3].find('"', 1) == f[3].size() - 1)
         f[3] = f[3].substr(1, f[3].size() - 2);
       return true;
     }},
};

struct Road {
  const char* area;
  const char* ext;
  std::vector<std::string> kinds;  // the kinds the oracle reads
  std::span<const Difference> differences;
};

const Road kPackageRoad{"xlsx",
                        ".xlsx",
                        {"book",       "sheet",          "name",     "docprops",   "docpropsapp",
                         "merged",     "hyperlink",      "comment",  "validation", "condformat",
                         "autofilter", "table",          "scenario", "pivotcache", "pivotcachefield",
                         "pivottable", "pivotdatafield", "chart",    "series",     "sheetview"},
                        kPackageDifferences};
const Road kLegacyRoad{"xls", ".xls", {"book", "sheet", "name", "cell"}, kLegacyDifferences};

struct Fixture {
  const Road* road;
  const char* name;
};

const Fixture kFixtures[] = {
    {&kPackageRoad, "xlsxwriter-cells"},
    {&kPackageRoad, "xlsxwriter-inline"},
    {&kPackageRoad, "xlsxwriter-stored"},
    {&kPackageRoad, "xlsxwriter-objects"},
    {&kPackageRoad, "openpyxl-cells"},
    {&kPackageRoad, "openpyxl-isodates"},
    {&kPackageRoad, "openpyxl-objects"},
    {&kPackageRoad, "shared-formulas"},
    {&kPackageRoad, "libreoffice-cells"},
    {&kPackageRoad, "libreoffice-objects"},
    {&kPackageRoad, "gnumeric-cells"},
    {&kPackageRoad, "gnumeric-objects"},
    {&kPackageRoad, "openpyxl-members"},
    {&kPackageRoad, "libreoffice-scenarios"},
    {&kPackageRoad, "libreoffice-pivot-fields"},
    {&kPackageRoad, "libreoffice-pivot-shared"},
    {&kPackageRoad, "libreoffice-pivot-dategroup"},
    {&kPackageRoad, "openpyxl-pivot-resaved"},
    {&kPackageRoad, "xlsxwriter-charts"},
    {&kPackageRoad, "openpyxl-charts"},
    {&kPackageRoad, "libreoffice-charts2"},
    {&kPackageRoad, "libreoffice-uno-charts"},
    // The LibreOffice and Gnumeric conversions of xlsxwriter-charts without the charts openpyxl 3.0
    // cannot read (XlsDumpCharts below loads the whole files).
    {&kPackageRoad, "libreoffice-charts-readable"},
    {&kPackageRoad, "gnumeric-charts-readable"},
    // Sheet views, sheet formats and application properties (xlsx/make_view_fixtures.py).
    {&kPackageRoad, "xlsxwriter-views"},
    {&kPackageRoad, "openpyxl-views"},
    {&kPackageRoad, "libreoffice-views"},
    {&kLegacyRoad, "libreoffice-biff8"},
    {&kLegacyRoad, "libreoffice-velvet"},
    {&kLegacyRoad, "libreoffice-password"},
    {&kLegacyRoad, "gnumeric-biff8"},
    {&kLegacyRoad, "gnumeric-biff7"},
    {&kLegacyRoad, "gnumeric-biff7-cp936"},
};

// The fixture's file name in test output.
void PrintTo(const Fixture& fx, std::ostream* os) { *os << fx.name << fx.road->ext; }

Lines Apply(const Fixture& fx, const std::string& kind, Side side, std::vector<Fields> lines) {
  Lines out;
  for (Fields& f : lines) {
    bool keep = true;
    for (const Difference& d : fx.road->differences)
      if (kind == d.kind && d.apply && std::string_view(fx.name).starts_with(d.fixture))
        keep = keep && d.apply(side, f);
    if (keep) out.push_back(Join(f));
  }
  return out;
}

class XlsDump : public testing::TestWithParam<Fixture> {};

TEST_P(XlsDump, Kinds_MatchOtherReaders) {
  const Fixture& fx = GetParam();
  const auto dir = kws::test::RealFilesDir(fx.road->area);
  const auto expectedLines = kws::test::ReadLines(dir / (std::string(fx.name) + ".dump"));
  ASSERT_FALSE(expectedLines.empty()) << fx.name << ".dump";
  const Dump dump = RunDump(dir / (std::string(fx.name) + fx.road->ext),
                            kws::test::ReadFirstLine(dir / (std::string(fx.name) + ".password")));
  ASSERT_EQ(dump.exitCode, 0) << fx.name;
  auto expected = ByKind(expectedLines);
  auto actual = ByKind(dump.lines);

  // A formula cell takes the type xlrd gives the same cell (see kLegacyDifferences).
  if (fx.road == &kLegacyRoad) {
    std::map<std::string, std::string> typeOf;
    for (const Fields& f : expected["cell"]) typeOf[f[1] + '\t' + f[2]] = f[3];
    for (Fields& f : actual["cell"]) {
      if (f.size() < 4 || f[3] != "f") continue;
      if (auto it = typeOf.find(f[1] + '\t' + f[2]); it != typeOf.end()) f[3] = it->second;
    }
  }

  for (const std::string& kind : fx.road->kinds) {
    const Lines want = Apply(fx, kind, Side::expected, expected[kind]);
    const Lines got = Apply(fx, kind, Side::actual, actual[kind]);
    EXPECT_EQ(kws::test::DiffLineSets(want, got), "") << fx.name << ": kind " << kind;
  }
}

std::string FixtureName(const testing::TestParamInfo<Fixture>& info) {
  std::string name = std::string(info.param.road->area) + '_' + info.param.name;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, XlsDump, testing::ValuesIn(kFixtures), FixtureName);

// The comment lines carry the anchor and fill colour of each note's shape: the corner cells are
// those LibreOffice places the shape's corners in, and the colour is the fill it reads
// (tests/data/xlsx/comment-shapes.*, written by xlsxwriter, read by LibreOffice through python3-uno).
TEST(XlsDumpComments, AnchorAndColour_MatchLibreOffice) {
  const auto dir = kws::test::RealFilesDir("xlsx");
  Lines want;
  for (const std::string& line : kws::test::ReadLines(dir / "comment-shapes.lo")) {
    const Fields f = Split(line);
    if (f[0] == "commentshape") want.push_back(Join({f[1], f[2], f[3], f[4], f[5], f[6], f[7]}));
  }
  ASSERT_EQ(want.size(), 6u);
  const Dump dump = RunDump(dir / "comment-shapes.xlsx", "");
  ASSERT_EQ(dump.exitCode, 0);
  Lines got;
  auto kinds = ByKind(dump.lines);
  for (const Fields& f : kinds["comment"]) {
    ASSERT_EQ(f.size(), 7u);
    const Fields a = [&] {
      Fields parts;
      std::stringstream in(f[5]);
      for (std::string p; std::getline(in, p, ',');) parts.push_back(p);
      return parts;
    }();
    ASSERT_EQ(a.size(), 8u) << f[5];
    got.push_back(Join({f[1], f[2], a[0], a[2], a[4], a[6], f[6]}));
  }
  EXPECT_EQ(kws::test::DiffLineSets(want, got), "");
}

// The order and form of the output: workbook lines first (book, sheets, names), then sheet by
// sheet in sheet order, each sheet's kinds in the order of the format's table; a file that cannot
// be read exits 1 with nothing on standard output.
TEST(XlsDumpForm, Lines_InModelOrder) {
  const std::vector<std::string> order = {
      "book",       "sheet",      "name",      "docprops",   "docpropsapp", "connection", "cell",
      "formula",    "merged",     "hyperlink", "comment",    "col",         "row",        "validation",
      "condformat", "autofilter", "table",     "querytable", "scenario",    "cellfmt",    "pane",
      "print",      "headfoot",   "pagebreak", "protection", "fmt",         "drawing",    "shape",
      "picture",    "chart",      "series",    "axis",       "sheetview"};
  const size_t workbookKinds = 6;  // book to connection
  for (const char* file : {"openpyxl-objects.xlsx", "xlsxwriter-cells.xlsx", "openpyxl-members.xlsx",
                           "libreoffice-scenarios.xlsx", "xlsxwriter-views.xlsx"}) {
    const Dump dump = RunDump(kws::test::RealFilesDir("xlsx") / file, "");
    ASSERT_EQ(dump.exitCode, 0) << file;
    std::vector<std::string> sheets;
    std::pair<size_t, size_t> last{0, 0};  // (sheet position + 1 or 0 for the workbook, kind rank)
    for (const auto& line : dump.lines) {
      const Fields f = Split(line);
      const auto kind = std::find(order.begin(), order.end(), f[0]);
      ASSERT_NE(kind, order.end()) << line;
      const size_t rank = size_t(kind - order.begin());
      if (f[0] == "sheet") sheets.push_back(f[2]);
      size_t sheet = 0;
      if (rank >= workbookKinds) {
        const auto it = std::find(sheets.begin(), sheets.end(), f[1]);
        ASSERT_NE(it, sheets.end()) << line;
        sheet = size_t(it - sheets.begin()) + 1;
      }
      const std::pair<size_t, size_t> here{sheet, rank};
      EXPECT_LE(last, here) << file << ": out of order: " << line;
      last = here;
    }
    EXPECT_EQ(Split(dump.lines.at(0))[0], "book") << file;
  }
  const Dump bad = RunDump(kws::test::RealFilesDir("xlsx") / "make_fixtures.py", "");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.lines.empty());
}

// A workbook damaged in one place loads with exit code 0 and names what was lost on standard
// error as a `lost` line (its part, or the legacy record, and what); a whole workbook has none.
// xls_cells, which prints the cells read, tells the losses alike.
TEST(XlsDumpLost, DamagedWorkbooks_NameWhatWasLost) {
  kws::test::TempDir dir;
  std::vector<kws::test::DamagedWorkbook> cases = kws::test::DamagedWorkbooks();
  for (const kws::test::DamagedWorkbook& c : kws::test::DamagedWorkbooksOfWholeLoads()) cases.push_back(c);
  cases.push_back({"good.xlsx", kws::test::GoodWorkbook(), "", false});
  for (const kws::test::DamagedWorkbook& c : cases)
    for (const char* tool : {KWS_XLS_DUMP, KWS_XLS_CELLS}) {
      const auto file = dir.Write(c.name, c.bytes);
      const Dump err = RunCommand(Quoted(tool) + ' ' + Quoted(file.string()) + " 2>&1 >/dev/null");
      EXPECT_EQ(err.exitCode, 0) << c.name << " " << tool;
      std::vector<std::string> lost;
      for (const std::string& line : err.lines)
        if (line.starts_with("lost\t")) lost.push_back(line);
      if (c.lost.empty()) {
        EXPECT_EQ(lost, std::vector<std::string>()) << c.name << " " << tool;
        continue;
      }
      ASSERT_FALSE(lost.empty()) << c.name << " " << tool;
      // In the order the engine told them (the window and search_tree name the widest first).
      EXPECT_TRUE(std::any_of(lost.begin(), lost.end(),
                              [&](const std::string& l) { return l.find(c.lost) != std::string::npos; }))
          << c.name << ": " << lost[0];
    }
  // A sheet whose entry fails only its CRC-32 was read whole: a warning, no `lost` line.
  const kws::test::DamagedWorkbook crc = kws::test::CrcOnlyWorkbook();
  const auto file = dir.Write(crc.name, crc.bytes);
  const Dump err = RunCommand(Quoted(KWS_XLS_DUMP) + ' ' + Quoted(file.string()) + " 2>&1 >/dev/null");
  EXPECT_EQ(err.lines, std::vector<std::string>{"warning\tW2026: " + crc.lost}) << crc.name;
}

// An encrypted package opened with its password prints exactly the lines of the plain package it
// was made from (tests/data/xlsx/make_fixtures.py); without the password, or with one whose letter
// case differs, xls_dump fails with the message on standard error and nothing on standard output.
TEST(XlsDumpEncrypted, Lines_EqualThePlainPackage) {
  struct Case {
    const char* file;
    const char* plain;
    const char* password;  // "" when the default password opens the file
  };
  const Case cases[] = {
      {"encrypted-agile-sha512", "libreoffice-cells", "Pass w\xc3\xb6rd 1"},
      {"encrypted-agile-sha1", "openpyxl-cells", "Sesame"},
      {"encrypted-standard32", "xlsxwriter-cells", "Standard pw"},
      {"encrypted-standard42", "openpyxl-cells", "Standard pw"},
      {"encrypted-standard-aes256", "libreoffice-cells", "Long key"},
      {"encrypted-velvet", "xlsxwriter-cells", ""},
  };
  const auto dir = kws::test::RealFilesDir("xlsx");
  for (const Case& c : cases) {
    const Dump plain = RunDump(dir / (std::string(c.plain) + ".xlsx"), "");
    ASSERT_EQ(plain.exitCode, 0) << c.plain;
    const Dump opened = RunDump(dir / (std::string(c.file) + ".xlsx"), c.password);
    EXPECT_EQ(opened.exitCode, 0) << c.file;
    EXPECT_EQ(opened.lines, plain.lines) << c.file;
    if (*c.password == 0) continue;
    for (const char* wrong : {"", "SESAME-not-it"}) {
      std::string password = wrong;
      if (!password.empty()) {
        password = c.password;
        for (char& ch : password)
          ch = std::isupper((unsigned char)ch) ? char(std::tolower((unsigned char)ch))
                                               : char(std::toupper((unsigned char)ch));
      }
      const Dump refused = RunDump(dir / (std::string(c.file) + ".xlsx"), password);
      EXPECT_EQ(refused.exitCode, 1) << c.file << " with \"" << password << '"';
      EXPECT_TRUE(refused.lines.empty()) << c.file;
    }
  }
}

// ---- legacy names and formulas against the peers' readings (tests/data/formula/*.peers, made by
// its make_fixtures.py): "lo" lines are LibreOffice's own reading (through .xlsx and openpyxl),
// "xlrd" lines xlrd 1.2's name_obj_list. Normalisations, applied to xls_dump's side:
//  - the peers quote each sheet of a sheet range ('My Sheet':Third!A1); the model quotes the
//    prefix whole ('My Sheet:Third'!A1);
//  - LibreOffice names another book by its number ([1]Data!A1); the model prints its path;
//  - xlrd prints an error constant in double quotes.
// LibreOffice's reading of the Gnumeric BIFF7 file loses the add-in function and the sheet-scope
// name (it prints "(,B1,1)" and "#NAME?"), so that file's formulas are held against the peers'
// reading of the BIFF8 file ssconvert wrote from the same source.

bool PlainSheetName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string PeerForm(std::string text, const std::vector<Fields>& links) {
  for (size_t pos = 0; (pos = text.find('\'', pos)) != std::string::npos;) {
    size_t close = pos + 1;
    while ((close = text.find('\'', close)) != std::string::npos && close + 1 < text.size() &&
           text[close + 1] == '\'')
      close += 2;
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != '!') break;
    std::string inner = text.substr(pos + 1, close - pos - 1), out;
    auto sheetText = [](const std::string& n) { return PlainSheetName(n) ? n : "'" + n + "'"; };
    if (const size_t open = inner.find('['), end = inner.find(']');
        open != std::string::npos && end != std::string::npos) {
      const std::string file = inner.substr(open + 1, end - open - 1);
      for (const Fields& l : links)
        if (l.size() > 3 && l[3].size() >= file.size() && l[3].ends_with(file)) out = "[" + l[2] + "]";
      out += inner.substr(end + 1) + "!";
    } else if (const size_t colon = inner.find(':'); colon != std::string::npos) {
      out = sheetText(inner.substr(0, colon)) + ":" + sheetText(inner.substr(colon + 1)) + "!";
    } else {
      out = text.substr(pos, close - pos + 2);
    }
    text.replace(pos, close - pos + 2, out);
    pos += out.size();
  }
  return text;
}

TEST(XlsDumpLegacyNames, FormulasAndNames_EqualPeerReadings) {
  const struct {
    const char* file;
    const char* formulasOf;  // the .peers file whose LibreOffice formulas this file is held against
  } cases[] = {{"libreoffice-biff8-names", "libreoffice-biff8-names"},
               {"gnumeric-names-biff8", "gnumeric-names-biff8"},
               {"gnumeric-names-biff7", "gnumeric-names-biff8"}};
  const auto dir = kws::test::RealFilesDir("formula");
  for (const auto& c : cases) {
    const Dump dump = RunDump(dir / (std::string(c.file) + ".xls"), "");
    ASSERT_EQ(dump.exitCode, 0) << c.file;
    auto peers = ByKind(kws::test::ReadLines(dir / (std::string(c.file) + ".peers")));
    auto formulaPeers = ByKind(kws::test::ReadLines(dir / (std::string(c.formulasOf) + ".peers")));
    auto ours = ByKind(dump.lines);
    std::vector<Fields> links;
    for (const Fields& f : formulaPeers["lo"])
      if (f.size() > 1 && f[1] == "link") links.push_back(f);
    Lines wantFormulas, gotFormulas, wantXlrd, gotXlrd, wantLoNames, gotLoNames;
    for (const Fields& f : formulaPeers["lo"]) {
      if (f[1] == "formula") wantFormulas.push_back(Join(Fields(f.begin() + 2, f.end())));
      if (f[1] == "name" && f[3].find("Excel_BuiltIn") == std::string::npos && f.size() > 3)
        wantLoNames.push_back(f[3] + '\t' + f[4]);
    }
    for (const Fields& f : peers["xlrd"]) {
      std::string def = f[4];
      if (def.size() > 2 && def.starts_with("\"#") && def.ends_with('"')) def = def.substr(1, def.size() - 2);
      wantXlrd.push_back(f[2] + '\t' + f[3] + '\t' + def);
    }
    for (const Fields& f : ours["formula"])
      gotFormulas.push_back(f[1] + '\t' + f[2] + '\t' + PeerForm(f[3], links));
    for (const Fields& f : ours["name"]) {
      gotXlrd.push_back(f[1] + '\t' + f[2] + '\t' + f[3]);
      if (!f[2].starts_with("_xlnm.")) gotLoNames.push_back(f[2] + '\t' + PeerForm(f[3], links));
    }
    EXPECT_EQ(kws::test::DiffLineSets(wantFormulas, gotFormulas), "") << c.file << ": formulas";
    EXPECT_EQ(kws::test::DiffLineSets(wantXlrd, gotXlrd), "") << c.file << ": names (xlrd)";
    EXPECT_EQ(kws::test::DiffLineSets(wantLoNames, gotLoNames), "") << c.file << ": names (LibreOffice)";
    EXPECT_FALSE(wantFormulas.empty() || wantXlrd.empty()) << c.file;
  }
}

// ---- references that move with their cell, array constants of BIFF5 and built-in names, against
// the peers' readings (tests/data/formula, made by make_moved_refs.py). Normalisations, applied to
// the peers' side unless said:
//  - LibreOffice writes a cell of a sheet range as an area of one cell (Other:'My Sheet'!B2:B2),
//    and quotes the names of a sheet range apart where the model quotes the range whole;
//  - the model quotes a sheet range whole and names another book by its path (PeerForm, on ours);
//  - xlrd prints an error constant in double quotes;
//  - LibreOffice's package of the shared formulas keeps no name of the other book (its link
//    target reads "1"): the model's [other.xlsx] is the peers' [1] (on ours);
//  - xlrd marks the names of macros and forms (Auto_Open, Data_Form) built-in with the prefix
//    "_xlnm."; the model keeps them by their text, as the package format does, which reserves the
//    prefix for the eight names the model has kinds for;
//  - LibreOffice closes the open parentheses of a defined name's text that is no formula ("(1"
//    reads "(1)"); the model keeps the text as written and compiles nothing (on ours).
TEST(XlsDumpMovedReferences, FormulasRulesAndNames_EqualPeerReadings) {
  const std::regex oneCellArea(R"(!([$]?[A-Z]+[$]?[0-9]+):\1\b)");
  const auto dir = kws::test::RealFilesDir("formula");
  for (const char* file : {"shared-3d-external.xlsx", "libreoffice-rules-3d.xls", "gnumeric-biff7-arrays.xls",
                           "gnumeric-builtin-names.xls", "libreoffice-builtin-names.xls",
                           "openpyxl-broken-names.xlsx", "libreoffice-sheet-ranges.xlsx"}) {
    SCOPED_TRACE(file);
    const Dump dump = RunDump(dir / file, "");
    ASSERT_EQ(dump.exitCode, 0);
    const std::string stem = std::filesystem::path(file).stem().string();
    auto peers = ByKind(kws::test::ReadLines(dir / (stem + ".peers")));
    auto ours = ByKind(dump.lines);
    std::vector<Fields> links;
    for (const Fields& f : peers["lo"])
      if (f.size() > 1 && f[1] == "link") links.push_back(f);
    Lines want, got;
    for (const Fields& f : peers["lo"]) {
      if (f[1] == "formula" || f[1] == "validation" || f[1] == "condformat")
        want.push_back(f[1] + '\t' +
                       std::regex_replace(Join(Fields(f.begin() + 2, f.end())), oneCellArea, "!$1"));
    }
    const std::set<std::string> macrosAndForms = {"_xlnm.Auto_Open",     "_xlnm.Auto_Close",
                                                  "_xlnm.Auto_Activate", "_xlnm.Auto_Deactivate",
                                                  "_xlnm.Recorder",      "_xlnm.Data_Form"};
    for (const Fields& f : peers["xlrd"]) {
      std::string def = f[4];
      if (def.size() > 2 && def.starts_with("\"#") && def.ends_with('"')) def = def.substr(1, def.size() - 2);
      want.push_back("name\t" + f[2] + '\t' + (macrosAndForms.contains(f[3]) ? f[3].substr(6) : f[3]) + '\t' +
                     def);
    }
    const std::regex bookName(R"(\[other\.xlsx\])");
    for (const Fields& f : ours["formula"])
      got.push_back("formula\t" + f[1] + '\t' + f[2] + '\t' +
                    std::regex_replace(PeerForm(f[3], links), bookName, "[1]"));
    // validation and condformat: sheet, areas, type, formula1 (the peers print no operator here).
    for (const char* kind : {"validation", "condformat"})
      for (const Fields& f : ours[kind])
        got.push_back(std::string(kind) + '\t' + f[1] + '\t' + f[2] + '\t' + f[3] + '\t' + f[5]);
    // Names against xlrd where it read the file, else against LibreOffice.
    const bool byXlrd = !peers["xlrd"].empty();
    if (!byXlrd)
      for (const Fields& f : peers["lo"])
        if (f[1] == "name") want.push_back("name\t" + f[2] + '\t' + f[3] + '\t' + f[4]);
    for (const Fields& f : ours["name"]) {
      std::string def = byXlrd ? f[3] : PeerForm(f[3], links);
      if (!byXlrd)
        def += std::string(
            size_t(std::max<std::ptrdiff_t>(0, std::ranges::count(def, '(') - std::ranges::count(def, ')'))),
            ')');
      got.push_back("name\t" + f[1] + '\t' + f[2] + '\t' + def);
    }
    EXPECT_EQ(kws::test::DiffLineSets(want, got), "");
    EXPECT_FALSE(want.empty());
  }
}

}  // namespace

// Cell formats and sheet settings as openpyxl reads them (tests/data/editing: xlsxwriter, openpyxl
// and LibreOffice's round trip of the xlsxwriter file, written with the expected lines by
// make_fixtures.py): cell formats, sized or hidden columns and rows, print settings, panes, header and
// footer, page breaks and the protection verifier ("secret" gives DAA7). The protection line is compared up
// to the verifier: openpyxl does not list the protected actions the same way. A "*" field (a colour openpyxl
// gives as an index or with a tint) matches anything; the general number format may be named or empty; print
// lines count for the sheets whose page setup openpyxl reads.
TEST(XlsDumpSettings, SheetSettings_MatchOpenpyxl) {
  for (const char* name : {"xlsxwriter-settings", "openpyxl-settings", "libreoffice-settings"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path dir = kws::test::RealFilesDir("editing");
    const Dump dump = RunDump(dir / (std::string(name) + ".xlsx"), "");
    ASSERT_EQ(dump.exitCode, 0);
    std::ifstream in(dir / (std::string(name) + ".expect"));
    ASSERT_TRUE(in);
    std::vector<std::string> want, got;
    std::map<std::string, Fields> wantFormats;  // by sheet and cell
    std::set<std::string> printSheets;
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      want.push_back(line);
      const Fields f = Split(line);
      if (f[0] == "cellfmt") wantFormats[f[1] + "!" + f[2]] = f;
      if (f[0] == "print") printSheets.insert(f[1]);
    }
    const std::set<std::string> kinds{"cellfmt", "col",      "row",       "print",
                                      "pane",    "headfoot", "pagebreak", "protection"};
    for (const std::string& line : dump.lines) {
      Fields f = Split(line);
      if (!kinds.count(f[0]) || (f[0] == "print" && !printSheets.count(f[1]))) continue;
      if (f[0] == "protection") f.resize(3);
      if (f[0] == "cellfmt") {
        if (f.size() > 11 && f[11] == "General") f[11].clear();
        if (const auto it = wantFormats.find(f[1] + "!" + f[2]); it != wantFormats.end())
          for (size_t i = 0; i < f.size() && i < it->second.size(); ++i)
            if (it->second[i] == "*") f[i] = "*";
      }
      std::string joined;
      for (size_t i = 0; i < f.size(); ++i) joined += (i ? "\t" : "") + f[i];
      got.push_back(joined);
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
}

// ---- legacy sheet records (tests/data/xls-sheets, made by its make_fixtures.py from one openpyxl
// source): merged, col, row, hyperlink and pane lines equal xlrd 1.2's reading (formatting_info)
// of each file; header and footer, margins, page breaks and protection equal openpyxl's reading
// of the source. The Gnumeric BIFF7 file, which xlrd refuses with formatting_info, is held against
// xlrd's reading of the BIFF8 file ssconvert wrote from the same source (BIFF7 has no HLINK).
// Differences by design, applied to xls_dump's side:
//  - xlrd drops the up-level count of a file link: our "..\" prefixes are removed;
//  - the hyperlink object classifies "\\server\share" as a network path and stores it as
//    "file:///\\server\share"; xlrd calls it a local file with the plain path.
// Differences of the writers: LibreOffice writes no PANE in a headless conversion; ssconvert
// writes no PASSWORD for a protected sheet, writes the enhanced-protection bits of FEATHDR in the
// package format's sense (set: protected; the record's bits allow an action), and writes the row
// break into VERTICALPAGEBREAKS and the column break into HORIZONTALPAGEBREAKS. LibreOffice reads
// its file as xls_dump does; its page breaks and protected actions are not compared.
namespace {

Fields XlrdForm(Fields f) {
  if (f[0] != "hyperlink" || f.size() < 5) return f;
  if (f[3] == "file")
    while (f[4].starts_with("..\\\\")) f[4].erase(0, 4);
  if (f[3] == "unc" && f[4].starts_with("file:///")) {
    f[3] = "file";
    f[4].erase(0, 8);
  }
  return f;
}

TEST(XlsDumpLegacySheets, SheetKinds_EqualXlrdAndOpenpyxl) {
  const auto dir = kws::test::RealFilesDir("xls-sheets");
  auto source = ByKind(kws::test::ReadLines(dir / "sheets-source.openpyxl"));
  const struct {
    const char* file;
    const char* xlrd;  // the .xlrd file this file is held against
    bool gnumeric;
  } cases[] = {{"sheets-libreoffice", "sheets-libreoffice", false},
               {"sheets-gnumeric-biff8", "sheets-gnumeric-biff8", true},
               {"sheets-gnumeric-biff7", "sheets-gnumeric-biff8", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Dump dump = RunDump(dir / (std::string(c.file) + ".xls"), "");
    ASSERT_EQ(dump.exitCode, 0);
    auto ours = ByKind(dump.lines);
    auto xlrd = ByKind(kws::test::ReadLines(dir / (std::string(c.xlrd) + ".xlrd")));
    const bool biff7 = std::string_view(c.file).ends_with("biff7");
    for (const char* kind : {"merged", "col", "row", "hyperlink", "pane"}) {
      if (biff7 && std::string_view(kind) == "hyperlink") continue;
      Lines want, got;
      for (const Fields& f : xlrd[kind]) want.push_back(Join(f));
      for (const Fields& f : ours[kind]) got.push_back(Join(XlrdForm(f)));
      // LibreOffice's headless conversion writes no PANE: its file has no pane line to compare.
      if (c.gnumeric || std::string_view(kind) != "pane") {
        EXPECT_FALSE(want.empty()) << kind;
      }
      EXPECT_EQ(kws::test::DiffLineSets(want, got), "") << "kind " << kind;
    }

    Lines want, got;
    for (const Fields& f : source["headfoot"]) want.push_back(Join(f));
    for (const Fields& f : source["margins"]) want.push_back(Join(f));
    for (const Fields& f : ours["headfoot"]) got.push_back(Join({f[0], f[1], f[2], f[3]}));
    for (const Fields& f : ours["print"]) got.push_back(Join({"margins", f[1], f[7], f[8], f[9], f[10]}));
    for (const Fields& f : source["protection"])
      want.push_back(Join({f[0], f[1], c.gnumeric ? "" : f[2], c.gnumeric ? "" : f[3]}));
    for (const Fields& f : ours["protection"])
      got.push_back(Join({f[0], f[1], f[2], c.gnumeric ? "" : f[3]}));
    if (!c.gnumeric) {
      for (const Fields& f : source["pagebreak"]) want.push_back(Join(f));
      for (const Fields& f : ours["pagebreak"]) got.push_back(Join({f[0], f[1], f[2], f[3]}));
    }
    EXPECT_EQ(kws::test::DiffLineSets(want, got), "") << "settings";

    // Validations, conditional formats and the autofilter against openpyxl's reading of the
    // source. LibreOffice writes a second formula "0" for a rule that takes one (a list, a custom
    // formula) and no group of more than three conditional formats; ssconvert writes the ranges
    // of a rule in another order (areas are compared as sets).
    const auto areaSet = [](std::string areas) {
      std::vector<std::string> parts;
      for (size_t pos = 0; pos <= areas.size();) {
        const size_t blank = std::min(areas.find(' ', pos), areas.size());
        parts.push_back(areas.substr(pos, blank - pos));
        pos = blank + 1;
      }
      std::sort(parts.begin(), parts.end());
      std::string out;
      for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
      return out;
    };
    Lines wantRules, gotRules;
    for (const char* kind : {"validation", "condformat", "autofilter"}) {
      for (Fields f : source[kind]) {
        if (!c.gnumeric && f[0] == "condformat" && f[2] == "G10:G20") continue;
        f[2] = areaSet(f[2]);
        wantRules.push_back(Join(f));
      }
      for (Fields f : ours[kind]) {
        f[2] = areaSet(f[2]);
        if (!c.gnumeric && f[0] == "validation" && (f[3] == "list" || f[3] == "custom") && f[6] == "0")
          f[6].clear();
        gotRules.push_back(Join(f));
      }
    }
    EXPECT_EQ(kws::test::DiffLineSets(wantRules, gotRules), "") << "rules";
  }
}

// Legacy form controls (tests/data/xls-drawing/lo-drawing.xls): the `biffcontrol` lines against
// LibreOffice's reading of the same file through python3-uno (lo-drawing.lo-controls, written by
// lo_controls.py: kind, anchor, label, bound cell, list source range, state; no macro is
// attached, so that field is left out). The fixture's combo box is written by LibreOffice's export
// as a list box (object type 18, "Combo Box 1" only by name): the file holds a list box, and
// LibreOffice reads it back as one.
TEST(XlsDumpLegacyControls, Controls_MatchLibreOffice) {
  const auto dir = kws::test::RealFilesDir("xls-drawing");
  const Dump dump = RunDump(dir / "lo-drawing.xls", "");
  ASSERT_EQ(dump.exitCode, 0);
  Lines got;
  auto ours = ByKind(dump.lines);
  for (const Fields& f : ours["biffcontrol"]) {
    EXPECT_EQ(f.back(), "") << "no macro in the file";
    got.push_back(Join(Fields(f.begin(), f.end() - 1)));
  }
  // The combo box as the file holds it: a list box shape (object type 18) with the combo's name.
  bool combo = false;
  for (const Fields& f : ours["biffshape"])
    if (f.size() > 8 && f[8] == "Combo Box 1") combo = f[5] == "18";
  EXPECT_TRUE(combo);
  Lines want;
  auto theirs = ByKind(kws::test::ReadLines(dir / "lo-drawing.lo-controls"));
  for (const Fields& f : theirs["biffcontrol"]) want.push_back(Join(f));
  ASSERT_EQ(want.size(), 5u);
  EXPECT_EQ(kws::test::DiffLineSets(want, got), "");
}

}  // namespace

// Formatted numbers (tests/data/numfmt, made by its make_fixtures.py): the fmt lines of the codes
// whose every value LibreOffice shows as this system does carry LibreOffice's text; the colour
// field names the colour of the section used; General cells and text cells print no fmt line.
TEST(XlsDumpFmt, FormattedText_MatchesLibreOffice) {
  const std::filesystem::path dir = kws::test::RealFilesDir("numfmt");
  const Dump dump = RunDump(dir / "codes.xlsx", "");
  ASSERT_EQ(dump.exitCode, 0);
  std::map<std::string, Fields> fmt;  // "sheet\tA1" -> fields
  for (const std::string& line : dump.lines) {
    Fields f = Split(line);
    if (f[0] == "fmt") fmt[f[1] + '\t' + f[2]] = f;
  }
  // Codes 0 to #,##0.000, currency and bracketed sections, colours, literal texts, dates.
  const std::set<std::string> rows = {"2",  "3",  "4",  "5",  "6",  "7",  "8",  "10", "11", "12", "13",
                                      "21", "22", "23", "25", "26", "27", "30", "32", "35", "36", "39",
                                      "40", "44", "45", "46", "48", "49", "50", "51", "54", "55", "56"};
  size_t compared = 0;
  for (const std::string& line : kws::test::ReadLines(dir / "codes.tsv")) {
    const Fields want = Split(line);
    const std::string cell = want[1], row = cell.substr(cell.find_first_of("0123456789"));
    if (want[0] != "Codes" || cell[0] == 'A' || !rows.count(row)) continue;
    // Negative serials and years beyond 9999 differ under date codes by design.
    if (std::stoi(row) >= 48 && std::string("FILNQR").find(cell[0]) != std::string::npos) continue;
    const auto it = fmt.find("Codes\t" + cell);
    ASSERT_NE(it, fmt.end()) << cell;
    EXPECT_EQ(it->second[3], want[2]) << cell;
    ++compared;
  }
  EXPECT_GT(compared, 500u);
  EXPECT_EQ(fmt.count("Codes\tB1"), 0u);         // General
  EXPECT_EQ(fmt.count("Codes\tA2"), 0u);         // the code's text
  EXPECT_EQ(fmt.at("Codes\tD26")[4], "FF0000");  // "$"#,##0.00;[Red]-"$"#,##0.00 with -1
  EXPECT_EQ(fmt.at("Codes\tC26")[4], "");
  EXPECT_EQ(fmt.at("Codes\tC39")[4], "FF0000");  // [Red]0;[Blue]-0
  EXPECT_EQ(fmt.at("Codes\tD39")[4], "0000FF");
  EXPECT_EQ(fmt.at("Codes\tC40")[4], "00FF00");      // [Green]0.00
  EXPECT_EQ(fmt.at("Builtin\tS1")[3], "3/15/2023");  // built-in 14
}

namespace {

// ---- drawings against openpyxl (pictures) and LibreOffice (shapes) --------------------------
// NAME.pictures and NAME.shapes are written by make_fixtures.py --drawings from openpyxl's
// ws._images and from LibreOffice's draw pages (python3-uno).

std::vector<Fields> ReadPeer(const std::filesystem::path& file) {
  std::vector<Fields> rows;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) rows.push_back(Split(line));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The pictures of the dump's top-level anchors as openpyxl gives them: sheet, anchor kind, from
// cell, to cell (two-cell anchors only), format.
std::vector<Fields> DumpPictures(const Dump& dump) {
  std::vector<Fields> rows;
  Fields anchor;
  for (const auto& line : dump.lines) {
    const Fields f = Split(line);
    if (f[0] == "drawing") anchor = f;
    if (f[0] == "picture" && !f[2].empty() && anchor.size() > 4)
      rows.push_back({f[1], anchor[2], anchor[3], anchor[2] == "twoCell" ? anchor[4] : "", f[6]});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The dump's top-level shapes and pictures in LibreOffice's words: sheet, shape service, the
// geometry's ooxml- preset, start cell. Differences by design: a text box keeps its txBox word
// where LibreOffice gives its rect geometry; a line's preset geometry is LibreOffice's LineShape;
// the members of a group are not on LibreOffice's draw page; paragraphs are joined by CR in the
// dump (escaped \r) and by LF in LibreOffice's text (escaped \n).
std::vector<Fields> DumpShapes(const Dump& dump) {
  std::vector<Fields> rows;
  for (const auto& line : dump.lines) {
    const Fields f = Split(line);
    if ((f[0] != "shape" && f[0] != "picture") || f[2].empty()) continue;
    if (f[0] == "picture") {
      rows.push_back({f[1], "GraphicObjectShape", "", f[2], ""});
      continue;
    }
    const std::string& kind = f[5];
    std::string text = f[6];
    for (size_t p = 0; (p = text.find("\\r", p)) != std::string::npos;) text.replace(p, 2, "\\n");
    if (kind == "group")
      rows.push_back({f[1], "GroupShape", "", f[2], text});
    else if (kind == "line")
      rows.push_back({f[1], "LineShape", "", f[2], text});
    else if (kind == "connector")
      rows.push_back({f[1], "ConnectorShape", "", f[2], text});
    else
      rows.push_back(
          {f[1], "CustomShape", "ooxml-" + (kind == "textbox" ? std::string("rect") : kind), f[2], text});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(XlsDumpDrawings, PicturesAgreeWithOpenpyxl) {
  for (const char* name :
       {"xlsxwriter-shapes", "libreoffice-shapes", "libreoffice-resaved-shapes", "openpyxl-picture"}) {
    const auto dir = kws::test::RealFilesDir("xlsx");
    const Dump dump = RunDump(dir / (std::string(name) + ".xlsx"), "");
    ASSERT_EQ(dump.exitCode, 0) << name;
    const std::vector<Fields> peer = ReadPeer(dir / (std::string(name) + ".pictures"));
    ASSERT_FALSE(peer.empty()) << name;
    EXPECT_EQ(DumpPictures(dump), peer) << name;
  }
}

TEST(XlsDumpDrawings, ShapesAgreeWithLibreOffice) {
  for (const char* name : {"xlsxwriter-shapes", "libreoffice-shapes", "libreoffice-resaved-shapes"}) {
    const auto dir = kws::test::RealFilesDir("xlsx");
    const Dump dump = RunDump(dir / (std::string(name) + ".xlsx"), "");
    ASSERT_EQ(dump.exitCode, 0) << name;
    std::vector<Fields> peer = ReadPeer(dir / (std::string(name) + ".shapes"));
    ASSERT_FALSE(peer.empty()) << name;
    for (Fields& f : peer) f.resize(5);  // a shape without text has no text field
    EXPECT_EQ(DumpShapes(dump), peer) << name;
  }
}

// Click links of drawing objects (tests/data/xlsx/make_link_fixtures.py): the target each picture
// and shape line ends with against the relationship targets openpyxl gives for the a:hlinkClick of
// the same objects; the link elements cost no warning of an element the reader does not know.
TEST(XlsDumpDrawings, LinksAgreeWithOpenpyxl) {
  const auto file = kws::test::RealFilesDir("xlsx") / "xlsxwriter-links.xlsx";
  const Dump dump = RunDump(file, "");
  ASSERT_EQ(dump.exitCode, 0);
  std::vector<Fields> links;
  size_t objects = 0;
  for (const auto& line : dump.lines) {
    const Fields f = Split(line);
    if (f[0] != "picture" && f[0] != "shape") continue;
    ++objects;
    const std::string& link = f[0] == "picture" ? f.at(8) : f.at(7);
    if (!link.empty()) links.push_back({f[1], f[3], f[4], link});
  }
  std::sort(links.begin(), links.end());
  const std::vector<Fields> peer = ReadPeer(kws::test::RealFilesDir("xlsx") / "xlsxwriter-links.links");
  ASSERT_EQ(peer.size(), 3u);
  EXPECT_EQ(links, peer);
  EXPECT_EQ(objects, 4u);  // the picture without a link too
  const Dump all = RunCommand(Quoted(KWS_XLS_DUMP) + ' ' + Quoted(file.string()) + " 2>&1");
  for (const auto& line : all.lines) EXPECT_EQ(line.find("Unknown Element"), std::string::npos) << line;
}

// Legacy workbooks print their pictures as drawing and picture lines too (the legacy pictures
// placed in the sheets' drawings), against openpyxl's pictures of LibreOffice's .xlsx conversion
// (tests/data/xls-drawing/NAME.pictures). Differences by design: openpyxl drops the metafiles (the
// first two pictures of lo-pictures); it calls the PNG that LibreOffice made of a BMP "bmp", since
// the conversion writes it back as a BMP.
TEST(XlsDumpDrawings, LegacyPicturesAgreeWithOpenpyxl) {
  const auto dir = kws::test::RealFilesDir("xls-drawing");
  for (const char* name : {"lo-drawing", "lo-pictures"}) {
    const Dump dump = RunDump(dir / (std::string(name) + ".xls"), "");
    ASSERT_EQ(dump.exitCode, 0) << name;
    std::vector<Fields> peer;
    for (const Fields& f : ReadPeer(dir / (std::string(name) + ".pictures")))
      peer.push_back({f[1], "twoCell", f[3], f[4], f[2] == "bmp" ? "png" : f[2]});
    ASSERT_FALSE(peer.empty()) << name;
    std::sort(peer.begin(), peer.end());
    std::vector<Fields> ours;
    for (const Fields& f : DumpPictures(dump))
      if (f[4] != "wmf" && f[4] != "emf") ours.push_back(f);
    EXPECT_EQ(ours, peer) << name;
    EXPECT_EQ(DumpPictures(dump).size(), peer.size() + (std::string(name) == "lo-pictures" ? 2 : 0)) << name;
  }
}

// The dump of a drawing: anchors in the model's order (two-cell, one-cell, absolute), each
// followed by its objects, a group's members after the group with no cell of their own.
TEST(XlsDumpDrawings, AnchorsAndObjectsInTreeOrder) {
  const Dump dump = RunDump(kws::test::RealFilesDir("xlsx") / "libreoffice-shapes.xlsx", "");
  ASSERT_EQ(dump.exitCode, 0);
  Lines drawing;
  for (const auto& line : dump.lines)
    if (line.rfind("drawing\t", 0) == 0 || line.rfind("shape\t", 0) == 0 || line.rfind("picture\t", 0) == 0)
      drawing.push_back(line);
  const Lines want = {
      "drawing\tShapes\ttwoCell\tA4\tC8\t\toneCell\tsp",
      "shape\tShapes\tA4\t0\t\trect\tRectangle text\\rsecond line\t",
      "drawing\tShapes\ttwoCell\tD4\tE8\t\toneCell\tsp",
      "shape\tShapes\tD4\t1\t\tellipse\t\t",
      "drawing\tShapes\ttwoCell\tA12\tC15\t\toneCell\tsp",
      "shape\tShapes\tA12\t2\t\ttextbox\tText box\t",
      "drawing\tShapes\ttwoCell\tD12\tE15\t\toneCell\tsp",
      "shape\tShapes\tD12\t3\t\tline\t\t",
      "drawing\tShapes\ttwoCell\tA20\tD23\t\toneCell\tgrpSp",
      "shape\tShapes\tA20\t4\t\tgroup\t\t",
      "shape\tShapes\t\t5\t\trect\t\t",
      "shape\tShapes\t\t6\t\tellipse\t\t",
      "drawing\tShapes\ttwoCell\tF20\tG24\t\toneCell\tpic",
      "picture\tShapes\tF20\t7\t\t\tpng\t96\t",
  };
  EXPECT_EQ(drawing, want);
}

}  // namespace
// Legacy charts (tests/data/xls-charts): LibreOffice's eleven embedded charts against openpyxl's
// reading of LibreOffice's own .xlsx conversion of the file (type, 3-D, series count, top-left
// anchor cell; each series' name, values and categories), and Gnumeric's chart sheet and embedded
// chart against Gnumeric's reading back (the c:ser count of each chart part, embedded chart first
// as the dump prints chart sheets after the sheets).
TEST(XlsDumpLegacyCharts, ChartsAndSeries_MatchPeerReadings) {
  const auto dir = kws::test::RealFilesDir("xls-charts");
  const Dump lo = RunDump(dir / "lo-charts.xls", "");
  ASSERT_EQ(lo.exitCode, 0);
  auto ours = ByKind(lo.lines);
  auto peer = ByKind(kws::test::ReadLines(dir / "lo-charts.openpyxl"));
  ASSERT_EQ(peer["biffchart"].size(), 11u);
  Lines want, got;
  // Type, 3-D, series count and anchor (the settings after them are checked against LibreOffice
  // in ChartSettings_MatchLibreOffice).
  for (const Fields& f : peer["biffchart"]) want.push_back(Join(f));
  for (const Fields& f : ours["biffchart"]) got.push_back(Join(Fields(f.begin(), f.begin() + 7)));
  EXPECT_EQ(want, got);
  // Series of a chart as a set (the series number left out): LibreOffice writes the series of
  // its area chart back to front in the legacy file and front to back in the package.
  want.clear();
  got.clear();
  for (const Fields& f : peer["biffseries"]) want.push_back(Join({f[0], f[1], f[2], f[4], f[5], f[6]}));
  for (const Fields& f : ours["biffseries"]) got.push_back(Join({f[0], f[1], f[2], f[4], f[5], f[6]}));
  EXPECT_EQ(want.size(), 22u);
  EXPECT_EQ(kws::test::DiffLineSets(want, got), "");

  const Dump gn = RunDump(dir / "gn-chartsheet.xls", "");
  ASSERT_EQ(gn.exitCode, 0);
  auto charts = ByKind(gn.lines)["biffchart"];
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(Join(Fields(charts[0].begin(), charts[0].begin() + 6)),
            Join({"biffchart", "Data", "0", "E2", "column", "0"}));
  EXPECT_EQ(Join(Fields(charts[1].begin(), charts[1].begin() + 6)),
            Join({"biffchart", "Graph", "sheet", "", "line", "0"}));
  EXPECT_EQ(charts[0][6] + " " + charts[1][6], kws::test::ReadFirstLine(dir / "gn-chartsheet.gnumeric-read"));
  // The embedded chart's shape: a host control (type 146 as Gnumeric writes it) with a chart OBJ.
  auto shapes = ByKind(gn.lines)["biffshape"];
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0][4], "146");
  EXPECT_EQ(shapes[0][5], "5");
}

// Chart settings (tests/data/xls-charts/lo-chartprops.xls): the enumerations of the legacy chart
// objects as the dump prints them (biffchart settings, biffaxis, biffseries labels) against
// LibreOffice's reading of the same file, field by field where LibreOffice reads the value.
// LibreOffice reads no corner or floating legend, no automatic 3-D scaling, clustering or 2-D
// walls, no crossing of the value axis at a category or of categories at the right, no automatic
// crossing point or minor unit: those are left out. Data labels by their bits: the words of the
// set's elements are not MS-XLS's meanings of its bits 2 to 4 (bit 2, "smoothedLine", is the file's
// label-and-percent, which LibreOffice does not read apart; bit 4, "bubbleSize", is the file's
// category label, LibreOffice's category).
TEST(XlsDumpLegacyCharts, ChartSettings_MatchLibreOffice) {
  const auto dir = kws::test::RealFilesDir("xls-charts");
  const Dump dump = RunDump(dir / "lo-chartprops.xls", "");
  ASSERT_EQ(dump.exitCode, 0);
  auto ours = ByKind(dump.lines);
  const auto has = [](const std::string& words, const std::string& word) {
    const std::string padded = "|" + words + "|";
    return padded.find("|" + word + "|") != std::string::npos;
  };
  const auto only = [&](const std::string& words, std::initializer_list<const char*> keep) {
    std::string out;
    for (const char* w : keep)
      if (has(words, w)) out += (out.empty() ? "" : "|") + std::string(w);
    return out;
  };
  Lines got;
  for (const Fields& f : ours["biffchart"]) {
    ASSERT_EQ(f.size(), 11u);
    got.push_back(Join({"chart", f[2], f[7], f[8], has(f[9], "onlyVisibleCells") ? "1" : "0",
                        f[5] == "1" ? (has(f[10], "perspective") ? "1" : "0") : ""}));
    for (const Fields& a : ours["biffaxis"]) {
      if (a[2] != f[2] || a[3] == "series") continue;
      const bool value = a[3] == "value";
      got.push_back(Join({"axis", a[2], a[3], a[4], a[5], a[6],
                          has(a[7], value ? "reverse" : "reverseCategories") ? "1" : "0",
                          value ? only(a[7], {"autoMin", "autoMax", "autoMajor", "logScale"}) : ""}));
    }
    for (const Fields& e : ours["biffseries"]) {
      if (e[2] != f[2]) continue;
      std::string labels = only(e[7], {"value", "percent"});
      if (has(e[7], "bubbleSize")) labels += (labels.empty() ? "" : "|") + std::string("category");
      if (!labels.empty()) got.push_back(Join({"labels", e[2], e[3], labels}));
    }
  }
  EXPECT_EQ(got, kws::test::ReadLines(dir / "lo-chartprops.lo"));
}

// The whole LibreOffice and Gnumeric conversions of xlsxwriter-charts load, and print the lines of
// their copies that openpyxl can read (compared with openpyxl above) plus the charts openpyxl 3.0
// cannot read: LibreOffice's stock chart (text in its number cache), Gnumeric's stock chart (an
// empty plot area: no chart type, no series) and its fills chart (gradient stops at "0%"). Those
// charts' lines are LibreOffice's reading through python3-uno (NAME.lo-charts, written by
// lo_charts.py: anchor, chart types, title, series count): the lines it gives for the whole file
// that it does not give for the readable copy. LibreOffice reads the three as the files hold them (no title;
// the empty plot area with no chart type and no series, not a default type), but for one difference in
// counting: it makes the three c:ser of the stock chart one data series with three value ranges (high, low,
// close), so lo_charts.py counts a candlestick chart's value ranges.
TEST(XlsDumpCharts, ChartsOpenpyxlCannotRead_StillLoad) {
  const auto dir = kws::test::RealFilesDir("xlsx");
  for (const std::string name : {"libreoffice-charts", "gnumeric-charts"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = dir / (name + ".xlsx"), copy = dir / (name + "-readable.xlsx");
    const Dump whole = RunDump(file, "");
    const Dump readable = RunDump(copy, "");
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(readable.exitCode, 0);
    auto wholeKinds = ByKind(whole.lines);
    auto readableKinds = ByKind(readable.lines);
    // Every chart and series line of the copy is there in the whole file (series: the chart
    // numbers shift); what is left over belongs to the charts the copy lacks.
    auto take = [](std::multiset<std::string>& from, const std::string& line) {
      const auto it = from.find(line);
      return it != from.end() && (from.erase(it), true);
    };
    auto seriesKey = [](const Fields& f) { return Join({f[1], f[3], f[4], f[6], f[7], f[8]}); };
    std::multiset<std::string> charts, series;
    for (const Fields& f : wholeKinds["chart"]) charts.insert(Join(f));
    for (const Fields& f : wholeKinds["series"]) series.insert(seriesKey(f));
    for (const Fields& f : readableKinds["chart"]) ASSERT_TRUE(take(charts, Join(f))) << Join(f);
    for (const Fields& f : readableKinds["series"]) ASSERT_TRUE(take(series, seriesKey(f))) << Join(f);
    const Lines peerWhole = kws::test::ReadLines(dir / (name + ".lo-charts"));
    const Lines peerReadable = kws::test::ReadLines(dir / (name + "-readable.lo-charts"));
    ASSERT_FALSE(peerWhole.empty());
    std::multiset<std::string> extra(peerWhole.begin(), peerWhole.end());
    for (const std::string& line : peerReadable) ASSERT_TRUE(take(extra, line)) << line;
    ASSERT_FALSE(extra.empty());
    EXPECT_EQ(kws::test::DiffLineSets(Lines(extra.begin(), extra.end()), Lines(charts.begin(), charts.end())),
              "");
    size_t extraSeries = 0;
    for (const std::string& l : extra) extraSeries += std::stoul(l.substr(l.rfind('\t') + 1));
    EXPECT_EQ(series.size(), extraSeries);
  }
}

// ---- legacy workbooks other programs wrote (tests/data/xls-peers, made by its make_expected.py)
// Each loads and xls_dump prints every line of it (a name whose definition the formula layer
// cannot turn into text would be an empty field and a warning, never the end of the dump):
//  - capitalized_wbook_stream.xls holds BIFF8 records in a stream named "BOOK": the version comes
//    from its first BOF, so its sheet is Sheet1 (as xlrd reads it), not a BIFF5 misreading;
//  - optional_records.xls: book, sheets, names and cells as xlrd reads them; xlrd names a book it
//    does not resolve "<<external>>", prints a number constant as a float (255.0) and an array
//    constant as "?", so those definitions are compared by scope and name only;
//  - sheets and their cell counts as LibreOffice reads them;
//  - autofilter lines come from the filter records: one per sheet with an AUTOFILTERINFO record,
//    as wide as its drop-down count (gh548 has _FilterDatabase names on five more sheets, and
//    LibreOffice reads no filter at all there: the names point at a broken reference).
TEST(XlsDumpPeerFiles, EveryLineAndThePeersReadings) {
  const auto dir = kws::test::RealFilesDir("xls-peers");
  for (const char* file :
       {"capitalized_wbook_stream", "optional_records", "gh548_incorrect_sst_unique_count"}) {
    SCOPED_TRACE(file);
    const Dump dump = RunDump(dir / (std::string(file) + ".xls"), "");
    ASSERT_EQ(dump.exitCode, 0);
    auto actual = ByKind(dump.lines);

    if (const Lines xlrd = kws::test::ReadLines(dir / (std::string(file) + ".dump")); !xlrd.empty()) {
      auto expected = ByKind(xlrd);
      std::map<std::string, std::string> typeOf;  // a formula cell takes the type xlrd gives it
      for (const Fields& f : expected["cell"]) typeOf[f[1] + '\t' + f[2]] = f[3];
      for (Fields& f : actual["cell"])
        if (f.size() > 3 && f[3] == "f")
          if (auto it = typeOf.find(f[1] + '\t' + f[2]); it != typeOf.end()) f[3] = it->second;
      for (Fields& f : expected["name"])
        if (f.size() > 3 &&
            (f[3].find("<<external>>") != std::string::npos || f[3] == "?" || f[3].ends_with(".0")))
          f.resize(3);
      std::set<std::string> loose;  // names xlrd gives no comparable definition of
      for (const Fields& f : expected["name"])
        if (f.size() == 3) loose.insert(f[1] + '\t' + f[2]);
      for (Fields& f : actual["name"])
        if (loose.contains(f[1] + '\t' + f[2])) f.resize(3);
      for (const char* kind : {"book", "sheet", "name", "cell"}) {
        Lines want, got;
        for (const Fields& f : expected[kind]) want.push_back(Join(f));
        for (const Fields& f : actual[kind]) got.push_back(Join(f));
        EXPECT_EQ(kws::test::DiffLineSets(want, got), "") << "kind " << kind << " against xlrd";
      }
    }

    if (const Lines lo = kws::test::ReadLines(dir / (std::string(file) + ".lo")); !lo.empty()) {
      auto expected = ByKind(lo);
      Lines want, got;
      for (const Fields& f : expected["sheet"]) want.push_back(Join(f));
      for (const Fields& f : actual["sheet"]) got.push_back(Join(f));
      EXPECT_EQ(kws::test::DiffLineSets(want, got), "") << "sheets against LibreOffice";
      std::map<std::string, size_t> cells;
      for (const Fields& f : actual["cell"]) ++cells[f[1]];
      for (const Fields& f : expected["cells"])
        EXPECT_EQ(std::to_string(cells[f[1]]), f[2]) << "cells of " << f[1] << " against LibreOffice";
    }

    const auto filters = ByKind(kws::test::ReadLines(dir / (std::string(file) + ".filters")));
    std::map<std::string, int> width;
    for (const Fields& f : filters.count("filterinfo") ? filters.at("filterinfo") : std::vector<Fields>{})
      width[f[1]] = std::stoi(f[2]);
    std::map<std::string, int> got;
    for (const Fields& f : actual["autofilter"]) {
      ASSERT_EQ(f.size(), 3u);
      const size_t colon = f[2].find(':');
      auto col = [](const std::string& ref) {
        int c = 0;
        for (char ch : ref)
          if (std::isalpha(static_cast<unsigned char>(ch))) c = c * 26 + (ch - 'A' + 1);
        return c;
      };
      got[f[1]] =
          colon == std::string::npos ? 1 : col(f[2].substr(colon + 1)) - col(f[2].substr(0, colon)) + 1;
    }
    EXPECT_EQ(got, width) << "autofilter sheets and widths against the filter records";
  }
  // The two filters of gh548 (the walk above only checks their widths).
  const Dump gh = RunDump(dir / "gh548_incorrect_sst_unique_count.xls", "");
  const Lines want = {"autofilter\tSystem Mapping\tA3:H265", "autofilter\tAcute Trust Mapping\tA4:Q255"};
  auto ghKinds = ByKind(gh.lines);
  Lines got;
  for (const Fields& f : ghKinds["autofilter"]) got.push_back(Join(f));
  EXPECT_EQ(got, want);
}
