// The PDF routine's module: poppler-cpp behind a few C entry points, loaded by pdfdoc.cpp when a
// run opens its first PDF, so that a run that reads no PDF never maps poppler and the image,
// colour and NSS libraries it brings (about twenty shared libraries, most of a search's start).
//
// Every entry point catches what poppler throws; a failure is a return value, never an exception
// crossing the module's edge.
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <string>

#include "platform/pdfmodule.h"

extern "C" {

__attribute__((visibility("default"))) void* kws_pdf_open(const char* path, int* status) {
  try {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) {
      *status = kws::kPdfCannotOpen;
      return nullptr;
    }
    if (doc->is_locked()) {
      *status = kws::kPdfLocked;
      return nullptr;
    }
    *status = kws::kPdfOk;
    return doc.release();
  } catch (...) {
    *status = kws::kPdfCannotOpen;
    return nullptr;
  }
}

__attribute__((visibility("default"))) void kws_pdf_close(void* doc) {
  delete static_cast<poppler::document*>(doc);
}

__attribute__((visibility("default"))) int kws_pdf_page_count(void* doc) {
  try {
    return static_cast<poppler::document*>(doc)->pages();
  } catch (...) {
    return 0;
  }
}

__attribute__((visibility("default"))) void kws_pdf_page_text(void* doc, int index, std::u16string* out) {
  out->clear();
  try {
    std::unique_ptr<poppler::page> p(static_cast<poppler::document*>(doc)->create_page(index));
    if (!p) return;
    const poppler::ustring text = p->text();
    out->assign(text.begin(), text.end());
  } catch (...) {
    out->clear();
  }
}

}  // extern "C"
