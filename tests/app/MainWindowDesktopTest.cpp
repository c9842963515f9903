#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DesktopDevice.h"
#include "app/DesktopSensor.h"
#include "app/DpmsPower.h"
#include "audio/RiffBuilder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the text is in the file before a
// sensor reads it. The added newline means a reader has to accept one after the number.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << "\n";
}

// The offset is added before scaling, and the product in m/s² is divided by standard gravity: (90
// + 10) * 0.0980665 = 9.80665, which is 1000. Results beyond the signed 16-bit range are clamped
// instead of wrapping.
TEST(DesktopSensorTest, RawReadingsScaleToThousandthsOfG) {
  struct Case {
    double raw, offset, scale;
    int milliG;
  };
  for (const Case c :
       {Case{100, 0, 0.0980665, 1000}, Case{-50, 0, 0.0980665, -500}, Case{90, 10, 0.0980665, 1000},
        Case{1e9, 0, 1.0, 32767}, Case{-1e9, 0, 1.0, -32768}}) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(ScaleIioToMilliG(c.raw, c.offset, c.scale), c.milliG);
  }
}

TEST(DesktopSensorTest, FirstDeviceWithAnAccelerometerIsReadWithItsScales) {
  TempFolder root;
  // A device with just a temperature channel comes first, so the search has to look at the
  // channels and not take the first folder.
  WriteText(root.Path("iio:device0/in_temp_raw"), "300");
  const fs::path accel = root.Path("iio:device1");
  WriteText(accel / "in_accel_x_raw", "200");
  WriteText(accel / "in_accel_y_raw", "-100");
  WriteText(accel / "in_accel_z_raw", "1000");
  WriteText(accel / "in_accel_scale", "0.00980665");
  WriteText(accel / "in_accel_z_scale", "0.0980665");  // an axis's own scale wins
  IioAccelerationSensor sensor(root.Path("").string());
  ASSERT_TRUE(sensor.Present());
  EXPECT_EQ(fs::path(sensor.DevicePath()).filename(), "iio:device1");
  GSensorSample sample;
  ASSERT_TRUE(sensor.Read(sample));
  // With the shared scale, 200 * 0.00980665 m/s² is 0.2 g, so 200. z uses its own scale: 1000 *
  // 0.0980665 is 10 g, so 10000, where the shared scale would give 1000.
  EXPECT_EQ(sample.x, 200);
  EXPECT_EQ(sample.y, -100);
  EXPECT_EQ(sample.z, 10000);
}

TEST(DesktopSensorTest, MissingOrBrokenReadingsGiveNoSample) {
  TempFolder root;
  IioAccelerationSensor none(root.Path("nothing-here").string());
  // Nonzero start values show that a failed Read clears the sample and does not leave the old one.
  GSensorSample sample{1, 2, 3};
  EXPECT_FALSE(none.Present());
  EXPECT_FALSE(none.Read(sample));
  EXPECT_EQ(sample.x, 0);

  const fs::path accel = root.Path("iio:device0");
  WriteText(accel / "in_accel_x_raw", "12");
  WriteText(accel / "in_accel_y_raw", "not a number");
  WriteText(accel / "in_accel_z_raw", "7");
  IioAccelerationSensor broken(root.Path("").string());
  // Presence does not depend on the values being readable; the bad y text shows up in Read, which
  // then drops the good x and z too.
  ASSERT_TRUE(broken.Present());
  sample = {1, 2, 3};
  EXPECT_FALSE(broken.Read(sample));
  EXPECT_EQ(sample.x, 0);
  EXPECT_EQ(sample.z, 0);
}

