// The equalizer screen through the real main window: opening it, dragging sliders, the on/off
// box, keys, the presets menu and preset.eql across restarts.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "platform/FileBytes.h"
#include "screens/EqualizerScreen.h"
#include "screens/PlainDrawing.h"
#include "screens/PlayerScreen.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int kRowSettings = 4;
constexpr int kSettingsRowEqualizer = 3;
constexpr int kCommandEqualizer = 13;
// The test skin's equalizer button, in skin pixels (client pixels halve them).
constexpr int kEqButtonLeft = 380, kEqButtonTop = 0, kEqButtonSize = 100;

class MainWindowEqualizerTest : public test::WindowFixture {
 protected:
  void SetUp() override { Start(EqualizerSkin()); }

  void Start(const std::vector<uint8_t>& skin) {
    WriteSkin("default-240-320.sk2", skin);
    ASSERT_TRUE(MakeAndStart());
  }

  static std::vector<uint8_t> EqualizerSkin() {
    return EqualizerSkin(test::kWindowColors[0], test::kWindowColors[1]);
  }

  void Restart() {
    Window().close();
    player_.reset();
    ASSERT_TRUE(MakeAndStart());
  }

  static std::vector<uint8_t> EqualizerSkin(uint32_t paper, uint32_t ink) {
    SkinBody body = test::TestSkinBody();
    body.elements.push_back(
        test::Button(kEqButtonLeft, kEqButtonTop, kEqButtonSize, kEqButtonSize, kCommandEqualizer));
    body.colors[0] = paper;
    body.colors[1] = ink;
    return test::SkinBytes(body);
  }

  EqualizerScreen& Eq() { return Window().Equalizer(); }
  const EqualizerLayout& L() { return Eq().Layout(); }

  EqualizerSettings EngineLevels() {
    EqualizerSettings levels{};
    App().Engine().GetEqualizer(levels);
    return levels;
  }

  void OpenFromTheMenu() {
    Window().RunCommand(kCommandRightSoftKey);
    TapPopupRow(kRowSettings);
    TapPopupRow(kSettingsRowEqualizer);
  }

  void TapPopupRow(int row) {
    const PopupGeometry g = Window().Popup().Geometry();
    Tap(QPoint(g.boxLeft + 40, g.boxTop + row * g.rowHeight + g.rowHeight / 2));
  }

  // Opens the presets menu and taps one of its rows.
  void ChoosePresetRow(int row) {
    Window().RunCommand(kCommandLeftSoftKey);
    ASSERT_TRUE(Window().IsPopupOpen());
    ASSERT_EQ(Window().Popup().Menu(), &Eq().PresetMenu());
    TapPopupRow(row);
  }

  // Adds a preset through the real "Add preset" dialog, typing name.
  void AddPreset(const QString& name) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* edit = dialog->findChild<QLineEdit*>();
      auto* ok = dialog->findChild<QPushButton*>();
      ASSERT_NE(edit, nullptr);
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(dialog->focusWidget(), edit);  // typing goes to the name
      QTest::keyClicks(edit, name);
      ok->click();
      answered = true;
    });
    ChoosePresetRow(EqualizerScreen::kRowAddPreset);
    EXPECT_TRUE(answered);
  }

  // Drags column from the level it shows to y and lifts the pen there.
  void Drag(int column, int y, bool lift = true) {
    const QPoint from(L().ColumnX(column), L().LevelY(Eq().Levels()[column + 1]));
    Press(from);
    Move(QPoint(from.x(), y));
    if (lift) {
      Release(QPoint(from.x(), y));
    }
  }
};

