// Main text of WordprocessingML packages (ECMA-376), read through the engine's
// zip and XML layers.
//
// Format facts: the package relationship part "_rels/.rels" names the main part
// with a relationship whose type ends in "/officeDocument";
// "[Content_Types].xml" gives each part its content type (Override by part
// name, else Default by extension). A word-processing main part has one of the
// content types in kMainTypes. In the main part, text is in w:t elements of
// runs; w:tab, w:ptab, w:br and w:cr inside runs, and the ends of paragraphs
// (w:p) and table cells (w:tc), separate text. Deleted text (w:del, w:delText,
// w:delInstrText), text moved away (w:moveFrom) and field instructions
// (w:instrText) are not part of what the document shows; field results are
// ordinary runs. Text boxes (w:txbxContent) are stories of their own, as in the
// binary format, and are not part of the main text. The namespace is matched by its URI, transitional or
// strict, whatever prefix the document binds to it.
//
// The main part is found through the root relationships, checked against the content types; a
// package whose frame is damaged (no content types or content types not well-formed, root
// relationships missing, not XML or naming a relationships part or the content types as the main
// part) has it found the other way (the content types, else the usual name word/document.xml), and
// what it went without is told. The
// losses are gathered whether the caller asks for them or not, so that every road that reads a
// package (the search's, the text's) does the same work and fails or reads alike.
//
// Design: the main part is tokenized as it is inflated (no copy of the whole
// part), and its text goes to the sink in pieces as it is met (a run's text of
// up to a token's size is decoded a slice at a time), so that nothing grows
// with the document; skipped subtrees are tracked by the depth at which they
// started. Work is bounded by the main text's length and by the count of
// elements (kWordElementLimit): beyond either the reading stops, the text read
// so far is handed on, and then the document fails.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "office/detail/docxbound.h"
#include "office/detail/namedparts.h"
#include "office/wordtext.h"
#include "platform/textcodec.h"
#include "xls/base/xlsexception.h"
#include "xls/package/xlspackageopc.h"
#include "xls/package/xlspartfault.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszip.h"
#include "xls/package/xpgreadxml.h"

namespace kws {

namespace {

// Parts read whole (content types, relationships) are small; anything larger is
// not a document.
constexpr size_t kSmallPartLimit = size_t(16) << 20;

constexpr std::u16string_view kMainTypes[] = {
    u"application/"
    u"vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
    u"application/"
    u"vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    u"application/vnd.ms-word.document.macroEnabled.main+xml",
    u"application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
};

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && AsciiUpperCopy(a) == AsciiUpperCopy(b);
}

bool IsMainType(std::u16string_view type) {
  return std::any_of(std::begin(kMainTypes), std::end(kMainTypes),
                     [&](std::u16string_view t) { return EqualNoCase(t, type); });
}

// Collects the elements of a small frame part (the content types, a relationships part).
class ElementCollector : public xls::TXpgReadXML {
 public:
  struct Item {
    std::u16string_view element;  // its local name, one of kElements
    std::vector<std::pair<std::u16string_view, std::u16string>> attributes;
    std::u16string_view Get(std::u16string_view name) const {
      for (const auto& [n, v] : attributes)
        if (n == name) return v;
      return {};
    }
  };
  // Only the elements and attributes the package's frame is asked about are kept (by their local
  // names, and the attributes' names as written), so that a part of hundreds of thousands of
  // relationships or overrides holds two or three texts an element, not every name and value.
  void BeginTag() override {
    const std::string_view local = RawLocalName();
    const auto element = std::find_if(std::begin(kElements), std::end(kElements),
                                      [&](const auto& e) { return e.first == local; });
    if (element == std::end(kElements)) return;
    Item item{element->second, {}};
    for (int i = 0; i < Attributes().Count(); ++i) {
      const std::string_view name = Attributes().RawName(i);
      for (const auto& [bytes, wide] : kAttributes)
        if (bytes == name) item.attributes.emplace_back(wide, Attributes().GetValues(i));
    }
    items.push_back(std::move(item));
  }
  std::vector<Item> items;

