// The media browser and the playlist editor through the real main window, on folders of a
// temporary tree: navigation, adding, the editor's commands, the refresh of its view, and
// folders and names that are hard to handle.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/MainWindowTestSupport.h"
#include "app/Settings.h"
#include "platform/FileBytes.h"
#include "screens/ListScreen.h"
#include "screens/MediaBrowser.h"
#include "screens/PlayerScreen.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Taps are worked out from these sizes, so they have to agree with the heights the list is drawn
// with; otherwise a tap lands on another row.
constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kTitle = 20;
constexpr int kRow = 30;
constexpr int kTextX = 120;

// Menu rows the tests choose.
constexpr int kOptionsPlayFolder = 0;
constexpr int kOptionsAppendFolder = 1;
constexpr int kOptionsPlaySelection = 2;
// Row numbers count from zero within each menu, so 1 means something else here than in the options
// menu. Inserting a row in a menu shifts the numbers after it.
constexpr int kItemSetAsNext = 1;
constexpr int kItemDelete = 2;
constexpr int kItemMoveUp = 3;
constexpr int kItemMoveTo = 5;
constexpr int kItemGoToFolder = 6;
constexpr int kTargetAfter = 1;
constexpr int kEditorOptionsDeleteSelected = 0;

// Works the browser the way a user does, by presses, soft keys and menu choices, and reads the
// result from the list's model, the settings and the playlist. A test first fills the tree under
// music_, then calls Start, then opens the browser. SetUp leaves the player unstarted so that
// files and environment can still be prepared.
class MainWindowBrowserTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WriteSkin();
    music_ = folder_.Path("tree");
    fs::create_directories(music_);
  }

  void Start() {
    ASSERT_TRUE(MakeAndStart(QSize(kWidth, kHeight)));
    // With this setting at 1 the editor refuses "Set as next", so the tests begin with it off and
    // one of them turns it on.
    App().GetSettings().prevNextChangeSong = 0;
    SetFolder(music_);
  }

  // A two-second WAV song at a path below the tree (folders made as needed).
  fs::path Put(const std::string& relative, int seconds = 2) {
    const fs::path path = music_ / relative;
    fs::create_directories(path.parent_path());
    // 8000 samples a second of 2 bytes in one channel make 16000 bytes a second, so the usual two
    // seconds take 32000 bytes.
    std::vector<uint8_t> samples(16000 * static_cast<size_t>(seconds), 0x10);
    RiffBuilder().FmtPcm(1, 8000, 16).Data(samples).WriteTo(path.string());
    return path;
  }

  // The setting holds a folder with a slash at its end. One is added only where it is missing, so
  // "/" stays "/". The path must not be empty, because its last character is read.
  void SetFolder(const fs::path& folder) {
    ASSERT_TRUE(
        SetFieldText(App().GetSettings().browserFolder,
                     FromUtf8(folder.string() + (folder.string().back() == '/' ? "" : "/"))));
  }
  std::u16string Folder() { return FieldText(App().GetSettings().browserFolder); }
  // Adds the slash without looking, so it does not suit the root; tests compare that with "/"
  // directly.
  static std::u16string Slashed(const fs::path& folder) { return FromUtf8(folder.string() + "/"); }

  MediaBrowser& Browser() { return Window().Browser(); }
  ListScreen& List() { return Window().List(); }
  // Asks the list for its model on each call, because the browser and the editor show different
  // ones. A reference kept across a switch would still point at the earlier list.
  ItemList& Rows() { return *List().Model(); }

  std::vector<std::u16string> RowTexts() {
    std::vector<std::u16string> texts;
    for (const auto& row : Rows().rows) {
      texts.push_back(row.text);
    }
    return texts;
  }
  std::vector<int> RowIcons() {
    std::vector<int> icons;
    for (const auto& row : Rows().rows) {
      icons.push_back(row.icon);
    }
    return icons;
  }
  // Compares names without their folders, so tests need not spell out the temporary path. Two
  // songs of the same name in different folders look alike here.
  std::vector<std::u16string> PlaylistNames() {
    std::vector<std::u16string> names;
    for (const auto& entry : App().GetPlaylist().Entries()) {
      names.push_back(FileNamePart(entry.path));
    }
    return names;
  }

  // The y of a row's middle as the list lies now.
  int RowY(int row) { return kTitle + Rows().scrollOffset + kRow * row + kRow / 2; }
  void TapRow(int row, int x = kTextX) {
    Rows().selected = row;
    // Scrolling has to come before RowY, which adds the scroll offset. Without scrolling, the
    // middle of row 2 lies at 20 + 0 + 60 + 15 = 95.
    List().EnsureSelectionVisible();
    const int y = RowY(row);
    Press(QPoint(x, y));
    Release(QPoint(x, y));
  }
  void LongPressRow(int row) {
    Rows().selected = row;
    List().EnsureSelectionVisible();
    const int y = RowY(row);
    Press(QPoint(kTextX, y));
    // The timer is fired by hand between press and release, so the press counts as long without
    // any waiting. After the release it would come too late to belong to this press.
    Window().DispatchTimer(kTimerLongPress);
    Release(QPoint(kTextX, y));
  }
  void TapTitle() {
    Press(QPoint(100, kTitle / 2));
    Release(QPoint(100, kTitle / 2));
  }
  // Chooses a row of the open popup menu by tapping it.
  void Choose(int row) {
    ASSERT_TRUE(Window().IsPopupOpen());
    const PopupGeometry g = Window().Popup().Geometry();
    ItemList& menu = *Window().Popup().Menu();
    // Scrolls so that the wanted row comes to the top, as far as the popup's range allows; row 5
    // asks for -150. The tap position is then taken from the clamped offset, so it is right for
    // short and long menus alike.
    menu.scrollOffset = ClampPopupOffset(g, -kRow * row);
    const QPoint at(kWidth / 2, PopupRowTop(g, menu.scrollOffset, row) + kRow / 2);
    Press(at);
    Release(at);
  }
  void LeftSoftKey() { Window().RunCommand(kCommandLeftSoftKey); }
  void RightSoftKey() { Window().RunCommand(kCommandRightSoftKey); }

  // Runs queued events until the browser's work is over (a bounded number of rounds).
  bool WaitForWork() {
    // The limit turns work that never ends into a false result, which the caller asserts on,
    // instead of a test that hangs.
    for (int round = 0; round < 2000 && Browser().Busy(); ++round) {
      QCoreApplication::processEvents();
    }
    return !Browser().Busy();
  }

  // Opens the editor on a playlist of the given songs, all in the tree's top folder.
  void EditorWith(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      App().GetPlaylist().AppendFile(FromUtf8(Put(name).string()));
    }
    App().SelectSong(0, false);
    Browser().Open();
    RightSoftKey();
    ASSERT_EQ(Browser().CurrentMode(), MediaBrowser::Mode::kEditPlaylist);
  }

  fs::path music_;
};

