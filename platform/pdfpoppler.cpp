// The PDF routine's module: poppler-cpp behind a few C entry points, loaded by pdfdoc.cpp when a
// run opens its first PDF, so that a run that reads no PDF never maps poppler and the image,
// colour and NSS libraries it brings (about twenty shared libraries, most of a search's start).
//
// poppler keeps its set-up (the global parameters: the name-to-Unicode, CID-to-Unicode, Unicode
// and CMap tables of its data folder, scanned and read when made) only while a document of it
// exists, and makes it again for the next one: a PDF that does not open, and every PDF after the
// one before was closed, paid for a scan of the data folder (eight folder listings and as many
// opened files a PDF, thousands over a tree of PDFs). The module keeps one document of its own,
// made from a few bytes in memory, for the life of the process, so that the set-up is made once.
//
// poppler tells its faults through an error function, which by default prints them on stderr.
// The module takes them instead: each thread keeps the first message poppler gave since that
// thread last opened a document, and the last one (bounded), so that a PDF that does not open, or
// whose pages cannot be found (a file cut short before its page tree: poppler opens it with no
// page), says why, and nothing is printed.
//
// A document is made from a file's name or from its bytes in memory (which poppler reads where they
// are, without a copy: the caller keeps them until the document is closed).
//
// Every entry point catches what poppler throws; a failure is a return value, never an exception
// crossing the module's edge.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <string>

#include "platform/pdfmodule.h"

namespace {

// The first and the last message poppler gave on this thread since the last open (or the last
// ForgetMessages); the bytes of each past the bound are dropped.
thread_local std::string firstMessage, lastMessage;
thread_local bool messageTaken = false;

void TakeMessage(const std::string& message, void*) {
  lastMessage.assign(message, 0, kws::kPdfMessageBound);
  if (messageTaken) return;
  messageTaken = true;
  firstMessage = lastMessage;
}

void ForgetMessages() {
  messageTaken = false;
  firstMessage.clear();
  lastMessage.clear();
}

// The smallest whole document: a catalogue and an empty page tree, with its cross-reference table.
constexpr char kKeeperPdf[] =
    "%PDF-1.4\n"
    "1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
    "xref\n"
    "0 3\n"
    "0000000000 65535 f \n"
    "0000000009 00000 n \n"
    "0000000056 00000 n \n"
    "trailer <</Size 3 /Root 1 0 R>>\n"
    "startxref\n"
    "106\n"
    "%%EOF\n";

// Made on the first open, before any document of the run: the error function set, and the
// document that holds poppler's set-up for the rest of the process.
struct TPopplerSetUp {
  std::unique_ptr<poppler::document> keeper;
  TPopplerSetUp() {
    poppler::set_debug_error_function(TakeMessage, nullptr);
    try {
      keeper.reset(poppler::document::load_from_raw_data(kKeeperPdf, int(sizeof kKeeperPdf - 1)));
    } catch (...) {
      // Without it every document makes the set-up again: slower, never wrong.
    }
    ForgetMessages();
  }
};

void SetUpOnce() { static const TPopplerSetUp setUp; }

// A document made by `load` (from a file or from bytes), or null with why it cannot be searched.
template <class Load>
void* Open(const Load& load, int* status, std::string* why) {
  why->clear();
  try {
    SetUpOnce();
    ForgetMessages();
    std::unique_ptr<poppler::document> doc(load());
    if (!doc) {
      *status = kws::kPdfCannotOpen;
      *why = firstMessage;
      return nullptr;
    }
    if (doc->is_locked()) {
      *status = kws::kPdfLocked;
      return nullptr;
    }
    // The page tree is read here: a document without pages that poppler said nothing about is an
    // empty document; one whose pages poppler could not find is told by its last word on them.
    ForgetMessages();
    if (doc->pages() <= 0 && messageTaken) {
      *status = kws::kPdfNoPages;
      *why = lastMessage;
      return nullptr;
    }
    *status = kws::kPdfOk;
    return doc.release();
  } catch (...) {
    *status = kws::kPdfCannotOpen;
    *why = firstMessage;
    return nullptr;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* kws_pdf_open(const char* path, int* status, std::string* why) {
  return Open([path] { return poppler::document::load_from_file(path); }, status, why);
}

__attribute__((visibility("default"))) void* kws_pdf_open_bytes(const char* data, int size, int* status,
                                                                std::string* why) {
  return Open([data, size] { return poppler::document::load_from_raw_data(data, size); }, status, why);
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
