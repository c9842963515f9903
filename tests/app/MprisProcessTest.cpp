// The media controls of the built player on a session bus of the test's own, driven by the
// desktop's own clients: playerctl and gdbus.
#include <QDBusConnection>
#include <QString>

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/PlayerProcess.h"
#include "app/PrivateBus.h"
#include "audio/Mp3TestFiles.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks the player's MPRIS interface from outside: the built player runs as a child process on a
// private session bus, and short-lived command-line clients ask it questions and give it orders.
// Songs are made up on the spot as an ID3 tag followed by MPEG frames, so the titles that come
// back over the bus show which file is current. A client's answer comes back as text, or as
// nothing when the client failed. Since the player acts in its own process, the tests first wait
// for "Playing" and poll for later changes of state or song.
constexpr char kPlayerctl[] = "/usr/bin/playerctl";
constexpr char kGdbus[] = "/usr/bin/gdbus";
constexpr char kService[] = "org.mpris.MediaPlayer2.quorvane";
constexpr char kPath[] = "/org/mpris/MediaPlayer2";
// A layer III frame of MPEG-1 holds 1152 samples, so 1150 * 1152 / 44100 gives 30.04 s. The length
// check allows 0.5 s around 30, and the seeks to 10 and 15 s need a song longer than that.
constexpr uint32_t kSongFrames = 1150;  // about 30 s of MPEG-1 layer III at 44.1 kHz

// The tests fill this by position, so the order of the fields matters. The texts go into the tag
// byte for byte and must therefore be ISO-8859-1; plain ASCII fits.
struct SongTags {
  std::string title;
  std::string artist;
  std::string album;
  std::string genre;
  std::string track;
};

// An ID3v2.3 tag with text frames in ISO-8859-1.
std::vector<uint8_t> Id3Tag(const SongTags& tags) {
  // The frames are collected first because the tag header in front of them carries their total
  // size.
  std::vector<uint8_t> frames;
  const auto frame = [&frames](const char* id, const std::string& text) {
    // The size counts the encoding byte as well as the text, but not the frame's own ten header
    // bytes: "Jazz" gives 5.
    const uint32_t size = static_cast<uint32_t>(text.size() + 1);
    frames.insert(frames.end(), id, id + 4);
    // Frame sizes in version 2.3 are plain big-endian numbers with eight bits to a byte, unlike
    // the tag size below. "Amber Morning" has 13 characters, so its size is 14 and is written 00
    // 00 00 0E.
    for (int shift = 24; shift >= 0; shift -= 8) {
      frames.push_back(static_cast<uint8_t>(size >> shift));
    }
    // Two flag bytes end the frame header; the third zero already belongs to the frame's content.
    frames.push_back(0);
    frames.push_back(0);
    frames.push_back(0);  // ISO-8859-1
    frames.insert(frames.end(), text.begin(), text.end());
  };
  frame("TIT2", tags.title);
  frame("TPE1", tags.artist);
  frame("TALB", tags.album);
  frame("TCON", tags.genre);
  frame("TRCK", tags.track);
  // After the "ID3" mark come major version 3, revision 0 and no flags.
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  const uint32_t size = static_cast<uint32_t>(frames.size());
  // The tag size is stored as four groups of seven bits with the top bit clear, so its bytes
  // cannot look like an MPEG sync mark. 200 bytes of frames would give 00 00 01 48, as 200 = 1 *
  // 128 + 72. The ten header bytes are not counted.
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag.push_back(static_cast<uint8_t>((size >> shift) & 0x7F));
  }
  tag.insert(tag.end(), frames.begin(), frames.end());
  return tag;
}

// Gives a test its own folders, bus and album folder. The player itself is started by the test,
// once its songs are written.
class MprisProcessTest : public testing::Test {
 protected:
  // PlayerWorld lists the session bus address among the variables it removes. Set takes it off
  // that list, so the player and the clients both find this bus.
  MprisProcessTest() : bus_(world_.Path("bus")) {
    world_.Set("DBUS_SESSION_BUS_ADDRESS", bus_.Address());
    album_ = world_.Path("music") / "album";
    fs::create_directories(album_);
  }

