/*
 * Turns the bytes of a skin file into a SkinBody, and a SkinBody into a SkinData scaled to one
 * screen. ParseSkinFile narrows a container to the bytes of one variant, ParseSkinBody reads those
 * through a single ByteCursor in stored order and applies WithinSkinLimits, and SkinData::Adopt
 * takes over the result. Failure travels upwards as false, nullopt or a status, and LoadSkin calls
 * Adopt only on kOk. The start-up choice is a separate path: SelectStartupSkin looks at version
 * words alone, so the skin it settles on can still be refused by LoadSkin.
 */
#include "skin/SkinFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "audio/ByteOrder.h"
#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "platform/FileFind.h"
#include "platform/Text.h"
#include "resources/BuiltInStrings.h"
#include "skin/SkinLimits.h"

namespace qv {
namespace {

constexpr size_t kBytesPerPixel = 2;
constexpr size_t kRowAlignment = 4;
constexpr uint16_t kRgb555Mask = 0x7FFF;  // bit 15 carries nothing
// Scales are whole tenths: 10 is the skin's own size, 15 is half as large again.
constexpr int kTenths = 10;

// Smallest size of each record, used to refuse a count before anything is allocated for it.
constexpr size_t kMinPictureBytes = 1;
constexpr size_t kMinElementBytes = 6;     // kind, picture count, value count
constexpr size_t kPictureHeaderBytes = 8;  // width, height, length after the present byte

constexpr std::u16string_view kSkinSuffix = u".sk2";
constexpr std::u16string_view kSkinPattern = u"*.sk2";

// Reads fields from a byte range and refuses anything that runs past its end.
class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Cannot wrap below zero: each read tests Remaining() before it advances, so pos_ never passes
  // the end.
  size_t Remaining() const { return bytes_.size() - pos_; }

