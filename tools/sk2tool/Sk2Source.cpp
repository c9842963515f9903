/*
 * Reads a skin's JSON manifest into a SkinSource and checks it on the way. LoadSkinSource parses
 * the file and runs a SourceReader on a fresh SkinSource, which replaces the caller's only on
 * success. Read takes the sections in a fixed order: palette and styles are stored first because
 * pictures and colours look names up in them, and elements come before layouts because a layout
 * refers to them by id. The first problem ends the reading: a method writes its message through
 * Fail, returns false, and its callers pass that false up.
 */
#include "Sk2Source.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <initializer_list>
#include <span>
#include <utility>

namespace qv::sk2 {
namespace {

// A layer whose "svg" is one of these marks takes its file from the element or icon that uses the
// style, so one style serves many glyphs.
constexpr char kGlyphMark[] = "$glyph";
constexpr char kGlyphOnMark[] = "$glyphOn";
constexpr int kDefaultIconCount = 55;
// Lengths of the number lists: x, y, width and height for a rectangle; centre x, centre y and
// radius for a wheel.
constexpr int kGridValues = 4;
constexpr int kWheelValues = 3;
constexpr double kLargestLength = 1000;
constexpr int kMostDots = 360;

// Names of the colour and metric entries, in table order.
constexpr std::array<const char*, kSourceColorCount> kColorNames = {
    "listBackground", "itemText",     "titleBar",   "titleText", "highlight",  "highlightText",
    "separator",      "scrollHandle", "iconColumn", "checkMark", "scrollTrack"};
constexpr std::array<const char*, kSourceMetricCount> kMetricNames = {
    "titleBarHeight", "titleFontHeight", "titleBold",     "rowHeight",
    "itemFontHeight", "itemBold",        "scrollBarWidth"};
// Indexed by the kState numbers below and used both as manifest keys and in messages, so the two
// must stay in step.
constexpr std::array<const char*, kButtonStateCount> kStateNames = {"off", "offHeld", "on",
                                                                    "onHeld"};
constexpr int kStateOff = 0;
constexpr int kStateOffHeld = 1;
constexpr int kStateOn = 2;
constexpr int kStateOnHeld = 3;

std::string Quoted(const QString& text) {
  return "'" + text.toStdString() + "'";
}

// Glyph files an element or icon fills into a style's "$glyph" and "$glyphOn" layers.
struct GlyphChoice {
  // Both are paths already resolved by FilePath. Empty means none was given, which is an error
  // only when a layer asks for it.
  std::string glyph;
  std::string glyphOn;
};

// Reads the manifest, keeping the place in the file for every message.
class SourceReader {
 public:
  // Keeps references to the source and the error text, so both must outlive the reader.
  SourceReader(std::string directory, SkinSource& source, std::string& error)
      : directory_(std::move(directory)), source_(source), error_(error) {}

  bool Read(const QJsonObject& root);

 private:
  // Returns false so that callers can end with "return Fail(...)". An empty place, as used for
  // keys at the top level, leaves out its colon.
  bool Fail(const std::string& where, const std::string& problem) {
    error_ = ManifestPath() + ": " + where + (where.empty() ? "" : ": ") + problem;
    return false;
  }
  std::string ManifestPath() const { return directory_ + "/" + kManifestName; }

  bool OnlyKeys(const QJsonObject& object, std::span<const char* const> keys,
                const std::string& where);
  // Lets callers write the keys in braces; the list's storage lives until the call ends, which is
  // as long as the span needs it.
  bool OnlyKeys(const QJsonObject& object, std::initializer_list<const char*> keys,
                const std::string& where) {
    return OnlyKeys(object, std::span<const char* const>(keys.begin(), keys.size()), where);
  }
  bool Number(const QJsonObject& object, const char* key, const std::string& where, double& value,
              std::optional<double> fallback = std::nullopt);
  bool Integer(const QJsonObject& object, const char* key, const std::string& where, int lowest,
               int highest, int& value, std::optional<int> fallback = std::nullopt);
  bool Fraction(const QJsonObject& object, const char* key, const std::string& where,
                double& value);
  bool Length(const QJsonObject& object, const char* key, const std::string& where,
              bool zeroAllowed, double& value, std::optional<double> fallback = std::nullopt);
  bool Color(const QJsonValue& value, const std::string& where, QRgb& color);
  bool Numbers(const QJsonValue& value, const std::string& where, size_t count,
               std::vector<double>& numbers);

  bool FilePath(const QString& name, const QString& folder, const std::string& where,
                std::string& path);
  // stretch is the default for a layer that does not set it itself; glyphs supplies the files for
  // the two marks.
  bool Layer(const QJsonValue& value, const std::string& where, const GlyphChoice& glyphs,
             bool stretch, LayerSource& layer);
  bool Picture(const QJsonValue& value, const std::string& where, const GlyphChoice& glyphs,
               PictureSource& picture, bool stretch = false);
  bool Glyphs(const QJsonObject& object, const std::string& where, GlyphChoice& glyphs);
  bool States(const QJsonObject& object, const std::string& where, StatePictures& states);

