// Comma-separated text as the search window uses it: the keywords typed in the search field and
// the four fields of a result-list line.
//
// A text is split at every separator: "," in a list line; "," or the full-width comma "，" (what a
// Chinese input method types) between keywords. A field that starts with a double quote runs to
// the matching closing quote, loses both quotes, takes a doubled quote inside as one quote, and
// may contain separators; characters after the closing quote up to the next separator are kept as
// they are. A text that ends with a separator ends with an empty field; an empty text has no
// fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

// The fields of a list line: split at ",".
std::vector<std::u16string> SplitCommaText(std::u16string_view text);

// The keywords of a search text: split at "," and at "，". A keyword made only of white space of
// any kind (blanks, TAB, line breaks, the no-break, ideographic and zero-width spaces), quoted or
// not, is given as an empty one, which every routine passes over: "word, " and "word,\t" find
// what "word" finds. Every routine, the window and search_tree split keywords with this one.
std::vector<std::u16string> SplitKeywords(std::u16string_view findtxt);

// True when the search text holds no keyword to look for: every keyword is empty once its blanks
// are removed, or white space alone ("", "  ", ",,", "，，", " , ", "\t").
bool NoKeywords(std::u16string_view findtxt);

// Quotes a field for writing when it holds ",", a double quote (inner quotes doubled) or a line
// break (CR, LF: a list's reader takes the row on over the lines the field holds), so that
// SplitCommaText gives it back unchanged; any other field is returned as it is.
std::u16string QuoteCommaField(std::u16string_view field);

// The text with every blank (U+0020) removed; the text and PDF routines split this form.
std::u16string RemoveBlanks(std::u16string_view text);

}  // namespace kws::app
