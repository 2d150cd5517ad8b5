/*
 * Wraps a dlopen handle that the object closes when destroyed; a failed load gives null instead of
 * an object.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qv::sys {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Open(const std::string& name) {
  // RTLD_NOW makes unresolved functions fail here, not at their first call.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::make_unique<TSharedLibrary>(TKey{}, handle);
}

TSharedLibrary::~TSharedLibrary() {
  dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace qv::sys