  bool Colors(const QJsonObject& root);
  bool Metrics(const QJsonObject& root);
  bool Icons(const QJsonObject& root);
  bool Element(const QJsonValue& value, size_t index);
  bool Button(const QJsonObject& object, const std::string& where, ElementSource& element);
  bool Text(const QJsonObject& object, const std::string& where, ElementSource& element);
  bool Wheel(const QJsonObject& object, const std::string& where, ElementSource& element);
  bool Slider(const QJsonObject& object, const std::string& where, ElementSource& element);
  bool AlbumArt(const QJsonObject& object, const std::string& where, ElementSource& element);
  bool Alignment(const QJsonObject& object, const char* key, const std::string& where,
                 const char* nearName, const char* farName, int fallback, int& value);
  bool Layout(const QJsonValue& value, size_t index);
  bool Panel(const QJsonValue& value, const std::string& where, const LayoutSource& layout,
             PanelSource& panel);
  bool Place(const QJsonValue& value, const std::string& where, const ElementSource& element,
             const LayoutSource& layout, Placement& place);
  bool InsideGrid(const std::vector<double>& box, const std::string& where,
                  const LayoutSource& layout);

  bool SharedLayouts(const QJsonObject& root, QJsonArray& layouts);
  const ElementSource* FindElement(const std::string& id) const;

  std::string directory_;
  SkinSource& source_;
  std::string& error_;
  // Glyph names are looked up here, while other layer files are looked up in directory_.
  QString glyphFolder_;
  // Named sets of state pictures, which States finds by an element's "style".
  QJsonObject styles_;
  // Named colours, which Color puts in place of an "@name" value.
  QJsonObject palette_;
};

bool SourceReader::OnlyKeys(const QJsonObject& object, std::span<const char* const> keys,
                            const std::string& where) {
  // Catches misspelt keys, which would otherwise pass unnoticed wherever the value is optional.
  // The comparison is exact, including upper and lower case.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* key : keys) {
      known = known || it.key() == QLatin1String(key);
    }
    if (!known) {
      return Fail(where, "unknown key " + Quoted(it.key()));
    }
  }
  return true;
}

bool SourceReader::Number(const QJsonObject& object, const char* key, const std::string& where,
                          double& value, std::optional<double> fallback) {
  const QJsonValue field = object.value(QLatin1String(key));
  // The fallback covers a missing key alone. A key that is present but holds null or a string
  // still fails, so a slip in the manifest does not quietly turn into the default.
  if (field.isUndefined() && fallback) {
    value = *fallback;
    return true;
  }
  if (!field.isDouble() || !std::isfinite(field.toDouble())) {
    return Fail(where, std::string("\"") + key + "\" must be a number");
  }
  value = field.toDouble();
  return true;
}

bool SourceReader::Integer(const QJsonObject& object, const char* key, const std::string& where,
                           int lowest, int highest, int& value, std::optional<int> fallback) {
  double number = 0;
  // Reading through Number gives both the same rules for missing keys and wrong types. The
  // fallback is widened to double and then passes the same range test as a written value.
  if (!Number(object, key, where, number,
              fallback ? std::optional<double>(*fallback) : std::nullopt)) {
    return false;
  }
  // The range is tested while the value is still a double, because converting one too large for
  // int is undefined. 5.0 is accepted as 5, while 5.5 is refused.
  if (number != std::floor(number) || number < lowest || number > highest) {
    return Fail(where, std::string("\"") + key + "\" must be a whole number from " +
                           std::to_string(lowest) + " to " + std::to_string(highest));
  }
  value = static_cast<int>(number);
  return true;
}

bool SourceReader::Fraction(const QJsonObject& object, const char* key, const std::string& where,
                            double& value) {
  if (!Number(object, key, where, value)) {
    return false;
  }
  // Both ends are excluded, and no fallback was passed to Number, so the key is required.
  if (!(value > 0 && value < 1)) {
    return Fail(where, std::string("\"") + key + "\" must lie between 0 and 1");
  }
  return true;
}

// A size in grid units (or pixels for icons): above 0 (or from 0), and small enough that every
// picture made from it can be drawn.
bool SourceReader::Length(const QJsonObject& object, const char* key, const std::string& where,
                          bool zeroAllowed, double& value, std::optional<double> fallback) {
  if (!Number(object, key, where, value, fallback)) {
    return false;
  }
  // A fallback goes through this test as well. A panel's radius may be 0, because its caller sets
  // zeroAllowed; its border width may not.
  if ((zeroAllowed ? value < 0 : value <= 0) || value > kLargestLength) {
    return Fail(where, std::string("\"") + key + "\" must lie " +
                           (zeroAllowed ? "from 0" : "above 0") + " and at most " +
                           std::to_string(static_cast<int>(kLargestLength)));
  }
  return true;
}

bool SourceReader::Color(const QJsonValue& value, const std::string& where, QRgb& color) {
  // For a value that is not a string this is empty, so it skips the palette and is turned away by
  // the isString test below.
  QString text = value.toString();
  // "@name" takes the colour of that name from the skin's palette.
  if (text.startsWith(QLatin1Char('@'))) {
    // The lookup is a single step: a palette entry that itself starts with "@" fails the "#" test
    // below, so entries cannot refer to each other in a loop.
    const QJsonValue named = palette_.value(text.mid(1));
    if (!named.isString()) {
      return Fail(where, "the palette has no colour " + Quoted(text.mid(1)));
    }
    text = named.toString();
  }
  // Only "#rrggbb": skin colours have no transparency.
  if (!value.isString() || text.size() != 7 || !text.startsWith(QLatin1Char('#')) ||
      !QColor::isValidColorName(text)) {
    return Fail(where, "a colour must be written \"#rrggbb\"");
  }
  color = QColor::fromString(text).rgb();
  return true;
}

