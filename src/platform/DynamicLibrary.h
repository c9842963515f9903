#pragma once

#include <string>
#include <string_view>

namespace qv {

// A loaded shared object, released when the object ends.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool Load(std::u16string_view path);
  // Address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  void Release();
  bool IsLoaded() const { return handle_ != nullptr; }
  // The loader's message for the last failure.
  const std::string& LastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  std::string lastError_;
};

}  // namespace qv
