#pragma once

#include <string>
#include <string_view>

#include "SetupMessages.h"
#include "skinsetup.h"

namespace qv {

struct SkinInstallOptions {
  // The web site the messages send the user to for a skin.
  std::u16string siteUrl;
};

// The work of Install_Exit on the installation folder: measure the screen with the folder's
// screenprobe (then delete it), unpack the packed default skin of the screen's size class into
// skins/default.sk2 and delete every packed skin. QV_INSTALL_EXIT_UNINSTALL only when the
// probe cannot be started; every other failure is reported through messages and keeps the
// installation.
QvInstallExitResult InstallDefaultSkin(std::u16string_view folder, SetupMessages& messages,
                                       const SkinInstallOptions& options);

}  // namespace qv
