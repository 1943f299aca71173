// A small tmpfs of its own, mounted for one test and gone after it; nothing when this process may
// not mount one (mounted() tells).
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/run_program.h"

namespace zyvocr::testing {

class ScratchMount {
 public:
  // `options` are mount's -o options, such as "size=64k" or "ro,size=1m".
  ScratchMount(const std::filesystem::path& at, const std::string& options) : at_(at) {
    std::filesystem::create_directories(at);
    mounted_ = runProgram("/usr/bin/mount", {"-t", "tmpfs", "-o", options, "tmpfs", at.string()}).exitStatus == 0;
  }
  ~ScratchMount() {
    if (mounted_) runProgram("/usr/bin/umount", {at_.string()});
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace zyvocr::testing
