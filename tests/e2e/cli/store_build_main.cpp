// zyvocr as the store-distribution build behaves: file paths refused in favour of standard input
// and output. Only the tests run it.
#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/cli/command_line.h"

int main(int argc, char** argv) {
  zyvocr::testing::setMacAppStoreBuildForTesting(true);
  zyvocr::runCommandLineInterface(argc, argv);
}