bool SourceReader::Numbers(const QJsonValue& value, const std::string& where, size_t count,
                           std::vector<double>& numbers) {
  // The exact count is checked here, so callers may index the result without testing its size. On
  // failure the output may be left part filled.
  const QJsonArray array = value.toArray();
  if (!value.isArray() || static_cast<size_t>(array.size()) != count) {
    return Fail(where, "expected a list of " + std::to_string(count) + " numbers");
  }
  numbers.clear();
  for (const QJsonValue& item : array) {
    if (!item.isDouble() || !std::isfinite(item.toDouble())) {
      return Fail(where, "expected a list of " + std::to_string(count) + " numbers");
    }
    numbers.push_back(item.toDouble());
  }
  return true;
}

bool SourceReader::FilePath(const QString& name, const QString& folder, const std::string& where,
                            std::string& path) {
  // filePath leaves an absolute name as it is and puts a relative one below the folder.
  const QString full = QDir(folder).filePath(name);
  if (!QFileInfo(full).isFile()) {
    return Fail(where, "missing SVG file " + full.toStdString());
  }
  // Cleaning gives one spelling to a file reached in different ways, as with "a/../b.svg" and
  // "b.svg". PictureRenderer uses the path as its cache key, so such a file is parsed once.
  path = QDir::cleanPath(full).toStdString();
  return true;
}

bool SourceReader::Layer(const QJsonValue& value, const std::string& where,
                         const GlyphChoice& glyphs, bool stretch, LayerSource& layer) {
  QJsonObject object;
  // A bare file name is short for an object with just "svg"; turning it into one lets both forms
  // share the checks that follow.
  if (value.isString()) {
    object.insert(QStringLiteral("svg"), value);
  } else if (value.isObject()) {
    object = value.toObject();
  } else {
    return Fail(where, "a picture layer must be a file name or an object");
  }
  if (!OnlyKeys(object, {"svg", "tint", "inset", "stretch"}, where)) {
    return false;
  }
  const QString svg = object.value(QStringLiteral("svg")).toString();
  if (svg.isEmpty()) {
    return Fail(where, "a picture layer needs \"svg\"");
  }
  layer = LayerSource{};
  // The glyph path was resolved and checked by FilePath earlier, so it is copied as it stands; an
  // ordinary name still has to be resolved against the skin's directory.
  if (svg == QLatin1String(kGlyphMark) || svg == QLatin1String(kGlyphOnMark)) {
    const std::string& glyph = svg == QLatin1String(kGlyphMark) ? glyphs.glyph : glyphs.glyphOn;
    if (glyph.empty()) {
      return Fail(where, "the style draws " + svg.toStdString() + " but no glyph is given");
    }
    layer.svgPath = glyph;
  } else if (!FilePath(svg, QString::fromStdString(directory_), where, layer.svgPath)) {
    return false;
  }
  if (object.contains(QStringLiteral("tint"))) {
    QRgb tint = 0;
    if (!Color(object.value(QStringLiteral("tint")), where, tint)) {
      return false;
    }
    // Without a "tint" key this stays unset, and Render then keeps the artwork's own colours.
    layer.tint = tint;
  }
  if (!Number(object, "inset", where, layer.inset, 0.0)) {
    return false;
  }
  // The inset is taken off both sides, so at 0.5 nothing of the shorter side would remain: 10 and
  // 10 out of 20 pixels.
  if (layer.inset < 0 || layer.inset >= 0.5) {
    return Fail(where, "\"inset\" must lie from 0 to below 0.5");
  }
  layer.stretch = object.value(QStringLiteral("stretch")).toBool(stretch);
  return true;
}

bool SourceReader::Picture(const QJsonValue& value, const std::string& where,
                           const GlyphChoice& glyphs, PictureSource& picture, bool stretch) {
  picture.clear();
  // A single layer may be written without a list. A missing value also becomes a one-item list,
  // and Layer then rejects the item as neither a name nor an object; this is how required pictures
  // such as a slider's track are enforced.
  const QJsonArray layers = value.isArray() ? value.toArray() : QJsonArray{value};
  if (layers.isEmpty()) {
    return Fail(where, "a picture needs at least one layer");
  }
  // List order is drawing order: Render paints each layer over the ones before it.
  for (const QJsonValue& item : layers) {
    LayerSource layer;
    if (!Layer(item, where, glyphs, stretch, layer)) {
      return false;
    }
    picture.push_back(std::move(layer));
  }
  return true;
}

bool SourceReader::Glyphs(const QJsonObject& object, const std::string& where,
                          GlyphChoice& glyphs) {
  const QJsonValue glyph = object.value(QStringLiteral("glyph"));
  // A glyph is optional at this point, since pictures that use no mark can do without one.
  if (glyph.isString() && !FilePath(glyph.toString(), glyphFolder_, where, glyphs.glyph)) {
    return false;
  }
  const QJsonValue glyphOn = object.value(QStringLiteral("glyphOn"));
  if (glyphOn.isString()) {
    return FilePath(glyphOn.toString(), glyphFolder_, where, glyphs.glyphOn);
  }
  // With no glyph of its own the on state shows the ordinary one, which may be empty too.
  glyphs.glyphOn = glyphs.glyph;
  return true;
}

