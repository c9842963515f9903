#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/CommandLine.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFallbackFolderPrefix[] = "/tmp/quorvane-";
constexpr char kSocketName[] = "quorvane.socket";
constexpr char kLockName[] = "quorvane.lock";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kGroupAndOtherBits = 077;

constexpr int kListenBacklog = 16;
// A bound on the work of one ProcessPending call, so a flood of starts cannot keep the
// user-interface thread away from its window.
constexpr int kMaxConnectionsPerCall = 8;
// The running player waits this long for a message; a silent peer costs it no more.
constexpr std::chrono::milliseconds kReceiveTimeout{250};
// The later start waits longer for the answer, since the player answers from its busy
// user-interface thread.
constexpr std::chrono::milliseconds kAnswerTimeout{3000};
constexpr std::chrono::milliseconds kConnectTimeout{500};

constexpr size_t kUnitBytes = 2;
constexpr size_t kResultBytes = 4;
constexpr size_t kCommandPayloadBytes = 4;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<uint8_t>(value >> shift));
  }
}

uint32_t GetU32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

char16_t GetUnit(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<char16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool FitsSocketAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un SocketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool IsPrivateFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & kGroupAndOtherBits) == 0;
}

// The session's runtime folder is the user's own choice, so a symbolic link is followed.
std::string CheckedRuntimeFolder(const std::string& folder) {
  struct stat info {};
  if (folder.front() != '/' || ::stat(folder.c_str(), &info) != 0 || !IsPrivateFolder(info)) {
    return {};
  }
  return folder;
}

// Anyone can create names in /tmp: the folder must be a real directory that this user made.
std::string CheckedFallbackFolder() {
  const std::string folder = kFallbackFolderPrefix + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    return {};
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !IsPrivateFolder(info)) {
    return {};
  }
  return folder;
}

std::optional<uid_t> PeerUid(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the socket is ready for events or the deadline passes.
bool WaitFor(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, RemainingMs(deadline));
    if (ready > 0) {
      return true;
    }
    if (ready == 0 || errno != EINTR) {
      return false;
    }
  }
}

// Reads until buffer is full, the peer closes, an error occurs or the deadline passes;
// returns the number of bytes read.
size_t ReadFully(int socket, std::span<uint8_t> buffer, Clock::time_point deadline) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::recv(socket, buffer.data() + done, buffer.size() - done, MSG_DONTWAIT);
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(socket, POLLIN, deadline)) {
        break;
      }
    } else if (errno != EINTR) {
      break;
    }
  }
  return done;
}

bool WriteFully(int socket, std::span<const uint8_t> bytes, Clock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent =
        ::send(socket, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(socket, POLLOUT, deadline)) {
        return false;
      }
    } else if (sent < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void Answer(int socket, uint32_t result) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, result);
  WriteFully(socket, bytes, Clock::now() + kReceiveTimeout);
}

bool SocketFileInUse(const std::string& path) {
  ScopedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un address = SocketAddress(path);
  return probe.Valid() &&
         ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// A socket file left behind by a player that ended goes; anything else in its place stays.
bool RemoveStaleSocketFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT;
  }
  return S_ISSOCK(info.st_mode) && ::unlink(path.c_str()) == 0;
}

// Connects to the running player and makes sure it belongs to this user.
ScopedFd ConnectToRunningPlayer() {
  const std::string path = InstanceSocketPath();
  if (path.empty()) {
    return ScopedFd();
  }
  ScopedFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.Valid()) {
    return ScopedFd();
  }
  const sockaddr_un address = SocketAddress(path);
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    if (error == EINPROGRESS && WaitFor(socket.Get(), POLLOUT, Clock::now() + kConnectTimeout)) {
      socklen_t size = sizeof error;
      ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size);
    }
    if (error != 0) {
      return ScopedFd();
    }
  }
  if (PeerUid(socket.Get()) != ::getuid()) {
    return ScopedFd();
  }
  return socket;
}

bool Exchange(uint32_t kind, std::span<const uint8_t> payload) {
  ScopedFd socket = ConnectToRunningPlayer();
  if (!socket.Valid()) {
    return false;
  }
  std::vector<uint8_t> message;
  PutU32(message, kind);
  PutU32(message, static_cast<uint32_t>(payload.size()));
  message.insert(message.end(), payload.begin(), payload.end());
  const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
  if (!WriteFully(socket.Get(), message, deadline)) {
    return false;
  }
  uint8_t result[kResultBytes];
  return ReadFully(socket.Get(), result, deadline) == kResultBytes &&
         GetU32(result, 0) == kResultAccepted;
}

EntryOutcome StartOutcome(StartDecision decision) {
  return decision == StartDecision::StartMinimized ? EntryOutcome::StartMinimized
                                                   : EntryOutcome::StartNormally;
}

