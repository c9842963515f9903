// "General settings" through the real main window.
#include <QComboBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>

#include "app/ShellStatus.h"
#include "audio/PlayerEngine.h"
#include "platform/RegistryStore.h"
#include "screens/PlayerScreen.h"
#include "settings/GeneralSettingsPage.h"
#include "settings/PageTestSupport.h"
#include "ui_GeneralSettingsPage.h"

namespace qv {
namespace {

using Row = GeneralSettingsPage::OptionRow;

class GeneralPageTest : public test::PageFixture {
 protected:
  GeneralSettingsPage& OpenGeneral() {
    return Open(PlayerPage::kGeneralSettings, &SettingsPages::General);
  }

  // Gives an empty string if the key or the value is missing, so a failed read cannot pass for the
  // marker that ClearPublishedTitle writes.
  std::u16string PublishedTitle() {
    RegistryKey key;
    std::u16string title;
    if (player_->Registry().OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key)) {
      key.ReadString(u"SongTitle", 512, title);
    }
    return title;
  }

  // Writes a marker instead of deleting the value: if "-" is still there after a song change,
  // nothing was published.
  void ClearPublishedTitle() {
    RegistryKey key;
    ASSERT_TRUE(
        player_->Registry().CreateKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
    ASSERT_TRUE(key.WriteString(u"SongTitle", u"-"));
  }
};

TEST_F(GeneralPageTest, OpensWithTheSettingsInItsControlsAndTheTextsOfTheTable) {
  // The stored numbers are also the positions in the combo boxes, so 4 picks the last of the five
  // priorities.
  Stored().threadPriority = 4;
  Stored().sleepAction = 0;
  Stored().leftSoftkeyAction = 3;
  Stored().prebufferMs = 2300;
  Stored().outputPrebufferPercent = 35;
  Stored().rememberPosition = 1;
  GeneralSettingsPage& page = OpenGeneral();
  Ui::GeneralSettingsPage& ui = page.Controls();
  EXPECT_EQ(page.windowTitle(), "General settings");
  EXPECT_EQ(ui.threadPriority->currentText(), "High");
  EXPECT_EQ(ui.threadPriority->count(), 5);
  EXPECT_EQ(ui.threadPriority->itemText(1), "Below normal");
  EXPECT_EQ(ui.sleepAction->currentText(), "Stop music");
  EXPECT_EQ(ui.leftSoftkeyAction->currentText(), "Media browser");
  EXPECT_EQ(ui.leftSoftkeyAction->itemText(1), "Minimize player");
  EXPECT_EQ(ui.prebufferMs->value(), 2300);
  EXPECT_EQ(ui.prebufferMs->singleStep(), 100);
  EXPECT_EQ(ui.outputPrebufferPercent->value(), 35);
  EXPECT_EQ(ui.outputPrebufferPercent->singleStep(), 5);
  EXPECT_EQ(ui.prebufferMsUnit->text(), " ms");
  EXPECT_EQ(ui.outputPrebufferPercentUnit->text(), " %");
  ASSERT_EQ(ui.options->count(), GeneralSettingsPage::kOptionRowCount);
  EXPECT_EQ(ui.options->item(Row::kRowPrevNextChangeSong)->text(),
            "Change playing song through previous/next buttons");
  EXPECT_EQ(ui.options->item(Row::kRowPlayOnStart)->text(), "Play song when start");
  // One entry for each option row, in row order. A new row needs its entry here, or the loop reads
  // past the end of the array.
  const bool expected[] = {false, false, false, true, true, true, false, true, false};
  for (int row = 0; row < GeneralSettingsPage::kOptionRowCount; ++row) {
    EXPECT_EQ(page.OptionChecked(static_cast<Row>(row)), expected[row]) << row;
  }
  // The font in the control must be at least 1.04 times the size of the page's own.
  EXPECT_FALSE(ui.sleepAction->font().pointSizeF() < page.font().pointSizeF() * 1.04);
}

TEST_F(GeneralPageTest, OkWritesExactlyTheFieldsOfThePageAndHandsTheOutputOptionsOn) {
  // A copy of all settings from before the page opened; fields that the page does not own must
  // still match it at the end.
  Settings expected = Stored();
  GeneralSettingsPage& page = OpenGeneral();
  Ui::GeneralSettingsPage& ui = page.Controls();
  ui.threadPriority->setCurrentIndex(0);
  ui.sleepAction->setCurrentIndex(0);
  ui.leftSoftkeyAction->setCurrentIndex(1);
  Type(*ui.prebufferMs, "3200");
  // Two steps of 5 take the default from 50 to 60.
  ui.outputPrebufferPercent->stepBy(2);
  // Every option but the system volume, which would set the machine's own mixer.
  for (int row = 0; row < GeneralSettingsPage::kOptionRowCount; ++row) {
    if (row != Row::kRowUseSystemVolume) {
      // Turns each option to the opposite of its default, so none of them can pass by simply being
      // left alone.
      page.SetOptionChecked(static_cast<Row>(row), !page.OptionChecked(static_cast<Row>(row)));
    }
  }
  page.ChooseOk();

  expected.threadPriority = 0;
  expected.sleepAction = 0;
  expected.leftSoftkeyAction = 1;
  expected.prebufferMs = 3200;
  expected.outputPrebufferPercent = 60;
  expected.forceClearType = 1;
  expected.lockKeysInStandby = 1;
  expected.prevNextChangeSong = 1;
  expected.readId3Tags = 0;
  expected.rememberPosition = 1;
  expected.publishSongInfo = 0;
  expected.showAlbumArt = 0;
  expected.playOnStart = 1;
  EXPECT_EQ(Stored(), expected);

  OutputOptions options;
  App().Engine().GetOutputOptions(options);
  // The engine counts priorities differently from the settings: the stored 0 arrives as 5.
  EXPECT_EQ(options.priorityLevel, 5);
  EXPECT_EQ(options.prebufferMs, 3200);
  EXPECT_EQ(options.outputPrebufferPercent, 60);
  // What the window took at start follows: the soft key's label and the lists' fonts.
  EXPECT_EQ(Window().LeftSoftKeyText(), "Minimize");
  EXPECT_EQ(Window().ListObjects().itemFont.styleStrategy(), QFont::PreferAntialias);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(GeneralPageTest, TypedPrebufferLengthsAreClampedAndAnEmptyFieldKeepsTheSetting) {
  struct Case {
    const char* typed;
    int32_t stored;
  };
  // The range is 1000 to 5000. Text that is no number keeps the 1500 set at the start of the
  // round, and the engine must be given the stored number, not the typed one.
  for (const Case& c : {Case{"200", 1000}, Case{"9999", 5000}, Case{"", 1500}, Case{"4100", 4100},
                        Case{"x", 1500}}) {
    SCOPED_TRACE(c.typed);
    Stored().prebufferMs = 1500;
    GeneralSettingsPage& page = OpenGeneral();
    Type(*page.Controls().prebufferMs, c.typed);
    page.ChooseOk();
    EXPECT_EQ(Stored().prebufferMs, c.stored);
    OutputOptions options;
    App().Engine().GetOutputOptions(options);
    EXPECT_EQ(options.prebufferMs, c.stored);
  }
}

TEST_F(GeneralPageTest, APlayingSongGoesOnFromItsPositionAndAPausedOneEndsStoppedThere) {
  // A song longer than the output ring, so that it is still being decoded when it stops.
  List().ClearPlaylist();
  List().AppendFile(Song("long.wav", 30));
  // Only selects the song; playing starts with the call below, which waits until it is under way.
  App().SelectSong(0, false);
  ASSERT_TRUE(PlayAndWait());
  ASSERT_TRUE(App().Engine().SeekTo(1000));
  // OK alone is enough to restart the output, even though nothing on the page was changed.
  OpenGeneral().ChooseOk();
  // The engine starts again on its own thread: Starting, then Playing.
  for (int round = 0; round < 500 && App().Engine().GetState() != PlayerState::Playing; ++round) {
    DrainEvents();
    QTest::qSleep(5);
  }
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Playing);
  // The song moves on between the restart and this check, hence the tolerance of 100.
  EXPECT_NEAR(App().Engine().GetPosition(), 1000, 100);
  EXPECT_EQ(App().Playback().loadedIndex, 0);

  ASSERT_TRUE(App().PausePlayback());
  // Another position than the 1000 used above, so a position left over from the first half cannot
  // pass.
  ASSERT_TRUE(App().Engine().SeekTo(700));
  OpenGeneral().ChooseOk();
  DrainEvents();
  // A paused song is not started again by OK. It ends up stopped, but keeps its place.
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  EXPECT_NEAR(App().Engine().GetPosition(), 700, 100);
}

TEST_F(GeneralPageTest, KeyLockOnAMachineWithoutItIsRefusedWithAMessage) {
  // A player whose display power nobody can see: no monitor control, no window to cover.
  player_->Device().Attach(nullptr);
  player_->Device().UseMonitorPower(nullptr);
  // If the lock were still supported here, nothing would be refused and the checks below would
  // mean nothing.
  ASSERT_FALSE(App().KeyLockSupported());
  GeneralSettingsPage& page = OpenGeneral();
  // Goes in together with a second, harmless change, to show that the refusal holds back this one
  // option and not the whole OK.
  page.SetOptionChecked(Row::kRowLockKeys, true);
  page.SetOptionChecked(Row::kRowReadId3Tags, false);
  page.ChooseOk();
  EXPECT_EQ(Stored().lockKeysInStandby, 0);
  EXPECT_EQ(Stored().readId3Tags, 0);  // the rest is stored all the same
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, u"Your device has no key lock support.");
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(messages_[0].icon, MessageIcon::Error);
}

TEST_F(GeneralPageTest, LockedKeysDoNothingWhileTheDisplayIsOff) {
  OpenGeneral();
  Pages().General()->SetOptionChecked(Row::kRowLockKeys, true);
  Pages().General()->ChooseOk();
  ASSERT_EQ(Stored().lockKeysInStandby, 1);
  // Replaces all bindings by a single one, N for the next song, so that no other key command can
  // move the playlist.
  player_->Keys().Bindings() = {KeyBinding{}};
  player_->Keys().Bindings()[0].keys.Set('N');
  player_->Keys().Bindings()[0].command = kKeyNext;
  // 4 switches the display off and 1, used further down, switches it on.
  App().SetDisplayPower(4);
  ASSERT_TRUE(App().KeysLocked());
  QTest::keyPress(Surface(), Qt::Key_N);
  // The key's command is carried out when the chord timer fires, so without this the playlist
  // would stay put for the wrong reason.
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_N);
  EXPECT_EQ(List().currentIndex, 0);
  EXPECT_TRUE(App().IsDisplayOn());  // the key only woke the display
  App().SetDisplayPower(1);
  // The test runs the key lock timer by hand after the display is on again and before it expects
  // the lock to be gone.
  Window().DispatchTimer(kTimerKeyLock);
  ASSERT_FALSE(App().KeysLocked());
  // The same key now moves to the next song, which proves that the binding worked and that it was
  // the lock that held it back before.
  QTest::keyPress(Surface(), Qt::Key_N);
  Window().DispatchTimer(kTimerChord);
  QTest::keyRelease(Surface(), Qt::Key_N);
  EXPECT_EQ(List().currentIndex, 1);
}

