// A component over an engine of a test's own: the whole engine with other file readers (recording
// readers, a reader on one inflate road), so that a test hands its readers through an engine as
// every host does.
#pragma once

#include <memory>
#include <utility>

#include "xls/engine/xlsengine.h"
#include "xls/model/xlsbook.h"

namespace kws::test {

inline std::unique_ptr<xls::TXLSBook> BookWithReaders(xls::TXLSFileReaders readers) {
  auto engine = std::make_shared<xls::TXLSEngine>(*xls::Engine());
  engine->Readers = std::move(readers);
  return std::make_unique<xls::TXLSBook>(std::move(engine));
}

}  // namespace kws::test
