/*
 * Draws a skin source at each wanted pixel size and packs the results into the bytes of a skin
 * file. For one size, CompileSkinBody checks the input and a BodyComposer paints background,
 * panels and underlays into one picture, then adds the elements. Element pictures are flattened
 * over what that picture holds at the moment, and buttons and wheels are painted into it in turn,
 * so the order of the steps decides what lies under what. The first failure stops the whole build
 * with its reason in error.
 */
#include "Sk2Compiler.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "skin/SkinWriter.h"

namespace qv::sk2 {
namespace {

// List metrics that are lengths follow the screen size; the others are flags.
constexpr std::array<bool, kSourceMetricCount> kMetricIsLength = {true, true,  false, true,
                                                                  true, false, true};
// What list icons are drawn over: the arrow of rows leading on lies on the row, the title
// icon on the title bar, every other icon in the icon column.
constexpr int kArrowIcon = 2;
constexpr int kTitleIcon = 53;
constexpr int kColorListBackground = 0;
constexpr int kColorTitleBar = 2;
constexpr int kColorIconColumn = 8;
constexpr int kAlbumArtInUse = 0;
constexpr int kStateOff = 0;
// Tighter than ParseSize, which accepts sides up to 65535: 5000x320 parses, but CompileSkinBody
// refuses it. The casts to uint16_t in BuildSkinFile rely on this bound.
constexpr int kLargestSide = 4096;

// Red sits in the lowest byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10. Bits above the
// lower 24 are ignored.
QRgb RgbFromBgr(uint32_t bgr) {
  return qRgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
              static_cast<int>((bgr >> 16) & 0xFF));
}

std::string SizeText(TargetSize target) {
  return std::to_string(target.width) + "x" + std::to_string(target.height);
}

// Grid units to pixels: positions and lengths stretch with each axis; uniform lengths (radii,
// fonts, knobs, uniform placements) use the smaller of the two scales, keeping shapes round.
class GridMapper {
 public:
  // Members are initialized in the order of their declaration, so s_ must stay declared after sx_
  // and sy_. A 240x320 grid at 480x960 gives the scales 2 and 3, and s_ is 2.
  GridMapper(const LayoutSource& layout, TargetSize target)
      : sx_(target.width / layout.gridWidth),
        sy_(target.height / layout.gridHeight),
        s_(std::min(sx_, sy_)) {}

  int X(double x) const { return static_cast<int>(std::lround(x * sx_)); }
  int Y(double y) const { return static_cast<int>(std::lround(y * sy_)); }
  int Uniform(double length) const { return static_cast<int>(std::lround(length * s_)); }

  // Expects x, y, width and height in g. The stretched form rounds edges, not lengths, so boxes
  // that share a grid edge meet without gap or overlap: at scale 1.5, x 1 with width 1 covers
  // pixel 2, and x 2 with width 1 covers pixels 3 and 4. The -1 is needed because QRect counts its
  // bottom right point as inside.
  QRect Box(const double* g, bool uniform) const {
    if (!uniform) {
      return QRect(QPoint(X(g[0]), Y(g[1])), QPoint(X(g[0] + g[2]) - 1, Y(g[1] + g[3]) - 1));
    }
    const int width = Uniform(g[2]);
    const int height = Uniform(g[3]);
    // The centre still follows each axis; only the size uses the smaller scale. With scales 2 and
    // 3, the box 10, 10, 20, 20 becomes 40 by 40 around 40, 60, so it starts at 20, 40.
    const double centreX = (g[0] + g[2] / 2) * sx_;
    const double centreY = (g[1] + g[3] / 2) * sy_;
    return QRect(static_cast<int>(std::lround(centreX - width / 2.0)),
                 static_cast<int>(std::lround(centreY - height / 2.0)), width, height);
  }