// The four state pictures, from a named style with glyphs or written out. A missing held
// picture repeats its resting one; missing "on" pictures repeat the "off" ones. In the on states
// a style's "$glyph" draws the element's "glyphOn".
bool SourceReader::States(const QJsonObject& object, const std::string& where,
                          StatePictures& states) {
  GlyphChoice glyphs;
  // Glyphs come from the element even when the pictures come from a style; that is what tells
  // elements of one style apart.
  if (!Glyphs(object, where, glyphs)) {
    return false;
  }
  QJsonObject pictures = object;
  if (object.contains(QStringLiteral("style"))) {
    const QString style = object.value(QStringLiteral("style")).toString();
    if (!styles_.value(style).isObject()) {
      return Fail(where, "unknown style " + Quoted(style));
    }
    // The style replaces the element's own object as the source of pictures, so state pictures
    // written beside a "style" are not read.
    pictures = styles_.value(style).toObject();
  }
  const auto picture = [&pictures](int state) {
    return pictures.value(QLatin1String(kStateNames[state]));
  };
  // The off picture is the last resort for the other three, so it has to exist before the loop
  // starts.
  if (picture(kStateOff).isUndefined()) {
    return Fail(where, "needs a \"style\" or an \"off\" picture");
  }
  const bool hasOn = !picture(kStateOn).isUndefined();
  // The first choice for each state that is not written out. With just "off" and "offHeld" given,
  // on takes off and onHeld takes offHeld. Once "on" exists, onHeld takes on instead, so that
  // holding a switched-on button does not make it look switched off.
  const std::array<int, kButtonStateCount> fallbacks = {kStateOff, kStateOff, kStateOff,
                                                        hasOn ? kStateOn : kStateOffHeld};
  // Both marks lead to glyphOn here, so a style that writes nothing but "$glyph" can still show a
  // different glyph when switched on.
  const GlyphChoice onGlyphs{glyphs.glyphOn, glyphs.glyphOn};
  for (int state = 0; state < kButtonStateCount; ++state) {
    QJsonValue value = picture(state);
    if (value.isUndefined()) {
      value = picture(fallbacks[state]);
    }
    if (value.isUndefined()) {
      // Needed when the first choice is missing too, as for onHeld when only "off" is given.
      value = picture(kStateOff);
    }
    const bool on = state == kStateOn || state == kStateOnHeld;
    if (!Picture(value, where + " " + kStateNames[state], on ? onGlyphs : glyphs, states[state])) {
      return false;
    }
  }
  return true;
}

bool SourceReader::Colors(const QJsonObject& root) {
  // A missing section becomes an empty object, so the first colour of the table is then reported
  // as missing.
  const QJsonObject colors = root.value(QStringLiteral("colors")).toObject();
  for (int i = 0; i < kSourceColorCount; ++i) {
    const QJsonValue value = colors.value(QLatin1String(kColorNames[i]));
    if (value.isUndefined()) {
      return Fail("colors", std::string("missing \"") + kColorNames[i] + "\"");
    }
    QRgb rgb = 0;
    if (!Color(value, std::string("colors: ") + kColorNames[i], rgb)) {
      return false;
    }
    // Packed with red in the lowest byte, the reverse of QRgb: #102030 becomes 0x302010.
    source_.colors[i] = static_cast<uint32_t>(qRed(rgb)) |
                        (static_cast<uint32_t>(qGreen(rgb)) << 8) |
                        (static_cast<uint32_t>(qBlue(rgb)) << 16);
  }
  // Unknown names are looked for last, so a misspelt colour is reported as missing under its
  // proper name.
  return OnlyKeys(colors, kColorNames, "colors");
}

bool SourceReader::Metrics(const QJsonObject& root) {
  const QJsonObject metrics = root.value(QStringLiteral("metrics")).toObject();
  std::vector<double> design;
  if (!Numbers(metrics.value(QStringLiteral("designSize")), "metrics: designSize", 2, design)) {
    return false;
  }
  if (design[0] < 1 || design[1] < 1) {
    return Fail("metrics: designSize", "width and height must be at least 1");
  }
  // The name table holds just the whole-number metrics, so "designSize" has to be added or it
  // would be refused as unknown.
  std::vector<const char*> known(kMetricNames.begin(), kMetricNames.end());
  known.push_back("designSize");
  if (!OnlyKeys(metrics, known, "metrics")) {
    return false;
  }
  source_.metricDesignWidth = design[0];
  source_.metricDesignHeight = design[1];
  for (int i = 0; i < kSourceMetricCount; ++i) {
    int value = 0;
    // No fallback is passed, so each metric must be written; the upper limit is the largest value
    // that fits in 16 bits.
    if (!Integer(metrics, kMetricNames[i], "metrics", 0, UINT16_MAX, value)) {
      return false;
    }
    source_.metrics[i] = value;
  }
  return true;
}

