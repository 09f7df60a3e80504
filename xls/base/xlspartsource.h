// Where the bytes of a kept package part come from when the model does not hold them: the
// package reader keeps a part packed and unpacks it only when asked, so that a load never holds
// parts nobody reads. The package layer (xls/package) implements it, the model (xls/model) holds it.
#pragma once

#include <cstdint>
#include <vector>

namespace xls {

class TXLSPartSource {
 public:
  virtual ~TXLSPartSource() = default;
  // The part's bytes; raises when they cannot be read.
  virtual std::vector<uint8_t> Bytes() const = 0;
};

}  // namespace xls