 private:
  double sx_;
  double sy_;
  double s_;
};

SkinImage ToSkinImage(const QImage& picture, QPoint origin) {
  SkinImage image;
  image.image = ToSkinPixels(picture, origin);
  image.width = image.image.width();
  image.height = image.image.height();
  image.present = true;
  return image;
}

// Builds one body: the skin picture is drawn up in full colour while the elements are added,
// each picture flattened over what lies beneath it on the skin.
class BodyComposer {
 public:
  // layout_ must stay declared before grid_, which reads it during construction. ChooseLayout
  // needs at least one layout, and layout_ refers into source, so source must outlive the
  // composer.
  BodyComposer(const SkinSource& source, TargetSize target, PictureRenderer& renderer,
               std::string& error)
      : source_(source),
        target_(target),
        layout_(ChooseLayout(source, target)),
        grid_(layout_, target),
        renderer_(renderer),
        error_(error) {}

  bool Compose(SkinBody& body);

 private:
  bool Fail(const std::string& where, const std::string& problem) {
    error_ = source_.directory + "/" + kManifestName + ": layout '" + layout_.name + "' at " +
             SizeText(target_) + ": " + where + (where.empty() ? "" : ": ") + problem;
    return false;
  }
  bool Art(const PictureSource& picture, QSize size, QImage& art) {
    return renderer_.Render(picture, size, art, error_);
  }
  bool Inside(const QRect& box) const {
    return QRect(0, 0, target_.width, target_.height).contains(box);
  }
  bool CheckBox(const QRect& box, const std::string& where);
  // A copy taken now, so later baking does not change it. QImage fills parts beyond the picture
  // with transparent pixels, so boxes are checked before they come here.
  QImage Under(const QRect& box) const { return main_.copy(box); }
  void Bake(const QImage& picture, QPoint at);

  bool DrawBackground();
  bool DrawPanel(const PanelSource& panel, size_t index);
  bool DrawUnderlay(const ElementSource& element);
  bool AddElement(const ElementSource& element, SkinElement& out);
  bool AddButton(const ElementSource& element, const QRect& box, SkinElement& out);
  void AddText(const ElementSource& element, const Placement& place, const QRect& box,
               SkinElement& out) const;
  bool AddWheel(const ElementSource& element, const Placement& place, SkinElement& out);
  bool AddSlider(const ElementSource& element, const QRect& box, SkinElement& out);
  bool StateImages(const StatePictures& states, const QRect& box, const std::string& where,
                   bool keyed, std::vector<SkinImage>& pictures, QImage& resting);
  bool AddIcons(SkinBody& body);
  void AddTables(SkinBody& body) const;

  // For elements whose geometry is a box; a wheel stores centre and radius instead. The lookup
  // throws for an unknown id, which Compose rules out before anything is drawn.
  QRect PlacedBox(const ElementSource& element) const {
    const Placement& place = layout_.places.at(element.id);
    return grid_.Box(place.geometry.data(), place.uniform);
  }

