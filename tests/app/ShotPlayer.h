#pragma once

// The player of a picture run (scripts/page-shots.sh, scripts/list-shots.sh): started on a
// program folder of its own at a screen size, its messages printed instead of shown.

#include <QApplication>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "app/PlayerProgram.h"
#include "platform/Text.h"

namespace qv::test {

// The screen size of a picture run, given as WIDTHxHEIGHT; says so and gives an empty size when
// the text is not two positive numbers.
inline QSize ParseShotSize(const char* text) {
  const QStringList parts = QString::fromLatin1(text).split(QLatin1Char('x'));
  const QSize size(parts.value(0).toInt(), parts.value(1).toInt());
  if (size.width() <= 0 || size.height() <= 0) {
    std::fprintf(stderr, "bad size %s\n", text);
    return {};
  }
  return size;
}

inline void SettleEvents() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Writes a picture of widget to path and says so; false when it could not be written.
inline bool SavePicture(QWidget& widget, const QString& path) {
  SettleEvents();
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  return saved;
}

// Starts the player of the program folder with the whole window, soft keys included, taking
// a screen of width x height; none when it does not start.
inline std::unique_ptr<PlayerProgram> StartShotPlayer(
    const std::filesystem::path& program, int width, int height,
    std::unique_ptr<AccelerationSensor> sensor = nullptr) {
  ProgramOptions options;
  options.programFilePath = FromUtf8((program / "quorvane").string());
  options.registryPath = (program / "registry.db").string();
  if (sensor) {
    options.sensor = std::move(sensor);
  }
  options.initialClientSize = QSize(width, height);
  options.showMessage = [](std::u16string_view text, std::u16string_view, MessageIcon) {
    std::printf("message: %s\n", ToUtf8(text).c_str());
  };
  options.playSound = [](const std::u16string&) {};
  options.resetIdle = [] {};
  auto player = std::make_unique<PlayerProgram>(std::move(options));
  if (!player->Start(false)) {
    std::fprintf(stderr, "the player did not start\n");
    return nullptr;
  }
  player->Window().resize(width, height);
  SettleEvents();
  player->Window().FlushPendingResize();
  return player;
}

}  // namespace qv::test
