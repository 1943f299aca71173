// Stratum FILE...: Searchable PDFs of the selected images and PDFs, as a file
// manager action; each PDF is saved beside its file.
#include <memory>

#include "extensions/Stratum/stratum.h"
#include "extensions/host/host.h"

int main(int argc, char** argv) {
  using namespace zyvocr;
  return extension_host::runActionProgram(argc, argv, stratum::bundleInfo(),
                                          [](const ActionViewController::Environment& environment) {
                                            return std::make_shared<stratum::ActionViewController>(environment);
                                          });
}
