/*
 * Passes the command line to the helper and exits with 0 once it returns.
 */
#include "ZyvOCRHelper/entry.h"

int main(int argc, char** argv) {
  zyvocr::ZyvOCRHelper::main(argc, argv);
  return 0;
}
