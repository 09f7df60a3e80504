// Benchmark driver for the office-document layer: reads each document given on the command line
// through our own readers, as the Word and WPS routines do.
//
//   office_extract --text FILE...       writes each document's main text to standard output, like
//                                       docx2txt and catdoc (a break a new line, every line
//                                       escaped by the drivers' rule), and
//                                       what a reading went on without to standard error, as the
//                                       search reads and tells it: a line a document for each
//                                       kind told of it ("read in part", "read whole from damaged
//                                       bytes", "read past faults": kws::app::NoticeOf), the first
//                                       few reasons and how many more, each name in it cut in the
//                                       middle as search_tree cuts it (kws::NamesCut)
//   office_extract --find WORD FILE...  counts the documents that contain WORD (case-blind)
//
// Prints "documents N hits K unreadable U" to standard error at the end. Text, names and reasons
// are escaped as every driver escapes text (platform/escape.h), names shown as search_tree -v and
// the window show them (kws::app::ShownPath): a document's ESC, direction marks and U+FEFF never
// reach a terminal.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/hitrow.h"
#include "app/searchroutine.h"
#include "office/officeautomation.h"
#include "office/wordtext.h"
#include "platform/escape.h"
#include "platform/textcodec.h"
#include "platform/textline.h"

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "--text") != 0 && std::strcmp(argv[1], "--find") != 0)) {
    std::fprintf(stderr, "usage: office_extract --text FILE... | --find WORD FILE...\n");
    return 2;
  }
  const bool find = std::strcmp(argv[1], "--find") == 0;
  int first = 2;
  std::u16string word;
  if (find) word = kws::Utf8ToUtf16(argv[first++]);
  kws::OwnOfficeAutomation automation;
  auto app = automation.Connect(kws::OfficeProgram::Word);
  long documents = 0, hits = 0, unreadable = 0;
  for (int i = first; i < argc; ++i, ++documents) {
    try {
      if (find) {
        auto doc = app->Open(argv[i]);
        hits += doc->Find(word);
        doc->Close();
      } else {
        std::u16string text;
        kws::WordTextLost lost;
        kws::ReadWordText(
            argv[i],
            [&text](std::u16string_view piece) {
              text += piece;
              return true;
            },
            &lost);
        // A line a document for each kind told, as the search tells it: the first few reasons,
        // then how many more.
        kws::app::TFileAnswer told;
        told.Tell(lost);
        for (kws::app::TNotice kind : kws::app::kReadNotices)
          if (const kws::app::TLostReasons& reasons = told.told(kind); !reasons.empty())
            std::fprintf(stderr, "%s\t%s\t%s\n", kws::app::NoticeWords(kind).label,
                         kws::app::ShownPath(argv[i]).c_str(),
                         kws::EscapedUtf8(kws::NamesCut(kws::OneLine(reasons.Text()))).c_str());
        // A line a break, each line escaped (a line feed inside one shows as \n, an ESC as \x1B).
        std::string out;
        for (size_t from = 0; from <= text.size();) {
          size_t to = text.find(kws::kWordTextBreak, from);
          if (to == std::u16string::npos) to = text.size();
          kws::AppendEscapedUtf8(out, kws::Utf16ToUtf8(std::u16string_view(text).substr(from, to - from)));
          out += '\n';
          from = to + 1;
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
      }
    } catch (const std::exception& x) {
      std::fprintf(stderr, "unreadable\t%s\t%s\n", kws::app::ShownPath(argv[i]).c_str(),
                   kws::EscapedUtf8(x.what()).c_str());
      ++unreadable;
    }
  }
  std::fprintf(stderr, "documents %ld hits %ld unreadable %ld\n", documents, hits, unreadable);
  return 0;
}