TEST_F(MainWindowBrowserTest, ListsFoldersFirstThenPlayableFilesByNameAndNothingHidden) {
  // One letter is no music in any format, so the listing must go by the name's ending and not by
  // the content.
  for (const char* name : {"b.ogg", "A.mp3", "c.wav", "notes.txt", ".hidden.mp3"}) {
    std::ofstream(music_ / name) << "x";
  }
  // The folder named x.mp3 must stay among the folders. Case is ignored in the order: by plain
  // byte values Zeta would come before alpha.
  for (const char* name : {"Zeta", "alpha", ".secret", "x.mp3"}) {
    fs::create_directories(music_ / name);
  }
  Start();
  Window().Player().RunCommand(kCmdMediaBrowser);

  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_TRUE(Browser().Visible());
  EXPECT_EQ(Window().windowTitle(), "Media browser");
  EXPECT_EQ(Window().LeftSoftKeyText(), "Options");
  EXPECT_EQ(Window().RightSoftKeyText(), "Playlist");
  EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"alpha", u"x.mp3", u"Zeta", u"A.mp3",
                                                     u"b.ogg", u"c.wav"}));
  EXPECT_EQ(RowIcons(), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  // The folders fill the first rows, so their count is also the index of the first file, here row
  // 3.
  EXPECT_EQ(Browser().FolderCount(), 3);
  EXPECT_TRUE(Rows().rows[0].leadsOn);
  EXPECT_EQ(Rows().title, Slashed(music_));
  EXPECT_EQ(Rows().titleIcon, kIconFolderTitle);
}

