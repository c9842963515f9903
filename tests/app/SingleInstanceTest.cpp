/*
 * Exercises the channel through which a later start of the player passes its request to the
 * running one: record encoding, socket messages, choice of folder, lock and entry decision. Where
 * a live peer is needed, an InstanceServer runs on a ServerLoop thread while the test thread sends
 * through InstanceClient or, for hand-made bytes, SendRaw. What the server accepts reaches a
 * RecordingReceiver, whose lists are guarded by a mutex because both threads use them. Where
 * requests are to be accepted, the receiver is set before the loop starts, and the loop is
 * declared after its server so that its thread ends first.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CommandLine.h"
#include "app/RuntimeDirFixture.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr int kGuardMs = 60000;  // only against hangs
// Bounds each wait of ServerLoop, and so how late the loop notices that it should stop.
constexpr int kServerPollMs = 20;
using test::kRuntimeEnv;

// Records what the running player was told, in order, as readable events.
class RecordingReceiver : public InstanceReceiver {
 public:
  void OnCommand(uint32_t id) override { Add("command " + std::to_string(id)); }
  void OnHandOver(std::u16string path) override {
    Add("hand-over " + ToUtf8(path));
    // Taken only after Add has returned: Add locks the same mutex, and a std::mutex must not be
    // locked twice by one thread.
    std::lock_guard<std::mutex> guard(mutex_);
    paths_.push_back(std::move(path));
  }
  // An empty token leaves no trailing space, so a raise without a token reads exactly "raise".
  void OnRaise(std::string token) override { Add(token.empty() ? "raise" : "raise " + token); }
  void OnAppendFiles(std::vector<std::u16string> paths) override {
    // One message gives one event however many paths it holds, so tests can count messages by
    // counting events.
    std::string event = "append";
    for (const std::u16string& path : paths) {
      event += " " + ToUtf8(path);
    }
    Add(event);
  }

  // Returns a copy made under the lock, since the server thread may add events while the test
  // compares.
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
  }
  // The paths as they arrived in UTF-16, so a round trip can be compared without a conversion to
  // UTF-8 hiding a difference.
  std::vector<std::u16string> Paths() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return paths_;
  }

 private:
  void Add(std::string event) {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(std::move(event));
  }

  // Mutable so that the const readers can lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::u16string> paths_;
};

// Plays the user-interface loop of the running player on a thread of its own.
class ServerLoop {
 public:
  explicit ServerLoop(InstanceServer& server) : thread_([this, &server] { Run(server); }) {}
  // Joins the thread, so the server and receiver that it uses must still exist here. Declaring the
  // loop after the server gives that order, as locals are destroyed in reverse.
  ~ServerLoop() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Run(InstanceServer& server) {
    while (!stop_) {
      pollfd entry{server.Fd(), POLLIN, 0};
      // The poll watches a single descriptor, so a connection that is still open gets its turn
      // after a timeout as well, at the latest about 20 ms on.
      if (::poll(&entry, 1, kServerPollMs) > 0 || server.HasOpenConnections()) {
        server.ProcessPending();
      }
    }
  }

  // Has to stay above thread_: members are initialised in the order of declaration, and the thread
  // reads this flag as soon as it runs.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Connects to the player's socket without InstanceClient, so that a test can send any bytes or
// none. The caller owns the descriptor; a failed connect is reported as a test failure, but the
// descriptor is still returned.
int ConnectRaw() {
  const std::string path = InstanceSocketPath();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the address was zeroed above, so the path
  // stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Appends the value with its lowest byte first: 40003 is 0x9C43 and becomes 43 9C 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

// Builds the kind, the length and then the payload. The length is the caller's and is not checked
// against the payload, so that a test can announce a wrong one.
std::vector<uint8_t> Message(uint32_t kind, uint32_t length, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, kind);
  PutU32(bytes, length);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// Like Message, this takes the byte count as given, so that the count and the data can disagree.
std::vector<uint8_t> HandOverRecord(uint32_t tag, uint32_t byteCount,
                                    const std::vector<uint8_t>& data) {
  std::vector<uint8_t> record;
  PutU32(record, tag);
  PutU32(record, byteCount);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

// Sends raw bytes, closes the sending direction and returns the player's result, if any.
std::optional<uint32_t> SendRaw(const std::vector<uint8_t>& bytes) {
  ScopedFd socket(ConnectRaw());
  // MSG_NOSIGNAL turns a connection closed by the server into a failed send; otherwise SIGPIPE
  // would end the whole test process.
  EXPECT_EQ(::send(socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(bytes.size()));
  ::shutdown(socket.Get(), SHUT_WR);
  uint8_t result[4];
  size_t got = 0;
  pollfd entry{socket.Get(), POLLIN, 0};
  // The four bytes may come in pieces, so reading goes on until they are complete, the peer closes
  // or the guard passes. Fewer than four bytes count as no result.
  while (got<sizeof result&& ::poll(&entry, 1, kGuardMs)> 0) {
    const ssize_t n = ::recv(socket.Get(), result + got, sizeof result - got, 0);
    if (n <= 0) {
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (got != sizeof result) {
    return std::nullopt;
  }
  // The lowest byte comes first, as in PutU32. The last byte is widened before its shift because a
  // value of 0x80 or more would not fit a signed int when moved up by 24 bits.
  return result[0] | result[1] << 8 | result[2] << 16 | static_cast<uint32_t>(result[3]) << 24;
}

class SingleInstanceTest : public test::RuntimeDirFixture {
 protected:
  SingleInstanceTest() : RuntimeDirFixture("/tmp/qv-instance-XXXXXX") {}
  RecordingReceiver receiver_;
};

TEST(PlayerCommandFamilyTest, AcceptsOnly40000To40009) {
  const struct {
    uint32_t id;
    bool inFamily;
  } cases[] = {
      {39999, false}, {40000, true},  {kCommandPlayPause, true}, {kCommandToggleDisplay, true},
      {40009, true},  {40010, false}, {0x9C5A, false},           {0, false},
  };
  // Both ends are tested from inside and outside: 40000 and 40009 belong, 39999 and 40010 do not.
  // 0x9C5A is 40026, the number that "-cmdZ" yields.
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlayerCommandFamily(c.id), c.inFamily) << c.id;
  }
  // "-cmdA" to "-cmdF" land on the six meaningful commands.
  EXPECT_EQ(kCommandLetterBase + u'A', kCommandPlayPause);
  // The letter's code is added to the base: 'A' is 65 and gives 40001, so the base is 39936, and
  // 'F' is 70 and gives 40006.
  EXPECT_EQ(kCommandLetterBase + u'F', kCommandToggleDisplay);
}

// While the player starts, requests are kept; the window then gets them in their order,
// and later ones straight away.
TEST(DeferredReceiverTest, KeepsRequestsUntilForwardedThenPassesThemOn) {
  DeferredInstanceReceiver deferred;
  RecordingReceiver window;
  // Four requests of different kinds, so the expected list shows one order across the kinds and
  // not merely an order within each.
  deferred.OnCommand(40003);
  deferred.OnHandOver(u"/music/a.mp3");
  deferred.OnRaise("token-1");
  deferred.OnAppendFiles({u"/music/b.ogg", u"/music/c.wav"});
  EXPECT_TRUE(window.Events().empty());
  deferred.Forward(window);
  deferred.OnCommand(40001);
  deferred.OnRaise("");
  EXPECT_EQ(window.Events(),
            (std::vector<std::string>{"command 40003", "hand-over /music/a.mp3", "raise token-1",
                                      "append /music/b.ogg /music/c.wav", "command 40001",
                                      "raise"}));
}

TEST(HandOverRecordTest, EncodesTagByteCountUnitsAndTerminator) {
  const std::optional<std::vector<uint8_t>> record = EncodeHandOver(u"a\u00E9");
  ASSERT_TRUE(record);
  // The tag 3452 is 0x0D7C, lowest byte first. The byte count 6 covers three units of two bytes:
  // the letter, U+00E9 and the terminator. The count leaves out the eight header bytes.
  const std::vector<uint8_t> expected = {0x7C, 0x0D, 0, 0, 6, 0, 0, 0, 'a', 0, 0xE9, 0, 0, 0};
  EXPECT_EQ(*record, expected);
  EXPECT_EQ(DecodeHandOver(*record), u"a\u00E9");

  const std::u16string longest(kMaxHandOverPathUnits, u'x');
  const std::optional<std::vector<uint8_t>> full = EncodeHandOver(longest);
  ASSERT_TRUE(full);
  // The byte limit includes the terminator, so the longest path fills it exactly: its units plus
  // one, times two.
  EXPECT_EQ(full->size(), kHandOverHeaderBytes + kMaxHandOverByteCount);
  EXPECT_EQ(DecodeHandOver(*full), longest);

  EXPECT_FALSE(EncodeHandOver(longest + u'x'));
  // The explicit length 3 keeps the zero in the string; built from the literal alone, it would end
  // after the first letter. A path with a zero inside cannot be encoded, just as DecodeHandOver
  // refuses one.
  EXPECT_FALSE(EncodeHandOver(std::u16string(u"a\0b", 3)));
}

TEST(HandOverRecordTest, RefusesMalformedRecords) {
  const struct {
    const char* what;
    std::vector<uint8_t> record;
  } cases[] = {
      {"short header", {0x7C, 0x0D, 0, 0, 2, 0}},
      {"wrong tag", HandOverRecord(3453, 4, {'a', 0, 0, 0})},
      {"odd byte count", HandOverRecord(kHandOverTag, 3, {0, 0, 0})},
      {"no terminator", HandOverRecord(kHandOverTag, 4, {'a', 0, 'b', 0})},
      {"zero unit inside", HandOverRecord(kHandOverTag, 6, {'a', 0, 0, 0, 0, 0})},
      {"zero byte count", HandOverRecord(kHandOverTag, 0, {})},
      {"byte count above 520", HandOverRecord(kHandOverTag, 522, std::vector<uint8_t>(522, 0))},
      {"count beyond data", HandOverRecord(kHandOverTag, 8, {'a', 0, 0, 0})},
      {"data beyond count", HandOverRecord(kHandOverTag, 2, {0, 0, 0, 0})},
  };
  // The byte count has to match the data exactly: 8 announced with 4 present is refused, and so is
  // 2 announced with 4 present.
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodeHandOver(c.record)) << c.what;
  }
}

TEST_F(SingleInstanceTest, DeliversCommandsAsNumbers) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  // From here on the loop's thread calls the receiver, so the receiver is set before the thread
  // starts.
  ServerLoop loop(server);

  EXPECT_TRUE(InstanceClient::IsRunning());
  InstanceClient client;
  EXPECT_TRUE(client.SendCommand(kCommandNextSong));
  EXPECT_TRUE(client.SendCommand(0x9C5A));
  // Read without waiting, which relies on a send returning only after the receiver was called.
  // 40026 lies outside the player's family and is still delivered: the channel does not filter
  // numbers.
  EXPECT_EQ(receiver_.Events(), (std::vector<std::string>{"command 40003", "command 40026"}));
}

TEST_F(SingleInstanceTest, HandOverOfNonAsciiPathRoundTrips) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);

  // Holds a character of two UTF-16 units (D83C DFB5), a space and quotation marks, so a loss in
  // units or quoting would show.
  const std::u16string path = u"/music/\u00DCber \u66F2/\xD83C\xDFB5 \"x\".mp3";
  InstanceClient client;
  EXPECT_TRUE(client.SendRaise());
  EXPECT_TRUE(client.SendHandOver(path));
  // One unit over the limit. The single entry expected in Paths below shows that nothing of it was
  // delivered.
  EXPECT_FALSE(client.SendHandOver(std::u16string(kMaxHandOverPathUnits + 1, u'a')));
  EXPECT_EQ(receiver_.Paths(), std::vector<std::u16string>{path});
  EXPECT_EQ(receiver_.Events().front(), "raise");
}

TEST_F(SingleInstanceTest, MalformedMessagesAreRefusedAndServingGoesOn) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);

  // Six units and the terminator make 14 bytes, and with the header of eight the record has 22.
  const std::vector<uint8_t> goodRecord = *EncodeHandOver(u"/a.mp3");
  // In the malformed hand-over records the message length is right, for example 11 for 8 header
  // bytes and 3 of data, so the refusal comes from the record and not from the framing. Where the
  // length is too big, as with 40 announced for 22 bytes, SendRaw has closed its sending side and
  // the rest can never come.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"odd byte count", Message(kMessageHandOver, 11, HandOverRecord(kHandOverTag, 3, {0, 0, 0}))},
      {"missing terminator",
       Message(kMessageHandOver, 12, HandOverRecord(kHandOverTag, 4, {'a', 0, 'b', 0}))},
      {"byte count above 520",
       Message(kMessageHandOver, 530,
               HandOverRecord(kHandOverTag, 522, std::vector<uint8_t>(522, 0)))},
      {"length beyond payload", Message(kMessageHandOver, 40, goodRecord)},
      {"length beyond the largest message", Message(kMessageHandOver, 0x7FFFFFFF, goodRecord)},
      {"short header", {kMessageRaise, 0, 0}},
      {"short command", Message(kMessageCommand, 2, {0x41, 0x9C})},
      {"raise with a token that is not text", Message(kMessageRaise, 1, {0})},
      {"raise with a token holding a space", Message(kMessageRaise, 3, {'a', ' ', 'b'})},
      {"append without a record", Message(kMessageAppendFiles, 0, {})},
      {"append with a malformed record",
       Message(kMessageAppendFiles, 12, HandOverRecord(kHandOverTag, 4, {'a', 0, 'b', 0}))},
      {"unknown kind", Message(99, 0, {})},
  };
  for (const auto& c : cases) {
    // Compares an optional with a value, so a connection closed without an answer fails too: the
    // sender must be told of the refusal.
    EXPECT_EQ(SendRaw(c.bytes), kResultRefused) << c.what;
  }
  EXPECT_TRUE(receiver_.Events().empty());

  // The same framing with sound contents is taken.
  EXPECT_EQ(
      SendRaw(Message(kMessageHandOver, static_cast<uint32_t>(goodRecord.size()), goodRecord)),
      kResultAccepted);
  // The same server and loop have by now refused twelve messages, and an ordinary client must
  // still get through.
  InstanceClient client;
  EXPECT_TRUE(client.SendCommand(kCommandPlayPause));
  EXPECT_EQ(receiver_.Events(), (std::vector<std::string>{"hand-over /a.mp3", "command 40001"}));
}

TEST_F(SingleInstanceTest, SecondListenFailsWhileTheFirstListens) {
  {
    // The inner scope destroys both servers before the checks below, which need the channel to be
    // free.
    InstanceServer first;
    ASSERT_EQ(first.Listen(), ListenResult::Listening);
    InstanceServer second;
    EXPECT_EQ(second.Listen(), ListenResult::AnotherInstanceListens);
    // A failed Listen leaves no descriptor behind for a caller to poll.
    EXPECT_EQ(second.Fd(), -1);
  }
  // The first player ended: its channel is free again.
  EXPECT_FALSE(InstanceClient::IsRunning());
  InstanceServer third;
  EXPECT_EQ(third.Listen(), ListenResult::Listening);
}

TEST_F(SingleInstanceTest, StaleSocketFileIsReplaced) {
  {
    // A socket file left behind by a player that was killed.
    ScopedFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = InstanceSocketPath();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Bound but never listening. Closing the descriptor at the end of this scope does not remove
    // the file from the folder.
    ASSERT_EQ(::bind(stale.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  struct stat info {};
  // Makes sure the file is really there; without it the test would pass without replacing
  // anything.
  ASSERT_EQ(::lstat(InstanceSocketPath().c_str(), &info), 0);
  EXPECT_FALSE(InstanceClient::IsRunning());

  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);
  InstanceClient client;
  EXPECT_TRUE(client.SendRaise());
  EXPECT_EQ(receiver_.Events(), std::vector<std::string>{"raise"});
}

TEST_F(SingleInstanceTest, SilentPeerDoesNotHoldTheServer) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  {
    // No loop runs yet, so ProcessPending is called on the test's own thread, and a server that
    // waited for these peers would hang the test here.
    ScopedFd silent(ConnectRaw());
    ScopedFd halfHeader(ConnectRaw());
    // Three bytes do not even complete the message kind, which takes four.
    const uint8_t partial[] = {kMessageCommand, 0, 0};
    ASSERT_EQ(::send(halfHeader.Get(), partial, sizeof partial, MSG_NOSIGNAL), 3);
    // Both peers stay connected and quiet; this returns once each has had its chance.
    server.ProcessPending();
  }
  EXPECT_TRUE(receiver_.Events().empty());

  // The two quiet peers are gone by now; the server they kept busy must still serve a proper
  // client.
  ServerLoop loop(server);
  InstanceClient client;
  EXPECT_TRUE(client.SendCommand(kCommandVolumeUp));
  EXPECT_EQ(receiver_.Events(), std::vector<std::string>{"command 40005"});
}

TEST_F(SingleInstanceTest, SocketAndFolderAreForThisUserOnly) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  struct stat socketInfo {};
  ASSERT_EQ(::lstat(InstanceSocketPath().c_str(), &socketInfo), 0);
  EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
  // The socket's mode is checked exactly, while the folder below only has to grant nothing to
  // group and others.
  EXPECT_EQ(socketInfo.st_mode & 0777, 0600u);
  struct stat folderInfo {};
  ASSERT_EQ(::stat(InstanceSocketFolder().c_str(), &folderInfo), 0);
  EXPECT_EQ(folderInfo.st_mode & 077, 0u);
  EXPECT_EQ(folderInfo.st_uid, ::getuid());
}

TEST_F(SingleInstanceTest, RuntimeFolderOpenToOthersIsPassedOver) {
  // Read access for group and others is enough to make the folder unfit, although it still belongs
  // to this user.
  ASSERT_EQ(::chmod(folder_.c_str(), 0755), 0);
  const std::string chosen = InstanceSocketFolder();
  EXPECT_NE(chosen, folder_);
  // An empty answer is accepted, since it means that no usable folder was found. A folder that is
  // chosen has to be private and owned by this user.
  if (!chosen.empty()) {
    struct stat info {};
    ASSERT_EQ(::stat(chosen.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
  }
  ::chmod(folder_.c_str(), 0700);
}

TEST_F(SingleInstanceTest, ChooserTakesTheFirstPrivateFolderOfTheUser) {
  const std::string open = folder_ + "/open";
  const std::string mine = folder_ + "/mine";
  const std::string link = folder_ + "/link";
  const std::string file = folder_ + "/file";
  // A hundred letters after the test folder's path come to more than the 108 bytes that Linux
  // gives a socket address, even before the socket's name is added.
  const std::string deep = folder_ + "/" + std::string(100, 'd');
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(mine.c_str(), link.c_str()), 0);
  ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
  const uid_t me = ::getuid();
  // In each case the first fitting candidate is expected, or an empty string when none fits.
  // Passing me + 1 as the user makes the test's own folder and link look foreign, which needs no
  // second account. For an accepted link the result is the link's path and not its target.
  const struct {
    const char* what;
    std::vector<std::string> candidates;
    uid_t uid;
    std::string chosen;
  } cases[] = {
      {"private folder", {mine}, me, mine},
      {"open to others, then private", {open, mine}, me, mine},
      {"missing, then private", {folder_ + "/missing", mine}, me, mine},
      {"relative path", {"mine", mine}, me, mine},
      {"a file, not a folder", {file, mine}, me, mine},
      {"our own link to a private folder", {link}, me, link},
      {"socket path too long", {deep, mine}, me, mine},
      {"owned by another user", {mine}, me + 1, ""},
      {"link made by another user", {link}, me + 1, ""},
      {"nothing usable", {open, ""}, me, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseInstanceFolder(c.candidates, c.uid), c.chosen) << c.what;
  }
  ::unlink(link.c_str());
  ::unlink(file.c_str());
  for (const std::string& dir : {open, mine, deep}) {
    ::rmdir(dir.c_str());
  }
}

TEST_F(SingleInstanceTest, WithoutRuntimeFolderAPrivateTmpFolderIsUsed) {
  ::unsetenv(kRuntimeEnv);
  const std::string folder = InstanceSocketFolder();
  EXPECT_EQ(folder, "/tmp/quorvane-" + std::to_string(::getuid()));
  struct stat info {};
  // Uses lstat, so that a link standing at this name is not mistaken for the folder it points to.
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(InstanceSocketPath(), folder + "/quorvane.socket");
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsRefused) {
  // The server is told to expect another uid, so this process is the stranger.
  InstanceServer server(::getuid() + 1);
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);
  InstanceClient client;
  // The connection itself can be made; the send reports false because the peer's user is not the
  // expected one, and the empty event list shows that nothing was passed on.
  EXPECT_FALSE(client.SendCommand(kCommandPlayPause));
  EXPECT_FALSE(client.SendRaise());
  EXPECT_TRUE(receiver_.Events().empty());
}

TEST_F(SingleInstanceTest, RaiseCarriesTheTokenAndLaterFilesFollowTheFirstInOrder) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);

  EntryRequest request;
  // The quotation marks belong to the command line, and the path between them becomes the
  // hand-over. The further files travel as bare paths and need no quoting.
  request.commandLine = u"\"/m/1.mp3\"";
  request.moreFiles = {u"/m/2.mp3", u"/m/3 \u00E9.ogg"};
  request.activationToken = "launcher-42_TIME1234";
  InstanceClient client;
  EXPECT_EQ(RunEntryDecision(request, client), EntryOutcome::Exit);
  // The raise comes first, then the first file and then the rest in one append message, so the
  // player gets the files in the order they were given.
  EXPECT_EQ(receiver_.Events(),
            (std::vector<std::string>{"raise launcher-42_TIME1234", "hand-over /m/1.mp3",
                                      "append /m/2.mp3 /m/3 \xC3\xA9.ogg"}));
}

TEST_F(SingleInstanceTest, ManyFilesTravelInSeveralMessagesAndBadTokensStayBehind) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);

  std::vector<std::u16string> paths;
  std::string expected;
  for (int i = 0; i < 70; ++i) {
    paths.push_back(u"/m/" + FromUtf8(std::to_string(i)) + u".mp3");
    // Each path carries its space in front, as in the receiver's append events, so the pieces can
    // be joined without adding separators.
    expected += " /m/" + std::to_string(i) + ".mp3";
  }
  InstanceClient client;
  EXPECT_TRUE(client.SendAppendFiles(paths));
  // The space makes the token unfit to send, but the raise itself still goes out and succeeds.
  EXPECT_TRUE(client.SendRaise("two words"));
  const std::vector<std::string> events = receiver_.Events();
  ASSERT_EQ(events.size(), 4u);  // 32 + 32 + 6 files, then the raise without its token
  std::string joined;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(events[i].rfind("append ", 0), 0u);
    // Cuts off the six letters of "append" and keeps the space after them, to match the expected
    // text.
    joined += events[i].substr(6);
  }
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(events[3], "raise");
}

TEST_F(SingleInstanceTest, SettleWaitsWhileAnotherStartHoldsTheLockThenTakesTheChannel) {
  ScopedFd lock(::open(InstanceLockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(lock.Valid());
  // A flock lock belongs to this one opening of the file, so it also blocks a server in the same
  // process that opens the file for itself.
  ASSERT_EQ(::flock(lock.Get(), LOCK_EX), 0);
  EntryRequest request;
  request.commandLine = u"-cmdC";
  {
    InstanceServer server;
    InstanceClient client;
    // The lock is never released during these 200 ms, so the start neither finds a player nor
    // becomes one, and its server stays without a descriptor.
    EXPECT_EQ(SettleInstance(request, server, client, std::chrono::milliseconds(200)),
              EntryOutcome::NoAnswer);
    EXPECT_EQ(server.Fd(), -1);
  }
  // The other start goes away without ever listening: this one becomes the player.
  std::thread release([&lock] {
    // The delay lets SettleInstance meet the held lock first; its default waiting time has to be
    // longer than this.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lock.Reset();
  });
  InstanceServer server;
  InstanceClient client;
  EXPECT_EQ(SettleInstance(request, server, client), EntryOutcome::StartNormally);
  // The thread uses the lock variable by reference, so it has to end before that variable goes out
  // of scope.
  release.join();
  EXPECT_GE(server.Fd(), 0);
  // The request was not delivered to anyone: this start found no player and became the player
  // itself.
  EXPECT_FALSE(client.ReachedPlayer());
}

TEST_F(SingleInstanceTest, ClosingPlayerKeepsItsLockButTakesNoMoreRequests) {
  InstanceServer closing;
  ASSERT_EQ(closing.Listen(), ListenResult::Listening);
  closing.StopListening();
  EXPECT_EQ(closing.Fd(), -1);
  EXPECT_FALSE(InstanceClient::IsRunning());
  InstanceServer later;
  // The result also covers a holder that no longer accepts connections. The lock outlives
  // StopListening, so a new player cannot take the channel while the old one is still closing.
  EXPECT_EQ(later.Listen(), ListenResult::AnotherInstanceListens);
}

// One command line, the decision expected for it and the events that it alone should add at the
// running player. The events stay empty where no player runs.
struct EntryCase {
  std::u16string_view line;
  EntryOutcome outcome;
  std::vector<std::string> events;
};

TEST_F(SingleInstanceTest, EntryForwardsToTheRunningPlayer) {
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  server.SetReceiver(&receiver_);
  ServerLoop loop(server);

  // An opening quotation mark without its partner yields no path, so only the raise is sent, just
  // as for an empty line. "-minimized" reaches a running player as command 40001.
  const EntryCase cases[] = {
      {u"-cmdC", EntryOutcome::Exit, {"command 40003"}},
      {u"-cmdZ", EntryOutcome::Exit, {"command 40026"}},
      {u"-minimized", EntryOutcome::Exit, {"command 40001"}},
      {u"\"/m/a b.mp3\"", EntryOutcome::Exit, {"raise", "hand-over /m/a b.mp3"}},
      {u"\"/m/a.mp3", EntryOutcome::Exit, {"raise"}},
      {u"", EntryOutcome::Exit, {"raise"}},
  };
  size_t seen = 0;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    InstanceClient client;
    EXPECT_EQ(RunEntryDecision(c.line, client), c.outcome);
    const std::vector<std::string> events = receiver_.Events();
    // The receiver keeps the events of the earlier cases, so only those after the first "seen"
    // ones belong to this line.
    EXPECT_EQ(std::vector<std::string>(events.begin() + seen, events.end()), c.events);
    seen = events.size();
  }
}

TEST_F(SingleInstanceTest, EntryStartsWhenNoPlayerRuns) {
  const EntryCase cases[] = {
      {u"-cmdC", EntryOutcome::StartNormally, {}},
      {u"-minimized", EntryOutcome::StartMinimized, {}},
      {u"\"/m/a.mp3\"", EntryOutcome::StartNormally, {}},
      {u"", EntryOutcome::StartNormally, {}},
  };
  // No server exists in this test, so each line has to lead to a start, and only "-minimized"
  // changes how the player starts.
  for (const EntryCase& c : cases) {
    InstanceClient client;
    EXPECT_EQ(RunEntryDecision(c.line, client), c.outcome) << ToUtf8(c.line);
  }
}

TEST_F(SingleInstanceTest, EntryDoesNotStartASecondPlayerWhenTheFirstRefuses) {
  // A player whose window is not up yet refuses everything but still owns the channel.
  InstanceServer server;
  ASSERT_EQ(server.Listen(), ListenResult::Listening);
  // The loop runs without a receiver having been set, which is what makes the server refuse each
  // request.
  ServerLoop loop(server);
  InstanceClient client;
  // Exit and not StartMinimized: a refusal still proves that a player owns the channel, so a
  // second one must not start.
  EXPECT_EQ(RunEntryDecision(u"-minimized", client), EntryOutcome::Exit);
  EXPECT_EQ(RunEntryDecision(u"\"/m/a.mp3\"", client), EntryOutcome::Exit);
}

}  // namespace
}  // namespace qv