TEST_F(MainWindowEqualizerTest, OpensFromTheSettingsMenuTheButtonAndThePlayerCommand) {
  const std::vector<std::function<void()>> ways = {
      [this] { OpenFromTheMenu(); },
      [this] { Tap(QPoint((kEqButtonLeft + 20) / 2, (kEqButtonTop + 20) / 2)); },
      [this] { Window().Player().RunCommand(kCommandEqualizer); },
  };
  const std::vector<std::function<void()>> ways_back = {
      [this] { Window().RunCommand(kCommandRightSoftKey); },
      [this] { Window().RunCommand(kCommandOk); },
      [this] { Window().RunCommand(kCommandRightSoftKey); },
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    SCOPED_TRACE(i);
    ways[i]();
    DrainEvents();
    ASSERT_EQ(Window().CurrentScreen(), kScreenEqualizer);
    EXPECT_FALSE(Window().IsPopupOpen());
    EXPECT_EQ(Window().LeftSoftKeyText(), "Presets");
    EXPECT_EQ(Window().RightSoftKeyText(), "OK");
    EXPECT_EQ(Window().windowTitle(), "Equalizer");
    EXPECT_TRUE(Window().OkButtonShown());
    // The screen is drawn on the whole client: paper outside the panel.
    EXPECT_EQ(Window().Frame().pixelColor(1, 319),
              test::StoredColor(ColorFromBgr(test::kWindowColors[0])));
    ways_back[i]();
    EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
    EXPECT_EQ(Window().LeftSoftKeyText(), "Exit");
  }
}

TEST_F(MainWindowEqualizerTest, DragOnOneKilohertzReachesTheEngineAtPenUp) {
  Window().ShowScreen(kScreenEqualizer);
  constexpr int kOneKilohertz = 5;  // column 5, levels [6]
  ASSERT_EQ(EngineLevels()[6], 31);
  Drag(kOneKilohertz, L().panelTop + 1, false);  // from the middle to the top
  EXPECT_EQ(Eq().Levels()[6], 0);
  EXPECT_EQ(Eq().MarkedBand(), kOneKilohertz);
  EXPECT_EQ(EngineLevels()[6], 31);  // not yet
  Release(QPoint(L().ColumnX(kOneKilohertz), L().panelTop + 1));
  EXPECT_EQ(EngineLevels()[6], 0);
  // Every other level is as it was.
  for (int i = 1; i < 12; ++i) {
    if (i != 6) {
      EXPECT_EQ(EngineLevels()[static_cast<size_t>(i)], 31) << i;
    }
  }
  // Below the slider range the level is 63; the knob follows on the frame.
  Drag(kOneKilohertz, L().panelBottom - 1);
  EXPECT_EQ(EngineLevels()[6], 63);
  const QColor knob = Window().Frame().pixelColor(L().ColumnX(kOneKilohertz), L().LevelY(63));
  EXPECT_EQ(knob, test::StoredColor(QColor(100, 120, 150)));
}

TEST_F(MainWindowEqualizerTest, TapsBesideTheColumnsRemoveTheMarkAndChangeNoLevel) {
  Window().ShowScreen(kScreenEqualizer);
  Drag(3, L().SliderTop());
  ASSERT_EQ(Eq().MarkedBand(), 3);
  ASSERT_EQ(EngineLevels()[4], 0);  // 310 Hz
  const EqualizerSettings before = EngineLevels();
  for (int x : {L().panelLeft + 1, L().panelRight - 1}) {
    Drag(3, L().SliderTop());
    Press(QPoint(x, L().LevelY(10)));
    Move(QPoint(x, L().LevelY(50)));
    Release(QPoint(x, L().LevelY(50)));
    EXPECT_EQ(Eq().MarkedBand(), kNoEqualizerColumn) << x;
    EXPECT_EQ(EngineLevels(), before) << x;
  }
}

TEST_F(MainWindowEqualizerTest, CheckBoxSwitchesTheEqualizerWhenThePenLifts) {
  Window().ShowScreen(kScreenEqualizer);
  ASSERT_EQ(EngineLevels()[0], 0);
  const QPoint box(L().panelLeft + 2, L().CheckBoxTop() + 2);
  Press(box);
  EXPECT_EQ(Eq().Levels()[0], 1);
  EXPECT_EQ(EngineLevels()[0], 0);
  Release(box);
  EXPECT_EQ(EngineLevels()[0], 1);
  Tap(box);
  EXPECT_EQ(EngineLevels()[0], 0);
}

