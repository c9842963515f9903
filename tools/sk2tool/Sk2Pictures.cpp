/*
 * Draws SVG layers into pictures, merges them with a matte and packs the result into words of 5
 * bits a channel. The functions form a chain: Render yields premultiplied art with soft edges, the
 * flatten functions lay it over a matte, and ToSkinPixels dithers the outcome. Soft edges have to
 * be flattened before that last step, which treats every alpha above 0 as opaque and turns alpha 0
 * into magenta. PictureRenderer keeps its parsed SVG files between calls.
 */
#include "Sk2Pictures.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

#include "skin/SkinFile.h"

namespace qv::sk2 {
namespace {

constexpr int kLevels = 31;  // highest 5-bit channel value
constexpr int kDitherSize = 4;
constexpr int kDitherSteps = kDitherSize * kDitherSize;
// Ordered (Bayer) thresholds: neighbouring pixels round at different points, so smooth
// gradients keep their shape at 5 bits per channel instead of turning into bands.
constexpr std::array<std::array<int, kDitherSize>, kDitherSize> kBayer = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};
constexpr int kRedShift = 10;
constexpr int kGreenShift = 5;
// Full red and blue without green, 0x7C1F, marks a transparent pixel; one step of green gives
// 0x7C3F for opaque pixels that would collide with it.
constexpr uint16_t kMagenta555 = (kLevels << kRedShift) | kLevels;
constexpr uint16_t kNudgedMagenta555 = kMagenta555 | (1 << kGreenShift);

// The 8-bit value a 5-bit level is shown as.
int Expand(int level) {
  // The top bits are repeated at the bottom so that the ends are exact: level 31 gives 255, level
  // 16 gives 132.
  return (level << 3) | (level >> 2);
}

// The 5-bit level for an 8-bit channel: the level below it, or the one above when the
// channel's distance between the two exceeds the threshold. A channel that a level shows
// exactly always keeps that level.
int Quantize(int channel, double threshold) {
  // The shift can land one level too high because Expand adds low bits: 128 gives level 16, which
  // shows as 132, so 15 (shown as 123) is the level below.
  int low = channel >> 3;
  if (Expand(low) > channel) {
    --low;
  }
  if (low >= kLevels || Expand(low) == channel) {
    return low;
  }
  // Channel 128 lies 5/9 of the way from 123 to 132, so a threshold of 0.5 rounds it up to level
  // 16 and one of 0.6 leaves it at 15.
  const double between =
      static_cast<double>(channel - Expand(low)) / (Expand(low + 1) - Expand(low));
  return between > threshold ? low + 1 : low;
}

int Wrap(int value) {
  // Remainders of negative numbers are negative in C++; adding the size maps -1 to 3 and keeps the
  // kBayer index in range.
  return ((value % kDitherSize) + kDitherSize) % kDitherSize;
}

QRect LayerBox(const LayerSource& layer, QSize size) {
  // The shorter side sets the margin for all four sides: an inset of 0.1 in 40x20 takes 2 pixels
  // off each, leaving 36x16.
  const int margin =
      static_cast<int>(std::lround(layer.inset * std::min(size.width(), size.height())));
  return QRect(QPoint(0, 0), size).adjusted(margin, margin, -margin, -margin);
}

}  // namespace

// The map owns one parsed renderer per path, so the pointer stays valid while the PictureRenderer
// lives. A file that fails is not stored and is tried again at the next call.
QSvgRenderer* PictureRenderer::Svg(const std::string& path, std::string& error) {
  auto found = renderers_.find(path);
  if (found != renderers_.end()) {
    return found->second.get();
  }
  auto renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(path));
  if (!renderer->isValid()) {
    error = path + ": not a readable SVG file";
    return nullptr;
  }
  return renderers_.emplace(path, std::move(renderer)).first->second.get();
}

bool PictureRenderer::Render(const PictureSource& picture, QSize size, QImage& out,
                             std::string& error) {
  out = QImage(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  for (const LayerSource& layer : picture) {
    QSvgRenderer* svg = Svg(layer.svgPath, error);
    if (svg == nullptr) {
      return false;
    }
    // Each layer gets its own picture because the SourceIn fill below recolours whatever the
    // target already holds; on a shared picture it would tint the layers beneath too.
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
      QPainter layerPainter(&drawn);
      layerPainter.setRenderHint(QPainter::Antialiasing);
      layerPainter.setRenderHint(QPainter::SmoothPixmapTransform);
      // The cached renderer keeps its last mode, so the mode is set before each drawing.
      svg->setAspectRatioMode(layer.stretch ? Qt::IgnoreAspectRatio : Qt::KeepAspectRatio);
      svg->render(&layerPainter, QRectF(LayerBox(layer, size)));
      if (layer.tint) {
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(drawn.rect(), QColor(*layer.tint));
      }
    }
    painter.drawImage(0, 0, drawn);
  }
  return true;
}

QImage SolidMatte(QSize size, QRgb color) {
  QImage matte(size, QImage::Format_ARGB32_Premultiplied);
  matte.fill(QColor(color));
  return matte;
}

QImage FlattenOpaque(const QImage& art, const QImage& matte) {
  QImage result = matte.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&result);
  painter.drawImage(0, 0, art);
  return result;
}

QImage FlattenKeyed(const QImage& art, const QImage& matte) {
  QImage result = FlattenOpaque(art, matte);
  // Art and matte come in one size; where they do not, the art covers nothing.
  for (int y = 0; y < result.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) {
      if (!art.valid(x, y) || qAlpha(art.pixel(x, y)) < kKeyAlphaThreshold) {
        row[x] = 0;
      }
    }
  }
  return result;
}

QImage ToSkinPixels(const QImage& picture, QPoint origin) {
  const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
  QImage result(source.size(), kSkinImageFormat);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<uint16_t*>(result.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      if (qAlpha(in[x]) == 0) {
        out[x] = kMagenta555;
        continue;
      }
      // The half step keeps thresholds between 0.03125 and 0.96875, clear of 0 and 1.
      const double threshold =
          (kBayer[Wrap(origin.y() + y)][Wrap(origin.x() + x)] + 0.5) / kDitherSteps;
      const int r = Quantize(qRed(in[x]), threshold);
      const int g = Quantize(qGreen(in[x]), threshold);
      const int b = Quantize(qBlue(in[x]), threshold);
      const auto word = static_cast<uint16_t>((r << kRedShift) | (g << kGreenShift) | b);
      out[x] = word == kMagenta555 ? kNudgedMagenta555 : word;
    }
  }
  return result;
}

}  // namespace qv::sk2
