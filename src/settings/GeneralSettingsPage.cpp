/*
 * Shows the general settings and writes them back when the page is accepted. Load refreshes the
 * texts in the current language and then sets the controls from Settings; nothing changes until
 * Store. Store works in stages: the output options, which need the engine closed and the song
 * reopened, then the check list, then the volume, and finally the host is told to apply the
 * result. The option rows are addressed by OptionRow throughout, so the enum, kOptionTexts and the
 * flags in Load have to keep the same order.
 */
#include "settings/GeneralSettingsPage.h"

#include <QComboBox>
#include <QListWidgetItem>

#include <array>

#include "app/Application.h"
#include "app/Settings.h"
#include "audio/PlayerEngine.h"
#include "settings/PageControls.h"
#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "skin/StringTable.h"
#include "ui_GeneralSettingsPage.h"

namespace qv {
namespace {

constexpr int kStrTitle = 9;
constexpr int kStrThreadPriority = 52;
constexpr int kStrSleepAction = 55;
constexpr int kStrPrebuffer = 58;
constexpr int kStrOutputPrebuffer = 59;
constexpr int kStrLeftSoftkey = 60;
constexpr int kStrNoKeyLock = 101;

// Drop-down rows, in the order of the values they stand for.
constexpr std::array kPriorityTexts = {53, 109, 54, 110, 111};  // Low .. High
constexpr std::array kSleepActionTexts = {57, 56};              // Stop music, Close application
constexpr std::array kLeftSoftkeyTexts = {56, 61, 7, 1};        // Close, Minimize, Blank, Browser
// The options list, by OptionRow.
constexpr std::array kOptionTexts = {62, 63, 64, 65, 100, 102, 106, 107, 108};
// Catches a row added to OptionRow without its text, or the reverse; it cannot catch a wrong
// order.
static_assert(kOptionTexts.size() == GeneralSettingsPage::kOptionRowCount);

constexpr int kPrebufferStepMs = 100;
constexpr int kOutputPrebufferStepPercent = 5;
constexpr int kSleepActionCloseRow = 1;

template <size_t N>
void FillDropDown(QComboBox& box, const std::array<int, N>& texts) {
  // Load runs at every opening, so the rows of the previous opening are removed first. This also
  // loses the selection, which Load sets again afterwards.
  box.clear();
  for (int text : texts) {
    box.addItem(UiText(text));
  }
}

uint8_t Flag(bool on) {
  return on ? 1 : 0;
}

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(PageHost& host, Application& app)
    : FullScreenPage(host.PageParent()),
      host_(host),
      app_(app),
      ui_(std::make_unique<Ui::GeneralSettingsPage>()) {
  ui_->setupUi(Form());
  for (QComboBox* box : {ui_->threadPriority, ui_->sleepAction, ui_->leftSoftkeyAction}) {
    EnlargeFont(*box);
  }
  ui_->prebufferMs->setRange(kPrebufferMsRange.min, kPrebufferMsRange.max);
  ui_->prebufferMs->setSingleStep(kPrebufferStepMs);
  ui_->outputPrebufferPercent->setRange(kOutputPrebufferPercentRange.min,
                                        kOutputPrebufferPercentRange.max);
  ui_->outputPrebufferPercent->setSingleStep(kOutputPrebufferStepPercent);
  // The items are created once, without text; WriteTexts labels them at each opening.
  // OptionChecked and SetOptionChecked use the item without a null check and rely on every row
  // existing from here on.
  for (size_t row = 0; row < kOptionTexts.size(); ++row) {
    auto* item = new QListWidgetItem(ui_->options);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  }
}

GeneralSettingsPage::~GeneralSettingsPage() = default;

std::u16string GeneralSettingsPage::Title() const {
  return std::u16string(GetUiString(kStrTitle));
}

bool GeneralSettingsPage::OptionChecked(OptionRow row) const {
  return ui_->options->item(row)->checkState() == Qt::Checked;
}

void GeneralSettingsPage::SetOptionChecked(OptionRow row, bool checked) {
  ui_->options->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void GeneralSettingsPage::WriteTexts() {
  ui_->threadPriorityLabel->setText(UiText(kStrThreadPriority));
  ui_->sleepActionLabel->setText(UiText(kStrSleepAction));
  ui_->prebufferLabel->setText(UiText(kStrPrebuffer));
  ui_->outputPrebufferLabel->setText(UiText(kStrOutputPrebuffer));
  ui_->leftSoftkeyLabel->setText(UiText(kStrLeftSoftkey));
  FillDropDown(*ui_->threadPriority, kPriorityTexts);
  FillDropDown(*ui_->sleepAction, kSleepActionTexts);
  FillDropDown(*ui_->leftSoftkeyAction, kLeftSoftkeyTexts);
  for (size_t row = 0; row < kOptionTexts.size(); ++row) {
    ui_->options->item(static_cast<int>(row))->setText(UiText(kOptionTexts[row]));
  }
  // Comes after the new texts are in place, since their length can change with the language.
  ui_->options->FitRows();
}

void GeneralSettingsPage::Load() {
  // Has to come first: refilling the drop-downs would discard the indexes set below.
  WriteTexts();
  const Settings& settings = app_.GetSettings();
  ui_->threadPriority->setCurrentIndex(settings.threadPriority);
  // Any non-zero action shows as row 1, the close row; Store turns that row back into
  // kSleepActionCloseApplication.
  ui_->sleepAction->setCurrentIndex(settings.sleepAction != 0 ? 1 : 0);
  ui_->leftSoftkeyAction->setCurrentIndex(settings.leftSoftkeyAction);
  ui_->prebufferMs->setValue(settings.prebufferMs);
  ui_->outputPrebufferPercent->setValue(settings.outputPrebufferPercent);
  // One flag per OptionRow, in the enum's order; swapping two entries would show one option's
  // state on another's row.
  const std::array<uint8_t, kOptionRowCount> flags = {
      settings.forceClearType,  settings.lockKeysInStandby, settings.prevNextChangeSong,
      settings.readId3Tags,     settings.rememberPosition,  settings.publishSongInfo,
      settings.useSystemVolume, settings.showAlbumArt,      settings.playOnStart,
  };
  for (int row = 0; row < kOptionRowCount; ++row) {
    SetOptionChecked(static_cast<OptionRow>(row), flags[static_cast<size_t>(row)] != 0);
  }
  // Leaves no row current, so the list opens without a highlighted option.
  ui_->options->setCurrentRow(-1);
}

void GeneralSettingsPage::Store() {
  Settings& settings = app_.GetSettings();
  settings.sleepAction =
      ui_->sleepAction->currentIndex() == kSleepActionCloseRow ? kSleepActionCloseApplication : 0;
  StoreOutputOptions();
  StoreOptions();
  // Runs after StoreOptions, so that useSystemVolume already holds the new choice when the volume
  // is applied.
  StoreVolume();
  settings.playOnStart = Flag(OptionChecked(kRowPlayOnStart));
  settings.leftSoftkeyAction =
      kLeftSoftkeyActionRange.Clamp(ui_->leftSoftkeyAction->currentIndex());
  // Tests the flag StoreOptions has just written, so the running state is published as soon as
  // publishing is switched on here.
  if (settings.publishSongInfo) {
    app_.Status().PublishRunning(1);
  }
  // Last, when all the page's values are in the settings.
  host_.ApplyChangedSettings();
}

void GeneralSettingsPage::StoreOutputOptions() {
  Settings& settings = app_.GetSettings();
  PlayerEngine& engine = app_.Engine();
  // The engine takes new output options only while it is closed: the song stops and starts
  // again where it was. A paused song is left stopped at its position.
  const PlayerState state = engine.GetState();
  // State and position are read before Stop and Close, because they decide below whether and where
  // the song resumes.
  const int32_t position = state != PlayerState::Stopped ? engine.GetPosition() : 0;
  if (state != PlayerState::Stopped) {
    engine.Stop();
  }
  engine.Close();
  settings.prebufferMs = kPrebufferMsRange.Clamp(ui_->prebufferMs->value());
  settings.outputPrebufferPercent =
      kOutputPrebufferPercentRange.Clamp(ui_->outputPrebufferPercent->value());
  settings.threadPriority =
      static_cast<uint8_t>(kThreadPriorityRange.Clamp(ui_->threadPriority->currentIndex()));
  // Falls between Close and Open: the settings are complete and the engine is still closed.
  ApplyOutputOptions(settings, engine);
  // With no song playing or paused there is nothing to reopen, and the engine stays closed with
  // its new options.
  if (state != PlayerState::Playing && state != PlayerState::Paused) {
    return;
  }
  Playlist& playlist = app_.GetPlaylist();
  const int32_t loaded = app_.Playback().loadedIndex;
  // The playlist may no longer hold the loaded index, so it is checked before its entry is read.
  if (!playlist.IsValidIndex(loaded) || !engine.Open(playlist.Entry(loaded).path)) {
    return;  // the engine's own failure handling applies
  }
  // A song playing at position 61000 is opened again, moved to 61000 and played; a paused one goes
  // through the same steps without Play.
  engine.SeekTo(position);
  if (state == PlayerState::Playing) {
    engine.Play();
  }
}

void GeneralSettingsPage::StoreOptions() {
  Settings& settings = app_.GetSettings();
  settings.forceClearType = Flag(OptionChecked(kRowForceClearType));
  const bool lockKeys = OptionChecked(kRowLockKeys);
  // Switching the lock off is accepted on every device. Switching it on where it is not supported
  // shows the error and keeps the stored value, while the remaining options are still saved.
  if (!lockKeys || app_.KeyLockSupported()) {
    settings.lockKeysInStandby = Flag(lockKeys);
  } else {
    host_.ShowMessageBox(GetUiString(kStrNoKeyLock), GetUiString(kStrError), MessageIcon::Error);
  }
  settings.prevNextChangeSong = Flag(OptionChecked(kRowPrevNextChangeSong));
  settings.readId3Tags = Flag(OptionChecked(kRowReadId3Tags));
  settings.rememberPosition = Flag(OptionChecked(kRowRememberPosition));
  settings.publishSongInfo = Flag(OptionChecked(kRowPublishSongInfo));
  // Publishing follows at once, from the next song on.
  app_.Status().SetPublishSongInfo(settings.publishSongInfo != 0);
  settings.useSystemVolume = Flag(OptionChecked(kRowUseSystemVolume));
  const uint8_t showAlbumArt = Flag(OptionChecked(kRowShowAlbumArt));
  // Compared with the stored value before it is replaced, so the song is selected again only when
  // the option really changed and an ordinary OK does not disturb it.
  if (showAlbumArt != settings.showAlbumArt) {
    settings.showAlbumArt = showAlbumArt;
    app_.SelectSong(0, true);  // the current song again, with or without its cover
  }
}

void GeneralSettingsPage::StoreVolume() {
  // With the system volume on, the player's own level goes to full and the mixer's level
  // becomes the player's volume.
  app_.ApplySystemVolume();
  // The percentage is read from the settings after ApplySystemVolume returns, so a level set there
  // by that call is the one passed on.
  app_.ChangeVolume(app_.GetSettings().volumePercent, false);
}

}  // namespace qv