bool SourceReader::Icons(const QJsonObject& root) {
  const std::string where = "icons";
  const QJsonObject icons = root.value(QStringLiteral("icons")).toObject();
  if (!OnlyKeys(icons, {"size", "count", "style", "styleFor", "glyphs", "fallback"}, where)) {
    return false;
  }
  // The count has to be known first: the number checks and the length of the icon list both rest
  // on it.
  int count = 0;
  if (!Length(icons, "size", where, false, source_.iconSize) ||
      !Integer(icons, "count", where, 0, UINT16_MAX, count, kDefaultIconCount)) {
    return false;
  }
  const QJsonObject glyphs = icons.value(QStringLiteral("glyphs")).toObject();
  // Keys are icon numbers written as strings. With a count of 55, "54" is accepted, while "55",
  // "-1" and "play" stop the reading instead of being ignored.
  for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
    bool ok = false;
    const int number = it.key().toInt(&ok);
    if (!ok || number < 0 || number >= count) {
      return Fail(where, "icon number " + Quoted(it.key()) + " lies outside 0.." +
                             std::to_string(count - 1));
    }
  }
  // Checked apart from the glyphs because an icon may have its own style and still draw the
  // fallback glyph.
  const QJsonObject styleFor = icons.value(QStringLiteral("styleFor")).toObject();
  for (auto it = styleFor.begin(); it != styleFor.end(); ++it) {
    bool ok = false;
    const int number = it.key().toInt(&ok);
    if (!ok || number < 0 || number >= count) {
      return Fail(where + ": styleFor", "icon number " + Quoted(it.key()) + " lies outside 0.." +
                                            std::to_string(count - 1));
    }
  }
  // Sized once, so the position in the vector is the icon number.
  source_.icons.assign(count, PictureSource{});
  for (int i = 0; i < count; ++i) {
    const QJsonValue glyph = glyphs.value(QString::number(i));
    // "fallback" may be left out when each icon number has a glyph of its own.
    const QJsonValue chosen = glyph.isString() ? glyph : icons.value(QStringLiteral("fallback"));
    const std::string iconWhere = where + ": icon " + std::to_string(i);
    if (!chosen.isString()) {
      return Fail(iconWhere, "no glyph and no \"fallback\"");
    }
    // Only glyph is filled in, so an icon style that draws "$glyphOn" fails in Layer.
    GlyphChoice choice;
    if (!FilePath(chosen.toString(), glyphFolder_, iconWhere, choice.glyph)) {
      return false;
    }
    // An icon's own style, else the common one, else the glyph as drawn.
    QJsonValue drawn = styleFor.value(QString::number(i));
    if (drawn.isUndefined()) {
      drawn = icons.value(QStringLiteral("style"));
    }
    if (drawn.isUndefined()) {
      drawn = QJsonValue(QLatin1String(kGlyphMark));
    }
    // The style goes straight to Picture, so here it is a layer or a list of layers, not a name
    // from the "styles" section as it is for elements.
    if (!Picture(drawn, iconWhere, choice, source_.icons[i])) {
      return false;
    }
  }
  return true;
}

// Horizontal and vertical alignment share the numbers 0 for the near end, 1 for the centre and 2
// for the far end. The caller names the two ends and gives the value for a missing key.
bool SourceReader::Alignment(const QJsonObject& object, const char* key, const std::string& where,
                             const char* nearName, const char* farName, int fallback, int& value) {
  const QJsonValue field = object.value(QLatin1String(key));
  if (field.isUndefined()) {
    value = fallback;
    return true;
  }
  const QString name = field.toString();
  if (name == QLatin1String(nearName)) {
    value = 0;
  } else if (name == QLatin1String("centre")) {
    value = 1;
  } else if (name == QLatin1String(farName)) {
    value = 2;
  } else {
    return Fail(where, std::string("\"") + key + "\" must be \"" + nearName +
                           "\", \"centre\" or \"" + farName + "\"");
  }
  return true;
}

bool SourceReader::Button(const QJsonObject& object, const std::string& where,
                          ElementSource& element) {
  // The chain stops at the first failure, which keeps its message from being overwritten by a
  // later one.
  return OnlyKeys(object,
                  {"id", "kind", "command", "style", "glyph", "glyphOn", "off", "offHeld", "on",
                   "onHeld"},
                  where) &&
         Integer(object, "command", where, 0, kHighestCommand, element.command) &&
         States(object, where, element.states);
}

bool SourceReader::Text(const QJsonObject& object, const std::string& where,
                        ElementSource& element) {
  TextSource& text = element.text;
  QRgb color = 0;
  // A missing "align" gives 0, the left, and a missing "valign" gives 1, the centre; slot, font
  // and colour have no default and must be written.
  if (!OnlyKeys(object, {"id", "kind", "slot", "font", "color", "align", "valign", "bold"},
                where) ||
      !Integer(object, "slot", where, 0, kHighestTextSlot, text.slot) ||
      !Length(object, "font", where, false, text.fontSize) ||
      !Color(object.value(QStringLiteral("color")), where + ": color", color) ||
      !Alignment(object, "align", where, "left", "right", 0, text.hAlign) ||
      !Alignment(object, "valign", where, "top", "bottom", 1, text.vAlign)) {
    return false;
  }
  // Red goes in the lowest byte, as in the colour table that Colors fills.
  text.color = static_cast<uint32_t>(qRed(color)) | (static_cast<uint32_t>(qGreen(color)) << 8) |
               (static_cast<uint32_t>(qBlue(color)) << 16);
  text.bold = object.value(QStringLiteral("bold")).toBool(false);
  return true;
}

bool DragFunction(const QJsonValue& value, int& function) {
  // A missing value reads as an empty string and matches no name, so the wheel must state a
  // function for both halves. On failure the output is left alone.
  static const std::pair<const char*, int> kNames[] = {{"playlist", 0}, {"volume", 1}, {"seek", 2}};
  for (const auto& [name, number] : kNames) {
    if (value.toString() == QLatin1String(name)) {
      function = number;
      return true;
    }
  }
  return false;
}

