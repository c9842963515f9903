#pragma once

#include <mad.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/EngineTypes.h"
#include "audio/Equalizer.h"

namespace qv {

// What one call of MadDecoderState::Decode achieved.
enum class MadResult : int32_t {
  FrameDone = 0,      // a frame was decoded (or held samples delivered) and all of it written
  NeedInput = 1,      // the input does not hold a whole frame and the bytes that follow it
  OutputFull = 2,     // samples remain that did not fit; call again with more room
  Recoverable = -1,   // libmad rejected this frame; skip a byte and resynchronise
  Unrecoverable = -2  // libmad's state is unusable; recreate it, then resynchronise
};

// libmad's 28-fractional-bit sample as a 16-bit PCM sample: rounded, limited to just under
// +-1.0, then shifted down.
int16_t MadSampleToPcm16(mad_fixed_t sample);

// One playback run's libmad stream, frame and synthesis state, with the equalizer's subband
// gains. Decodes one frame per call into 16-bit interleaved little-endian PCM; samples that
// do not fit the output wait here for the next call.
//
// The gains may be changed from another thread while Decode runs: each is an atomic, so a
// frame may use a mix of old and new gains, but nothing is torn.
class MadDecoderState {
 public:
  MadDecoderState();
  ~MadDecoderState();
  MadDecoderState(const MadDecoderState&) = delete;
  MadDecoderState& operator=(const MadDecoderState&) = delete;

  // Recomputes the subband gains and the enabled flag from the twelve equalizer values.
  void SetEqualizer(const EqualizerSettings& settings);

  // Delivers held samples first, then decodes one frame from input into output (capacity
  // bytes). bytesUsed is the input the frame took, bytesProduced the output written.
  MadResult Decode(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity,
                   uint32_t& bytesUsed, uint32_t& bytesProduced);

  bool HasUndeliveredSamples() const { return undelivered_ > 0; }
  int32_t SubbandGain(int subband) const { return gains_[subband].load(); }
  bool EqualizerEnabled() const { return enabled_.load(); }

 private:
  void ApplyEqualizer();
  uint32_t Deliver(uint8_t* output, uint32_t capacity);

  mad_stream stream_{};
  mad_frame frame_{};
  mad_synth synth_{};
  std::array<std::atomic<int32_t>, kSubbandCount> gains_;
  std::atomic<bool> enabled_{false};
  // Sample frames of the last synthesized frame already written, and those still waiting.
  uint32_t delivered_ = 0;
  uint32_t undelivered_ = 0;
};

}  // namespace qv