 private:
  static constexpr std::pair<std::string_view, std::u16string_view> kElements[] = {
      {"Relationship", u"Relationship"}, {"Override", u"Override"}, {"Default", u"Default"}};
  static constexpr std::pair<std::string_view, std::u16string_view> kAttributes[] = {
      {"Type", u"Type"},         {"Target", u"Target"},           {"TargetMode", u"TargetMode"},
      {"PartName", u"PartName"}, {"ContentType", u"ContentType"}, {"Extension", u"Extension"}};
};

// The text of the main part, handed to a writer as it is read.
class MainPartReader : public xls::TXpgReadXML {
 public:
  MainPartReader(WordTextWriter& out, int64_t elementLimit) : out_(out), elementLimit_(elementLimit) {
    PreserveSpaces = true;
    RecoverEndTags(true);  // an end tag that closes nothing open is stepped over, and told
  }

  // The reading stopped at a bound: what it was, or nullptr.
  const char* overBound() const { return overBound_; }

  void BeginTag() override {
    if (++elements_ > elementLimit_) return Stop("package: too many elements in the main part");
    if (Depth() == 1 && !IsWord()) LenientHere("the document element is not in the Word namespace");
    if (skipDepth_ || !IsWord()) return;
    switch (Role(RawLocalName())) {
      case Kind::Skipped:
        if (!IsEmptyElement()) skipDepth_ = Depth();
        return;
      case Kind::Text: {
        // The text after the start tag, decoded a slice at a time.
        std::string_view bytes = TextBytes();
        while (!bytes.empty()) {
          constexpr size_t kSlice = 65536;
          const size_t take =
              bytes.size() <= kSlice ? bytes.size() : Utf8CompleteEnd(bytes.substr(0, kSlice));
          const std::u16string text = Utf8ToUtf16(bytes.substr(0, take ? take : bytes.size()));
          if (readingDepth_)
            readings_ += text;
          else
            out_.Put(text);
          bytes.remove_prefix(take ? take : bytes.size());
        }
        if (out_.total() + readings_.size() > kWordMainTextLimit) return Stop("package: main text too large");
        break;
      }
      case Kind::Break:
        Break();
        break;
      case Kind::Hyphen:
        if (readingDepth_)
          readings_ += u'-';
        else
          out_.Put(u'-');
        break;
      case Kind::Reading:
        if (!readingDepth_ && !IsEmptyElement()) readingDepth_ = Depth();
        return;
      case Kind::Ends:
      case Kind::Other:
        return;  // nothing written: the writer cannot have stopped
    }
    if (out_.stopped()) Abort();
  }

  // Takes back the text of the paragraph (or cell) open where the reading of damaged bytes ended:
  // the junk an inflater writes before it notices its damage may read well-formed up to there.
  // True when it held text; false also when some of it went to the sink already (a paragraph
  // longer than a piece), which then stays.
  bool DropOpenParagraph() {
    const bool readings = !readings_.empty();
    readings_.clear();
    readingDepth_ = 0;
    return out_.DropSinceBreak() || readings;
  }

  // The readings not yet written, after the text before them (the end of the part).
  void Finish() {
    if (!overBound_ && !out_.stopped()) PutReadings();
  }

  void Comment() override {
    if (++elements_ > elementLimit_) Stop("package: too many elements in the main part");
  }
  void Declaration() override {
    if (++elements_ > elementLimit_) return Stop("package: too many elements in the main part");
    TXpgReadXML::Declaration();
  }

  // An end tag passed over (an end tag inserted before it closed its element early): a paragraph's
  // or a cell's end stays a break between the texts on either side.
  void EndTagPassedOver() override {
    if (skipDepth_ || !IsWord() || Role(RawLocalName()) != Kind::Ends) return;
    Break();
    if (out_.stopped()) Abort();
  }

