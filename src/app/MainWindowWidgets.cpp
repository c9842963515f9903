/*
 * Turns Qt events into the player's own input calls and paints what the player has drawn. The
 * surface translates keys, left-button strokes, wheel steps and size changes into calls on
 * MainWindow, and in the other direction copies the window's presented frame to the screen. The
 * cover paints itself black and answers a press by asking the window to lift it. Both widgets are
 * children of the window and keep a reference to it.
 */
#include "app/MainWindowWidgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/KeyCodes.h"
#include "app/MainWindow.h"

namespace qv {
namespace {

int VirtualKeyOf(const QKeyEvent& event) {
  return VirtualKeyFromQt(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

}  // namespace

SurfaceWidget::SurfaceWidget(MainWindow& window)
    : QWidget(&window), window_(window), hint_(kInitialClientWidth, kInitialClientHeight) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background before a paint, so paintEvent has to supply the pixels
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(1, 1);
}

void SurfaceWidget::SetHint(QSize hint) {
  hint_ = hint;
  // Tells the layout that the hint changed; without it the old size would stay in use.
  updateGeometry();
}

bool SurfaceWidget::event(QEvent* event) {
  // Every key reaches the player, Tab included, which the widget would otherwise use to move
  // the focus. Repeats of a held key are not presses: holding is timed by the screens.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() && event->type() == QEvent::KeyPress) {
      const int code = VirtualKeyOf(*key);
      if (code != kVkNone) {
        window_.KeyRepeat(code);
      }
    } else if (!key->isAutoRepeat()) {
      const int code = VirtualKeyOf(*key);
      if (code != kVkNone && event->type() == QEvent::KeyPress) {
        window_.KeyDown(code);
      } else if (code != kVkNone) {
        window_.KeyUp(code);
      }
    }
    // Accepted even when the key has no virtual code, so it does not travel on to the parent
    // widget.
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void SurfaceWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& frame = window_.Frame();
  if (frame.isNull()) {
    painter.fillRect(event->rect(), Qt::black);
    return;
  }
  painter.drawImage(event->rect().topLeft(), frame, event->rect());
}

void SurfaceWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    window_.PenDown(at.x(), at.y());
  }
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons().testFlag(Qt::LeftButton)) {
    const QPoint at = event->position().toPoint();
    window_.PenMove(at.x(), at.y());
  }
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    window_.PenUp(at.x(), at.y());
  }
}

void SurfaceWidget::wheelEvent(QWheelEvent* event) {
  // Whole notches only; a touchpad's small steps add up until they make one.
  wheelRest_ += event->angleDelta().y();
  // The division rounds toward zero, so both directions behave alike: with 120 units to a notch,
  // 150 gives one notch and keeps 30, and -150 gives -1 and keeps -30.
  const int notches = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
  wheelRest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0) {
    window_.Wheel(notches);
  }
  event->accept();
}

void SurfaceWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  window_.OnClientResized(width(), height());
}

DisplayCover::DisplayCover(MainWindow& window) : QWidget(&window), window_(window) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

void DisplayCover::paintEvent(QPaintEvent* event) {
  QPainter(this).fillRect(event->rect(), Qt::black);
}

void DisplayCover::mousePressEvent(QMouseEvent* event) {
  event->accept();
  window_.LiftCover();
}

}  // namespace qv
