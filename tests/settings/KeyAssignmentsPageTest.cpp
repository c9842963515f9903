// "Key assignments" and "Map key" with the key-capture control, through the real main window.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/KeyCodes.h"
#include "platform/FileBytes.h"
#include "settings/KeyAssignmentsPage.h"
#include "settings/KeyMapperControl.h"
#include "settings/MapKeyDialog.h"
#include "settings/PageTestSupport.h"
#include "ui_KeyAssignmentsPage.h"
#include "ui_MapKeyDialog.h"

namespace qv {
namespace {

// Drives the page as a user would, then reads the outcome back from the player's own key map. Each
// test starts with two bindings. Tests name them by position, so the order given in SetUp is part
// of the contract.
class KeyPageTest : public test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    // Row 0 is the D-pad's up, sent as codes 38 and 132 together, and row 1 is Shift+N. Swapping
    // or adding entries here breaks the row numbers and sizes that the tests expect.
    Map().Bindings() = {KeyBinding{KeyCombination::Of({38, 132}), kKeyPlayPause},
                        KeyBinding{KeyCombination::Of({kVkShift, 'N'}), kKeyNext}};
  }

  KeyMap& Map() { return player_->Keys(); }

  KeyAssignmentsPage& OpenKeys() { return Open(PlayerPage::kKeyAssignments, &SettingsPages::Keys); }

  // Looks the list up afresh through the page, which must have been opened with OpenKeys first.
  QListWidget& Rows() { return *Pages().Keys()->Controls().bindings; }
  QStringList RowTexts() {
    QStringList texts;
    for (int row = 0; row < Rows().count(); ++row) {
      texts << Rows().item(row)->text();
    }
    return texts;
  }
  // Dereferences the page's dialog pointer, which is null until a click on add or edit has made a
  // dialog. Call it only after such a click.
  MapKeyDialog& MapKey() { return *Pages().Keys()->MapKey(); }
  CCtlKeymapper& Keymapper() { return *MapKey().Controls().keymapper; }

  // Presses the keys on the capture control within the chord period, then releases them.
  void PressOnKeymapper(std::initializer_list<Qt::Key> keys) {
    // All keys go down before the timer runs and before any is released, so they count as one
    // chord rather than as separate presses.
    for (Qt::Key key : keys) {
      QTest::keyPress(&Keymapper(), key);
    }
    Window().DispatchTimer(kTimerChord);  // the chord period ran out
    for (Qt::Key key : keys) {
      QTest::keyRelease(&Keymapper(), key);
    }
  }

  void TapKeymapper() { QTest::mouseClick(&Keymapper(), Qt::LeftButton); }

  void PressOnPlayer(std::initializer_list<Qt::Key> keys) {
    for (Qt::Key key : keys) {
      // The same sequence as on the capture control, but sent to the player's surface, where a
      // chord is looked up among the bindings and runs its command.
      QTest::keyPress(Surface(), key);
    }
    Window().DispatchTimer(kTimerChord);
    for (Qt::Key key : keys) {
      QTest::keyRelease(Surface(), key);
    }
  }
};

TEST_F(KeyPageTest, ListsTheBindingsWithTheirKeysAndCommands) {
  KeyAssignmentsPage& page = OpenKeys();
  EXPECT_EQ(page.windowTitle(), "Key assignments");
  // A combination with a name shows that name. Any other shows its codes in ascending order, so
  // Shift (16) and N (78) become "(16,78)".
  EXPECT_EQ(RowTexts(), QStringList({QString::fromUtf8("(D-Pad Up) \u2014 (Play/pause)"),
                                     QString::fromUtf8("(16,78) \u2014 (Next/Forward)")}));
  // Opening the page selects no row, and both buttons need a selection to act on.
  EXPECT_FALSE(page.Controls().remove->isEnabled());
  EXPECT_FALSE(page.Controls().edit->isEnabled());
  Rows().setCurrentRow(1);
  EXPECT_TRUE(page.Controls().remove->isEnabled());
  EXPECT_TRUE(page.Controls().edit->isEnabled());
}

