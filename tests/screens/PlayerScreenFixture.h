/*
 * Sets up a complete player for screen tests: a synthetic skin, an application with its engine on
 * a fake audio device, and a player screen drawing on a FakeScreenHost. Tests act through pen
 * positions worked out from the constants below, then look at the screen state, the host's records
 * or the composed album art. Engine messages collect in a queue and reach the application only
 * while PumpUntil runs, so a test that depends on a state change has to pump for it.
 */
#pragma once

#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "audio/FakeAudioDevice.h"
#include "audio/PlayerEngine.h"
#include "audio/RiffBuilder.h"
#include "platform/Notifier.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "screens/FakeScreenHost.h"
#include "screens/PlayerScreen.h"
#include "settings/KeyMap.h"
#include "skin/Skin.h"
#include "skin/SkinDrawing.h"
#include "skin/SkinFile.h"
#include "skin/SkinWriter.h"

namespace qv::test {

// The synthetic skin: 240 x 320, four buttons in a row, two sliders, six texts, a jog wheel
// and an album-art area.
constexpr int kSkinWidth = 240;
constexpr int kSkinHeight = 320;

// These numbers, like kPositionSlider, kFirstText, kWheel and kAlbumArt, are positions in the
// element list that TestSkinBody fills: 0 to 3 buttons, 4 and 5 sliders, 6 to 11 texts, 12 the
// wheel, 13 the art. Reordering the pushes there breaks them.
constexpr int kPreviousButton = 0;
constexpr int kNextButton = 1;
constexpr int kPlayButton = 2;
constexpr int kExitButton = 3;
constexpr int kButtonTop = 10;
constexpr int kButtonWidth = 40;
constexpr int kButtonHeight = 30;
// Buttons are 40 wide and 50 apart, so they leave gaps of 10: the play button, number 2, covers x
// 110 to 149 and its centre is 130.
constexpr int ButtonLeft(int button) {
  return 10 + button * 50;
}
constexpr int ButtonCentreX(int button) {
  return ButtonLeft(button) + kButtonWidth / 2;
}
constexpr int kButtonCentreY = kButtonTop + kButtonHeight / 2;

constexpr int kPositionSlider = 4;
constexpr int kVolumeSlider = 5;
constexpr int kSliderLeft = 20;
constexpr int kSliderWidth = 200;
constexpr int kPositionSliderY = 50;
constexpr int kVolumeSliderY = 70;
constexpr int kSliderHeight = 10;

constexpr int kFirstText = 6;  // texts of slots 0..5 follow in slot order
constexpr int kTextTop = 85;
// Six lines of 9 from y 85 end at 139, just above the wheel, whose top is 220 - 80 = 140.
constexpr int kTextStep = 9;

constexpr int kWheel = 12;
constexpr int kWheelX = 120;
constexpr int kWheelY = 220;
constexpr int kWheelRadius = 80;
constexpr int kWheelCentreRadius = 20;
constexpr int kWheelBand = 10;
// Indexes into the wheel's value list, for use with SetWheelFunction. Both entries are 0 in
// TestSkinBody.
constexpr int kWheelFunctionUpper = 6;
constexpr int kWheelFunctionLower = 7;

constexpr int kAlbumArt = 13;

// Colours of the button pictures: off, off held, on, on held.
const QRgb kButtonOff = qRgb(64, 64, 64);
// The four button colours all differ, so a single pixel tells which picture was drawn.
const QRgb kButtonOffHeld = qRgb(248, 0, 0);
const QRgb kButtonOn = qRgb(0, 0, 248);
const QRgb kButtonOnHeld = qRgb(248, 248, 0);
const QRgb kMainColor = qRgb(128, 128, 128);

constexpr uint32_t kRate = 8000;

inline SkinImage Picture(int w, int h, QRgb color) {
  QImage image(w, h, kSkinImageFormat);
  image.fill(QColor(color));
  return SkinImage{true, w, h, image};
}

inline SkinElement Element(uint16_t kind, std::vector<int32_t> values,
                           std::vector<SkinImage> images = {}) {
  SkinElement element;
  element.kind = kind;
  element.values = std::move(values);
  element.images = std::move(images);
  return element;
}

inline SkinBody TestSkinBody() {
  SkinBody body;
  body.mainImage = Picture(kSkinWidth, kSkinHeight, kMainColor);
  // Commands 4 to 7 belong to buttons 0 to 3, so the play button carries command 6, the same one
  // the wheel has for its centre.
  for (int command : {4, 5, 6, 7}) {
    const int button = command - 4;
    body.elements.push_back(
        Element(kSkinButton, {ButtonLeft(button), kButtonTop, kButtonWidth, kButtonHeight, command},
                {Picture(kButtonWidth, kButtonHeight, kButtonOff),
                 Picture(kButtonWidth, kButtonHeight, kButtonOffHeld),
                 Picture(kButtonWidth, kButtonHeight, kButtonOn),
                 Picture(kButtonWidth, kButtonHeight, kButtonOnHeld)}));
  }
  for (int index : {0, 1}) {
    // The last value of a slider element tells the two apart: 0 is the position, 1 the volume.
    const int y = index == 0 ? kPositionSliderY : kVolumeSliderY;
    body.elements.push_back(Element(kSkinSlider,
                                    {kSliderLeft, y, kSliderWidth, kSliderHeight, 0, index},
                                    {Picture(kSliderWidth, kSliderHeight, qRgb(0, 248, 0))}));
  }
  for (int slot = 0; slot < 6; ++slot) {
    body.elements.push_back(Element(
        kSkinText, {10, kTextTop + slot * kTextStep, 220, kTextStep, slot, 8, 0xFFFFFF, 0, 0, 0}));
  }
  std::vector<SkinImage> wheelPictures;
  wheelPictures.push_back(Picture(2 * kWheelRadius, 2 * kWheelRadius, qRgb(0, 0, 128)));
  wheelPictures.push_back(Picture(2 * kWheelRadius, 2 * kWheelRadius, qRgb(0, 0, 200)));
  // The red part rises by 8 from 0 to 88, so each of the twelve pictures can be told from the
  // others.
  for (int i = 0; i < 12; ++i) {
    wheelPictures.push_back(Picture(20, 20, qRgb(8 * i, 100, 100)));
  }
  wheelPictures.push_back(Picture(6, 6, qRgb(248, 248, 248)));
  // Left part previous, right part next, centre play/pause; both halves select songs.
  body.elements.push_back(Element(
      kSkinJogWheel,
      {kWheelX, kWheelY, kWheelRadius, 4, 5, 6, 0, 0, 60, 8, kWheelCentreRadius, kWheelBand},
      std::move(wheelPictures)));
  body.elements.push_back(Element(kSkinAlbumArt, {222, 45, 16, 16, 0}));
  return body;
}

// Loads the synthetic skin the way the player does: through its file format.
inline void LoadTestSkin(SkinData& skin) {
  std::vector<uint8_t> bytes;
  // A failed ASSERT leaves only this function, which must return void for it. The caller carries
  // on, with the skin not loaded.
  ASSERT_TRUE(WriteSkinBody(TestSkinBody(), bytes));
  SkinReadResult read = ParseSkinBody(bytes);
  ASSERT_EQ(read.status, SkinReadStatus::kOk);
  skin.Adopt(std::move(read.body), ScreenSize{kSkinWidth, kSkinHeight});
}

// Labels from the file name: the title is the file name.
class FileNameLabels : public SongInfoSource {
 public:
  SongLabels MakeSongLabels(const std::u16string& path, bool) override {
    return SongLabels{u"Artist", FileNamePart(path), u"Album"};
  }
  std::u16string FindAlbumArt(const std::u16string& path, const std::u16string&) override {
    // Only builds a name, such as song100.wav.jpg; no such file has to exist.
    return path + u".jpg";
  }
};

class FakeDisplay : public DeviceServices {
 public:
  bool DisplayPowerSupported() override { return true; }
  void SetDisplayPower(int state) override { power = state; }
  int DisplayPower() override { return power; }
  int Orientation() override { return 0; }
  void SetOrientation(int) override {}
  bool SensorPresent() override { return false; }
  bool KeyLockSupported() override { return true; }
  int power = 1;
};

// A real application with a silent manual output device (nothing plays, so positions only
// move when the screen seeks), the synthetic skin and the player screen on a fake window.
class PlayerScreenFixture : public testing::Test {
 protected:
  PlayerScreenFixture() : host_(kSkinWidth, kSkinHeight) {
    // Qt needs a QGuiApplication before fonts and text can be used, so the test program must
    // create one before any fixture.
    EXPECT_NE(QGuiApplication::instance(), nullptr);
    EXPECT_TRUE(registry_.Open(folder_.Path("registry.db").string()));
    std::filesystem::create_directories(folder_.Path("program"));
    LoadTestSkin(skin_);
    ApplicationContext context{registry_, host_, labels_, display_, state_};
    context.createEngine = [this] {
      auto device = std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Manual);
      // The pointer is taken before the device moves into the engine, which then owns it. It lets
      // tests reach the device, but only while the engine lives.
      audio_ = device.get();
      return std::make_unique<PlayerEngine>(std::move(device),
                                            FromUtf8(folder_.Path("no-plugins").string() + "/"));
    };
    context.measureSong = [](const std::u16string&, int32_t& ms) {
      // Every song is reported as 100000 ms long whatever its file holds, so one percent of a song
      // is 1000 ms.
      ms = kMeasuredMs;
      return true;
    };
    context.programFilePath = FromUtf8(folder_.Path("program/quorvane").string());
    context.randomSeed = 99;
    app_ = std::make_unique<Application>(std::move(context), u"");
    // Connected before anything plays, so that state messages land in the queue for PumpUntil.
    app_->Engine().SetNotifyWindow(&messages_);
    Settings& settings = app_->GetSettings();
    // Set explicitly so that the tests do not depend on the defaults. A test that needs another
    // value changes it afterwards.
    settings.prevNextChangeSong = 0;
    settings.publishSongInfo = 1;
    settings.volumePercent = 50;
    settings.shuffle = 0;
    settings.repeat = 0;
    settings.leftSoftkeyAction = 0;
    drawing_ = std::make_unique<SkinDrawing>(skin_, state_);
    screen_ = std::make_unique<PlayerScreen>(*app_, skin_, state_, *drawing_, keys_, host_);
    screen_->SetAlbumArtComposer(
        [this](SkinData&, const std::u16string& path, DirtyRect*, QPainter* target) {
          // Nothing is drawn; only the path and whether a painter was passed are noted.
          composed_.push_back({path, target != nullptr});
        });
    // Set once the screen exists. Refresh requests made while the application was being built were
    // dropped by the host.
    host_.screen = screen_.get();
    screen_->BuildMenus();
  }

