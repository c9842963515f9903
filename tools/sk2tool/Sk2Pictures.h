#pragma once

// Turns SVG artwork into skin pictures: layers are drawn anti-aliased into a transparent
// picture, then flattened over what the player shows beneath them (the matte) and reduced to
// the skin's 16-bit pixels. Keyed pictures turn uncovered pixels magenta; their soft edges are
// already blended with the matte, so no pink fringe can show.

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QSvgRenderer>

#include <map>
#include <memory>
#include <string>

#include "Sk2Source.h"

namespace qv::sk2 {

// Artwork pixels covered less than this (of 255) count as uncovered in a keyed picture.
constexpr int kKeyAlphaThreshold = 12;

class PictureRenderer {
 public:
  // Draws the layers into a transparent premultiplied ARGB picture of the given size. False
  // with a message naming the file when an SVG file cannot be read.
  bool Render(const PictureSource& picture, QSize size, QImage& out, std::string& error);

 private:
  QSvgRenderer* Svg(const std::string& path, std::string& error);

  std::map<std::string, std::unique_ptr<QSvgRenderer>> renderers_;
};

// An opaque picture of the given size filled with one colour.
QImage SolidMatte(QSize size, QRgb color);

// The art drawn over the matte (same size), fully opaque.
QImage FlattenOpaque(const QImage& art, const QImage& matte);

// The art drawn over the matte where it covers at least kKeyAlphaThreshold; elsewhere fully
// transparent. Drawing the result over the matte gives the opaque flattening's pixels.
QImage FlattenKeyed(const QImage& art, const QImage& matte);

// 16-bit skin pixels with an ordered dither placed at origin (the picture's position on the
// skin, so a picture matches the skin picture it is drawn over). Transparent pixels become
// magenta; an opaque pixel that would come out magenta is nudged off it.
QImage ToSkinPixels(const QImage& picture, QPoint origin);

}  // namespace qv::sk2