// Each case reads one good sample first and then damages a single file under the same sensor
// object. The second Read must therefore go back to the files, including the scale and an offset
// file that did not exist when the sensor was built.
TEST(DesktopSensorTest, GarbageInAnyAttributeOrAVanishedDeviceGivesNoSample) {
  struct Case {
    const char* what;
    const char* file;
    const char* text;  // null: the file is removed
  };
  const Case cases[] = {
      {"number followed by text", "in_accel_x_raw", "12abc"},
      {"two numbers", "in_accel_y_raw", "12 13"},
      {"empty attribute", "in_accel_z_raw", ""},
      {"not a number", "in_accel_x_raw", "nan"},
      {"infinite", "in_accel_y_raw", "inf"},
      {"broken shared scale", "in_accel_scale", "0.0098x"},
      {"broken axis offset", "in_accel_z_offset", "--1"},
      {"runaway attribute", "in_accel_x_raw",
       "1111111111111111111111111111111111111111111111111111111111111111111"},
      {"axis gone", "in_accel_y_raw", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    const fs::path accel = root.Path("iio:device0");
    WriteText(accel / "in_accel_x_raw", "100");
    WriteText(accel / "in_accel_y_raw", "-100");
    WriteText(accel / "in_accel_z_raw", "50");
    WriteText(accel / "in_accel_scale", "0.0980665");
    IioAccelerationSensor sensor(root.Path("").string());
    ASSERT_TRUE(sensor.Present());
    GSensorSample sample;
    ASSERT_TRUE(sensor.Read(sample));
    EXPECT_EQ(sample.x, 1000);
    if (c.text == nullptr) {
      fs::remove(accel / c.file);
    } else {
      WriteText(accel / c.file, c.text);
    }
    EXPECT_FALSE(sensor.Read(sample));
    EXPECT_EQ(sample.x, 0);
  }
  // The whole device going away while the player runs.
  TempFolder root;
  const fs::path accel = root.Path("iio:device0");
  for (const char* axis : {"x", "y", "z"}) {
    WriteText(accel / (std::string("in_accel_") + axis + "_raw"), "1");
  }
  // The sensor is built while the folder still exists, so it has found a device before that device
  // disappears.
  IioAccelerationSensor sensor(root.Path("").string());
  fs::remove_all(accel);
  GSensorSample sample{4, 5, 6};
  EXPECT_FALSE(sensor.Read(sample));
  EXPECT_EQ(sample.z, 0);
}

class RecordingDisplay : public DesktopDisplay {
 public:
  void ApplyDisplayPower(bool on) override { power.push_back(on); }
  void ApplyOrientation(int code) override { orientations.push_back(code); }
  std::vector<bool> power;
  std::vector<int> orientations;
};

TEST(DesktopDeviceTest, OnlyKnownStatesAndCodesReachTheWindow) {
  NoAccelerationSensor sensor;
  DesktopDevice device(sensor);
  RecordingDisplay display;
  device.SetOrientation(kOrientation90);  // no window yet: only kept
  EXPECT_EQ(device.Orientation(), kOrientation90);
  // Attaching does not replay the kept orientation: the list checked below holds kOrientation180
  // alone.
  device.Attach(&display);
  device.SetDisplayPower(kDisplayPowerOff);
  device.SetDisplayPower(2);  // no such state
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOff);
  // Sets the state back to on without calling the display, which is why its power list ends with
  // the single false.
  device.DisplayLifted();
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOn);
  device.SetOrientation(kOrientation90);  // unchanged: no rotation
  device.SetOrientation(7);
  device.SetOrientation(-1);
  device.SetOrientation(kOrientation180);
  EXPECT_EQ(display.power, std::vector<bool>{false});
  EXPECT_EQ(display.orientations, std::vector<int>{kOrientation180});
  EXPECT_FALSE(device.SensorPresent());
  EXPECT_TRUE(IsLandscapeOrientation(kOrientation270));
  EXPECT_FALSE(IsLandscapeOrientation(kOrientation180));
  // After detaching, a valid and changed orientation must no longer reach the old display, so its
  // list stays at one entry.
  device.Attach(nullptr);
  device.SetOrientation(kOrientationNone);
  EXPECT_EQ(display.orientations.size(), 1u);
}

// A monitor whose power the test controls, as the display server would.
class FakeMonitor : public MonitorPower {
 public:
  bool SetOn(bool wanted) override {
    // Recorded before the accept check, so refused requests are listed too, while the on state
    // changes just for accepted ones.
    requests.push_back(wanted);
    if (!accepts) {
      return false;
    }
    on = wanted;
    return true;
  }
  bool IsOn() override { return on; }
  bool accepts = true;
  bool on = true;
  std::vector<bool> requests;
};

// A display is attached as well, so its empty power list shows that an accepting monitor takes the
// requests in its place.
TEST(DesktopDeviceTest, MonitorPowerSwitchesTheMonitorInsteadOfCoveringTheWindow) {
  NoAccelerationSensor sensor;
  DesktopDevice device(sensor);
  RecordingDisplay display;
  FakeMonitor monitor;
  device.Attach(&display);
  device.UseMonitorPower(&monitor);

  device.SetDisplayPower(kDisplayPowerOff);
  EXPECT_FALSE(monitor.on);
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOff);
  device.SetDisplayPower(kDisplayPowerOn);
  EXPECT_TRUE(monitor.on);
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOn);
  // The parentheses keep the preprocessor from splitting the macro arguments at the comma inside
  // the braces.
  EXPECT_EQ(monitor.requests, (std::vector<bool>{false, true}));
  EXPECT_TRUE(display.power.empty());
}

// The reported power has to come from asking the monitor, because here it changes without any call
// to the device.
TEST(DesktopDeviceTest, MonitorWokenByInputCountsAsOn) {
  NoAccelerationSensor sensor;
  DesktopDevice device(sensor);
  FakeMonitor monitor;
  device.UseMonitorPower(&monitor);
  device.SetDisplayPower(kDisplayPowerOff);
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOff);
  monitor.on = true;  // a key press woke it
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOn);
}

TEST(DesktopDeviceTest, RefusedMonitorRequestFallsBackToTheCover) {
  NoAccelerationSensor sensor;
  DesktopDevice device(sensor);
  RecordingDisplay display;
  FakeMonitor monitor;
  monitor.accepts = false;
  device.Attach(&display);
  device.UseMonitorPower(&monitor);
  device.SetDisplayPower(kDisplayPowerOff);
  EXPECT_EQ(display.power, std::vector<bool>{false});
  // The refusing monitor is still on, so this state has to come from the cover and not from the
  // monitor.
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOff);
  device.DisplayLifted();
  EXPECT_EQ(device.DisplayPower(), kDisplayPowerOn);
}

}  // namespace
}  // namespace qv
