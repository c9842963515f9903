// "G-Sensor settings", its live graph and the sensor polling, through the real main window.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>

#include "app/DesktopSensor.h"
#include "platform/FileBytes.h"
#include "settings/GSensorPage.h"
#include "settings/PageTestSupport.h"
#include "settings/SensorGraph.h"
#include "ui_GSensorPage.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Counts the pixels of a colour in a picture of the control.
int CountPixels(const QImage& image, QColor color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Only exact matches count, so blended pixels at the edge of a line are left out.
      count += image.pixelColor(x, y) == color ? 1 : 0;
    }
  }
  return count;
}

// A ring of 100 places: after 130 samples the next write goes to 130 - 100 = 30, which is also
// where the oldest sample, number 30, lies. Oldest(99) is the newest, so the two samples added
// later are found at 98 and 99, held to 255 and 0.
TEST(SensorGraphTest, KeepsTheLastHundredSamplesOldestFirstHeldToTheirRange) {
  SensorGraph graph;
  for (int i = 0; i < 130; ++i) {
    graph.AddSample(i);
  }
  EXPECT_EQ(graph.WriteIndex(), 30);
  EXPECT_EQ(graph.Oldest(0), 30);
  EXPECT_EQ(graph.Oldest(99), 129);
  graph.AddSample(300);
  graph.AddSample(-4);
  EXPECT_EQ(graph.Oldest(98), 255);
  EXPECT_EQ(graph.Oldest(99), 0);
  graph.SetTriggerLevel(999);
  EXPECT_EQ(graph.TriggerLevel(), 255);
}

TEST(SensorGraphTest, SamplesAboveTheTriggerAreRedOthersBlueAndGreyWhenDisabled) {
  CCtlSensorGraph control;
  control.resize(200, 100);
  // Lies between the two sample values 40 and 220, so each half of the samples falls on its own
  // side of the trigger.
  control.SetTriggerLevel(128);
  for (int i = 0; i < 100; ++i) {
    control.AddSample(i < 50 ? 40 : 220);
  }
  const QImage shown = control.grab().toImage();
  // The counts here are lower bounds for 50 samples a half and a line across 200 pixels, which
  // leaves room for details of the drawing.
  EXPECT_GT(CountPixels(shown, QColor(0, 0, 255)), 40);   // the quiet half
  EXPECT_GT(CountPixels(shown, QColor(255, 0, 0)), 40);   // the shaken half
  EXPECT_GT(CountPixels(shown, QColor(0, 200, 0)), 150);  // the trigger line
  // The trigger at its top: nothing is above it.
  control.SetTriggerLevel(255);
  // 220 is not above 255, so the shaken half must lose its red.
  EXPECT_EQ(CountPixels(control.grab().toImage(), QColor(255, 0, 0)), 0);
  // Put back before the control is disabled, so that some samples would be red again if the
  // disabled state were ignored.
  control.SetTriggerLevel(128);
  control.setEnabled(false);
  const QImage grey = control.grab().toImage();
  EXPECT_EQ(CountPixels(grey, QColor(0, 0, 255)), 0);
  // The bounds match the coloured picture: 80 for both halves together and 150 for the trigger
  // line.
  EXPECT_GT(CountPixels(grey, QColor(100, 100, 100)), 80);
  EXPECT_GT(CountPixels(grey, QColor(130, 130, 130)), 150);
}

class SensorPageTest : public test::PageFixture {
 protected:
  // Returns a pointer because the page can refuse to open, in which case it is nullptr.
  GSensorPage* OpenSensor() {
    Window().OpenPage(PlayerPage::kGSensorSettings);
    return Pages().Sensor();
  }
  // Runs the polling by hand, one reading a tick, so no test waits for the real timer.
  void Poll(int ticks) {
    for (int i = 0; i < ticks; ++i) {
      Window().DispatchTimer(kTimerSensor);
    }
  }
};