  // Writes a playable song into the album folder and returns its full path. Songs of one test
  // share the folder, so their names must differ.
  std::string Song(const std::string& name, const SongTags& tags) {
    std::vector<uint8_t> bytes = Id3Tag(tags);
    Append(bytes, Frames(kMpeg1Stereo, kMpeg1FrameBytes, kSongFrames));
    const fs::path path = album_ / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Runs a client on the test's bus; its output, or nothing when it failed.
  std::optional<std::string> Client(const char* program, const std::vector<std::string>& args) {
    test::ChildRun run;
    if (!run.Spawn(program, args, world_.Environment(), /*capture=*/true)) {
      return std::nullopt;
    }
    const std::optional<int> status = run.Wait();
    // An empty status also compares unequal to 0, so a client without an exit status counts as
    // failed too.
    if (status != 0) {
      return std::nullopt;
    }
    std::string out = run.Out();
    // Without the closing newlines the tests can compare whole answers. A client that succeeds
    // silently returns an empty string, which still counts as a value, so EXPECT_TRUE on a command
    // checks its exit status alone.
    while (!out.empty() && out.back() == '\n') {
      out.pop_back();
    }
    return out;
  }

  // playerctl names a player by what follows "org.mpris.MediaPlayer2." in its bus name, hence
  // "quorvane" here and the full name in kService.
  std::optional<std::string> Playerctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--player=quorvane"};
    all.insert(all.end(), args.begin(), args.end());
    return Client(kPlayerctl, all);
  }

  // The method is given with its interface in front, and gdbus prints the reply as a tuple, such
  // as (<true>,). An error reply makes gdbus exit with a failure, which arrives here as nothing.
  std::optional<std::string> Call(const std::string& method, const std::vector<std::string>& args,
                                  const std::string& path = kPath) {
    std::vector<std::string> all = {"call",          "--session", "--dest",   kService,
                                    "--object-path", path,        "--method", method};
    all.insert(all.end(), args.begin(), args.end());
    return Client(kGdbus, all);
  }

  // Waits, bounded, until the client's answer is the wanted one; the last answer.
  std::string WaitFor(const std::function<std::optional<std::string>()>& ask,
                      const std::string& wanted) {
    std::string last;
    // The pauses add up to 200 * 20 ms = 4 s at most; the run time of the clients comes on top.
    for (int round = 0; round < 200; ++round) {
      // The placeholder keeps a failed client apart from one that printed nothing, and it shows up
      // in the message of the failing check.
      last = ask().value_or("(failed)");
      if (last == wanted) {
        break;
      }
      ::usleep(20000);
    }
    return last;
  }

  // The current position in seconds, as playerctl prints it, or -1.0 when the client failed.
  double Position() {
    const std::optional<std::string> text = Playerctl({"position"});
    return text ? std::atof(text->c_str()) : -1.0;
  }

  // The order of these members matters: bus_ is built from a path in world_, and on destruction
  // the bus goes before the folders it was given.
  test::PlayerWorld world_;
  test::PrivateBus bus_;
  fs::path album_;
};

