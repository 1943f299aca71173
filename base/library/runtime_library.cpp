#include "base/library/runtime_library.h"

#include <dlfcn.h>

namespace zyvocr::base::library {

std::optional<RuntimeLibrary> RuntimeLibrary::open(const std::string& name) {
  // Local: the library's symbols (and those of its dependencies) do not take part in resolving
  // anyone else's, so loading it changes nothing for the libraries already loaded or loaded later.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  return RuntimeLibrary(handle);
}

void* RuntimeLibrary::address(const char* name) const { return dlsym(handle_, name); }

}  // namespace zyvocr::base::library
