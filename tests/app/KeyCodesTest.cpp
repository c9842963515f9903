/*
 * Checks the path of a key press from Qt to a command. VirtualKeyFromQt turns a Qt key into a
 * numeric code, and KeyMap looks up the binding for a combination of such codes. KeyChordCollector
 * gathers the keys held down until Deliver hands them over as one chord, then takes no more until
 * a release ends it. Some keys bypass the gathering and act at once.
 */
#include "app/KeyCodes.h"

#include <gtest/gtest.h>

#include "app/KeyChords.h"

namespace qv {
namespace {

TEST(KeyCodesTest, QtKeysMapToTheHandheldsVirtualKeyCodes) {
  struct Case {
    int qtKey;
    bool keypad;
    int code;
  };
  // The keypad flag matters: 5 on the keypad gives 101, outside the 48 to 57 of the digit row. An
  // exclamation mark gives 49, the code of the digit 1. Several keys share a code on purpose of
  // the table: volume up equals F6 (117), call equals F3 (114), and play, pause and toggle are all
  // 179. An unknown key gives 0.
  for (const Case c :
       {Case{Qt::Key_A, false, 65}, Case{Qt::Key_Z, false, 90}, Case{Qt::Key_0, false, 48},
        Case{Qt::Key_9, false, 57}, Case{Qt::Key_5, true, 101}, Case{Qt::Key_Left, false, 37},
        Case{Qt::Key_Up, false, 38}, Case{Qt::Key_Right, false, 39}, Case{Qt::Key_Down, false, 40},
        Case{Qt::Key_Return, false, 13}, Case{Qt::Key_Enter, true, 13},
        Case{Qt::Key_Shift, false, 16}, Case{Qt::Key_Control, false, 17},
        Case{Qt::Key_F1, false, 112}, Case{Qt::Key_F3, false, 114}, Case{Qt::Key_F4, false, 115},
        Case{Qt::Key_F6, false, 117}, Case{Qt::Key_F7, false, 118}, Case{Qt::Key_F24, false, 135},
        Case{Qt::Key_Escape, false, 27}, Case{Qt::Key_Space, false, 32},
        Case{Qt::Key_Backspace, false, 8}, Case{Qt::Key_Tab, false, 9},
        Case{Qt::Key_Home, false, 36}, Case{Qt::Key_End, false, 35},
        Case{Qt::Key_PageUp, false, 33}, Case{Qt::Key_PageDown, false, 34},
        Case{Qt::Key_Delete, false, 46}, Case{Qt::Key_Plus, true, 107},
        Case{Qt::Key_Minus, false, 189}, Case{Qt::Key_Exclam, false, 49},
        Case{Qt::Key_unknown, false, 0},
        // A media keyboard's and a phone's own keys.
        Case{Qt::Key_VolumeUp, false, 117}, Case{Qt::Key_VolumeDown, false, 118},
        Case{Qt::Key_MediaPlay, false, 179}, Case{Qt::Key_MediaTogglePlayPause, false, 179},
        Case{Qt::Key_MediaPause, false, 179}, Case{Qt::Key_MediaNext, false, 176},
        Case{Qt::Key_MediaPrevious, false, 177}, Case{Qt::Key_MediaStop, false, 178},
        Case{Qt::Key_VolumeMute, false, 173}, Case{Qt::Key_Call, false, 114},
        Case{Qt::Key_Hangup, false, 115}}) {
    SCOPED_TRACE(c.qtKey);
    EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.keypad), c.code);
  }
}

TEST(KeyCodesTest, DefaultBindingsGiveTheMediaAndVolumeKeysTheirCommands) {
  const std::vector<KeyBinding> bindings = DefaultKeyBindings();
  KeyMap map;
  map.Bindings() = bindings;
  struct Case {
    int qtKey;
    uint16_t command;
  };
  for (const Case c :
       {Case{Qt::Key_MediaPlay, kKeyPlayPause}, Case{Qt::Key_MediaNext, kKeyNext},
        Case{Qt::Key_MediaPrevious, kKeyPrevious}, Case{Qt::Key_VolumeUp, kKeyVolumeUp},
        Case{Qt::Key_VolumeDown, kKeyVolumeDown}}) {
    SCOPED_TRACE(c.qtKey);
    KeyCombination chord;
    chord.Set(VirtualKeyFromQt(c.qtKey, false));
    const KeyBinding* found = map.Find(chord);
    // Ends the test on a missing binding, before the pointer is read below.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->command, c.command);
  }
  // Five different codes were found above, so a count of five shows that the defaults hold nothing
  // else. A new default binding needs a row there as well.
  EXPECT_EQ(bindings.size(), 5u);
}

TEST(KeyChordCollectorTest, KeysBeforeTheHandOverFormOneChordLaterOnesAreIgnored) {
  KeyChordCollector chords;
  EXPECT_EQ(chords.KeyDown(kVkShift), KeyChordCollector::Press::kCollect);
  EXPECT_EQ(chords.KeyDown('A'), KeyChordCollector::Press::kCollect);
  // From here on the chord is fixed: B is refused and does not join the pressed keys.
  const KeyCombination chord = chords.Deliver();
  EXPECT_TRUE(chord.Has(kVkShift));
  EXPECT_TRUE(chord.Has('A'));
  EXPECT_EQ(chords.KeyDown('B'), KeyChordCollector::Press::kIgnored);
  EXPECT_FALSE(chords.Pressed().Has('B'));
  // The first release after the hand-over ends the chord and yields it through Released. The
  // second key's release then reports false, so one chord is not acted on twice, and new keys are
  // collected again.
  EXPECT_TRUE(chords.KeyUp());
  EXPECT_EQ(chords.Released(), chord);
  EXPECT_TRUE(chords.Pressed().Empty());
  EXPECT_FALSE(chords.KeyUp());  // the other keys' releases end nothing
  EXPECT_EQ(chords.KeyDown('B'), KeyChordCollector::Press::kCollect);
}

TEST(KeyChordCollectorTest, TalkAndEndKeysActAtOnceAndBadCodesAreIgnored) {
  KeyChordCollector chords;
  for (int code : {kVkTalk, kVkEndCall}) {
    ASSERT_EQ(chords.KeyDown(code), KeyChordCollector::Press::kImmediate);
    // Built anew in each round, so the second key fails the comparison if the first one is still
    // part of the result.
    KeyCombination only;
    only.Set(code);
    EXPECT_EQ(chords.Immediate(), only);
    EXPECT_TRUE(chords.Pressed().Empty());
  }
  EXPECT_EQ(chords.KeyDown(kVkNone), KeyChordCollector::Press::kIgnored);
  EXPECT_EQ(chords.KeyDown(256), KeyChordCollector::Press::kIgnored);
  EXPECT_EQ(chords.KeyDown(-3), KeyChordCollector::Press::kIgnored);
  EXPECT_TRUE(chords.Pressed().Empty());
}

TEST(KeyChordCollectorTest, ReleaseBeforeTheHandOverDropsTheKeys) {
  KeyChordCollector chords;
  chords.KeyDown('A');
  // Nothing was delivered yet, so this release reports no finished chord and the gathered key is
  // forgotten.
  EXPECT_FALSE(chords.KeyUp());
  EXPECT_TRUE(chords.Pressed().Empty());
  EXPECT_FALSE(chords.Delivered());
}

}  // namespace
}  // namespace qv