// The steps build on one another: the seeks need the song playing again, and the check of the
// announcements needs the earlier commands to have run while the monitor listened.
TEST_F(MprisProcessTest, PlayerctlAndGdbusDriveThePlayerAndReadItsMetadata) {
  const std::string first = Song("a.mp3", {"Amber Morning", "Demo Band", "Tests", "Ambient", "3"});
  // The player is started with a.mp3 alone, yet "next" is expected to reach this song, so it has
  // to lie in the folder before the start.
  Song("b.mp3", {"Brass Lanterns", "Demo Band", "Tests", "Jazz", "4"});
  // The content is no real picture; the test looks at the cover's address in the metadata, not at
  // the image.
  std::ofstream(album_ / "Folder.jpg") << "cover";
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player, {first}));
  ASSERT_EQ(WaitFor([this] { return Playerctl({"status"}); }, "Playing"), "Playing");
  // Everything the player says on the bus from now on.
  test::ChildRun monitor;
  // A monitor hears just the signals sent while it is connected, so it starts before the first
  // command.
  ASSERT_TRUE(monitor.Spawn(kGdbus, {"monitor", "--session", "--dest", kService},
                            world_.Environment(), /*capture=*/true));

  // Metadata of the playing song, its tags, its file and its cover.
  const std::string format =
      "{{title}}|{{artist}}|{{album}}|{{xesam:genre}}|{{xesam:trackNumber}}|{{xesam:url}}|"
      "{{mpris:artUrl}}|{{mpris:trackid}}";
  EXPECT_EQ(Playerctl({"metadata", "--format", format}),
            "Amber Morning|Demo Band|Tests|Ambient|3|file://" + first + "|file://" +
                (album_ / "Folder.jpg").string() + "|'/org/quorvane/Quorvane/Track/0'");
  // MPRIS gives lengths in microseconds, so a song of 30.04 s is about 30040000 and is divided by
  // 1e6.
  const std::optional<std::string> length = Playerctl({"metadata", "mpris:length"});
  ASSERT_TRUE(length);
  EXPECT_NEAR(std::atof(length->c_str()) / 1e6, 30.0, 0.5);

  EXPECT_TRUE(Playerctl({"pause"}));
  EXPECT_EQ(WaitFor([this] { return Playerctl({"status"}); }, "Paused"), "Paused");
  EXPECT_TRUE(Playerctl({"play"}));
  EXPECT_EQ(WaitFor([this] { return Playerctl({"status"}); }, "Playing"), "Playing");
  // A row starts from the state the row before left behind: "play-pause" first pauses, then
  // resumes. The last row leaves the player playing for the seeks.
  const struct {
    const char* request;
    const char* status;
  } transport[] = {{"play-pause", "Paused"},
                   {"play-pause", "Playing"},
                   {"stop", "Stopped"},
                   {"play", "Playing"}};
  for (const auto& step : transport) {
    SCOPED_TRACE(step.request);
    EXPECT_TRUE(Playerctl({step.request}));
    EXPECT_EQ(WaitFor([this] { return Playerctl({"status"}); }, step.status), step.status);
  }

  EXPECT_TRUE(Playerctl({"position", "10"}));
  // Accepts 9.0 to 12.0 s, which leaves room for the time the clients take to run.
  EXPECT_NEAR(Position(), 10.5, 1.5);
  // "5+" moves forward from the current position, so the next check expects five seconds more than
  // the last one.
  EXPECT_TRUE(Playerctl({"position", "5+"}));
  EXPECT_NEAR(Position(), 15.5, 1.5);

  EXPECT_TRUE(Playerctl({"next"}));
  EXPECT_EQ(WaitFor(
                [this] {
                  return Playerctl({"metadata", "title"});
                },
                "Brass Lanterns"),
            "Brass Lanterns");
  // Goes back through a direct bus call, so that both clients have changed the song; the test
  // continues on the first one.
  EXPECT_TRUE(Call("org.mpris.MediaPlayer2.Player.Previous", {}));
  EXPECT_EQ(WaitFor(
                [this] {
                  return Playerctl({"metadata", "title"});
                },
                "Amber Morning"),
            "Amber Morning");

  // playerctl prints the volume with six decimals, while the monitor prints the same double in
  // full, as 0.29999999999999999 further down.
  EXPECT_TRUE(Playerctl({"volume", "0.3"}));
  EXPECT_EQ(Playerctl({"volume"}), "0.300000");
  EXPECT_TRUE(Playerctl({"shuffle", "On"}));
  EXPECT_EQ(Playerctl({"shuffle"}), "On");
  EXPECT_TRUE(Playerctl({"loop", "Playlist"}));
  EXPECT_EQ(Playerctl({"loop"}), "Playlist");
  EXPECT_TRUE(Playerctl({"loop", "None"}));
  EXPECT_EQ(Playerctl({"loop"}), "None");

  const std::string get = "org.freedesktop.DBus.Properties.Get";
  EXPECT_EQ(Call(get, {"org.mpris.MediaPlayer2", "DesktopEntry"}), "(<'org.quorvane.Quorvane'>,)");
  EXPECT_EQ(Call(get, {"org.mpris.MediaPlayer2", "Identity"}), "(<'Quorvane'>,)");
  EXPECT_EQ(Call(get, {"org.mpris.MediaPlayer2", "SupportedUriSchemes"}), "(<['file']>,)");
  const std::optional<std::string> types =
      Call(get, {"org.mpris.MediaPlayer2", "SupportedMimeTypes"});
  ASSERT_TRUE(types);
  // The quotes belong to the search, so the type has to be a whole entry and not part of a longer
  // one.
  EXPECT_NE(types->find("'audio/mpeg'"), std::string::npos) << *types;
  EXPECT_EQ(Call(get, {"org.mpris.MediaPlayer2.Player", "CanControl"}), "(<true>,)");

  // Every change was announced: the pause, the seeks, the song changes, the settings.
  ::usleep(300000);  // the last look at the player
  // The monitor would run on by itself. Its output is read after Wait, when nothing more can be
  // added; its exit status is of no interest, as the signal ended it.
  monitor.Signal(SIGTERM);
  monitor.Wait();
  const std::string& said = monitor.Out();
  // Looks for the texts anywhere in the output, so neither their order nor their number is
  // checked. Seeked carries microseconds: 10000000 is the jump to 10 s.
  for (const char* expected :
       {"'PlaybackStatus': <'Paused'>", "'PlaybackStatus': <'Playing'>",
        "'PlaybackStatus': <'Stopped'>", "Seeked (int64 10000000,)", "Seeked (int64 15000000,)",
        "'xesam:title': <'Brass Lanterns'>", "'Volume': <0.29999999999999999>", "'Shuffle': <true>",
        "'LoopStatus': <'Playlist'>"}) {
    EXPECT_NE(said.find(expected), std::string::npos) << expected << "\n" << said;
  }

  // A file opened through the controls is handed over as a later start's file is.
  const std::string third = Song("c.mp3", {"Cloud Harbour", "Demo Band", "Tests", "Folk", "5"});
  EXPECT_TRUE(Call("org.mpris.MediaPlayer2.Player.OpenUri", {"file://" + third}));
  EXPECT_EQ(WaitFor(
                [this] {
                  return Playerctl({"metadata", "title"});
                },
                "Cloud Harbour"),
            "Cloud Harbour");

  EXPECT_TRUE(Call("org.mpris.MediaPlayer2.Raise", {}));
  // Quit closes the player as its exit command does.
  EXPECT_TRUE(Call("org.mpris.MediaPlayer2.Quit", {}));
  EXPECT_EQ(player.Wait(), 0);
  // Looked for after the process has ended, when whatever it saves on closing has been written.
  EXPECT_TRUE(fs::exists(world_.Path("files") / "playlist.qpl"));
}

