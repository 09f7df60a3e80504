// The Python interpreter CMake found (Python3_EXECUTABLE: Debian's python3 with its packaged
// modules, olefile, msoffcrypto, openpyxl, unless the build chose another), for the tests that run
// a script or a module as their oracle.
#pragma once

#include <string>

namespace kws::test {

// The interpreter's path quoted for a shell command line: `Python() + " -m zipfile ..."`.
std::string Python();

}  // namespace kws::test
