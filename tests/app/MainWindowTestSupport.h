#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/PlayerProgram.h"
#include "audio/FakeAudioDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "skin/SkinWriter.h"
#include "skin/TestSkins.h"

namespace qv::test {

namespace fs = std::filesystem;

// Where the test skin puts its parts, in skin pixels (the skin is 480 x 640).
inline constexpr int kSkinWidth = 480;
inline constexpr int kSkinHeight = 640;
inline constexpr int kExitLeft = 0, kExitTop = 0, kExitWidth = 100, kExitHeight = 60;
inline constexpr int kNextLeft = 230, kNextTop = 310, kNextSize = 20;
inline constexpr uint32_t kWindowColors[] = {0x00F0F0F0, 0x00000000, 0x00703000, 0x00F8F8F8,
                                             0x00C06000, 0x00F8F8F8, 0x00008000, 0x00A0A0A0,
                                             0x0000C0C0, 0x000000F8, 0x00000000};
inline constexpr int kStoredRowHeight = 60;  // 30 on a 240 x 320 client

// The colour the 16-bit client and skin surfaces keep of c, as the 32-bit frame shows it.
inline QColor StoredColor(const QColor& c) {
  QImage one(1, 1, kSkinImageFormat);
  one.fill(c);
  return one.pixelColor(0, 0);
}

inline SkinImage Picture(int width, int height, QColor color) {
  return SolidPicture(width, height, color);
}

inline SkinElement Button(int x, int y, int width, int height, int command) {
  SkinElement button;
  button.kind = kSkinButton;
  button.values = {x, y, width, height, command};
  for (QColor color : {Qt::darkGray, Qt::gray, Qt::darkGreen, Qt::green}) {
    button.images.push_back(Picture(width, height, color));
  }
  return button;
}

// A 480 x 640 skin: an exit button top left, a small next button at the centre, the title
// text, the list colours and metrics and three icons.
inline SkinBody TestSkinBody(QColor background = QColor(40, 40, 120)) {
  SkinBody body;
  body.mainImage = Picture(kSkinWidth, kSkinHeight, background);
  body.elements.push_back(Button(kExitLeft, kExitTop, kExitWidth, kExitHeight, 7));
  body.elements.push_back(Button(kNextLeft, kNextTop, kNextSize, kNextSize, 5));
  SkinElement title;
  title.kind = kSkinText;
  title.values = {10, 100, 460, 40, 0, 30, 0x00FFFFFF, 1, 1, 0};
  body.elements.push_back(title);
  body.colors.assign(std::begin(kWindowColors), std::end(kWindowColors));
  body.metrics = {40, 24, 1, kStoredRowHeight, 28, 0, 0};
  body.iconSize = 32;
  for (int i = 0; i < 3; ++i) {
    body.icons.push_back(Picture(32, 32, QColor(0, 0, 8 * (i + 1))));
  }
  return body;
}

inline std::vector<uint8_t> SkinBytes(const SkinBody& body) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(WriteSkinBody(body, bytes));
  return bytes;
}

inline std::vector<uint8_t> TestSkinBytes(QColor background = QColor(40, 40, 120)) {
  return SkinBytes(TestSkinBody(background));
}

// The test skin with a jog wheel below the next button: turning its upper half steps through
// the playlist, turning its lower half seeks; its parts are volume down, up and "go to playing".
inline constexpr int kWheelX = 240, kWheelY = 500, kWheelRadius = 100;
inline constexpr int kWheelCentreRadius = 30, kWheelBandHalf = 20;
inline constexpr int kDragPlaylist = 0, kDragSeek = 2;

inline std::vector<uint8_t> WheelSkinBytes() {
  SkinBody body = TestSkinBody();
  SkinElement wheel;
  wheel.kind = kSkinJogWheel;
  wheel.values = {kWheelX,
                  kWheelY,
                  kWheelRadius,
                  1,
                  0,
                  11,
                  kDragPlaylist,
                  kDragSeek,
                  kWheelRadius - 10,
                  12,
                  kWheelCentreRadius,
                  kWheelBandHalf};
  const int ring = 2 * kWheelRadius;
  const int centre = 2 * kWheelCentreRadius;
  const int part = 2 * kWheelBandHalf;
  wheel.images = {Picture(ring, ring, Qt::darkBlue), Picture(ring, ring, Qt::blue)};
  for (int size : {centre, part, part}) {
    for (QColor color : {Qt::darkGray, Qt::gray, Qt::darkGreen, Qt::green}) {
      wheel.images.push_back(Picture(size, size, color));
    }
  }
  wheel.images.push_back(Picture(6, 6, Qt::white));  // the dot
  body.elements.push_back(wheel);
  return SkinBytes(body);
}

// An acceleration sensor whose readings the test sets.
class FakeSensor : public AccelerationSensor {
 public:
  bool Present() const override { return present; }
  bool Read(GSensorSample& out) override {
    out = sample;
    return readable;
  }
  GSensorSample sample;
  bool readable = true;
  bool present = true;
};

