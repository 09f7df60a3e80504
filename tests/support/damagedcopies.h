// Damaged copies of a real package for the tests of what a reader tells of the parts it read from
// them: tests/support/damaged_copies.py writes them (a byte of a part's deflate data flipped at
// places spread over it, the part cut and repacked with a wrong CRC-32, its document element's
// namespace damaged, its CRC-32 alone) and lists each with lxml's strict verdict on its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python.h"
#include "tests/support/tempdir.h"

namespace kws::test {

// One copy as the script lists it.
struct DamagedCopy {
  std::string name;    // file name in the folder the copies were written to
  std::string part;    // the part damaged
  std::string kind;    // "flip-N", "cut", "ns" or "crc"
  std::string strict;  // lxml's strict parse of the part's bytes: "ok", "not-utf8" or "bad"
};

// Writes the copies of `package` with the `parts` damaged into `dir`, from `seed`; `status` is the
// script's exit status (0 when it ran), `command` the command line it was run with.
inline std::vector<DamagedCopy> MakeDamagedCopies(const std::filesystem::path& package,
                                                  const std::filesystem::path& dir, uint32_t seed,
                                                  const std::vector<std::string>& parts, int& status,
                                                  std::string& command) {
  command = Python() + " '" + (SourceDir() / "tests/support/damaged_copies.py").string() + "' '" +
            package.string() + "' '" + dir.string() + "' " + std::to_string(seed);
  for (const std::string& part : parts) command += " " + part;
  std::istringstream manifest(CommandOutput(command, status));
  std::vector<DamagedCopy> copies;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    DamagedCopy& copy = copies.emplace_back();
    std::getline(fields, copy.name, '\t');
    std::getline(fields, copy.part, '\t');
    std::getline(fields, copy.kind, '\t');
    std::getline(fields, copy.strict, '\t');
  }
  return copies;
}

}  // namespace kws::test
