// Unicode simple case folding: the one case rule of the names a workbook gives its parts.
//
// Defined names, sheet names and table names (and a table's column names) compare without regard
// to case in every script, as the programs that write workbooks compare them: "Données" and
// "DONNÉES" name one sheet, "ΣΥΝΟΛΟ" and "σύνολο" differ only in the accent. The rule is Unicode's
// simple case folding (CaseFolding.txt, statuses C and S): each character to one character, so a
// folded text has as many UTF-16 units as the text. Full folding, which turns German sharp s into
// "ss", is not taken: "Größe" and "GRÖSSE" are two names, "Größe" and "GRÖẞE" one (capital sharp s
// folds to sharp s). The dotted capital I of Turkish folds to nothing else (its full folding is two
// characters), and the dotless small i stays: neither is i. The table is generated from the Unicode
// character database by tools/unicode/gen_casefold.py (casefold.gen.h).
// The text search's keywords keep their own rule (the letters a to z): this is for names only.
#pragma once

#include <string>
#include <string_view>

namespace kws {

// What one character folds to; a code point that folds to no other (a surrogate, one past
// U+10FFFF) is given back as it is.
char32_t FoldCaseChar(char32_t c);
// The text with every character folded, a surrogate pair as the one character it stands for (a
// lone surrogate stays): as many units as `s`.
std::u16string FoldCase(std::u16string_view s);
// Equal texts once both are folded, compared without making them.
bool SameFolded(std::u16string_view a, std::u16string_view b);

}  // namespace kws
