#pragma once

#include <QPainter>

#include <functional>
#include <string>

#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

// Decodes a JPEG cover into a new 24-bit picture of exactly width x height, stretched without
// keeping the cover's aspect ratio. False, with image empty and not present, when the file is
// missing, empty, not a usable JPEG or the size is not one an element can have.
bool LoadCoverPicture(const std::u16string& path, SkinImage& image, int width, int height);

// How a cover is turned into a picture; LoadCoverPicture unless a caller supplies its own.
using CoverLoader =
    std::function<bool(const std::u16string& path, SkinImage& image, int width, int height)>;

// Brings the album-art elements in use (value [4] = 0) up to date.
//
// With a target, each element's rectangle is copied from the background to the same place of
// the target and dirty (when given) grows by it.
//
// Without a target, the background is brought in line with albumArtPath: a path equal to the
// composed one (A to Z without case) changes nothing; another path is decoded once per element
// and copied in, or the skin's own picture returns where decoding fails, and becomes the
// composed path either way, so that a broken cover is not decoded again. An empty path, or one
// longer than the composed-path field holds, brings back the skin's own pictures.
void ComposeAlbumArt(SkinData& skin, const std::u16string& albumArtPath, DirtyRect* dirty,
                     QPainter* target, const CoverLoader& loadCover = LoadCoverPicture);

}  // namespace qv