TEST_F(MainWindowBrowserTest, EntersFoldersGoesUpSelectingTheFolderLeftAndReachesTheRoot) {
  Put("Zeta/one.wav");
  Put("alpha/two.wav");
  Start();
  Browser().Open();
  TapRow(1);  // Zeta
  EXPECT_EQ(Folder(), Slashed(music_ / "Zeta"));
  EXPECT_EQ(RowTexts(), std::vector<std::u16string>{u"one.wav"});
  EXPECT_EQ(Rows().title, Slashed(music_ / "Zeta"));

  TapTitle();
  EXPECT_EQ(Folder(), Slashed(music_));
  // The folder just left is found again by its name: alpha is row 0, so Zeta is row 1.
  EXPECT_EQ(Rows().selected, 1);
  EXPECT_EQ(Rows().rows[1].text, u"Zeta");

  // How deep the temporary folder lies depends on the machine, so the loop climbs until it reaches
  // the root, with 40 steps as its limit.
  for (int up = 0; up < 40 && Folder() != u"/"; ++up) {
    TapTitle();
  }
  EXPECT_EQ(Folder(), u"/");
  TapTitle();
  EXPECT_EQ(Folder(), u"/");
  EXPECT_EQ(Rows().title, u"/");
  EXPECT_GT(Rows().Count(), 0);
}

TEST_F(MainWindowBrowserTest, AMissingOrUnreadableFolderShowsWhyAndItsParentIsOneTapAway) {
  std::ofstream(music_ / "plain-file") << "x";
  const struct {
    fs::path folder;
    std::u16string reason;
  } cases[] = {
      {music_ / "gone", u"No such file or directory"},
      {music_ / "plain-file", u"Not a directory"},
  };
  Start();
  // Both bad paths lie directly under music_, so one tap on the title has to lead to the same
  // readable folder and clear the notice. Going back to the player screen lets the next case open
  // the browser anew.
  for (const auto& c : cases) {
    SetFolder(c.folder);
    Browser().Open();
    EXPECT_EQ(Rows().Count(), 0);
    EXPECT_EQ(Rows().title, Slashed(c.folder));
    EXPECT_NE(List().EmptyNotice().find(c.reason), std::u16string::npos)
        << ToUtf8(List().EmptyNotice());
    TapTitle();
    EXPECT_EQ(Folder(), Slashed(music_));
    EXPECT_TRUE(List().EmptyNotice().empty());
    Window().ShowScreen(kScreenPlayer);
  }
}

TEST_F(MainWindowBrowserTest, AFolderWithoutReadPermissionSaysSo) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not hold back the superuser";
  }
  Put("locked/song.wav");
  // Locked only after the song has been written into it. The mode is given back at the end so that
  // the temporary tree can be removed.
  ASSERT_EQ(::chmod((music_ / "locked").c_str(), 0), 0);
  Start();
  SetFolder(music_ / "locked");
  Browser().Open();
  EXPECT_EQ(Rows().Count(), 0);
  EXPECT_NE(List().EmptyNotice().find(u"Permission denied"), std::u16string::npos);
  ::chmod((music_ / "locked").c_str(), 0700);
}

TEST_F(MainWindowBrowserTest, PlayCurrentFolderWithSubfoldersAddsTheTreeDepthFirstAndPlays) {
  Put("b.wav");
  Put("a.wav");
  Put("Beta/y.wav");
  Put("alpha/z.wav");
  Put("alpha/inner/w.wav");
  Put(".hidden/h.wav");
  // A search that followed this link would come back to the top folder again and again. The
  // expected list names each song once.
  fs::create_directory_symlink(music_, music_ / "alpha" / "loop");  // a link back up
  Start();
  App().GetPlaylist().AppendFile(u"/old/entry.wav");
  App().GetSettings().recursiveSearch = 1;
  Browser().Open();

  LeftSoftKey();
  EXPECT_TRUE(Browser().BrowseOptionsMenu().rows[4].checked);  // "Recursive search"
  Choose(kOptionsPlayFolder);
  ASSERT_TRUE(WaitForWork());

  // A folder's own files come before those of its subfolders, and subfolders follow without regard
  // to case: a and b from the top, z from alpha, w from alpha/inner, then y from Beta. The old
  // entry has been replaced and the hidden folder left out.
  EXPECT_EQ(PlaylistNames(),
            (std::vector<std::u16string>{u"a.wav", u"b.wav", u"z.wav", u"w.wav", u"y.wav"}));
  EXPECT_EQ(App().GetPlaylist().currentIndex, 0);
  // Asks only that the engine is no longer stopped, since it may not have reached Playing when the
  // work ends.
  EXPECT_EQ(App().Engine().GetState() == PlayerState::Stopped, false);
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
  EXPECT_FALSE(Browser().Visible());
}

