// qprobe: a developer's look at the PDFium this machine loads.
//   qprobe libinfo   the library's path and what the binding's table holds
#include <cstdio>
#include <string>
#include <string_view>

#include "pdfium/sys/dynamic.h"

namespace {

// Returns the process exit code: 1 with the loader's message on stderr, or 0 after the summary is
// printed.
int libinfo() {
  namespace dynamic = quorrel::pdfium_sys::dynamic;
  // A value here means failure: the optional carries the error text, and an empty one lets the
  // code go on to the table.
  if (const auto error = dynamic::load_default()) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 1;
  }
  const dynamic::TableSummary summary = dynamic::pdfium().summary();
  std::printf("%s\n", summary.path.c_str());
  std::printf("%d entries: %d upstream required bound, %d served by our layer, %d of %d optional bound\n",
              summary.entries, summary.requiredBound, summary.extensionsOurs, summary.optionalBound,
              summary.optionalTotal);
  if (summary.extensionsFromLibrary > 0) {
    std::printf("%d extensions exported by the library\n", summary.extensionsFromLibrary);
  }
  std::string empty;
  // The separator goes before each name but the first, so names a and b give "a, b".
  for (const auto& name : summary.emptyOptional) empty += (empty.empty() ? "" : ", ") + name;
  if (!empty.empty()) std::printf("empty: %s\n", empty.c_str());
  return 0;
}

}  // namespace

// Wrong usage exits with 2, which a script can tell from the 1 of a failed load.
int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "libinfo") return libinfo();
  std::fprintf(stderr, "usage: qprobe libinfo\n");
  return 2;
}
