// settings_page_shots OUT_DIR WIDTHxHEIGHT [LANGUAGE_FILE]
//
// Shows the player on a screen of the given size (the whole window, soft keys included, takes
// the screen) with the build's own skins, optionally in a language, opens every settings page
// and dialog in turn and writes a picture of each, and of the player, into OUT_DIR. It is run
// under Xvfb by scripts/page-shots.sh so that a person can look at the pages; it checks
// nothing itself.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Application.h"
#include "app/PlayerProgram.h"
#include "app/Settings.h"
#include "app/ShotPlayer.h"
#include "platform/Text.h"
#include "settings/GSensorPage.h"
#include "settings/GeneralSettingsPage.h"
#include "settings/KeyAssignmentsPage.h"
#include "settings/ListsBrowsersPage.h"
#include "settings/MapKeyDialog.h"
#include "settings/SettingsPages.h"
#include "settings/SleepModeDialog.h"
#include "ui_KeyAssignmentsPage.h"

namespace {

namespace fs = std::filesystem;

class StillSensor : public qv::AccelerationSensor {
 public:
  bool Present() const override { return true; }
  bool Read(qv::GSensorSample& sample) override {
    sample = {120, -40, 980};
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR WIDTHxHEIGHT [LANGUAGE_FILE]\n", argv[0]);
    return 2;
  }
  qputenv("QUORVANE_AUDIO", "null");
  QApplication application(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QSize size = qv::test::ParseShotSize(argv[2]);
  if (size.isEmpty()) {
    return 2;
  }
  const int width = size.width();
  const int height = size.height();
  QDir().mkpath(out);

  // A program folder of its own, with the build's skins.
  const fs::path program = fs::temp_directory_path() /
                           ("qv-page-shots-" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(program);
  fs::create_directories(program);
  fs::copy(fs::path(QUORVANE_BIN_DIR) / "skins", program / "skins");

  // The language as a user picks it: its file in lang/, named by config.dat.
  std::string tag = "en";
  qv::Settings settings;
  qv::ApplyDefaults(settings);
  if (argc > 3) {
    const fs::path language(argv[3]);
    fs::create_directories(program / "lang");
    fs::copy_file(language, program / "lang" / language.filename());
    if (!qv::SetFieldText(settings.languageFile, qv::FromUtf8(language.filename().string()))) {
      std::fprintf(stderr, "language file name too long: %s\n", argv[3]);
      return 1;
    }
    tag = language.stem().string();
  }
  qv::SaveSettings(settings, qv::FromUtf8((program / "config.dat").string()));
  const QString prefix =
      out + QStringLiteral("/%1-%2x%3-").arg(QString::fromStdString(tag)).arg(width).arg(height);

  int failures = 0;
  {
    const std::unique_ptr<qv::PlayerProgram> started =
        qv::test::StartShotPlayer(program, width, height, std::make_unique<StillSensor>());
    if (!started) {
      return 1;
    }
    qv::PlayerProgram& player = *started;
    qv::MainWindow& window = player.Window();
    failures += qv::test::SavePicture(window, prefix + QStringLiteral("0-player.png")) ? 0 : 1;

    qv::SettingsPages& pages = window.Pages();
    player.App().GetSettings().shakeEnabled = 1;
    const struct {
      qv::PlayerPage page;
      const char* name;
    } shots[] = {
        {qv::PlayerPage::kGeneralSettings, "1-general"},
        {qv::PlayerPage::kListsAndBrowsers, "2-lists"},
        {qv::PlayerPage::kKeyAssignments, "4-keys"},
        {qv::PlayerPage::kGSensorSettings, "6-gsensor"},
        {qv::PlayerPage::kFileAssociations, "7-associations"},
    };
    for (const auto& shot : shots) {
      window.OpenPage(shot.page);
      QWidget* shown = QApplication::activeModalWidget();
      if (shown == nullptr) {
        std::fprintf(stderr, "%s did not open\n", shot.name);
        ++failures;
        continue;
      }
      if (shot.page == qv::PlayerPage::kGSensorSettings) {
        for (int tick = 0; tick < 100; ++tick) {
          pages.ShowSensorSample(tick % 25 < 6 ? 60 + 30 * (tick % 25) : 20 + tick % 7);
        }
      }
      failures +=
          qv::test::SavePicture(*shown, prefix + QString::fromLatin1(shot.name) + ".png") ? 0 : 1;
      // A page taller than the screen: its end too.
      QScrollBar& scroll = *static_cast<qv::FullScreenPage*>(shown)->Scroller().verticalScrollBar();
      if (scroll.maximum() > 0) {
        scroll.setValue(scroll.maximum());
        failures +=
            qv::test::SavePicture(*shown, prefix + QString::fromLatin1(shot.name) + "-end.png") ? 0
                                                                                                : 1;
        scroll.setValue(0);
      }
      if (shot.page == qv::PlayerPage::kKeyAssignments) {
        pages.Keys()->Controls().add->click();
        failures +=
            qv::test::SavePicture(*pages.Keys()->MapKey(), prefix + QStringLiteral("5-mapkey.png"))
                ? 0
                : 1;
        pages.Keys()->MapKey()->reject();
      }
      static_cast<qv::FullScreenPage*>(shown)->ChooseCancel();
    }
    window.OpenPage(qv::PlayerPage::kSleepTimer);
    failures +=
        qv::test::SavePicture(*pages.SleepMode(), prefix + QStringLiteral("3-sleep.png")) ? 0 : 1;
    pages.SleepMode()->reject();
    window.close();
  }
  fs::remove_all(program);
  return failures == 0 ? 0 : 1;
}
