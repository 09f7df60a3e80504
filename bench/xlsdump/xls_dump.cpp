// xls_dump FILE [PASSWORD] (xls_dump --help prints this usage): loads FILE with the spreadsheet component
// (either road, an encrypted file with the password) and prints what the model holds, one object a line, in
// the form of README.md beside this file. Warnings of the load go to standard error as "warning<TAB>text", or
// "lost<TAB>text" for those that say content was lost (a part dropped, cut or unreadable, a
// damaged record skipped, a budget reached), and leave the exit code 0; a load error prints its message,
// escaped as text is, to standard error and exits 1.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "bench/common/celltext.h"
#include "bench/xlsdump/modeldump.h"
#include "platform/textcodec.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xlsbook.h"

namespace {

// Standard output gets the lines in batches of about kBatch bytes, one write each, where a line
// each cost the stream's lock twice; a piece of a line larger than a batch (the text of a huge
// comment) goes straight through, never copied.
class TBatchedOutput {
 public:
  static constexpr size_t kBatch = size_t{1} << 16;
  void Put(std::string_view piece, bool last) {
    if (FBatch.size() + piece.size() > kBatch) Flush();
    if (piece.size() > kBatch)
      std::fwrite(piece.data(), 1, piece.size(), stdout);
    else
      FBatch += piece;
    if (last) FBatch += '\n';
  }
  void Flush() {
    std::fwrite(FBatch.data(), 1, FBatch.size(), stdout);
    FBatch.clear();
  }

 private:
  std::string FBatch;
};

void WriteLine(std::FILE* out, std::string_view prefix, std::string_view line) {
  std::string text;
  text.reserve(prefix.size() + line.size() + 1);
  text.append(prefix).append(line) += '\n';
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr char kUsage[] = "usage: xls_dump FILE [PASSWORD]\n";
  // Asked for: the usage on standard output, and success. A file named "--help" is "./--help".
  if (argc == 2 && std::string_view(argv[1]) == "--help") return std::fputs(kUsage, stdout) >= 0 ? 0 : 1;
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  TBatchedOutput out;
  try {
    // Numbers are written with "." whatever the environment's locale says.
    xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
    // Warnings go to standard error; errors keep raising (they end the load).
    kws::bench::TellWarnings(book, true);
    if (argc == 3) book.SetPassword(kws::Utf8ToUtf16(argv[2]));
    book.ReadVBA = true;  // the macro project of a legacy workbook gives the `macro` lines
    xls::LoadFromFile(book, argv[1]);
    kws::bench::TellDroppedLosses(book);
    // Written as the pieces come: a line of a comment at the text bound is never whole.
    kws::bench::DumpModelInPieces(
        book, [&out](std::string_view piece, bool last) { out.Put(piece, last); },
        [](std::string_view text) { WriteLine(stderr, "warning\t", text); });
    out.Flush();
  } catch (const std::exception& e) {
    out.Flush();
    std::fflush(stdout);
    // Escaped as cell text is, so that whatever the message holds it stays one line.
    std::fprintf(stderr, "%s\n", kws::bench::EscapedText(kws::Utf8ToUtf16(e.what())).c_str());
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
