// A text made one line for a report: the messages of the engine, the reasons a file was not read
// or was read only in part, as the search's views show them one a line.
#pragma once

#include <string>

namespace kws {

// The text on one line: each run of line breaks (CR, LF) becomes one blank, so that a message or
// a reason never spans two lines of a report. For UTF-16 and for UTF-8, whose CR and LF bytes are
// never part of another character.
template <class Char>
std::basic_string<Char> OneLine(std::basic_string<Char> text) {
  size_t out = 0;
  bool inBreak = false;  // the unit before was a line break
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lineBreak = text[i] == Char('\r') || text[i] == Char('\n');
    if (!(lineBreak && inBreak)) text[out++] = lineBreak ? Char(' ') : text[i];
    inBreak = lineBreak;
  }
  text.resize(out);
  return text;
}

}  // namespace kws
