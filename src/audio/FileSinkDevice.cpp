#include "audio/FileSinkDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "audio/ByteOrder.h"
#include "audio/PcmSamples.h"
#include "audio/WaveFormat.h"

namespace qv {

namespace {

constexpr size_t kWavHeaderBytes = 44;
constexpr uint32_t kFmtChunkBytes = 16;
// The RIFF size counts everything after its own field: "WAVE", the fmt chunk and the data
// chunk's header.
constexpr uint32_t kRiffOverhead = kWavHeaderBytes - 8;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kRiffOverhead - 1;
constexpr int kTempNameAttempts = 16;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// A paced sink consumes at most this much audio at a time.
constexpr uint32_t kPiecesPerSecond = 100;
// Keeps a pacing deadline representable however slow the format plays.
constexpr double kMaxWaitSeconds = 1e9;

std::array<uint8_t, kWavHeaderBytes> CanonicalHeader(const PcmFormat& format, uint32_t dataBytes,
                                                     uint32_t padBytes) {
  std::array<uint8_t, kWavHeaderBytes> header{};
  uint8_t* p = header.data();
  std::memcpy(p + 0, "RIFF", 4);
  WriteLe32(p + 4, kRiffOverhead + dataBytes + padBytes);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  WriteLe32(p + 16, kFmtChunkBytes);
  WriteLe16(p + 20, kWaveFormatPcm);
  WriteLe16(p + 22, format.channels);
  WriteLe32(p + 24, format.sampleRate);
  WriteLe32(p + 28, format.AvgBytesPerSec());
  WriteLe16(p + 32, format.BlockAlign());
  WriteLe16(p + 34, format.bitsPerSample);
  std::memcpy(p + 36, "data", 4);
  WriteLe32(p + 40, dataBytes);
  return header;
}

bool WriteAll(int fd, const uint8_t* data, size_t bytes) {
  while (bytes > 0) {
    const ssize_t written = ::write(fd, data, bytes);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    data += written;
    bytes -= static_cast<size_t>(written);
  }
  return true;
}

// 8-, 16- and 32-bit PCM whose frame size and data rate fit the WAV header's fields.
bool IsSupported(const PcmFormat& format) {
  const uint64_t blockAlign = uint64_t{format.channels} * format.bitsPerSample / 8;
  return format.channels > 0 && format.sampleRate > 0 && IsPipelineWidth(format.bitsPerSample) &&
         blockAlign <= std::numeric_limits<uint16_t>::max() &&
         blockAlign * format.sampleRate <= std::numeric_limits<uint32_t>::max();
}

double EffectiveSpeed(double speed) {
  if (!(speed > 0) || !std::isfinite(speed)) {
    return 0;
  }
  return std::max(speed, FileSinkDevice::kMinimumSpeed);
}

}  // namespace

// A WAV file under construction: data goes to a temporary file beside the path; Finish writes
// the final sizes and renames it into place. Dropped unfinished, the temporary file is removed.
class WavFileWriter {
 public:
  static std::unique_ptr<WavFileWriter> Create(const std::string& path, const PcmFormat& format) {
    std::unique_ptr<WavFileWriter> writer(new WavFileWriter(path, format));
    if (!writer->OpenTemporary()) {
      return nullptr;
    }
    const auto header = CanonicalHeader(format, 0, 0);
    if (!WriteAll(writer->fd_, header.data(), header.size())) {
      return nullptr;
    }
    return writer;
  }

