/*
 * Lets the user pick a key combination and a command, and reports the outcome once through the
 * callback given to Open. Tapping the capture control starts a capture in the key map; its keys go
 * to the host, and the chord comes back through Captured. OK needs a pending key and no running
 * capture. Each way of closing passes through done, which ends the capture and calls back.
 */
#include "settings/MapKeyDialog.h"

#include <QApplication>
#include <QEvent>

#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "ui_MapKeyDialog.h"

namespace qv {
namespace {

constexpr char16_t kTitle[] = u"Map key";
constexpr char16_t kSelectKey[] = u"Select key";
constexpr char16_t kSelectKeyAgain[] = u"Select key...";
constexpr char16_t kCancelCapture[] = u"Cancel";
constexpr char16_t kPressKey[] = u"(Press hardware key...)";
constexpr char16_t kNoKey[] = u"(No key assigned)";

}  // namespace

MapKeyDialog::MapKeyDialog(QWidget& page, PageHost& host, KeyMap& keys)
    : QDialog(&page), page_(page), keys_(keys), ui_(std::make_unique<Ui::MapKeyDialog>()) {
  ui_->setupUi(this);
  // Items are added in id order, so the combo box index is the command id.
  for (int command = 0; command < kKeyCommandCount; ++command) {
    ui_->command->addItem(ToQt(KeyMap::CommandName(command)));
  }
  ui_->keymapper->SetClickHandler([this] { ToggleCapture(); });
  // The handlers keep a reference to the host, which must outlive this dialog.
  ui_->keymapper->SetKeyHandlers([&host](int code) { host.KeyDown(code); },
                                 [&host](int code) { host.KeyUp(code); });
  QObject::connect(ui_->ok, &QPushButton::clicked, this, [this] { ChooseOk(); });
  page_.installEventFilter(this);
}

MapKeyDialog::~MapKeyDialog() {
  page_.removeEventFilter(this);
  // The running capture holds this dialog's pointer and must not stay in the key map.
  if (open_) {
    keys_.EndCapture();
  }
}

void MapKeyDialog::Open(const KeyCombination* keys, int command,
                        std::function<void(bool accepted)> finished) {
  // A call while open is dropped together with its callback.
  if (open_) {
    return;
  }
  finished_ = std::move(finished);
  setWindowTitle(ToQt(kTitle));
  hasPendingKey_ = keys != nullptr;
  pendingKeys_ = hasPendingKey_ ? *keys : KeyCombination{};
  // An id outside the list, such as 20, starts as command 0, since the combo box has no item for
  // it.
  pendingCommand_ = KeyMap::IsKeyCommand(command) ? command : 0;
  accepted_ = false;
  keys_.EndCapture();
  ui_->command->setCurrentIndex(pendingCommand_);
  ui_->keymapper->setText(ToQt(kSelectKey));
  ui_->keyLabel->setText(ToQt(hasPendingKey_ ? KeyMap::KeyText(pendingKeys_) : kNoKey));
  ShowCapturing(false);
  open_ = true;
  QDialog::open();
}

void MapKeyDialog::ShowCapturing(bool capturing) {
  ui_->ok->setEnabled(!capturing && hasPendingKey_);
  ui_->commandLabel->setEnabled(!capturing);
  ui_->command->setEnabled(!capturing);
}

void MapKeyDialog::ToggleCapture() {
  if (!open_) {
    return;
  }
  if (!keys_.Capturing()) {
    ui_->keymapper->setText(ToQt(kCancelCapture));
    ui_->keyLabel->setText(ToQt(kPressKey));
    keys_.BeginCapture([this](const KeyCombination& chord) { Captured(chord); });
    ShowCapturing(true);
    return;
  }
  keys_.EndCapture();
  // Cancelling also drops the key held before, so OK stays disabled until another is captured.
  hasPendingKey_ = false;
  ui_->keymapper->setText(ToQt(kSelectKeyAgain));
  ui_->keyLabel->setText(ToQt(kNoKey));
  ShowCapturing(false);
}

// The key map clears the capture before calling this, so the next tap starts a new one.
void MapKeyDialog::Captured(const KeyCombination& chord) {
  pendingKeys_ = chord;
  hasPendingKey_ = true;
  ui_->keymapper->setText(ToQt(kSelectKeyAgain));
  ui_->keyLabel->setText(ToQt(KeyMap::KeyText(chord)));
  ShowCapturing(false);
}

void MapKeyDialog::ChooseOk() {
  if (!open_ || !hasPendingKey_ || keys_.Capturing()) {
    return;
  }
  pendingCommand_ = ui_->command->currentIndex();
  // Set before accept(), which runs done and reports it; it also stops eventFilter from rejecting
  // when the page becomes active during closing.
  accepted_ = true;
  accept();
}

void MapKeyDialog::done(int result) {
  QDialog::done(result);
  // Closing can be asked for twice; only the first pass reports.
  if (!open_) {
    return;
  }
  open_ = false;
  keys_.EndCapture();
  if (finished_) {
    // Moved to a local first, so the callback may call Open again and set a new one.
    const std::function<void(bool)> finished = std::move(finished_);
    finished_ = nullptr;
    finished(accepted_);
  }
}

// The page gets this event on losing activation too, so the active window is checked as well.
bool MapKeyDialog::eventFilter(QObject* watched, QEvent* event) {
  // A tap outside the dialog, on the page under it, ends it without a binding.
  if (open_ && !accepted_ && watched == &page_ && event->type() == QEvent::ActivationChange &&
      QApplication::activeWindow() == &page_) {
    reject();
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qv
