#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// albumArtPath is a field of 260 units, terminator included.
constexpr size_t kMaxAlbumArtPathUnits = 259;

// A cover of one scan (baseline) is decoded a row at a time at any size. One of several scans
// (progressive) keeps all its coefficients in memory until the last scan; such a cover is
// refused when they would take more than this (about a 40-megapixel photo).
constexpr uint64_t kMaxCoverDecodingBytes = uint64_t{128} << 20;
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

// The memory the decoder holds for the whole picture of a cover, from its header: 0 for a
// single-scan file. Empty when the file has no readable JPEG header.
std::optional<uint64_t> CoverDecodingBytes(const std::u16string& path);

// The decoder row that feeds target row y.
uint32_t CoverSourceRow(uint32_t y, uint32_t sourceHeight, uint32_t targetHeight);

// The source column of the horizontal sample k (0 to 2) of target column x.
uint32_t CoverSourceColumn(uint32_t x, uint32_t k, uint32_t sourceWidth, uint32_t targetWidth);

}  // namespace qv
