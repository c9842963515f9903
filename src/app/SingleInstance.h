#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The running player's channel for later starts: a local socket per user.
//
// Every connection carries one message and gets one 4-byte little-endian result back:
//   kind   u32 LE  (kMessageCommand, kMessageHandOver, kMessageRaise)
//   length u32 LE  (bytes of payload that follow, at most kMaxMessagePayload)
//   payload        Command: the identifier as u32 LE; HandOver: the CommandLineHandOver
//                  record; Raise: nothing.
// The result is kResultAccepted, or kResultRefused for a message that was not taken.

inline constexpr uint32_t kMessageCommand = 1;
inline constexpr uint32_t kMessageHandOver = 2;
inline constexpr uint32_t kMessageRaise = 3;
inline constexpr size_t kMessageHeaderBytes = 8;

inline constexpr uint32_t kResultRefused = 0;
inline constexpr uint32_t kResultAccepted = 1;

// CommandLineHandOver: tag, byte count = (units + 1) * 2, then the UTF-16 units of the path
// and its terminating zero.
inline constexpr uint32_t kHandOverTag = 3452;
inline constexpr size_t kHandOverHeaderBytes = 8;
inline constexpr uint32_t kMaxHandOverByteCount = 520;
inline constexpr size_t kMaxMessagePayload = kHandOverHeaderBytes + kMaxHandOverByteCount;

// The record for path, or nothing when the path is longer than 259 units or contains a zero
// unit (the receiver would take it for the terminator).
std::optional<std::vector<uint8_t>> EncodeHandOver(std::u16string_view path);

// The path carried by a record, or nothing for a malformed one: wrong tag, an odd byte count,
// one above 520 or one that disagrees with the record's size, a missing terminator or a zero
// unit before it.
std::optional<std::u16string> DecodeHandOver(std::span<const uint8_t> record);

// The folder holding the socket: $XDG_RUNTIME_DIR, or /tmp/quorvane-<uid> (created 0700) when
// that is unset. Empty when the folder is missing, not ours, or open to other users.
std::string InstanceSocketFolder();

// The socket's path inside that folder; empty when the folder is refused or the path does not
// fit a socket address.
std::string InstanceSocketPath();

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
  virtual void OnRaise() = 0;
};

// Stands in for the main window while the player starts: every request is answered at once
// and kept, so that a later start never waits on a player busy with a start-up message; the
// kept requests go to the window, in their order, once it is ready.
class DeferredInstanceReceiver : public InstanceReceiver {
 public:
  void OnCommand(uint32_t id) override;
  void OnHandOver(std::u16string path) override;
  void OnRaise() override;
  // Hands the kept requests to target, then passes every later one straight on.
  void Forward(InstanceReceiver& target);

 private:
  enum class Kind { kCommand, kHandOver, kRaise };
  struct Request {
    Kind kind;
    uint32_t id = 0;
    std::u16string path;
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

  // Takes the channel. A socket file left behind by a player that ended is replaced.
  ListenResult Listen();

  // Readable when connections wait; -1 before Listen succeeded.
  int Fd() const { return listener_.Get(); }

  // Accepts and answers the connections waiting now, without blocking on the listening
  // socket; a peer that stays silent is dropped after a short timeout.
  void ProcessPending();

  // Without a receiver every message is refused. Not owned.
  void SetReceiver(InstanceReceiver* receiver) { receiver_ = receiver; }

 private:
  ListenResult TakeLock(const std::string& folder);
  bool BindSocket(const std::string& path);
  void Serve(int connection);
  uint32_t Deliver(uint32_t kind, std::span<const uint8_t> payload);

  uid_t allowedUid_;
  InstanceReceiver* receiver_ = nullptr;
  ScopedFd lock_;
  ScopedFd listener_;
  std::string socketPath_;
};

// A later start's side of the channel. Each call uses a connection of its own and returns
// true only when the running player accepted the message.
class InstanceClient {
 public:
  static bool IsRunning();
  bool SendCommand(uint32_t id);
  bool SendHandOver(std::u16string_view path);
  bool SendRaise();
};

enum class EntryOutcome {
  Exit,  // the running player took over the request; end with exit code 0
  StartNormally,
  StartMinimized,
};

// The forwarding half of the program entry: finds a running player, applies Decide and
// sends what it asks for. When the player has gone away in the meantime, the start goes on
// as if none had been found.
EntryOutcome RunEntryDecision(std::u16string_view commandLine, InstanceClient& client);

}  // namespace qv