struct RecordedMessage {
  std::u16string text;
  std::u16string caption;
  MessageIcon icon;
};

// A program folder with a skin, songs and a registry of its own, and the real player built
// on it with a silent audio device.
class WindowFixture : public testing::Test {
 protected:
  WindowFixture() {
    program_ = folder_.Path("program");
    fs::create_directories(program_ / "skins");
    registryPath_ = folder_.Path("registry.db").string();
  }

  ~WindowFixture() override { player_.reset(); }

  void WriteSkin(const std::string& name = "default-240-320.sk2",
                 const std::vector<uint8_t>& bytes = TestSkinBytes()) {
    std::ofstream(program_ / "skins" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // An 8 kHz mono song of the given length (two seconds unless said) in the music folder.
  std::u16string Song(const std::string& name, int seconds = 2) {
    constexpr size_t kBytesPerSecond = 16000;
    const fs::path dir = folder_.Path("music");
    fs::create_directories(dir);
    std::vector<uint8_t> samples(kBytesPerSecond * static_cast<size_t>(seconds), 0x10);
    RiffBuilder().FmtPcm(1, 8000, 16).Data(samples).WriteTo((dir / name).string());
    return FromUtf8((dir / name).string());
  }

  // Builds the player; the settings hook runs before the window starts.
  void Make(QSize client = QSize(240, 320), std::u16string commandLine = u"") {
    ProgramOptions options;
    options.programFilePath = FromUtf8((program_ / "quorvane").string());
    options.commandLine = std::move(commandLine);
    options.registryPath = registryPath_;
    options.registryWritesInBackground = false;  // the tests read the published values back
    const std::u16string noPlugins = FromUtf8(folder_.Path("no-plugins").string() + "/");
    options.createEngine = [noPlugins] {
      return std::make_unique<PlayerEngine>(
          std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Manual), noPlugins);
    };
    options.measureSong = [](const std::u16string&, int32_t& ms) {
      ms = 5000;
      return true;
    };
    if (makeSensor_) {
      options.sensor = makeSensor_();
    } else {
      auto sensor = std::make_unique<FakeSensor>();
      sensor_ = sensor.get();
      options.sensor = std::move(sensor);
    }
    options.randomSeed = 7;
    options.initialClientSize = client;
    options.showMessage = [this](std::u16string_view text, std::u16string_view caption,
                                 MessageIcon icon) {
      messages_.push_back({std::u16string(text), std::u16string(caption), icon});
    };
    options.playSound = [this](const std::u16string& path) { sounds_.push_back(path); };
    options.resetIdle = [this] { ++idleResets_; };
    options.desktopBuses = desktopBuses_ ? desktopBuses_ : [] { return NoBuses(); };
    player_ = std::make_unique<PlayerProgram>(std::move(options));
  }

  bool MakeAndStart(QSize client = QSize(240, 320), std::u16string commandLine = u"") {
    Make(client, std::move(commandLine));
    return player_->Start(false);
  }

  MainWindow& Window() { return player_->Window(); }
  Application& App() { return player_->App(); }
  Playlist& List() { return App().GetPlaylist(); }
  QWidget* Surface() { return Window().Surface(); }

  void Tap(QPoint at) { QTest::mouseClick(Surface(), Qt::LeftButton, {}, at); }

  // Three songs in the playlist, the first one current, previous/next only moving the
  // selection.
  void ThreeSongs() {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      List().AppendFile(Song(name));
    }
    App().GetSettings().prevNextChangeSong = 0;
    App().SelectSong(0, false);
  }

  // Plays the current song and waits (a bounded number of rounds) until the engine plays.
  bool PlayAndWait() {
    if (!App().PlayCurrent()) {
      return false;
    }
    for (int round = 0; round < 500; ++round) {
      DrainEvents();
      if (App().Engine().GetState() == PlayerState::Playing) {
        return true;
      }
      QTest::qSleep(5);
    }
    return false;
  }

  // Pen input as the window's client area receives it.
  void Press(QPoint at) { SendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
  void Move(QPoint at) { SendMouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
  void Release(QPoint at) {
    SendMouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  }
  void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), Surface()->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(Surface(), &event);
  }

  // Runs the queued events (engine messages, deferred work) a bounded number of rounds.
  static void DrainEvents() {
    for (int round = 0; round < 10; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  TempFolder folder_;
  fs::path program_;
  std::string registryPath_;
  FakeSensor* sensor_ = nullptr;  // the sensor, unless makeSensor_ gives another one
  std::function<std::unique_ptr<AccelerationSensor>()> makeSensor_;
  // The buses the player's desktop services use; none unless a test brings its own.
  std::function<DesktopBuses()> desktopBuses_;
  std::vector<RecordedMessage> messages_;
  std::vector<std::u16string> sounds_;
  int idleResets_ = 0;
  std::unique_ptr<PlayerProgram> player_;
};

}  // namespace qv::test
