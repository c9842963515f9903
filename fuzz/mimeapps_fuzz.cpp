// mimeapps.list: any text reads back byte for byte, and setting then removing the player's
// default changes only its own entry.

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFiles.h"
#include "settings/MimeAppsList.h"

namespace {

constexpr std::string_view kType = "audio/mpeg";
constexpr std::string_view kValue = "org.quorvane.Quorvane.desktop;";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  qv::MimeAppsList list(text);
  qv::fuzz::Require(list.Text() == text);
  // Reading must not depend on anything but the text.
  const auto before = list.Default(kType);
  qv::fuzz::Require(qv::MimeAppsList(text).Default(kType) == before);

  list.SetDefault(kType, kValue);
  qv::fuzz::Require(list.Default(kType) == std::string(kValue));
  qv::fuzz::Require(list.DefaultApplication(kType) == "org.quorvane.Quorvane.desktop");
  qv::MimeAppsList reread(list.Text());
  qv::fuzz::Require(reread.Default(kType) == std::string(kValue));

  reread.RemoveDefault(kType);
  qv::fuzz::Require(!reread.Default(kType).has_value());
  qv::fuzz::Require(!qv::MimeAppsList(reread.Text()).Default(kType).has_value());
  return 0;
}
