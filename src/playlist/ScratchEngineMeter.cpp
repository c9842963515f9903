/*
 * Finds a song's duration by opening it in a separate PlayerEngine that exists only for the
 * duration of the call.
 */
#include "playlist/ScratchEngineMeter.h"

#include <memory>
#include <optional>

#include "audio/FileSinkDevice.h"
#include "audio/PlayerEngine.h"

namespace qv {
namespace {

constexpr double kUnpaced = 0.0;

}  // namespace

// When the song cannot be opened, durationMs keeps the value the caller passed in.
bool MeasureWithScratchEngine(const std::u16string& path, int32_t& durationMs) {
  // The engine takes ownership of its device, and both are destroyed on return, whether or not the
  // song opened.
  PlayerEngine engine(std::make_unique<FileSinkDevice>(std::nullopt, kUnpaced));
  if (!engine.Open(path)) {
    return false;
  }
  // The duration is read while the song is still open, and copied out before Close.
  durationMs = engine.GetDuration();
  engine.Close();
  return true;
}

}  // namespace qv
