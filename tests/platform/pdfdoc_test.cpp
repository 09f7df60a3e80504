#include "platform/pdfdoc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/detail/pdfreason.h"
#include "platform/textcodec.h"
#include "tests/support/pdfwriter.h"
#include "tests/support/tempdir.h"

namespace kws {
namespace {

TEST(PdfDocument_Find, PagesWordsCaseAndCjk) {
  test::TempDir dir;
  const auto file = dir.Write(
      "a.pdf", test::MakePdf({{u"First page Alpha"}, {u"Searchable text here", u"中文关键字测试"}}));
  TPdfDocument doc;
  doc.Open(file);
  ASSERT_TRUE(doc.Active());
  ASSERT_EQ(doc.PageCount(), 2);
  doc.SetPageNumber(1);
  EXPECT_NE(doc.FindFirst(u"alpha", true), -1);
  EXPECT_EQ(doc.FindFirst(u"Searchable", true), -1);
  doc.SetPageNumber(2);
  EXPECT_NE(doc.FindFirst(u"SEARCHABLE", true), -1);
  EXPECT_EQ(doc.FindFirst(u"Search", true), -1) << "a word that only starts a longer word";
  EXPECT_NE(doc.FindFirst(u"Search", false), -1);
  EXPECT_NE(doc.FindFirst(u"关键字", true), -1) << "CJK inside a run of CJK";
  EXPECT_EQ(doc.FindFirst(u"", true), -1);
  EXPECT_THROW(doc.SetPageNumber(3), std::out_of_range);
  doc.Close();
  EXPECT_FALSE(doc.Active());
  EXPECT_EQ(doc.PageCount(), 0);
}

TEST(PdfDocument_Open, UnreadableFileThrows) {
  test::TempDir dir;
  TPdfDocument doc;
  EXPECT_THROW(doc.Open(dir.Write("bad.pdf", "%PDF-1.4 not really")), std::runtime_error);
  EXPECT_THROW(doc.Open(dir.path() / "missing.pdf"), std::runtime_error);
  EXPECT_FALSE(doc.Active());
}

TEST(PdfDocument_Open, LockedFileThrows) {
  // A file encrypted with a user password: text in it cannot be read without the password.
  TPdfDocument doc;
  try {
    doc.Open(kws::test::DataDir() / "app/locked.pdf");
    FAIL() << "a locked PDF opened";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "PDF: locked by a user password");
  }
  EXPECT_FALSE(doc.Active());
}

// What the process writes on its standard error while it lives, read back from a file.
class StderrCapture {
 public:
  explicit StderrCapture(const std::filesystem::path& file)
      : file_(file), fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)), saved_(::dup(2)) {
    ::dup2(fd_, 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    return test::ReadFileBytes(file_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
    ::close(fd_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int fd_, saved_;
};

// A PDF that does not open is told by poppler's first message about it, without the file's name (the search
// names the file beside the reason), and poppler prints nothing: its messages about a file that opens are
// dropped too. The messages are poppler 22's.
TEST(PdfDocument_Open, BrokenFileToldByPopplersFirstMessage) {
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"one byte", "x", "PDF: May not be a PDF file (continuing anyway)"},
      {"empty", "", "PDF: Document stream is empty"},
      {"header only", "%PDF-1.4 broken", "PDF: Couldn't find trailer dictionary"},
      // poppler's parser says where it stood: the offset of the bad key
      {"bad key",
       "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R /\xff\xfe\x01"
       "bad>> endobj\ntrailer <</Root 7 0 R>>\n",
       "PDF: Dictionary key must be a name object (offset 72)"},
      {"no cross-reference table", "%PDF-1.4\ntrailer <</Root 7 0 R>>\n",
       "PDF: No valid XRef size in trailer"},
  };
  test::TempDir dir;
  StderrCapture err(dir.path() / "stderr.txt");
  TPdfDocument doc;
  for (const auto& c : cases) {
    const auto file = dir.Write(std::string(c.name) + ".pdf", c.bytes);
    try {
      doc.Open(file);
      ADD_FAILURE() << c.name << ": opened";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.reason) << c.name;
    }
  }
  // A damaged page of a PDF that opens: poppler's complaint about it is not printed either.
  std::string damagedPage = test::MakePdf({{u"Alpha words"}});
  const size_t bt = damagedPage.find("BT");
  ASSERT_NE(bt, std::string::npos);
  damagedPage.replace(bt, 2, "xx");
  doc.Open(dir.Write("damaged_page.pdf", damagedPage));
  doc.SetPageNumber(1);
  doc.Close();
  EXPECT_EQ(err.Text(), "");
}

