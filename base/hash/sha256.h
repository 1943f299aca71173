// SHA-256 digests as lower-case hex text, of bytes in memory or of a whole file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace zyvocr::base::hash {

// Lower-case hex SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Lower-case hex SHA-256 of a file's contents, read in chunks. Throws std::system_error with the
// errno of a failed open or read.
std::string sha256HexOfFile(const std::filesystem::path& path);

// Incremental form for data that arrives in pieces.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The digest as lower-case hex; the object cannot be updated afterwards.
  std::string finishHex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
  bool finished_ = false;
};

}  // namespace zyvocr::base::hash
