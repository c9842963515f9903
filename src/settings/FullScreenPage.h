#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;
class QScrollArea;

namespace qv {

// A full-screen settings page: a modal dialog that covers the main window. The page's controls
// (a Designer form set up on Form()) sit in a scroll area that scrolls when they do not fit the
// screen; under it lies the soft-key bar with "Cancel" on the left and "OK" on the right.
//
// How a page opens and closes:
//   - Open(): the title and the soft-key labels are taken from the string table, Load() writes
//     the page's texts and the current settings into the controls, and the page is shown modally
//     over the main window without blocking; the main window's events keep running.
//   - "OK" soft key, or the title-bar OK (the dialog window's own close button): Store() reads
//     the controls back, then the page closes.
//   - "Cancel" soft key, or Escape: Discard(), then the page closes; nothing is read.
//   - The main window becoming active while the page is open runs MainWindowActivated(), which
//     closes the page like "Cancel" unless the page says otherwise.
//   - While it is open, the page keeps covering the main window when that is turned, resized or
//     moved.
// Whichever way it closes, Closed() runs and then the handler given to Open() (the player
// screen's full redraw).
//
// A page derives from this class, sets its form up on Form() in its constructor and implements
// Title(), Load() and Store(). Load() runs at every opening, so the page follows the language
// chosen since it last opened.
class FullScreenPage : public QDialog {
 public:
  explicit FullScreenPage(QWidget& mainWindow);
  ~FullScreenPage() override;
  FullScreenPage(const FullScreenPage&) = delete;
  FullScreenPage& operator=(const FullScreenPage&) = delete;

  // Shows the page over the main window; closed runs after the page has closed.
  void Open(std::function<void()> closed = {});
  bool IsOpen() const { return open_; }

  // The ways to close, as the soft keys, the title bar and the main window choose them. They do
  // nothing while the page is not open.
  void ChooseOk();
  void ChooseCancel();

  QPushButton& LeftSoftKey() const { return *leftSoftKey_; }
  QPushButton& RightSoftKey() const { return *rightSoftKey_; }
  QScrollArea& Scroller() const { return *scroller_; }

 protected:
  // The widget the page's form is set up on, inside the scroll area.
  QWidget* Form() const { return form_; }
  QWidget& MainWindow() const { return mainWindow_; }

  virtual std::u16string Title() const = 0;
  virtual void Load() = 0;
  virtual void Store() = 0;
  virtual void Discard() {}
  virtual void MainWindowActivated() { ChooseCancel(); }
  virtual void Closed() {}

  // Closes the page, storing first when store is set. Pages with their own closing rules call
  // it from the choices above.
  void Finish(bool store);

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSoftKeyBar();
  void CoverMainWindow();
  void FitLabels();

  QWidget& mainWindow_;
  QScrollArea* scroller_ = nullptr;
  QWidget* form_ = nullptr;
  QPushButton* leftSoftKey_ = nullptr;
  QPushButton* rightSoftKey_ = nullptr;
  std::function<void()> closed_;
  bool open_ = false;
};

}  // namespace qv
