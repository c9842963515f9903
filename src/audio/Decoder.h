#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/EngineTypes.h"
#include "audio/PcmFormat.h"

namespace qv {

class Lock;

// The result of a decoder's decode step.
enum class DecodeResult : int32_t {
  Ended = 0,    // the data ended; everything decoded has been submitted or is held
  Stopped = 1,  // a stop was requested
  Failed = 2,   // a read or decode error
  // The stream goes on in other channels or another rate (NextFormat): the engine plays out
  // what is queued, reopens the output in the new format, calls AcceptFormat and runs the
  // decode step again, which goes on where it stopped.
  FormatChanged = 3,
};

// What the engine offers a decoder's decode step: the stop and seek flags, the output
// buffer being filled, the decoder lock, the preamp and the submit.
class DecodeHost {
 public:
  virtual ~DecodeHost() = default;

  virtual bool StopRequested() const = 0;

  // The buffer being filled; when none is held, waits for the next free ring slot, whose
  // whole size is then free space.
  struct Buffer {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t filled = 0;
    uint8_t* FreeSpace() const { return data + filled; }
    uint32_t FreeBytes() const { return capacity - filled; }
  };
  virtual Buffer& HeldBuffer() = 0;
  virtual bool HoldsBuffer() const = 0;

  // The lock held around every read or decode of a chunk and every reposition.
  virtual Lock& DecoderLock() = 0;

  // True while a reposition waits to be taken (read without the decoder lock, as a hint
  // to leave a loop early).
  virtual bool SeekPending() const = 0;

  // Call with the decoder lock held. When a seek is pending: restarts prebuffering if
  // playing, has the decoder drop its running state, empties the output ring, drops the
  // held buffer unsubmitted and clears the flag; then true, and the caller starts its loop
  // turn again. False when no seek is pending.
  virtual bool TakePendingSeek() = 0;

  // Applies the PCM preamp to freshly decoded bytes (a no-op unless it is in effect).
  virtual void ApplyPreamp(uint8_t* bytes, uint32_t count) = 0;

  // Queues the held buffer with its filled bytes (a buffer with none is handed out again)
  // and drops it. Call without the decoder lock.
  virtual void SubmitHeldBuffer() = 0;
};

// One decoder of the engine: a built-in format or a plug-in. The engine owns one of each
// and offers a file to them in order; the one that accepts it serves it until Close.
class Decoder {
 public:
  virtual ~Decoder() = default;

  virtual DecoderType Type() const = 0;

  // Opens path; true when the decoder accepts it, with info and totalSamples (sample frames)
  // filled. On refusal nothing stays open.
  virtual bool Open(const std::u16string& path, StreamInfo& info, uint32_t& totalSamples) = 0;

  // Bits per sample of the PCM the decoder delivers.
  virtual int OutputBitsPerSample() const = 0;

  // Decodes until the data ends, a stop is requested or an error occurs (the engine's
  // decode step contract).
  virtual DecodeResult DecodeStep(DecodeHost& host) = 0;

  // Repositions to the sample frame at ms (as near as the format allows); the frame reached,
  // or nothing when the target cannot be reached. Called with the decoder lock held.
  virtual std::optional<uint32_t> Seek(int32_t ms) = 0;

  // Back to the start after a run, in the format the stream starts with. True when that went
  // through Seek(0), so the engine must announce it as a pending seek for the next run's
  // first turn.
  virtual bool Rewind() = 0;

  // Drops the running state after a pending seek (buffers, conversion state).
  virtual void ResetRunningState() {}

  // A playback run begins (the output is open, in the format the decoder reported at open)
  // or has ended; decoders that keep per-run state set it up and drop it here.
  virtual void BeginRun(const EqualizerSettings& /*equalizer*/) {}
  virtual void EndRun() {}

  // The equalizer changed; called on the user-interface thread, at any time.
  virtual void OnEqualizerChanged(const EqualizerSettings& /*equalizer*/) {}

  // After a decode step ended with FormatChanged: the channels and rate the stream goes on
  // with, and the engine's word that the output is open in them.
  virtual PcmFormat NextFormat() const { return {}; }
  virtual void AcceptFormat() {}

  virtual void Close() = 0;
};

}  // namespace qv
