// What only tests read of the PDF routine: the reason told for a PDF that cannot be searched, made
// from poppler's message about it (pdfdoc.cpp), so that each form of poppler's messages can be
// checked without a file that makes poppler say it.
#pragma once

#include <string>
#include <string_view>

namespace kws::detail {

// "error: WHY" or "error (N): WHY" (N the offset where poppler's parser stood) as
// "PDF: LEADWHY (offset N)", on one line, WHY bounded.
std::string PdfOpenReason(std::string_view message, std::string_view lead = {});

}  // namespace kws::detail