// The bad calls run one after another against one playing song, and the state is compared once
// afterwards.
TEST_F(MprisProcessTest, BadRequestsAreRefusedOrIgnoredAndThePlayerGoesOn) {
  const std::string first = Song("a.mp3", {"Amber Morning", "Demo Band", "Tests", "Ambient", "3"});
  Song("b.mp3", {"Brass Lanterns", "Demo Band", "Tests", "Jazz", "4"});
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player, {first}));
  ASSERT_EQ(WaitFor([this] { return Playerctl({"status"}); }, "Playing"), "Playing");
  EXPECT_TRUE(Playerctl({"position", "10"}));

  // The common start of the method names, despite its name; the process is the variable player.
  const std::string player_ = "org.mpris.MediaPlayer2.Player.";
  const struct {
    const char* what;
    std::string method;
    std::vector<std::string> args;
    std::string path;
    // False when the call must come back as an error, true when it must succeed without having an
    // effect. The "--" in some rows keeps gdbus from reading a negative number as an option.
    bool answered;
  } refused[] = {
      {"an object path that is not the player's", player_ + "Next", {}, "/org/mpris/Other", false},
      {"a URI of another scheme", player_ + "OpenUri", {"http://example.org/a.mp3"}, kPath, false},
      {"a URI that is no URI", player_ + "OpenUri", {"::not a uri::"}, kPath, false},
      {"a property that does not exist",
       "org.freedesktop.DBus.Properties.Get",
       {"org.mpris.MediaPlayer2.Player", "Colour"},
       kPath,
       false},
      {"a read-only property",
       "org.freedesktop.DBus.Properties.Set",
       {"org.mpris.MediaPlayer2.Player", "CanSeek", "<false>"},
       kPath,
       false},
      {"a volume that is not a number",
       "org.freedesktop.DBus.Properties.Set",
       {"org.mpris.MediaPlayer2.Player", "Volume", "<'loud'>"},
       kPath,
       false},
      {"a loop status the player does not know",
       "org.freedesktop.DBus.Properties.Set",
       {"org.mpris.MediaPlayer2.Player", "LoopStatus", "<'Sometimes'>"},
       kPath,
       false},
      // Ignored, as the media-player interface asks: another track, a position outside the
      // song, a rate other than 1.
      {"a position for another track",
       player_ + "SetPosition",
       {"--", "/org/quorvane/Quorvane/Track/99", "2000000"},
       kPath,
       true},
      {"a bad track path", player_ + "SetPosition", {"--", "/not/a/track", "2000000"}, kPath, true},
      {"a negative position",
       player_ + "SetPosition",
       {"--", "/org/quorvane/Quorvane/Track/0", "-5000000"},
       kPath,
       true},
      {"a position past the end",
       player_ + "SetPosition",
       {"--", "/org/quorvane/Quorvane/Track/0", "9000000000000"},
       kPath,
       true},
      {"a rate of two",
       "org.freedesktop.DBus.Properties.Set",
       {"org.mpris.MediaPlayer2.Player", "Rate", "<2.0>"},
       kPath,
       true},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call(c.method, c.args, c.path).has_value(), c.answered);
  }
  // The window of 9.0 to 12.0 s shuts out the 2 s that two of the rows ask for, and the title
  // below would show a jump to the next song.
  EXPECT_NEAR(Position(), 10.5, 1.5);
  EXPECT_EQ(Playerctl({"metadata", "title"}), "Amber Morning");
  EXPECT_EQ(Call("org.freedesktop.DBus.Properties.Get", {"org.mpris.MediaPlayer2.Player", "Rate"}),
            "(<1.0>,)");

  // Huge offsets: back past the start stops at 0, forward past the end goes to the next song.
  EXPECT_TRUE(Call(player_ + "Seek", {"--", "-9223372036854775807"}));
  EXPECT_LT(Position(), 1.5);
  // This is the largest 64-bit number, so adding it to a position above 0 would overflow; the
  // request must still act as a jump past the end.
  EXPECT_TRUE(Call(player_ + "Seek", {"9223372036854775807"}));
  EXPECT_EQ(WaitFor(
                [this] {
                  return Playerctl({"metadata", "title"});
                },
                "Brass Lanterns"),
            "Brass Lanterns");
  // Volumes outside 0 to 1 are held to the ends.
  EXPECT_TRUE(Playerctl({"volume", "7.5"}));
  // 7.5 is cut to 1 here, and -3.0 to 0 below.
  EXPECT_EQ(Playerctl({"volume"}), "1.000000");
  EXPECT_TRUE(Call("org.freedesktop.DBus.Properties.Set",
                   {"org.mpris.MediaPlayer2.Player", "Volume", "<-3.0>"}));
  EXPECT_EQ(Playerctl({"volume"}), "0.000000");

  ASSERT_TRUE(player.Signal(SIGTERM));
  EXPECT_EQ(player.Wait(), 0);
}