TEST_F(MainWindowBrowserTest, TappingAFilePlaysItsFolderFromThatFile) {
  Put("sub/x.wav");
  Put("a.wav");
  Put("b.wav");
  Put("c.wav");
  Start();
  Browser().Open();
  ASSERT_EQ(RowTexts(), (std::vector<std::u16string>{u"sub", u"a.wav", u"b.wav", u"c.wav"}));
  // The folder takes row 0, so row 3 becomes playlist index 3 - 1 = 2. The song inside the
  // subfolder is not added.
  TapRow(3);  // c.wav, the third file

  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"a.wav", u"b.wav", u"c.wav"}));
  EXPECT_EQ(App().GetPlaylist().currentIndex, 2);
  EXPECT_EQ(App().Playback().loadedIndex, 2);
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
}

TEST_F(MainWindowBrowserTest, EnqueueOnAnEmptyPlaylistMakesTheSongCurrentWithoutPlaying) {
  Put("a.wav");
  Put("b.wav");
  Start();
  Browser().Open();
  LongPressRow(1);
  ASSERT_EQ(List().OpenMenu(), &Browser().ItemMenu());
  Choose(1);  // "Enqueue item"
  EXPECT_EQ(PlaylistNames(), std::vector<std::u16string>{u"b.wav"});
  EXPECT_EQ(App().GetPlaylist().currentIndex, 0);
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
}

TEST_F(MainWindowBrowserTest, PlaySelectionAddsTheCheckedRowsInOrder) {
  Put("one/x.wav");
  Put("two/y.wav");
  Put("a.wav");
  Put("b.wav");
  Start();
  Browser().Open();
  ASSERT_EQ(RowTexts(), (std::vector<std::u16string>{u"one", u"two", u"a.wav", u"b.wav"}));
  // The lower row is checked first, which shows that the playlist follows the order of the rows
  // and not that of the taps. The checked folder contributes the song inside it.
  TapRow(3, 5);  // the icon column checks the row
  TapRow(1, 5);
  EXPECT_EQ(Browser().CurrentMode(), MediaBrowser::Mode::kBrowseFolder);
  ASSERT_TRUE(Rows().rows[1].checked && Rows().rows[3].checked);
  EXPECT_EQ(Folder(), Slashed(music_));  // a check does not enter the folder

  LeftSoftKey();
  Choose(kOptionsPlaySelection);
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"y.wav", u"b.wav"}));
  EXPECT_EQ(App().GetPlaylist().currentIndex, 0);
}

TEST_F(MainWindowBrowserTest, SetAsNextSelectsTheEntryWithoutPlayingOrIsRefused) {
  Start();
  EditorWith({"a.wav", "b.wav", "c.wav"});
  LongPressRow(2);
  Choose(kItemSetAsNext);
  EXPECT_EQ(App().GetPlaylist().currentIndex, 2);
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);

  // Now the same command has to be refused: the current entry stays at 2, an error is shown, and
  // the menu closes with the editor still on screen.
  App().GetSettings().prevNextChangeSong = 1;
  Browser().Open();
  LongPressRow(1);
  Choose(kItemSetAsNext);
  EXPECT_EQ(App().GetPlaylist().currentIndex, 2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, u"Error");
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
  EXPECT_FALSE(Window().IsPopupOpen());
}