TEST_F(GeneralPageTest, ChangingAlbumArtReselectsTheCurrentSongOnceLeavingItDoesNot) {
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change);
    // Read again in each round, since the counter only goes up: an unchanged page must add 0 and a
    // changed one exactly 1.
    const int32_t before = App().SongChangeCounter();
    GeneralSettingsPage& page = OpenGeneral();
    if (change) {
      page.SetOptionChecked(Row::kRowShowAlbumArt, !page.OptionChecked(Row::kRowShowAlbumArt));
    }
    page.ChooseOk();
    EXPECT_EQ(App().SongChangeCounter(), before + (change ? 1 : 0));
    // The same song is selected again, so the position in the playlist stays.
    EXPECT_EQ(List().currentIndex, 0);
  }
}

TEST_F(GeneralPageTest, SongInfoPublishingFollowsTheChangeFromTheNextSongOn) {
  ClearPublishedTitle();
  // A first change with publishing on shows that titles do arrive, so the marker that remains
  // later is caused by the option.
  App().SelectSong(1, false);
  EXPECT_EQ(PublishedTitle(), u"b");
  GeneralSettingsPage& page = OpenGeneral();
  page.SetOptionChecked(Row::kRowPublishSongInfo, false);
  page.ChooseOk();
  // Replaces the title "b" from before, which would otherwise still be there and hide whether song
  // 2 was published.
  ClearPublishedTitle();
  App().SelectSong(2, false);
  EXPECT_EQ(PublishedTitle(), u"-");  // no restart needed

  OpenGeneral().SetOptionChecked(Row::kRowPublishSongInfo, true);
  Pages().General()->ChooseOk();
  RegistryKey key;
  ASSERT_TRUE(
      player_->Registry().OpenKey(RegistryRoot::LocalMachine, u"System\\State\\Quorvane", key));
  uint32_t running = 0;
  // Running is back as soon as OK is chosen, before another song is selected; the title follows
  // with the next song.
  ASSERT_TRUE(key.ReadNumber(u"Running", running));
  EXPECT_EQ(running, 1u);
  App().SelectSong(0, false);
  EXPECT_EQ(PublishedTitle(), u"a");
}