TEST_F(MprisProcessTest, BusThatVanishesWhilePlayingLeavesThePlayerWorking) {
  const std::string first = Song("a.mp3", {"Amber Morning", "Demo Band", "Tests", "Ambient", "3"});
  Song("b.mp3", {"Brass Lanterns", "Demo Band", "Tests", "Jazz", "4"});
  test::ChildRun player;
  ASSERT_TRUE(world_.Start(player, {first}));
  ASSERT_EQ(WaitFor([this] { return Playerctl({"status"}); }, "Playing"), "Playing");
  // From here on the clients have no bus to ask over, so the test watches the process itself and
  // its exit code.
  bus_.End();

  // The environment still names the ended bus, so this second start has to manage without one too.
  // It must finish by itself with 0 while the first player keeps running.
  test::ChildRun command;
  ASSERT_TRUE(world_.Start(command, {"-cmdC"}));
  EXPECT_EQ(command.Wait(), 0);
  ::usleep(500000);  // a few looks at the player without a bus
  // Checked before the signal, since an exit code alone would not tell whether the player had
  // already ended earlier.
  EXPECT_TRUE(player.Running());
  ASSERT_TRUE(player.Signal(SIGTERM));
  EXPECT_EQ(player.Wait(), 0);
  EXPECT_TRUE(fs::exists(world_.Path("files") / "playlist.qpl"));
}

