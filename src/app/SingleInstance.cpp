#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "app/CommandLine.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRunUserFolderPrefix[] = "/run/user/";
constexpr char kTmpFolderPrefix[] = "/tmp/quorvane-";
constexpr char kCacheFolderName[] = "/quorvane-runtime";
constexpr char kSocketName[] = "quorvane.socket";
constexpr char kLockName[] = "quorvane.lock";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kGroupAndOtherBits = 077;

// Room for every start of a crowd of simultaneous starts while the player is still coming up.
constexpr int kListenBacklog = 128;
// Bounds on the work of one ProcessPending call and on the connections kept open, so a flood
// of starts cannot keep the user-interface thread away from its window.
constexpr int kMaxAcceptsPerCall = 64;
constexpr size_t kMaxOpenConnections = 64;
// A connection has this long to deliver its whole message.
constexpr std::chrono::milliseconds kReceiveTimeout{1000};
// The later start waits longer for the answer, since the player answers from its
// user-interface thread, which may still be busy starting.
constexpr std::chrono::milliseconds kAnswerTimeout{10000};
constexpr std::chrono::milliseconds kSettleRetry{25};

constexpr size_t kUnitBytes = 2;
constexpr size_t kResultBytes = 4;
constexpr size_t kCommandPayloadBytes = 4;
constexpr char kFirstTokenChar = '!';
constexpr char kLastTokenChar = '~';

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

bool IsPrivateFolder(const struct stat& info, uid_t uid) {
  return S_ISDIR(info.st_mode) && info.st_uid == uid && (info.st_mode & kGroupAndOtherBits) == 0;
}

// A symbolic link is followed only when uid made it: in a shared folder such as /tmp anyone
// could otherwise point the name at a folder of their choice.
bool IsUsableFolder(const std::string& folder, uid_t uid) {
  if (folder.empty() || folder.front() != '/') {
    return false;
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return false;
  }
  if (S_ISLNK(info.st_mode) && (info.st_uid != uid || ::stat(folder.c_str(), &info) != 0)) {
    return false;
  }
  return IsPrivateFolder(info, uid) && FitsSocketAddress(folder + '/' + kSocketName);
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The last resort below the user's home: $XDG_CACHE_HOME or ~/.cache.
std::string CacheFolderCandidate() {
  std::string base = Environment("XDG_CACHE_HOME");
  if (base.empty() || base.front() != '/') {
    const std::string home = Environment("HOME");
    if (home.empty()) {
      return {};
    }
    base = home + "/.cache";
  }
  std::error_code error;
  std::filesystem::create_directories(base, error);
  return base + kCacheFolderName;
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

// The answer is 4 bytes into an empty socket buffer: it never has to wait.
void Answer(int socket, uint32_t result) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, result);
  ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

bool SocketFileInUse(const std::string& path) {
  ScopedFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const sockaddr_un address = SocketAddress(path);
  if (!probe.Valid()) {
    return false;
  }
  // A full queue of waiting starts also means someone listens there.
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
         errno == EAGAIN;
}

// A socket file left behind by a player that ended goes; anything else in its place stays.
bool RemoveStaleSocketFile(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return errno == ENOENT;
  }
  return S_ISSOCK(info.st_mode) && ::unlink(path.c_str()) == 0;
}

// Connects to the running player and makes sure it belongs to this user. Fails at once when
// nobody listens or the player's queue of waiting starts is full.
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
  if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      PeerUid(socket.Get()) != ::getuid()) {
    return ScopedFd();
  }
  return socket;
}

EntryOutcome StartOutcome(StartDecision decision) {
  return decision == StartDecision::StartMinimized ? EntryOutcome::StartMinimized
                                                   : EntryOutcome::StartNormally;
}

