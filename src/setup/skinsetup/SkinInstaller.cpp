/*
 * Runs the installation's last step as one straight sequence: measure the screen, choose a size
 * class, unpack that class's skin, then clean up. Only a probe that cannot start ends it early,
 * before anything has been deleted or unpacked. Later failures become messages, and the sequence
 * still ends in the result that keeps the installation.
 */
#include "SkinInstaller.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "ScreenProbeRun.h"
#include "SizeClass.h"
#include "SkinUnpack.h"
#include "platform/FileFind.h"
#include "platform/Text.h"
#include "setup/ScreenCode.h"

namespace qv {
namespace {

// How long the installer waits for the screen probe.
constexpr std::chrono::milliseconds kScreenProbeTimeout{10000};

constexpr std::u16string_view kProbeName = u"screenprobe";
constexpr std::u16string_view kSkinsFolder = u"skins/";
constexpr std::u16string_view kUnpackedSkinName = u"default.sk2";
constexpr std::u16string_view kPackedExtension = u".gz";
// The packed skin's path goes to zlib as a multibyte path of at most 260 bytes.
constexpr size_t kMaxPackedPathBytes = 260;

constexpr std::u16string_view kNoFittingSkin =
    u"Could not find a skin that fits your screen size.\n"
    u"Please download a suitable skin from ";
constexpr std::u16string_view kUncompressFailed = u"Error while uncompressing skin file. ";
constexpr std::u16string_view kWriteFailed = u"Error while writing skin file ";
constexpr std::u16string_view kDownloadManually = u"Please download a skin manually from ";

// The folder with exactly one '/' at its end.
std::u16string FolderWithSlash(std::u16string_view folder) {
  std::u16string result(folder);
  // "/opt/app//" is cut to "/opt/app" before one slash is added; the size test stops at a lone
  // "/", which stays as it is.
  while (result.size() > 1 && result.back() == u'/') {
    result.pop_back();
  }
  if (result.empty() || result.back() != u'/') {
    result.push_back(u'/');
  }
  return result;
}

std::u16string WithSite(std::u16string_view text, const SkinInstallOptions& options) {
  return std::u16string(text) + options.siteUrl + u".";
}

std::u16string WriteFailure(const std::u16string& path, int error,
                            const SkinInstallOptions& options) {
  std::u16string text = std::u16string(kWriteFailed) + path;
  // Error 0 means the cause is unknown, so the message then names only the path.
  if (error != 0) {
    text += u": " + ErrorText(error);
  }
  return text + u".\n" + WithSite(kDownloadManually, options);
}

// Deletes every packed skin in the skins folder; the file system's names compare without
// regard to case, as the installer's own did.
void DeletePackedSkins(const std::u16string& skinsFolder) {
  for (const FoundFile& found : FindFiles(skinsFolder + u"*" + std::u16string(kPackedExtension))) {
    // A folder whose name ends in .gz is skipped, because remove would delete it if it were empty.
    // Failed deletions are ignored: a leftover packed skin does no harm to the unpacked one.
    if (!found.isDirectory) {
      std::error_code ignored;
      std::filesystem::remove(ToUtf8(skinsFolder + found.name), ignored);
    }
  }
}

}  // namespace

QvInstallExitResult InstallDefaultSkin(std::u16string_view folder, SetupMessages& messages,
                                       const SkinInstallOptions& options) {
  const std::u16string root = FolderWithSlash(folder);
  const std::string probe = ToUtf8(root + std::u16string(kProbeName));
  const ScreenProbeResult measured = RunScreenProbe(probe, kScreenProbeTimeout);
  if (!measured.started) {
    return QV_INSTALL_EXIT_UNINSTALL;
  }
  std::error_code ignored;
  // Must come after the run, which needs the file. A failed deletion does not stop the
  // installation.
  std::filesystem::remove(probe, ignored);

  // A probe that started but failed or timed out has code 0, which fits no class, so the user gets
  // the warning and the fallback skin is still unpacked.
  const SizeClassChoice sizeClass =
      ChooseSizeClass(ScreenCodeWidth(measured.code), ScreenCodeHeight(measured.code));
  if (!sizeClass.fits) {
    messages.Warning(WithSite(kNoFittingSkin, options));
  }

  const std::u16string skins = root + std::u16string(kSkinsFolder);
  const std::string packed =
      ToUtf8(skins + u"default-" + FromUtf8(sizeClass.name) + std::u16string(kPackedExtension));
  const std::u16string unpacked = skins + std::u16string(kUnpackedSkinName);
  // The length counts UTF-8 bytes, not UTF-16 units: 259 bytes pass, leaving room for the
  // terminator, while 260 are reported like a file that cannot be opened.
  const UnpackResult result = packed.size() < kMaxPackedPathBytes
                                  ? UnpackSkin(packed, unpacked)
                                  : UnpackResult{UnpackStatus::kCannotOpen, 0};
  switch (result.status) {
    case UnpackStatus::kUnpacked:
      // Deletion waits for success because the packed files are the only source of the skin here;
      // those of the other size classes go too.
      DeletePackedSkins(skins);
      break;
    case UnpackStatus::kCannotOpen:
    case UnpackStatus::kDamaged:
      // The packed skins stay, so that the skin can still be unpacked by hand.
      messages.Error(std::u16string(kUncompressFailed) + WithSite(kDownloadManually, options));
      break;
    case UnpackStatus::kCannotWrite:
      messages.Error(WriteFailure(unpacked, result.error, options));
      break;
  }
  return QV_INSTALL_EXIT_DONE;
}

}  // namespace qv
