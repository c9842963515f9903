#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The running player's channel for later starts: a local socket per user.
//
// Every connection carries one message and gets one 4-byte little-endian result back:
//   kind   u32 LE  (kMessageCommand, kMessageHandOver, kMessageRaise, kMessageAppendFiles)
//   length u32 LE  (bytes of payload that follow, at most kMaxMessagePayload)
//   payload        Command: the identifier as u32 LE; HandOver: the CommandLineHandOver
//                  record; Raise: nothing, or the activation token the later start was given
//                  (printable ASCII); AppendFiles: one or more CommandLineHandOver records back
//                  to back, at most kMaxFilesPerMessage.
// The result is kResultAccepted, or kResultRefused for a message that was not taken.

inline constexpr uint32_t kMessageCommand = 1;
inline constexpr uint32_t kMessageHandOver = 2;
inline constexpr uint32_t kMessageRaise = 3;
inline constexpr uint32_t kMessageAppendFiles = 4;
inline constexpr size_t kMessageHeaderBytes = 8;

inline constexpr uint32_t kResultRefused = 0;
inline constexpr uint32_t kResultAccepted = 1;

// CommandLineHandOver: tag, byte count = (units + 1) * 2, then the UTF-16 units of the path
// and its terminating zero.
inline constexpr uint32_t kHandOverTag = 3452;
inline constexpr size_t kHandOverHeaderBytes = 8;
inline constexpr uint32_t kMaxHandOverByteCount = 520;
inline constexpr size_t kMaxHandOverRecordBytes = kHandOverHeaderBytes + kMaxHandOverByteCount;
inline constexpr size_t kMaxFilesPerMessage = 32;
inline constexpr size_t kMaxMessagePayload = kMaxFilesPerMessage * kMaxHandOverRecordBytes;
// XDG_ACTIVATION_TOKEN and DESKTOP_STARTUP_ID are short printable texts.
inline constexpr size_t kMaxActivationTokenBytes = 255;

// The record for path, or nothing when the path is longer than 259 units or contains a zero
// unit (the receiver would take it for the terminator).
std::optional<std::vector<uint8_t>> EncodeHandOver(std::u16string_view path);

// The path carried by a record, or nothing for a malformed one: wrong tag, an odd byte count,
// one above 520 or one that disagrees with the record's size, a missing terminator or a zero
// unit before it.
std::optional<std::u16string> DecodeHandOver(std::span<const uint8_t> record);

// The paths of an AppendFiles payload, or nothing when it holds no record, more than
// kMaxFilesPerMessage, a malformed one or bytes after the last.
std::optional<std::vector<std::u16string>> DecodeFileList(std::span<const uint8_t> payload);

// A token fit to travel in a Raise message: 1 to 255 printable ASCII characters.
bool IsValidActivationToken(std::string_view token);

// The first folder of candidates that can hold the socket: a directory (a symbolic link to
// one is followed, as the session's runtime folder may be one) owned by uid and closed to
// group and others, whose socket path fits a socket address. Empty when none can.
std::string ChooseInstanceFolder(const std::vector<std::string>& candidates, uid_t uid);

// The folder holding the socket, chosen from: $XDG_RUNTIME_DIR, /run/user/<uid>, then
// /tmp/quorvane-<uid> and $XDG_CACHE_HOME/quorvane-runtime (each created 0700 when missing).
// A folder that is missing, not ours or open to other users is passed over, never used.
std::string InstanceSocketFolder();

// The socket's path and the lock's path inside that folder; empty when there is no folder.
std::string InstanceSocketPath();
std::string InstanceLockPath();

// Owns a file descriptor and closes it once.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.Release()) {}
  ScopedFd& operator=(ScopedFd&& other) noexcept;
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Implemented by whoever owns the main window. Called on the thread that runs
// InstanceServer::ProcessPending, before the sender gets its result.
class InstanceReceiver {
 public:
  virtual ~InstanceReceiver() = default;
  virtual void OnCommand(uint32_t id) = 0;
  virtual void OnHandOver(std::u16string path) = 0;
  // activationToken is empty or the token that lets the window take the focus.
  virtual void OnRaise(std::string activationToken) = 0;
  virtual void OnAppendFiles(std::vector<std::u16string> paths) = 0;
};

// Stands in for the main window while the player starts: every request is answered at once
// and kept, so that a later start never waits on a player busy with a start-up message; the
// kept requests go to the window, in their order, once it is ready.
class DeferredInstanceReceiver : public InstanceReceiver {
 public:
  void OnCommand(uint32_t id) override;
  void OnHandOver(std::u16string path) override;
  void OnRaise(std::string activationToken) override;
  void OnAppendFiles(std::vector<std::u16string> paths) override;
  // Hands the kept requests to target, then passes every later one straight on.
  void Forward(InstanceReceiver& target);

