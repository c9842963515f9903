#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/PcmFormat.h"

namespace qv {

class WaveOutput;

// One buffer handed to the device: the first three fields are what a decoder plug-in sees.
struct WaveHeader {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;   // capacity in bytes
  uint32_t bytesRecorded = 0;  // bytes filled, the part the device plays
  WaveOutput* owner = nullptr;
};

// Receives the device's buffer-done notifications, on a thread of the device's own.
class AudioDeviceListener {
 public:
  virtual ~AudioDeviceListener() = default;
  virtual void OnBufferDone(WaveHeader* header) = 0;
};

// TooWide: the device plays no samples wider than 16 bits; the owner opens it again at 16
// bits and reduces the wider samples itself.
enum class DeviceOpenResult { Ok, Busy, Failed, TooWide };

// A waveform output device: plays queued PCM buffers in order, reports each finished
// buffer, pauses, restarts, resets and reports how far it has played. A device opens
// running; the owner pauses it before queueing when it wants to prebuffer.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // False when the system has no output device at all.
  virtual bool IsPresent() = 0;
  // Opens the device for 8-, 16- or 32-bit PCM of format, or says why it cannot.
  virtual DeviceOpenResult Open(const PcmFormat& format, AudioDeviceListener* listener) = 0;
  // Closes an open device; every buffer still queued is dropped without notification.
  virtual void Close() = 0;
  // Queues a buffer behind those already queued; false when the device refuses it.
  virtual bool Write(WaveHeader* header) = 0;
  virtual void Pause() = 0;
  virtual void Restart() = 0;
  // Returns every queued buffer as done (notifying each before it returns), and starts the
  // play position again from 0. Leaves the device paused or running as it was.
  virtual void Reset() = 0;
  // Sample frames played since the last reset (or open).
  virtual uint64_t PlayPosition() = 0;
  // Left level in the low half, right in the high half, 0 to 0xFFFF each.
  virtual void SetVolume(uint32_t volume) = 0;
  // A one-line description for messages, for example "SDL audio" or "WAV file out.wav".
  virtual std::string Describe() const = 0;

  // The system's outputs by name (UTF-8), for a device that can choose among them; empty
  // for one that cannot.
  virtual std::vector<std::string> OutputNames() { return {}; }
  // The output the next Open uses: a name from OutputNames, or empty for the system's
  // default. A device that cannot choose ignores it.
  virtual void ChooseOutput(const std::string& /*name*/) {}
  virtual std::string ChosenOutput() const { return {}; }
};

// Builds the device that a QUORVANE_AUDIO value names: "sdl" (or empty), "null" or
// "wav:PATH", each with an optional ",speed=X" (X times real time, 0 unpaced) for the
// null and WAV sinks. Null and an error text when the value is not understood.
std::unique_ptr<AudioDevice> CreateAudioDevice(const std::string& selection, std::string& error);

// The device that the environment variable QUORVANE_AUDIO selects; SDL when it is unset.
// An unreadable value falls back to SDL.
std::unique_ptr<AudioDevice> CreateAudioDeviceFromEnvironment();

}  // namespace qv