  void EndTag() override {
    if (skipDepth_) {
      if (Depth() == skipDepth_) skipDepth_ = 0;
      return;
    }
    if (!IsWord()) return;
    if (readingDepth_ && Depth() == readingDepth_) {
      readingDepth_ = 0;
      ReadingBreak();
      return;
    }
    if (Role(RawLocalName()) != Kind::Ends) return;
    Break();
    if (out_.stopped()) Abort();
  }

 private:
  // A break in the text: in a reading, one between its parts; in the main text, a break, then the
  // readings met since the last one, each between breaks, so that base text never runs into a
  // reading and a reading is found as written.
  void Break() {
    if (readingDepth_) return ReadingBreak();
    out_.Break();
    PutReadings();
  }
  void ReadingBreak() {
    if (!readings_.empty() && readings_.back() != kWordTextBreak) readings_ += kWordTextBreak;
  }
  void PutReadings() {
    if (readings_.empty()) return;
    out_.Break();
    for (char16_t c : readings_) {
      if (c == kWordTextBreak)
        out_.Break();
      else
        out_.Put(c);
    }
    out_.Break();
    readings_.clear();
  }

  // What a word-processing element is to the text: a subtree that is not part of it (deleted or
  // moved text, field instructions, text boxes), text (w:t), a break (w:tab, w:ptab, w:br,
  // w:cr), a non-breaking hyphen, an element whose end is a break (w:p, w:tc), or the reading
  // of a ruby (w:rt, beside its base text in w:rubyBase). Told by length first, so that the
  // usual element (w:r, w:rPr, w:hyperlink) costs one or two compares.
  enum class Kind { Other, Skipped, Text, Break, Hyphen, Ends, Reading };
  static Kind Role(std::string_view n) {
    const auto is = [&n]<size_t N>(const char(&name)[N]) { return std::memcmp(n.data(), name, N - 1) == 0; };
    switch (n.size()) {
      case 1:
        return n[0] == 't' ? Kind::Text : n[0] == 'p' ? Kind::Ends : Kind::Other;
      case 2:
        return is("br") || is("cr") ? Kind::Break
               : is("tc")           ? Kind::Ends
               : is("rt")           ? Kind::Reading
                                    : Kind::Other;
      case 3:
        return is("tab") ? Kind::Break : is("del") ? Kind::Skipped : Kind::Other;
      case 4:
        return is("ptab") ? Kind::Break : Kind::Other;
      case 7:
        return is("delText") ? Kind::Skipped : Kind::Other;
      case 8:
        return is("moveFrom") ? Kind::Skipped : Kind::Other;
      case 9:
        return is("instrText") ? Kind::Skipped : Kind::Other;
      case 11:
        return is("txbxContent") ? Kind::Skipped : Kind::Other;
      case 12:
        return is("delInstrText") ? Kind::Skipped : Kind::Other;
      case 13:
        return is("noBreakHyphen") ? Kind::Hyphen : Kind::Other;
      default:
        return Kind::Other;
    }
  }

  // The tokenizer resolves each element's prefix through the bindings in scope.
  bool IsWord() const { return Namespace() == xls::TXpgNs::WordprocessingML; }

  void Stop(const char* why) {
    overBound_ = why;
    Abort();
  }

