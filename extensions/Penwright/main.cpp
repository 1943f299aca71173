// Penwright FILE...: Convert to plain text files for the selected images and PDFs, as a file
// manager action; each text file is saved beside its file.
#include <memory>

#include "extensions/Penwright/penwright.h"
#include "extensions/host/host.h"

int main(int argc, char** argv) {
  using namespace zyvocr;
  return extension_host::runActionProgram(argc, argv, penwright::bundleInfo(),
                                          [](const ActionViewController::Environment& environment) {
                                            return std::make_shared<penwright::ActionViewController>(environment);
                                          });
}
