// Renders one of the program's SVG icons as square PNG pictures for the icon theme, one per
// size:
//   quorvane-render-icon ICON.svg OUTPUT_FOLDER CONTEXT SIZE...
// writes OUTPUT_FOLDER/SIZExSIZE/CONTEXT/NAME.png, NAME being the icon's file name and CONTEXT
// the theme's folder for it ("apps" for the program, "mimetypes" for its file types).

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr int kMaxSize = 4096;

bool Render(QSvgRenderer& svg, int size, const QString& path) {
  QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  return QDir().mkpath(QFileInfo(path).path()) && picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc < 5) {
    std::fputs("usage: quorvane-render-icon ICON.svg OUTPUT_FOLDER CONTEXT SIZE...\n", stderr);
    return kExitUsage;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "quorvane-render-icon: %s is no readable SVG picture\n", argv[1]);
    return kExitFailed;
  }
  const QString name = QFileInfo(QString::fromLocal8Bit(argv[1])).completeBaseName();
  const QString context = QString::fromLocal8Bit(argv[3]);
  for (int i = 4; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString path = QStringLiteral("%1/%2x%2/%3/%4.png")
                             .arg(QString::fromLocal8Bit(argv[2]))
                             .arg(size)
                             .arg(context, name);
    if (size <= 0 || size > kMaxSize || !Render(svg, size, path)) {
      std::fprintf(stderr, "quorvane-render-icon: cannot write the %s picture\n", argv[i]);
      return kExitFailed;
    }
  }
  return 0;
}
