#pragma once

#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ApplicationUi.h"
#include "app/DesktopDevice.h"
#include "app/DesktopIntegration.h"
#include "app/DesktopServices.h"
#include "app/DpmsPower.h"
#include "app/MainWindow.h"
#include "platform/RegistryPublisher.h"
#include "platform/RegistryStore.h"
#include "playlist/Playlist.h"
#include "settings/KeyMap.h"
#include "settings/ShakeMonitor.h"
#include "skin/Skin.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"

namespace qv {

class Application;
class AssociationPage;
class PlayerEngine;

// How the player is put together; every unset part takes the real one.
struct ProgramOptions {
  std::u16string programFilePath;  // empty: the running program file
  std::u16string commandLine;
  std::vector<std::u16string> moreFiles;  // appended in order once the player has started
  std::string registryPath;               // empty: $QUORVANE_REGISTRY or the user's registry
  // Registry writes on a thread of their own, so the window never waits for another program
  // that holds the registry; off, they are made at once (tests that read them back).
  bool registryWritesInBackground = true;
  std::function<std::unique_ptr<PlayerEngine>()> createEngine;  // empty: QUORVANE_AUDIO's device
  std::unique_ptr<AccelerationSensor> sensor;                   // null: the machine's sensor
  SongDurationMeter measureSong;                                // empty: a scratch engine
  std::optional<uint32_t> randomSeed;                           // unset: the tick count
  QSize initialClientSize{kInitialClientWidth, kInitialClientHeight};
  std::function<void(std::u16string_view, std::u16string_view, MessageIcon)> showMessage;
  std::function<void(const std::u16string&)> playSound;  // empty: a sound device of its own
  std::function<void()> resetIdle;                       // empty: the desktop session
  // The buses of the media controls and the suspend inhibitor; empty: the user's buses.
  std::function<DesktopBuses()> desktopBuses;
};

// The whole player in the order the program builds it: the registry, the skin, the device
// services, the application object, the key assignments and the main window. The program's
// main and the window tests both use it.
class PlayerProgram {
 public:
  explicit PlayerProgram(ProgramOptions options);
  // Closes the window if it is still open, then tears the player down (Finish).
  ~PlayerProgram();
  PlayerProgram(const PlayerProgram&) = delete;
  PlayerProgram& operator=(const PlayerProgram&) = delete;

  // Creates and shows the main window; false when the player cannot start.
  bool Start(bool minimized);
  // After the message loop: releases the window, saves keys.dat and releases the application
  // (which publishes "not running" and turns the display back).
  void Finish();

  Application& App() { return *app_; }
  MainWindow& Window() { return *window_; }
  KeyMap& Keys() { return keys_; }
  DesktopDevice& Device() { return device_; }
  // The media controls and the suspend inhibitor, once the player has started.
  DesktopIntegration* Desktop() { return desktop_.get(); }
  SkinData& SkinFileData() { return skinData_; }
  Skin& SkinState() { return state_; }
  RegistryStore& Registry() { return registry_; }
  std::u16string KeysFilePath() const;

 private:
  class UiRelay;
  class SongInfoRelay;

  void OnRegistryDamaged(const std::string& path, const std::string& reason);
  void ShowRegistryMessage();
  bool ShowPage(PlayerPage page);

  ProgramOptions options_;
  RegistryStore registry_;
  std::unique_ptr<RegistryPublisher> publisher_;
  Skin state_;
  SkinData skinData_;
  SkinDrawing drawing_;
  std::unique_ptr<AccelerationSensor> sensor_;
  std::unique_ptr<MonitorPower> monitor_;  // null: the window's cover stands for "off"
  DesktopDevice device_;
  std::unique_ptr<UiRelay> ui_;
  std::unique_ptr<SongInfoRelay> songInfo_;
  std::unique_ptr<Application> app_;
  KeyMap keys_;
  std::unique_ptr<DesktopSoundPlayer> sound_;
  std::unique_ptr<MainWindow> window_;
  std::u16string registryMessage_;  // the damaged-registry message still to show
  std::unique_ptr<DesktopIntegration> desktop_;
  std::unique_ptr<AssociationPage> associations_;
  std::u16string programFilePath_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace qv
