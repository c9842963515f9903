/*
 * Feeds acceleration readings to a ShakeMonitor one tick at a time and checks the shake level, the
 * trigger, the graph value and the wanted orientation. The level lives in the monitor and carries
 * over from tick to tick, so each test or case starts with a new one. A reading adds its excess
 * over 1000, times the sensitivity, divided by 20. With the page closed, a sum above the trigger
 * point triggers and empties the level; otherwise 80 % of it stays, at most 10000. The orientation
 * is judged from the same reading but does not depend on the level.
 */
#include "settings/ShakeMonitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qv {
namespace {

// The lowest value, -32768, has no positive counterpart in 16 bits, so the monitor has to take
// magnitudes in a wider type. The extreme cases below depend on that.
constexpr int16_t kMin16 = std::numeric_limits<int16_t>::min();
constexpr int16_t kMax16 = std::numeric_limits<int16_t>::max();

// At sensitivity 50 each unit of excess counts 2.5. Auto orientation stays at its default, which
// the tests expect to be off.
ShakeSettings ShakeOnly() {
  ShakeSettings settings;
  settings.shakeEnabled = true;
  settings.shakeSensitivity = 50;
  settings.shakeTriggerPoint = 5000;
  return settings;
}

// Leaves the shake fields at their defaults; the orientation tests expect no trigger with them.
ShakeSettings OrientationOnly() {
  ShakeSettings settings;
  settings.autoOrientation = true;
  return settings;
}

// One tick with the page closed, the window active and the display on.
ShakePollResult Tick(ShakeMonitor& monitor, const GSensorSample& sample,
                     const ShakeSettings& settings, int target = 0) {
  return monitor.Poll(&sample, settings, false, true, true, target);
}

// The same with the page open, where the level is kept for the graph and does not trigger. Some
// tests use it simply to build up a level.
ShakePollResult PageTick(ShakeMonitor& monitor, const GSensorSample& sample,
                         const ShakeSettings& settings) {
  return monitor.Poll(&sample, settings, true, true, true, 0);
}

TEST(ShakeMonitorTest, TwoStrongReadingsTriggerOnTheSecondTick) {
  ShakeMonitor monitor;
  const ShakeSettings settings = ShakeOnly();

  // (3000 - 1000) x 50 / 20 = 5000: not above the trigger point 5000, then 80 % stays.
  const ShakePollResult first = Tick(monitor, {3000, 0, 0}, settings);
  EXPECT_FALSE(first.triggered);
  EXPECT_EQ(monitor.Level(), 4000u);

  // 4000 + 5000 = 9000 passes the trigger point and empties the level.
  const ShakePollResult second = Tick(monitor, {0, -3000, 0}, settings);
  EXPECT_TRUE(second.triggered);
  EXPECT_EQ(monitor.Level(), 0u);
  EXPECT_FALSE(second.graphSample);
  EXPECT_FALSE(second.orientationWanted);
}

TEST(ShakeMonitorTest, OnlyTheExcessOverTheThresholdOnXOrYCounts) {
  struct Case {
    GSensorSample sample;
    uint32_t levelAfter;
  };
  ShakeSettings settings = ShakeOnly();
  settings.shakeSensitivity = 100;  // the excess x 5
  const Case cases[] = {
      {{1000, -1000, 0}, 0},  // at the threshold: nothing
      {{1001, 0, 0}, 4},      // 5, then 80 %
      {{0, -1001, 0}, 4},
      {{200, 1400, 0}, 1600},  // the larger of |x| and |y| gives 2000, then 80 %
      {{0, 0, kMin16}, 0},     // z never shakes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sample.x) + "," + std::to_string(c.sample.y));
    // A new monitor for each case, because a level left over from the one before would be added to
    // the next.
    ShakeMonitor monitor;
    EXPECT_FALSE(Tick(monitor, c.sample, settings).triggered);
    EXPECT_EQ(monitor.Level(), c.levelAfter);
  }
}

TEST(ShakeMonitorTest, DisabledShakeNeverAccumulatesOrTriggers) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  settings.shakeEnabled = false;
  // If it were counted, one such reading would add (32767 - 1000) x 50 / 20 = 79417, so a level of
  // 0 shows that it is ignored altogether.
  const GSensorSample strong{kMax16, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const ShakePollResult result = monitor.Poll(&strong, settings, true, true, true, 0);
    EXPECT_FALSE(result.triggered);
    EXPECT_FALSE(result.graphSample);  // the graph only runs with the shake command on
  }
  EXPECT_EQ(monitor.Level(), 0u);
}