TEST_F(KeyPageTest, ACapturedTwoKeyChordBecomesABindingThatRunsItsCommand) {
  KeyAssignmentsPage& page = OpenKeys();
  page.Controls().add->click();
  ASSERT_NE(page.MapKey(), nullptr);
  ASSERT_TRUE(MapKey().isVisible());
  EXPECT_EQ(MapKey().windowTitle(), "Map key");
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(No key assigned)");
  // The caption has no dots before the first capture. It reads "Select key..." once a capture has
  // ended, whether by keys or by cancelling.
  EXPECT_EQ(Keymapper().text(), "Select key");
  EXPECT_FALSE(MapKey().Controls().ok->isEnabled());
  // One entry for each key command, 0 to 12, in command order. That is why a command constant can
  // serve directly as the list index below.
  EXPECT_EQ(MapKey().Controls().command->count(), 13);

  TapKeymapper();
  // The capture is held by the player's key map, not just by the control, so the chord that the
  // main window's timer completes can be handed to it.
  EXPECT_TRUE(Map().Capturing());
  EXPECT_EQ(Keymapper().text(), "Cancel");
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(Press hardware key...)");
  EXPECT_FALSE(MapKey().Controls().command->isEnabled());
  EXPECT_FALSE(MapKey().Controls().commandLabel->isEnabled());

  PressOnKeymapper({Qt::Key_Control, Qt::Key_B});
  EXPECT_FALSE(Map().Capturing());
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(17,66)");
  EXPECT_EQ(Keymapper().text(), "Select key...");
  EXPECT_TRUE(MapKey().Controls().ok->isEnabled());
  EXPECT_TRUE(MapKey().Controls().command->isEnabled());
  MapKey().Controls().command->setCurrentIndex(kKeyShuffle);
  MapKey().Controls().ok->click();

  EXPECT_FALSE(MapKey().isVisible());
  // Control+B matched neither existing binding, so it was appended at index 2. The assertion also
  // guards the indexing that follows.
  ASSERT_EQ(Map().Bindings().size(), 3u);
  EXPECT_EQ(Map().Bindings()[2].keys, KeyCombination::Of({kVkControl, 'B'}));
  EXPECT_EQ(Map().Bindings()[2].command, kKeyShuffle);
  EXPECT_EQ(Rows().item(2)->text(), QString::fromUtf8("(17,66) \u2014 (Toggle shuffle)"));
  EXPECT_EQ(Rows().currentRow(), 2);
  EXPECT_TRUE(page.Controls().remove->isEnabled());

  page.RightSoftKey().click();
  // Shuffle has to be off beforehand, or the value 1 after the chord would prove nothing.
  ASSERT_EQ(Stored().shuffle, 0);
  PressOnPlayer({Qt::Key_Control, Qt::Key_B});
  EXPECT_EQ(Stored().shuffle, 1);
}

TEST_F(KeyPageTest, KeysDuringACaptureNeitherRunCommandsNorReachThePlayer) {
  KeyAssignmentsPage& page = OpenKeys();
  page.Controls().add->click();
  TapKeymapper();
  PressOnKeymapper({Qt::Key_Shift, Qt::Key_N});  // bound to next song
  // Shift+N would have run the next-song command. The index staying at 0 shows that the capture
  // took the chord first.
  EXPECT_EQ(List().currentIndex, 0);
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(16,78)");
  // Keys on the control without a capture go nowhere either.
  PressOnKeymapper({Qt::Key_Shift, Qt::Key_N});
  EXPECT_EQ(List().currentIndex, 0);
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(16,78)");
}

