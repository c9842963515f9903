/*
 * Drives the file association page through its real widgets and checks what a choice leaves behind
 * in the settings, the registry database and the desktop's list of default applications. A test
 * prepares the earlier state, opens the page, changes rows or action boxes and closes it again: OK
 * and the window's close button store the choices, Cancel drops them. Registry and desktop folders
 * lie in the fixture's temporary folder. Comparing registry change marks shows whether anything
 * was written, and xdg-mime reports the default that is in effect.
 */
#include "settings/AssociationPage.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/Settings.h"
#include "platform/RegistryPublisher.h"
#include "platform/RegistryStore.h"
#include "settings/AssociationDesktopFixture.h"
#include "ui_AssociationPage.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr RegistryRoot kCr = RegistryRoot::ClassesRoot;
constexpr char16_t kProgram[] = u"/opt/quorvane/quorvane";
// The rows are skin, mp3, ogg and wav, followed by the types the caller passes in, so the FLAC
// type handed over in OpenPage lands in row 4.
constexpr int kSkinRow = 0;
constexpr int kMp3Row = 1;
constexpr int kFlacRow = 4;

class AssociationPageTest : public test::DesktopFoldersFixture {
 protected:
  AssociationPageTest() {
    // ASSERT macros cannot be used in a constructor, so a failed open is recorded and the test
    // body still runs.
    EXPECT_TRUE(registry_.Open(folder_.Path("registry.db").string()));
    ApplyDefaults(settings_);
  }

  // The page over a stand-in for the main window, opened as the menu opens it.
  std::unique_ptr<AssociationPage> OpenPage() {
    AssociationPageParts parts{
        settings_, registry_, publisher_, kProgram, {{u"flac", u"FLAC audio files (*.flac)"}},
        folders_,  true};
    auto page = std::make_unique<AssociationPage>(mainWindow_, std::move(parts));
    // The callback captures the fixture, so the page must be destroyed first. closings_ counts how
    // often the page reports that it closed.
    page->Open([this] { ++closings_; });
    EXPECT_TRUE(page->IsOpen());
    return page;
  }

  static QListWidget& Types(AssociationPage& page) { return *page.Controls().typeList; }

  static void Tick(AssociationPage& page, int row, bool ticked) {
    Types(page).item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }

  static std::vector<bool> TickedRows(AssociationPage& page) {
    std::vector<bool> ticked;
    for (int i = 0; i < Types(page).count(); ++i) {
      ticked.push_back(Types(page).item(i)->checkState() == Qt::Checked);
    }
    return ticked;
  }

  // A missing key and a failed read both give nothing, so EXPECT_FALSE on the result does not tell
  // them apart.
  std::optional<std::u16string> String(std::u16string_view key, std::u16string_view name = u"") {
    RegistryKey open;
    std::u16string text;
    if (!registry_.OpenKey(kCr, key, open) || !open.ReadString(name, 4096, text)) {
      return std::nullopt;
    }
    return text;
  }

  RegistryChangeMark Mark() {
    RegistryChangeMark mark;
    EXPECT_TRUE(registry_.ReadChangeMark(mark));
    return mark;
  }

  // Qt needs a QApplication before any QWidget is constructed, hence before this fixture is.
  QWidget mainWindow_;
  int closings_ = 0;
  Settings settings_;
  RegistryStore registry_;
  ImmediateRegistryPublisher publisher_{registry_};
};

TEST_F(AssociationPageTest, OpeningShowsTheRowsAndActionsAndOkWithoutChangesWritesNothing) {
  FileAssociations(registry_, kProgram).Associate(u"wav", kSongFileIcon);
  // The two values differ, so an action box wired to the other setting would be noticed.
  settings_.openActionNotRunning = 2;
  settings_.openActionRunning = 0;
  const std::unique_ptr<AssociationPage> page = OpenPage();

  EXPECT_EQ(page->windowTitle(), QStringLiteral("File associations"));
  const QStringList texts = {"Skin files (*.sk2)", "MPEG Layer-3 files (*.mp3)",
                             "Ogg Vorbis files (*.ogg)", "Wave Audio files (*.wav)",
                             "FLAC audio files (*.flac)"};
  // Ends the test on a mismatch, because item() returns null for a row that does not exist.
  ASSERT_EQ(Types(*page).count(), texts.size());
  for (int i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Types(*page).item(i)->text(), texts[i]);
  }
  EXPECT_EQ(TickedRows(*page), (std::vector<bool>{false, false, false, true, false}));
  // Each row says what the value it stores does.
  for (QComboBox* box : {page->Controls().notRunningAction, page->Controls().runningAction}) {
    // The index in the box is the number stored in the settings, so reordering the texts would
    // change the meaning of settings already saved.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Add file to playlist"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("Set file as playlist"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("Set folder as playlist"));
  }
  EXPECT_EQ(page->Controls().notRunningAction->currentIndex(), 2);
  EXPECT_EQ(page->Controls().runningAction->currentIndex(), 0);

  // Taken only now, so that the Associate call above does not count as a write of the page.
  const RegistryChangeMark before = Mark();
  QTest::mouseClick(&page->RightSoftKey(), Qt::LeftButton);  // "OK"
  EXPECT_FALSE(page->IsOpen());
  EXPECT_EQ(closings_, 1);
  EXPECT_EQ(Mark(), before);
  EXPECT_FALSE(fs::exists(MimeApps()));
}

