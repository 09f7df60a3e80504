#include "bench/common/celltext.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/escape.h"
#include "platform/textcodec.h"
#include "xls/model/xlsbook.h"

namespace kws::bench {

void AppendEscapedText(std::string& out, std::u16string_view text, char separator) {
  // Plain printable ASCII, the usual text, is copied straight into the output; any other text
  // goes through UTF-8 and the drivers' escape rule.
  const size_t at = out.size();
  out.resize(at + text.size());
  char* p = out.data() + at;
  for (const char16_t ch : text) {
    if (ch < 0x20 || ch >= 0x7F || ch == u'\\' || (separator != '\0' && ch == char16_t(separator))) {
      out.resize(at);
      AppendEscapedUtf8(out, kws::Utf16ToUtf8(text), separator);
      return;
    }
    *p++ = char(ch);
  }
}

std::string EscapedText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedText(out, text);
  return out;
}

namespace {

void WriteErr(std::string_view prefix, std::string_view line) {
  std::string text;
  text.reserve(prefix.size() + line.size() + 1);
  text.append(prefix).append(line) += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

void TellWarnings(xls::TXLSBook& book, bool warnings) {
  book.Errors().SetFilter({xls::TXLSErrorLevel::xelError, xls::TXLSErrorLevel::xelFatal});
  book.Errors().ResetDropped();
  book.Errors().SetOnError([warnings](xls::TXLSErrorManager*, xls::TXLSErrorLevel level,
                                      const std::u16string& text, int32_t number) {
    if (level != xls::TXLSErrorLevel::xelWarning) return;
    // A warning that says content was lost has a kind of its own: the model is not the file.
    const bool lost = xls::XLSWarningLosesContent(number);
    if (lost || warnings) WriteErr(lost ? "lost\t" : "warning\t", EscapedText(text));
  });
}

void TellDroppedLosses(xls::TXLSBook& book) {
  if (const int32_t n = book.Errors().DroppedLost(); n > 0)
    WriteErr("lost\t", "and " + std::to_string(n) + " more not told");
}

}  // namespace kws::bench