TEST_F(MainWindowBrowserTest, MovesAnEntryAfterAnotherAndBackToTheEditor) {
  Start();
  EditorWith({"a.wav", "b.wav", "c.wav", "d.wav"});
  LongPressRow(0);
  Choose(kItemMoveTo);
  EXPECT_EQ(Browser().CurrentMode(), MediaBrowser::Mode::kMoveItem);
  EXPECT_EQ(Rows().title, u"Playlist (move item)");
  EXPECT_EQ(Window().RightSoftKeyText(), "Cancel");
  EXPECT_EQ(Window().windowTitle(), "Playlist editor");

  // While a move is waiting, a tap on a row picks the target and opens its menu instead of playing
  // the entry.
  TapRow(2);
  ASSERT_EQ(List().OpenMenu(), &Browser().MoveTargetMenu());
  Choose(kTargetAfter);
  // Taking a.wav out of row 0 shifts c.wav from row 2 to row 1, so the place after it is row 2,
  // and the selection goes there with the moved entry.
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"b.wav", u"c.wav", u"a.wav", u"d.wav"}));
  EXPECT_EQ(Rows().selected, 2);
  EXPECT_EQ(RowTexts()[2], u"a.wav");
  EXPECT_EQ(Browser().CurrentMode(), MediaBrowser::Mode::kEditPlaylist);
  EXPECT_EQ(Rows().title, u"Playlist");
  EXPECT_EQ(Window().RightSoftKeyText(), "Media");

  LongPressRow(0);
  Choose(kItemMoveUp);  // the first entry cannot move up
  EXPECT_EQ(PlaylistNames()[0], u"b.wav");
}

TEST_F(MainWindowBrowserTest, DeletingThePlayingEntryStopsItAndTheViewFollows) {
  Start();
  EditorWith({"a.wav", "b.wav", "c.wav"});
  App().SelectSong(1, false);
  ASSERT_TRUE(PlayAndWait());
  ASSERT_EQ(RowIcons(), (std::vector<int>{kIconOtherEntry, kIconPlayingEntry, kIconOtherEntry}));

  LongPressRow(1);
  Choose(kItemDelete);
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"a.wav", u"c.wav"}));
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Stopped);
  // The entry that took the deleted one's place is current and loaded, stopped.
  EXPECT_EQ(App().GetPlaylist().currentIndex, 1);
  EXPECT_EQ(App().Playback().loadedIndex, 1);
  EXPECT_EQ(RowTexts(), (std::vector<std::u16string>{u"a.wav", u"c.wav"}));
  // The playing icon marks the loaded entry even while the engine is stopped, so c.wav shows it
  // here.
  EXPECT_EQ(RowIcons(), (std::vector<int>{kIconOtherEntry, kIconPlayingEntry}));
  EXPECT_EQ(Rows().selected, 1);
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
}

TEST_F(MainWindowBrowserTest, TheEditorFollowsTheCurrentAndPlayingEntryAndKeepsChecks) {
  Start();
  EditorWith({"a.wav", "b.wav", "c.wav"});
  // Nothing has been played yet; the first entry has this icon because EditorWith selected it and
  // so loaded it.
  EXPECT_EQ(RowIcons(), (std::vector<int>{kIconPlayingEntry, kIconOtherEntry, kIconOtherEntry}));
  TapRow(2, 5);  // checked
  // With an entry already loaded, selecting without playing moves only the current mark. Loaded
  // and current entry now differ, and each has its own icon. The refresh behind this must not lose
  // the check on row 2.
  App().SelectSong(2, false);
  EXPECT_EQ(RowIcons(), (std::vector<int>{kIconPlayingEntry, kIconOtherEntry, kIconCurrentEntry}));
  EXPECT_TRUE(Rows().rows[2].checked);
  // Playing loads the current entry, so both marks fall together on row 2 and the playing icon
  // wins.
  ASSERT_TRUE(PlayAndWait());
  EXPECT_EQ(RowIcons(), (std::vector<int>{kIconOtherEntry, kIconOtherEntry, kIconPlayingEntry}));

  // "Delete selected" takes the checked rows.
  LeftSoftKey();
  Choose(kEditorOptionsDeleteSelected);
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"a.wav", u"b.wav"}));
}