TEST_F(AssociationPageTest, TickedAndUntickedRowsReachTheRegistryAndTheDesktop) {
  InstallApplication("vlc.desktop");
  // audio/mpeg starts with another default on the desktop and .mp3 with another owner in the
  // registry, so both need a way back.
  std::ofstream(MimeApps()) << "[Default Applications]\naudio/mpeg=vlc.desktop;\n";
  RegistryKey mp3;
  ASSERT_TRUE(registry_.CreateKey(kCr, u".mp3", mp3));
  ASSERT_TRUE(mp3.WriteString(u"", u"WinampFile"));

  {
    // The inner scope destroys this page before the checks, and the second page has to read its
    // ticks from what was stored.
    const std::unique_ptr<AssociationPage> page = OpenPage();
    Tick(*page, kMp3Row, true);
    Tick(*page, kSkinRow, true);
    Tick(*page, kFlacRow, true);
    page->Controls().notRunningAction->setCurrentIndex(1);
    page->Controls().runningAction->setCurrentIndex(2);
    page->ChooseOk();
  }
  EXPECT_EQ(settings_.openActionNotRunning, 1);
  EXPECT_EQ(settings_.openActionRunning, 2);
  EXPECT_EQ(String(u".mp3"), u"QuorvaneMP3File");
  // Taking over .mp3 moves the former owner into this backup value. Unticking the row later puts
  // the owner back and removes both the backup and the QuorvaneMP3File key.
  EXPECT_EQ(String(u".mp3", u"Quorvane backup"), u"WinampFile");
  EXPECT_EQ(String(u".sk2"), u"QuorvaneSK2File");
  EXPECT_EQ(String(u"QuorvaneSK2File\\DefaultIcon"), u"/opt/quorvane/quorvane,103");
  EXPECT_EQ(String(u".flac"), u"QuorvaneFLACFile");
  EXPECT_FALSE(String(u".ogg"));
  EXPECT_EQ(QueryDefault("audio/mpeg"), kDesktopFileName);
  EXPECT_EQ(QueryDefault("audio/flac"), kDesktopFileName);
  EXPECT_EQ(QueryDefault(kSkinMimeType), kDesktopFileName);
  EXPECT_EQ(test::ReadFileText(MimeApps()).find("audio/ogg"), std::string::npos);
  const std::string entry =
      test::ReadFileText(folder_.Path("data") / "applications" / kDesktopFileName);
  EXPECT_NE(entry.find("Exec=\"/opt/quorvane/quorvane\" %F"), std::string::npos) << entry;

  {
    const std::unique_ptr<AssociationPage> page = OpenPage();
    EXPECT_EQ(TickedRows(*page), (std::vector<bool>{true, true, false, false, true}));
    // Only mp3 is given up here; the skin type stays ticked and must keep its desktop default.
    Tick(*page, kMp3Row, false);
    page->close();  // the window's close button, the title-bar OK, stores as "OK" does
  }
  EXPECT_EQ(String(u".mp3"), u"WinampFile");
  EXPECT_FALSE(String(u".mp3", u"Quorvane backup"));
  EXPECT_FALSE(String(u"QuorvaneMP3File"));
  EXPECT_EQ(QueryDefault("audio/mpeg"), "vlc.desktop");
  EXPECT_EQ(QueryDefault(kSkinMimeType), kDesktopFileName);
}

TEST_F(AssociationPageTest, SelectAllAndNoneTickEveryRowAndCancelChangesNothing) {
  const std::unique_ptr<AssociationPage> page = OpenPage();
  QTest::mouseClick(page->Controls().selectAll, Qt::LeftButton);
  EXPECT_EQ(TickedRows(*page), std::vector<bool>(5, true));
  QTest::mouseClick(page->Controls().selectNone, Qt::LeftButton);
  EXPECT_EQ(TickedRows(*page), std::vector<bool>(5, false));

  // All five ticks are pending at this point, so Cancel has something to throw away; .wav is
  // checked as one of them.
  page->TickAll(true);
  page->Controls().notRunningAction->setCurrentIndex(0);
  const Settings before = settings_;
  const RegistryChangeMark mark = Mark();
  QTest::mouseClick(&page->LeftSoftKey(), Qt::LeftButton);  // "Cancel"
  EXPECT_FALSE(page->IsOpen());
  EXPECT_EQ(Mark(), mark);
  EXPECT_EQ(settings_.openActionNotRunning, before.openActionNotRunning);
  EXPECT_FALSE(fs::exists(MimeApps()));
  EXPECT_FALSE(String(u".wav"));
}

}  // namespace
}  // namespace qv
