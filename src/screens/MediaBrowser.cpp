/*
 * Runs one list screen in three modes: browsing folders, editing the playlist and moving a
 * playlist entry, with OnListEvent passing events to the handler of mode_. Folder reads and song
 * searches are BrowserWork objects held in work_: StartWork runs a first part at once, a timer
 * runs the rest, and EndWork takes the object out and calls its Complete. A listing ends in
 * ApplyListing, which fills entries_ and folderList_; an addition ends in FinishAdding, which
 * appends the paths and calls the plan's continuation. Row paths are built from the browserFolder
 * setting plus entries_, so the two must describe the same folder whenever a row is used.
 */
#include "screens/MediaBrowser.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "app/Application.h"
#include "app/ApplicationUi.h"
#include "app/Settings.h"
#include "platform/FileFind.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "playlist/FolderWalk.h"
#include "resources/BuiltInStrings.h"
#include "screens/ListScreen.h"
#include "skin/StringTable.h"

namespace qv {
namespace {

// Strings of the text table.
constexpr int kStrMediaBrowser = 1;
constexpr int kStrPlaylist = 18;
constexpr int kStrPlaylistEditor = 66;
constexpr int kStrMedia = 67;
constexpr int kStrPlaylistMoveItem = 68;
constexpr int kStrSetAsNextRefused = 103;

// Fixed English texts that the text table does not have.
constexpr std::u16string_view kUnreadableFolder = u"This folder cannot be read: ";
constexpr std::u16string_view kReadingFolder = u"Reading the folder: ";
constexpr std::u16string_view kEntriesSoFar = u" entries";
constexpr std::u16string_view kAddingSongs = u"Adding songs: ";
constexpr std::u16string_view kSongsSoFar = u" found";
constexpr std::u16string_view kPlaylistFull =
    u"The playlist is full: it holds at most 65535 songs. The songs that did not fit were not "
    u"added.";
constexpr std::u16string_view kPathsTooLong =
    u" songs were not added: their paths are longer than the 259 characters a playlist entry "
    u"holds.";
constexpr std::u16string_view kFolderPathTooLong =
    u"This folder cannot be opened: its path is longer than the 259 characters the player "
    u"keeps.";

constexpr char16_t kSeparator = u'/';
constexpr std::u16string_view kRoot = u"/";

// A part of the work stops after this long, so that the window handles its events between
// parts, or after this many entries when nothing else says.
constexpr auto kPartTime = std::chrono::milliseconds(8);
constexpr size_t kEntriesPerStep = 256;

// The handlers switch on row positions, not on text ids, so moving a row in one of the tables
// below means changing its handler too.
struct MenuRow {
  int textId;
  int icon;
  bool separatorAfter;
};

// Rows 0 to 3 stand in the order of ItemActionKind, because OnItemMenu passes the row straight to
// ItemAction.
constexpr MenuRow kItemMenu[kItemMenuRows] = {
    {28, 12, false}, {29, 17, true}, {19, 42, false}, {20, 13, true}, {23, 44, false}};
// OnBrowseOptionsMenu reads these in groups: 0 and 1 add the current folder, 2 and 3 the checked
// rows, 4 toggles the recursive search, 5 to 7 change the checks and 8 returns to the player.
constexpr MenuRow kBrowseOptionsMenu[kBrowseOptionsMenuRows] = {
    {19, 42, false}, {20, 13, false}, {21, 43, false}, {22, 14, true}, {23, 44, true},
    {24, 23, false}, {25, 24, false}, {26, 25, true},  {27, 15, false}};
constexpr MenuRow kPlaylistOptionsMenu[kPlaylistOptionsMenuRows] = {
    {39, 31, false}, {40, 32, true}, {41, 45, true}, {24, 23, false},
    {25, 24, false}, {26, 25, true}, {27, 15, false}};
constexpr MenuRow kPlaylistItemMenu[kPlaylistItemMenuRows] = {
    {21, 16, false}, {42, 17, true}, {43, 29, true}, {44, 46, false},
    {45, 47, true},  {46, 30, true}, {47, 48, false}};
constexpr MenuRow kMoveTargetMenu[kMoveTargetMenuRows] = {
    {48, 33, false}, {49, 34, true}, {50, 35, true}, {51, 36, false}};
constexpr MenuRow kMoveOptionsMenu[kMoveOptionsMenuRows] = {{51, 36, false}};

// Rows of the menus the handlers name.
constexpr int kRecursiveSearchInItemMenu = 4;
constexpr int kRecursiveSearchInOptions = 4;
// The values follow three neighbouring menu rows, so a handler gets one by subtracting the first
// row's number: 5 in the browse options, 3 in the playlist options.
enum CheckChange { kCheckAll = 0, kCheckNone = 1, kCheckInvert = 2 };

// Item actions, also the values of browserTapAction.
enum ItemActionKind { kAppendAndPlay = 0, kEnqueue = 1, kPlayFolder = 2, kAppendFolder = 3 };

std::u16string_view Text(int id) {
  return GetUiString(id);
}

std::u16string Number(size_t value) {
  return FromUtf8(std::to_string(value));
}

// Fills a menu with texts and icons. Check marks are carried over by position, and only when the
// number of rows is unchanged, so that refilling a menu with new texts does not lose them. They
// are copied out before Resize, which may touch the rows.
void FillMenu(ItemList& menu, std::span<const MenuRow> rows) {
  const bool keepChecks = menu.Count() == static_cast<int>(rows.size());
  std::vector<bool> checks;
  for (const auto& row : menu.rows) {
    checks.push_back(row.checked);
  }
  menu.Resize(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool checked = keepChecks && checks[i];
    SetListItem(menu, static_cast<int>(i), Text(rows[i].textId), rows[i].icon, checked,
                rows[i].separatorAfter, false);
  }
}

// Puts folders before files and sorts each group by name without regard to case: "A.mp3", "b"
// (folder), "a" (folder) become "a", "b", "A.mp3". folderCount_ works as a border between the
// groups only because of this order.
bool EntryLess(const auto& a, const auto& b) {
  if (a.isDirectory != b.isDirectory) {
    return a.isDirectory;
  }
  return CompareNoCase(a.name, b.name) < 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Work done a part at a time

class BrowserWork {
 public:
  // Virtual because work_ owns the object through a pointer to this base class.
  virtual ~BrowserWork() = default;
  // Reads at most maxEntries entries; true once the work is over.
  virtual bool Step(size_t maxEntries) = 0;
  virtual std::u16string Progress() const = 0;
  // The work is over (or was cancelled): its result goes to the browser.
  virtual void Complete(MediaBrowser& browser, bool cancelled) = 0;
};

// Reads one folder's entries: folders and playable files, hidden ones left out.
class ListingWork : public BrowserWork {
 public:
  ListingWork(std::u16string folder, std::vector<std::u16string> extensions,
              std::u16string selectName, bool amongFolders)
      : folder_(std::move(folder)),
        extensions_(std::move(extensions)),
        selectName_(std::move(selectName)),
        amongFolders_(amongFolders) {}

  bool Step(size_t maxEntries) override {
    // The folder is opened in the first step, not in the constructor. A failure to open ends the
    // work normally, so Complete still runs and passes the error on.
    if (!opened_) {
      opened_ = true;
      if (!reader_.Open(folder_)) {
        error_ = reader_.Error();
        return true;
      }
    }
    batch_.clear();
    const bool more = reader_.Read(batch_, maxEntries);
    for (auto& found : batch_) {
      // The extension test applies to files only; a folder is kept whatever its name ends in,
      // unless it is hidden.
      if (IsHiddenName(found.name) ||
          (!found.isDirectory && !HasSupportedExtension(found.name, extensions_))) {
        continue;
      }
      entries_.push_back({std::move(found.name), found.isDirectory});
    }
    if (!more) {
      // An error counts only when nothing was collected. A folder that fails halfway through is
      // shown with the entries read up to then.
      error_ = entries_.empty() ? reader_.Error() : 0;
    }
    return !more;
  }

  std::u16string Progress() const override {
    return std::u16string(kReadingFolder) + Number(entries_.size()) + std::u16string(kEntriesSoFar);
  }

  void Complete(MediaBrowser& browser, bool /*cancelled*/) override {
    // Cancelled, the entries read so far are shown.
    browser.ApplyListing(std::move(entries_), error_, selectName_, amongFolders_);
  }

 private:
  std::u16string folder_;
  std::vector<std::u16string> extensions_;
  std::u16string selectName_;
  bool amongFolders_;
  FolderReader reader_;
  bool opened_ = false;
  int error_ = 0;
  std::vector<FoundFile> batch_;
  std::vector<MediaBrowser::Entry> entries_;
};

// Collects the songs of the plan's sources in order: files as they are, folders walked.
class AddingWork : public BrowserWork {
 public:
  AddingWork(MediaBrowser::AddPlan plan, std::vector<std::u16string> extensions, bool recursive,
             size_t limit)
      : plan_(std::move(plan)),
        extensions_(std::move(extensions)),
        recursive_(recursive),
        limit_(limit) {}

  // Each turn of the loop either advances the open walk or takes the next source. Only an
  // unfinished walk returns false; plain files are taken without a pause and do not count towards
  // maxEntries.
  bool Step(size_t maxEntries) override {
    while (next_ < plan_.sources.size() || walk_) {
      if (walk_) {
        if (!walk_->Step(maxEntries)) {
          return false;
        }
        // Full and TakePaths are read before the walk is destroyed below. With walk_ empty again,
        // the next turn goes on to the following source.
        full_ = full_ || walk_->Full();
        for (auto& path : walk_->TakePaths()) {
          paths_.push_back(std::move(path));
        }
        walk_.reset();
        if (full_) {
          return true;
        }
        continue;
      }
      const auto& source = plan_.sources[next_++];
      // Reaching the limit means full only when another source is still waiting, since this test
      // comes after one has been taken from the plan.
      if (paths_.size() >= limit_) {
        full_ = true;
        return true;
      }
      if (source.folder) {
        // The walk gets what is left of the limit: with a limit of 11 and 4 paths collected it may
        // find 7. The test above keeps this at 1 or more, so the unsigned subtraction cannot wrap.
        walk_ = std::make_unique<FolderWalk>(source.path, recursive_, extensions_,
                                             limit_ - paths_.size());
      } else {
        paths_.push_back(source.path);
      }
    }
    return true;
  }

  std::u16string Progress() const override {
    // Songs of the running walk are counted separately, because they join paths_ only when that
    // walk is over.
    const size_t found = paths_.size() + (walk_ ? walk_->SongsFound() : 0);
    return std::u16string(kAddingSongs) + Number(found) + std::u16string(kSongsSoFar);
  }

  void Complete(MediaBrowser& browser, bool cancelled) override {
    // A cancelled addition changes nothing: the playlist is not cleared, no song is appended and
    // the plan's continuation is not called.
    if (!cancelled) {
      browser.FinishAdding(plan_, std::move(paths_), full_);
    }
  }

 private:
  MediaBrowser::AddPlan plan_;
  std::vector<std::u16string> extensions_;
  bool recursive_;
  size_t limit_;
  // Index of the first source not yet started. The work is over when it reaches the end of the
  // plan and walk_ is empty.
  size_t next_ = 0;
  std::unique_ptr<FolderWalk> walk_;
  std::vector<std::u16string> paths_;
  bool full_ = false;
};

// ---------------------------------------------------------------------------------------
// Construction and labels

MediaBrowser::MediaBrowser(Application& app, ListScreen& list, ApplicationUi& ui)
    : app_(app), list_(list), ui_(ui) {
  folderList_.titleIcon = kIconFolderTitle;
  folderList_.checkMarks = true;
  playlistView_.titleIcon = -1;
  playlistView_.checkMarks = true;
  Relabel();
  // With an interval of zero the timer fires whenever the event loop has no other events waiting,
  // which lets input and painting in between two parts.
  partTimer_.setInterval(0);
  QObject::connect(&partTimer_, &QTimer::timeout, [this] { RunPart(); });
}

MediaBrowser::~MediaBrowser() {
  partTimer_.stop();
}

// Reads the menu texts and the playlist title again from the text table. The constructor uses it
// for the first fill; later calls keep the check marks through FillMenu. The other captions are
// fetched where they are shown.
void MediaBrowser::Relabel() {
  FillMenu(itemMenu_, kItemMenu);
  FillMenu(browseOptionsMenu_, kBrowseOptionsMenu);
  FillMenu(playlistOptionsMenu_, kPlaylistOptionsMenu);
  FillMenu(playlistItemMenu_, kPlaylistItemMenu);
  FillMenu(moveTargetMenu_, kMoveTargetMenu);
  FillMenu(moveOptionsMenu_, kMoveOptionsMenu);
  playlistView_.title = Text(mode_ == Mode::kMoveItem ? kStrPlaylistMoveItem : kStrPlaylist);
}

// ---------------------------------------------------------------------------------------
// Opening and the modes

void MediaBrowser::Open() {
  // Cleared again by kListLeaving. RefreshView and EndWork look at it so that they do not draw on
  // a screen that is no longer shown.
  visible_ = true;
  if (mode_ == Mode::kBrowseFolder) {
    list_.ShowList(
        Text(kStrMediaBrowser), Text(kStrOptions), Text(kStrPlaylist), folderList_,
        [this](int event, ItemList& list, int argument) { OnListEvent(event, list, argument); });
    // Comes after ShowList, because a listing may draw the list and change the left soft key
    // straight away.
    Relist({}, false);
    return;
  }
  // An interrupted move is not resumed: opening in kMoveItem lands in the plain editor, which is
  // why the title is set again too.
  mode_ = Mode::kEditPlaylist;
  playlistView_.title = Text(kStrPlaylist);
  RebuildPlaylistView(false);
  list_.ShowList(
      Text(kStrPlaylistEditor), Text(kStrOptions), Text(kStrMedia), playlistView_,
      [this](int event, ItemList& list, int argument) { OnListEvent(event, list, argument); });
}

void MediaBrowser::ShowFolders(std::u16string_view selectName, bool amongFolders) {
  // The mode is set before Relist, since ShowProgress and ApplyListing draw only in kBrowseFolder.
  mode_ = Mode::kBrowseFolder;
  list_.SetSoftKeyCaption(1, Text(kStrPlaylist));
  list_.SetListTitle(Text(kStrMediaBrowser));
  list_.SetListModel(folderList_);
  Relist(selectName, amongFolders);
}

void MediaBrowser::ShowEditor() {
  mode_ = Mode::kEditPlaylist;
  list_.SetSoftKeyCaption(1, Text(kStrMedia));
  list_.SetListTitle(Text(kStrPlaylistEditor));
  RebuildPlaylistView(false);
  // The notice may still hold the message about an unreadable folder, which must not appear over
  // an empty playlist.
  list_.SetEmptyNotice({});
  list_.SetListModel(playlistView_);
}

// Leaves the move mode without touching the playlist. OnMoveTargetMenu also calls it after a
// completed move, to restore the captions and the mode.
void MediaBrowser::CancelMove() {
  mode_ = Mode::kEditPlaylist;
  list_.SetSoftKeyCaption(1, Text(kStrMedia));
  playlistView_.title = Text(kStrPlaylist);
  list_.DrawList();
}

void MediaBrowser::ReturnToPlayer() {
  list_.LeaveListScreen();
}

void MediaBrowser::CloseMenu() {
  list_.CloseListMenu();
}

void MediaBrowser::OpenMenu(ItemList& menu) {
  list_.OpenListMenu(menu);
}

int MediaBrowser::Selected() const {
  return playlistView_.selected;
}

// ---------------------------------------------------------------------------------------
// The playlist view

void MediaBrowser::RebuildPlaylistView(bool keepChecks) {
  const Playlist& playlist = app_.GetPlaylist();
  const int count = playlist.Count();
  // Checks are kept by row number, so they would land on other songs if the count had changed; in
  // that case they are all dropped.
  keepChecks = keepChecks && playlistView_.Count() == count;
  const int loaded = app_.Playback().loadedIndex;
  const int current = playlist.currentIndex;
  playlistView_.Resize(count);
  for (int i = 0; i < count; ++i) {
    // The loaded song wins over the current one: with loaded 3 and current 5, row 3 gets the
    // playing icon and row 5 the current icon; when both are 3 only the playing icon shows.
    const int icon = i == loaded    ? kIconPlayingEntry
                     : i == current ? kIconCurrentEntry
                                    : kIconOtherEntry;
    const bool checked = keepChecks && playlistView_.rows[static_cast<size_t>(i)].checked;
    SetListItem(playlistView_, i, FileNamePart(playlist.Entry(i).path), icon, checked, false,
                false);
  }
}

// Follow-up for edits that add, remove or reorder entries. The shuffle order is rebuilt for the
// new entries, and checks are dropped because rows no longer match their old songs. The selection
// is capped: after deleting the last of five rows, 4 becomes 3, and an emptied playlist gives -1.
void MediaBrowser::ShowPlaylistChange(int selected) {
  app_.GetPlaylist().RebuildShuffle();
  RebuildPlaylistView(false);
  playlistView_.selected = std::min(selected, playlistView_.Count() - 1);
  list_.EnsureSelectionVisible();
  list_.DrawList();
}

void MediaBrowser::RefreshView() {
  // Nothing is lost by skipping the update here, since Open and ShowEditor rebuild the view before
  // they show it.
  if (!visible_ || mode_ == Mode::kBrowseFolder) {
    return;
  }
  const int selected = playlistView_.selected;
  // A song change keeps the rows the user has checked.
  RebuildPlaylistView(true);
  playlistView_.selected = std::min(selected, playlistView_.Count() - 1);
  list_.ClampScroll();
  list_.DrawList();
}

// ---------------------------------------------------------------------------------------
// Folders

std::u16string MediaBrowser::CurrentFolder() {
  Settings& settings = app_.GetSettings();
  std::u16string folder = FieldText(settings.browserFolder);
  // Only an absolute path is accepted from the settings; an empty or relative one is replaced by
  // the music folder.
  if (folder.empty() || folder.front() != kSeparator) {
    folder = MusicFolder();
  }
  // The stored folder must end in '/': RowPath appends names to it directly and GoUp cuts off its
  // last character.
  if (folder.back() != kSeparator) {
    folder.push_back(kSeparator);
  }
  // The cleaned path is written back, so that code reading the setting directly, such as RowPath,
  // sees the same folder. A path that does not fit the field gives way to the root.
  if (!SetFieldText(settings.browserFolder, folder)) {
    folder = std::u16string(kRoot);
    SetFieldText(settings.browserFolder, folder);
  }
  return folder;
}

bool MediaBrowser::SetFolder(std::u16string_view folder) {
  if (!SetFieldText(app_.GetSettings().browserFolder, folder)) {
    ui_.ShowMessageBox(kFolderPathTooLong, Text(kStrError), MessageIcon::Error);
    return false;
  }
  return true;
}

// Joins the stored folder and the entry name, "/music/" and "a.mp3" giving "/music/a.mp3". There
// is no range check, so the caller must pass a row that exists in entries_.
std::u16string MediaBrowser::RowPath(int row) const {
  return FieldText(app_.GetSettings().browserFolder) + entries_[static_cast<size_t>(row)].name;
}

// Starts reading the current folder. Until ApplyListing runs, entries_ still belongs to the
// previous listing; OnListEvent keeps rows from being used meanwhile by ignoring taps and menus
// while work_ is set.
void MediaBrowser::Relist(std::u16string_view selectName, bool amongFolders) {
  const std::u16string folder = CurrentFolder();
  folderList_.title = folder;
  StartWork(std::make_unique<ListingWork>(folder, app_.SupportedExtensions(),
                                          std::u16string(selectName), amongFolders));
}

void MediaBrowser::ApplyListing(std::vector<Entry> entries, int error,
                                std::u16string_view selectName, bool amongFolders) {
  // The sort is stable, so names that differ only in case stay in the order in which they were
  // read.
  std::stable_sort(entries.begin(), entries.end(), EntryLess<Entry, Entry>);
  entries_ = std::move(entries);
  const std::u16string folder = FieldText(app_.GetSettings().browserFolder);
  folderList_.title = folder;
  folderList_.Resize(static_cast<int>(entries_.size()));
  folderCount_ = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    // As folders come first, a row is a folder exactly when its number is below this count.
    folderCount_ += entry.isDirectory ? 1 : 0;
    SetListItem(folderList_, static_cast<int>(i), entry.name,
                entry.isDirectory ? kIconFolder : kIconFile, false, false, entry.isDirectory);
  }
  folderList_.selected = -1;
  folderList_.scrollOffset = 0;
  if (!selectName.empty()) {
    // After going up, the name to select is that of a folder, so the search stops before the
    // files; a file of the same name is not picked.
    const size_t end = amongFolders ? static_cast<size_t>(folderCount_) : entries_.size();
    for (size_t i = 0; i < end; ++i) {
      if (CompareNoCase(entries_[i].name, selectName) == 0) {
        folderList_.selected = static_cast<int>(i);
      }
    }
  }
  list_.SetEmptyNotice(error != 0 ? std::u16string(kUnreadableFolder) + ErrorText(error) + u"."
                                  : std::u16string());
  if (mode_ == Mode::kBrowseFolder) {
    list_.EnsureSelectionVisible();
    list_.DrawList();
  }
}

void MediaBrowser::EnterFolder(int row) {
  std::u16string folder = RowPath(row);
  // Adds the '/' that RowPath leaves off, to keep the stored folder in its usual form.
  folder.push_back(kSeparator);
  if (!SetFolder(folder)) {
    return;
  }
  folderList_.scrollOffset = 0;
  Relist({}, false);
}

// Shows the parent folder and selects the one just left: from "/music/rock/" it lists "/music"
// with "rock" selected, and CurrentFolder supplies the missing '/'. At the root both parts are
// empty, so the root is listed again with no selection.
void MediaBrowser::GoUp() {
  // The folder ends in '/': without it, its name is the file-name part and its parent the
  // folder part (none above the root).
  const std::u16string folder = CurrentFolder();
  // This view points into folder, which therefore has to stay alive and unchanged while the two
  // parts are taken.
  const std::u16string_view trimmed = std::u16string_view(folder).substr(0, folder.size() - 1);
  const std::u16string parent = FolderPart(trimmed);
  const std::u16string name = FileNamePart(trimmed);
  SetFolder(parent.empty() ? std::u16string(kRoot) : parent);
  Relist(name, true);
}

// ---------------------------------------------------------------------------------------
// Adding

void MediaBrowser::StartAdding(AddPlan plan) {
  Playlist& playlist = app_.GetPlaylist();
  // The clearing happens only in FinishAdding, so a plan that clears first counts on the whole
  // capacity instead of the room left now.
  const size_t room = plan.clearFirst ? static_cast<size_t>(kMaxPlaylistEntries) : playlist.Room();
  // One path more than there is room for, so that a full playlist is reported as full.
  StartWork(std::make_unique<AddingWork>(std::move(plan), app_.SupportedExtensions(),
                                         app_.GetSettings().recursiveSearch != 0, room + 1));
}

void MediaBrowser::FinishAdding(AddPlan& plan, std::vector<std::u16string> paths, bool full) {
  Playlist& playlist = app_.GetPlaylist();
  // Clearing waits until the search is over, so a cancelled search leaves the old playlist as it
  // was.
  if (plan.clearFirst) {
    playlist.ClearPlaylist();
  }
  // Taken after the clearing, so it is the index the first new song will get: 0 for a cleared
  // playlist, 12 when 12 songs are already there.
  const int32_t first = playlist.Count();
  AddResult result = playlist.AppendPaths(paths);
  // Either stage can run out of room: the search at its limit, or the append itself.
  result.full = result.full || full;
  if (result.full) {
    ui_.ShowMessageBox(kPlaylistFull, Text(kStrMessage), MessageIcon::Information);
  }
  if (result.refusedPaths > 0) {
    ui_.ShowMessageBox(
        Number(static_cast<size_t>(result.refusedPaths)) + std::u16string(kPathsTooLong),
        Text(kStrMessage), MessageIcon::Information);
  }
  // Called even when no song was added; the second argument tells the continuation whether the
  // playlist grew.
  if (plan.then) {
    plan.then(first, playlist.Count() > first);
  }
}

// Item action A: 0 append and play, 1 enqueue (the selected row), 2 play and 3 append the
// current folder. False when the browser stays (nothing was added).
bool MediaBrowser::ItemAction(int action) {
  const int selected = folderList_.selected;
  if (action == kAppendAndPlay || action == kEnqueue) {
    if (selected < 0 || selected >= folderList_.Count()) {
      return false;
    }
    AddPlan plan;
    plan.sources.push_back(RowSource(selected));
    // Runs when the search is over, possibly long after ItemAction has returned, so the action is
    // captured by value. Enqueue leaves the current song alone unless the playlist was empty
    // (first is 0), when the new song becomes the current one.
    plan.then = [this, action](int32_t first, bool grew) {
      if (grew) {
        if (action == kAppendAndPlay || first == 0) {
          app_.SelectSong(first, false);
        }
        if (action == kAppendAndPlay) {
          app_.PlayCurrent();
        }
      }
      app_.GetPlaylist().RebuildShuffle();
      if (grew) {
        ReturnToPlayer();
      }
    };
    CloseMenu();
    StartAdding(std::move(plan));
    return true;
  }
  if (action != kPlayFolder && action != kAppendFolder) {
    return false;
  }
  // Only a song row gives a path to start from. With a folder or no row selected the path is
  // empty, and playing starts at the first song added.
  const std::u16string tapped =
      selected >= folderCount_ && selected < folderList_.Count() ? RowPath(selected) : u"";
  AddCurrentFolder(action == kPlayFolder, tapped);
  return true;
}

void MediaBrowser::PlayAddedAndReturn(int32_t first, bool grew) {
  if (grew) {
    app_.SelectSong(first, false);
    app_.PlayCurrent();
  }
  // Done even when nothing was added, because FinishAdding may have cleared the playlist.
  app_.GetPlaylist().RebuildShuffle();
  ReturnToPlayer();
}

// Describes a row as a source for an AddPlan; folder paths get a closing '/', like the path
// CurrentFolder returns.
MediaBrowser::AddSource MediaBrowser::RowSource(int row) const {
  AddSource source{RowPath(row), row < folderCount_};
  if (source.folder) {
    source.path.push_back(kSeparator);
  }
  return source;
}

void MediaBrowser::AddCurrentFolder(bool clearFirst, std::u16string tapped) {
  AddPlan plan;
  plan.clearFirst = clearFirst;
  plan.sources.push_back({CurrentFolder(), true});
  plan.then = [this, tapped = std::move(tapped)](int32_t first, bool grew) {
    // Play from the tapped song when it came in with the folder, else from the first added.
    const Playlist& playlist = app_.GetPlaylist();
    int32_t start = first;
    // Compares whole paths among the new entries only. With first 10 and the tapped song found at
    // 13, playing starts at 13; without a match start stays at 10.
    for (int32_t i = first; grew && !tapped.empty() && i < playlist.Count(); ++i) {
      if (playlist.Entry(i).path == tapped) {
        start = i;
        break;
      }
    }
    PlayAddedAndReturn(start, grew);
  };
  CloseMenu();
  StartAdding(std::move(plan));
}

void MediaBrowser::AddCheckedRows(bool clearFirst) {
  AddPlan plan;
  plan.clearFirst = clearFirst;
  // Rows are taken from top to bottom, so checked folders are added before checked songs.
  for (int row = 0; row < folderList_.Count(); ++row) {
    if (!folderList_.rows[static_cast<size_t>(row)].checked) {
      continue;
    }
    plan.sources.push_back(RowSource(row));
  }
  plan.then = [this](int32_t first, bool grew) { PlayAddedAndReturn(first, grew); };
  CloseMenu();
  StartAdding(std::move(plan));
}

// Changes the checks without drawing; the caller has to refresh the screen. Any value other than
// kCheckAll and kCheckNone inverts.
void MediaBrowser::SetAllChecks(ItemList& list, int how) {
  for (auto& row : list.rows) {
    row.checked = how == kCheckAll ? true : how == kCheckNone ? false : !row.checked;
  }
}

// ---------------------------------------------------------------------------------------
// Work a part at a time

bool MediaBrowser::Busy() const {
  return work_ != nullptr;
}

void MediaBrowser::StartWork(std::unique_ptr<BrowserWork> work) {
  // One work runs at a time. The old one is ended through EndWork, so a cancelled listing still
  // applies what it has read before the new work starts.
  if (work_) {
    CancelWork();
  }
  work_ = std::move(work);
  // The first part runs right here, so a small folder is finished before this returns and the
  // Cancel key never appears.
  RunPart();
  if (work_) {
    // More than one part: the user sees the progress and can cancel.
    list_.SetSoftKeyCaption(0, Text(kStrCancel));
    ShowProgress();
    partTimer_.start();
  }
}

void MediaBrowser::RunPart() {
  if (!work_) {
    partTimer_.stop();
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  bool done = false;
  do {
    // A nonzero entriesPerPart_ makes a part exactly one step of that size, independent of the
    // clock. Otherwise steps repeat until the time is up, checked after each step: steps of 3 ms
    // end the part after the third, at 9 ms.
    done = work_->Step(entriesPerPart_ != 0 ? entriesPerPart_ : kEntriesPerStep);
  } while (!done && entriesPerPart_ == 0 && std::chrono::steady_clock::now() - start < kPartTime);
  if (!done) {
    ShowProgress();
    return;
  }
  EndWork(false);
}

// Progress borrows the title of the folder list; EndWork puts the folder path back.
void MediaBrowser::ShowProgress() {
  if (work_ && mode_ == Mode::kBrowseFolder) {
    folderList_.title = work_->Progress();
    list_.DrawList();
  }
}

// Ends the work, finished or cancelled. work_ must be set; RunPart and CancelWork check that
// first.
void MediaBrowser::EndWork(bool cancelled) {
  partTimer_.stop();
  // Moved out before Complete runs, so that Busy is already false and a nested StartWork or
  // CancelWork cannot end the same work twice. The local pointer keeps the object alive until the
  // end.
  std::unique_ptr<BrowserWork> work = std::move(work_);
  if (list_.LeftCaption() != Text(kStrOptions)) {
    list_.SetSoftKeyCaption(0, Text(kStrOptions));  // the progress is over
  }
  folderList_.title = FieldText(app_.GetSettings().browserFolder);
  work->Complete(*this, cancelled);
  // Tested after Complete, whose continuation may have left the screen.
  if (mode_ == Mode::kBrowseFolder && visible_) {
    list_.DrawList();
  }
}

// Runs the remaining parts without returning to the event loop; EndWork empties work_ and so ends
// the loop.
void MediaBrowser::FinishWork() {
  while (work_) {
    RunPart();
  }
}

void MediaBrowser::CancelWork() {
  if (work_) {
    EndWork(true);
  }
}

// ---------------------------------------------------------------------------------------
// Events

void MediaBrowser::OnListEvent(int event, ItemList& /*list*/, int argument) {
  if (event == kListLeaving) {
    // Cleared before the work is cancelled, so that the last draw in EndWork is skipped.
    visible_ = false;
    CancelWork();
    return;
  }
  // Handled before the busy check below, so this button leaves the screen in every mode, even
  // during a long read.
  if (event == kListOkButton) {
    CancelWork();
    ReturnToPlayer();
    return;
  }
  if (work_) {
    // While the file system is read only the left soft key (Cancel) acts.
    if (event == kListLeftSoftKey) {
      CancelWork();
    }
    return;
  }
  switch (mode_) {
    case Mode::kBrowseFolder:
      OnBrowseEvent(event, argument);
      break;
    case Mode::kEditPlaylist:
      OnEditEvent(event, argument);
      break;
    case Mode::kMoveItem:
      OnMoveEvent(event, argument);
      break;
  }
}

void MediaBrowser::OnBrowseEvent(int event, int argument) {
  const int selected = folderList_.selected;
  switch (event) {
    case kListTapped:
      if (selected >= 0 && selected < folderList_.Count()) {
        if (selected < folderCount_) {
          EnterFolder(selected);
        } else {
          // The stored value is forced into the range of the actions, so 9 acts as kAppendFolder
          // and -1 as kAppendAndPlay.
          ItemAction(
              std::clamp<int>(app_.GetSettings().browserTapAction, kAppendAndPlay, kAppendFolder));
        }
      }
      break;
    case kListTitleTapped:
      GoUp();
      break;
    case kListLeftSoftKey:
      // Set on each opening, because the same setting can also be changed from the item menu,
      // which has its own check mark.
      browseOptionsMenu_.rows[kRecursiveSearchInOptions].checked =
          app_.GetSettings().recursiveSearch != 0;
      OpenMenu(browseOptionsMenu_);
      break;
    case kListLongPress:
      itemMenu_.rows[kRecursiveSearchInItemMenu].checked = app_.GetSettings().recursiveSearch != 0;
      OpenMenu(itemMenu_);
      break;
    case kListRightSoftKey:
      ShowEditor();
      break;
    case kListMenuAnswered:
      // Both menus answer with the same event and only a row number, so the address of the open
      // menu decides which handler gets it.
      if (list_.OpenMenu() == &itemMenu_) {
        OnItemMenu(argument);
      } else if (list_.OpenMenu() == &browseOptionsMenu_) {
        OnBrowseOptionsMenu(argument);
      }
      break;
    default:
      break;
  }
}

// Flips the setting and its check mark in the given menu. StartAdding reads the setting when it
// creates the work, so the change counts from the next addition.
void MediaBrowser::ToggleRecursiveSearch(ItemList& menu, int row) {
  Settings& settings = app_.GetSettings();
  settings.recursiveSearch = settings.recursiveSearch != 0 ? 0 : 1;
  menu.rows[static_cast<size_t>(row)].checked = settings.recursiveSearch != 0;
  OpenMenu(menu);  // shows the new check mark; the menu stays open
}

void MediaBrowser::OnItemMenu(int row) {
  if (row >= kAppendAndPlay && row <= kAppendFolder) {
    // On success ItemAction has already closed the menu itself; only a refusal is left to close
    // here.
    if (!ItemAction(row)) {
      CloseMenu();
    }
  } else if (row == kRecursiveSearchInItemMenu) {
    ToggleRecursiveSearch(itemMenu_, row);
  }
}

void MediaBrowser::OnBrowseOptionsMenu(int row) {
  switch (row) {
    case 0:
    case 1:
      // Row 0 clears the playlist first, row 1 appends to it. Both then play from the first song
      // added, as no tapped song is passed.
      AddCurrentFolder(row == 0);
      break;
    case 2:
    case 3:
      AddCheckedRows(row == 2);
      break;
    case kRecursiveSearchInOptions:
      ToggleRecursiveSearch(browseOptionsMenu_, row);
      break;
    case 5:
    case 6:
    case 7:
      SetAllChecks(folderList_, row - 5);
      CloseMenu();
      break;
    case 8:
      ReturnToPlayer();
      break;
    default:
      break;
  }
}

void MediaBrowser::OnEditEvent(int event, int argument) {
  const int selected = Selected();
  switch (event) {
    case kListTapped:
      if (selected >= 0 && selected < playlistView_.Count()) {
        app_.SelectSong(selected, false);
        // Tapping the song that is already loaded only goes back to the player and does not start
        // it again.
        if (selected != app_.Playback().loadedIndex) {
          app_.PlayCurrent();
        }
        ReturnToPlayer();
      }
      break;
    case kListLeftSoftKey:
      OpenMenu(playlistOptionsMenu_);
      break;
    case kListLongPress:
      OpenMenu(playlistItemMenu_);
      break;
    case kListRightSoftKey:
      ShowFolders({}, false);
      break;
    case kListMenuAnswered:
      if (list_.OpenMenu() == &playlistOptionsMenu_) {
        OnPlaylistOptionsMenu(argument);
      } else if (list_.OpenMenu() == &playlistItemMenu_) {
        OnPlaylistItemMenu(argument);
      }
      break;
    default:
      break;
  }
}

void MediaBrowser::OnPlaylistOptionsMenu(int row) {
  Playlist& playlist = app_.GetPlaylist();
  const int selected = Selected();
  switch (row) {
    case 0:
      CloseMenu();
      // The checks of the view are copied to the playlist as marks, both set and unset, so that
      // marks left from earlier do not decide what is deleted.
      for (int i = 0; i < playlistView_.Count() && i < playlist.Count(); ++i) {
        playlist.SetMarked(i, playlistView_.rows[static_cast<size_t>(i)].checked);
      }
      playlist.DeleteMarked();
      ShowPlaylistChange(selected);
      break;
    case 1:
      CloseMenu();
      playlist.ClearPlaylist();
      ShowPlaylistChange(selected);
      break;
    case 2:
      CloseMenu();
      // A negative index means that no entry is loaded, and the selection stays where it is.
      if (app_.Playback().loadedIndex >= 0) {
        playlistView_.selected = app_.Playback().loadedIndex;
        list_.EnsureSelectionVisible();
        list_.DrawList();
      }
      break;
    case 3:
    case 4:
    case 5:
      CloseMenu();
      SetAllChecks(playlistView_, row - 3);
      list_.DrawList();
      break;
    case 6:
      ReturnToPlayer();
      break;
    default:
      break;
  }
}

void MediaBrowser::OnPlaylistItemMenu(int row) {
  Playlist& playlist = app_.GetPlaylist();
  const int selected = Selected();
  // Tested against the playlist itself, since the rows below use the number as an index into it.
  const bool valid = selected >= 0 && selected < playlist.Count();
  switch (row) {
    case 0:
      if (valid) {
        app_.SelectSong(selected, false);
        app_.PlayCurrent();
        ReturnToPlayer();
      }
      break;
    case 1:
      if (app_.GetSettings().prevNextChangeSong != 0) {
        CloseMenu();
        ui_.ShowMessageBox(Text(kStrSetAsNextRefused), Text(kStrError), MessageIcon::Error);
      } else if (valid) {
        app_.SelectSong(selected, false);
        ReturnToPlayer();
      }
      break;
    case 2:
      CloseMenu();
      if (valid) {
        // DeleteMarked removes everything marked, so older marks must go before this one entry is
        // marked.
        playlist.ClearMarks();
        playlist.SetMarked(selected, true);
        playlist.DeleteMarked();
        ShowPlaylistChange(selected);
      }
      break;
    case 3:
      CloseMenu();
      if (valid && selected > 0) {
        playlist.SwapEntries(selected, selected - 1);
        // The selection follows the moved song, so repeating the command carries it further up.
        ShowPlaylistChange(selected - 1);
      }
      break;
    case 4:
      CloseMenu();
      if (valid && selected < playlist.Count() - 1) {
        playlist.SwapEntries(selected, selected + 1);
        ShowPlaylistChange(selected + 1);
      }
      break;
    case 5:
      CloseMenu();
      if (valid) {
        // Remembers the entry to move while the user picks a target row. The playlist stays
        // unchanged until OnMoveTargetMenu uses this index.
        movingIndex_ = selected;
        mode_ = Mode::kMoveItem;
        playlistView_.title = Text(kStrPlaylistMoveItem);
        list_.SetSoftKeyCaption(1, Text(kStrCancel));
        list_.DrawList();
      }
      break;
    case 6:
      CloseMenu();
      if (valid) {
        const std::u16string path = playlist.Entry(selected).path;
        // The entry's folder becomes the browser's folder, and the listing then selects the song
        // by its file name. If the path does not fit, SetFolder shows the message and the editor
        // stays.
        if (SetFolder(FolderPart(path))) {
          ShowFolders(FileNamePart(path), false);
        }
      }
      break;
    default:
      break;
  }
}

void MediaBrowser::OnMoveEvent(int event, int argument) {
  const int selected = Selected();
  switch (event) {
    case kListTapped:
    case kListLongPress:
      // The row chosen here is the target; the entry being moved is in movingIndex_.
      if (selected >= 0 && selected < playlistView_.Count()) {
        OpenMenu(moveTargetMenu_);
      }
      break;
    case kListLeftSoftKey:
      OpenMenu(moveOptionsMenu_);
      break;
    case kListRightSoftKey:
      CancelMove();
      break;
    case kListMenuAnswered:
      if (list_.OpenMenu() == &moveTargetMenu_) {
        OnMoveTargetMenu(argument);
      } else if (list_.OpenMenu() == &moveOptionsMenu_ && argument == 0) {
        CloseMenu();
        CancelMove();
      }
      break;
    default:
      break;
  }
}

void MediaBrowser::OnMoveTargetMenu(int row) {
  Playlist& playlist = app_.GetPlaylist();
  const int selected = Selected();
  switch (row) {
    case 0:
    case 1: {
      CloseMenu();
      // MoveEntry returns the index to select afterwards, which need not be the target row. Its
      // last argument tells row 0 from row 1.
      ShowPlaylistChange(playlist.MoveEntry(movingIndex_, selected, row == 0));
      CancelMove();
      break;
    }
    case 2:
      CloseMenu();
      playlist.SwapEntries(movingIndex_, selected);
      // After the swap the moved song stands in the target row, so that row stays selected.
      ShowPlaylistChange(selected);
      CancelMove();
      break;
    case 3:
      CloseMenu();
      CancelMove();
      break;
    default:
      break;
  }
}

}  // namespace qv
