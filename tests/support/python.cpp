#include "tests/support/python.h"

namespace kws::test {

std::string Python() {
  std::string quoted = "'";
  for (const char c : std::string(KWS_PYTHON)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace kws::test
