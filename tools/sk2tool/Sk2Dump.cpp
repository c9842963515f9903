/*
 * Turns the bytes of a skin file into plain text lines. DumpSkinFile reads the version word and
 * sends the bytes either straight to DumpOneBody or through DumpContainer, which reads the variant
 * table and then calls DumpOneBody on the slice belonging to each entry. Parsing a body is left to
 * ParseSkinBody; the helpers here format its result. The text grows as parts are read, so after a
 * failure it still holds the lines written before the bad part.
 */
#include "Sk2Dump.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "audio/ByteOrder.h"
#include "skin/SkinFile.h"

namespace qv::sk2 {
namespace {

// The position in this list is the kind number stored in the file, so the order must not change.
constexpr const char* kKindNames[] = {"Button", "Text", "JogWheel", "Slider", "AlbumArt"};
constexpr size_t kKindCount = sizeof(kKindNames) / sizeof(kKindNames[0]);

// A number past the table still gets a readable name: kind 7 prints as "Kind7".
std::string KindName(uint16_t kind) {
  return kind < kKindCount ? kKindNames[kind] : "Kind" + std::to_string(kind);
}

std::string PictureSize(const SkinImage& picture) {
  return picture.present ? std::to_string(picture.width) + "x" + std::to_string(picture.height)
                         : "-";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08" PRIX32, value);
  return text;
}

void DumpElement(const std::string& prefix, size_t index, const SkinElement& element,
                 std::string& text) {
  text += prefix + "element " + std::to_string(index) + " " + KindName(element.kind) + " values";
  for (int32_t value : element.values) {
    text += " " + std::to_string(value);
  }
  text += " pictures";
  if (element.images.empty()) {
    text += " none";
  }
  for (const SkinImage& picture : element.images) {
    text += " " + PictureSize(picture);
  }
  text += "\n";
}

void DumpBody(size_t index, const SkinBody& body, std::string& text) {
  const std::string prefix = "body " + std::to_string(index) + " ";
  text += prefix + "size " + PictureSize(body.mainImage) + "\n";
  for (size_t i = 0; i < body.elements.size(); ++i) {
    DumpElement(prefix, i, body.elements[i], text);
  }
  for (size_t i = 0; i < body.colors.size(); ++i) {
    text += prefix + "color " + std::to_string(i) + " " + Hex(body.colors[i]) + "\n";
  }
  for (size_t i = 0; i < body.metrics.size(); ++i) {
    text += prefix + "metric " + std::to_string(i) + " " + std::to_string(body.metrics[i]) + "\n";
  }
  text += prefix + "icon size " + std::to_string(body.iconSize) + "\n";
  text += prefix + "icon count " + std::to_string(body.icons.size()) + "\n";
}

// Parses one body and appends its lines. Nothing is appended unless the whole body parses, because
// DumpBody runs after both status checks.
bool DumpOneBody(size_t index, std::span<const uint8_t> bytes, std::string& text,
                 std::string& error) {
  SkinReadResult read = ParseSkinBody(bytes);
  if (read.status == SkinReadStatus::kWrongVersion) {
    error = "body " + std::to_string(index) + " does not start with version 2000";
    return false;
  }
  if (read.status != SkinReadStatus::kOk) {
    error = "body " + std::to_string(index) + " is damaged (it ends early or a count is wrong)";
    return false;
  }
  DumpBody(index, read.body, text);
  return true;
}

bool DumpContainer(std::span<const uint8_t> bytes, std::string& text, std::string& error) {
  const size_t tableStart = kSkinVersionBytes + kSkinVariantCountBytes;
  // The count word must lie inside the file before ReadLe16 touches it; this check also keeps the
  // subtraction below from wrapping around.
  if (bytes.size() < tableStart) {
    error = "the variant table is cut short";
    return false;
  }
  const uint16_t count = ReadLe16(bytes.data() + kSkinVersionBytes);
  // Dividing the bytes left tells how many whole entries fit, without multiplying a count that
  // comes from the file.
  if ((bytes.size() - tableStart) / kSkinVariantEntryBytes < count) {
    error = "the variant table is cut short";
    return false;
  }
  text += "variants " + std::to_string(count) + "\n";
  std::vector<SkinVariant> variants(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes.data() + tableStart + i * kSkinVariantEntryBytes;
    // An entry is width and height in 16 bits each, then the body length in 32 bits, all
    // little-endian.
    variants[i] = SkinVariant{ReadLe16(entry), ReadLe16(entry + 2), ReadLe32(entry + 4)};
    text += "variant " + std::to_string(i) + " " + std::to_string(variants[i].width) + "x" +
            std::to_string(variants[i].height) + " length " + std::to_string(variants[i].length) +
            "\n";
  }
  // Bodies follow the table back to back without stored offsets, so start moves on by each length
  // in turn.
  size_t start = tableStart + size_t{count} * kSkinVariantEntryBytes;
  if (variants.empty()) {
    // Without a table the loader takes the body that follows at once; so does the dump.
    return DumpOneBody(0, bytes.subspan(start), text, error);
  }
  for (size_t i = 0; i < variants.size(); ++i) {
    // start never exceeds the file size, so this subtraction cannot wrap, whereas start plus a
    // length could with a 32-bit size_t.
    if (bytes.size() - start < variants[i].length) {
      error = "variant " + std::to_string(i) + " runs past the end of the file";
      return false;
    }
    if (!DumpOneBody(i, bytes.subspan(start, variants[i].length), text, error)) {
      return false;
    }
    start += variants[i].length;
  }
  return true;
}

}  // namespace

bool DumpSkinFile(std::span<const uint8_t> bytes, std::string& text, std::string& error) {
  text.clear();
  if (bytes.size() < kSkinVersionBytes) {
    error = "too short for a skin file";
    return false;
  }
  const uint32_t version = ReadLe32(bytes.data());
  if (version != kSkinVersionSingle && version != kSkinVersionMulti) {
    error = "not a skin file (version word " + std::to_string(version) + ")";
    return false;
  }
  text += "version " + std::to_string(version) + "\n";
  return version == kSkinVersionSingle ? DumpOneBody(0, bytes, text, error)
                                       : DumpContainer(bytes, text, error);
}

}  // namespace qv::sk2