TEST_F(KeyPageTest, TappingTheControlAgainCancelsTheCapture) {
  OpenKeys().Controls().add->click();
  TapKeymapper();
  TapKeymapper();
  EXPECT_FALSE(Map().Capturing());
  EXPECT_EQ(Keymapper().text(), "Select key...");
  // The dialog was opened to add, so there are no earlier keys to fall back to and OK stays
  // disabled.
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(No key assigned)");
  EXPECT_FALSE(MapKey().Controls().ok->isEnabled());
  EXPECT_TRUE(MapKey().Controls().command->isEnabled());
  MapKey().reject();
  EXPECT_FALSE(Map().Capturing());
  EXPECT_EQ(Map().Bindings().size(), 2u);
}

TEST_F(KeyPageTest, EditingIntoAnotherBindingsKeysIsRefusedWithAMessage) {
  KeyAssignmentsPage& page = OpenKeys();
  Rows().setCurrentRow(1);
  page.Controls().edit->click();
  EXPECT_EQ(MapKey().Controls().keyLabel->text(), "(16,78)");
  EXPECT_EQ(MapKey().Controls().command->currentIndex(), kKeyNext);
  EXPECT_TRUE(MapKey().Controls().ok->isEnabled());
  TapKeymapper();
  PressOnKeymapper({Qt::Key_Up, Qt::Key_F21});  // the D-pad's up: 38 and 132
  // Binding 0 already holds these keys. An edit must not leave two bindings with the same keys, so
  // OK produces a message instead of a change.
  MapKey().Controls().ok->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            u"The key (D-Pad Up) has already been mapped for command (Play/pause).");
  EXPECT_EQ(messages_[0].caption, u"Error");
  // The refused edit changes neither the stored binding nor its row.
  EXPECT_EQ(Map().Bindings()[1].keys, KeyCombination::Of({kVkShift, 'N'}));
  EXPECT_EQ(RowTexts()[1], QString::fromUtf8("(16,78) \u2014 (Next/Forward)"));
}

