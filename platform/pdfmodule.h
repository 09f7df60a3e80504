// The entry points of the PDF routine's module (pdfpoppler.cpp), which pdfdoc.cpp loads with
// dlopen when the first PDF is opened. Both sides are built together with one compiler and one
// C++ library, so the page text crosses as a std::u16string.
#pragma once

#include <cstddef>
#include <string>

namespace kws {

// What kws_pdf_open reports in `status`.
inline constexpr int kPdfOk = 0;
inline constexpr int kPdfCannotOpen = 1;
inline constexpr int kPdfLocked = 2;
inline constexpr int kPdfNoPages = 3;

// Bytes of poppler's first message that kws_pdf_open hands back at most.
inline constexpr size_t kPdfMessageBound = 1024;

// File name of the module, looked for beside the executable first.
inline constexpr char kPdfModuleName[] = "kws_pdfpoppler.so";

}  // namespace kws

extern "C" {
// Opens a PDF file; null with `status` kPdfCannotOpen, kPdfLocked or kPdfNoPages (it opened, but
// poppler found no page and said why) when it cannot be searched, and for kPdfCannotOpen poppler's
// first message about the file in `why`, for kPdfNoPages its last message while it looked for the
// pages, as poppler gave it (its bytes, cut at kPdfMessageBound; empty when poppler said nothing).
using KwsPdfOpenFn = void* (*)(const char* path, int* status, std::string* why);
// The same from a file's `size` bytes at `data`, which poppler reads in place: they must stay
// until the document is closed. poppler refuses fewer than 10 bytes without a word.
using KwsPdfOpenBytesFn = void* (*)(const char* data, int size, int* status, std::string* why);
using KwsPdfCloseFn = void (*)(void* doc);
using KwsPdfPageCountFn = int (*)(void* doc);
// The text of page `index` (0-based) in reading order; empty when the page gives none.
using KwsPdfPageTextFn = void (*)(void* doc, int index, std::u16string* out);
}
