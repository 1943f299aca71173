// An X server of a test's own (Xvfb) on the first free display number from 50 on, stopped with
// the object. A display counts as taken only while the process in its lock file lives: a server
// killed without clean-up leaves its lock behind, and Xvfb itself replaces such stale locks. The
// server is ready once it holds the lock and answers a client.
#pragma once

#include <optional>
#include <string>

#include "base/process/process.h"

namespace zyvocr::testing {

class VirtualScreen {
 public:
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // ":<number>", for DISPLAY.
  const std::string& display() const { return display_; }
  explicit operator bool() const { return server_.has_value(); }

 private:
  std::optional<base::process::Child> server_;
  std::string display_;
};

}  // namespace zyvocr::testing
