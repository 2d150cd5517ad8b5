/*
 * Loads a DLL by name and looks up its exports; the object that Open returns unloads it when
 * destroyed, so an address from Symbol must not be used after that.
 */
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace qv::sys {

std::unique_ptr<TSharedLibrary> TSharedLibrary::Open(const std::string& name) {
  HMODULE module = LoadLibraryW(win32::Wide(name).c_str());
  if (module == nullptr) return nullptr;
  return std::make_unique<TSharedLibrary>(TKey{}, reinterpret_cast<void*>(module));
}

TSharedLibrary::~TSharedLibrary() {
  FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

void* TSharedLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

}  // namespace qv::sys
