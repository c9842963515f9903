// Fuzzes the FLAC plug-in through its table of open files: open, decode, seek, rewind and the
// tag reader, as the player calls them.

#include <vector>

#include "FuzzSupport.h"
#include "quorvane/decoder_plugin.h"

// Drives the plug-in through the two function tables it exports. The stream table carries one open
// stream through bounded decoding, a seek, one more decode and a rewind before closing it; the
// decoder table then reads the tags by path, even when the stream did not open.
extern "C" const DecoderStreamTable* mapGetStreamDecoder(void);
extern "C" const DecoderPluginTable* mapGetDecoder(void);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const qv::fuzz::MemoryFile file(data, size);
  const std::u16string path = file.Path();
  const DecoderStreamTable* streams = mapGetStreamDecoder();
  PluginStreamInfo info{};
  PluginStream* stream = streams->OpenStream(path.c_str(), &info);
  if (stream != nullptr) {
    std::vector<uint8_t> buffer(qv::fuzz::kSlotBytes);
    // A nonzero result ends decoding early; otherwise it stops after 512 slots of 16384 bytes, 8
    // MiB.
    for (size_t slot = 0; slot < qv::fuzz::kMaxSlots; ++slot) {
      PluginBuffer out{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
      if (streams->DecodeStream(stream, &out) != 0) {
        break;
      }
    }
    // The first two bytes, high byte first, choose the place: 0x01 0x02 gives 258 * 10 = 2580.
    streams->SeekStream(stream, size >= 2 ? (data[0] << 8 | data[1]) * 10 : 0);
    PluginBuffer out{buffer.data(), static_cast<uint32_t>(buffer.size()), 0};
    streams->DecodeStream(stream, &out);
    streams->RewindStream(stream);
    streams->CloseStream(stream);
  }
  TrackInfo tags{};
  mapGetDecoder()->ReadTags(path.c_str(), &tags);
  return 0;
}
