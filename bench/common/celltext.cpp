#include "bench/common/celltext.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/textcodec.h"
#include "xls/model/xlsbook.h"

namespace kws::bench {

namespace {

char EscapeCode(char c) {
  return c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\\' ? '\\' : '\0';
}

}  // namespace

void AppendEscapedText(std::string& out, std::u16string_view text) {
  // Plain ASCII, the usual text, is written straight into the output (room for every character
  // escaped, cut to what was written); other text goes through UTF-8 below.
  const size_t at = out.size();
  out.resize(at + 2 * text.size());
  char* p = out.data() + at;
  bool ascii = true;
  for (const char16_t ch : text) {
    if (ch >= 0x80) {
      ascii = false;
      break;
    }
    const char c = char(ch), code = c >= 0x20 && c != '\\' ? '\0' : EscapeCode(c);
    if (code != '\0') {
      *p++ = '\\';
      *p++ = code;
    } else {
      *p++ = c;
    }
  }
  out.resize(ascii ? size_t(p - out.data()) : at);
  if (ascii) return;
  const std::string utf8 = kws::Utf16ToUtf8(text);
  size_t from = 0;  // the plain bytes from here on are appended in one piece
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const char code = EscapeCode(c);
    if (code == '\0') continue;
    out.append(utf8, from, i - from);
    out += '\\';
    out += code;
    from = i + 1;
  }
  out.append(utf8, from, std::string::npos);
}

std::string EscapedText(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedText(out, text);
  return out;
}

std::string CellText(xls::TXLSWorksheet& sheet, int32_t col, int32_t row) {
  return EscapedText(sheet.GetAsString(col, row));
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
