/*
 * Draws a push button that also takes raw key input, and passes both on through handlers set by
 * its owner. Key events are turned into virtual-key codes and go to the down and up handlers; a
 * left press and release inside the control goes to the click handler. The pressed state and the
 * focus decide how it is painted, so a change of either asks for a repaint.
 */
#include "settings/KeyMapperControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/KeyCodes.h"

namespace qv {
namespace {

constexpr qsizetype kMaxCaptionChars = 100;
constexpr int kFrame = 1;
constexpr int kFocusFrame = 2;
constexpr int kWideControl = 250;
constexpr QRgb kFaceColor = 0xC0C0C0;  // light grey

}  // namespace

CCtlKeymapper::CCtlKeymapper(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent covers the whole rectangle itself, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumHeight(fontMetrics().height() * 2);
}

void CCtlKeymapper::setText(const QString& caption) {
  caption_ = caption.left(kMaxCaptionChars);
  update();
}

void CCtlKeymapper::SetKeyHandlers(std::function<void(int)> down, std::function<void(int)> up) {
  keyDown_ = std::move(down);
  keyUp_ = std::move(up);
}

int CCtlKeymapper::FrameWidth() const {
  const int frame = hasFocus() ? kFocusFrame : kFrame;
  // With the focus, a width of 250 gives a frame of 2 and 251 gives 4.
  return width() > kWideControl ? 2 * frame : frame;
}

// Keys are taken here and not in keyPressEvent because QWidget::event uses Tab to move the focus
// before that handler is reached.
bool CCtlKeymapper::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // no shortcut of the dialog takes a key meant for the capture
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const int code = VirtualKeyFromQt(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
      // A held key counts as one press, so its auto-repeat events are dropped, as are keys without
      // a virtual-key code.
      if (!key->isAutoRepeat() && code != kVkNone) {
        const auto& handler = event->type() == QEvent::KeyPress ? keyDown_ : keyUp_;
        if (handler) {
          handler(code);
        }
      }
      // Accepted even when no handler got the key; otherwise it would go on to the parent, where a
      // dialog closes on Escape.
      event->accept();
      return true;
    }
    default:
      return QWidget::event(event);
  }
}

void CCtlKeymapper::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!pressed_) {
    const int frame = FrameWidth();
    painter.fillRect(rect().adjusted(frame, frame, -frame, -frame), QColor(kFaceColor));
  }
  painter.setPen(pressed_ ? Qt::white : Qt::black);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

void CCtlKeymapper::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  pressed_ = true;
  setFocus(Qt::MouseFocusReason);
  update();
}

void CCtlKeymapper::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) {
    return;
  }
  // Cleared before the handler runs, so the handler finds the control released.
  pressed_ = false;
  update();
  if (rect().contains(event->position().toPoint()) && clicked_) {
    clicked_();
  }
}

void CCtlKeymapper::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The frame width depends on the focus, so the face must be redrawn.
  update();
}

void CCtlKeymapper::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace qv
