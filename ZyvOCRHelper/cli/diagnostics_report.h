// The report a verbose command-line run prints first: which program runs where, its version and
// build kind, whether it may read its input, and how the run was asked to work.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace zyvocr {

// The program's version, "unknown" when the build has none.
std::string cliVersion();

// Thirteen lines. `executable` is the first process argument as given (nullopt: none); input and
// output are shown as typed. Cannot fail.
void printDiagnostics(const std::optional<std::string>& executable, const std::optional<std::string>& input,
                      const std::optional<std::string>& output, bool screenshot, bool silent, std::ostream& out);

}  // namespace zyvocr
