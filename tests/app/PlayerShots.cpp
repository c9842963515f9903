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
#include "app/ShotPlayer.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"
#include "screens/PlayerScreen.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLongTitleSong[] =
    "The Northern Lights Orchestra - A Long and Winding Road Through the Silent Valley at "
    "Dawn (Live).wav";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR WIDTHxHEIGHT SKIN_FILE\n", argv[0]);
    return 2;
  }
  qputenv("QUORVANE_AUDIO", "null");
  QApplication application(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QSize size = qv::test::ParseShotSize(argv[2]);
  if (size.isEmpty()) {
    return 2;
  }
  const std::string skin = argv[3];
  QDir().mkpath(out);

  // A program folder of its own, with the build's skins, the chosen skin and one song.
  const fs::path program =
      fs::temp_directory_path() /
      ("qv-player-shots-" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(program);
  fs::create_directories(program / "music");
  fs::copy(fs::path(QUORVANE_BIN_DIR) / "skins", program / "skins");
  const fs::path song = program / "music" / kLongTitleSong;
  qv::RiffBuilder().FmtPcm(1, 8000, 16).Data(std::vector<uint8_t>(16000, 0)).WriteTo(song.string());
  qv::Settings settings;
  qv::ApplyDefaults(settings);
  if (!qv::SetFieldText(settings.skinFile, qv::FromUtf8(skin))) {
    std::fprintf(stderr, "skin file name too long: %s\n", argv[3]);
    return 1;
  }
  qv::SaveSettings(settings, qv::FromUtf8((program / "config.dat").string()));

  const QString prefix = out + QStringLiteral("/%1-%2x%3-")
                                   .arg(QString::fromStdString(fs::path(skin).stem().string()))
                                   .arg(size.width())
                                   .arg(size.height());
  int failures = 0;
  {
    const std::unique_ptr<qv::PlayerProgram> player =
        qv::test::StartShotPlayer(program, size.width(), size.height());
    if (!player) {
      return 1;
    }
    qv::MainWindow& window = player->Window();
    const auto save = [&](const char* name) {
      failures += qv::test::SavePicture(window, prefix + QString::fromLatin1(name)) ? 0 : 1;
    };
    player->App().GetPlaylist().AppendFile(qv::FromUtf8(song.string()));
    player->App().SelectSong(0, false);
    // Shuffle and repeat on as their buttons turn them on.
    window.Player().RunCommand(qv::kCmdShuffle);
    window.Player().RunCommand(qv::kCmdRepeat);
    window.RedrawCurrentScreen();
    save("0-player.png");

    window.RunCommand(qv::kCommandRightSoftKey);
    for (int row = 0; row <= 2; ++row) {
      window.Popup().MoveSelection(1);  // "Repeat" highlighted, as the keyboard leaves it
    }
    save("1-menu.png");
    window.Popup().Menu()->selected = 4;  // "Settings"
    window.RunCommand(qv::kCommandRightSoftKey);
    save("2-settings-menu.png");
    window.RunCommand(qv::kCommandLeftSoftKey);
    window.close();
  }
  fs::remove_all(program);
  return failures == 0 ? 0 : 1;
}
