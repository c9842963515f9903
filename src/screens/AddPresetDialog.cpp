/*
 * Runs a modal dialog, labelled from the string table, that asks for the name of a preset. The
 * dialog lives only for the call, and name is written only after OK, so a cancel leaves the
 * caller's string as it was.
 */
#include "screens/AddPresetDialog.h"

#include <QDialog>
#include <QString>

#include "screens/EqualizerPresets.h"
#include "skin/QtText.h"
#include "skin/StringTable.h"
#include "ui_AddPresetDialog.h"

namespace qv {
namespace {

constexpr int kStrEnterPresetName = 90;

}  // namespace

bool AskPresetName(QWidget* parent, std::u16string& name) {
  QDialog dialog(parent);
  Ui::AddPresetDialog ui;
  ui.setupUi(&dialog);
  dialog.setWindowTitle(ToQt(GetUiString(kStrAddPreset)));
  ui.prompt->setText(ToQt(GetUiString(kStrEnterPresetName)));
  ui.okButton->setText(ToQt(GetUiString(kStrOk)));
  QObject::connect(ui.okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
  ui.nameEdit->setFocus();
  if (dialog.exec() != QDialog::Accepted) {
    return false;
  }
  // QString counts UTF-16 units, the same measure as the limit EncodePresets checks.
  const QString text = ui.nameEdit->text().left(EqualizerPreset::kMaxNameUnits);
  name.assign(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  return true;
}

}  // namespace qv
