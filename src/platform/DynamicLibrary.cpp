/*
 * Owns at most one dlopen handle: loading, move assignment and destruction close the one held
 * before, and a move empties its source, so no handle is closed twice.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/Text.h"

namespace qv {

DynamicLibrary::~DynamicLibrary() {
  Release();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, nullptr);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool DynamicLibrary::Load(std::u16string_view path) {
  // The old library goes first, so a failed load leaves nothing loaded.
  Release();
  // RTLD_LOCAL keeps one library's symbols from resolving another's.
  handle_ = dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // Read at once, as a later dl call can replace the message; a std::string cannot take null.
    const char* message = dlerror();
    lastError_ = message != nullptr ? message : "unknown loader error";
    return false;
  }
  return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Release() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

}  // namespace qv