TEST(ShakeMonitorTest, OpenPageShowsTheLevelInsteadOfTriggering) {
  ShakeMonitor monitor;
  const ShakeSettings settings = ShakeOnly();
  // Level after each tick: 4000, 7200, 9760, then 11808 capped at 10000.
  const uint32_t levels[] = {4000, 7200, 9760, 10000, 10000};
  for (uint32_t level : levels) {
    SCOPED_TRACE(level);
    const ShakePollResult result = PageTick(monitor, {3000, 0, 0}, settings);
    EXPECT_FALSE(result.triggered);
    EXPECT_EQ(monitor.Level(), level);
    ASSERT_TRUE(result.graphSample);
    // The graph gets the level after the decay, scaled from 0..10000 to 0..255 and rounded down:
    // 4000 gives 102 and 10000 gives 255.
    EXPECT_EQ(result.graphValue, static_cast<int>(level * 255 / 10000));
  }
}

TEST(ShakeMonitorTest, GraphNeedsShakeOnPageOpenAndDisplayOn) {
  struct Case {
    bool shakeEnabled;
    bool pageShown;
    bool displayOn;
    bool graph;
  };
  const Case cases[] = {
      {true, true, true, true},   {false, true, true, false},  {true, false, true, false},
      {true, true, false, false}, {true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.shakeEnabled) + std::to_string(c.pageShown) +
                 std::to_string(c.displayOn));
    ShakeMonitor monitor;
    ShakeSettings settings = ShakeOnly();
    settings.shakeEnabled = c.shakeEnabled;
    const GSensorSample sample{2000, 0, 0};  // 2500, not enough to trigger
    const ShakePollResult result =
        monitor.Poll(&sample, settings, c.pageShown, true, c.displayOn, 0);
    EXPECT_EQ(result.graphSample, c.graph);
    // 80 % of 2500 leaves 2000, which is 51 on the graph. Where no graph sample is due, the value
    // stays 0.
    EXPECT_EQ(result.graphValue, c.graph ? 2000 * 255 / 10000 : 0);
  }
}

TEST(ShakeMonitorTest, WithoutASampleTheLevelOnlyDecays) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  settings.autoOrientation = true;
  settings.shakeTriggerPoint = 1;  // any accumulation would trigger
  // The page has to be open here. With it closed, this reading would pass the trigger point of 1
  // at once and empty the level.
  PageTick(monitor, {3000, 0, 0}, settings);
  ASSERT_EQ(monitor.Level(), 4000u);

  const uint32_t levels[] = {3200, 2560, 2048};
  for (uint32_t level : levels) {
    // The level is far above the trigger point, yet nothing triggers without a reading. The target
    // comes back unchanged, although auto orientation is on.
    const ShakePollResult result = monitor.Poll(nullptr, settings, false, true, true, 3);
    EXPECT_FALSE(result.triggered);
    EXPECT_FALSE(result.orientationWanted);
    EXPECT_EQ(result.targetOrientation, 3);
    EXPECT_EQ(monitor.Level(), level);
  }
  // The page still receives the decaying level.
  const ShakePollResult onPage = monitor.Poll(nullptr, settings, true, true, true, 3);
  EXPECT_TRUE(onPage.graphSample);
  // 2048 decays to 1638, and 1638 x 255 / 10000 gives 41.
  EXPECT_EQ(onPage.graphValue, 1638 * 255 / 10000);
}

TEST(ShakeMonitorTest, DecayTruncatesTowardZero) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  settings.shakeSensitivity = 20;  // the excess itself
  PageTick(monitor, {1009, 0, 0}, settings);
  EXPECT_EQ(monitor.Level(), 7u);  // 9 x 0.8 = 7.2
  monitor.Poll(nullptr, settings, false, true, true, 0);
  EXPECT_EQ(monitor.Level(), 5u);  // 5.6
  monitor.ResetLevel();
  EXPECT_EQ(monitor.Level(), 0u);
}

// One reading with the orientation in force. Where wanted is false, newTarget repeats target,
// since the result then hands the target back as it was.
struct OrientationCase {
  const char* what;
  GSensorSample sample;
  bool active;
  bool pageShown;
  int target;
  bool wanted;
  int newTarget;
};

