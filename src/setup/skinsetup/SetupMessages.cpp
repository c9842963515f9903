#include "SetupMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QWindow>

#include <cstdio>
#include <string>

#include "DisplayCheck.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr char16_t kWarningCaption[] = u"Warning";
constexpr char16_t kErrorCaption[] = u"Error";

void PrintMessage(std::u16string_view caption, std::u16string_view text) {
  std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
}

// Message boxes through Qt Widgets. A host without a Qt application gets one for as long as
// this object lives.
class BoxSetupMessages final : public SetupMessages {
 public:
  explicit BoxSetupMessages(QvSetupWindow parent) : parent_(parent) {}

  void Warning(std::u16string_view text) override {
    Show(QMessageBox::Warning, kWarningCaption, text);
  }
  void Error(std::u16string_view text) override {
    Show(QMessageBox::Critical, kErrorCaption, text);
  }

 private:
  void Show(QMessageBox::Icon icon, std::u16string_view caption, std::u16string_view text) {
    if (QCoreApplication::instance() == nullptr) {
      // Qt keeps argc and argv for the application's whole life.
      static char name[] = "quorvane-setup";
      static char* argv[] = {name, nullptr};
      static int argc = 1;
      ownApplication_ = std::make_unique<QApplication>(argc, argv);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
      PrintMessage(caption, text);  // a host without widgets
      return;
    }
    QMessageBox box(icon, QString::fromStdU16String(std::u16string(caption)),
                    QString::fromStdU16String(std::u16string(text)), QMessageBox::Ok);
    std::unique_ptr<QWindow> owner;
    if (parent_ != 0) {
      box.winId();  // makes the box's native window, which the owner is set on
      owner.reset(QWindow::fromWinId(static_cast<WId>(parent_)));
      if (owner != nullptr && box.windowHandle() != nullptr) {
        box.windowHandle()->setTransientParent(owner.get());
      }
    }
    box.exec();
  }

  QvSetupWindow parent_;
  std::unique_ptr<QApplication> ownApplication_;
};

}  // namespace

void StderrSetupMessages::Warning(std::u16string_view text) {
  PrintMessage(kWarningCaption, text);
}

void StderrSetupMessages::Error(std::u16string_view text) {
  PrintMessage(kErrorCaption, text);
}

std::unique_ptr<SetupMessages> MakeSetupMessages(QvSetupWindow parent) {
  if (DisplayReachable()) {
    return std::make_unique<BoxSetupMessages>(parent);
  }
  return std::make_unique<StderrSetupMessages>();
}

}  // namespace qv