TEST_F(MainWindowBrowserTest, GoToFolderShowsTheEntrysFolderWithItSelected) {
  Put("deep/er/x.wav");
  Start();
  EditorWith({"a.wav"});
  App().GetPlaylist().AppendFile(FromUtf8((music_ / "deep/er/x.wav").string()));
  // The song went straight into the playlist, so the view is refreshed to be sure that row 1
  // exists before it is pressed.
  Browser().RefreshView();
  LongPressRow(1);
  Choose(kItemGoToFolder);
  EXPECT_EQ(Browser().CurrentMode(), MediaBrowser::Mode::kBrowseFolder);
  EXPECT_EQ(Folder(), Slashed(music_ / "deep/er"));
  EXPECT_EQ(Rows().selected, 0);
  EXPECT_EQ(Window().windowTitle(), "Media browser");
  EXPECT_EQ(Window().RightSoftKeyText(), "Playlist");
}

TEST_F(MainWindowBrowserTest, NamesThatAreNotUtf8AreListedPlayedAndSavedByTheirBytes) {
  // Neither byte is valid here: 0xE9 would need continuation bytes after it, and 0xFF does not
  // occur in UTF-8 at all.
  const std::string raw = "caf\xE9 \xFF.wav";
  Put(raw);
  Start();
  Browser().Open();
  ASSERT_EQ(Rows().Count(), 1);
  // A byte that cannot be decoded becomes the lone surrogate 0xDC00 plus its value, so 0xE9 turns
  // into 0xDCE9. ToUtf8 turns it back into the same byte, which is how the file can still be
  // opened.
  EXPECT_EQ(Rows().rows[0].text, u"caf\xDCE9 \xDCFF.wav");
  TapRow(0);
  ASSERT_EQ(App().GetPlaylist().Count(), 1);
  EXPECT_EQ(ToUtf8(App().GetPlaylist().Entry(0).path), (music_ / raw).string());
  for (int round = 0; round < 500 && App().Engine().GetState() != PlayerState::Playing; ++round) {
    DrainEvents();
  }
  EXPECT_EQ(App().Engine().GetState(), PlayerState::Playing);
  EXPECT_EQ(App().GetPlaylist().Count(), 1);  // it opened: not dropped as unplayable

  const std::u16string saved = FromUtf8(folder_.Path("saved.qpl").string());
  // Saving, clearing and loading again takes the path through the playlist file, where replacing
  // the odd bytes would lose the song.
  ASSERT_TRUE(App().GetPlaylist().SavePlaylist(saved, false, -1, 0));
  App().GetPlaylist().ClearPlaylist();
  ASSERT_TRUE(App().GetPlaylist().LoadPlaylist(saved));
  EXPECT_EQ(ToUtf8(App().GetPlaylist().Entry(0).path), (music_ / raw).string());
}

TEST_F(MainWindowBrowserTest, ABigFolderShowsItsProgressAndTheLeftSoftKeyCancels) {
  for (int i = 0; i < 60; ++i) {
    Put("song" + std::to_string(i) + ".wav", 1);
  }
  Start();
  // Sixty songs at ten entries a part need several parts, so Open returns while the reading is
  // still under way.
  Browser().SetEntriesPerPart(10);
  Browser().Open();
  ASSERT_TRUE(Browser().Busy());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Cancel");
  EXPECT_NE(Rows().title.find(u"Reading"), std::u16string::npos);
  // Lets some of the reading happen before the cancel. The rows read so far stay, hence a count
  // above 0 and below 60.
  QCoreApplication::processEvents();
  LeftSoftKey();
  EXPECT_FALSE(Browser().Busy());
  EXPECT_EQ(Window().LeftSoftKeyText(), "Options");
  EXPECT_EQ(Rows().title, Slashed(music_));
  EXPECT_GT(Rows().Count(), 0);
  EXPECT_LT(Rows().Count(), 60);

  // Listed to the end, then added a part at a time while the window keeps running.
  Browser().Open();
  ASSERT_TRUE(WaitForWork());
  EXPECT_EQ(Rows().Count(), 60);
  LeftSoftKey();
  Choose(kOptionsAppendFolder);
  ASSERT_TRUE(Browser().Busy());
  EXPECT_NE(Rows().title.find(u"Adding"), std::u16string::npos);
  // Cancelling differs between the two kinds of work: a listing keeps what it has read, while
  // adding leaves the playlist untouched.
  LeftSoftKey();  // cancelled: nothing is added
  EXPECT_EQ(App().GetPlaylist().Count(), 0);
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);

  LeftSoftKey();
  Choose(kOptionsAppendFolder);
  ASSERT_TRUE(WaitForWork());
  EXPECT_EQ(App().GetPlaylist().Count(), 60);
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);
}

