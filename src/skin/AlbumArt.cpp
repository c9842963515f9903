#include "skin/AlbumArt.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

// jpeglib.h needs FILE declared before it (cstdio above).
#include <jpeglib.h>
// For JWRN_JPEG_EOF.
#include <jerror.h>

#include "platform/FileFind.h"
#include "platform/Text.h"

namespace qv {

namespace {

// ---- The search beside the song ----

constexpr std::u16string_view kCoverExtension = u".jpg";
constexpr size_t kSongExtensionUnits = 4;  // ".mp3", ".wma", ...
constexpr std::u16string_view kFolderCoverNames[] = {u"Folder.jpg", u"Cover.jpg", u"AlbumArt.jpg",
                                                     u"AlbumArtSmall.jpg"};

// The song's folder, including the last '/'. A path without a folder is used whole, as the
// handheld did.
std::u16string SongFolder(const std::u16string& songPath) {
  if (songPath.find(u'/') == std::u16string::npos) {
    return songPath;
  }
  return FolderPart(songPath);
}

// The files of a folder in listing order; a folder named like a cover is no cover.
std::vector<FoundFile> ListFiles(const std::u16string& folder) {
  std::vector<FoundFile> entries = FindFiles(folder + u"*");
  std::erase_if(entries, [](const FoundFile& entry) { return entry.isDirectory; });
  return entries;
}

// folder + the first listed name that fits and whose path fits albumArtPath, or empty.
template <typename NameFits>
std::u16string FirstFitting(const std::u16string& folder, const std::vector<FoundFile>& files,
                            NameFits nameFits) {
  for (const FoundFile& file : files) {
    if (!nameFits(file.name)) {
      continue;
    }
    std::u16string path = folder + file.name;
    if (path.size() <= kMaxAlbumArtPathUnits) {
      return path;
    }
  }
  return {};
}

// A fixed name is compared as a name, not as a pattern: a song called "What?.mp3" must
// not pick up "Whatx.jpg".
std::u16string FindNamed(const std::u16string& folder, const std::vector<FoundFile>& files,
                         std::u16string_view name) {
  return FirstFitting(folder, files, [name](const std::u16string& found) {
    return CompareNoCase(found, name) == 0;
  });
}

std::u16string FindBySongName(const std::u16string& songPath, const std::u16string& folder,
                              const std::vector<FoundFile>& folderFiles) {
  if (songPath.size() < kSongExtensionUnits) {
    return {};
  }
  const std::u16string candidate =
      songPath.substr(0, songPath.size() - kSongExtensionUnits) + std::u16string(kCoverExtension);
  const std::u16string candidateFolder = FolderPart(candidate);
  const std::u16string name = FileNamePart(candidate);
  if (candidateFolder == folder) {
    return FindNamed(folder, folderFiles, name);
  }
  // Only a song name shorter than its extension lands in another folder.
  return FindNamed(candidateFolder, ListFiles(candidateFolder), name);
}

std::u16string FindByAlbum(const std::u16string& album, const std::u16string& folder,
                           const std::vector<FoundFile>& folderFiles) {
  if (album.empty()) {
    return {};
  }
  // '*' and '?' in the album stay wildcards, as in the handheld's "%s*%s*%s" search.
  const std::u16string pattern = u"*" + album + u"*" + std::u16string(kCoverExtension);
  return FirstFitting(folder, folderFiles, [&pattern](const std::u16string& found) {
    return MatchesWildcard(pattern, found);
  });
}

// ---- JPEG decoding ----

constexpr int kChannels = 3;
constexpr int kSamplesPerPixel = 3;  // horizontal samples averaged per target pixel

// libjpeg reports fatal errors through error_exit, which by default ends the program; here
// it jumps back to the decoding function so that a broken cover is a failed load.
struct JumpingErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->jump, 1);
}

// Warnings stay silent, except where the picture's data ends early: at the end of the file, or
// at a marker (the end-of-image one) before the declared rows are all there. The library would
// go on decoding padding for every missing row, which for a picture that claims billions of
// pixels takes minutes, and a cut-off cover is no cover.
void JumpOnTruncation(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
    JumpOnError(info);
  }
  if (level < 0) {
    ++info->err->num_warnings;
  }
}

// Owns the decoder. Zero-initialised, so destroying it is safe at any stage of a load,
// including after a jump out of jpeg_create_decompress.
struct Decoder {
  jpeg_decompress_struct info{};
  JumpingErrorManager errors{};

