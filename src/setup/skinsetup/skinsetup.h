/*
 * Quorvane setup library interface (libskinsetup.so).
 *
 * An installer loads the library from the installation folder after it has copied the
 * player's files there, and calls the four entry points by name, with C linkage:
 *
 *   Install_Init     before copying;          QV_INSTALL_INIT_CONTINUE goes on.
 *   Install_Exit     after copying;           QV_INSTALL_EXIT_DONE keeps the installation,
 *                                             QV_INSTALL_EXIT_UNINSTALL asks the installer to
 *                                             undo it.
 *   Uninstall_Init   before removing;         QV_UNINSTALL_INIT_CONTINUE goes on.
 *   Uninstall_Exit   after removing;          QV_UNINSTALL_EXIT_DONE.
 *
 * Install_Exit measures the screen with the folder's screenprobe, unpacks the packed default
 * skin made for its size class (skins/default-CLASS.gz) into skins/default.sk2, and deletes the
 * packed skins and the probe. Its messages appear as message boxes over the parent window
 * when a display is reachable, else on standard error.
 *
 * parent is the native window id of the installer's window (an X11 window), or 0 for none.
 * Folders are absolute paths in UTF-16 (char16_t), zero-terminated, without a trailing '/'
 * (one is tolerated). This header is plain C (C11) and C++.
 */
#ifndef QUORVANE_SKINSETUP_H
#define QUORVANE_SKINSETUP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define QV_SETUP_LIBRARY_NAME "libskinsetup.so"

typedef uintptr_t QvSetupWindow;

typedef enum QvInstallInitResult { QV_INSTALL_INIT_CONTINUE = 0 } QvInstallInitResult;
typedef enum QvInstallExitResult {
  QV_INSTALL_EXIT_DONE = 0,
  QV_INSTALL_EXIT_UNINSTALL = 1
} QvInstallExitResult;
typedef enum QvUninstallInitResult { QV_UNINSTALL_INIT_CONTINUE = 0 } QvUninstallInitResult;
typedef enum QvUninstallExitResult { QV_UNINSTALL_EXIT_DONE = 0 } QvUninstallExitResult;

QvInstallInitResult Install_Init(QvSetupWindow parent, int firstCall, int previouslyInstalled,
                                 const char16_t* installFolder);

/* The failure counts are those of the installer's own copying; the library does not use them. */
QvInstallExitResult Install_Exit(QvSetupWindow parent, const char16_t* installFolder,
                                 uint16_t failedDirs, uint16_t failedFiles, uint16_t failedRegKeys,
                                 uint16_t failedRegValues, uint16_t failedShortcuts);

QvUninstallInitResult Uninstall_Init(QvSetupWindow parent, const char16_t* installFolder);

QvUninstallExitResult Uninstall_Exit(QvSetupWindow parent);

/* Pointer types for an installer that looks the entry points up by name. */
typedef QvInstallInitResult (*QvInstallInitFunction)(QvSetupWindow, int, int, const char16_t*);
typedef QvInstallExitResult (*QvInstallExitFunction)(QvSetupWindow, const char16_t*, uint16_t,
                                                     uint16_t, uint16_t, uint16_t, uint16_t);
typedef QvUninstallInitResult (*QvUninstallInitFunction)(QvSetupWindow, const char16_t*);
typedef QvUninstallExitResult (*QvUninstallExitFunction)(QvSetupWindow);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_SKINSETUP_H */