TEST_F(MainWindowEqualizerTest, ArrowKeysChooseAColumnAndMoveIt) {
  Window().ShowScreen(kScreenEqualizer);
  struct Step {
    Qt::Key key;
    int marked;
    int level;  // of the marked column, -1 unchecked
  };
  const Step steps[] = {
      {Qt::Key_Right, 0, 31},  // the first key marks the preamplifier
      {Qt::Key_Up, 0, 30},    {Qt::Key_Right, 1, 31}, {Qt::Key_Down, 1, 32},
      {Qt::Key_Down, 1, 33},  {Qt::Key_Left, 0, 30},  {Qt::Key_Left, 0, 30},  // stays
  };
  for (const Step& s : steps) {
    QTest::keyClick(Surface(), s.key);
    EXPECT_EQ(Eq().MarkedBand(), s.marked);
    EXPECT_EQ(EngineLevels()[static_cast<size_t>(s.marked + 1)], s.level);
  }
  // The player's key bindings do not act while the equalizer shows.
  EXPECT_EQ(Window().CurrentScreen(), kScreenEqualizer);
}

TEST_F(MainWindowEqualizerTest, PresetAddedSurvivesARestartAndApplyingItSwitchesTheEqualizerOn) {
  Window().ShowScreen(kScreenEqualizer);
  Drag(0, L().SliderTop());      // preamplifier 0
  Drag(10, L().SliderBottom());  // 16 kHz 63
  AddPreset("Bright");
  ASSERT_EQ(Eq().Presets().size(), 1u);
  EXPECT_EQ(Eq().Presets()[0].name, u"Bright");
  EXPECT_FALSE(fs::exists(program_ / "preset.eql"));  // written when the screen is left
  Window().RunCommand(kCommandRightSoftKey);
  ASSERT_TRUE(fs::exists(program_ / "preset.eql"));

  Restart();
  Window().ShowScreen(kScreenEqualizer);
  EXPECT_EQ(Eq().Levels()[1], 0);  // config.dat kept the levels
  ChoosePresetRow(EqualizerScreen::kRowReset);
  EXPECT_EQ(EngineLevels(), kEqualizerOff);
  ASSERT_EQ(Eq().PresetMenu().Count(), EqualizerScreen::kFixedRowCount + 1);
  ChoosePresetRow(EqualizerScreen::kFixedRowCount);
  const EqualizerSettings applied = EngineLevels();
  EXPECT_EQ(applied[0], 1);
  EXPECT_EQ(applied[1], 0);
  EXPECT_EQ(applied[11], 63);
  EXPECT_EQ(applied[6], 31);
  EXPECT_FALSE(Window().IsPopupOpen());
}

TEST_F(MainWindowEqualizerTest, RemoveModeRemovesTheChosenPresetAndKeepsTheOthersInOrder) {
  Window().ShowScreen(kScreenEqualizer);
  for (const char* name : {"One", "Two", "Three", "Two"}) {  // duplicates are allowed
    AddPreset(name);
  }
  ASSERT_EQ(Eq().Presets().size(), 4u);
  Window().RunCommand(kCommandLeftSoftKey);
  TapPopupRow(EqualizerScreen::kRowRemovePreset);
  ASSERT_TRUE(Window().IsPopupOpen());  // the menu stays, with the mark on
  EXPECT_TRUE(Eq().PresetMenu().rows[EqualizerScreen::kRowRemovePreset].checked);
  const EqualizerSettings before = EngineLevels();
  TapPopupRow(EqualizerScreen::kFixedRowCount + 1);  // the first "Two"
  EXPECT_FALSE(Window().IsPopupOpen());
  ASSERT_EQ(Eq().Presets().size(), 3u);
  EXPECT_EQ(Eq().Presets()[0].name, u"One");
  EXPECT_EQ(Eq().Presets()[1].name, u"Three");
  EXPECT_EQ(Eq().Presets()[2].name, u"Two");
  EXPECT_EQ(EngineLevels(), before);  // removing applies nothing
  // The next opening starts without the mark.
  Window().RunCommand(kCommandLeftSoftKey);
  EXPECT_FALSE(Eq().PresetMenu().rows[EqualizerScreen::kRowRemovePreset].checked);
  Window().RunCommand(kCommandLeftSoftKey);  // cancel
  // An empty name adds nothing.
  AddPreset("");
  EXPECT_EQ(Eq().Presets().size(), 3u);
}

