// quorvane-setup: the installer's part for a portable player folder. It loads the folder's
// setup library and calls its entry points as a package installer does once it has copied
// the files:
//
//   quorvane-setup install FOLDER     Install_Init, then Install_Exit with FOLDER
//   quorvane-setup uninstall FOLDER   Uninstall_Init, then Uninstall_Exit
//
// This host copies and removes no files itself: when the library asks for the installation
// to be undone, the exit status tells the caller, who put the files there, to remove them.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/DynamicLibrary.h"
#include "platform/Text.h"
#include "skinsetup.h"

namespace qv {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitUndo = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoLibrary = 3;

constexpr char kUsage[] =
    "usage: quorvane-setup install FOLDER\n"
    "       quorvane-setup uninstall FOLDER\n"
    "Runs the setup library FOLDER/" QV_SETUP_LIBRARY_NAME
    " of a player folder, as a package installer does.\n"
    "Exit status: 0 done; 1 the library stopped: remove the installed files (install) or keep\n"
    "them (uninstall); 2 usage error; 3 the library cannot be loaded.\n";

// The folder as an absolute path without a trailing '/', as the entry points take it.
std::u16string AbsoluteFolder(std::string_view argument) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(argument, error).lexically_normal();
  std::u16string text = FromUtf8(folder.string());
  while (text.size() > 1 && text.back() == u'/') {
    text.pop_back();
  }
  return text;
}

class SetupLibrary {
 public:
  // False, with the reason printed, when the library or one of its entry points is missing.
  bool Load(const std::u16string& folder) {
    const std::u16string path = folder + u"/" QV_SETUP_LIBRARY_NAME;
    if (!library_.Load(path)) {
      std::fprintf(stderr, "quorvane-setup: cannot load the setup library: %s\n",
                   library_.LastError().c_str());
      return false;
    }
    return Find("Install_Init", path, installInit_) && Find("Install_Exit", path, installExit_) &&
           Find("Uninstall_Init", path, uninstallInit_) &&
           Find("Uninstall_Exit", path, uninstallExit_);
  }

  int Install(const std::u16string& folder) const {
    const std::string shown = ToUtf8(folder);
    if (installInit_(0, 1, 0, folder.c_str()) != QV_INSTALL_INIT_CONTINUE) {
      std::fprintf(stderr,
                   "quorvane-setup: the setup library refused the installation in %s; remove "
                   "the files copied there\n",
                   shown.c_str());
      return kExitUndo;
    }
    if (installExit_(0, folder.c_str(), 0, 0, 0, 0, 0) != QV_INSTALL_EXIT_DONE) {
      std::fprintf(stderr,
                   "quorvane-setup: the setup library asks to undo the installation in %s (its "
                   "screenprobe could not be started); remove the files copied there\n",
                   shown.c_str());
      return kExitUndo;
    }
    return kExitDone;
  }

  int Uninstall(const std::u16string& folder) const {
    if (uninstallInit_(0, folder.c_str()) != QV_UNINSTALL_INIT_CONTINUE) {
      std::fprintf(stderr, "quorvane-setup: the setup library refused the removal from %s\n",
                   ToUtf8(folder).c_str());
      return kExitUndo;
    }
    uninstallExit_(0);
    return kExitDone;
  }

 private:
  template <typename Function>
  bool Find(const char* name, const std::u16string& path, Function& function) {
    function = reinterpret_cast<Function>(library_.Symbol(name));
    if (function == nullptr) {
      std::fprintf(stderr, "quorvane-setup: %s has no entry point %s\n", ToUtf8(path).c_str(),
                   name);
    }
    return function != nullptr;
  }

  DynamicLibrary library_;
  QvInstallInitFunction installInit_ = nullptr;
  QvInstallExitFunction installExit_ = nullptr;
  QvUninstallInitFunction uninstallInit_ = nullptr;
  QvUninstallExitFunction uninstallExit_ = nullptr;
};

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string_view command = argv[1];
  if (command != "install" && command != "uninstall") {
    std::fprintf(stderr, "quorvane-setup: unknown command '%s'\n%s", argv[1], kUsage);
    return kExitUsage;
  }
  const std::u16string folder = AbsoluteFolder(argv[2]);
  SetupLibrary library;
  if (!library.Load(folder)) {
    return kExitNoLibrary;
  }
  return command == "install" ? library.Install(folder) : library.Uninstall(folder);
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::Run(argc, argv);
}