TEST_F(GeneralPageTest, TheOptionsListShowsEveryRowAndThePageScrollsInstead) {
  GeneralSettingsPage& page = OpenGeneral();
  page.resize(170, 200);  // far less than the page needs: long rows wrap
  // Lets the event loop run, so that the layout and the wrapped rows have their new sizes before
  // they are measured.
  QTest::qWait(100);
  QListWidget& options = *page.Controls().options;
  const QRect last = options.visualItemRect(options.item(GeneralSettingsPage::kOptionRowCount - 1));
  // The last row ends inside the list, so the list needs no scrolling of its own within the
  // scrolling page.
  EXPECT_LE(last.bottom(), options.contentsRect().height());
  EXPECT_LE(page.Controls().options->width(), page.width());
  EXPECT_GT(page.Scroller().verticalScrollBar()->maximum(), 0);  // the page scrolls
}

TEST_F(GeneralPageTest, CancelChangesNothingEvenAfterTheSpinButtonsWereUsed) {
  const Settings before = Stored();
  OutputOptions optionsBefore;
  // The engine keeps its own copy of the output options, so it is checked apart from the settings.
  App().Engine().GetOutputOptions(optionsBefore);
  GeneralSettingsPage& page = OpenGeneral();
  // The spin buttons change the number without any typing, and that must not reach the settings
  // before OK either.
  page.Controls().prebufferMs->stepBy(5);
  page.Controls().outputPrebufferPercent->stepBy(-3);
  page.Controls().threadPriority->setCurrentIndex(4);
  page.SetOptionChecked(Row::kRowShowAlbumArt, false);
  page.ChooseCancel();
  EXPECT_EQ(Stored(), before);
  OutputOptions options;
  App().Engine().GetOutputOptions(options);
  EXPECT_EQ(options.prebufferMs, optionsBefore.prebufferMs);
  EXPECT_EQ(options.priorityLevel, optionsBefore.priorityLevel);
}

}  // namespace
}  // namespace qv