bool SourceReader::Wheel(const QJsonObject& object, const std::string& where,
                         ElementSource& element) {
  JogWheelSource& wheel = element.wheel;
  if (!OnlyKeys(object,
                {"id", "kind", "commands", "drag", "dots", "dotOrbit", "dotSize", "centreRadius",
                 "bandHalf", "ring", "ringHeld", "dot", "centre", "left", "right"},
                where)) {
    return false;
  }
  // When "commands" is missing an empty object is searched instead, and the message then asks for
  // "left".
  const QJsonObject commands = object.value(QStringLiteral("commands")).toObject();
  if (!Integer(commands, "left", where + ": commands", 0, kHighestCommand, wheel.leftCommand) ||
      !Integer(commands, "right", where + ": commands", 0, kHighestCommand, wheel.rightCommand) ||
      !Integer(commands, "centre", where + ": commands", 0, kHighestCommand, wheel.centreCommand)) {
    return false;
  }
  const QJsonObject drag = object.value(QStringLiteral("drag")).toObject();
  if (!DragFunction(drag.value(QStringLiteral("upper")), wheel.upperDrag) ||
      !DragFunction(drag.value(QStringLiteral("lower")), wheel.lowerDrag)) {
    return Fail(where + ": drag",
                "\"upper\" and \"lower\" must each be \"playlist\", \"volume\" or \"seek\"");
  }
  // The dot count may be 0, though the dot picture and the dot proportions are required even then.
  if (!Integer(object, "dots", where, 0, kMostDots, wheel.dotCount) ||
      !Fraction(object, "dotOrbit", where, wheel.dotOrbit) ||
      !Fraction(object, "dotSize", where, wheel.dotSize) ||
      !Fraction(object, "centreRadius", where, wheel.centreRadius) ||
      !Fraction(object, "bandHalf", where, wheel.bandHalf)) {
    return false;
  }
  // Ring and dot pictures have no glyph to fill in, so a mark in them is an error. The three parts
  // further down go through States and may use styles and glyphs.
  const GlyphChoice none;
  const QJsonValue ring = object.value(QStringLiteral("ring"));
  // Optional: without it the plain ring picture is read a second time for the held state.
  const QJsonValue ringHeld = object.value(QStringLiteral("ringHeld"));
  if (!Picture(ring, where + ": ring", none, wheel.ring) ||
      !Picture(ringHeld.isUndefined() ? ring : ringHeld, where + ": ringHeld", none,
               wheel.ringHeld) ||
      !Picture(object.value(QStringLiteral("dot")), where + ": dot", none, wheel.dot)) {
    return false;
  }
  // Pointers into the wheel let one loop fill its three sets of state pictures.
  const std::pair<const char*, StatePictures*> parts[] = {
      {"centre", &wheel.centre}, {"left", &wheel.left}, {"right", &wheel.right}};
  for (const auto& [name, states] : parts) {
    const QJsonValue part = object.value(QLatin1String(name));
    // Tested here because States would see a missing part as an empty object and ask for an "off"
    // picture, which hides the real cause.
    if (!part.isObject()) {
      return Fail(where, std::string("needs a \"") + name + "\" part");
    }
    if (!States(part.toObject(), where + ": " + name, *states)) {
      return false;
    }
  }
  return true;
}

bool SourceReader::Slider(const QJsonObject& object, const std::string& where,
                          ElementSource& element) {
  SliderSource& slider = element.slider;
  const GlyphChoice none;
  // Track and fill are stretched by default, so they fill their box whatever its proportions; the
  // knob below keeps its own proportions unless its layer says otherwise.
  if (!OnlyKeys(object, {"id", "kind", "index", "knobSize", "track", "fill", "knob"}, where) ||
      !Integer(object, "index", where, 0, kHighestSliderIndex, slider.index) ||
      !Picture(object.value(QStringLiteral("track")), where + ": track", none, slider.track,
               true) ||
      !Picture(object.value(QStringLiteral("fill")), where + ": fill", none, slider.fill, true)) {
    return false;
  }
  const QJsonValue knob = object.value(QStringLiteral("knob"));
  // The knob and its size come as a pair: either one without the other is refused, and with
  // neither the slider simply has no knob.
  if (knob.isUndefined()) {
    return object.contains(QStringLiteral("knobSize"))
               ? Fail(where, "\"knobSize\" is given but there is no \"knob\"")
               : true;
  }
  if (!Picture(knob, where + ": knob", none, slider.knob) ||
      !Length(object, "knobSize", where, false, slider.knobSize)) {
    return false;
  }
  return true;
}

bool SourceReader::AlbumArt(const QJsonObject& object, const std::string& where,
                            ElementSource& element) {
  if (!OnlyKeys(object, {"id", "kind", "placeholder"}, where)) {
    return false;
  }
  const QJsonValue placeholder = object.value(QStringLiteral("placeholder"));
  // A missing placeholder is fine and leaves the picture without layers.
  return placeholder.isUndefined() ||
         Picture(placeholder, where + ": placeholder", GlyphChoice{}, element.placeholder);
}

bool SourceReader::Element(const QJsonValue& value, size_t index) {
  const QJsonObject object = value.toObject();
  const QString id = object.value(QStringLiteral("id")).toString();
  // Messages name the element by its position until the id is known.
  std::string where = "element " + std::to_string(index);
  if (!value.isObject() || id.isEmpty()) {
    return Fail(where, "needs an \"id\"");
  }
  where = "element " + Quoted(id);
  // Layouts store places by id, so two elements with the same id could not be placed separately.
  if (FindElement(id.toStdString()) != nullptr) {
    return Fail(where, "the id is used twice");
  }
  // Built apart and added once its checks have passed, which keeps half-read elements out of the
  // list that FindElement searches.
  ElementSource element;
  element.id = id.toStdString();
  const QString kind = object.value(QStringLiteral("kind")).toString();
  bool ok = false;
  if (kind == QLatin1String("button")) {
    element.kind = ElementKind::kButton;
    ok = Button(object, where, element);
  } else if (kind == QLatin1String("text")) {
    element.kind = ElementKind::kText;
    ok = Text(object, where, element);
  } else if (kind == QLatin1String("jogwheel")) {
    element.kind = ElementKind::kJogWheel;
    ok = Wheel(object, where, element);
  } else if (kind == QLatin1String("slider")) {
    element.kind = ElementKind::kSlider;
    ok = Slider(object, where, element);
  } else if (kind == QLatin1String("albumart")) {
    element.kind = ElementKind::kAlbumArt;
    ok = AlbumArt(object, where, element);
  } else {
    return Fail(where,
                "unknown kind " + Quoted(kind) + " (button, text, jogwheel, slider or albumart)");
  }
  if (ok) {
    source_.elements.push_back(std::move(element));
  }
  return ok;
}