  Decoder() {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpOnError;
    errors.base.emit_message = JumpOnTruncation;
  }
  ~Decoder() { jpeg_destroy_decompress(&info); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A missing, empty or unreadable file is no cover.
FilePtr OpenCoverFile(const std::u16string& path) {
  namespace fs = std::filesystem;
  const fs::path osPath(ToUtf8(path));
  std::error_code error;
  if (!fs::is_regular_file(osPath, error)) {
    return nullptr;
  }
  const uintmax_t size = fs::file_size(osPath, error);
  if (error || size == 0) {
    return nullptr;
  }
  return FilePtr(std::fopen(osPath.c_str(), "rb"));
}

bool ValidTarget(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxCoverTargetSide && height <= kMaxCoverTargetSide;
}

// Grayscale and colour files are delivered as RGB by the library; CMYK and other spaces
// have no conversion to RGB there and are refused.
bool RequestRgbOutput(jpeg_decompress_struct& info) {
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      info.out_color_space = JCS_RGB;
      return true;
    default:
      return false;
  }
}

// Bytes of the whole-picture coefficient buffer the library allocates for files of several
// scans: every block of every component, DCTSIZE2 coefficients each.
uint64_t DecodingBytes(j_decompress_ptr info) {
  if (!jpeg_has_multiple_scans(info)) {
    return 0;
  }
  uint64_t bytes = 0;
  for (int c = 0; c < info->num_components; ++c) {
    const jpeg_component_info& component = info->comp_info[c];
    bytes +=
        uint64_t{component.width_in_blocks} * component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

bool WithinSourceLimits(j_decompress_ptr info) {
  return info->image_width > 0 && info->image_height > 0 &&
         DecodingBytes(info) <= kMaxCoverDecodingBytes;
}

void ReadRow(jpeg_decompress_struct& info, std::vector<JSAMPLE>& row) {
  JSAMPROW rows[1] = {row.data()};
  jpeg_read_scanlines(&info, rows, 1);
}

uint32_t PackBgr(unsigned red, unsigned green, unsigned blue) {
  return static_cast<uint32_t>(red | (green << 8) | (blue << 16));
}

void SampleRow(const std::vector<JSAMPLE>& row, uint32_t sourceWidth, uint32_t targetWidth,
               uint32_t* target) {
  for (uint32_t x = 0; x < targetWidth; ++x) {
    unsigned sum[kChannels] = {};
    for (uint32_t k = 0; k < kSamplesPerPixel; ++k) {
      const size_t offset = size_t{CoverSourceColumn(x, k, sourceWidth, targetWidth)} * kChannels;
      for (int c = 0; c < kChannels; ++c) {
        sum[c] += row[offset + c];
      }
    }
    target[x] =
        PackBgr(sum[0] / kSamplesPerPixel, sum[1] / kSamplesPerPixel, sum[2] / kSamplesPerPixel);
  }
}

// Streams the decoder's rows into the target, keeping only one source row.
void SampleImage(jpeg_decompress_struct& info, uint32_t targetWidth, uint32_t targetHeight,
                 std::vector<JSAMPLE>& row, std::vector<uint32_t>& target) {
  for (uint32_t y = 0; y < targetHeight; ++y) {
    const uint32_t sourceRow = CoverSourceRow(y, info.output_height, targetHeight);
    while (info.output_scanline <= sourceRow) {
      ReadRow(info, row);
    }
    SampleRow(row, info.output_width, targetWidth, target.data() + size_t{y} * targetWidth);
  }
  // The rest is still read, so that a fault near the end fails the load too.
  while (info.output_scanline < info.output_height) {
    ReadRow(info, row);
  }
}

// Everything that may jump back through the error manager happens in this one function;
// the buffers belong to the caller so that no object with a destructor is skipped. After a
// jump only the zero return is used. With decodingBytes only the header is read, and the
// memory the picture would take is given there.
bool Decode(Decoder& decoder, std::FILE* file, uint32_t targetWidth, uint32_t targetHeight,
            std::vector<JSAMPLE>& row, std::vector<uint32_t>& target, uint64_t* decodingBytes) {
  jpeg_decompress_struct& info = decoder.info;
  if (setjmp(decoder.errors.jump) != 0) {
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    return false;
  }
  if (decodingBytes != nullptr) {
    *decodingBytes = DecodingBytes(&info);
    return true;
  }
  if (!RequestRgbOutput(info) || !WithinSourceLimits(&info)) {
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_components != kChannels) {
    return false;
  }
  row.resize(size_t{info.output_width} * kChannels);
  target.resize(size_t{targetWidth} * targetHeight);
  SampleImage(info, targetWidth, targetHeight, row, target);
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

std::optional<uint64_t> CoverDecodingBytes(const std::u16string& path) {
  FilePtr file = OpenCoverFile(path);
  Decoder decoder;
  std::vector<JSAMPLE> row;
  std::vector<uint32_t> target;
  uint64_t bytes = 0;
  if (!file || !Decode(decoder, file.get(), 0, 0, row, target, &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

std::u16string FindAlbumArt(const std::u16string& songPath, const std::u16string& album) {
  const std::u16string folder = SongFolder(songPath);
  const std::vector<FoundFile> files = ListFiles(folder);
  if (std::u16string found = FindBySongName(songPath, folder, files); !found.empty()) {
    return found;
  }
  if (std::u16string found = FindByAlbum(album, folder, files); !found.empty()) {
    return found;
  }
  for (std::u16string_view name : kFolderCoverNames) {
    if (std::u16string found = FindNamed(folder, files, name); !found.empty()) {
      return found;
    }
  }
  return {};
}

uint32_t CoverSourceRow(uint32_t y, uint32_t sourceHeight, uint32_t targetHeight) {
  if (targetHeight == 0) {
    return 0;
  }
  return static_cast<uint32_t>(uint64_t{y} * sourceHeight / targetHeight);
}

uint32_t CoverSourceColumn(uint32_t x, uint32_t k, uint32_t sourceWidth, uint32_t targetWidth) {
  if (sourceWidth == 0 || targetWidth == 0) {
    return 0;
  }
  const uint64_t column = (uint64_t{kSamplesPerPixel} * x + k) * sourceWidth /
                          (uint64_t{kSamplesPerPixel} * targetWidth);
  // Only reachable with k beyond the three samples; keeps the read inside the row.
  return static_cast<uint32_t>(std::min<uint64_t>(column, sourceWidth - 1));
}

bool LoadJpeg(const std::u16string& path, int width, int height, std::vector<uint32_t>& pixels) {
  pixels.clear();
  if (!ValidTarget(width, height)) {
    return false;
  }
  FilePtr file = OpenCoverFile(path);
  if (!file) {
    return false;
  }
  Decoder decoder;
  std::vector<JSAMPLE> row;
  std::vector<uint32_t> target;
  if (!Decode(decoder, file.get(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), row,
              target, nullptr)) {
    return false;
  }
  pixels = std::move(target);
  return true;
}

}  // namespace qv
