// Shared libraries opened at run time, at their first use, so that a program starts without them
// and without everything they pull in. Their symbols stay local to the callers that look them up.
#pragma once

#include <optional>
#include <string>

namespace zyvocr::base::library {

class RuntimeLibrary {
 public:
  // When the library's own references to other libraries are bound: all at once when it opens,
  // or each at its first call (a library with a reference nothing can satisfy still opens).
  enum class Binding { immediate, lazy };

  // Opens a library by file name (a bare name is searched for as the dynamic loader does). It
  // stays loaded until the process ends unless close() is called. Nothing when it cannot be
  // loaded; `reason` then receives the loader's explanation.
  static std::optional<RuntimeLibrary> open(const std::string& name, Binding binding = Binding::immediate,
                                            std::string* reason = nullptr);

  // Points `entry` at the symbol `name` of the library or of the libraries it depends on; answers
  // whether it was found (`entry` is null otherwise, and `reason` receives the loader's
  // explanation).
  template <class Function>
  bool resolve(Function& entry, const char* name, std::string* reason = nullptr) const {
    entry = reinterpret_cast<Function>(address(name, reason));
    return entry != nullptr;
  }

  // Unloads the library. Only for a library none of whose symbols is still in use; the object
  // must not be used afterwards.
  void close();

 private:
  explicit RuntimeLibrary(void* handle) : handle_(handle) {}
  void* address(const char* name, std::string* reason) const;
  void* handle_;
};

}  // namespace zyvocr::base::library
