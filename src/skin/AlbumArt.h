#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// albumArtPath is a field of 260 units, terminator included.
constexpr size_t kMaxAlbumArtPathUnits = 259;

// Covers are decoded whole, row by row; a declared picture larger than this is refused
// rather than decoded for minutes.
constexpr uint64_t kMaxCoverSourcePixels = 40'000'000;
// An element never exceeds the screen; larger requests are refused.
constexpr int kMaxCoverTargetSide = 4096;

// The path of the cover picture beside a song, or empty when there is none. Candidates,
// the first existing one wins: the song path with its last four units replaced by ".jpg",
// the first "*<album>*.jpg" in the song's folder (only for a non-empty album), then
// Folder.jpg, Cover.jpg, AlbumArt.jpg and AlbumArtSmall.jpg. Names match without regard to
// the case of A to Z and the result carries the name as it is on disk. A candidate longer
// than albumArtPath holds is passed over.
std::u16string FindAlbumArt(const std::u16string& songPath, const std::u16string& album);

// Decodes a JPEG file into width x height pixels, row-major with the top row first, each
// 0x00BBGGRR. Each target row takes one decoder row (sampled); each target pixel averages
// three source columns. Colour and grayscale files are decoded; CMYK and other colour
// spaces, broken or truncated data and oversized pictures fail and leave pixels empty.
bool LoadJpeg(const std::u16string& path, int width, int height, std::vector<uint32_t>& pixels);

// The decoder row that feeds target row y.
uint32_t CoverSourceRow(uint32_t y, uint32_t sourceHeight, uint32_t targetHeight);

// The source column of the horizontal sample k (0 to 2) of target column x.
uint32_t CoverSourceColumn(uint32_t x, uint32_t k, uint32_t sourceWidth, uint32_t targetWidth);

}  // namespace qv
