/*
 * Moves the replay gain settings and the output device name between memory and the player's
 * registry key. Loading opens the key and falls back to defaults value by value, while saving goes
 * through CreateKey and so does not depend on an existing key.
 */
#include "app/ListeningPreferences.h"

#include <string_view>

#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr std::u16string_view kModeValue = u"ReplayGainMode";
constexpr std::u16string_view kPreampValue = u"ReplayGainPreamp";
constexpr std::u16string_view kClippingValue = u"ReplayGainClipping";
constexpr std::u16string_view kOutputDeviceValue = u"OutputDevice";
constexpr size_t kOutputDeviceBytes = 1024;

}  // namespace

ReplayGainSettings LoadReplayGainSettings(RegistryStore& registry) {
  ReplayGainSettings settings;
  RegistryKey key;
  if (!registry.OpenKey(RegistryRoot::LocalMachine, kPlayerKey, key)) {
    return settings;
  }
  uint32_t number = 0;
  // Checked before the cast, so a stored number above Album, such as 7, leaves the default mode in
  // place.
  if (key.ReadNumber(kModeValue, number) &&
      number <= static_cast<uint32_t>(ReplayGainMode::Album)) {
    settings.mode = static_cast<ReplayGainMode>(number);
  }
  // The preamp is stored as a 32-bit two's complement number.
  if (key.ReadNumber(kPreampValue, number)) {
    // A preamp of -6 dB is stored as 4294967290 and comes back as -6 here; a value outside the
    // limits is dropped, not clamped.
    const auto preamp = static_cast<int32_t>(number);
    if (preamp >= kReplayGainMinPreampDb && preamp <= kReplayGainMaxPreampDb) {
      settings.preampDb = preamp;
    }
  }
  if (key.ReadNumber(kClippingValue, number)) {
    settings.preventClipping = number != 0;
  }
  return settings;
}

bool SaveReplayGainSettings(RegistryStore& registry, const ReplayGainSettings& settings) {
  RegistryKey key;
  // The writes stop at the first failure, so false can mean that earlier values are already
  // stored.
  return registry.CreateKey(RegistryRoot::LocalMachine, kPlayerKey, key) &&
         key.WriteNumber(kModeValue, static_cast<uint32_t>(settings.mode)) &&
         key.WriteNumber(kPreampValue, static_cast<uint32_t>(settings.preampDb)) &&
         key.WriteNumber(kClippingValue, settings.preventClipping ? 1 : 0);
}

std::string LoadOutputDevice(RegistryStore& registry) {
  RegistryKey key;
  std::u16string name;
  if (!registry.OpenKey(RegistryRoot::LocalMachine, kPlayerKey, key) ||
      !key.ReadString(kOutputDeviceValue, kOutputDeviceBytes, name)) {
    return {};
  }
  return ToUtf8(name);
}

bool SaveOutputDevice(RegistryStore& registry, const std::string& name) {
  RegistryKey key;
  return registry.CreateKey(RegistryRoot::LocalMachine, kPlayerKey, key) &&
         key.WriteString(kOutputDeviceValue, FromUtf8(name));
}

}  // namespace qv
