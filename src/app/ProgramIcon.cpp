/*
 * Renders the embedded SVG once per listed size onto a transparent pixmap and gathers the results
 * in one icon, which stays empty when the picture does not parse.
 */
#include "app/ProgramIcon.h"

#include <QByteArray>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "app/ProgramIconData.h"

namespace qv {
namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon ProgramIcon() {
  QSvgRenderer picture(QByteArray::fromRawData(kProgramIconSvg, sizeof kProgramIconSvg - 1));
  QIcon icon;
  if (!picture.isValid()) {
    return icon;
  }
  for (int size : kIconSizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    picture.render(&painter);
    // Painting must end before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace qv
