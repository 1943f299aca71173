# The ToUnicode repair, content balance and page-image encoding: what they add to the pdf-writer
# library (the content scanner, qpdf, openjpeg, libjpeg) and their fuzz targets. Included from this
# folder's CMakeLists.txt.
target_link_libraries(zyv_pdf_writer PUBLIC zyv_quartz PkgConfig::QPDF PkgConfig::OPENJPEG PkgConfig::JPEG)

zyv_fuzzer(pdf_cmap_parser_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/cmap_parser_fuzzer.cpp
  DEPS zyv_pdf_writer
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/cmap_corpus)

zyv_fuzzer(pdf_content_scanner_fuzzer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/content_scanner_fuzzer.cpp
  DEPS zyv_pdf_writer
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/content_corpus)