const ElementSource* SourceReader::FindElement(const std::string& id) const {
  // The result points into source_.elements and could dangle once that vector grows. Layout may
  // use it because it runs after the last element has been added.
  for (const ElementSource& element : source_.elements) {
    if (element.id == id) {
      return &element;
    }
  }
  return nullptr;
}

bool SourceReader::InsideGrid(const std::vector<double>& box, const std::string& where,
                              const LayoutSource& layout) {
  // box holds x, y, width and height and must have all four. Touching the edge is allowed: on a
  // grid 100 wide, x 90 with width 10 fits, while width 11 does not.
  if (box[2] <= 0 || box[3] <= 0) {
    return Fail(where, "width and height must be above 0");
  }
  if (box[0] < 0 || box[1] < 0 || box[0] + box[2] > layout.gridWidth ||
      box[1] + box[3] > layout.gridHeight) {
    return Fail(where, "lies outside the " + std::to_string(static_cast<int>(layout.gridWidth)) +
                           "x" + std::to_string(static_cast<int>(layout.gridHeight)) + " grid");
  }
  return true;
}

bool SourceReader::Place(const QJsonValue& value, const std::string& where,
                         const ElementSource& element, const LayoutSource& layout,
                         Placement& place) {
  QJsonObject object;
  if (value.isArray()) {
    // A bare list is short for an object with just "rect".
    object.insert(QStringLiteral("rect"), value);
  } else {
    object = value.toObject();
  }
  if (!OnlyKeys(object, {"rect", "uniform", "font", "align"}, where)) {
    return false;
  }
  const bool wheel = element.kind == ElementKind::kJogWheel;
  // The kind of element decides how many numbers are expected, which is why Place is handed the
  // element.
  if (!Numbers(object.value(QStringLiteral("rect")), where, wheel ? kWheelValues : kGridValues,
               place.geometry)) {
    return false;
  }
  place.uniform = object.value(QStringLiteral("uniform")).toBool(false);
  if (object.contains(QStringLiteral("font"))) {
    double font = 0;
    if (!Length(object, "font", where, false, font)) {
      return false;
    }
    place.fontSize = font;
  }
  if (object.contains(QStringLiteral("align"))) {
    int align = 0;
    // The fallback of 0 is not used here, since the key is known to be present; without the key
    // hAlign is not assigned at all.
    if (!Alignment(object, "align", where, "left", "right", 0, align)) {
      return false;
    }
    place.hAlign = align;
  }
  if (!wheel) {
    return InsideGrid(place.geometry, where, layout);
  }
  const std::vector<double>& g = place.geometry;
  // The wheel's circle is checked as its enclosing square: centre 50, 60 with radius 20 becomes x
  // 30, y 40 and a size of 40 by 40. A radius of 0 or less fails the size test.
  return InsideGrid({g[0] - g[2], g[1] - g[2], 2 * g[2], 2 * g[2]}, where, layout);
}

bool SourceReader::Panel(const QJsonValue& value, const std::string& where,
                         const LayoutSource& layout, PanelSource& panel) {
  const QJsonObject object = value.toObject();
  if (!value.isObject() ||
      !OnlyKeys(object, {"rect", "radius", "fill", "border", "borderWidth", "picture", "uniform"},
                where)) {
    // OnlyKeys has already written its message when an object holds a wrong key, so Fail is called
    // just for values that are not objects.
    return value.isObject() ? false : Fail(where, "a panel must be an object");
  }
  std::vector<double> rect;
  // The order matters: InsideGrid reads four entries, which exist only after Numbers has
  // succeeded.
  if (!Numbers(object.value(QStringLiteral("rect")), where, kGridValues, rect) ||
      !InsideGrid(rect, where, layout) ||
      !Length(object, "radius", where, true, panel.radius, 0.0) ||
      !Length(object, "borderWidth", where, false, panel.borderWidth, 1.0)) {
    return false;
  }
  std::copy(rect.begin(), rect.end(), panel.rect.begin());
  const QJsonValue fill = object.value(QStringLiteral("fill"));
  if (!fill.isUndefined()) {
    // One colour serves as both top and bottom; a list gives the top first.
    const QJsonArray stops = fill.isArray() ? fill.toArray() : QJsonArray{fill, fill};
    if (stops.size() != 2) {
      return Fail(where, "\"fill\" is one colour or a list of two");
    }
    QRgb top = 0, bottom = 0;
    if (!Color(stops[0], where + ": fill", top) || !Color(stops[1], where + ": fill", bottom)) {
      return false;
    }
    panel.fillTop = top;
    panel.fillBottom = bottom;
  }
  if (object.contains(QStringLiteral("border"))) {
    QRgb border = 0;
    if (!Color(object.value(QStringLiteral("border")), where + ": border", border)) {
      return false;
    }
    panel.border = border;
  }
  panel.uniform = object.value(QStringLiteral("uniform")).toBool(false);
  const QJsonValue picture = object.value(QStringLiteral("picture"));
  return picture.isUndefined() ||
         Picture(picture, where + ": picture", GlyphChoice{}, panel.picture);
}

