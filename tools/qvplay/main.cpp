// qvplay: plays one file through the PlayerEngine from the command line. The end-to-end
// tests drive it with the WAV sink; its exit status tells how the run ended.

#include <csignal>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LengthLimitDevice.h"
#include "QvplayOptions.h"
#include "audio/AudioDevice.h"
#include "audio/EngineTypes.h"
#include "audio/PlayerEngine.h"
#include "platform/Notifier.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr int kExitPlayed = 0;
constexpr int kExitNotAccepted = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 3;
constexpr int kExitSignalBase = 128;
// How often the wait loop looks at the signal flag and, with --length, at the device.
constexpr uint32_t kPollMs = 5;

volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnStopSignal(int number) {
  g_signal = number;
}

// SIGINT and SIGTERM stop playback cleanly, so that a WAV sink still completes its file.
// A second signal takes the default action, in case the stop itself hangs.
void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int UsageError(const std::string& message) {
  std::cerr << "qvplay: " << message << "\n" << QvplayUsage();
  return kExitUsage;
}

// Applies the ring options, keeping the engine's priority; false when the engine refuses.
bool ApplyOutputOptions(PlayerEngine& engine, const QvplayOptions& options) {
  if (!options.prebufferMs && !options.outputPrebufferPercent) {
    return true;
  }
  OutputOptions output;
  engine.GetOutputOptions(output);
  output.prebufferMs = options.prebufferMs.value_or(output.prebufferMs);
  output.outputPrebufferPercent =
      options.outputPrebufferPercent.value_or(output.outputPrebufferPercent);
  return engine.SetOutputOptions(output);
}

// Settings that act on the sound; false with a message when one is refused.
bool ApplySoundSettings(PlayerEngine& engine, const QvplayOptions& options, std::string& error) {
  if (!ApplyOutputOptions(engine, options)) {
    error = "the engine refuses the output prebuffer settings";
    return false;
  }
  if (options.equalizer) {
    engine.SetEqualizer(*options.equalizer);
  }
  if (options.volumePercent) {
    engine.SetVolume(VolumeFromPercent(*options.volumePercent), false);
  }
  return true;
}

// The start position: a seek the engine refuses (beyond the end, or a file that cannot be
// repositioned) fails the run.
bool ApplySeek(PlayerEngine& engine, const QvplayOptions& options) {
  if (options.seekMs && !engine.SeekTo(*options.seekMs)) {
    std::cerr << "qvplay: cannot seek to " << *options.seekMs << " ms in " << options.file
              << ", which lasts " << engine.GetDuration() << " ms\n";
    return false;
  }
  return true;
}

// Prints the tags of the file from the first tag reader that succeeds; the file is not opened
// for playback, so a file no decoder accepts may still have tags.
int PrintTags(const PlayerEngine& engine, const QvplayOptions& options) {
  TrackInfo info = {};
  if (!engine.ReadTrackInfo(FromUtf8(options.file), info)) {
    std::cerr << "qvplay: no tag reader accepts " << options.file << "\n";
    return kExitNotAccepted;
  }
  std::cout << FormatTrackInfo(info);
  return kExitPlayed;
}

// Waits for the end of the run the engine has started and returns the exit status. With
// --length the run ends once the limit has played.
int WaitForEnd(PlayerEngine& engine, QueueNotifier& notifier, const QvplayOptions& options,
               const std::string& deviceDescription, LengthLimitDevice* limit) {
  bool reachedPlaying = false;
  while (true) {
    if (g_signal != 0) {
      engine.Stop();
      return kExitSignalBase + g_signal;
    }
    if (limit != nullptr && limit->Finished()) {
      engine.Stop();
      return kExitPlayed;
    }
    PostedMessage message;
    if (!notifier.Take(message, kPollMs)) {
      continue;
    }
    if (message.message == WM_PLAYER_END) {
      return kExitPlayed;
    }
    if (message.message != WM_PLAYER_STATE) {
      continue;
    }
    auto state = static_cast<PlayerState>(message.wParam);
    if (state == PlayerState::Playing) {
      reachedPlaying = true;
    } else if (state == PlayerState::Stopped && message.lParam == 1) {
      // A failure before Playing means the output start step could not open the device.
      if (reachedPlaying) {
        std::cerr << "qvplay: playback of " << options.file << " failed\n";
      } else {
        std::cerr << "qvplay: cannot open the audio output (" << deviceDescription << ")\n";
      }
      return kExitFailed;
    }
  }
}

int Run(const std::vector<std::string>& args) {
  QvplayOptions options;
  std::string error;
  if (!ParseQvplayOptions(args, options, error)) {
    return UsageError(error);
  }
  if (options.help) {
    std::cout << QvplayUsage();
    return kExitPlayed;
  }
  // From here on a stop signal is noticed by the wait loop, even one that arrives early.
  InstallStopSignals();
  std::unique_ptr<AudioDevice> device = CreateAudioDevice(DeviceSelection(options), error);
  if (!device) {
    return UsageError(error);
  }
  const std::string deviceDescription = device->Describe();
  LengthLimitDevice* limit = nullptr;
  if (options.lengthMs) {
    auto limited = std::make_unique<LengthLimitDevice>(std::move(device), *options.lengthMs);
    limit = limited.get();
    device = std::move(limited);
  }

  QueueNotifier notifier;
  PlayerEngine engine(std::move(device));
  engine.SetNotifyWindow(&notifier);
  if (options.tags) {
    return PrintTags(engine, options);
  }
  if (!engine.Open(FromUtf8(options.file))) {
    std::cerr << "qvplay: no decoder accepts " << options.file << "\n";
    return kExitNotAccepted;
  }
  if (options.info) {
    std::cout << FormatStreamInfo(engine.GetDecoderType(), engine.GetDuration(),
                                  engine.GetStreamInfo());
    return kExitPlayed;
  }
  if (!ApplySoundSettings(engine, options, error)) {
    return UsageError(error);
  }
  if (!ApplySeek(engine, options)) {
    return kExitFailed;
  }
  if (!engine.Play()) {
    std::cerr << "qvplay: cannot start playback of " << options.file << "\n";
    return kExitFailed;
  }
  return WaitForEnd(engine, notifier, options, deviceDescription, limit);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qv::Run(args);
}
