#include "quorrel/ocr/http_status.h"

#include <gtest/gtest.h>

namespace quorrel::ocr {
namespace {

// Messages show the standard phrase whatever the server sent, and still read for codes without one.
TEST(HttpStatusText, StandardPhraseOrUnknown) {
  const std::vector<std::pair<long, std::string>> cases{
      {404, "404 Not Found"},
      {503, "503 Service Unavailable"},
      {203, "203 Non Authoritative Information"},
      {599, "599 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(http_status_text(status), text);
}

}  // namespace
}  // namespace quorrel::ocr
