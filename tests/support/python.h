// The Python interpreter CMake found (Python3_EXECUTABLE: Debian's python3 with its packaged
// modules, olefile, msoffcrypto, openpyxl, unless the build chose another), for the tests that run
// a script or a module as their oracle.
#pragma once

#include <string>

namespace kws::test {

// The interpreter's path quoted for a shell command line: `Python() + " -m zipfile ..."`.
std::string Python();

// Runs `command` through the shell and returns what it wrote on its standard output; `status` is
// pclose's status of it (-1 where it could not be started).
std::string CommandOutput(const std::string& command, int& status);

}  // namespace kws::test
