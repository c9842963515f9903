// The setup library's entry points, looked up by name by the installer.

#include <string>

#include "SetupMessages.h"
#include "SkinInstaller.h"
#include "platform/Text.h"
#include "skinsetup.h"

#define QV_SETUP_EXPORT __attribute__((visibility("default")))

namespace {

std::u16string SiteUrl() {
  return qv::FromUtf8(QV_SETUP_SITE_URL);
}

}  // namespace

extern "C" {

QV_SETUP_EXPORT QvInstallInitResult Install_Init(QvSetupWindow, int, int, const char16_t*) {
  return QV_INSTALL_INIT_CONTINUE;
}

QV_SETUP_EXPORT QvInstallExitResult Install_Exit(QvSetupWindow parent,
                                                 const char16_t* installFolder, uint16_t, uint16_t,
                                                 uint16_t, uint16_t, uint16_t) {
  if (installFolder == nullptr || installFolder[0] == 0) {
    return QV_INSTALL_EXIT_UNINSTALL;  // no folder holds a probe to start
  }
  // Nothing may escape into an installer that knows only C.
  try {
    qv::SkinInstallOptions options;
    options.siteUrl = SiteUrl();
    const std::unique_ptr<qv::SetupMessages> messages = qv::MakeSetupMessages(parent);
    return qv::InstallDefaultSkin(installFolder, *messages, options);
  } catch (...) {
    qv::StderrSetupMessages().Error(u"Error while installing the default skin: out of memory.");
    return QV_INSTALL_EXIT_DONE;
  }
}

QV_SETUP_EXPORT QvUninstallInitResult Uninstall_Init(QvSetupWindow, const char16_t*) {
  return QV_UNINSTALL_INIT_CONTINUE;
}

QV_SETUP_EXPORT QvUninstallExitResult Uninstall_Exit(QvSetupWindow) {
  return QV_UNINSTALL_EXIT_DONE;
}

}  // extern "C"