  ~WavFileWriter() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(tempPath_.c_str());
    }
  }
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Appends sample data; after a write error (a full disk) or at the size limit of the format
  // the rest is dropped, and the file keeps what was written whole.
  void Append(const uint8_t* data, size_t bytes) {
    if (failed_ || bytes == 0) {
      return;
    }
    if (dataBytes_ + bytes > kMaxDataBytes || !WriteAll(fd_, data, bytes)) {
      failed_ = true;
      std::fprintf(
          stderr, "WAV file %s: %s, the rest of the audio is not written\n", path_.c_str(),
          dataBytes_ + bytes > kMaxDataBytes ? "size limit reached" : std::strerror(errno));
      return;
    }
    dataBytes_ += bytes;
  }

  uint64_t DataBytes() const { return dataBytes_; }

  // Writes the sizes, pads the data chunk to an even length and moves the file into place.
  bool Finish() {
    const uint32_t dataBytes = static_cast<uint32_t>(dataBytes_);
    const uint32_t padBytes = dataBytes % 2;
    const off_t end = static_cast<off_t>(kWavHeaderBytes + dataBytes);
    const uint8_t pad = 0;
    const auto header = CanonicalHeader(format_, dataBytes, padBytes);
    const bool written = ::ftruncate(fd_, end) == 0 && ::lseek(fd_, end, SEEK_SET) == end &&
                         WriteAll(fd_, &pad, padBytes) && ::lseek(fd_, 0, SEEK_SET) == 0 &&
                         WriteAll(fd_, header.data(), header.size()) && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!written || !closed || std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
      std::fprintf(stderr, "WAV file %s: cannot be completed: %s\n", path_.c_str(),
                   std::strerror(errno));
      ::unlink(tempPath_.c_str());
      return false;
    }
    return true;
  }

 private:
  WavFileWriter(std::string path, const PcmFormat& format)
      : path_(std::move(path)), format_(format) {}

  bool OpenTemporary() {
    static std::atomic<uint32_t> serial{0};
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
      tempPath_ =
          path_ + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1));
      fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      if (fd_ >= 0) {
        return true;
      }
      if (errno != EEXIST) {
        return false;
      }
    }
    return false;
  }

  const std::string path_;
  const PcmFormat format_;
  std::string tempPath_;
  int fd_ = -1;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

FileSinkDevice::FileSinkDevice(std::optional<std::string> wavPath, double speed)
    : wavPath_(std::move(wavPath)), speed_(EffectiveSpeed(speed)) {}

FileSinkDevice::~FileSinkDevice() {
  Close();
}

DeviceOpenResult FileSinkDevice::Open(const PcmFormat& format, AudioDeviceListener* listener) {
  Close();
  if (listener == nullptr || !IsSupported(format)) {
    return DeviceOpenResult::Failed;
  }
  std::unique_ptr<WavFileWriter> file;
  if (wavPath_) {
    file = WavFileWriter::Create(*wavPath_, format);
    if (!file) {
      return DeviceOpenResult::Failed;
    }
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.clear();
    frontOffset_ = 0;
    open_ = true;
    paused_ = false;
    stopping_ = false;
    listener_ = listener;
    format_ = format;
    pieceLimit_ = std::max<size_t>(1, format.sampleRate / kPiecesPerSecond) * format.BlockAlign();
    file_ = std::move(file);
    clockRunning_ = false;
  }
  bytesPlayed_.store(0);
  bytesWritten_.store(0);
  blockAlign_.store(format.BlockAlign());
  if (Paced() && !worker_.Start([this] { Run(); })) {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = false;
    file_.reset();
    return DeviceOpenResult::Failed;
  }
  return DeviceOpenResult::Ok;
}

void FileSinkDevice::Close() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) {
      return;
    }
    open_ = false;
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.Join();
  std::unique_ptr<WavFileWriter> file;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    queue_.clear();
    frontOffset_ = 0;
    listener_ = nullptr;
    file = std::move(file_);
  }
  if (file) {
    file->Finish();
  }
}

bool FileSinkDevice::Write(WaveHeader* header) {
  if (header == nullptr) {
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!open_) {
      return false;
    }
    queue_.push_back(header);
    if (!Paced()) {
      ConsumeQueued();
      return true;
    }
  }
  wake_.notify_all();
  return true;
}

void FileSinkDevice::Pause() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    paused_ = true;
    ++interruptions_;
  }
  wake_.notify_all();
}

