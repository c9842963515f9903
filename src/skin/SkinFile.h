#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A skin file (".sk2") is little-endian throughout. Version 2000 is one body made for one
// screen size; version 3000 is a container: a uint16 variant count, that many SkinVariant
// entries, then the variants' bodies (each a complete version 2000 body) in table order.
constexpr uint32_t kSkinVersionSingle = 2000;
constexpr uint32_t kSkinVersionMulti = 3000;
constexpr size_t kSkinVersionBytes = 4;
constexpr size_t kSkinVariantCountBytes = 2;
constexpr size_t kSkinVariantEntryBytes = 8;

// Numbers of the user-interface texts the skin loader shows.
constexpr int kStrSkinNotLoadable = 34;  // trying another skin from the skins folder
constexpr int kStrNoSkinFiles = 35;
constexpr int kStrNoValidSkinFiles = 36;
constexpr int kStrSkinVersion = 97;
constexpr int kStrSkinNotFound = 98;

// Element kinds as stored in the file.
constexpr uint16_t kSkinButton = 0;
constexpr uint16_t kSkinText = 1;
constexpr uint16_t kSkinJogWheel = 2;
constexpr uint16_t kSkinSlider = 3;
constexpr uint16_t kSkinAlbumArt = 4;

// Colour and metric entries with a meaning of their own.
constexpr int kSkinColorTitleBar = 2;
constexpr int kSkinColorScrollTrack = 10;     // always served by the title bar colour
constexpr int kSkinMetricScrollBarWidth = 6;  // always computed from the screen size
constexpr int kSkinScrollBarDivisor = 30;
constexpr size_t kComposedArtPathUnits = 260;  // terminator included

// Skin pictures are 16-bit: every pixel keeps the file's exact 5-5-5 value.
constexpr QImage::Format kSkinImageFormat = QImage::Format_RGB555;
constexpr uint32_t kSkinTransparentRgb = 0xFF00FF;  // magenta marks transparent pixels

// A picture ready for drawing. A record without pixels, or whose pixels could not be
// transferred, is not present; width and height are those of the record.
struct SkinImage {
  bool present = false;
  int width = 0;
  int height = 0;
  QImage image;
};

struct SkinElement {
  uint16_t kind = kSkinButton;
  std::vector<int32_t> values;
  std::vector<SkinImage> images;
  int pressedPart = 0;  // run time: what is held (by kind)
  double rotation = 0;  // run time: turned angle of a jog wheel, radians
};

// The contents of one version 2000 body exactly as stored (metrics not scaled).
struct SkinBody {
  SkinImage mainImage;
  std::vector<SkinElement> elements;
  std::vector<uint32_t> colors;  // 0x00BBGGRR
  std::vector<int32_t> metrics;
  uint16_t iconSize = 0;
  std::vector<SkinImage> icons;
};

struct SkinVariant {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t length = 0;  // bytes of the variant's body
};

struct ScreenSize {
  int width = 0;
  int height = 0;
};

enum class SkinReadStatus { kOk, kWrongVersion, kDamaged };

struct SkinReadResult {
  SkinReadStatus status = SkinReadStatus::kDamaged;
  SkinBody body;
};

// Bytes per stored pixel row: two per pixel, padded to a multiple of four.
size_t SkinRowStride(int width);

// Turns stored pixels (bottom row first) into a 16-bit image; a null image when the bytes do
// not cover every row.
QImage DecodeSkinPixels(int width, int height, std::span<const uint8_t> pixels);

// Index of the variant that fits the screen best: highest aspect score, then highest size
// score, then the earliest. Both scores are folded into (0, 1] with 1 a perfect match.
size_t ChooseSkinVariant(std::span<const SkinVariant> variants, ScreenSize screen);

// Parses a whole skin file of either version, choosing the variant for the screen. Every count
// and length is checked against the bytes left and the body against the limits of
// SkinLimits.h, so a short, lying or outsized file gives kDamaged.
SkinReadResult ParseSkinFile(std::span<const uint8_t> bytes, ScreenSize screen);