// Sends what the plan asks of the running player; true when it took everything.
bool Forward(const StartPlan& plan, InstanceClient& client) {
  switch (plan.decision) {
    case StartDecision::SendCommand:
    case StartDecision::SendMinimizedPlayPause:
      return client.SendCommand(plan.commandId);
    case StartDecision::RaiseAndHandOver: {
      const bool raised = client.SendRaise();
      return client.SendHandOver(plan.handOverPath) && raised;
    }
    case StartDecision::RaiseOnly:
      return client.SendRaise();
    case StartDecision::StartNormally:
    case StartDecision::StartMinimized:
      break;
  }
  return false;
}

}  // namespace

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
  if (this != &other) {
    Reset(other.Release());
  }
  return *this;
}

int ScopedFd::Release() {
  return std::exchange(fd_, -1);
}

void ScopedFd::Reset(int fd) {
  const int old = std::exchange(fd_, fd);
  if (old >= 0) {
    ::close(old);
  }
}

std::optional<std::vector<uint8_t>> EncodeHandOver(std::u16string_view path) {
  if (path.size() > kMaxHandOverPathUnits || path.find(u'\0') != std::u16string_view::npos) {
    return std::nullopt;
  }
  std::vector<uint8_t> record;
  PutU32(record, kHandOverTag);
  PutU32(record, static_cast<uint32_t>((path.size() + 1) * kUnitBytes));
  for (char16_t unit : path) {
    record.push_back(static_cast<uint8_t>(unit));
    record.push_back(static_cast<uint8_t>(unit >> 8));
  }
  record.push_back(0);
  record.push_back(0);
  return record;
}

std::optional<std::u16string> DecodeHandOver(std::span<const uint8_t> record) {
  if (record.size() < kHandOverHeaderBytes || GetU32(record, 0) != kHandOverTag) {
    return std::nullopt;
  }
  const uint32_t byteCount = GetU32(record, 4);
  if (byteCount < kUnitBytes || byteCount % kUnitBytes != 0 || byteCount > kMaxHandOverByteCount ||
      record.size() - kHandOverHeaderBytes != byteCount) {
    return std::nullopt;
  }
  const size_t units = byteCount / kUnitBytes;
  std::u16string path;
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = GetUnit(record, kHandOverHeaderBytes + i * kUnitBytes);
    const bool last = i + 1 == units;
    if ((unit == 0) != last) {
      return std::nullopt;
    }
    if (!last) {
      path.push_back(unit);
    }
  }
  return path;
}

std::string InstanceSocketFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    return CheckedRuntimeFolder(runtime);
  }
  return CheckedFallbackFolder();
}

std::string InstanceSocketPath() {
  const std::string folder = InstanceSocketFolder();
  if (folder.empty()) {
    return {};
  }
  std::string path = folder + '/' + kSocketName;
  return FitsSocketAddress(path) ? path : std::string();
}

InstanceServer::InstanceServer() : InstanceServer(::getuid()) {}

InstanceServer::InstanceServer(uid_t allowedUid) : allowedUid_(allowedUid) {}

InstanceServer::~InstanceServer() {
  // Only the holder of the lock removes the socket file; the lock goes last.
  if (listener_.Valid()) {
    ::unlink(socketPath_.c_str());
  }
}

ListenResult InstanceServer::Listen() {
  if (listener_.Valid()) {
    return ListenResult::Listening;
  }
  const std::string folder = InstanceSocketFolder();
  const std::string path = folder.empty() ? std::string() : folder + '/' + kSocketName;
  if (!FitsSocketAddress(path)) {
    return ListenResult::Failed;
  }
  if (const ListenResult locked = TakeLock(folder); locked != ListenResult::Listening) {
    return locked;
  }
  // A player that does not take the lock may still be listening there.
  if (SocketFileInUse(path)) {
    lock_.Reset();
    return ListenResult::AnotherInstanceListens;
  }
  if (!BindSocket(path)) {
    lock_.Reset();
    return ListenResult::Failed;
  }
  socketPath_ = path;
  return ListenResult::Listening;
}

// The lock settles which of two players starting at the same moment owns the channel, so
// neither removes the socket file that the other has just made.
ListenResult InstanceServer::TakeLock(const std::string& folder) {
  const std::string path = folder + '/' + kLockName;
  ScopedFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (!lock.Valid()) {
    return ListenResult::Failed;
  }
  if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? ListenResult::AnotherInstanceListens : ListenResult::Failed;
  }
  lock_ = std::move(lock);
  return ListenResult::Listening;
}