void FileSinkDevice::Restart() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    paused_ = false;
    if (!Paced()) {
      ConsumeQueued();
      return;
    }
  }
  wake_.notify_all();
}

void FileSinkDevice::Reset() {
  std::deque<WaveHeader*> returned;
  AudioDeviceListener* listener = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    returned.swap(queue_);
    frontOffset_ = 0;
    bytesPlayed_.store(0);
    ++interruptions_;
    listener = listener_;
  }
  wake_.notify_all();
  for (WaveHeader* header : returned) {
    listener->OnBufferDone(header);
  }
}

uint64_t FileSinkDevice::PlayPosition() {
  const uint16_t blockAlign = blockAlign_.load();
  return blockAlign == 0 ? 0 : bytesPlayed_.load() / blockAlign;
}

std::string FileSinkDevice::Describe() const {
  return wavPath_ ? "WAV file " + *wavPath_ : "null output";
}

void FileSinkDevice::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (!stopping_ && !CanConsume()) {
      clockRunning_ = false;
      wake_.wait(lock, [this] { return stopping_ || CanConsume(); });
    }
    if (stopping_) {
      return;
    }
    const size_t pieceBytes = NextPieceBytes();
    if (!WaitForPieceTime(lock, pieceBytes)) {
      continue;
    }
    ConsumePiece(pieceBytes);
  }
}

void FileSinkDevice::ConsumeQueued() {
  while (open_ && CanConsume()) {
    ConsumePiece(NextPieceBytes());
  }
}

bool FileSinkDevice::CanConsume() const {
  return !paused_ && !queue_.empty();
}

size_t FileSinkDevice::NextPieceBytes() const {
  const WaveHeader* header = queue_.front();
  const size_t left = header->bytesRecorded - std::min(frontOffset_, header->bytesRecorded);
  return Paced() ? std::min(left, pieceLimit_) : left;
}

// Waits until the piece is due: the bytes played since the clock started, this piece
// included, take their time at the sink's speed. False when a pause, a reset or Close cut the
// wait short; the queue must then be looked at again.
bool FileSinkDevice::WaitForPieceTime(std::unique_lock<std::mutex>& lock, size_t pieceBytes) {
  if (!clockRunning_) {
    clockRunning_ = true;
    clockStart_ = Clock::now();
    bytesSinceClockStart_ = 0;
  }
  const double bytesPerSecond = static_cast<double>(format_.AvgBytesPerSec()) * speed_;
  const double seconds = std::min(
      static_cast<double>(bytesSinceClockStart_ + pieceBytes) / bytesPerSecond, kMaxWaitSeconds);
  const Clock::time_point due = clockStart_ + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(seconds));
  const uint64_t seen = interruptions_;
  return !wake_.wait_until(lock, due,
                           [&] { return stopping_ || paused_ || interruptions_ != seen; });
}

// Runs with the mutex held: the buffer belongs to the sink until it is reported done, and a
// reset must not hand it back while it is being read.
void FileSinkDevice::ConsumePiece(size_t pieceBytes) {
  WaveHeader* header = queue_.front();
  Output(header->data + frontOffset_, pieceBytes);
  frontOffset_ += static_cast<uint32_t>(pieceBytes);
  bytesSinceClockStart_ += pieceBytes;
  bytesPlayed_.fetch_add(pieceBytes);
  if (frontOffset_ >= header->bytesRecorded) {
    queue_.pop_front();
    frontOffset_ = 0;
    listener_->OnBufferDone(header);
  }
}

void FileSinkDevice::Output(const uint8_t* data, size_t bytes) {
  if (bytes == 0) {
    return;
  }
  if (!file_) {
    bytesWritten_.fetch_add(bytes);
    return;
  }
  scratch_.assign(data, data + bytes);
  ApplyOwnVolume(scratch_.data(), scratch_.size(), format_, volume_.load());
  file_->Append(scratch_.data(), scratch_.size());
  bytesWritten_.store(file_->DataBytes());
}

}  // namespace qv