TEST_F(MprisProcessTest, NameHeldByAnotherGivesThePlayerAnInstanceName) {
  // This test's own connection holds the plain name.
  const QString connectionName = QStringLiteral("mpris-name-holder");
  {
    // The inner block makes this handle go away before the connection is closed by name at the end
    // of the test.
    QDBusConnection holder =
        QDBusConnection::connectToBus(QString::fromStdString(bus_.Address()), connectionName);
    ASSERT_TRUE(holder.isConnected());
    // The name has to be taken before the player starts; otherwise the player could get it first.
    ASSERT_TRUE(holder.registerService(QString::fromLatin1(kService)));
    const std::string first = Song("a.mp3", {"Amber", "Band", "Tests", "Ambient", "3"});
    test::ChildRun player;
    ASSERT_TRUE(world_.Start(player, {first}));
    // The process id makes the name unique: process 4321 would be listed as quorvane.instance4321.
    const std::string instance = "quorvane.instance" + std::to_string(player.Pid());
    std::string players;
    // Appearing on the bus takes the player a moment, so the list is asked for again until the
    // name is in it, for at most 200 rounds.
    for (int round = 0; round < 200 && players.find(instance) == std::string::npos; ++round) {
      players = Client(kPlayerctl, {"--list-all"}).value_or("");
      ::usleep(20000);
    }
    EXPECT_NE(players.find(instance), std::string::npos) << players;
    EXPECT_EQ(WaitFor(
                  [this, &instance] {
                    // Uses Client directly, because Playerctl asks for the plain name, which this
                    // test's connection holds.
                    return Client(kPlayerctl, {"-p", instance, "status"});
                  },
                  "Playing"),
              "Playing");
    ASSERT_TRUE(player.Signal(SIGTERM));
    EXPECT_EQ(player.Wait(), 0);
  }
  // Closing the connection also gives the plain name back to the bus.
  QDBusConnection::disconnectFromBus(connectionName);
}

}  // namespace
}  // namespace qv
