#pragma once

#include <memory>
#include <string>

#include "settings/FullScreenPage.h"

namespace Ui {
class GeneralSettingsPage;
}

namespace qv {

class Application;
class PageHost;

// "General settings": the decoding thread's priority, the prebuffer lengths, the sleep action,
// the left soft key's action and the list of on/off options. OK hands changed output options to
// the engine (a playing song goes on from where it was) and makes the options that were taken
// at start-up (song info publishing, album art, volume, fonts, soft-key label) follow at once.
class GeneralSettingsPage : public FullScreenPage {
 public:
  // Rows of the options list, in order.
  enum OptionRow {
    kRowForceClearType,
    kRowLockKeys,
    kRowPrevNextChangeSong,
    kRowReadId3Tags,
    kRowRememberPosition,
    kRowPublishSongInfo,
    kRowUseSystemVolume,
    kRowShowAlbumArt,
    kRowPlayOnStart,
    kOptionRowCount,
  };

  // Where the keys cannot be locked while the display is off (Application::KeyLockSupported),
  // ticking that option is refused with a message.
  GeneralSettingsPage(PageHost& host, Application& app);
  ~GeneralSettingsPage() override;

  Ui::GeneralSettingsPage& Controls() const { return *ui_; }
  bool OptionChecked(OptionRow row) const;
  void SetOptionChecked(OptionRow row, bool checked);

 protected:
  std::u16string Title() const override;
  void Load() override;
  void Store() override;

 private:
  void WriteTexts();
  void StoreOutputOptions();
  void StoreOptions();
  void StoreVolume();

  PageHost& host_;
  Application& app_;
  std::unique_ptr<Ui::GeneralSettingsPage> ui_;
};

}  // namespace qv