// Parses one version 2000 body, version word included.
SkinReadResult ParseSkinBody(std::span<const uint8_t> bytes);

// (screen width + height) x 10 / (skin width + skin height); 10 draws the skin at its own size.
int ScaleTenths(ScreenSize screen, int skinWidth, int skinHeight);
// value x scaleTenths / 10, truncating towards zero.
int32_t ScaleByTenths(int32_t value, int scaleTenths);

struct SkinIconTable {
  int designSize = 0;
  int scaledSize = 0;
  int count = 0;
};

// The loaded skin: pictures, elements and tables, with the metrics scaled to the screen.
class SkinData {
 public:
  int SkinWidth() const { return mainImage_.width; }
  int SkinHeight() const { return mainImage_.height; }
  int ScaleTenths() const { return scaleTenths_; }
  ScreenSize Screen() const { return screen_; }

  const SkinImage& MainImage() const { return mainImage_; }
  // The copy of the main picture that album art and sliders are composed onto.
  SkinImage& Background() { return background_; }
  const SkinImage& Background() const { return background_; }

  int ElementCount() const { return static_cast<int>(elements_.size()); }
  // No range check: callers iterate 0 to ElementCount() - 1.
  SkinElement& Element(int index) { return elements_[index]; }
  const SkinElement& Element(int index) const { return elements_[index]; }

  // Entry 10 is served by entry 2; a missing entry is 0.
  uint32_t Color(int index) const;
  // Entry 6 is (screen width + height) / 30 whatever the file holds; a missing entry is 0.
  int Metric(int index) const;
  int ColorCount() const { return static_cast<int>(colors_.size()); }
  int MetricCount() const { return static_cast<int>(metrics_.size()); }

  SkinIconTable IconTable() const;
  // An empty picture outside the table.
  const SkinImage& Icon(int index) const;

  const std::u16string& ComposedArtPath() const { return composedArtPath_; }
  // Cut to the 259 units the path field holds.
  void SetComposedArtPath(std::u16string_view path);

  // Replaces every part with a parsed body made ready for this screen.
  void Adopt(SkinBody body, ScreenSize screen);
  // Empty: no pictures, elements, colours, metrics or icons.
  void Reset();

 private:
  SkinImage mainImage_;
  SkinImage background_;
  std::vector<SkinElement> elements_;
  std::vector<uint32_t> colors_;
  std::vector<int32_t> metrics_;
  int iconSize_ = 0;
  int iconScaledSize_ = 0;
  std::vector<SkinImage> icons_;
  int scaleTenths_ = 0;
  ScreenSize screen_;
  std::u16string composedArtPath_;
};

enum class SkinMessageIcon { kInformation, kError };

// A message box the loader asks for; the window looks the texts up by number.
struct SkinMessage {
  int textId = 0;
  int captionId = 0;
  SkinMessageIcon icon = SkinMessageIcon::kError;
};

using SkinMessageSink = std::function<void(const SkinMessage&)>;

// The path itself when it exists, else the entry of its folder whose name matches without
// regard to case, else the path unchanged.
std::u16string ResolveSkinPath(std::u16string_view path);

// True when the file opens and starts with version word 2000 or 3000; reads nothing more.
bool CheckSkinFile(std::u16string_view path, bool quiet, const SkinMessageSink& sink);

// Loads a skin file into skin for the screen. On any failure skin is left exactly as it was.
// The caller then renews its presentation surface and list drawing objects.
bool LoadSkin(SkinData& skin, std::u16string_view path, ScreenSize screen, bool quiet,
              const SkinMessageSink& sink);

void ResetSkin(SkinData& skin);

// The start-up choice of a skin: installs a skin named on the command line, then checks
// skinFile in skinsPath (ending in '/'), then the first valid "*.sk2" there, updating skinFile.
// Names longer than maxNameUnits (what the settings can keep) are neither installed nor
// chosen. False when no usable skin exists.
bool SelectStartupSkin(std::u16string_view commandLine, const std::u16string& skinsPath,
                       std::u16string& skinFile, size_t maxNameUnits, const SkinMessageSink& sink);

}  // namespace qv
