// Grabber FILE...: Copy Text To Clipboard for the selected file, as a file manager action.
#include <memory>

#include "extensions/Grabber/grabber.h"
#include "extensions/host/host.h"

int main(int argc, char** argv) {
  using namespace zyvocr;
  return extension_host::runActionProgram(argc, argv, grabber::bundleInfo(),
                                          [](const ActionViewController::Environment& environment) {
                                            return std::make_shared<grabber::ActionViewController>(environment);
                                          });
}
