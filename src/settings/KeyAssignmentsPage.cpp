/*
 * Shows the key map as a list and lets the user remove, edit or add bindings. A row number doubles
 * as the index into keys_.Bindings(), so a change goes to the key map first and then to the
 * matching row. Edit and Add open the map-key dialog, which returns at once and calls back when it
 * closes; an accepted result is read from its pending keys and command. The two treat duplicates
 * differently: an edit onto keys bound elsewhere is refused with a message, while an add gives the
 * existing binding the new command.
 */
#include "settings/KeyAssignmentsPage.h"

#include <QFontMetrics>
#include <QListWidgetItem>

#include <algorithm>

#include <string>

#include "platform/Text.h"
#include "settings/KeyMap.h"
#include "settings/MapKeyDialog.h"
#include "settings/PageHost.h"
#include "settings/PageText.h"
#include "skin/StringTable.h"
#include "ui_KeyAssignmentsPage.h"

namespace qv {
namespace {

constexpr char16_t kTitle[] = u"Key assignments";
constexpr char16_t kRowSeparator[] = u" \u2014 ";
constexpr char16_t kDuplicateFormat[] = u"The key %1 has already been mapped for command (%2).";
// Rows stand 1.2 times the text height apart: a tenth of it above and below each row.
constexpr double kRowSpacingScale = 0.1;

// Command 12 gives "Volume up", 13 gives "Unknown command 13".
std::u16string CommandText(int command) {
  if (KeyMap::IsKeyCommand(command)) {
    return std::u16string(KeyMap::CommandName(command));
  }
  // A binding read from a keys.dat of another version: kept, shown, and never run.
  return u"Unknown command " + FromUtf8(std::to_string(command));
}

}  // namespace

KeyAssignmentsPage::KeyAssignmentsPage(PageHost& host, KeyMap& keys)
    : FullScreenPage(host.PageParent()),
      host_(host),
      keys_(keys),
      ui_(std::make_unique<Ui::KeyAssignmentsPage>()) {
  ui_->setupUi(Form());
  // A text height of 20 gives a spacing of 2; the cast drops the fraction, so 15 gives 1.
  ui_->bindings->setSpacing(
      static_cast<int>(QFontMetrics(ui_->bindings->font()).height() * kRowSpacingScale));
  QObject::connect(ui_->bindings, &QListWidget::currentRowChanged, this,
                   [this](int) { SelectionChanged(); });
  QObject::connect(ui_->bindings, &QListWidget::itemSelectionChanged, this,
                   [this] { SelectionChanged(); });
  QObject::connect(ui_->remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  QObject::connect(ui_->edit, &QPushButton::clicked, this, [this] { EditSelected(); });
  QObject::connect(ui_->add, &QPushButton::clicked, this, [this] { AddBinding(); });
}

// Defined here because destroying the unique_ptr members needs the full types, which the header
// only declares.
KeyAssignmentsPage::~KeyAssignmentsPage() = default;

std::u16string KeyAssignmentsPage::Title() const {
  return kTitle;
}

// KeyText brings its own parentheses, so only the command gets them here.
std::u16string KeyAssignmentsPage::RowText(int command, const std::u16string& keyText) {
  return keyText + kRowSeparator + u"(" + CommandText(command) + u")";
}

void KeyAssignmentsPage::Load() {
  FillRows();
}

void KeyAssignmentsPage::FillRows() {
  QListWidget& list = *ui_->bindings;
  list.clear();
  for (const KeyBinding& binding : keys_.Bindings()) {
    list.addItem(ToQt(RowText(binding.command, KeyMap::KeyText(binding.keys))));
  }
  list.setCurrentRow(-1);
  // Called directly, as no signal comes when the current row was already -1.
  SelectionChanged();
}

void KeyAssignmentsPage::SelectRow(int row) {
  ui_->bindings->setCurrentRow(row);
  SelectionChanged();
}

void KeyAssignmentsPage::SelectionChanged() {
  const QListWidget& list = *ui_->bindings;
  // The current row and the selection can change separately, so both must be there before the
  // buttons work.
  const bool selected = list.currentRow() >= 0 && !list.selectedItems().isEmpty();
  ui_->remove->setEnabled(selected);
  ui_->edit->setEnabled(selected);
}

void KeyAssignmentsPage::RemoveSelected() {
  const int row = ui_->bindings->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= keys_.Bindings().size()) {
    return;
  }
  keys_.Remove(static_cast<size_t>(row));
  // takeItem passes ownership of the item to the caller, hence the delete.
  delete ui_->bindings->takeItem(row);
  const int count = ui_->bindings->count();
  // Removing row 2 of 3 leaves two rows and selects min(2, 1) = 1; an emptied list selects
  // nothing.
  SelectRow(count == 0 ? -1 : std::min(row, count - 1));
}

MapKeyDialog& KeyAssignmentsPage::OpenMapKey() {
  if (!mapKey_) {
    mapKey_ = std::make_unique<MapKeyDialog>(*this, host_, keys_);
  }
  return *mapKey_;
}

void KeyAssignmentsPage::EditSelected() {
  const int row = ui_->bindings->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= keys_.Bindings().size()) {
    return;
  }
  const KeyBinding binding = keys_.Bindings()[static_cast<size_t>(row)];
  const size_t index = static_cast<size_t>(row);
  // Open copies the keys before it returns, so the pointer to a local is enough; the callback runs
  // later and holds the index by value.
  OpenMapKey().Open(&binding.keys, binding.command, [this, index](bool accepted) {
    if (accepted) {
      EditFinished(index);
    }
  });
}

void KeyAssignmentsPage::EditFinished(size_t index) {
  const KeyBinding edited{mapKey_->PendingKeys(), static_cast<uint16_t>(mapKey_->PendingCommand())};
  if (const std::optional<size_t> other = keys_.Replace(index, edited)) {
    const QString text = ToQt(kDuplicateFormat)
                             .arg(ToQt(KeyMap::KeyText(edited.keys)),
                                  ToQt(CommandText(keys_.Bindings()[*other].command)));
    host_.ShowMessageBox(FromQt(text), GetUiString(kStrError), MessageIcon::Error);
    return;
  }
  // Replace also gives an empty result for an index outside the map, where nothing was stored and
  // no row may be touched.
  if (index >= keys_.Bindings().size()) {
    return;
  }
  ui_->bindings->item(static_cast<int>(index))
      ->setText(ToQt(RowText(edited.command, KeyMap::KeyText(edited.keys))));
  SelectRow(static_cast<int>(index));
}

void KeyAssignmentsPage::AddBinding() {
  // Null keys keep OK disabled until a key is captured; command 0 preselects "Play/pause".
  OpenMapKey().Open(nullptr, 0, [this](bool accepted) {
    if (accepted) {
      AddFinished();
    }
  });
}

void KeyAssignmentsPage::AddFinished() {
  const KeyBinding added{mapKey_->PendingKeys(), static_cast<uint16_t>(mapKey_->PendingCommand())};
  const size_t countBefore = keys_.Bindings().size();
  const size_t index = keys_.Assign(added);
  const QString text = ToQt(RowText(added.command, KeyMap::KeyText(added.keys)));
  // With 5 bindings before, an index of 0 to 4 means the keys were already bound and that row is
  // rewritten; 5 means a binding was appended and needs a new row.
  if (index < countBefore) {
    ui_->bindings->item(static_cast<int>(index))->setText(text);
  } else {
    ui_->bindings->addItem(text);
  }
  SelectRow(static_cast<int>(index));
}

}  // namespace qv
