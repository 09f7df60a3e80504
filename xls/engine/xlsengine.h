// The spreadsheet engine composed in one place. Every reader library gives its parts as plain
// functions and makers; this unit puts them into one `TXLSEngine` value (the package reader, the
// legacy reader with its drawings and notes, the decryptor of encrypted packages, the formula
// binding, the sheet drawing makers and the pivot makers) and every host makes its components
// through it, so a window, a tool and a test read a file the same way.
//
// Design choice: the engine is one immutable value shared by every component (a function-local
// static made on first use); what differs between hosts is a component's `TXLSLoadOptions`, never
// which parts a host happened to link or register.
#pragma once

#include <memory>

#include "xls/model/formatsettings.h"
#include "xls/model/xlsbook.h"

namespace xls {

// The whole engine; the same object on every call.
std::shared_ptr<const TXLSEngine> Engine();

// What a search reads: the cells alone (no drawings with their charts, legacy (VML) ones too, no
// pivot tables, no comments).
TXLSLoadOptions SearchLoadOptions();

// A new component over the whole engine.
std::unique_ptr<TXLSBook> NewBook(const TXLSLoadOptions& options = {},
                                  const FormatSettings& settings = DefaultFormatSettings());

}  // namespace xls
