#include "base/library/runtime_library.h"

#include <dlfcn.h>

namespace zyvocr::base::library {

namespace {

// The loader's explanation of the last failure on this thread.
std::string loaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

}  // namespace

std::optional<RuntimeLibrary> RuntimeLibrary::open(const std::string& name, Binding binding, std::string* reason) {
  // Local: the library's symbols (and those of its dependencies) do not take part in resolving
  // anyone else's, so loading it changes nothing for the libraries already loaded or loaded later.
  const int flags = (binding == Binding::lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL;
  void* handle = dlopen(name.c_str(), flags);
  if (handle == nullptr) {
    if (reason != nullptr) *reason = loaderError();
    return std::nullopt;
  }
  return RuntimeLibrary(handle);
}

void* RuntimeLibrary::address(const char* name, std::string* reason) const {
  dlerror();  // a stale message must not be taken for this look-up's
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && reason != nullptr) *reason = loaderError();
  return symbol;
}

void RuntimeLibrary::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace zyvocr::base::library