TEST_F(SensorPageTest, OpensWithTheSettingsAndGreysTheShakeControlsWhileShakeIsOff) {
  Stored().shakeSensitivity = 70;
  Stored().shakeTriggerPoint = 10000;
  Stored().shakeCommand = 3;
  Stored().autoOrientation = 1;
  GSensorPage* page = OpenSensor();
  ASSERT_NE(page, nullptr);
  Ui::GSensorPage& ui = page->Controls();
  EXPECT_EQ(page->windowTitle(), "G-Sensor settings");
  EXPECT_EQ(ui.sensitivity->value(), 70);
  EXPECT_EQ(ui.sensitivity->minimum(), 5);
  EXPECT_EQ(ui.sensitivity->maximum(), 100);
  EXPECT_EQ(ui.triggerPoint->value(), 10000);
  EXPECT_EQ(ui.triggerPoint->minimum(), 1000);
  EXPECT_EQ(ui.shakeCommand->currentText(), "Toggle display");
  EXPECT_EQ(ui.shakeCommand->itemText(0), "Play/pause");
  EXPECT_TRUE(ui.autoOrientation->isChecked());
  EXPECT_FALSE(ui.shakeEnabled->isChecked());
  // The graph shows levels of 0 to 10000 on a scale of 0 to 255, so a trigger point of 10000 lies
  // at its very top.
  EXPECT_EQ(ui.graph->Graph().TriggerLevel(), 255);
  // Automatic orientation is not in this list: it also uses the sensor but works without shake.
  for (QWidget* control :
       {static_cast<QWidget*>(ui.sensitivity), static_cast<QWidget*>(ui.triggerPoint),
        static_cast<QWidget*>(ui.shakeBeep), static_cast<QWidget*>(ui.shakeCommand),
        static_cast<QWidget*>(ui.commandLabel), static_cast<QWidget*>(ui.graph)}) {
    EXPECT_FALSE(control->isEnabled());
  }
  ui.shakeEnabled->Box().click();
  EXPECT_TRUE(ui.graph->isEnabled());
  EXPECT_TRUE(ui.shakeCommand->isEnabled());
}

TEST_F(SensorPageTest, ChangesActAtOnceCancelPutsTheSixValuesBackAndOkKeepsThem) {
  // Taken once for both rounds. Cancel has to run first, because it restores the state from which
  // the clicks of the OK round switch things on; after an OK the same clicks would switch them
  // off.
  const Settings before = Stored();
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    GSensorPage* page = OpenSensor();
    ASSERT_NE(page, nullptr);
    Ui::GSensorPage& ui = page->Controls();
    ui.shakeEnabled->Box().click();
    EXPECT_EQ(Stored().shakeEnabled, 1);
    // Polling starts with the click itself, not with OK.
    EXPECT_EQ(Window().Timers().Period(kTimerSensor), kSensorPeriodMs);
    ui.autoOrientation->Box().click();
    ui.shakeBeep->Box().click();
    ui.shakeCommand->setCurrentIndex(4);
    ui.sensitivity->setValue(90);
    ui.triggerPoint->setValue(2000);
    EXPECT_EQ(Stored().shakeSensitivity, 90);
    EXPECT_EQ(Stored().shakeTriggerPoint, 2000);
    // 2000 x 255 / 10000 = 51.
    EXPECT_EQ(ui.graph->Graph().TriggerLevel(), 51);
    EXPECT_EQ(Stored().shakeCommand, 4);
    (ok ? page->RightSoftKey() : page->LeftSoftKey()).click();
    if (!ok) {
      EXPECT_EQ(Stored(), before);
      // Cancel puts both users of the sensor back to off, so the polling it had started must end
      // as well.
      EXPECT_FALSE(Window().Timers().IsActive(kTimerSensor));
    }
  }
  Settings expected = before;
  expected.shakeEnabled = 1;
  expected.autoOrientation = 1;
  expected.shakeBeep = 1;
  expected.shakeCommand = 4;
  expected.shakeSensitivity = 90;
  expected.shakeTriggerPoint = 2000;
  EXPECT_EQ(Stored(), expected);
  EXPECT_TRUE(Window().Timers().IsActive(kTimerSensor));
}

TEST_F(SensorPageTest, TurningBothOffStopsThePollingAndClosingTurnsTheScreenBack) {
  Stored().autoOrientation = 1;
  // As if the sensor had turned the screen earlier. Only automatic orientation is on, so the click
  // below leaves nothing that needs the sensor.
  player_->Device().SetOrientation(2);
  GSensorPage* page = OpenSensor();
  page->Controls().autoOrientation->Box().click();
  EXPECT_FALSE(Window().Timers().IsActive(kTimerSensor));
  page->ChooseOk();
  // The device and the window's own target are checked separately, since both have to go back to
  // the orientation from the start.
  EXPECT_EQ(player_->Device().Orientation(), App().InitialOrientation());
  EXPECT_EQ(Window().TargetOrientation(), App().InitialOrientation());
}

TEST_F(SensorPageTest, WhileOpenAShakeMovesOnlyTheGraph) {
  Stored().shakeEnabled = 1;
  Stored().shakeCommand = 2;
  GSensorPage* page = OpenSensor();
  sensor_->sample = GSensorSample{3000, 0, 900};
  Poll(5);
  EXPECT_EQ(List().currentIndex, 0);  // no next song
  const SensorGraph& graph = page->Controls().graph->Graph();
  EXPECT_EQ(graph.WriteIndex(), 5);
  // Five ticks fill the places 95 to 99, so this compares the last sample with the first: the
  // level builds up while the shaking goes on.
  EXPECT_GT(graph.Oldest(99), graph.Oldest(95));
  EXPECT_GT(graph.Oldest(99), 0);
  page->ChooseOk();
  // Closing empties the level. Otherwise the shaking seen on the page could set off the command
  // just after it closed.
  EXPECT_EQ(Window().Shake().Level(), 0u);
  Poll(2);
  EXPECT_EQ(List().currentIndex, 1);  // closed: the shake acts again
}