  ~PlayerScreenFixture() override {
    // Cut first, because stopping can send refresh requests, and because screen_ is destroyed
    // before app_ while the host is still there.
    host_.screen = nullptr;
    if (app_ != nullptr) {
      app_->StopPlayback();
    }
  }

  static constexpr int32_t kMeasuredMs = 100000;

  // count songs of seconds each, appended to the playlist; the first becomes current.
  void AddSongs(int count, double seconds = 0.25) {
    std::filesystem::create_directories(folder_.Path("music"));
    // The default quarter second is 2000 frames at 8000 a second, which makes 4000 bytes of 16-bit
    // mono.
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<uint8_t> samples(frames * 2, 0x10);
    for (int i = 0; i < count; ++i) {
      // Numbering continues across calls, so a second AddSongs makes new files and does not
      // overwrite the earlier ones.
      const std::string name = "song" + std::to_string(100 + songCount_++) + ".wav";
      const std::filesystem::path path = folder_.Path("music") / name;
      RiffBuilder().FmtPcm(1, kRate, 16).Data(samples).WriteTo(path);
      app_->GetPlaylist().AppendFile(FromUtf8(path.string()));
    }
    app_->GetPlaylist().RebuildShuffle();
    // This also runs when songs are added later, so each call makes the first song current again.
    app_->SelectSong(0, false);
  }