bool SourceReader::Layout(const QJsonValue& value, size_t index) {
  const QJsonObject object = value.toObject();
  LayoutSource layout;
  layout.name = object.value(QStringLiteral("name")).toString().toStdString();
  // The name is easier to find in the manifest; the position stands in when there is none.
  const std::string where =
      "layout " + (layout.name.empty() ? std::to_string(index) : "'" + layout.name + "'");
  if (!value.isObject() || !OnlyKeys(object, {"name", "grid", "panels", "place"}, where)) {
    return value.isObject() ? false : Fail(where, "a layout must be an object");
  }
  std::vector<double> grid;
  if (!Numbers(object.value(QStringLiteral("grid")), where + ": grid", 2, grid)) {
    return false;
  }
  if (grid[0] < 1 || grid[1] < 1) {
    return Fail(where + ": grid", "width and height must be at least 1");
  }
  // Set before the panels and places are read, because InsideGrid measures them against this grid.
  layout.gridWidth = grid[0];
  layout.gridHeight = grid[1];
  // Panels are optional: a missing list counts as empty. They are kept in the order of the
  // manifest.
  const QJsonArray panels = object.value(QStringLiteral("panels")).toArray();
  for (qsizetype i = 0; i < panels.size(); ++i) {
    PanelSource panel;
    if (!Panel(panels[i], where + ": panel " + std::to_string(i), layout, panel)) {
      return false;
    }
    layout.panels.push_back(std::move(panel));
  }
  const QJsonObject places = object.value(QStringLiteral("place")).toObject();
  for (auto it = places.begin(); it != places.end(); ++it) {
    const ElementSource* element = FindElement(it.key().toStdString());
    const std::string placeWhere = where + ": " + Quoted(it.key());
    if (element == nullptr) {
      return Fail(placeWhere, "no element has this id");
    }
    // Indexing creates the entry that Place then fills. A failure can leave it half read, but the
    // local layout is dropped in that case.
    if (!Place(it.value(), placeWhere, *element, layout, layout.places[element->id])) {
      return false;
    }
  }
  // The loop above finds places without an element, this one elements without a place; together
  // they make each layout cover exactly the skin's elements.
  for (const ElementSource& element : source_.elements) {
    if (layout.places.count(element.id) == 0) {
      return Fail(where, "does not place element '" + element.id + "'");
    }
  }
  source_.layouts.push_back(std::move(layout));
  return true;
}

// A skin may take its layouts from another skin's manifest, so that two looks share one
// arrangement of elements with the same ids.
bool SourceReader::SharedLayouts(const QJsonObject& root, QJsonArray& layouts) {
  if (root.contains(QStringLiteral("layouts"))) {
    return Fail("layoutsFrom", "cannot be used together with \"layouts\"");
  }
  const QString path = QDir(QString::fromStdString(directory_))
                           .filePath(root.value(QStringLiteral("layoutsFrom")).toString());
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Fail("layoutsFrom", path.toStdString() + " cannot be read");
  }
  // A file that is not valid JSON gives an empty document and so ends at the message about no
  // layouts.
  const QJsonDocument shared = QJsonDocument::fromJson(file.readAll());
  // Only the layouts are taken over. Their ids, palette names and panel pictures are then looked
  // up in this skin, not in the one they come from.
  layouts = shared.object().value(QStringLiteral("layouts")).toArray();
  return layouts.isEmpty() ? Fail("layoutsFrom", path.toStdString() + " holds no layouts") : true;
}

bool SourceReader::Read(const QJsonObject& root) {
  if (!OnlyKeys(root,
                {"name", "glyphFolder", "background", "colors", "metrics", "icons", "palette",
                 "styles", "elements", "layouts", "layoutsFrom"},
                "")) {
    return false;
  }
  source_ = SkinSource{};
  source_.directory = directory_;
  source_.name = root.value(QStringLiteral("name")).toString().toStdString();
  // Without "glyphFolder" the dot makes this the skin's own directory.
  glyphFolder_ =
      QDir(QString::fromStdString(directory_))
          .filePath(root.value(QStringLiteral("glyphFolder")).toString(QStringLiteral(".")));
  styles_ = root.value(QStringLiteral("styles")).toObject();
  palette_ = root.value(QStringLiteral("palette")).toObject();
  if (!Picture(root.value(QStringLiteral("background")), "background", GlyphChoice{},
               source_.background, true) ||
      !Colors(root) || !Metrics(root) || !Icons(root)) {
    return false;
  }
  const QJsonArray elements = root.value(QStringLiteral("elements")).toArray();
  for (qsizetype i = 0; i < elements.size(); ++i) {
    if (!Element(elements[i], static_cast<size_t>(i))) {
      return false;
    }
  }
  QJsonArray layouts = root.value(QStringLiteral("layouts")).toArray();
  if (root.contains(QStringLiteral("layoutsFrom")) && !SharedLayouts(root, layouts)) {
    return false;
  }
  // Catches a "layouts" entry that is missing, empty or not a list; SharedLayouts reports an empty
  // shared list itself.
  if (layouts.isEmpty()) {
    return Fail("layouts", "at least one layout is needed");
  }
  for (qsizetype i = 0; i < layouts.size(); ++i) {
    if (!Layout(layouts[i], static_cast<size_t>(i))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadSkinSource(const std::string& directory, SkinSource& source, std::string& error) {
  const QString path = QDir(QString::fromStdString(directory)).filePath(kManifestName);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = path.toStdString() + ": cannot be read";
    return false;
  }
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    error = path.toStdString() + ": not valid JSON at byte " + std::to_string(parseError.offset) +
            ": " + parseError.errorString().toStdString();
    return false;
  }
  if (!document.isObject()) {
    error = path.toStdString() + ": the manifest must be a JSON object";
    return false;
  }
  // Removes a message left from an earlier call, so the text is empty after a successful load.
  error.clear();
  SkinSource read;
  if (!SourceReader(directory, read, error).Read(document.object())) {
    return false;
  }
  source = std::move(read);
  return true;
}

}  // namespace qv::sk2
