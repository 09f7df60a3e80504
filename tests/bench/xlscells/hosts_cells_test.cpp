// The hosts read the same cells: over real workbooks of tests/data (legacy files written by
// LibreOffice and Gnumeric, packages by LibreOffice, Gnumeric, openpyxl and xlsxwriter, encrypted
// ones with the default password), xls_cells prints exactly the cells xls_dump prints, and the
// window's workbook search (the worker's TExcelSearch, which reads with the search's load options)
// finds the text of every one of them and nothing that no cell holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/detail/findexcelprobe.h"
#include "app/findexcel.h"
#include "platform/textcodec.h"
#include "tests/support/tempdir.h"
#include "tests/xls/realfiles/realfiles.h"

namespace {

using Lines = std::vector<std::string>;

std::string Quoted(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The lines a tool prints for the file (its warnings dropped); fails the test when it does not end
// with success.
Lines RunTool(const char* tool, const std::filesystem::path& file) {
  const std::string cmd = Quoted(tool) + ' ' + Quoted(file.string()) + " 2>/dev/null";
  Lines lines;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << cmd;
    return lines;
  }
  std::string text;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// xls_dump's cells as xls_cells prints them: "cell", sheet, A1, type, text becomes sheet, A1, text
// (xls_cells leaves out a cell whose text is empty).
Lines DumpCells(const Lines& dump) {
  Lines cells;
  for (const std::string& l : dump) {
    if (!l.starts_with("cell\t")) continue;
    size_t tabs[4], at = 0;
    for (size_t& t : tabs) at = t = l.find('\t', at) + 1;
    if (tabs[3] == 0) {
      ADD_FAILURE() << "short cell line: " << l;
      continue;
    }
    if (tabs[3] < l.size()) cells.push_back(l.substr(tabs[0], tabs[2] - tabs[0]) + l.substr(tabs[3]));
  }
  return cells;
}

struct Fixture {
  const char* area;
  const char* name;
};

const Fixture kFixtures[] = {
    {"xls", "libreoffice-biff8.xls"},  {"xls", "gnumeric-biff8.xls"},
    {"xls", "gnumeric-biff7.xls"},     {"xls", "gnumeric-biff7-cp936.xls"},
    {"xls", "libreoffice-velvet.xls"}, {"xlsx", "libreoffice-cells.xlsx"},
    {"xlsx", "gnumeric-cells.xlsx"},   {"xlsx", "openpyxl-cells.xlsx"},
    {"xlsx", "xlsxwriter-cells.xlsx"}, {"xlsx", "xlsxwriter-inline.xlsx"},
    {"xlsx", "shared-formulas.xlsx"},  {"xlsx", "calamine-has_x000D_.xlsx"},
    {"xlsx", "encrypted-velvet.xlsx"}, {"xlsx", "libreoffice-objects.xlsx"},
};

TEST(Hosts_Cells, XlsCellsAndTheWindowReadWhatXlsDumpReads) {
  kws::app::TExcelSearch window;
  size_t searched = 0;
  for (const Fixture& f : kFixtures) {
    const std::filesystem::path file = kws::test::RealFilesDir(f.area) / f.name;
    SCOPED_TRACE(file.string());
    const Lines dumped = DumpCells(RunTool(KWS_XLS_DUMP, file));
    ASSERT_FALSE(dumped.empty());
    const Lines printed = RunTool(KWS_XLS_CELLS, file);
    EXPECT_EQ(printed, dumped);

    // Every cell's text is found by the window's search (texts that hold an escape or the
    // keyword separator are left out: they are not one keyword as typed).
    std::set<std::string> texts;
    for (const std::string& l : dumped) {
      const std::string text = l.substr(l.find('\t', l.find('\t') + 1) + 1);
      if (!text.empty() && text.find_first_of("\\,") == std::string::npos) texts.insert(text);
    }
    size_t step = std::max<size_t>(1, texts.size() / 10), i = 0;  // about 10 loads a file
    for (const std::string& text : texts) {
      if (i++ % step == 0) {
        EXPECT_TRUE(kws::app::detail::FindInExcel(window, file, kws::Utf8ToUtf16(text))) << text;
        ++searched;
      }
    }
    // A text no cell holds is not found.
    EXPECT_FALSE(kws::app::detail::FindInExcel(window, file, u"kws-no-cell-holds-this-text"));
  }
  EXPECT_GT(searched, 80u);
}

// A legacy error text parts its place from its reason with a CR; xls_cells and xls_dump print a
// message escaped, as they print cell text (the CR as "\r"), so that whatever it holds it stays
// one line; search_tree -v prints the reason as the search's worker hands it over, on one line
// with each run of line breaks one blank, as the window shows it (one "not searched" line of three
// fields).
TEST(Hosts_Errors, LegacyLoadErrorIsOneEscapedLine) {
  kws::test::TempDir dir;
  // A bare BIFF3 file whose BOF names a workspace: an error of the frame, wrapped with its place.
  const std::filesystem::path file =
      dir.Write("workspace.xls", std::string("\x09\x02\x04\x00\x00\x00\x00\x01", 8));
  const std::string error = "Error on reading record # 0, 0209 Offs: 00000008\\rBIFF4 Workbook unhandled";
  const auto stderrOf = [](const std::string& cmd) {
    std::string text;
    FILE* pipe = popen((cmd + " 2>&1 >/dev/null").c_str(), "r");
    if (!pipe) return text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
    pclose(pipe);
    return text;
  };
  for (const char* tool : {KWS_XLS_CELLS, KWS_XLS_DUMP})
    EXPECT_EQ(stderrOf(Quoted(tool) + ' ' + Quoted(file.string())), error + "\n") << tool;
  EXPECT_EQ(stderrOf(Quoted(KWS_SEARCH_TREE) + " -v " + Quoted(dir.path().string()) + " '*.xls' word"),
            "not searched\t" + file.string() +
                "\tError on reading record # 0, 0209 Offs: 00000008 BIFF4 Workbook unhandled\n");
}

// Asked for their usage, the drivers print it on standard output and succeed; called wrongly they
// print it on standard error and fail with 2 (a file named "--help" is read as "./--help").
TEST(Hosts_Usage, HelpPrintsTheUsage) {
  const auto run = [](const std::string& cmd, std::string& out) {
    out.clear();
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const auto& [tool, name] :
       {std::pair{KWS_XLS_CELLS, "xls_cells"}, std::pair{KWS_XLS_DUMP, "xls_dump"}}) {
    SCOPED_TRACE(name);
    const std::string usage = std::string("usage: ") + name + " FILE [PASSWORD]\n";
    std::string out;
    EXPECT_EQ(run(Quoted(tool) + " --help 2>/dev/null", out), 0);
    EXPECT_EQ(out, usage);
    EXPECT_EQ(run(Quoted(tool) + " 2>&1 >/dev/null", out), 2);
    EXPECT_EQ(out, usage);
    EXPECT_EQ(run(Quoted(tool) + " --help pw 2>&1 >/dev/null", out), 1);  // a file named "--help"
    EXPECT_NE(out.find("--help"), std::string::npos) << out;
  }
}

}  // namespace