  std::u16string Title() const { return state_.GetTextSlot(kTextSlotTitle); }
  std::u16string TitleOf(int index) const {
    return FileNamePart(app_->GetPlaylist().Entry(index).path);
  }

  // Hands the engine's messages to the application, as the window does, until wanted.
  void PumpUntil(PlayerState wanted) {
    PostedMessage m;
    while (messages_.Take(m, 10000)) {
      if (m.message == WM_PLAYER_STATE) {
        // The application handles the message before the comparison, so on return it has already
        // reacted to the wanted state. Messages behind it stay queued for the next call.
        app_->OnPlayerStateChanged(static_cast<PlayerState>(m.wParam));
        if (static_cast<PlayerState>(m.wParam) == wanted) {
          return;
        }
      } else if (m.message == WM_PLAYER_END) {
        app_->OnSongEnded();
      }
    }
    // Records the failure without stopping the test, which is why PlayAndWait checks the engine
    // state again.
    ADD_FAILURE() << "the engine went quiet";
  }

  void PlayAndWait() {
    ASSERT_TRUE(app_->PlayCurrent());
    PumpUntil(PlayerState::Playing);
    ASSERT_EQ(app_->Engine().GetState(), PlayerState::Playing);
  }

  void Tap(int x, int y) {
    screen_->PenDown(x, y);
    screen_->PenUp(x, y);
  }

  void SetWheelFunction(int slot, int function) {
    // Changes the loaded skin in place, the same object that the screen and the drawing were
    // given, so no reload is needed.
    skin_.Element(kWheel).values[static_cast<size_t>(slot)] = function;
  }

  struct Composition {
    std::u16string path;
    bool toTarget;
  };

  // Members are destroyed in reverse order, so this order matters: the folder outlasts the
  // registry file inside it, and the screen goes before the drawing, the application and the skin
  // it was built on.
  TempFolder folder_;
  RegistryStore registry_;
  FakeScreenHost host_;
  FileNameLabels labels_;
  FakeDisplay display_;
  Skin state_;
  SkinData skin_;
  QueueNotifier messages_;
  FakeAudioDevice* audio_ = nullptr;
  KeyMap keys_;
  std::unique_ptr<Application> app_;
  std::unique_ptr<SkinDrawing> drawing_;
  std::unique_ptr<PlayerScreen> screen_;
  std::vector<Composition> composed_;
  int songCount_ = 0;
};

}  // namespace qv::test
