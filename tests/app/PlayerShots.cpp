// player_shots OUT_DIR WIDTHxHEIGHT SKIN_FILE
//
// Shows the player on a screen of the given size (the whole window, soft keys included, takes
// the screen) with one of the build's skins and a song whose title is far too long for the
// skin's title text, turns shuffle and repeat on with the skin's buttons, and writes pictures
// of the player, of its main menu and of the settings menu into OUT_DIR. It is run under Xvfb
// by scripts/player-shots.sh so that a person can look at them; it checks nothing itself.
#include <QApplication>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/PlayerProgram.h"
#include "app/Settings.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"
#include "screens/PlayerScreen.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLongTitleSong[] =
    "The Northern Lights Orchestra - A Long and Winding Road Through the Silent Valley at "
    "Dawn (Live).wav";

void Settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

bool Save(QWidget& widget, const QString& path) {
  Settle();
  const bool saved = widget.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR WIDTHxHEIGHT SKIN_FILE\n", argv[0]);
    return 2;
  }
  qputenv("QUORVANE_AUDIO", "null");
  QApplication application(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QStringList size = QString::fromLatin1(argv[2]).split(QLatin1Char('x'));
  const int width = size.value(0).toInt();
  const int height = size.value(1).toInt();
  const std::string skin = argv[3];
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "bad size %s\n", argv[2]);
    return 2;
  }
  QDir().mkpath(out);

  // A program folder of its own, with the build's skins and one song.
  const fs::path program =
      fs::temp_directory_path() /
      ("qv-player-shots-" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(program);
  fs::create_directories(program / "music");
  fs::copy(fs::path(QUORVANE_BIN_DIR) / "skins", program / "skins");
  const fs::path song = program / "music" / kLongTitleSong;
  qv::RiffBuilder().FmtPcm(1, 8000, 16).Data(std::vector<uint8_t>(16000, 0)).WriteTo(song.string());

  const QString prefix = out + QStringLiteral("/%1-%2x%3-")
                                   .arg(QString::fromStdString(fs::path(skin).stem().string()))
                                   .arg(width)
                                   .arg(height);
  int failures = 0;
  {
    qv::ProgramOptions options;
    options.programFilePath = qv::FromUtf8((program / "quorvane").string());
    options.registryPath = (program / "registry.db").string();
    options.initialClientSize = QSize(width, height);
    options.showMessage = [](std::u16string_view text, std::u16string_view, qv::MessageIcon) {
      std::printf("message: %s\n", qv::ToUtf8(text).c_str());
    };
    options.playSound = [](const std::u16string&) {};
    options.resetIdle = [] {};
    qv::PlayerProgram player(std::move(options));
    qv::SetFieldText(player.App().GetSettings().skinFile, qv::FromUtf8(skin));
    if (!player.Start(false)) {
      std::fprintf(stderr, "the player did not start\n");
      return 1;
    }
    qv::MainWindow& window = player.Window();
    window.resize(width, height);
    Settle();
    window.FlushPendingResize();
    player.App().GetPlaylist().AppendFile(qv::FromUtf8(song.string()));
    player.App().SelectSong(0, false);
    // Shuffle and repeat on as their buttons turn them on.
    window.Player().RunCommand(qv::kCmdShuffle);
    window.Player().RunCommand(qv::kCmdRepeat);
    window.RedrawCurrentScreen();
    failures += Save(window, prefix + QStringLiteral("0-player.png")) ? 0 : 1;

    window.RunCommand(qv::kCommandRightSoftKey);
    for (int row = 0; row <= 2; ++row) {
      window.Popup().MoveSelection(1);  // "Repeat" highlighted, as the keyboard leaves it
    }
    failures += Save(window, prefix + QStringLiteral("1-menu.png")) ? 0 : 1;
    window.Popup().Menu()->selected = 4;  // "Settings"
    window.RunCommand(qv::kCommandRightSoftKey);
    failures += Save(window, prefix + QStringLiteral("2-settings-menu.png")) ? 0 : 1;
    window.RunCommand(qv::kCommandLeftSoftKey);
    window.close();
  }
  fs::remove_all(program);
  return failures == 0 ? 0 : 1;
}