TEST_F(KeyPageTest, EditingChangesKeysAndCommandInPlace) {
  KeyAssignmentsPage& page = OpenKeys();
  Rows().setCurrentRow(0);
  page.Controls().edit->click();
  TapKeymapper();
  // F6 arrives as the volume-up key. The row therefore reads "Volume up" twice, once as the key's
  // name and once as the command's.
  PressOnKeymapper({Qt::Key_F6});
  MapKey().Controls().command->setCurrentIndex(kKeyVolumeUp);
  MapKey().ChooseOk();
  EXPECT_EQ(Map().Bindings()[0].keys, KeyCombination::Of({kVkVolumeUp}));
  EXPECT_EQ(Map().Bindings()[0].command, kKeyVolumeUp);
  EXPECT_EQ(RowTexts()[0], QString::fromUtf8("(Volume up) \u2014 (Volume up)"));
  EXPECT_EQ(Rows().currentRow(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(KeyPageTest, AddingKeysThatAreBoundChangesThatBindingsCommand) {
  KeyAssignmentsPage& page = OpenKeys();
  page.Controls().add->click();
  TapKeymapper();
  PressOnKeymapper({Qt::Key_Shift, Qt::Key_N});
  MapKey().Controls().command->setCurrentIndex(kKeyExit);
  MapKey().ChooseOk();
  // Unlike an edit, adding keys that are already bound is no error. Binding 1 gets the new command
  // and the size stays 2.
  ASSERT_EQ(Map().Bindings().size(), 2u);
  EXPECT_EQ(Map().Bindings()[1].command, kKeyExit);
  EXPECT_EQ(Rows().count(), 2);
  EXPECT_EQ(RowTexts()[1], QString::fromUtf8("(16,78) \u2014 (Exit)"));
  EXPECT_EQ(Rows().currentRow(), 1);
}

TEST_F(KeyPageTest, RemovingMovesTheSelectionAndTheLastRemovalDisablesTheButtons) {
  KeyAssignmentsPage& page = OpenKeys();
  Rows().setCurrentRow(0);
  page.Controls().remove->click();
  EXPECT_EQ(Map().Bindings().size(), 1u);
  EXPECT_EQ(Map().Bindings()[0].command, kKeyNext);
  // The remaining row moves up to index 0 and is selected, so the second click on remove works
  // without choosing a row again.
  EXPECT_EQ(Rows().currentRow(), 0);
  EXPECT_TRUE(page.Controls().remove->isEnabled());
  page.Controls().remove->click();
  EXPECT_TRUE(Map().Bindings().empty());
  EXPECT_EQ(Rows().count(), 0);
  EXPECT_FALSE(page.Controls().remove->isEnabled());
  EXPECT_FALSE(page.Controls().edit->isEnabled());
  // Called directly because the disabled buttons would swallow a click. Both methods have to cope
  // with an empty selection themselves.
  page.RemoveSelected();  // nothing selected: nothing happens
  page.EditSelected();
  EXPECT_EQ(page.MapKey(), nullptr);
}

TEST_F(KeyPageTest, MapKeyEndsCancelledWhenThePageUnderItBecomesActive) {
  KeyAssignmentsPage& page = OpenKeys();
  page.Controls().add->click();
  TapKeymapper();
  // Gives the dialog a complete key, so that the unchanged count of 2 below shows the captured key
  // being dropped.
  PressOnKeymapper({Qt::Key_Q});
  // The dialog is made active first so that the next line is a real change of activation from the
  // dialog to the page.
  QApplication::setActiveWindow(&MapKey());
  QApplication::setActiveWindow(&page);
  EXPECT_FALSE(MapKey().IsOpen());
  EXPECT_EQ(Map().Bindings().size(), 2u);
  EXPECT_TRUE(page.IsOpen());
}

TEST_F(KeyPageTest, ChangesAreKeptWhicheverWayThePageClosesAndWrittenAtTheEnd) {
  // Each pass removes the first row. The left soft key closes the page in the first pass and the
  // right one in the second, so an empty map at the end means that both ways kept the removal.
  for (const bool ok : {false, true}) {
    KeyAssignmentsPage& page = OpenKeys();
    Rows().setCurrentRow(0);
    page.Controls().remove->click();
    (ok ? page.RightSoftKey() : page.LeftSoftKey()).click();
    EXPECT_FALSE(page.IsOpen());
  }
  EXPECT_TRUE(Map().Bindings().empty());
  const std::u16string path = player_->KeysFilePath();
  Window().close();
  // The file is read only after the window has closed and the player has finished, since the test
  // expects the bindings to be on disk by then.
  player_->Finish();
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(path, bytes, 1024));
  // An empty map is just its 16-bit binding count, here zero, with no records after it.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0}));
}

TEST_F(KeyPageTest, ABindingWithAnUnknownCommandIsShownAndDoesNothing) {
  // Command 77 lies outside the known range of 0 to 12. The letter U is code 85, which has no name
  // and so is shown as a number.
  Map().Bindings().push_back(KeyBinding{KeyCombination::Of({'U'}), 77});
  OpenKeys();
  EXPECT_EQ(RowTexts()[2], QString::fromUtf8("(85) \u2014 (Unknown command 77)"));
  Pages().Keys()->ChooseOk();
  // Comparing the whole settings catches a side effect of the unknown command on any of them, not
  // just on one chosen field.
  const Settings before = Stored();
  PressOnPlayer({Qt::Key_U});
  EXPECT_EQ(Stored(), before);
  EXPECT_FALSE(Window().Closed());
  // Edited, it takes a command of the list.
  OpenKeys();
  Rows().setCurrentRow(2);
  Pages().Keys()->Controls().edit->click();
  // The list has no entry for 77, so the dialog starts at index 0, Play/pause. Confirming it would
  // replace the unknown command.
  EXPECT_EQ(MapKey().Controls().command->currentIndex(), 0);
}

}  // namespace
}  // namespace qv
