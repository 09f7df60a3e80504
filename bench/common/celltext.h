// Cell text as the workbook drivers print it (xls_cells, xls_dump): one UTF-8 field per value,
// escaped by the drivers' rule (platform/escape.h), so that every cell, name or comment stays
// on one line and fields can be split at TABs.
#pragma once

#include <string>
#include <string_view>

namespace xls {
class TXLSBook;
}  // namespace xls

namespace kws::bench {

// The text in UTF-8, escaped by the drivers' rule (platform/escape.h).
std::string EscapedText(std::u16string_view text);
// The same, appended to `out`; `separator` as AppendEscapedUtf8 takes it, for an item of a list.
void AppendEscapedText(std::string& out, std::u16string_view text, char separator = '\0');

// The drivers' report of a load's warnings on standard error: the errors keep raising (they end
// the load); a warning that says content was lost is written as "lost<TAB>text", any other as
// "warning<TAB>text" when `warnings` is set. Call before the load.
void TellWarnings(xls::TXLSBook& book, bool warnings);
// After the load: the losses the engine's cap held back unreported, as one "lost<TAB>and N more
// not told" line, when there were any.
void TellDroppedLosses(xls::TXLSBook& book);

}  // namespace kws::bench