bool InstanceServer::BindSocket(const std::string& path) {
  if (!RemoveStaleSocketFile(path)) {
    return false;
  }
  ScopedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un address = SocketAddress(path);
  if (!listener.Valid() ||
      ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  // The folder already keeps other users out; the mode says the same on the socket itself.
  if (::chmod(path.c_str(), kPrivateFileMode) != 0 ||
      ::listen(listener.Get(), kListenBacklog) != 0) {
    ::unlink(path.c_str());
    return false;
  }
  listener_ = std::move(listener);
  return true;
}

void InstanceServer::ProcessPending() {
  if (!listener_.Valid()) {
    return;
  }
  for (int i = 0; i < kMaxConnectionsPerCall; ++i) {
    ScopedFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (connection.Valid()) {
      Serve(connection.Get());
    } else if (errno != EINTR && errno != ECONNABORTED) {
      return;
    }
  }
}

void InstanceServer::Serve(int connection) {
  // Another user's process gets no answer at all.
  if (PeerUid(connection) != allowedUid_) {
    return;
  }
  const Clock::time_point deadline = Clock::now() + kReceiveTimeout;
  uint8_t header[kMessageHeaderBytes];
  const size_t got = ReadFully(connection, header, deadline);
  if (got == 0) {
    return;  // IsRunning's probe, or a peer that never spoke
  }
  if (got != kMessageHeaderBytes) {
    Answer(connection, kResultRefused);
    return;
  }
  const uint32_t kind = GetU32(header, 0);
  const uint32_t length = GetU32(header, 4);
  if (length > kMaxMessagePayload) {
    Answer(connection, kResultRefused);
    return;
  }
  std::vector<uint8_t> payload(length);
  if (ReadFully(connection, payload, deadline) != length) {
    Answer(connection, kResultRefused);
    return;
  }
  Answer(connection, Deliver(kind, payload));
}

uint32_t InstanceServer::Deliver(uint32_t kind, std::span<const uint8_t> payload) {
  if (receiver_ == nullptr) {
    return kResultRefused;
  }
  if (kind == kMessageCommand && payload.size() == kCommandPayloadBytes) {
    receiver_->OnCommand(GetU32(payload, 0));
    return kResultAccepted;
  }
  if (kind == kMessageRaise && payload.empty()) {
    receiver_->OnRaise();
    return kResultAccepted;
  }
  if (kind == kMessageHandOver) {
    std::optional<std::u16string> path = DecodeHandOver(payload);
    if (path) {
      receiver_->OnHandOver(std::move(*path));
      return kResultAccepted;
    }
  }
  return kResultRefused;
}

bool InstanceClient::IsRunning() {
  return ConnectToRunningPlayer().Valid();
}

bool InstanceClient::SendCommand(uint32_t id) {
  std::vector<uint8_t> payload;
  PutU32(payload, id);
  return Exchange(kMessageCommand, payload);
}

bool InstanceClient::SendHandOver(std::u16string_view path) {
  const std::optional<std::vector<uint8_t>> record = EncodeHandOver(path);
  return record && Exchange(kMessageHandOver, *record);
}

bool InstanceClient::SendRaise() {
  return Exchange(kMessageRaise, {});
}

EntryOutcome RunEntryDecision(std::u16string_view commandLine, InstanceClient& client) {
  const StartPlan plan = Decide(commandLine, client.IsRunning());
  if (plan.decision == StartDecision::StartNormally ||
      plan.decision == StartDecision::StartMinimized) {
    return StartOutcome(plan.decision);
  }
  if (Forward(plan, client) || client.IsRunning()) {
    return EntryOutcome::Exit;
  }
  return StartOutcome(Decide(commandLine, false).decision);
}

void DeferredInstanceReceiver::OnCommand(uint32_t id) {
  Deliver(Request{Kind::kCommand, id, {}});
}

void DeferredInstanceReceiver::OnHandOver(std::u16string path) {
  Deliver(Request{Kind::kHandOver, 0, std::move(path)});
}

void DeferredInstanceReceiver::OnRaise() {
  Deliver(Request{Kind::kRaise, 0, {}});
}

void DeferredInstanceReceiver::Forward(InstanceReceiver& target) {
  target_ = &target;
  std::vector<Request> kept = std::exchange(kept_, {});
  for (Request& request : kept) {
    Deliver(std::move(request));
  }
}

void DeferredInstanceReceiver::Deliver(Request request) {
  if (target_ == nullptr) {
    kept_.push_back(std::move(request));
    return;
  }
  switch (request.kind) {
    case Kind::kCommand:
      target_->OnCommand(request.id);
      break;
    case Kind::kHandOver:
      target_->OnHandOver(std::move(request.path));
      break;
    case Kind::kRaise:
      target_->OnRaise();
      break;
  }
}

}  // namespace qv