 private:
  enum class Kind { kCommand, kHandOver, kRaise, kAppendFiles };
  struct Request {
    Kind kind;
    uint32_t id = 0;
    std::vector<std::u16string> paths;  // the song handed over, or the files to append
    std::string activationToken;
  };
  void Deliver(Request request);

  InstanceReceiver* target_ = nullptr;
  std::vector<Request> kept_;
};

enum class ListenResult {
  Listening,
  AnotherInstanceListens,  // a player of this user already owns the channel
  Failed,                  // no usable socket folder, or the socket could not be set up
};

class InstanceServer {
 public:
  // Peers whose uid differs from allowedUid are refused; the default is this process's user.
  InstanceServer();
  explicit InstanceServer(uid_t allowedUid);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Takes the channel. A socket file left behind by a player that ended is replaced. The
  // lock that makes this player the owner is held until the server ends.
  ListenResult Listen();
  // Stops taking messages (a player that is closing) but keeps the lock, so that a later
  // start waits for this player's end and then starts a player of its own.
  void StopListening();

  // Readable when connections wait; -1 when not listening.
  int Fd() const { return listener_.Get(); }

  // Never blocks: answers the connections whose message is complete, accepts the waiting
  // ones (at most kMaxOpenConnections are kept open) and drops those that stayed silent past
  // their time. Call it when Fd() is readable and again while HasOpenConnections().
  void ProcessPending();
  bool HasOpenConnections() const { return !open_.empty(); }

  // Without a receiver every message is refused. Not owned.
  void SetReceiver(InstanceReceiver* receiver) { receiver_ = receiver; }

 private:
  struct Connection;

  ListenResult TakeLock(const std::string& folder);
  bool BindSocket(const std::string& path);
  void AcceptWaiting();
  // True when the connection is finished with (answered or dropped).
  bool Serve(Connection& connection);
  uint32_t Deliver(uint32_t kind, std::span<const uint8_t> payload);

  uid_t allowedUid_;
  InstanceReceiver* receiver_ = nullptr;
  ScopedFd lock_;
  ScopedFd listener_;
  std::string socketPath_;
  std::vector<std::unique_ptr<Connection>> open_;
};

// A later start's side of the channel. Each call uses a connection of its own and returns
// true only when the running player accepted the message.
class InstanceClient {
 public:
  static bool IsRunning();
  bool SendCommand(uint32_t id);
  bool SendHandOver(std::u16string_view path);
  bool SendRaise(std::string_view activationToken = {});
  // In messages of at most kMaxFilesPerMessage paths; false when any was not accepted.
  bool SendAppendFiles(const std::vector<std::u16string>& paths);
  // Whether any message so far reached a player in full, accepted or not.
  bool ReachedPlayer() const { return reached_; }

 private:
  bool Exchange(uint32_t kind, std::span<const uint8_t> payload);

  bool reached_ = false;
};

enum class EntryOutcome {
  Exit,  // the running player took over the request; end with exit code 0
  StartNormally,
  StartMinimized,
  NoAnswer,  // a player owns the channel but did not take the request in time
};

// What a start asks of the running player.
struct EntryRequest {
  std::u16string commandLine;             // the player's command line
  std::vector<std::u16string> moreFiles;  // files after the first, appended in order
  std::string activationToken;            // handed on with the raise; may be empty
};

// The forwarding half of the program entry: applies Decide as if a player ran and sends what
// it asks for. When no player could be reached, the start goes on as if none had been found.
EntryOutcome RunEntryDecision(const EntryRequest& request, InstanceClient& client);
EntryOutcome RunEntryDecision(std::u16string_view commandLine, InstanceClient& client);

// How long a start waits for a player that owns the channel but does not answer yet (one
// that is starting up, or closing).
inline constexpr std::chrono::milliseconds kSettlePatience{20000};

// Settles who plays: forwards the request to a running player, or takes the channel with
// server for a new one. While another start holds the channel's lock without listening yet
// (two starts at the same moment), it tries again until patience runs out (NoAnswer). A
// start that cannot use the channel at all goes on without it.
EntryOutcome SettleInstance(const EntryRequest& request, InstanceServer& server,
                            InstanceClient& client,
                            std::chrono::milliseconds patience = kSettlePatience);

}  // namespace qv
