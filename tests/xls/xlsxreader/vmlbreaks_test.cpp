// The VML drawing's byte filter: HTML's unclosed <br> is closed before the next tag, a stray
// </br> goes, and every other byte passes as it is, however the part's bytes come (a byte at a time, or a tag
// cut between two reads of the part).
#include "xls/xlsxreader/detail/vmlbreaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A part that hands at most `step` bytes a read.
class TSteps : public xls::TXLSStream {
 public:
  TSteps(std::string bytes, size_t step) : FBytes(std::move(bytes)), FStep(step) {}
  size_t Read(void* buffer, size_t count) override {
    const size_t n = std::min({count, FStep, FBytes.size() - FAt});
    std::memcpy(buffer, FBytes.data() + FAt, n);
    FAt += n;
    return n;
  }
  int64_t Seek(int64_t, xls::TXLSSeekOrigin) override { return int64_t(FAt); }
  bool SoundToEnd() override { return true; }

 private:
  std::string FBytes;
  size_t FStep;
  size_t FAt = 0;
};

using TWork = xls::detail::TVmlBreaksWork;

std::string Filtered(const std::string& in, size_t step, size_t readSize, TWork* work = nullptr) {
  TSteps part(in, step);
  xls::detail::TVmlBreaksStream s(part, work);
  std::string out;
  std::string buffer(readSize, '\0');
  while (size_t n = s.Read(buffer.data(), buffer.size())) out.append(buffer.data(), n);
  return out;
}

TEST(VmlBreaks, UnclosedBreaksAreClosedBeforeTheNextTagWhateverTheReads) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<b>Multi<br>Line<br>Text</b>", "<b>Multi<br>Line</br><br>Text</br></b>"},
      {"<B>a<BR>b<Br >c</B>", "<B>a<BR>b</BR><Br >c</Br></B>"},
      {"<div>a<br clear=all>b<br style='x:\">y'><i>c</i></div>",
       "<div>a<br clear=all>b</br><br style='x:\">y'></br><i>c</i></div>"},
      // Already empty, or closed by its own end tag: as they are; an end tag with no break open goes.
      {"<p>a<br/>b<br />c<br></br>d</br>e</p>", "<p>a<br/>b<br />c<br></br>de</p>"},
      // A comment or a processing instruction is no tag that ends the break's text.
      {"<x><br><!-- c -->t<?pi?>u</x>", "<x><br><!-- c -->t<?pi?>u</br></x>"},
      // A break in a comment or a CDATA section is no tag.
      {"<x><!-- <br> <b> --><![CDATA[<br>]]><y/></x>", "<x><!-- <br> <b> --><![CDATA[<br>]]><y/></x>"},
      {"<x><!- <br>t</x>", "<x><!- <br>t</br></x>"},
      // Other names that start with br, and text that is no tag, pass.
      {"<bring x=\"1\"><brx/></bring> a < br > b", "<bring x=\"1\"><brx/></bring> a < br > b"},
      // At the part's end: an open break is closed; a cut tag passes as it is.
      {"<x><br>tail", "<x><br>tail</br>"},
      {"<x>1</x><br", "<x>1</x><br"},
      {"<x>1</x><br class=\"a", "<x>1</x><br class=\"a"},
      // A "<" ends a break tag's attributes, quoted or not: no tag, as XML has it.
      {"<x><br a='<'>t<br b<br>u</x>", "<x><br a='<'>t<br b<br>u</br></x>"},
      // An unclosed comment or CDATA section runs to the part's end.
      {"<x><br>a<!-- <y>", "<x><br>a<!-- <y></br>"},
      {"<x><![CDATA[ <br>", "<x><![CDATA[ <br>"},
      {"", ""},
  };
  for (const auto& c : cases)
    for (size_t step : {1u, 2u, 3u, 7u, 65536u})
      for (size_t readSize : {1u, 5u, 4096u})
        EXPECT_EQ(Filtered(c.in, step, readSize), c.out) << c.in << " step " << step << " read " << readSize;
}