  const SkinSource& source_;
  TargetSize target_;
  const LayoutSource& layout_;
  GridMapper grid_;
  PictureRenderer& renderer_;
  std::string& error_;
  QImage main_;
};

bool BodyComposer::CheckBox(const QRect& box, const std::string& where) {
  if (box.width() < 1 || box.height() < 1) {
    return Fail(where, "too small to draw at this size");
  }
  return Inside(box) ? true : Fail(where, "reaches past the skin's edge");
}

void BodyComposer::Bake(const QImage& picture, QPoint at) {
  QPainter painter(&main_);
  painter.drawImage(at, picture);
}

bool BodyComposer::DrawBackground() {
  main_ = QImage(target_.width, target_.height, QImage::Format_ARGB32_Premultiplied);
  // Black beneath everything keeps the picture opaque where the background art is transparent.
  main_.fill(Qt::black);
  QImage art;
  if (!Art(source_.background, main_.size(), art)) {
    return false;
  }
  Bake(art, QPoint(0, 0));
  for (size_t i = 0; i < layout_.panels.size(); ++i) {
    if (!DrawPanel(layout_.panels[i], i)) {
      return false;
    }
  }
  return true;
}

bool BodyComposer::DrawPanel(const PanelSource& panel, size_t index) {
  const QRect box = grid_.Box(panel.rect.data(), panel.uniform);
  const std::string where = "panel " + std::to_string(index);
  if (!CheckBox(box, where)) {
    return false;
  }
  QPainter painter(&main_);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = grid_.Uniform(panel.radius);
  // A border colour gives a line of at least one pixel, even when the scaled width rounds to 0.
  // The pen is centred on the outline, so for a border of 2 the shape shrinks by 1 on each side
  // and the line fills the outer 2 pixels of the box.
  const double border = panel.border ? std::max(1, grid_.Uniform(panel.borderWidth)) : 0;
  // The outline runs inside the box so that neighbouring panels never overlap.
  const QRectF shape = QRectF(box).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  // fillBottom is read whenever fillTop is set, so a top colour must come with a bottom one.
  if (panel.fillTop) {
    QLinearGradient gradient(shape.topLeft(), shape.bottomLeft());
    gradient.setColorAt(0, QColor(*panel.fillTop));
    gradient.setColorAt(1, QColor(*panel.fillBottom));
    painter.setBrush(gradient);
  } else {
    painter.setBrush(Qt::NoBrush);
  }
  painter.setPen(panel.border ? QPen(QColor(*panel.border), border) : QPen(Qt::NoPen));
  painter.drawRoundedRect(shape, radius, radius);
  // Ended before Bake, which opens its own painter on main_: an image takes only one active
  // painter at a time.
  painter.end();
  if (panel.picture.empty()) {
    return true;
  }
  QImage art;
  if (!Art(panel.picture, box.size(), art)) {
    return false;
  }
  Bake(art, box.topLeft());
  return true;
}

// Pictures that belong to the skin picture itself: empty slider tracks and the album-art
// placeholder shown until a cover is composed.
bool BodyComposer::DrawUnderlay(const ElementSource& element) {
  const PictureSource* picture = nullptr;
  if (element.kind == ElementKind::kSlider) {
    picture = &element.slider.track;
  } else if (element.kind == ElementKind::kAlbumArt && !element.placeholder.empty()) {
    picture = &element.placeholder;
  }
  if (picture == nullptr) {
    return true;
  }
  const QRect box = PlacedBox(element);
  QImage art;
  if (!CheckBox(box, "element '" + element.id + "'") || !Art(*picture, box.size(), art)) {
    return false;
  }
  Bake(art, box.topLeft());
  return true;
}

// Appends one picture per state, so callers must ask for their parts in the order the images are
// to have. The resting picture is handed back, not painted, because AddWheel must finish its other
// parts first. On failure pictures may already hold some states.
bool BodyComposer::StateImages(const StatePictures& states, const QRect& box,
                               const std::string& where, bool keyed,
                               std::vector<SkinImage>& pictures, QImage& resting) {
  if (!CheckBox(box, where)) {
    return false;
  }
  const QImage under = Under(box);
  for (int state = 0; state < kButtonStateCount; ++state) {
    QImage art;
    if (!Art(states[state], box.size(), art)) {
      return false;
    }
    const QImage flat = keyed ? FlattenKeyed(art, under) : FlattenOpaque(art, under);
    if (state == kStateOff) {
      resting = flat;
    }
    pictures.push_back(ToSkinImage(flat, box.topLeft()));
  }
  return true;
}

bool BodyComposer::AddButton(const ElementSource& element, const QRect& box, SkinElement& out) {
  // Buttons are opaque: a touch anywhere in the rectangle presses them, and the background
  // they are flattened over is the one they are always drawn on.
  QImage resting;
  if (!StateImages(element.states, box, "element '" + element.id + "'", false, out.images,
                   resting)) {
    return false;
  }
  // The skin picture shows every button at rest.
  Bake(resting, box.topLeft());
  out.values = {box.x(), box.y(), box.width(), box.height(), element.command};
  return true;
}

void BodyComposer::AddText(const ElementSource& element, const Placement& place, const QRect& box,
                           SkinElement& out) const {
  const TextSource& text = element.text;
  // A size set by the layout's placement wins over the element's own; either is scaled and never
  // falls below one pixel.
  const int font = std::max(1, grid_.Uniform(place.fontSize.value_or(text.fontSize)));
  out.values = {box.x(),
                box.y(),
                box.width(),
                box.height(),
                text.slot,
                font,
                static_cast<int32_t>(text.color),
                place.hAlign.value_or(text.hAlign),
                text.vAlign,
                text.bold ? 1 : 0};
}

// The wheel's geometry is centre x, centre y and radius, and its inner sizes are fractions of that
// radius: with radius 100, a centreRadius of 0.4 gives 40 pixels.
bool BodyComposer::AddWheel(const ElementSource& element, const Placement& place,
                            SkinElement& out) {
  const JogWheelSource& wheel = element.wheel;
  const std::string where = "element '" + element.id + "'";
  const int cx = grid_.X(place.geometry[0]);
  const int cy = grid_.Y(place.geometry[1]);
  const int radius = grid_.Uniform(place.geometry[2]);
  const auto part = [radius](double fraction) {
    return static_cast<int>(std::lround(fraction * radius));
  };
  const int centre = part(wheel.centreRadius);
  const int band = part(wheel.bandHalf);
  const int orbit = part(wheel.dotOrbit);
  const int dot = std::max(1, part(wheel.dotSize));
  const QRect ringBox(cx - radius, cy - radius, 2 * radius, 2 * radius);
  if (!CheckBox(ringBox, where)) {
    return false;
  }
  // A dot is raised to one pixel, but a centre or band that rounds to 0, or a centre as wide as
  // the ring, would leave parts with no area.
  if (centre < 1 || band < 1 || radius - centre < 1) {
    return Fail(where, "too small to draw at this size");
  }

  // The ring covers the whole disc, so each redraw hides the dots of the previous angle.
  QImage ring, ringHeld;
  if (!Art(wheel.ring, ringBox.size(), ring) || !Art(wheel.ringHeld, ringBox.size(), ringHeld)) {
    return false;
  }
  // Taken before the resting ring is painted, so the held ring lies over the bare skin and not
  // over its other state. The resting ring is then baked at once, because the parts and the dot
  // must be flattened over it.
  const QImage underRing = Under(ringBox);
  const QImage ringKeyed = FlattenKeyed(ring, underRing);
  out.images.push_back(ToSkinImage(ringKeyed, ringBox.topLeft()));
  out.images.push_back(ToSkinImage(FlattenKeyed(ringHeld, underRing), ringBox.topLeft()));
  Bake(ringKeyed, ringBox.topLeft());

  // Parts and dots are flattened over the ring at rest; the dot at the top of its orbit.
  const int partWidth = radius - centre;
  const QRect centreBox(cx - centre, cy - centre, 2 * centre, 2 * centre);
  const QRect leftBox(cx - radius, cy - band, partWidth, 2 * band);
  const QRect rightBox(cx + radius - partWidth, cy - band, partWidth, 2 * band);
  const QRect dotBox(cx - dot / 2, cy - orbit - dot / 2, dot, dot);
  QImage centreRest, leftRest, rightRest, dotArt;
  // The images follow the order ring, held ring, states of centre, left and right, and last the
  // dot.
  if (!StateImages(wheel.centre, centreBox, where + ": centre", true, out.images, centreRest) ||
      !StateImages(wheel.left, leftBox, where + ": left", true, out.images, leftRest) ||
      !StateImages(wheel.right, rightBox, where + ": right", true, out.images, rightRest) ||
      !CheckBox(dotBox, where + ": dot") || !Art(wheel.dot, dotBox.size(), dotArt)) {
    return false;
  }
  out.images.push_back(ToSkinImage(FlattenKeyed(dotArt, Under(dotBox)), dotBox.topLeft()));
  // Painted only after the dot is flattened, since its box may overlap a part and would otherwise
  // pick up that part's picture. The dot itself is not painted, so the main image shows the wheel
  // without it.
  Bake(centreRest, centreBox.topLeft());
  Bake(leftRest, leftBox.topLeft());
  Bake(rightRest, rightBox.topLeft());

  out.values = {cx,
                cy,
                radius,
                wheel.leftCommand,
                wheel.rightCommand,
                wheel.centreCommand,
                wheel.upperDrag,
                wheel.lowerDrag,
                orbit,
                wheel.dotCount,
                centre,
                band};
  return true;
}

bool BodyComposer::AddSlider(const ElementSource& element, const QRect& box, SkinElement& out) {
  const SliderSource& slider = element.slider;
  const std::string where = "element '" + element.id + "'";
  QImage fillArt;
  if (!Art(slider.fill, box.size(), fillArt)) {
    return false;
  }
  // DrawUnderlay has already painted the track, so the fill is flattened over it, at the full
  // length of the slider.
  const QImage fill = FlattenOpaque(fillArt, Under(box));
  out.images.push_back(ToSkinImage(fill, box.topLeft()));
  const bool hasKnob = !slider.knob.empty();
  out.values = {box.x(), box.y(), box.width(), box.height(), hasKnob ? 1 : 0, slider.index};
  if (!hasKnob) {
    out.images.push_back(SkinImage{});
    return true;
  }
  const int knob = std::max(1, grid_.Uniform(slider.knobSize));
  // The knob is flattened over the slider as it looks half full: the filled bar on its left,
  // the empty track on its right.
  QImage halfFull = main_.copy();
  {
    QPainter painter(&halfFull);
    painter.drawImage(box.topLeft(), fill, QRect(0, 0, box.width() / 2, box.height()));
  }
  // For a box at x 20, 100 wide, and a knob of 20, the knob starts at 20 - 10 + 50 = 60, which
  // centres it on 70, the middle of the bar.
  const QRect knobBox(box.x() - knob / 2 + box.width() / 2, box.y() + (box.height() - knob) / 2,
                      knob, knob);
  // The slider owns half a knob (and a pixel) beyond each end.
  const QRect reach(box.x() - knob / 2 - 1, knobBox.y(), box.width() + 2 * (knob / 2 + 1), knob);
  QImage knobArt;
  if (!Inside(reach)) {
    return Fail(where, "the knob reaches past the skin's edge");
  }
  if (!Art(slider.knob, knobBox.size(), knobArt)) {
    return false;
  }
  out.images.push_back(
      ToSkinImage(FlattenKeyed(knobArt, halfFull.copy(knobBox)), knobBox.topLeft()));
  return true;
}

bool BodyComposer::AddElement(const ElementSource& element, SkinElement& out) {
  const Placement& place = layout_.places.at(element.id);
  out.kind = static_cast<uint16_t>(element.kind);
  // Handled before PlacedBox, which would read the wheel's radius as a width.
  if (element.kind == ElementKind::kJogWheel) {
    return AddWheel(element, place, out);
  }
  const QRect box = PlacedBox(element);
  if (!CheckBox(box, "element '" + element.id + "'")) {
    return false;
  }
  switch (element.kind) {
    case ElementKind::kButton:
      return AddButton(element, box, out);
    case ElementKind::kText:
      AddText(element, place, box, out);
      return true;
    case ElementKind::kSlider:
      return AddSlider(element, box, out);
    case ElementKind::kAlbumArt:
      // Only the area is recorded; a placeholder is already part of the skin picture.
      out.values = {box.x(), box.y(), box.width(), box.height(), kAlbumArtInUse};
      return true;
    case ElementKind::kJogWheel:
      break;
  }
  return true;
}

// Scales by the ratio of the summed sides, so 480x640 and 640x480 give the same result: from a
// design of 240x320, 1120 / 560 is 2 and a value of 16 becomes 32. The design sides must not add
// up to 0.
int ScaleToTarget(double value, const SkinSource& source, TargetSize target) {
  const double scale =
      (target.width + target.height) / (source.metricDesignWidth + source.metricDesignHeight);
  return static_cast<int>(std::lround(value * scale));
}

bool BodyComposer::AddIcons(SkinBody& body) {
  const int size = std::max(1, ScaleToTarget(source_.iconSize, source_, target_));
  if (size > std::numeric_limits<uint16_t>::max()) {
    return Fail("icons", "too large");
  }
  body.iconSize = static_cast<uint16_t>(size);
  for (size_t i = 0; i < source_.icons.size(); ++i) {
    const int backdrop = i == kArrowIcon   ? kColorListBackground
                         : i == kTitleIcon ? kColorTitleBar
                                           : kColorIconColumn;
    QImage art;
    if (!Art(source_.icons[i], QSize(size, size), art)) {
      return false;
    }
    // An icon has no place on the skin picture, so a plain square of the chosen colour serves as
    // its backdrop.
    const QImage matte = SolidMatte(art.size(), RgbFromBgr(source_.colors[backdrop]));
    body.icons.push_back(ToSkinImage(FlattenKeyed(art, matte), QPoint(0, 0)));
  }
  return true;
}

void BodyComposer::AddTables(SkinBody& body) const {
  body.colors.assign(source_.colors.begin(), source_.colors.end());
  for (int i = 0; i < kSourceMetricCount; ++i) {
    // Flags are copied unscaled; at scale 2 a flag of 1 would otherwise turn into 2.
    body.metrics.push_back(kMetricIsLength[i] ? ScaleToTarget(source_.metrics[i], source_, target_)
                                              : source_.metrics[i]);
  }
}

bool BodyComposer::Compose(SkinBody& body) {
  error_.clear();
  body = SkinBody{};
  // This check comes before any drawing because later steps look places up with at(), which throws
  // on a missing id.
  for (const ElementSource& element : source_.elements) {
    if (layout_.places.count(element.id) == 0) {
      return Fail("element '" + element.id + "'", "not placed by this layout");
    }
  }
  if (!DrawBackground()) {
    return false;
  }
  // All underlays come first, so that an element overlapping a slider track or placeholder is
  // flattened over it whatever the element order.
  for (const ElementSource& element : source_.elements) {
    if (!DrawUnderlay(element)) {
      return false;
    }
  }
  // Elements keep the source order, and a later one is flattened over the resting pictures of
  // earlier buttons and wheels.
  body.elements.resize(source_.elements.size());
  for (size_t i = 0; i < source_.elements.size(); ++i) {
    if (!AddElement(source_.elements[i], body.elements[i])) {
      return false;
    }
  }
  if (!AddIcons(body)) {
    return false;
  }
  AddTables(body);
  // Taken after the last element so that it contains every baked picture.
  body.mainImage = ToSkinImage(main_, QPoint(0, 0));
  return true;
}

}  // namespace

