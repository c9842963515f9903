#include "skin/AlbumArtComposer.h"

#include <QImage>

#include <cstdint>
#include <vector>

#include "platform/Text.h"
#include "skin/AlbumArt.h"

namespace qv {
namespace {

constexpr size_t kValueX = 0;
constexpr size_t kValueY = 1;
constexpr size_t kValueWidth = 2;
constexpr size_t kValueHeight = 3;
constexpr size_t kValueInUse = 4;
constexpr size_t kAlbumArtValueCount = 5;
constexpr int32_t kInUse = 0;

constexpr QImage::Format kCoverFormat = QImage::Format_RGB888;
constexpr int kChannelBits = 8;
constexpr uint32_t kChannelMask = 0xFF;

// An element without all of its values is damaged and shown as the skin draws it.
bool InUse(const SkinElement& element) {
  return element.kind == kSkinAlbumArt && element.values.size() >= kAlbumArtValueCount &&
         element.values[kValueInUse] == kInUse;
}

QRect ArtRect(const SkinElement& element) {
  return QRect(element.values[kValueX], element.values[kValueY], element.values[kValueWidth],
               element.values[kValueHeight]);
}

// Opaque block copy of the area from of source to at of destination.
void CopyBlock(QPainter& destination, const QPoint& at, const QImage& source, const QRect& from) {
  if (from.isEmpty() || source.isNull()) {
    return;
  }
  destination.save();
  destination.setCompositionMode(QPainter::CompositionMode_Source);
  destination.drawImage(at, source, from);
  destination.restore();
}

// Opaque block copy of rect from source to the same place of destination.
void CopyRect(QPainter& destination, const QImage& source, const QRect& rect) {
  CopyBlock(destination, rect.topLeft(), source, rect);
}

// 0x00BBGGRR pixels, top row first, into a picture of red, green and blue bytes.
QImage CoverImage(const std::vector<uint32_t>& pixels, int width, int height) {
  QImage image(width, height, kCoverFormat);
  for (int y = 0; y < height; ++y) {
    uchar* row = image.scanLine(y);
    const uint32_t* source = pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uchar>(source[x] & kChannelMask);
      row[3 * x + 1] = static_cast<uchar>((source[x] >> kChannelBits) & kChannelMask);
      row[3 * x + 2] = static_cast<uchar>((source[x] >> (2 * kChannelBits)) & kChannelMask);
    }
  }
  return image;
}

void CopyToTarget(SkinData& skin, DirtyRect* dirty, QPainter& target) {
  for (int i = 0; i < skin.ElementCount(); ++i) {
    const SkinElement& element = skin.Element(i);
    if (!InUse(element)) {
      continue;
    }
    const QRect rect = ArtRect(element);
    if (rect.isEmpty()) {
      continue;  // nothing to show, nothing changed
    }
    CopyRect(target, skin.Background().image, rect);
    if (dirty != nullptr) {
      GrowDirtyRect(*dirty, rect.left(), rect.top(), rect.left() + rect.width(),
                    rect.top() + rect.height(), skin.SkinWidth(), skin.SkinHeight());
    }
  }
}

void RestoreSkinPictures(SkinData& skin) {
  QImage& background = skin.Background().image;
  if (background.isNull()) {
    return;
  }
  QPainter painter(&background);
  for (int i = 0; i < skin.ElementCount(); ++i) {
    if (InUse(skin.Element(i))) {
      CopyRect(painter, skin.MainImage().image, ArtRect(skin.Element(i)));
    }
  }
}

// Each element gets the cover decoded at its own size, or the skin's picture back.
void ComposeCover(SkinData& skin, const std::u16string& path, const CoverLoader& loadCover) {
  QImage& background = skin.Background().image;
  if (background.isNull()) {
    return;
  }
  QPainter painter(&background);
  for (int i = 0; i < skin.ElementCount(); ++i) {
    const SkinElement& element = skin.Element(i);
    if (!InUse(element)) {
      continue;
    }
    const QRect rect = ArtRect(element);
    if (rect.isEmpty()) {
      continue;  // no room for a picture
    }
    SkinImage cover;
    if (loadCover(path, cover, rect.width(), rect.height()) && cover.present) {
      CopyBlock(painter, rect.topLeft(), cover.image, cover.image.rect());
    } else {
      CopyRect(painter, skin.MainImage().image, rect);
    }
  }
}

}  // namespace

bool LoadCoverPicture(const std::u16string& path, SkinImage& image, int width, int height) {
  image = SkinImage{};
  std::vector<uint32_t> pixels;
  if (!LoadJpeg(path, width, height, pixels)) {
    return false;
  }
  image = SkinImage{true, width, height, CoverImage(pixels, width, height)};
  return true;
}

void ComposeAlbumArt(SkinData& skin, const std::u16string& albumArtPath, DirtyRect* dirty,
                     QPainter* target, const CoverLoader& loadCover) {
  if (target != nullptr) {
    CopyToTarget(skin, dirty, *target);
    return;
  }
  // A path the composed-path field cannot hold could never be recognised again; it is
  // refused rather than cut into a different path.
  const bool noCover = albumArtPath.empty() || albumArtPath.size() >= kComposedArtPathUnits;
  if (noCover) {
    if (!skin.ComposedArtPath().empty()) {
      skin.SetComposedArtPath(u"");
      RestoreSkinPictures(skin);
    }
    return;
  }
  if (CompareNoCase(albumArtPath, skin.ComposedArtPath()) == 0) {
    return;
  }
  ComposeCover(skin, albumArtPath, loadCover);
  skin.SetComposedArtPath(albumArtPath);
}

}  // namespace qv