// A "<br" whose ">" does not come within kMaxTag bytes is no tag the filter changes; a break tag
// across the part's 64 KiB reads is closed as any other.
TEST(VmlBreaks, LongTagsPassAndTagsAcrossReadsAreChanged) {
  const std::string longTag = "<br a=\"" + std::string(xls::detail::TVmlBreaksStream::kMaxTag, 'x') + "\">t";
  EXPECT_EQ(Filtered(longTag, 65536, 4096), longTag);
  EXPECT_EQ(Filtered(longTag, 100, 4096), longTag);
  for (size_t pad : {65533u, 65534u, 65535u, 65536u}) {
    const std::string head = "<x>" + std::string(pad - 3, 'p');
    EXPECT_EQ(Filtered(head + "<br>q</x>", 65536, 65536), head + "<br>q</br></x>") << pad;
  }
}

// A comment or CDATA section of megabytes handed over 64 KiB a read is looked through for its end
// once, not again from its start at every read (which cost the square of its length), and a break
// after it is still closed.
TEST(VmlBreaks, LongSectionsAcrossReadsSearchedOnce) {
  for (const auto& [open, close] : {std::pair{"<!--", "-->"}, std::pair{"<![CDATA[", "]]>"}}) {
    const std::string body(8u << 20, '-');  // dashes: every read ends in a possible start of "-->"
    const std::string in = "<x>" + (open + body + close) + "<br>a</x>";
    TWork work;
    EXPECT_EQ(Filtered(in, 65536, 65536, &work), "<x>" + (open + body + close) + "<br>a</br></x>") << open;
    EXPECT_GE(work.BytesLooked, in.size()) << open;  // every byte is looked at
    EXPECT_LE(work.BytesLooked, 2 * in.size()) << open;
  }
}

// A section longer than the XML reader's largest token (16 MiB) passes whole too, a "<br>" in it
// untouched: the filter holds no section, so it needs no bound on one.
TEST(VmlBreaks, SectionPastTheLargestTokenPassesWhole) {
  const std::string in = "<x><![CDATA[<br>" + std::string((16u << 20) + 100, 'c') + "]]><br>a</x>";
  TWork work;
  EXPECT_EQ(Filtered(in, 65536, 65536, &work),
            "<x><![CDATA[<br>" + std::string((16u << 20) + 100, 'c') + "]]><br>a</br></x>");
  EXPECT_GE(work.MostHeld, 65536u);  // a read of the part is held
  EXPECT_LE(work.MostHeld, 65536u + xls::detail::TVmlBreaksStream::kMaxTag + 2);
}

// Openers never closed, one after another (a comment's, a break tag's without its ">", a break tag
// whose quoted value never ends): each byte is looked at a bounded number of times and the filter
// holds one read and a tag, at n and 4n (these cost the square of the part's length when each
// opener looked on to the end of what was held). The bytes pass as they are.
TEST(VmlBreaks, UnclosedOpenersLookedAtOnce) {
  const size_t held = 65536 + xls::detail::TVmlBreaksStream::kMaxTag + 2;
  for (const char* unit : {"<!--", "<br x", "<br '", "<br \"<x", "<![CDATA[<!--"})
    for (size_t size : {size_t{1} << 20, size_t{4} << 20}) {
      std::string in;
      while (in.size() < size) in += unit;
      for (size_t step : {size_t{65536}, size_t{1000}}) {
        TWork work;
        EXPECT_EQ(Filtered(in, step, 65536, &work), in) << unit << " " << size;
        EXPECT_LE(work.BytesLooked, 3 * in.size()) << unit << " " << size << " step " << step;
        EXPECT_LE(work.MostHeld, held) << unit << " " << size << " step " << step;
      }
    }
}

}  // namespace
