#pragma once

#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/Playlist.h"
#include "screens/ItemList.h"

namespace qv {

class Application;
class ApplicationUi;
class ListScreen;
class BrowserWork;

// Rows of the browser's menus.
constexpr int kItemMenuRows = 5;
constexpr int kBrowseOptionsMenuRows = 9;
constexpr int kPlaylistOptionsMenuRows = 7;
constexpr int kPlaylistItemMenuRows = 7;
constexpr int kMoveTargetMenuRows = 4;
constexpr int kMoveOptionsMenuRows = 1;

// Icons of the browser's rows and title.
constexpr int kIconFolder = 0;
constexpr int kIconFile = 1;
constexpr int kIconOtherEntry = 26;
constexpr int kIconPlayingEntry = 27;
constexpr int kIconCurrentEntry = 28;
constexpr int kIconFolderTitle = 53;

// The screen from which the user fills and edits the playlist, shown in the list screen. It
// browses the folders for playable files, edits the playlist, and moves one playlist entry to
// a new place. The folder shown is the browserFolder setting, so it survives restarts.
//
// Listing a folder and adding folders read the file system a part at a time: a folder of many
// thousand entries or a tree of many thousand songs keeps the window responsive, shows its
// progress in the title bar and can be cancelled with the left soft key. Work that is over
// within its first part (the usual case) happens at once.
class MediaBrowser {
 public:
  enum class Mode { kBrowseFolder = 0, kEditPlaylist = 1, kMoveItem = 2 };

  // The references must outlive the browser; ui shows its message boxes.
  MediaBrowser(Application& app, ListScreen& list, ApplicationUi& ui);
  ~MediaBrowser();
  MediaBrowser(const MediaBrowser&) = delete;
  MediaBrowser& operator=(const MediaBrowser&) = delete;

  // (Re)writes every menu row and the playlist's title from the string table (after a
  // language change).
  void Relabel();
  // Shows the browser: the folder list, or the playlist editor when it was left in the editor
  // (a move in progress is abandoned).
  void Open();
  // The playlist's current or playing entry changed: the editor shows it.
  void RefreshView();
  // The list screen's events (ListEvent).
  void OnListEvent(int event, ItemList& list, int argument);

  // Work in progress (listing or adding).
  bool Busy() const;
  // Runs the work in progress to its end at once.
  void FinishWork();
  void CancelWork();
  // Each part of the work reads at most this many entries (tests make the parts small).
  void SetEntriesPerPart(size_t entries) { entriesPerPart_ = entries; }

  // State, for the window and tests.
  Mode CurrentMode() const { return mode_; }
  bool Visible() const { return visible_; }
  ItemList& FolderList() { return folderList_; }
  ItemList& PlaylistView() { return playlistView_; }
  int FolderCount() const { return folderCount_; }
  ItemList& ItemMenu() { return itemMenu_; }
  ItemList& BrowseOptionsMenu() { return browseOptionsMenu_; }
  ItemList& MoveTargetMenu() { return moveTargetMenu_; }
  // The folder shown: browserFolder, made a usable folder path first.
  std::u16string CurrentFolder();

  // A row of the folder list: the full name (a row's text holds at most 99 units).
  struct Entry {
    std::u16string name;
    bool isDirectory = false;
  };
  // What is added, in order, and what follows once it is in the playlist.
  struct AddSource {
    std::u16string path;
    bool folder = false;
  };
  struct AddPlan {
    bool clearFirst = false;
    std::vector<AddSource> sources;
    // Runs with the entry count before the add and whether the playlist grew.
    std::function<void(int32_t first, bool grew)> then;
  };
  // Called by the work when it is over.
  void ApplyListing(std::vector<Entry> entries, int error, std::u16string_view selectName,
                    bool amongFolders);
  void FinishAdding(AddPlan& plan, std::vector<std::u16string> paths, bool full);

 private:
  // Modes and views.
  void ShowFolders(std::u16string_view selectName, bool amongFolders);
  void ShowEditor();
  void CancelMove();
  void RebuildPlaylistView(bool keepChecks);
  // After an edit of the playlist: a new shuffled order, the view rebuilt with selected (held
  // to the list) scrolled into view.
  void ShowPlaylistChange(int selected);
  void ReturnToPlayer();
  void CloseMenu();
  void OpenMenu(ItemList& menu);

  // Folders.
  void Relist(std::u16string_view selectName, bool amongFolders);
  void EnterFolder(int row);
  void GoUp();
  bool SetFolder(std::u16string_view folder);
  std::u16string RowPath(int row) const;

  // Adding.
  void StartAdding(AddPlan plan);
  bool ItemAction(int action);
  void PlayAddedAndReturn(int32_t first, bool grew);
  AddSource RowSource(int row) const;
  void AddCurrentFolder(bool clearFirst, std::u16string tapped = {});
  void AddCheckedRows(bool clearFirst);
  void SetAllChecks(ItemList& list, int how);

  // Work.
  void StartWork(std::unique_ptr<BrowserWork> work);
  void RunPart();
  void ShowProgress();
  void EndWork(bool cancelled);

  // Events by mode.
  void OnBrowseEvent(int event, int argument);
  void OnEditEvent(int event, int argument);
  void OnMoveEvent(int event, int argument);
  void OnItemMenu(int row);
  void OnBrowseOptionsMenu(int row);
  void OnPlaylistOptionsMenu(int row);
  void OnPlaylistItemMenu(int row);
  void OnMoveTargetMenu(int row);
  void ToggleRecursiveSearch(ItemList& menu, int row);
  int Selected() const;

  Application& app_;
  ListScreen& list_;
  ApplicationUi& ui_;
  bool visible_ = false;
  Mode mode_ = Mode::kBrowseFolder;
  ItemList folderList_;
  std::vector<Entry> entries_;  // the full names behind folderList's rows
  int folderCount_ = 0;
  ItemList playlistView_;
  int movingIndex_ = -1;
  ItemList itemMenu_;
  ItemList browseOptionsMenu_;
  ItemList playlistOptionsMenu_;
  ItemList playlistItemMenu_;
  ItemList moveTargetMenu_;
  ItemList moveOptionsMenu_;

  std::unique_ptr<BrowserWork> work_;
  QTimer partTimer_;
  size_t entriesPerPart_ = 0;  // 0: as many as fit in a part's time
};

}  // namespace qv