TEST_F(MainWindowBrowserTest, AFullPlaylistAndTooLongPathsAreReported) {
  Put("a.wav");
  Put("b.wav");
  // The folder name itself is within the file system's limit of 255 bytes, but with the tree's
  // path before it and the song after it the whole exceeds the 259 named in the message.
  Put(std::string(240, 'n') + "/long.wav");
  Start();
  Playlist& playlist = App().GetPlaylist();
  // Leaves exactly one free place. The loop goes by the playlist's count, and i only makes the
  // names differ. The files need not exist, because appending does not open them.
  for (int i = 0; playlist.Count() < kMaxPlaylistEntries - 1; ++i) {
    playlist.AppendFile(u"/x/" + FromUtf8(std::to_string(i)));
  }
  App().GetSettings().recursiveSearch = 1;
  Browser().Open();
  LeftSoftKey();
  Choose(kOptionsAppendFolder);
  ASSERT_TRUE(WaitForWork());
  // The folder offers more songs than the one place left, and still a single message is shown for
  // the whole run.
  EXPECT_EQ(playlist.Count(), kMaxPlaylistEntries);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"65535"), std::u16string::npos);

  playlist.ClearPlaylist();
  messages_.clear();
  Browser().Open();
  LeftSoftKey();
  Choose(kOptionsAppendFolder);
  ASSERT_TRUE(WaitForWork());
  // With room for all, a.wav and b.wav go in and only the song with the long path is refused.
  EXPECT_EQ(playlist.Count(), 2);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"259"), std::u16string::npos);
}

TEST_F(MainWindowBrowserTest, FilesAndFoldersThatVanishOrHaveLongNamesAreSkippedCleanly) {
  const std::string longName = std::string(251, 'n') + ".wav";  // 255 bytes
  Put("sub/x.wav");
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
    Put(name);
  }
  Put(longName);
  for (int i = 0; i < 30; ++i) {
    Put("big/song" + std::to_string(i) + ".wav", 1);
  }
  Start();
  App().GetSettings().recursiveSearch = 0;
  Playlist& playlist = App().GetPlaylist();

  // A folder removed while it is being read, a part at a time.
  Browser().SetEntriesPerPart(5);
  SetFolder(music_ / "big");
  Browser().Open();
  ASSERT_TRUE(Browser().Busy());
  // At five entries a part, most of the thirty songs are still unread when the folder disappears.
  fs::remove_all(music_ / "big");
  ASSERT_TRUE(WaitForWork());
  // Only an upper bound is checked, because the system may already have handed over names that
  // were not yet listed.
  EXPECT_LE(Rows().Count(), 30);
  EXPECT_EQ(Rows().title, Slashed(music_ / "big"));
  TapTitle();
  // The parent folder is also read five entries at a time, so its rows are complete only after
  // this wait.
  ASSERT_TRUE(WaitForWork());
  Browser().SetEntriesPerPart(0);

  // The 255-byte name is listed (its row shows what a row holds); its path does not fit a
  // playlist entry and is refused.
  ASSERT_EQ(RowTexts().size(), 5u);
  // The rows are sub, a.wav, b.wav, c.wav and the long name, as big is gone by now.
  EXPECT_EQ(Rows().rows[4].text, FromUtf8(longName).substr(0, ListItem::kTextUnits - 1));
  LongPressRow(4);
  Choose(0);  // "Append item and play"
  ASSERT_TRUE(WaitForWork());
  EXPECT_EQ(playlist.Count(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].text.find(u"259"), std::u16string::npos);

  // A file removed after the listing: tapping it plays the folder as it is now.
  fs::remove(music_ / "b.wav");
  // The row is still there because the list has not been read again. The folder is read afresh for
  // playing, so b.wav is missing from the result.
  TapRow(2);  // b.wav
  ASSERT_TRUE(WaitForWork());
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"a.wav", u"c.wav"}));
  EXPECT_EQ(Window().CurrentScreen(), kScreenPlayer);

  // A subfolder removed after the listing adds nothing and leaves the playlist as it was.
  Browser().Open();
  ASSERT_TRUE(WaitForWork());
  fs::remove_all(music_ / "sub");
  LongPressRow(0);
  Choose(1);  // "Enqueue item"
  ASSERT_TRUE(WaitForWork());
  EXPECT_EQ(PlaylistNames(), (std::vector<std::u16string>{u"a.wav", u"c.wav"}));
  // An item that adds nothing leaves the browser open, unlike a successful "Enqueue item", which
  // goes to the player screen.
  EXPECT_EQ(Window().CurrentScreen(), kScreenList);
  // Nothing here saved the playlist.
  EXPECT_FALSE(fs::exists(program_ / "playlist.qpl"));
}