TEST_F(SensorPageTest, WithoutASensorThePageRefusesToOpen) {
  sensor_->present = false;
  EXPECT_EQ(OpenSensor(), nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, u"Could not find G-Sensor device.");
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(messages_[0].icon, MessageIcon::Error);
  EXPECT_FALSE(Pages().AnyOpen());
}

// The player built on an IIO tree in a temporary folder.
class IioSensorPageTest : public test::PageFixture {
 protected:
  // The device files and the factory come before the base SetUp, so that a player built there
  // finds a working sensor.
  void SetUp() override {
    device_ = folder_.Path("iio") / "iio:device0";
    // 100 x 0.0980665 = 9.80665 m/s², the standard gravity.
    Write("in_accel_scale", "0.0980665");  // raw 100 = 1 g = 1000 thousandths
    Set(0, 0, 100);
    makeSensor_ = [this] {
      return std::make_unique<IioAccelerationSensor>(folder_.Path("iio").string());
    };
    PageFixture::SetUp();
  }

  void Write(const std::string& name, const std::string& text) {
    fs::create_directories(device_);
    // The stream is a temporary, so the file is written out and closed at the end of the
    // statement, before the next tick reads it.
    std::ofstream(device_ / name) << text << "\n";
  }
  void Set(int x, int y, int z) {
    Write("in_accel_x_raw", std::to_string(x));
    Write("in_accel_y_raw", std::to_string(y));
    Write("in_accel_z_raw", std::to_string(z));
  }

  fs::path device_;
};

TEST_F(IioSensorPageTest, ThePageShowsTheSamplesOfTheDeviceAsTheyArrive) {
  Stored().shakeEnabled = 1;
  Window().OpenPage(PlayerPage::kGSensorSettings);
  GSensorPage* page = Pages().Sensor();
  ASSERT_NE(page, nullptr);
  CCtlSensorGraph& graph = *page->Controls().graph;
  const QImage quiet = graph.grab().toImage();
  Set(400, 30, 100);  // 4 g sideways
  for (int i = 0; i < 3; ++i) {
    Window().DispatchTimer(kTimerSensor);
  }
  EXPECT_EQ(graph.Graph().WriteIndex(), 3);
  // (4000 - 1000) x 50 / 20 = 7500 a tick, decayed by a fifth and held to 10000.
  EXPECT_EQ(graph.Graph().Oldest(97), 7500 * 4 / 5 * 255 / 10000);
  // The second tick gives (6000 + 7500) x 4 / 5 = 10800, held to 10000; the third stays there,
  // which is 255.
  EXPECT_EQ(graph.Graph().Oldest(99), 255);
  const QImage shaken = graph.grab().toImage();
  EXPECT_NE(shaken, quiet);
  EXPECT_GT(CountPixels(shaken, QColor(255, 0, 0)), 0);  // above the trigger level

  // The device returns garbage, then vanishes, while the page is open.
  Write("in_accel_x_raw", "garbage");
  Window().DispatchTimer(kTimerSensor);
  fs::remove_all(device_);
  // From 10000, losing a fifth a tick, the level falls below 40 after about 25 ticks, and from
  // there the graph value rounds down to 0. Forty ticks leave room.
  for (int i = 0; i < 40; ++i) {
    Window().DispatchTimer(kTimerSensor);
  }
  EXPECT_EQ(graph.Graph().Oldest(99), 0);  // the level decayed without readings
  EXPECT_TRUE(page->IsOpen());
  page->ChooseOk();
  EXPECT_TRUE(Window().Ready());
}

TEST_F(IioSensorPageTest, TheBuildPutsAShortBeepOfItsOwnNextToTheProgram) {
  const fs::path beep = fs::path(QUORVANE_RES_DIR) / "beep.wav";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(FromUtf8(beep.string()), bytes, 1 << 20));
  // Also guards the fixed positions read below; 44 bytes is the usual header of a plain WAVE file,
  // so there must be sound data after it.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
  // The header stores its numbers with the low byte first, so the bytes 1 and 0 give 1.
  const uint16_t format = static_cast<uint16_t>(bytes[20] | bytes[21] << 8);
  const uint16_t channels = static_cast<uint16_t>(bytes[22] | bytes[23] << 8);
  EXPECT_EQ(format, 1);  // PCM
  EXPECT_EQ(channels, 1);
  EXPECT_LT(bytes.size(), 64000u);  // well under a second
}

}  // namespace
}  // namespace qv