// The larger of |x| and |y| decides, and a tie goes to x. Positive y gives 0, negative y 3,
// negative x 1 and positive x 2. A change is wanted only if |z| is below 400, the window is
// active, the page is closed and the result differs from the target.
TEST(ShakeMonitorTest, OrientationFollowsTheDeviceWhileActiveAndFlatEnough) {
  // In the "x extreme" case 32768 must beat 32767. If the magnitude of the lowest value stayed
  // negative, y would win and the result would be 0 instead of 1.
  const OrientationCase cases[] = {
      {"held upright", {100, 900, 0}, true, false, 3, true, 0},
      {"upside down", {100, -900, 0}, true, false, 0, true, 3},
      {"turned left", {-900, 100, 0}, true, false, 0, true, 1},
      {"turned right", {900, -100, 0}, true, false, 0, true, 2},
      {"equal x and y counts as x", {500, 500, 0}, true, false, 0, true, 2},
      {"equal negative x", {-500, -500, 0}, true, false, 0, true, 1},
      {"z just below the limit", {900, 0, -399}, true, false, 0, true, 2},
      {"same as the target", {900, 0, 0}, true, false, 2, false, 2},
      {"lying flat", {900, 0, 400}, true, false, 0, false, 0},
      {"lying flat face down", {900, 0, -400}, true, false, 0, false, 0},
      {"window inactive", {900, 0, 0}, false, false, 0, false, 0},
      {"page shown", {900, 0, 0}, true, true, 0, false, 0},
      {"x extreme", {kMin16, kMax16, 0}, true, false, 0, true, 1},
      {"y extreme", {kMax16, kMin16, 0}, true, false, 0, true, 3},
      {"z extreme", {900, 0, kMin16}, true, false, 0, false, 0},
  };
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShakeMonitor monitor;
    const ShakePollResult result =
        monitor.Poll(&c.sample, OrientationOnly(), c.pageShown, c.active, true, c.target);
    EXPECT_EQ(result.orientationWanted, c.wanted);
    EXPECT_EQ(result.targetOrientation, c.newTarget);
    EXPECT_FALSE(result.triggered);
  }
}

TEST(ShakeMonitorTest, OrientationIsLeftAloneWhenAutoOrientationIsOff) {
  ShakeMonitor monitor;
  // With auto orientation on, this reading would ask for orientation 1. Its x also stays below the
  // shake threshold of 1000.
  const ShakePollResult result = Tick(monitor, {-900, 0, 0}, ShakeOnly(), 0);
  EXPECT_FALSE(result.orientationWanted);
  EXPECT_EQ(result.targetOrientation, 0);
}

TEST(ShakeMonitorTest, ShakeAndTurnInOneTick) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  settings.autoOrientation = true;
  settings.shakeSensitivity = 100;
  const ShakePollResult result = Tick(monitor, {kMin16, 0, 0}, settings, 0);
  EXPECT_TRUE(result.triggered);  // 31768 x 5 from -32768 without overflow
  EXPECT_TRUE(result.orientationWanted);
  // Triggering must not end the tick early: the turn is still judged from the same reading.
  EXPECT_EQ(result.targetOrientation, 1);
  EXPECT_EQ(monitor.Level(), 0u);
}

TEST(ShakeMonitorTest, ExtremeReadingsAreCappedOnThePage) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  settings.shakeSensitivity = 100;
  const ShakePollResult result = PageTick(monitor, {kMin16, kMin16, kMin16}, settings);
  EXPECT_EQ(monitor.Level(), 10000u);  // 158840 x 0.8, capped
  EXPECT_EQ(result.graphValue, 255);
}

TEST(ShakeMonitorTest, OutOfRangeSensitivityDoesNotWrapTheLevel) {
  ShakeMonitor monitor;
  ShakeSettings settings = ShakeOnly();
  // The excess 31767 times this sensitivity does not fit in 32 bits. Wrapped and divided by 20, it
  // would come to about 214 million and miss the trigger point.
  settings.shakeSensitivity = std::numeric_limits<uint32_t>::max();
  // One below the largest value, because the level must be above the trigger point: a sum held at
  // the 32-bit maximum still passes.
  settings.shakeTriggerPoint = std::numeric_limits<uint32_t>::max() - 1;
  EXPECT_TRUE(Tick(monitor, {kMax16, 0, 0}, settings).triggered);
}

}  // namespace
}  // namespace qv