  bool ReadU8(uint8_t& value) {
    if (Remaining() < 1) {
      return false;
    }
    value = bytes_[pos_++];
    return true;
  }
  bool ReadU16(uint16_t& value) {
    if (Remaining() < 2) {
      return false;
    }
    value = ReadLe16(bytes_.data() + pos_);
    pos_ += 2;
    return true;
  }
  bool ReadU32(uint32_t& value) {
    if (Remaining() < 4) {
      return false;
    }
    value = ReadLe32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool ReadI32(int32_t& value) {
    uint32_t raw = 0;
    if (!ReadU32(raw)) {
      return false;
    }
    value = static_cast<int32_t>(raw);
    return true;
  }
  // Hands out a view into the same bytes, not a copy, so it is valid only as long as the caller's
  // buffer. Comparing count with what is left, instead of adding it to pos_, keeps a huge count
  // from overflowing.
  bool Take(size_t count, std::span<const uint8_t>& out) {
    if (Remaining() < count) {
      return false;
    }
    out = bytes_.subspan(pos_, count);
    pos_ += count;
    return true;
  }
  // True when count records of at least minBytes each can still follow.
  bool CanHold(size_t count, size_t minBytes) const { return count <= Remaining() / minBytes; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// False means the record is cut short and ends the whole parse. A record that is complete but has
// no usable pixels returns true with present left false.
bool ReadPicture(ByteCursor& in, SkinImage& picture) {
  uint8_t present = 0;
  if (!in.ReadU8(present)) {
    return false;
  }
  picture = SkinImage{};
  // A zero byte is the entire record, which is why kMinPictureBytes is 1.
  if (present == 0) {
    return true;
  }
  uint16_t width = 0, height = 0;
  uint32_t length = 0;
  std::span<const uint8_t> pixels;
  // The cursor advances by the stored length, not by a size worked out from width and height, so a
  // picture that fails to decode still leaves the cursor at the start of the next record.
  if (!in.ReadU16(width) || !in.ReadU16(height) || !in.ReadU32(length) ||
      !in.Take(length, pixels)) {
    return false;
  }
  // Kept even when decoding fails, so PictureFits still judges the stored size of a picture that
  // is not present.
  picture.width = width;
  picture.height = height;
  // Pixels that do not fill the picture leave it not present; the load goes on.
  picture.image = DecodeSkinPixels(width, height, pixels);
  picture.present = !picture.image.isNull();
  return true;
}

bool ReadPictures(ByteCursor& in, size_t count, std::vector<SkinImage>& pictures) {
  // A SkinImage takes far more memory than its one-byte minimum record, so the count must be
  // plausible before resize. With 3 bytes left, a count of 4 is refused.
  if (!in.CanHold(count, kMinPictureBytes)) {
    return false;
  }
  pictures.resize(count);
  for (SkinImage& picture : pictures) {
    if (!ReadPicture(in, picture)) {
      return false;
    }
  }
  return true;
}

// T must be four bytes wide: CanHold counts in sizeof(T) while the loop consumes a uint32 per
// entry. With 10 bytes left a count of 2 passes (10 / 4 = 2) and a count of 3 fails.
template <typename T>
bool ReadWords(ByteCursor& in, std::vector<T>& words) {
  uint16_t count = 0;
  if (!in.ReadU16(count) || !in.CanHold(count, sizeof(T))) {
    return false;
  }
  words.resize(count);
  for (T& word : words) {
    uint32_t raw = 0;
    if (!in.ReadU32(raw)) {
      return false;
    }
    // The cast keeps the bit pattern, so a stored 0xFFFFFFFF becomes -1 in a signed table.
    word = static_cast<T>(raw);
  }
  return true;
}

// The value count follows the pictures, not the picture count, so the pictures have to be read
// before the size of the value table is known. An unknown kind is accepted here.
bool ReadElement(ByteCursor& in, SkinElement& element) {
  uint16_t pictureCount = 0;
  if (!in.ReadU16(element.kind) || !in.ReadU16(pictureCount) ||
      !ReadPictures(in, pictureCount, element.images)) {
    return false;
  }
  return ReadWords(in, element.values);
}

bool ReadElements(ByteCursor& in, std::vector<SkinElement>& elements) {
  uint16_t count = 0;
  if (!in.ReadU16(count) || !in.CanHold(count, kMinElementBytes)) {
    return false;
  }
  elements.resize(count);
  for (SkinElement& element : elements) {
    if (!ReadElement(in, element)) {
      return false;
    }
  }
  return true;
}

bool ReadIcons(ByteCursor& in, SkinBody& body) {
  uint16_t count = 0;
  return in.ReadU16(body.iconSize) && in.ReadU16(count) && ReadPictures(in, count, body.icons);
}

// The && chain is the file layout: each call starts where the one before it stopped, so the order
// cannot change. Bytes left after the icons are ignored.
bool ReadBodyAfterVersion(ByteCursor& in, SkinBody& body) {
  return ReadPicture(in, body.mainImage) && ReadElements(in, body.elements) &&
         ReadWords(in, body.colors) && ReadWords(in, body.metrics) && ReadIcons(in, body);
}

// Folds a score so that 1 is a perfect match and every other ratio lies below it.
float FoldScore(float score) {
  if (!(score == score)) {  // NaN from a zero-sized variant
    return 0.0f;
  }
  // Makes too large and too small comparable: ratios of 2.0 and 0.5 both score 0.5. An infinite
  // ratio, as from a variant of height 0, scores 0.
  return score > 1.0f ? 1.0f / score : score;
}

// The table stores lengths but no offsets, so the chosen body is found by adding up the lengths
// before it. The caller must already have made sure that the version word is there, or the first
// subspan would be out of range.
std::optional<std::span<const uint8_t>> ChosenVariantBody(std::span<const uint8_t> bytes,
                                                          ScreenSize screen) {
  ByteCursor in(bytes.subspan(kSkinVersionBytes));
  uint16_t count = 0;
  if (!in.ReadU16(count) || !in.CanHold(count, kSkinVariantEntryBytes)) {
    return std::nullopt;
  }
  std::vector<SkinVariant> variants(count);
  // The results of these reads can be ignored because CanHold has just shown that all count
  // entries are present.
  for (SkinVariant& variant : variants) {
    in.ReadU16(variant.width);
    in.ReadU16(variant.height);
    in.ReadU32(variant.length);
  }
  const uint64_t tableEnd =
      kSkinVersionBytes + kSkinVariantCountBytes + uint64_t{count} * kSkinVariantEntryBytes;
  if (variants.empty()) {
    return bytes.subspan(tableEnd);  // no table to choose from: the body follows at once
  }
  const size_t chosen = ChooseSkinVariant(variants, screen);
  // With three variants the table ends at 4 + 2 + 3 x 8 = 30; for lengths 100, 200 and 300 and
  // chosen 2, the body runs from 330 to 630. The sums are 64-bit because the 32-bit lengths come
  // straight from the file and could wrap a narrower type, which would let a bad range pass the
  // test against bytes.size().
  uint64_t start = tableEnd;
  for (size_t i = 0; i < chosen; ++i) {
    start += variants[i].length;
  }
  const uint64_t end = start + variants[chosen].length;
  if (end > bytes.size()) {
    return std::nullopt;
  }
  return bytes.subspan(start, variants[chosen].length);
}

// An empty sink is allowed and drops the message, just as quiet does.
void Report(bool quiet, const SkinMessageSink& sink, int textId, int captionId,
            SkinMessageIcon icon) {
  if (!quiet && sink) {
    sink(SkinMessage{textId, captionId, icon});
  }
}

void ReportError(bool quiet, const SkinMessageSink& sink, int textId) {
  Report(quiet, sink, textId, kStrError, SkinMessageIcon::kError);
}

// Copies a skin named on the command line into the skins folder and selects it. The copy
// replaces a skin of that name atomically, so a failed copy never leaves half a skin; a name
// that the settings could not keep is neither installed nor selected.
void InstallSkinFromCommandLine(std::u16string_view commandLine, const std::u16string& skinsPath,
                                std::u16string& skinFile, size_t maxNameUnits) {
  const std::u16string source = QuotedText(commandLine);
  if (source.empty() || !EndsWithNoCase(source, kSkinSuffix)) {
    return;
  }
  const std::u16string name = FileNamePart(source);
  if (name.size() > maxNameUnits) {
    return;
  }
  std::vector<uint8_t> bytes;
  // A failed read or copy (the file may already be the one in the skins folder) is settled by
  // the check that follows.
  if (ReadFileBytes(source, bytes)) {
    WriteFileAtomically(skinsPath + name, bytes);
  }
  skinFile = name;
}

}  // namespace

// A width of 3 needs 6 bytes and is padded to 8; a width of 4 needs exactly 8. A width of zero or
// less gives 0, so rule that out before dividing by the result.
size_t SkinRowStride(int width) {
  const size_t bytes = static_cast<size_t>(std::max(width, 0)) * kBytesPerPixel;
  return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

QImage DecodeSkinPixels(int width, int height, std::span<const uint8_t> pixels) {
  if (width <= 0 || height <= 0) {
    return QImage();
  }
  const size_t stride = SkinRowStride(width);
  // Division avoids the overflow that stride x height could cause. For a 3 x 2 picture the stride
  // is 8, so 16 bytes are enough and 15 are not (15 / 8 = 1). Surplus bytes are accepted.
  if (pixels.size() / stride < static_cast<size_t>(height)) {
    return QImage();
  }
  QImage image(width, height, kSkinImageFormat);
  // QImage comes back null when its memory cannot be allocated; ReadPicture then marks the picture
  // as not present.
  if (image.isNull()) {
    return image;
  }
  for (int row = 0; row < height; ++row) {
    // Stored rows run from the bottom of the picture upwards.
    const uint8_t* source = pixels.data() + static_cast<size_t>(row) * stride;
    auto* target = reinterpret_cast<uint16_t*>(image.scanLine(height - 1 - row));
    for (int x = 0; x < width; ++x) {
      target[x] = static_cast<uint16_t>(ReadLe16(source + x * kBytesPerPixel) & kRgb555Mask);
    }
  }
  return image;
}

// On a 1920 x 1080 screen, 1280 x 720 has aspect score 1 and beats 1024 x 768 with about 0.75. A
// 1920 x 1080 variant ties on aspect and wins on size, 1 against 0.67. An empty span also returns
// 0, so the caller must rule it out before indexing.
size_t ChooseSkinVariant(std::span<const SkinVariant> variants, ScreenSize screen) {
  const float screenWidth = static_cast<float>(screen.width);
  const float screenHeight = static_cast<float>(screen.height);
  size_t best = 0;
  // Below the lowest folded score of 0, so the first variant is taken even when it scores nothing.
  float bestAspect = -1.0f, bestSize = -1.0f;
  for (size_t i = 0; i < variants.size(); ++i) {
    const float width = variants[i].width;
    const float height = variants[i].height;
    const float aspect = FoldScore((width / screenWidth) / (height / screenHeight));
    const float size = FoldScore((width + height) / (screenWidth + screenHeight));
    // Size counts only between aspect scores that are exactly equal as floats; the strict
    // comparisons keep the earlier variant on a full tie.
    if (aspect > bestAspect || (aspect == bestAspect && size > bestSize)) {
      best = i;
      bestAspect = aspect;
      bestSize = size;
    }
  }
  return best;
}

SkinReadResult ParseSkinBody(std::span<const uint8_t> bytes) {
  SkinReadResult result;
  ByteCursor in(bytes);
  uint32_t version = 0;
  // The status starts as kDamaged, so an early return already reports a file that is too short.
  if (!in.ReadU32(version)) {
    return result;
  }
  if (version != kSkinVersionSingle) {
    result.status = SkinReadStatus::kWrongVersion;
    return result;
  }
  // A body that breaks the limits is as unusable as one cut short.
  if (ReadBodyAfterVersion(in, result.body) && WithinSkinLimits(result.body)) {
    result.status = SkinReadStatus::kOk;
  } else {
    // Drops whatever was read before the failure, so a caller never sees a half-filled body.
    result.body = SkinBody{};
  }
  return result;
}

SkinReadResult ParseSkinFile(std::span<const uint8_t> bytes, ScreenSize screen) {
  if (bytes.size() < kSkinVersionBytes) {
    return SkinReadResult{};
  }
  if (ReadLe32(bytes.data()) != kSkinVersionMulti) {
    return ParseSkinBody(bytes);
  }
  // ParseSkinBody accepts only version 2000, so a container inside a container ends as
  // kWrongVersion.
  const auto body = ChosenVariantBody(bytes, screen);
  return body ? ParseSkinBody(*body) : SkinReadResult{};
}

// A 1920 x 1080 screen with an 800 x 600 skin gives 3000 x 10 / 1400 = 21. A skin without a size
// gets 10, which also avoids dividing by zero.
int ScaleTenths(ScreenSize screen, int skinWidth, int skinHeight) {
  const int64_t skinSum = int64_t{skinWidth} + skinHeight;
  if (skinSum <= 0) {
    return kTenths;
  }
  return static_cast<int>((int64_t{screen.width} + screen.height) * kTenths / skinSum);
}

namespace {

// A length metric scaled to the screen, held to a size that can still be drawn.
int32_t ScaledLength(int32_t value, int scaleTenths) {
  return std::clamp(ScaleByTenths(value, scaleTenths), -kMaxScaledSkinLength, kMaxScaledSkinLength);
}

}  // namespace

// At 21 tenths, 100 becomes 210, 7 becomes 14 and -7 becomes -14. The product is formed in 64 bits
// and clamped, so a large value saturates instead of wrapping.
int32_t ScaleByTenths(int32_t value, int scaleTenths) {
  const int64_t scaled = int64_t{value} * scaleTenths / kTenths;
  return static_cast<int32_t>(std::clamp<int64_t>(scaled, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

uint32_t SkinData::Color(int index) const {
  // Redirected before the range check, so the scroll track has a colour even when the table stops
  // short of entry 10.
  if (index == kSkinColorScrollTrack) {
    index = kSkinColorTitleBar;
  }
  return index >= 0 && index < ColorCount() ? colors_[index] : 0;
}

int SkinData::Metric(int index) const {
  // Answered from the screen, not from metrics_: 1920 x 1080 gives 3000 / 30 = 100.
  if (index == kSkinMetricScrollBarWidth) {
    return (screen_.width + screen_.height) / kSkinScrollBarDivisor;
  }
  return index >= 0 && index < MetricCount() ? metrics_[index] : 0;
}

SkinIconTable SkinData::IconTable() const {
  return SkinIconTable{iconSize_, iconScaledSize_, static_cast<int>(icons_.size())};
}

const SkinImage& SkinData::Icon(int index) const {
  // Static because the function returns a reference, which must outlive the call.
  static const SkinImage kNone;
  return index >= 0 && index < static_cast<int>(icons_.size()) ? icons_[index] : kNone;
}

void SkinData::SetComposedArtPath(std::u16string_view path) {
  composedArtPath_ = std::u16string(path.substr(0, kComposedArtPathUnits - 1));
}

// The order matters: the main picture's size gives scaleTenths_, which the metrics and the icon
// size need, and MetricCount() speaks for the new table only once metrics_ has been moved in.
void SkinData::Adopt(SkinBody body, ScreenSize screen) {
  // The metrics that are lengths follow the screen; flags such as "bold" stay as stored.
  static constexpr int kScaledMetrics[] = {0, 1, 3, 4, 6};
  screen_ = screen;
  mainImage_ = std::move(body.mainImage);
  // The qv:: is needed because the member function ScaleTenths hides the free function of that
  // name.
  scaleTenths_ = qv::ScaleTenths(screen, mainImage_.width, mainImage_.height);
  composedArtPath_.clear();
  background_ = SkinImage{true, mainImage_.width, mainImage_.height,
                          QImage(mainImage_.width, mainImage_.height, kSkinImageFormat)};
  if (mainImage_.present) {
    // Gives the background its own pixels, so composing onto it leaves mainImage_ untouched.
    background_.image = mainImage_.image.copy();
  } else {
    // A new QImage has uninitialised pixels, so without this the background would show random
    // memory.
    background_.image.fill(0);
  }
  elements_ = std::move(body.elements);
  for (SkinElement& element : elements_) {
    element.pressedPart = 0;
    element.rotation = 0;
  }
  colors_ = std::move(body.colors);
  metrics_ = std::move(body.metrics);
  // Keep these indices in step with kLengthMetrics in SkinLimits.cpp, or a metric would be scaled
  // without its stored value having been checked. A table too short for an index is accepted.
  for (int index : kScaledMetrics) {
    if (index < MetricCount()) {
      metrics_[index] = ScaledLength(metrics_[index], scaleTenths_);
    }
  }
  iconSize_ = body.iconSize;
  iconScaledSize_ = ScaledLength(body.iconSize, scaleTenths_);
  icons_ = std::move(body.icons);
}

void SkinData::Reset() {
  *this = SkinData{};
}

std::u16string ResolveSkinPath(std::u16string_view path) {
  // Selects the overload of exists that does not throw; a failed query counts as not found and
  // falls through to the folder search.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::path(ToUtf8(path)), error)) {
    return std::u16string(path);
  }
  // The file name may differ in case only: the skins folder is matched without case.
  const std::u16string folder = FolderPart(path);
  const std::u16string name = FileNamePart(path);
  // Both joins rely on folder still ending in its separator.
  for (const FoundFile& found : FindFiles(folder + u"*")) {
    if (!found.isDirectory && CompareNoCase(found.name, name) == 0) {
      return folder + found.name;
    }
  }
  return std::u16string(path);
}

bool CheckSkinFile(std::u16string_view path, bool quiet, const SkinMessageSink& sink) {
  std::ifstream file(std::filesystem::path(ToUtf8(ResolveSkinPath(path))), std::ios::binary);
  if (!file) {
    ReportError(quiet, sink, kStrSkinNotFound);
    return false;
  }
  uint8_t word[kSkinVersionBytes] = {};
  file.read(reinterpret_cast<char*>(word), kSkinVersionBytes);
  // A file shorter than four bytes counts as version 0, so it is reported as a wrong version, not
  // as missing.
  const uint32_t version = file.gcount() == kSkinVersionBytes ? ReadLe32(word) : 0;
  if (version != kSkinVersionSingle && version != kSkinVersionMulti) {
    ReportError(quiet, sink, kStrSkinVersion);
    return false;
  }
  return true;
}

bool LoadSkin(SkinData& skin, std::u16string_view path, ScreenSize screen, bool quiet,
              const SkinMessageSink& sink) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(ResolveSkinPath(path), bytes)) {
    ReportError(quiet, sink, kStrSkinNotFound);
    return false;
  }
  // The body holds decoded copies of the pixels, so nothing in it refers to bytes once parsing is
  // done.
  SkinReadResult result = ParseSkinFile(bytes, screen);
  if (result.status != SkinReadStatus::kOk) {
    // A damaged body is as unusable as a foreign version and is reported the same way.
    ReportError(quiet, sink, kStrSkinVersion);
    return false;
  }
  skin.Adopt(std::move(result.body), screen);
  return true;
}

void ResetSkin(SkinData& skin) {
  skin.Reset();
}

bool SelectStartupSkin(std::u16string_view commandLine, const std::u16string& skinsPath,
                       std::u16string& skinFile, size_t maxNameUnits, const SkinMessageSink& sink) {
  InstallSkinFromCommandLine(commandLine, skinsPath, skinFile, maxNameUnits);
  // Checked quietly, as are the candidates below, so the user sees one message about the switch
  // instead of one for each bad file.
  if (CheckSkinFile(skinsPath + skinFile, true, sink)) {
    return true;
  }
  Report(false, sink, kStrSkinNotLoadable, kStrMessage, SkinMessageIcon::kInformation);
  const std::vector<FoundFile> found = FindFiles(skinsPath + std::u16string(kSkinPattern));
  bool anyFound = false;
  for (const FoundFile& file : found) {
    if (file.isDirectory) {
      continue;
    }
    // Set before the length test, so a folder holding only skins with overlong names is reported
    // as having no valid skins, not as having none.
    anyFound = true;
    if (file.name.size() > maxNameUnits) {
      continue;  // could be loaded now but never named in the settings
    }
    if (CheckSkinFile(skinsPath + file.name, true, sink)) {
      // The first match in the order FindFiles returns wins.
      skinFile = file.name;
      return true;
    }
  }
  ReportError(false, sink, anyFound ? kStrNoValidSkinFiles : kStrNoSkinFiles);
  return false;
}

}  // namespace qv
