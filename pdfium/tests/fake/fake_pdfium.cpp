// A stand-in "libpdfium.so" for the binding's tests: it exports the first entry point of the table
// and nothing else, so resolving the table fails on the second name.
extern "C" __attribute__((visibility("default"))) void FPDF_InitLibrary() {}
