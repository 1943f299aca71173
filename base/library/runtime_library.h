// Shared libraries opened at run time, at their first use, so that a program starts without them
// and without everything they pull in. Their symbols stay local to the callers that look them up.
#pragma once

#include <optional>
#include <string>

namespace zyvocr::base::library {

class RuntimeLibrary {
 public:
  // Opens a library by file name (a bare name is searched for as the dynamic loader does), all of
  // its symbols bound at once. It stays loaded until the process ends. Nothing when it cannot be
  // loaded.
  static std::optional<RuntimeLibrary> open(const std::string& name);

  // Points `entry` at the symbol `name` of the library or of the libraries it depends on; answers
  // whether it was found (`entry` is null otherwise).
  template <class Function>
  bool resolve(Function& entry, const char* name) const {
    entry = reinterpret_cast<Function>(address(name));
    return entry != nullptr;
  }

 private:
  explicit RuntimeLibrary(void* handle) : handle_(handle) {}
  void* address(const char* name) const;
  void* handle_;
};

}  // namespace zyvocr::base::library