// Sends what the plan asks of the running player.
void Forward(const StartPlan& plan, const EntryRequest& request, InstanceClient& client) {
  switch (plan.decision) {
    case StartDecision::SendCommand:
    case StartDecision::SendMinimizedPlayPause:
      client.SendCommand(plan.commandId);
      break;
    case StartDecision::RaiseAndHandOver:
      if (client.SendRaise(request.activationToken) || client.ReachedPlayer()) {
        client.SendHandOver(plan.handOverPath);
        if (!request.moreFiles.empty()) {
          client.SendAppendFiles(request.moreFiles);
        }
      }
      break;
    case StartDecision::RaiseOnly:
      client.SendRaise(request.activationToken);
      break;
    case StartDecision::StartNormally:
    case StartDecision::StartMinimized:
      break;
  }
}

void AppendRecord(std::vector<uint8_t>& out, const std::vector<uint8_t>& record) {
  out.insert(out.end(), record.begin(), record.end());
}

}  // namespace

// One accepted connection whose message is still coming in.
struct InstanceServer::Connection {
  ScopedFd fd;
  std::vector<uint8_t> bytes;
  Clock::time_point deadline;
};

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

std::optional<std::vector<std::u16string>> DecodeFileList(std::span<const uint8_t> payload) {
  std::vector<std::u16string> paths;
  size_t offset = 0;
  while (offset < payload.size()) {
    if (paths.size() == kMaxFilesPerMessage || payload.size() - offset < kHandOverHeaderBytes) {
      return std::nullopt;
    }
    const uint32_t byteCount = GetU32(payload, offset + 4);
    if (byteCount > kMaxHandOverByteCount ||
        payload.size() - offset - kHandOverHeaderBytes < byteCount) {
      return std::nullopt;
    }
    const size_t size = kHandOverHeaderBytes + byteCount;
    std::optional<std::u16string> path = DecodeHandOver(payload.subspan(offset, size));
    if (!path) {
      return std::nullopt;
    }
    paths.push_back(std::move(*path));
    offset += size;
  }
  if (paths.empty()) {
    return std::nullopt;
  }
  return paths;
}

bool IsValidActivationToken(std::string_view token) {
  if (token.empty() || token.size() > kMaxActivationTokenBytes) {
    return false;
  }
  return std::all_of(token.begin(), token.end(),
                     [](char c) { return c >= kFirstTokenChar && c <= kLastTokenChar; });
}

std::string ChooseInstanceFolder(const std::vector<std::string>& candidates, uid_t uid) {
  for (const std::string& folder : candidates) {
    if (IsUsableFolder(folder, uid)) {
      return folder;
    }
  }
  return {};
}

std::string InstanceSocketFolder() {
  const uid_t uid = ::getuid();
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  std::string folder =
      ChooseInstanceFolder({runtime, kRunUserFolderPrefix + std::to_string(uid)}, uid);
  // Folders of our own making come last, and are made only when needed.
  for (const std::string& own : {kTmpFolderPrefix + std::to_string(uid), CacheFolderCandidate()}) {
    if (!folder.empty()) {
      break;
    }
    if (!own.empty()) {
      ::mkdir(own.c_str(), kPrivateFolderMode);
      folder = ChooseInstanceFolder({own}, uid);
    }
  }
  return folder;
}

std::string InstanceSocketPath() {
  const std::string folder = InstanceSocketFolder();
  return folder.empty() ? std::string() : folder + '/' + kSocketName;
}

std::string InstanceLockPath() {
  const std::string folder = InstanceSocketFolder();
  return folder.empty() ? std::string() : folder + '/' + kLockName;
}

InstanceServer::InstanceServer() : InstanceServer(::getuid()) {}

InstanceServer::InstanceServer(uid_t allowedUid) : allowedUid_(allowedUid) {}

InstanceServer::~InstanceServer() {
  // Only the holder of the lock removes the socket file; the lock goes last.
  StopListening();
}