// A linearized PDF cut at the end of its first page (its page tree, near the end, gone) opens in
// poppler with no page: it is told with poppler's last word on its pages, not searched as if it
// were empty. So is a PDF whose page tree holds no page, which poppler calls a wrong page count.
// The whole file opens and tells nothing.
TEST(PdfDocument_Open, PagesNotFoundToldWithPopplersReason) {
  const std::string whole = test::ReadFileBytes(test::DataDir() / "app/linearized.pdf");
  const size_t e = whole.find("/E ");
  ASSERT_NE(e, std::string::npos) << "the linearization dictionary's end of the first page";
  const std::string firstPage = whole.substr(0, std::stoul(whole.substr(e + 3, 12)));
  test::TempDir dir;
  TPdfDocument doc;
  doc.Open(dir.Write("whole.pdf", whole));
  EXPECT_EQ(doc.PageCount(), 3);
  try {
    doc.Open(dir.Write("first_page.pdf", firstPage));
    ADD_FAILURE() << "opened with " << doc.PageCount() << " pages";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "PDF: its pages cannot be found: Top-level pages object is wrong type (null)");
  }
  EXPECT_FALSE(doc.Active());
  const std::string empty =
      "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n2 0 obj <</Type /Pages /Kids [] /Count 0>> "
      "endobj\ntrailer <</Size 3 /Root 1 0 R>>\n";
  try {
    doc.Open(dir.Write("no_pages.pdf", empty));
    ADD_FAILURE() << "opened with " << doc.PageCount() << " pages";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "PDF: its pages cannot be found: Invalid page count 0");
  }
}

// A PDF whose objects mostly never end (no "endobj" before the next object) is refused before
// poppler parses it, from one reading of its bytes (poppler took seconds for ten megabytes and
// found nothing); a few such objects among sound ones go to poppler. The objects here are 1,100
// bytes each, so that some "obj" keywords straddle the reading's 1 MiB pieces.
TEST(PdfDocument_Open, ObjectsThatNeverEndRefusedUnread) {
  const auto objects = [](int n, bool ended) {
    std::string pdf = "%PDF-1.4\n";
    for (int i = 1; i <= n; ++i)
      pdf += std::to_string(i) + " 0 obj\n<< /Type /Page /Contents [ " + std::string(1080, 'x') +
             (ended ? " ] >>\nendobj\n" : " ");
    return pdf;
  };
  test::TempDir dir;
  TPdfDocument doc;
  try {
    doc.Open(dir.Write("endless.pdf", objects(1000, false)));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "PDF: 1000 of its 1000 objects never end (the first at offset 13)");
  }
  // 999 unended objects are poppler's to read (it finds no trailer and says so).
  try {
    doc.Open(dir.Write("fewer.pdf", objects(999, false)));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).find("never end"), std::string::npos) << error.what();
  }
  // Objects that end, as many: poppler's reason, not ours.
  try {
    doc.Open(dir.Write("ended.pdf", objects(1000, true)));
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).find("never end"), std::string::npos) << error.what();
  }
}