TEST_F(MainWindowBrowserTest, TheBrowserFolderIsKeptAcrossRestarts) {
  Put("kept/a.wav");
  Start();
  Browser().Open();
  TapRow(0);
  ASSERT_EQ(Folder(), Slashed(music_ / "kept"));
  player_.reset();  // closes and saves config.dat
  // Calls MakeAndStart directly, because Start would set the folder to music_ and hide what
  // config.dat brought back.
  ASSERT_TRUE(MakeAndStart(QSize(kWidth, kHeight)));
  EXPECT_EQ(Folder(), Slashed(music_ / "kept"));
}

TEST_F(MainWindowBrowserTest, TheDefaultFolderIsTheUsersMusicFolder) {
  const fs::path config = folder_.Path("config");
  fs::create_directories(config);
  fs::create_directories(folder_.Path("home") / "Tunes");
  // The $HOME in the value has to be replaced by the variable's content, so the expected folder
  // lies below the test's own home.
  std::ofstream(config / "user-dirs.dirs") << "# written by a test\n"
                                           << "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n";
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied into strings, because a later setenv may invalidate the pointers that getenv returned.
  // An empty optional records that the variable was not set.
  const std::optional<std::string> savedConfig =
      oldConfig ? std::optional<std::string>(oldConfig) : std::nullopt;
  const std::optional<std::string> savedHome =
      oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("HOME", folder_.Path("home").c_str(), 1);
  // Both variables have to be in place by now, as the default folder is worked out during the
  // start. Start is avoided because it would overwrite that folder.
  ASSERT_TRUE(MakeAndStart(QSize(kWidth, kHeight)));
  EXPECT_EQ(Folder(), Slashed(folder_.Path("home") / "Tunes"));
  // The environment belongs to the whole process, so later tests would see the changed values. A
  // variable that was unset before is removed again, not left empty.
  savedConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1)
              : ::unsetenv("XDG_CONFIG_HOME");
  savedHome ? ::setenv("HOME", savedHome->c_str(), 1) : ::unsetenv("HOME");
}

TEST_F(MainWindowBrowserTest, AfterALanguageChangeTheMenusAndThePlaylistTitleFollow) {
  Start();
  // Begins with a full copy of the built-in texts, so that only the two entries replaced below can
  // differ: 18, used for the playlist's title and the soft key, and 28, the first row of the item
  // menu.
  std::vector<std::u16string> entries(kUiStringCount);
  for (int i = 0; i < kUiStringCount; ++i) {
    entries[static_cast<size_t>(i)] = std::u16string(BuiltInUiString(i));
  }
  entries[18] = u"Wiedergabeliste";
  entries[28] = u"Anh\u00E4ngen und abspielen";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeLanguageFile(entries, bytes));
  const fs::path file = folder_.Path("test.qlg");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(UiStrings().LoadLanguageFile(FromUtf8(file.string())));
  // The menus and the title hold their own copies of the texts, so loading a language does not
  // show in them until they are relabelled.
  Window().RelabelForLanguage();
  EXPECT_EQ(Browser().ItemMenu().rows[0].text, u"Anh\u00E4ngen und abspielen");
  EXPECT_EQ(Browser().PlaylistView().title, u"Wiedergabeliste");
  Browser().Open();
  EXPECT_EQ(Window().RightSoftKeyText(), "Wiedergabeliste");
  // The string table outlives this window, so the built-in texts are put back for later tests.
  // Relabelling once more also checks the way back.
  UiStrings().LoadBuiltIn();
  Window().RelabelForLanguage();
  EXPECT_EQ(Browser().ItemMenu().rows[0].text, u"Append item and play");
}

}  // namespace
}  // namespace qv