TEST_F(MainWindowEqualizerTest, DamagedPresetFileShowsWhatItCouldReadAndStaysUntilAChange) {
  // Two complete presets and a third cut inside its levels; the count says five.
  std::vector<uint8_t> file = {5, 0};
  for (const char16_t* name : {u"Alt", u"Neu", u"Cut"}) {
    file.push_back(3);
    file.push_back(0);
    for (int i = 0; i < 3; ++i) {
      file.push_back(static_cast<uint8_t>(name[i]));
      file.push_back(0);
    }
    for (int i = 0; i < 11; ++i) {
      file.push_back(20);
    }
  }
  file.resize(file.size() - 4);
  WriteFileBytes(program_ / "preset.eql", file);

  Window().ShowScreen(kScreenEqualizer);
  ASSERT_EQ(Eq().Presets().size(), 2u);
  EXPECT_EQ(Eq().Presets()[1].name, u"Neu");
  Window().ShowScreen(kScreenPlayer);  // nothing changed: the file is left alone
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(ReadFileBytes(FromUtf8((program_ / "preset.eql").string()), onDisk));
  EXPECT_EQ(onDisk, file);

  Window().ShowScreen(kScreenEqualizer);
  AddPreset("Mine");
  Window().ShowScreen(kScreenPlayer);
  Window().ShowScreen(kScreenEqualizer);
  ASSERT_EQ(Eq().Presets().size(), 3u);
  EXPECT_EQ(Eq().Presets()[0].name, u"Alt");
  EXPECT_EQ(Eq().Presets()[2].name, u"Mine");
}

TEST_F(MainWindowEqualizerTest, PresetsAddedAreKeptWhenThePlayerClosesOnTheEqualizer) {
  Window().ShowScreen(kScreenEqualizer);
  AddPreset("Last");
  Restart();
  Window().ShowScreen(kScreenEqualizer);
  ASSERT_EQ(Eq().Presets().size(), 1u);
  EXPECT_EQ(Eq().Presets()[0].name, u"Last");
}

TEST_F(MainWindowEqualizerTest, PanelIsDrawnInShadesOfTheSkinsListColours) {
  struct Case {
    const char* name;
    uint32_t paper;
    uint32_t ink;
  };
  const Case cases[] = {
      {"white paper, black ink", 0x00FFFFFF, 0x00000000},
      {"dark paper, light ink", 0x001F1612, 0x00EEE7E3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window().close();
    player_.reset();
    Start(EqualizerSkin(c.paper, c.ink));
    Window().ShowScreen(kScreenEqualizer);
    const PlainPalette palette{c.paper, c.ink};
    const QImage& frame = Window().Frame();
    // Between two columns, below the grid's first line: the panel's fill.
    const int x = (L().ColumnX(1) + L().ColumnX(2)) / 2;
    const int y = L().SliderTop() + 3;
    EXPECT_EQ(frame.pixelColor(x, y), test::StoredColor(palette.Shade(230)));
    EXPECT_EQ(frame.pixelColor(1, L().height - 1), test::StoredColor(palette.Paper()));
    EXPECT_EQ(frame.pixelColor(L().panelLeft, y), test::StoredColor(palette.Shade(200)));  // border
  }
  // With white paper and black ink the shades are the plain greys.
  EXPECT_EQ(PlainPalette{}.Shade(230), QColor(230, 230, 230));
}

}  // namespace
}  // namespace qv