// The objects of a PDF larger than what is read whole are counted a piece at a time: the count
// must be the whole file's, wherever a piece ends. The white space between an object's number,
// its generation and "obj" may be of any length (here longer than what the count once kept of a
// piece's end, 64 bytes, and longer than a piece).
TEST(PdfObjectCount, PiecesCountAsTheWhole) {
  struct Case {
    std::string bytes;
    uint64_t objects, unended, firstUnended;
  };
  const std::string megabyte(size_t(1) << 20, ' ');
  // Object 1 of dictionary `dict` and a stream of `filler` bytes, objects 2 and 3 in it, then `end`.
  const auto streamOf = [](const std::string& dict, size_t filler, const std::string& end) {
    return "%PDF-1.4\n1 0 obj\n" + dict + "\nstream\n" + std::string(filler, '-') + "\n2 0 obj\n3 0 obj\n" +
           end;
  };
  const std::string kEnded = "endstream\nendobj\n";
  const Case cases[] = {
      {"5" + std::string(59, '\0') + "0 obj\n", 1, 1, 62},
      {"%PDF-1.4\n12" + std::string(100, '\n') + "0" + std::string(100, ' ') + "obj<<>>endobj\n", 1, 0, 0},
      {"%PDF-1.4\n7" + megabyte + "0" + megabyte + "obj [\n8 0 obj << >> endobj\n", 2, 1,
       11 + 2 * megabyte.size()},
      {"%PDF-1.4\n1 0 obj\n(a) end" + std::string(70, ' ') + "obj 2 0 obj 3 0 obj endobj", 3, 2, 13},
      // the data of a stream holds no objects; "endstream" ends it
      {"%PDF-1.4\n1 0 obj\n<< /Length 9 >>stream\r\n2 0 obj\n3 0 obj [\nendstream\nendobj\n4 0 obj 5 0 obj",
       3, 2, 79},
      // a stream that never ends hides nothing: every object counts
      {"%PDF-1.4\n1 0 obj\n<< >>\nstream\n2 0 obj\n3 0 obj\n", 3, 3, 13},
      // "stream" after a letter, before a blank or outside an object starts no data
      {"1 0 obj (xstream\n) 2 0 obj << >>stream 3 0 obj endobj stream\n 4 0 obj", 4, 3, 4},
      // data that runs more than 1,024 bytes past a /Length that is a number is no stream; data
      // within that, or under another name, is
      {streamOf("<< /Length 5 >>", 1100, kEnded), 3, 2, 13},
      {streamOf("<</Filter/X/Length 90/DL 4>>", 1000, kEnded), 1, 0, 0},
      {streamOf("<< /Length1 5 >>", 1100, kEnded), 1, 0, 0},
      // a /Length that refers to an object is the integer that object holds, met before the
      // stream or after it (not in its data, and before the next stream), else 0
      {streamOf("<< /Length 7 0 R >>", 1100, kEnded + "7 0 obj\n1200\nendobj\n"), 2, 0, 0},
      {streamOf("<< /Length 7 0 R >>", 1100, kEnded + "7 0 obj 5 endobj\n"), 4, 2, 13},
      {streamOf("<< /Length 7 0 R >>", 1100, kEnded), 3, 2, 13},
      {streamOf("<< /Length 7 0 R >>", 1100, kEnded + "8 0 obj 1200 endobj 6 0 obj 5 0 R endobj"), 5, 2, 13},
      {"%PDF-1.4\n7 0 obj 5 endobj " + streamOf("<< /Length 7 0 R >>", 1100, kEnded).substr(9), 4, 2, 30},
      {"%PDF-1.4\n7 0 obj 1200 endobj " + streamOf("<< /Length 7 0 R >>", 1100, kEnded).substr(9), 2, 0, 0},
      {streamOf("<< /Length 7 0 R >>", 1100, "7 0 obj 1200 endobj\n" + kEnded), 4, 3, 13},
      {streamOf("<< /Length 7 0 R >>", 1100,
                kEnded + "9 0 obj << /Length 0 >>\nstream\nendstream endobj\n" + "7 0 obj 1200 endobj"),
       5, 2, 13},
      // the number of the object that holds it, after white space of any length, cut anywhere
      {streamOf("<< /Length 1234567 0 R >>", 1100, kEnded + "1234567" + megabyte + "0 obj 1200 endobj"), 2, 0,
       0},
      {streamOf("<< /Length 34567 0 R >>", 1100, kEnded + "1234567 0 obj 1200 endobj"), 4, 2, 13},
      // the value after white space of any length, cut anywhere; a stream's data never ended
      {streamOf("<< /Length" + megabyte + "5" + megabyte + ">>", 1100, kEnded), 3, 2, 13},
      {streamOf("<< /Length 5 >>", 1100, ""), 3, 3, 13},
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(65),
                               size_t(1000), size_t(1) << 20}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", " + std::to_string(c.bytes.size()) + " bytes");
      detail::TPdfObjectCount count;
      const std::string_view bytes(c.bytes);
      if (piece == 0)
        count.Add(bytes);
      else
        for (size_t at = 0; at < bytes.size(); at += piece) count.Add(bytes.substr(at, piece));
      count.Finish();
      EXPECT_EQ(count.objects(), c.objects);
      EXPECT_EQ(count.unended(), c.unended);
      EXPECT_EQ(count.firstUnended(), c.firstUnended);
    }
  }
}

