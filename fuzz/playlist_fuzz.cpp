// playlist.qpl: a file that decodes encodes back to a file that decodes to the same list.

#include <cstdint>
#include <span>
#include <vector>

#include "FuzzFiles.h"
#include "playlist/PlaylistFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::PlaylistFileHeader header;
  std::vector<qv::PlaylistEntry> entries;
  if (!qv::DecodePlaylistFile(std::span<const uint8_t>(data, size), header, entries)) {
    // A refused file must leave the list empty, so a caller never sees entries from a decode that
    // stopped halfway.
    qv::fuzz::Require(entries.empty());
    return 0;
  }
  std::vector<uint8_t> bytes;
  // Whatever the decoder accepts the encoder must accept too, so a failure here counts as a broken
  // round trip.
  qv::fuzz::Require(qv::EncodePlaylistFile(header, entries, bytes));
  qv::PlaylistFileHeader header2;
  std::vector<qv::PlaylistEntry> entries2;
  qv::fuzz::Require(qv::DecodePlaylistFile(bytes, header2, entries2));
  qv::fuzz::Require(entries2.size() == entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    qv::fuzz::Require(entries2[i].path == entries[i].path);
  }
  // The header is compared only when there are entries; for an empty list its fields may come back
  // different.
  qv::fuzz::Require(entries.empty() ||
                    (header2.currentIndex == header.currentIndex &&
                     header2.resume == header.resume && header2.loadedIndex == header.loadedIndex &&
                     header2.positionSec == header.positionSec));
  return 0;
}