  WordTextWriter& out_;
  int skipDepth_ = 0;
  int readingDepth_ = 0;     // of the reading (w:rt) whose text is in hand, 0 outside one
  std::u16string readings_;  // the readings since the last break, each ended by a break
  int64_t elements_ = 0;
  const int64_t elementLimit_;
  const char* overBound_ = nullptr;
};

// Runs `read` over the part `part`. A fault met there names the part in its place; one of the
// part's XML also the unit: "package: Unexpected end of file in XML (word/document.xml, line 2,
// column 1578)". The zip layer's faults keep their own words, which name the unit ("ZLib decompress
// error (word/document.xml, byte offset 0 of the entry's inflated data)").
template <class F>
decltype(auto) InPart(std::u16string_view part, F&& read) {
  try {
    return read();
  } catch (const WordTextError&) {
    throw;
  } catch (...) {
    try {
      xls::RethrowAsXLSRWException(part);
    } catch (const xls::XLSRWException& e) {
      if (xls::XpgIsXmlFault(e)) throw WordTextError("package: " + std::string(e.what()));
      throw;
    }
  }
}

// A small part read whole and collected.
void CollectPart(xls::TXLSZipArchive& zip, int index, ElementCollector& into) {
  const std::u16string& name = zip.Items(index).Name();
  InPart(name, [&] { into.LoadFromBytes(zip.Items(index).NewReader()->ReadAll(kSmallPartLimit)); });
}

// The index of part `name` in the archive (found also where the archive has it without the
// name's %XX escapes), or -1.
int FindPart(const xls::TXLSZipArchive& zip, std::u16string_view name) {
  return zip.Find(xls::opc::EntryName(name, [&zip](std::u16string_view n) { return zip.Find(n) >= 0; }));
}

constexpr std::u16string_view kUsualMainPart = u"word/document.xml";
constexpr std::u16string_view kContentTypesPart = u"[Content_Types].xml";
constexpr std::u16string_view kPackageRelsPart = u"_rels/.rels";

// A part of the package's frame read whole: its elements, or why it could not be read.
struct FramePart {
  bool present = false;
  std::string fault;  // the error met reading it, without the "package: " of its text
  std::vector<ElementCollector::Item> items;
  bool read() const { return present && fault.empty(); }
};

// Reads a frame part. A relationships part that is damaged (not XML, its zip entry damaged or cut
// short) keeps what went wrong, so that the main part can still be found the other way and the
// loss told. The content types whose XML cannot be read past a fault keep the elements read before
// it and the fault; any other failure of theirs (their entry damaged, a bound) fails the document.
FramePart ReadFramePart(xls::TXLSZipArchive& zip, std::u16string_view name) {
  FramePart part;
  const int index = FindPart(zip, name);
  if (index < 0) return part;
  part.present = true;
  ElementCollector elements;
  const bool types = name == kContentTypesPart;
  try {
    CollectPart(zip, index, elements);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // InPart turns a fault of the XML, and only that, into a WordTextError of the package.
    if (types && !dynamic_cast<const WordTextError*>(&e)) throw;
    constexpr std::string_view kHead = "package: ";
    const std::string_view why = e.what();
    part.fault = why.starts_with(kHead) ? why.substr(kHead.size()) : why;
    if (!types) return part;
  }
  part.items = std::move(elements.items);
  return part;
}

// True for a part that holds no document whatever a package says of it: a relationships part
// (in a folder "_rels") and the content types.
bool HoldsNoDocument(std::u16string_view name) {
  if (EqualNoCase(name, kContentTypesPart)) return true;
  const size_t slash = name.rfind(u'/');
  if (slash == std::u16string_view::npos) return false;
  std::u16string_view folder = name.substr(0, slash);
  if (const size_t up = folder.rfind(u'/'); up != std::u16string_view::npos) folder.remove_prefix(up + 1);
  return EqualNoCase(folder, u"_rels");
}

// How the main part was found, and what of the package's frame it was found without.
struct MainPart {
  std::u16string name;  // inside the archive; empty when there is none
  FramePart types;      // the content types, read once for the losses told after
  std::string told;     // "package: ..." when the frame was not whole, else empty
};

// Finds the main part: the first target of the root relationships of the main part's type (a
// target that is a relationships part or the content types is passed over), checked against the
// content types when they were read (read in part, where they name it); else the first part the
// content types (or those read before their fault) give a main part's type; without the content
// types whole, the part of the usual name where the archive holds it. A
// relationship whose target has another content type names a document of another kind: none is
// found then.
MainPart FindMainPart(xls::TXLSZipArchive& zip) {
  MainPart out;
  out.types = ReadFramePart(zip, kContentTypesPart);
  const FramePart& types = out.types;
  // Content types read in part (their XML not read past a fault) say a part's type where they
  // hold an Override of it; their Defaults may stand before the Override that the fault cut off.
  auto contentType = [&](const std::u16string& part) {
    for (const auto& it : types.items)
      if (it.element == u"Override" && it.Get(u"PartName").starts_with(u'/') &&
          EqualNoCase(it.Get(u"PartName").substr(1), part))
        return std::u16string(it.Get(u"ContentType"));
    if (!types.read()) return std::u16string();
    const size_t dot = part.rfind(u'.');
    const std::u16string ext = dot == std::u16string::npos ? u"" : part.substr(dot + 1);
    for (const auto& it : types.items)
      if (it.element == u"Default" && EqualNoCase(it.Get(u"Extension"), ext))
        return std::u16string(it.Get(u"ContentType"));
    return std::u16string();
  };

  std::vector<std::string> faults;
  if (!types.present && zip.HasDirectory()) faults.push_back("[Content_Types].xml not in the package");
  if (!types.fault.empty()) faults.push_back("[Content_Types].xml damaged (" + types.fault + ")");
  const FramePart rels = ReadFramePart(zip, kPackageRelsPart);
  if (!rels.present) faults.push_back("_rels/.rels not in the package");
  if (!rels.fault.empty()) faults.push_back("_rels/.rels damaged (" + rels.fault + ")");
  const char* road = "the package relationships";
  bool another = false;          // the relationships name a document of another kind
  bool namedNoDocument = false;  // they name a part that holds none
  for (const auto& r : rels.items) {
    constexpr std::u16string_view kSuffix = u"/officeDocument";
    const std::u16string_view type = r.Get(u"Type");
    if (r.element != u"Relationship" || type.size() < kSuffix.size() ||
        type.compare(type.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    const std::u16string target = xls::opc::ResolvePartName(u"", r.Get(u"Target"));
    if (HoldsNoDocument(target)) {
      // Told once, however many such relationships the part holds.
      if (!namedNoDocument)
        faults.push_back("_rels/.rels names " + Utf16ToUtf8(target) +
                         " as the main part, which holds no document");
      namedNoDocument = true;
      continue;
    }
    if (const std::u16string declared = contentType(target); !declared.empty() || types.read()) {
      if (IsMainType(declared))
        out.name = target;
      else
        another = true;
    } else if (FindPart(zip, target) >= 0) {
      out.name = target;
    }
    break;
  }
  if (another) return out;
  if (out.name.empty() && !types.items.empty()) {
    road = "[Content_Types].xml";
    for (const auto& it : types.items) {
      if (it.element != u"Override" || !IsMainType(it.Get(u"ContentType"))) continue;
      const std::u16string part = xls::opc::ResolvePartName(u"", it.Get(u"PartName"));
      if (!part.empty() && !HoldsNoDocument(part)) {
        out.name = part;
        break;
      }
    }
  }
  if (out.name.empty() && !types.read() && FindPart(zip, kUsualMainPart) >= 0) {
    road = "its usual name";
    out.name = kUsualMainPart;
  }
  if (out.name.empty() || faults.empty()) return out;
  out.told = "package: ";
  for (size_t i = 0; i < faults.size(); ++i) out.told += (i ? "; " : "") + faults[i];
  out.told += "; the main part " + Utf16ToUtf8(out.name) + " found through " + road;
  return out;
}

// What an archive read without its directory (cut short, or its directory damaged, so that its
// entries were found by their local headers) lacks of what the package names: the parts its
// content types list and those the main part's relationships name. One text in the form of the
// package's errors.
std::string NotFoundText(xls::TXLSZipArchive& zip, const std::u16string& main, const FramePart& types) {
  // Each name once, in the order named.
  detail::NamedParts parts;
  parts.Add(main);
  if (types.present) {
    for (const auto& it : types.items)
      if (it.element == u"Override") parts.Add(xls::opc::ResolvePartName(u"", it.Get(u"PartName")));
  } else {
    parts.Add(std::u16string(kContentTypesPart));
  }
  const size_t slash = main.rfind(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"" : main.substr(0, slash);
  const std::u16string relsName = (folder.empty() ? u"" : folder + u"/") + u"_rels/" +
                                  main.substr(slash == std::u16string::npos ? 0 : slash + 1) + u".rels";
  // A damaged relationships part of the main part costs the names it holds, told.
  const FramePart relations = ReadFramePart(zip, relsName);
  for (const auto& it : relations.items)
    if (it.element == u"Relationship" && !EqualNoCase(it.Get(u"TargetMode"), u"External"))
      parts.Add(xls::opc::ResolvePartName(folder, it.Get(u"Target")));
  // Parts not there, parts whose data runs past the end of the archive, and the relationships
  // part if it could not be read.
  std::vector<std::u16string> missing, cut;
  for (const std::u16string& name : parts.named) {
    const int index = FindPart(zip, name);
    if (index < 0)
      missing.push_back(name);
    else if (zip.Items(index).CutShort())
      cut.push_back(name);
  }
  std::string text = "package: zip directory missing or damaged, " + std::to_string(zip.Count()) +
                     (zip.Count() == 1 ? " entry" : " entries") + " found by their local headers";
  if (missing.empty() && cut.empty() && relations.fault.empty())
    return text + "; every part the package names found, what followed them not known";
  constexpr size_t kNamed = 8;
  const auto list = [&text](const char* what, const std::vector<std::u16string>& names) {
    if (names.empty()) return;
    text += what;
    for (size_t i = 0; i < names.size() && i < kNamed; ++i) text += (i ? ", " : "") + Utf16ToUtf8(names[i]);
    if (names.size() > kNamed) text += " and " + std::to_string(names.size() - kNamed) + " more";
  };
  list("; cut short: ", cut);
  list("; not found: ", missing);
  if (!relations.fault.empty()) text += "; damaged: " + Utf16ToUtf8(relsName) + " (" + relations.fault + ")";
  return text;
}

// The index of the main part in the archive, and what the package was opened without: the frame
// parts not read, and for an archive read without its directory, the parts it lacks. The same
// work whether the caller asks for the losses or not, so that every road reads a package alike.
int OpenMainPart(xls::TXLSZipArchive& zip, WordTextLost& told) {
  const MainPart main = FindMainPart(zip);
  const int index = main.name.empty() ? -1 : FindPart(zip, main.name);
  // Without its directory the archive is cut short or no archive: that is what to tell.
  if (index < 0 && !zip.HasDirectory()) xls::RaiseNoDirectory(zip, "word-processing main part");
  if (main.name.empty()) throw WordTextError("package: no word-processing main part");
  if (index < 0) throw WordTextError("package: main part missing (" + Utf16ToUtf8(main.name) + ")");
  // Told before the main part is read, so that one read whole is named as read in part too.
  if (!zip.HasDirectory()) told.push_back({NotFoundText(zip, zip.Items(index).Name(), main.types)});
  if (zip.ScanEndsByRecord() > 0) told.push_back({"package: " + zip.ScanBudgetNote()});
  if (!main.told.empty()) told.push_back({main.told});
  for (const xls::TXLSZipArchive::TLeftOut& left : zip.LeftOut())
    told.push_back({"package: zip entry " + Utf16ToUtf8(left.Name) +
                    " not read: its directory record places it past the end of the file (" + left.Why + ")"});
  if (const size_t more = zip.LeftOutCount() - zip.LeftOut().size())
    told.push_back(
        {"package: " + std::to_string(more) +
         " more zip entries not read: their directory records place them past the end of the file"});
  return index;
}

// The kind of a telling of the main part, as the package layer gave it.
WordToldKind WordKindOf(xls::TPartToldKind kind) {
  switch (kind) {
    case xls::TPartToldKind::ReadWhole:
      return WordToldKind::Damaged;
    case xls::TPartToldKind::ReadPast:
      return WordToldKind::Past;
    case xls::TPartToldKind::Lost:
      break;
  }
  return WordToldKind::Lost;
}

}  // namespace

void CheckDocxFile(std::string_view bytes) {
  xls::TXLSViewStream stream(bytes);
  xls::TXLSZipArchive zip;
  zip.OpenRead(stream);
  WordTextLost told;
  OpenMainPart(zip, told);
}

void ReadDocxText(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost) {
  detail::ReadDocxText(bytes, sink, kWordElementLimit, lost);
}

void detail::ReadDocxText(std::string_view bytes, const WordTextSink& sink, int64_t elementLimit,
                          WordTextLost* lost) {
  xls::TXLSViewStream stream(bytes);
  xls::TXLSZipArchive zip;
  zip.OpenRead(stream);
  WordTextLost told;
  const xls::TXLSZipFile& main = zip.Items(OpenMainPart(zip, told));
  if (lost) lost->insert(lost->end(), told.begin(), told.end());
  auto reader = main.NewReader();
  reader->SetPartName(main.Name());  // the place of a fault the reading steps over names the part
  // Where its zip entry turns out damaged is noted, so that such a failure is told from one of the XML.
  xls::TXLSEntryBytes entry(*reader, main.Name());
  WordTextWriter out(sink);
  MainPartReader text(out, elementLimit);
  // A main part cut short (told above) is read as far as its bytes go: its data ends there, so
  // that the failure met at that end (its CRC-32, or the XML left open) is what the cut told. A
  // whole one whose entry is damaged is read up to the damage, and told (its CRC-32 alone failing,
  // it was read whole as it inflated); one damaged before its first byte is not read at all.
  // A whole one whose XML cannot be read past a fault (not well-formed: a tag cut or past the
  // nesting limit, more stray end tags than the reader steps over, ...) keeps the text read before
  // the fault, told, as a workbook's sheet does; one that gave no text before it is not read.
  const bool cut = main.CutShort();
  // Which fault it was, by the entry's one rule (TXLSEntryBytes::FaultOf), asked of the fault as
  // the reading raised it: a fault of the frame and the reader's own are thrown again, the damage
  // is named before the XML's fault it may have caused.
  xls::TEntryFault fault = xls::TEntryFault::Frame;
  try {
    InPart(main.Name(), [&] {
      try {
        text.LoadFromStream(entry);
      } catch (const std::exception& e) {
        fault = entry.FaultOf(e);
        throw;
      }
    });
  } catch (const std::exception& e) {
    if (fault == xls::TEntryFault::Frame || fault == xls::TEntryFault::Reader) throw;
    // InPart turned a fault of the XML into a WordTextError of the package.
    constexpr std::string_view kHead = "package: ";
    const std::string_view why = e.what();
    const std::string xmlFault(why.starts_with(kHead) ? why.substr(kHead.size()) : why);
    if (!cut && fault == xls::TEntryFault::Damage) {
      if (entry.BytesRead() == 0) throw;
      // Read up to a fault in damaged bytes (not whole): the paragraph open there is dropped.
      const bool dropped = !entry.ReadWhole() && text.DropOpenParagraph();
      if (lost) {
        // Read whole as it inflated (its checksum alone failed, its XML to the end), or read in part.
        const xls::TPartTold told = xls::PartEndTold(entry, fault, "text", false, xmlFault);
        lost->push_back({"package: " + Utf16ToUtf8(main.Name()) + " " + told.text +
                             (dropped ? "; the paragraph open there dropped" : ""),
                         WordKindOf(told.kind)});
      }
    } else if (!cut) {
      if (!why.starts_with(kHead) || out.total() == 0) throw;
      if (lost) {
        const xls::TPartTold told = xls::PartEndTold(entry, fault, "text", false, xmlFault);
        lost->push_back({"package: " + Utf16ToUtf8(main.Name()) + " " + told.text, WordKindOf(told.kind)});
      }
    }
  }
  if (lost && text.SteppedOver() > 0)
    lost->push_back(
        {"package: " + Utf16ToUtf8(main.Name()) + " " + text.SteppedOverText(), WordToldKind::Past});
  text.Finish();
  out.Flush();
  // Beyond a bound, the text before it has been searched: the document then fails, unless the
  // sink needed no more.
  if (text.overBound() && !out.stopped()) throw WordTextError(text.overBound());
}

std::u16string ReadDocxText(std::string_view bytes) {
  std::u16string text;
  ReadDocxText(bytes, [&text](std::u16string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace kws
