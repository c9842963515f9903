// list_shots OUT_DIR WIDTHxHEIGHT SKIN_FILE [LANGUAGE_FILE]
//
// Shows the player on a screen of the given size with one of the build's skins, optionally in a
// language, and writes pictures of the list screen into OUT_DIR: the media browser on a small
// music tree, its menus, the playlist editor with a playing and a current entry and a scroll
// bar, a move in progress, a folder that cannot be read, and the skin and language selectors.
// It is run under Xvfb by scripts/list-shots.sh so that a person can look at the lists; it
// checks nothing itself.
#include <QApplication>
#include <QDir>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/PlayerProgram.h"
#include "app/Settings.h"
#include "app/ShotPlayer.h"
#include "platform/Text.h"
#include "screens/ListScreen.h"
#include "screens/MediaBrowser.h"
#include "screens/PopupMenu.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMoveToRow = 5;    // of the playlist entry's menu
constexpr int kSettingsRow = 4;  // of the player's main menu

// A second of 8 kHz mono silence under any playable name: the player opens every file as
// what its content is.
void Touch(const fs::path& path) {
  constexpr uint32_t kRate = 8000, kDataBytes = 2 * kRate;
  const auto u32 = [](std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
  };
  const auto u16 = [](std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "RIFF";
  u32(out, 36 + kDataBytes);
  out << "WAVEfmt ";
  u32(out, 16);
  u16(out, 1);  // PCM
  u16(out, 1);  // mono
  u32(out, kRate);
  u32(out, 2 * kRate);
  u16(out, 2);
  u16(out, 16);
  out << "data";
  u32(out, kDataBytes);
  out << std::string(kDataBytes, '\0');
}

void MakeMusicTree(const fs::path& music) {
  for (const char* folder : {"Ambient", "Chamber music", "Field recordings", "Jazz"}) {
    fs::create_directories(music / folder);
  }
  for (const char* song :
       {"01 Opening theme.mp3", "02 A rather long title that does not fit on one row.ogg",
        "03 Interlude.wav", "04 Night drive.wav", "05 Coda.ogg"}) {
    Touch(music / song);
  }
  Touch(music / ".hidden.mp3");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR WIDTHxHEIGHT SKIN_FILE [LANGUAGE_FILE]\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QSize size = qv::test::ParseShotSize(argv[2]);
  if (size.isEmpty()) {
    return 2;
  }
  const int width = size.width();
  const int height = size.height();
  // A program folder of its own, with the build's skins and languages, a music tree and the
  // runtime folder of this player alone.
  const fs::path program =
      fs::temp_directory_path() / ("qv-list-shots-" + std::to_string(::getpid()));
  fs::remove_all(program);
  fs::create_directories(program / "run");
  fs::permissions(program / "run", fs::perms::owner_all);
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((program / "run").string()));
  qputenv("QUORVANE_AUDIO", "null");
  QApplication application(argc, argv);
  QDir().mkpath(out);
  fs::copy(fs::path(QUORVANE_BIN_DIR) / "skins", program / "skins");
  fs::copy(fs::path(QUORVANE_BIN_DIR) / "lang", program / "lang");
  const fs::path music = program / "Music";
  MakeMusicTree(music);

  qv::Settings settings;
  qv::ApplyDefaults(settings);
  const std::string skin = argv[3];
  std::string tag = fs::path(skin).stem().string();
  if (!qv::SetFieldText(settings.skinFile, qv::FromUtf8(skin))) {
    std::fprintf(stderr, "skin file name too long: %s\n", argv[3]);
    return 1;
  }
  if (argc > 4) {
    const std::string language = fs::path(argv[4]).filename().string();
    if (!qv::SetFieldText(settings.languageFile, qv::FromUtf8(language))) {
      std::fprintf(stderr, "language file name too long: %s\n", argv[4]);
      return 1;
    }
    tag += "-" + fs::path(language).stem().string();
  }
  qv::SetFieldText(settings.browserFolder, qv::FromUtf8(music.string() + "/"));
  qv::SaveSettings(settings, qv::FromUtf8((program / "config.dat").string()));
  const QString prefix =
      out + QStringLiteral("/%1-%2x%3-").arg(QString::fromStdString(tag)).arg(width).arg(height);

  int failures = 0;
  {
    const std::unique_ptr<qv::PlayerProgram> started =
        qv::test::StartShotPlayer(program, width, height);
    if (!started) {
      return 1;
    }
    qv::PlayerProgram& player = *started;
    qv::MainWindow& window = player.Window();
    const auto save = [&](const char* name) {
      failures +=
          qv::test::SavePicture(window, prefix + QString::fromLatin1(name) + ".png") ? 0 : 1;
    };
    qv::MediaBrowser& browser = window.Browser();
    qv::ListScreen& list = window.List();

    // The player's menus: rows that lead on and "Back to previous menu" share icon 19.
    window.RunCommand(qv::kCommandRightSoftKey);
    save("0-main-menu");
    const qv::PopupGeometry popup = window.Popup().Geometry();
    const int settingsY = popup.boxTop + kSettingsRow * popup.rowHeight + popup.rowHeight / 2;
    window.PenDown(popup.boxLeft + popup.rowHeight * 2, settingsY);
    window.PenUp(popup.boxLeft + popup.rowHeight * 2, settingsY);
    save("0-settings-menu");
    window.RunCommand(qv::kCommandLeftSoftKey);

    // The browser with a folder entered, a checked row and a selected file.
    browser.Open();
    browser.FinishWork();
    qv::ItemList& folders = browser.FolderList();
    if (folders.Count() > 5) {
      folders.rows[1].checked = true;
      folders.selected = 5;
    }
    list.DrawList();
    save("1-browser");
    list.OnSoftKey(qv::SoftKey::kLeft);
    save("2-browse-options");
    list.CloseListMenu();
    browser.OnListEvent(qv::kListLongPress, folders, 0);
    save("3-item-menu");
    list.CloseListMenu();

    // The editor on a playlist longer than the screen: one entry playing, another current.
    qv::Playlist& playlist = player.App().GetPlaylist();
    for (int copy = 0; copy < 6; ++copy) {
      for (const auto& entry : fs::directory_iterator(music)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
          playlist.AppendFile(qv::FromUtf8(entry.path().string()));
        }
      }
    }
    player.App().SelectSong(3, false);
    player.App().PlayCurrent();
    player.App().SelectSong(5, false);
    list.OnSoftKey(qv::SoftKey::kRight);
    qv::test::SettleEvents();
    save("4-editor");
    browser.OnListEvent(qv::kListLeftSoftKey, browser.PlaylistView(), 0);
    save("5-editor-options");
    list.CloseListMenu();
    browser.PlaylistView().selected = 2;
    browser.OnListEvent(qv::kListLongPress, browser.PlaylistView(), 0);
    save("6-entry-menu");
    // "Move to...": the entry waits for its new place.
    window.Popup().Menu()->selected = kMoveToRow;
    list.OnEvent(qv::kEventPopupChoice);
    browser.PlaylistView().selected = 7;
    list.DrawList();
    save("7-moving");
    list.OnSoftKey(qv::SoftKey::kRight);
    // Scrolled half way, paging down with the pen on the track.
    browser.PlaylistView().scrollOffset = list.Geometry().MinOffset() / 2;
    list.ClampScroll();
    const qv::ListGeometry g = list.Geometry();
    list.PenDown(width - g.scrollBarWidth / 2, height - 2);
    save("8-editor-paging");
    list.PenUp(width - g.scrollBarWidth / 2, height - 2);

    // A folder that cannot be read says why.
    qv::SetFieldText(player.App().GetSettings().browserFolder,
                     qv::FromUtf8((program / "gone").string() + "/"));
    list.OnSoftKey(qv::SoftKey::kRight);
    browser.FinishWork();
    save("9-unreadable");

    // The selectors.
    window.OpenPage(qv::PlayerPage::kSkinSelector);
    save("10-skin-selector");
    window.OpenPage(qv::PlayerPage::kLanguageSelector);
    save("11-language-selector");
    window.close();
  }
  fs::remove_all(program);
  return failures == 0 ? 0 : 1;
}