// Compares logarithms so that too wide and too tall count alike: for a square target, grids of
// 240x320 and 320x240 are both about 0.288 away. On an exact tie the earlier layout stays. The
// result refers into source, which needs at least one layout.
const LayoutSource& ChooseLayout(const SkinSource& source, TargetSize target) {
  const double aspect = std::log(static_cast<double>(target.width) / target.height);
  const LayoutSource* best = &source.layouts.front();
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const LayoutSource& layout : source.layouts) {
    const double distance = std::abs(std::log(layout.gridWidth / layout.gridHeight) - aspect);
    if (distance < bestDistance) {
      best = &layout;
      bestDistance = distance;
    }
  }
  return *best;
}

bool CompileSkinBody(const SkinSource& source, TargetSize target, PictureRenderer& renderer,
                     SkinBody& body, std::string& error) {
  // These checks must come before the composer is built: choosing a layout divides by the height
  // and reads the first layout.
  if (target.width < 1 || target.height < 1 || target.width > kLargestSide ||
      target.height > kLargestSide) {
    error = "size " + SizeText(target) + " is not a usable screen size (1 to " +
            std::to_string(kLargestSide) + " pixels a side)";
    return false;
  }
  if (source.layouts.empty()) {
    error = source.directory + "/" + kManifestName + ": no layout";
    return false;
  }
  return BodyComposer(source, target, renderer, error).Compose(body);
}

bool BuildSkinFile(const SkinSource& source, std::span<const TargetSize> targets,
                   std::vector<uint8_t>& bytes, std::string& error) {
  if (targets.empty()) {
    error = "no size to build";
    return false;
  }
  PictureRenderer renderer;
  std::vector<SkinVariantBody> variants;
  for (const TargetSize& target : targets) {
    SkinBody body;
    if (!CompileSkinBody(source, target, renderer, body, error)) {
      return false;
    }
    SkinVariantBody variant{
        static_cast<uint16_t>(target.width), static_cast<uint16_t>(target.height), {}};
    if (!WriteSkinBody(body, variant.body)) {
      error = "the skin for " + SizeText(target) + " does not fit the file format";
      return false;
    }
    variants.push_back(std::move(variant));
  }
  bytes.clear();
  // A single size is stored as a bare body with no container around it; two or more go into a
  // container in the order given.
  if (variants.size() == 1) {
    bytes = std::move(variants.front().body);
    return true;
  }
  if (!WriteSkinContainer(variants, bytes)) {
    error = "the skins do not fit one container";
    return false;
  }
  return true;
}

}  // namespace qv::sk2
