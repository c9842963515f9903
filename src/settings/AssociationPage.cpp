/*
 * Shows which file types open with the player and what opening a file does, and writes the user's
 * changes back. Load fills the controls and records each row's association in associatedAtOpen_;
 * Store compares the ticks with that record and acts on the differences alone, so Load has to run
 * first. The differences go two ways: as one job to the registry publisher, and as MIME types to
 * the desktop's default applications. rows_, the list items and associatedAtOpen_ share one index.
 */
#include "settings/AssociationPage.h"

#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "app/Settings.h"
#include "platform/RegistryPublisher.h"
#include "platform/RegistryStore.h"
#include "settings/PageText.h"
#include "ui_AssociationPage.h"

namespace qv {
namespace {

// Texts of the language string table.
constexpr int kStrTitle = 10;
constexpr int kStrSelectAll = 24;
constexpr int kStrSelectNone = 25;
constexpr int kStrUseToOpen = 71;
constexpr int kStrNotRunning = 72;
constexpr int kStrRunning = 73;
// The drop-downs' rows, in the order of the values they store: 0 appends the file to the
// saved playlist, 1 makes a playlist of the file alone, 2 of the file's folder.
constexpr int kOpenActionTexts[] = {74, 75, 76};
constexpr double kDropDownScale = 1.05;

void FillOpenActions(QComboBox& box, int32_t value) {
  box.clear();
  for (const int text : kOpenActionTexts) {
    box.addItem(UiText(text));
  }
  // A stored value outside the rows picks the nearest one: with three rows, 7 selects index 2 and
  // -1 selects index 0.
  box.setCurrentIndex(std::clamp(value, 0, box.count() - 1));
}

// The types of the extensions, each once.
std::vector<std::string> MimeTypesOf(const std::vector<AssociationRow>& rows,
                                     const std::vector<size_t>& which) {
  std::vector<std::string> types;
  for (const size_t row : which) {
    for (const std::string& type : DesktopMimeTypes(rows[row].extension)) {
      // Different extensions can map to the same MIME type; the first occurrence keeps its place
      // and later ones are dropped.
      if (std::find(types.begin(), types.end(), type) == types.end()) {
        types.push_back(type);
      }
    }
  }
  return types;
}

}  // namespace

// rows_ is built from parts_.plugins, not from the parameter, which has been moved from by then.
// This relies on parts_ being declared before rows_ in the class.
AssociationPage::AssociationPage(QWidget& mainWindow, AssociationPageParts parts)
    : FullScreenPage(mainWindow),
      parts_(std::move(parts)),
      ui_(std::make_unique<Ui::AssociationPage>()),
      rows_(AssociationRows(parts_.plugins)) {
  ui_->setupUi(Form());
  QObject::connect(ui_->selectAll, &QPushButton::clicked, this, [this] { TickAll(true); });
  QObject::connect(ui_->selectNone, &QPushButton::clicked, this, [this] { TickAll(false); });
  QFont dropDownFont = ui_->notRunningAction->font();
  dropDownFont.setPointSizeF(dropDownFont.pointSizeF() * kDropDownScale);
  dropDownFont.setWeight(QFont::Normal);
  ui_->notRunningAction->setFont(dropDownFont);
  ui_->runningAction->setFont(dropDownFont);
}

// Defined here because the header only forward-declares Ui::AssociationPage, and unique_ptr needs
// the complete type to delete it.
AssociationPage::~AssociationPage() = default;

std::u16string AssociationPage::Title() const {
  return FromQt(UiText(kStrTitle));
}

void AssociationPage::Load() {
  ui_->useLabel->setText(UiText(kStrUseToOpen));
  ui_->selectAll->setText(UiText(kStrSelectAll));
  ui_->selectNone->setText(UiText(kStrSelectNone));
  ui_->notRunningLabel->setText(UiText(kStrNotRunning));
  ui_->runningLabel->setText(UiText(kStrRunning));
  FillOpenActions(*ui_->notRunningAction, parts_.settings.openActionNotRunning);
  FillOpenActions(*ui_->runningAction, parts_.settings.openActionRunning);

  ui_->typeList->clear();
  // Emptied together with the list, so a repeated Load does not leave old entries that would shift
  // the shared index.
  associatedAtOpen_.clear();
  FileAssociations associations(parts_.registry, parts_.programPath);
  for (const AssociationRow& row : rows_) {
    const bool associated = associations.IsAssociated(row.extension);
    associatedAtOpen_.push_back(associated);
    // Passing the list as parent appends the item and gives the list ownership; clear() deletes
    // it.
    auto* item = new QListWidgetItem(ToQt(row.text), ui_->typeList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(associated ? Qt::Checked : Qt::Unchecked);
  }
}

void AssociationPage::TickAll(bool ticked) {
  for (int i = 0; i < ui_->typeList->count(); ++i) {
    ui_->typeList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

// Valid only for a row that Load has put in the list, as item() returns null beyond its end.
bool AssociationPage::Ticked(size_t row) const {
  return ui_->typeList->item(static_cast<int>(row))->checkState() == Qt::Checked;
}

void AssociationPage::Store() {
  // The index is the stored value itself. Both actions are saved before the early return below, so
  // they persist even when no tick changed.
  parts_.settings.openActionNotRunning = ui_->notRunningAction->currentIndex();
  parts_.settings.openActionRunning = ui_->runningAction->currentIndex();
  std::vector<size_t> associate;
  std::vector<size_t> dissociate;
  for (size_t row = 0; row < rows_.size(); ++row) {
    // A row associated at open, then unticked and ticked again, matches neither branch and stays
    // out of both lists.
    if (Ticked(row) && !associatedAtOpen_[row]) {
      associate.push_back(row);
    } else if (!Ticked(row) && associatedAtOpen_[row]) {
      dissociate.push_back(row);
    }
  }
  if (associate.empty() && dissociate.empty()) {
    return;  // rows whose state did not change are not touched
  }
  // The registry changes as one job, so another program holding the registry never holds up
  // the window.
  parts_.publisher.Run(
      [rows = rows_, associate, dissociate, program = parts_.programPath](RegistryStore& store) {
        // The job holds copies of the rows, indexes and program path and uses the store it is
        // handed, so it needs nothing from the page when it runs.
        FileAssociations associations(store, program);
        for (const size_t row : associate) {
          associations.Associate(rows[row].extension, rows[row].icon);
        }
        for (const size_t row : dissociate) {
          associations.Dissociate(rows[row].extension);
        }
      });

  DesktopAssociations desktop(parts_.folders);
  if (!associate.empty() && parts_.writeUserDesktopEntry) {
    std::vector<size_t> all(rows_.size());
    for (size_t row = 0; row < all.size(); ++row) {
      all[row] = row;
    }
    // The entry offers the types of all rows, not just the newly ticked ones, because it is
    // written as a whole. It comes before TakeOver so that the default names an entry already in
    // place.
    desktop.WriteUserDesktopEntry(parts_.programPath, MimeTypesOf(rows_, all));
  }
  // An empty list makes either call return without touching the files.
  desktop.TakeOver(MimeTypesOf(rows_, associate));
  desktop.GiveBack(MimeTypesOf(rows_, dissociate));
}

}  // namespace qv
