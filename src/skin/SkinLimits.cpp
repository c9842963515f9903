/*
 * Decides whether the numbers in a parsed SkinBody are small enough to scale and draw.
 * ParseSkinBody calls WithinSkinLimits before anything is scaled; it tests the main picture, then
 * the elements against a table of roles for their kind, then the icons and metrics. The checks
 * only read the body, and the first one to fail refuses it as a whole.
 */
#include "skin/SkinLimits.h"

#include <algorithm>
#include <span>

namespace qv {
namespace {

// What each value of an element is, by position, for the kinds that carry geometry.
enum class ValueRole { kOther, kPosition, kLength, kFontHeight, kDotCount };

// Entry i judges values[i] of the element, so these tables must follow the order in which the file
// stores the values.
constexpr ValueRole kRectRoles[] = {ValueRole::kPosition, ValueRole::kPosition, ValueRole::kLength,
                                    ValueRole::kLength};
constexpr ValueRole kTextRoles[] = {ValueRole::kPosition, ValueRole::kPosition,
                                    ValueRole::kLength,   ValueRole::kLength,
                                    ValueRole::kOther,    ValueRole::kFontHeight};
constexpr ValueRole kJogWheelRoles[] = {
    ValueRole::kPosition, ValueRole::kPosition, ValueRole::kLength, ValueRole::kOther,
    ValueRole::kOther,    ValueRole::kOther,    ValueRole::kOther,  ValueRole::kOther,
    ValueRole::kLength,   ValueRole::kDotCount, ValueRole::kLength, ValueRole::kLength};

// Metrics that are lengths and are scaled to the screen on load.
constexpr int kLengthMetrics[] = {0, 1, 3, 4, 6};

// An unknown kind gets an empty span: its values go unchecked, though its pictures do not.
std::span<const ValueRole> RolesOf(uint16_t kind) {
  switch (kind) {
    case kSkinButton:
    case kSkinSlider:
    case kSkinAlbumArt:
      return kRectRoles;
    case kSkinText:
      return kTextRoles;
    case kSkinJogWheel:
      return kJogWheelRoles;
    default:
      return {};
  }
}

bool Within(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high;
}

bool ValueFits(ValueRole role, int32_t value) {
  switch (role) {
    case ValueRole::kPosition:
      return Within(value, -kMaxSkinCoordinate, kMaxSkinCoordinate);
    case ValueRole::kLength:
      return Within(value, 0, kMaxSkinLength);
    case ValueRole::kFontHeight:
      return Within(value, -kMaxSkinFontHeight, kMaxSkinFontHeight);
    case ValueRole::kDotCount:
      return Within(value, 0, kMaxJogWheelDots);
    case ValueRole::kOther:
      return true;
  }
  return false;
}

// Zero sides pass, because a record without pixels has a width and height of 0.
bool PictureFits(const SkinImage& picture) {
  return Within(picture.width, 0, kMaxSkinPictureSide) &&
         Within(picture.height, 0, kMaxSkinPictureSide);
}

bool ElementFits(const SkinElement& element) {
  if (!std::all_of(element.images.begin(), element.images.end(), PictureFits)) {
    return false;
  }
  const std::span<const ValueRole> roles = RolesOf(element.kind);
  // An element may store fewer or more values than its kind has roles; only the overlap is
  // checked. A text element with 4 values is tested on roles 0 to 3.
  const size_t checked = std::min(roles.size(), element.values.size());
  for (size_t i = 0; i < checked; ++i) {
    if (!ValueFits(roles[i], element.values[i])) {
      return false;
    }
  }
  // A cover is decoded into a picture of the album-art element's size.
  if (element.kind == kSkinAlbumArt) {
    // Values 2 and 3 are the lengths in kRectRoles, already known not to be negative. With three
    // values stored, only index 2 is tested.
    for (size_t i = 2; i < std::min<size_t>(4, element.values.size()); ++i) {
      if (element.values[i] > kMaxSkinPictureSide) {
        return false;
      }
    }
  }
  return true;
}

// Judges the stored values, before Adopt scales them. Negative metrics are allowed, and indices
// beyond a short table are skipped.
bool MetricsFit(const std::vector<int32_t>& metrics) {
  for (int index : kLengthMetrics) {
    if (index < static_cast<int>(metrics.size()) &&
        !Within(metrics[index], -kMaxSkinFontHeight, kMaxSkinFontHeight)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool WithinSkinLimits(const SkinBody& body) {
  // Pixels that fail to decode do not stop the parse, so a main picture without an image is turned
  // down here. Elements and icons may lack theirs.
  const SkinImage& main = body.mainImage;
  // Every scale and the background are taken from the main picture, so it must be whole.
  if (!main.present || main.width <= 0 || main.height <= 0 || !PictureFits(main)) {
    return false;
  }
  return std::all_of(body.elements.begin(), body.elements.end(), ElementFits) &&
         std::all_of(body.icons.begin(), body.icons.end(), PictureFits) &&
         body.iconSize <= kMaxSkinPictureSide && MetricsFit(body.metrics);
}

}  // namespace qv
