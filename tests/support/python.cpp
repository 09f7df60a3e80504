/*
 * Quotes the interpreter's path for a shell and runs commands, collecting their standard output.
 */
#include "tests/support/python.h"

#include <cstdio>

namespace kws::test {

std::string Python() {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen): a'b gives 'a'\''b'.
  for (const char c : std::string(KWS_PYTHON)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string CommandOutput(const std::string& command, int& status) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  // Reads until fread returns 0, at end of output or on an error.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

}  // namespace kws::test