ListenResult InstanceServer::Listen() {
  if (listener_.Valid()) {
    return ListenResult::Listening;
  }
  const std::string folder = InstanceSocketFolder();
  if (folder.empty()) {
    return ListenResult::Failed;
  }
  const std::string path = folder + '/' + kSocketName;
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

void InstanceServer::StopListening() {
  if (!listener_.Valid()) {
    return;
  }
  open_.clear();
  listener_.Reset();
  ::unlink(socketPath_.c_str());
}

// The lock settles which of two players starting at the same moment owns the channel, so
// neither removes the socket file that the other has just made.
ListenResult InstanceServer::TakeLock(const std::string& folder) {
  if (lock_.Valid()) {
    return ListenResult::Listening;
  }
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
  // By index: a receiver may not end the server, but it may take a while.
  for (size_t i = 0; i < open_.size();) {
    if (Serve(*open_[i])) {
      open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  AcceptWaiting();
}

void InstanceServer::AcceptWaiting() {
  for (int i = 0; i < kMaxAcceptsPerCall; ++i) {
    auto connection = std::make_unique<Connection>();
    connection->fd.Reset(
        ::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!connection->fd.Valid()) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      return;
    }
    // Another user's process gets no answer at all; beyond the open connections' limit the
    // start is turned away and tries again.
    if (PeerUid(connection->fd.Get()) != allowedUid_ || open_.size() >= kMaxOpenConnections) {
      continue;
    }
    connection->deadline = Clock::now() + kReceiveTimeout;
    if (!Serve(*connection)) {
      open_.push_back(std::move(connection));
    }
  }
}

bool InstanceServer::Serve(Connection& connection) {
  const int fd = connection.fd.Get();
  for (;;) {
    size_t wanted = kMessageHeaderBytes;
    if (connection.bytes.size() >= kMessageHeaderBytes) {
      const uint32_t length = GetU32(connection.bytes, 4);
      if (length > kMaxMessagePayload) {
        Answer(fd, kResultRefused);
        return true;
      }
      wanted += length;
      if (connection.bytes.size() == wanted) {
        const uint32_t kind = GetU32(connection.bytes, 0);
        Answer(fd, Deliver(kind, std::span(connection.bytes).subspan(kMessageHeaderBytes)));
        return true;
      }
    }
    const size_t have = connection.bytes.size();
    connection.bytes.resize(wanted);
    const ssize_t got = ::recv(fd, connection.bytes.data() + have, wanted - have, MSG_DONTWAIT);
    const int error = errno;
    connection.bytes.resize(have + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    if (got > 0 || (got < 0 && error == EINTR)) {
      continue;
    }
    const bool waiting = got < 0 && (error == EAGAIN || error == EWOULDBLOCK);
    if (waiting && Clock::now() < connection.deadline) {
      return false;
    }
    // The peer closed or stayed silent too long. One that never spoke is IsRunning's probe
    // (or a silent peer) and gets no answer.
    if (!connection.bytes.empty()) {
      Answer(fd, kResultRefused);
    }
    return true;
  }
}

uint32_t InstanceServer::Deliver(uint32_t kind, std::span<const uint8_t> payload) {
  if (receiver_ == nullptr) {
    return kResultRefused;
  }
  if (kind == kMessageCommand && payload.size() == kCommandPayloadBytes) {
    receiver_->OnCommand(GetU32(payload, 0));
    return kResultAccepted;
  }
  if (kind == kMessageRaise) {
    const std::string token(payload.begin(), payload.end());
    if (!token.empty() && !IsValidActivationToken(token)) {
      return kResultRefused;
    }
    receiver_->OnRaise(token);
    return kResultAccepted;
  }
  if (kind == kMessageHandOver) {
    std::optional<std::u16string> path = DecodeHandOver(payload);
    if (path) {
      receiver_->OnHandOver(std::move(*path));
      return kResultAccepted;
    }
  }
  if (kind == kMessageAppendFiles) {
    std::optional<std::vector<std::u16string>> paths = DecodeFileList(payload);
    if (paths) {
      receiver_->OnAppendFiles(std::move(*paths));
      return kResultAccepted;
    }
  }
  return kResultRefused;
}

bool InstanceClient::IsRunning() {
  return ConnectToRunningPlayer().Valid();
}

bool InstanceClient::Exchange(uint32_t kind, std::span<const uint8_t> payload) {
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
  reached_ = true;
  uint8_t result[kResultBytes];
  return ReadFully(socket.Get(), result, deadline) == kResultBytes &&
         GetU32(result, 0) == kResultAccepted;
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

bool InstanceClient::SendRaise(std::string_view activationToken) {
  // A token that cannot travel is left behind; the raise itself still goes.
  const std::string_view token =
      IsValidActivationToken(activationToken) ? activationToken : std::string_view();
  return Exchange(kMessageRaise,
                  std::span(reinterpret_cast<const uint8_t*>(token.data()), token.size()));
}

bool InstanceClient::SendAppendFiles(const std::vector<std::u16string>& paths) {
  bool all = true;
  std::vector<uint8_t> payload;
  size_t inPayload = 0;
  auto flush = [&] {
    if (inPayload > 0) {
      all = Exchange(kMessageAppendFiles, payload) && all;
    }
    payload.clear();
    inPayload = 0;
  };
  for (const std::u16string& path : paths) {
    const std::optional<std::vector<uint8_t>> record = EncodeHandOver(path);
    if (!record) {
      all = false;
      continue;
    }
    AppendRecord(payload, *record);
    if (++inPayload == kMaxFilesPerMessage) {
      flush();
    }
  }
  flush();
  return all;
}

EntryOutcome RunEntryDecision(const EntryRequest& request, InstanceClient& client) {
  // Tried as if a player ran: when none can be reached, nothing was delivered.
  Forward(Decide(request.commandLine, true), request, client);
  if (client.ReachedPlayer()) {
    return EntryOutcome::Exit;
  }
  return StartOutcome(Decide(request.commandLine, false).decision);
}

EntryOutcome RunEntryDecision(std::u16string_view commandLine, InstanceClient& client) {
  EntryRequest request;
  request.commandLine = std::u16string(commandLine);
  return RunEntryDecision(request, client);
}

EntryOutcome SettleInstance(const EntryRequest& request, InstanceServer& server,
                            InstanceClient& client, std::chrono::milliseconds patience) {
  const Clock::time_point deadline = Clock::now() + patience;
  for (;;) {
    const EntryOutcome outcome = RunEntryDecision(request, client);
    if (outcome == EntryOutcome::Exit) {
      return outcome;
    }
    // Without a usable channel the player starts on its own, as it did before there was one.
    if (server.Listen() != ListenResult::AnotherInstanceListens) {
      return outcome;
    }
    if (Clock::now() >= deadline) {
      return EntryOutcome::NoAnswer;
    }
    std::this_thread::sleep_for(kSettleRetry);
  }
}

void DeferredInstanceReceiver::OnCommand(uint32_t id) {
  Deliver(Request{Kind::kCommand, id, {}, {}});
}

void DeferredInstanceReceiver::OnHandOver(std::u16string path) {
  Deliver(Request{Kind::kHandOver, 0, {std::move(path)}, {}});
}

void DeferredInstanceReceiver::OnRaise(std::string activationToken) {
  Deliver(Request{Kind::kRaise, 0, {}, std::move(activationToken)});
}

void DeferredInstanceReceiver::OnAppendFiles(std::vector<std::u16string> paths) {
  Deliver(Request{Kind::kAppendFiles, 0, std::move(paths), {}});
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
      target_->OnHandOver(std::move(request.paths.front()));
      break;
    case Kind::kRaise:
      target_->OnRaise(std::move(request.activationToken));
      break;
    case Kind::kAppendFiles:
      target_->OnAppendFiles(std::move(request.paths));
      break;
  }
}

}  // namespace qv