// A PDF is read whatever its streams hold: a stream of 1,000 "N 0 obj" lines that never end is no
// object of the file, with its cross-reference table or without; the same objects outside a
// stream are refused unread without that table (where it places the file's objects, they are not
// refused), and so are they in a stream whose data runs far past the /Length it gives, as a number
// or in the object it refers to.
TEST(PdfDocument_Open, ObjectLinesInAStreamAreNoObjects) {
  std::string lines;
  for (int i = 1; i <= 1000; ++i) lines += std::to_string(100 + i) + " 0 obj\n<< /Filler [ 12345678\n";
  const auto pdf = [&](bool inStream, bool table, size_t length, bool referred) {
    const std::string content = "BT /F1 12 Tf 50 800 Td (the needle here) Tj ET\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Length " + (referred ? "7 0 R" : std::to_string(length)) + " >>\nstream\n" +
            (inStream ? lines : "") + "endstream",
    };
    if (referred) objects.push_back(std::to_string(length));
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    if (!inStream) out += lines;
    if (!table)
      return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\n%%EOF\n";
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t at : offsets) {
      const std::string n = std::to_string(at);
      out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  };
  test::TempDir dir;
  TPdfDocument doc;
  const struct {
    const char* what;
    bool inStream, table;
    size_t length;  // the stream's /Length
    bool referred;  // given in object 7, the last
    bool opens;
  } cases[] = {
      {"in a stream", true, true, lines.size(), false, true},
      {"outside streams", false, true, lines.size(), false, true},
      {"in a stream, no table", true, false, lines.size(), false, true},
      {"in a stream, no table, its /Length in an object", true, false, lines.size(), true, true},
      {"in a stream far longer than its /Length, no table", true, false, 9, false, false},
      {"in a stream far longer than the /Length in an object, no table", true, false, 9, true, false},
      {"outside streams, no table", false, false, lines.size(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      doc.Open(dir.Write("lines.pdf", pdf(c.inStream, c.table, c.length, c.referred)));
      EXPECT_TRUE(c.opens) << "opened";
      ASSERT_EQ(doc.PageCount(), 1);
      doc.SetPageNumber(1);
      EXPECT_NE(doc.FindFirst(u"needle", true), -1) << Utf16ToUtf8(doc.PageText());
      doc.Close();
    } catch (const std::runtime_error& error) {
      EXPECT_FALSE(c.opens) << error.what();
      EXPECT_NE(
          std::string(error.what())
              .find(c.referred ? "1000 of its 1007 objects never end" : "1000 of its 1006 objects never end"),
          std::string::npos)
          << error.what();
    }
  }
}

// A PDF of a few pages is read once: poppler reads the bytes read to count its objects, so that a
// file cut after it was opened is searched as it was read (read again by name, its cut pages gave
// no text). A file of no bytes is told, without an open, what opening one tells.
TEST(PdfDocument_Open, ReadOnceAndSearchedAsRead) {
  test::TempDir dir;
  const auto file = dir.Write("a.pdf", test::MakePdf({{u"Alpha words"}, {u"Second page"}}));
  TPdfDocument doc;
  doc.Open(file);
  std::filesystem::resize_file(file, 0);
  ASSERT_EQ(doc.PageCount(), 2);
  doc.SetPageNumber(2);
  EXPECT_NE(doc.FindFirst(u"Second", true), -1) << "page text: " << Utf16ToUtf8(doc.PageText());
  doc.Close();
  try {
    doc.Open(dir.Write("empty.pdf", ""));
    ADD_FAILURE() << "an empty file opened";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(TPdfDocument::NoBytesReason(), std::optional<std::string>(error.what()));
  }
}

// poppler's messages as the reasons told: its parser's offset moved to the end, a newline at the
// end (which poppler writes as "<0a>") dropped, control characters made blanks.
TEST(PdfDocument_Open, ReasonsFromPopplersMessages) {
  const struct {
    const char* message;
    const char* reason;
  } cases[] = {
      {"error: Document stream is empty", "PDF: Document stream is empty"},
      {"error (72): Dictionary key must be a name object",
       "PDF: Dictionary key must be a name object (offset 72)"},
      {"error: xref num 9 not found but needed, try to reconstruct<0a>",
       "PDF: xref num 9 not found but needed, try to reconstruct"},
      {"error (12): two<0a>lines<0a>", "PDF: two<0a>lines (offset 12)"},
      {"error: tab\there", "PDF: tab here"},
      {"error: <0a>", "PDF: poppler cannot read the file as a PDF"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::PdfOpenReason(c.message), c.reason) << c.message;
  EXPECT_EQ(detail::PdfOpenReason("error: Top-level pages object is wrong type (null)",
                                  "its pages cannot be found: "),
            "PDF: its pages cannot be found: Top-level pages object is wrong type (null)");
}

}  // namespace
}  // namespace kws
