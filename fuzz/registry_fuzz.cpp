// The registry store's value decoding: string bytes to text and back, and the way
// quorvane-reg prints a value of each kind, known or not. The first byte picks the kind.

#include <cstdint>
#include <span>

#include "FuzzFiles.h"
#include "QuorvaneRegCommand.h"
#include "platform/RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const auto kind = static_cast<qv::RegistryKind>(data[0]);
  const std::span<const uint8_t> value(data + 1, size - 1);
  const std::u16string text = qv::StringFromValueBytes(value);
  qv::fuzz::Require(text.find(u'\0') == std::u16string::npos);
  // Text read from value bytes writes back to bytes that read as the same text.
  qv::fuzz::Require(qv::StringFromValueBytes(qv::StringValueBytes(text)) == text);
  qv::ValueText(kind, value);
  qv::KindAndValueText(kind, value);
  uint32_t number = 0;
  qv::ParseDword(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()),
                 number);
  return 0;
}
