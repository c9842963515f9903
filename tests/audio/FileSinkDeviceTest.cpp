/*
 * Checks a sink that plays PCM into a WAV file, or into nothing at all, mostly by comparing the
 * finished file byte for byte with what was queued. A typical test opens the sink with a listener,
 * hands over buffers whose headers point into their own storage, waits for the done notices and
 * closes the sink before reading the file, because the WAV appears under its path only at Close.
 * The listener can be called from the sink's worker thread while the test reads it, so a mutex
 * guards its list. A temporary folder per test makes leftover files countable.
 */
#include "audio/FileSinkDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/ByteOrder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Upper bound for notices that are expected to come; the wait ends as soon as the count is
// reached.
constexpr auto kGenerousTimeout = std::chrono::seconds(20);
// How long to watch for something that must not happen. Unlike the timeout above, this time is
// spent in full on each run.
constexpr auto kIdleWait = std::chrono::milliseconds(50);
constexpr size_t kWavHeaderBytes = 44;
// Level 32768 on a scale where 0xFFFF is full volume, so slightly more than half: 32768 / 65535 is
// about 0.500008. The excess shows only in the 32-bit volume case.
constexpr uint32_t kHalfLevel = 0x8000;

// The fields are channels, sample rate and bits per sample, in that order.
constexpr PcmFormat kMono8{1, 8000, 8};
constexpr PcmFormat kStereo16{2, 44100, 16};
constexpr PcmFormat kStereo16At22k{2, 22050, 16};
constexpr PcmFormat kMono16{1, 8000, 16};
constexpr PcmFormat kStereo32{2, 96000, 32};

// Records buffer-done notifications, which arrive on the sink's worker thread (paced) or on
// the thread that makes the buffer playable (unpaced).
class RecordingListener : public AudioDeviceListener {
 public:
  // The lock is released before the notify, so that a woken test thread does not block at once on
  // the mutex.
  void OnBufferDone(WaveHeader* header) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      done_.push_back(header);
    }
    changed_.notify_all();
  }

  // Returns false on timeout. The predicate is checked before the first sleep, so notices that
  // came before the call count too. It also accepts more than count, which is why tests that must
  // rule out extra notices compare the exact size afterwards.
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kGenerousTimeout, [&] { return done_.size() >= count; });
  }

  // Returns a copy made under the lock, so a caller can walk it while the sink may still be adding
  // notices.
  std::vector<WaveHeader*> Done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WaveHeader*> done_;
};

// A PCM buffer with its header, filled with a pattern that differs from buffer to buffer.
struct TestBuffer {
  // The header keeps a raw pointer into data, so data must not be resized, nor the object copied,
  // while a sink uses the header. The pattern steps by 7 modulo 256: seed 31 gives 31, 38, 45.
  TestBuffer(size_t bytes, uint8_t seed) : data(bytes) {
    for (size_t i = 0; i < bytes; ++i) {
      data[i] = static_cast<uint8_t>(seed + i * 7);
    }
    header.data = data.data();
    header.bufferLength = static_cast<uint32_t>(bytes);
    header.bytesRecorded = static_cast<uint32_t>(bytes);
  }
  explicit TestBuffer(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    header.data = data.data();
    // The size comes from the member, because the parameter has already been moved from.
    header.bufferLength = static_cast<uint32_t>(data.size());
    header.bytesRecorded = static_cast<uint32_t>(data.size());
  }

  std::vector<uint8_t> data;
  WaveHeader header;
};

using Buffers = std::vector<std::unique_ptr<TestBuffer>>;

// Each buffer lives behind a unique_ptr, so its header keeps its address when the vector grows;
// the sink is given that address and the listener reports it back. The seeds run 0, 31, 62, so
// buffers written in the wrong order change the file's bytes.
Buffers MakeBuffers(size_t count, size_t bytesEach) {
  Buffers buffers;
  for (size_t i = 0; i < count; ++i) {
    buffers.push_back(std::make_unique<TestBuffer>(bytesEach, static_cast<uint8_t>(i * 31)));
  }
  return buffers;
}

std::vector<uint8_t> Concatenated(const Buffers& buffers) {
  std::vector<uint8_t> bytes;
  for (const auto& buffer : buffers) {
    bytes.insert(bytes.end(), buffer->data.begin(), buffer->data.end());
  }
  return bytes;
}

// A file that cannot be opened gives an empty vector, which CanonicalWavData then reports as too
// short.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Checks every field of the 44-byte canonical header and returns the data chunk. A data chunk
// of odd length is followed by one pad byte, as RIFF chunks are.
std::vector<uint8_t> CanonicalWavData(const std::vector<uint8_t>& file, const PcmFormat& format) {
  // EXPECT does not leave the function, and ASSERT cannot be used where a value is returned, so
  // the size is tested again before any header byte is read.
  EXPECT_GE(file.size(), kWavHeaderBytes);
  if (file.size() < kWavHeaderBytes) {
    return {};
  }
  const uint8_t* p = file.data();
  const uint32_t dataBytes = ReadLe32(p + 40);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes but includes the pad byte: 3 data bytes make a
  // 48-byte file and a size of 40.
  EXPECT_EQ(ReadLe32(p + 4), file.size() - 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8), 8), "WAVEfmt ");
  EXPECT_EQ(ReadLe32(p + 16), 16u);
  EXPECT_EQ(ReadLe16(p + 20), 1u);
  EXPECT_EQ(ReadLe16(p + 22), format.channels);
  EXPECT_EQ(ReadLe32(p + 24), format.sampleRate);
  // Bytes per second: 16-bit stereo at 44100 Hz gives 44100 * 2 * 16 / 8 = 176400.
  EXPECT_EQ(ReadLe32(p + 28), format.sampleRate * format.channels * format.bitsPerSample / 8);
  EXPECT_EQ(ReadLe16(p + 32), format.channels * format.bitsPerSample / 8);
  EXPECT_EQ(ReadLe16(p + 34), format.bitsPerSample);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 36), 4), "data");
  EXPECT_EQ(kWavHeaderBytes + dataBytes + dataBytes % 2, file.size());
  // A size field that is too large has already failed above; the clamp keeps the copy inside the
  // file. A pad byte is left out because dataBytes does not count it.
  const size_t available = std::min<size_t>(dataBytes, file.size() - kWavHeaderBytes);
  return {file.begin() + kWavHeaderBytes, file.begin() + kWavHeaderBytes + available};
}

class FileSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the real
    // folder name is read back from that same string.
    std::string pattern = (fs::temp_directory_path() / "qv-filesink-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    wavPath_ = folder_ / "out.wav";
  }
  void TearDown() override { fs::remove_all(folder_); }

  size_t FilesInFolder() const {
    // The empty braces make a default directory_iterator, which is the end marker. Entries of any
    // name count, so a temporary file left behind is noticed.
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  // A failed ASSERT returns from this helper only; the calling test carries on.
  void WriteAll(AudioDevice& device, const Buffers& buffers) {
    for (const auto& buffer : buffers) {
      ASSERT_TRUE(device.Write(&buffer->header));
    }
  }

  fs::path folder_;
  fs::path wavPath_;
  RecordingListener listener_;
};

struct PlaythroughCase {
  const char* name;
  PcmFormat format;
  // A multiple of real time; 0 turns pacing off.
  double speed;
  size_t bufferBytes;
};

class FileSinkPlaythroughTest : public FileSinkTest,
                                public ::testing::WithParamInterface<PlaythroughCase> {};

// Follows one playback from Open to the finished file. The notices must name the headers in the
// order written, whether the worker thread or the writing call consumed them.
TEST_P(FileSinkPlaythroughTest, WritesExactlyTheQueuedBytesUnderACanonicalHeader) {
  const PlaythroughCase& c = GetParam();
  FileSinkDevice sink(wavPath_.string(), c.speed);
  ASSERT_EQ(sink.Open(c.format, &listener_), DeviceOpenResult::Ok);
  const Buffers buffers = MakeBuffers(3, c.bufferBytes);
  WriteAll(sink, buffers);

  ASSERT_TRUE(listener_.WaitForCount(buffers.size()));
  const std::vector<WaveHeader*> done = listener_.Done();
  // The size has to be settled before the loop indexes the list.
  ASSERT_EQ(done.size(), buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(done[i], &buffers[i]->header) << "buffer " << i;
  }
  const std::vector<uint8_t> expected = Concatenated(buffers);
  // The position counts frames, while BytesWritten counts sample data without the header: three
  // buffers of 4096 bytes in 16-bit stereo are 12288 bytes and 3072 frames.
  EXPECT_EQ(sink.PlayPosition(), expected.size() / c.format.BlockAlign());
  EXPECT_EQ(sink.BytesWritten(), expected.size());
  // Until Close the file is only a temporary one beside the path.
  EXPECT_FALSE(fs::exists(wavPath_));

  sink.Close();
  EXPECT_EQ(CanonicalWavData(ReadFile(wavPath_), c.format), expected);
  // A single entry means that the temporary file is gone and only the finished WAV remains.
  EXPECT_EQ(FilesInFolder(), 1u);
}

// The paced cases stay short: 480 bytes at 16000 bytes per second last 30 ms, and 12288 bytes at
// 88200 bytes per second, sped up fifty times, about 3 ms.
INSTANTIATE_TEST_SUITE_P(Formats, FileSinkPlaythroughTest,
                         ::testing::Values(PlaythroughCase{"Mono8Unpaced", kMono8, 0, 1000},
                                           PlaythroughCase{"Stereo16Unpaced", kStereo16, 0, 4096},
                                           PlaythroughCase{"Stereo16AtFiftyTimes", kStereo16At22k,
                                                           50, 4096},
                                           PlaythroughCase{"Mono16RealTime", kMono16, 1, 160},
                                           PlaythroughCase{"Stereo32Unpaced", kStereo32, 0, 8192}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct VolumeCase {
  const char* name;
  PcmFormat format;
  // The low 16 bits are the left level and the high 16 bits the right one.
  uint32_t volume;
  // Interleaved by channel. 8-bit samples are unsigned with silence at 128; wider ones are signed.
  std::vector<int> samples;
  std::vector<int> expected;
};

std::vector<uint8_t> EncodeSamples(const PcmFormat& format, const std::vector<int>& samples) {
  std::vector<uint8_t> bytes;
  for (const int sample : samples) {
    for (int shift = 0; shift < format.bitsPerSample; shift += 8) {
      // Going through uint32_t gives negative samples their two's complement bits, sent low byte
      // first: -2000 at 16 bits is 0xF830 and becomes 30 F8.
      bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(sample) >> shift));
    }
  }
  return bytes;
}

class FileSinkVolumeTest : public FileSinkTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(FileSinkVolumeTest, ScalesEachChannelByItsLevel) {
  const VolumeCase& c = GetParam();
  FileSinkDevice sink(wavPath_.string(), 0);
  ASSERT_EQ(sink.Open(c.format, &listener_), DeviceOpenResult::Ok);
  // The level has to be set before Write, because an unpaced sink consumes the buffer inside that
  // call.
  sink.SetVolume(c.volume);
  TestBuffer buffer(EncodeSamples(c.format, c.samples));
  const std::vector<uint8_t> original = buffer.data;
  ASSERT_TRUE(sink.Write(&buffer.header));
  ASSERT_TRUE(listener_.WaitForCount(1));
  sink.Close();

  EXPECT_EQ(CanonicalWavData(ReadFile(wavPath_), c.format), EncodeSamples(c.format, c.expected));
  EXPECT_EQ(buffer.data, original) << "the queued buffer itself must stay untouched";
}

// Each sample's distance from silence is multiplied by level / 65535 and cut towards zero. At half
// level 32766 gives 16383.25, so 16383, and INT32_MAX gives 1073758207.75, so 1073758207. For 8
// bits the centre is taken off first: 228 is 100 above 128, is halved to 50 and becomes 178. The
// three-byte case also covers the pad byte.
INSTANTIATE_TEST_SUITE_P(
    Levels, FileSinkVolumeTest,
    ::testing::Values(
        VolumeCase{"Stereo16LeftHalved",
                   kStereo16,
                   0xFFFF0000 | kHalfLevel,
                   {1000, 1000, -2000, -2000, 32766, -32768},
                   {500, 1000, -1000, -2000, 16383, -32768}},
        VolumeCase{"Mono16TakesTheLeftLevel", kMono16, kHalfLevel, {1000, -32768}, {500, -16384}},
        VolumeCase{"Stereo8RightHalvedAroundTheCentre",
                   PcmFormat{2, 8000, 8},
                   (kHalfLevel << 16) | 0xFFFF,
                   {228, 228, 28, 28},
                   {228, 178, 28, 78}},
        VolumeCase{
            "Mono8OddLengthSilencedAtZero", kMono8, 0xFFFF0000, {255, 0, 128}, {128, 128, 128}},
        VolumeCase{"Stereo32LeftHalved",
                   kStereo32,
                   0xFFFF0000 | kHalfLevel,
                   {2000000000, 2000000000, INT32_MIN, INT32_MIN, INT32_MAX, 7},
                   {1000015259, 2000000000, -1073758208, INT32_MIN, 1073758207, 7}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The file then consists of the 44-byte header alone, with a RIFF size of 36 and a data size of 0.
TEST_F(FileSinkTest, CloseWithoutDataGivesAnEmptyWav) {
  FileSinkDevice sink(wavPath_.string(), 0);
  ASSERT_EQ(sink.Open(kStereo16, &listener_), DeviceOpenResult::Ok);
  sink.Close();
  EXPECT_TRUE(CanonicalWavData(ReadFile(wavPath_), kStereo16).empty());
  EXPECT_EQ(FilesInFolder(), 1u);
}

// Runs at real-time speed, so the notice has to come even though there is no playing time to wait
// for.
TEST_F(FileSinkTest, ZeroLengthBufferIsReportedDoneAndWritesNothing) {
  FileSinkDevice sink(wavPath_.string(), 1);
  ASSERT_EQ(sink.Open(kMono8, &listener_), DeviceOpenResult::Ok);
  TestBuffer empty(0, 0);
  ASSERT_TRUE(sink.Write(&empty.header));
  ASSERT_TRUE(listener_.WaitForCount(1));
  EXPECT_EQ(sink.PlayPosition(), 0u);
  sink.Close();
  EXPECT_TRUE(CanonicalWavData(ReadFile(wavPath_), kMono8).empty());
}

// Reset ends the queue but not the file: the position returns to 0, while the bytes already
// written stay and later buffers are added behind them.
TEST_F(FileSinkTest, ResetReturnsQueuedBuffersOnceAndRestartsThePosition) {
  FileSinkDevice sink(wavPath_.string(), 0);
  ASSERT_EQ(sink.Open(kStereo16, &listener_), DeviceOpenResult::Ok);
  TestBuffer played(400, 1);
  ASSERT_TRUE(sink.Write(&played.header));
  ASSERT_TRUE(listener_.WaitForCount(1));
  // 400 bytes at 4 bytes per frame.
  EXPECT_EQ(sink.PlayPosition(), 100u);

  // Without the pause, an unpaced sink would consume each buffer inside Write and leave nothing
  // for Reset to drop.
  sink.Pause();
  const Buffers dropped = MakeBuffers(3, 800);
  WriteAll(sink, dropped);
  sink.Reset();
  // Every dropped buffer is reported before Reset returns.
  EXPECT_EQ(listener_.Done().size(), 1 + dropped.size());
  EXPECT_EQ(sink.PlayPosition(), 0u);
  EXPECT_EQ(sink.BytesWritten(), played.data.size());

  sink.Restart();
  TestBuffer after(200, 2);
  ASSERT_TRUE(sink.Write(&after.header));
  ASSERT_TRUE(listener_.WaitForCount(2 + dropped.size()));
  // Counted from the Reset: 200 bytes are 50 frames, and the 100 frames played earlier no longer
  // show.
  EXPECT_EQ(sink.PlayPosition(), 50u);
  sink.Close();

  const std::vector<WaveHeader*> done = listener_.Done();
  ASSERT_EQ(done.size(), 2 + dropped.size());
  for (const auto& buffer : dropped) {
    // A buffer belongs to the caller again once it is reported, so a second notice could hit one
    // that is already in use elsewhere.
    EXPECT_EQ(std::count(done.begin(), done.end(), &buffer->header), 1);
  }
  std::vector<uint8_t> expected = played.data;
  expected.insert(expected.end(), after.data.begin(), after.data.end());
  EXPECT_EQ(CanonicalWavData(ReadFile(wavPath_), kStereo16), expected);
}

TEST_F(FileSinkTest, PausedSinkConsumesNothingUntilRestarted) {
  FileSinkDevice sink(wavPath_.string(), 0);
  ASSERT_EQ(sink.Open(kStereo16, &listener_), DeviceOpenResult::Ok);
  sink.Pause();
  const Buffers buffers = MakeBuffers(2, 1024);
  WriteAll(sink, buffers);
  // Gives any consumer time to act wrongly; that nothing happens can only be checked by waiting.
  std::this_thread::sleep_for(kIdleWait);
  EXPECT_EQ(sink.BytesWritten(), 0u);
  EXPECT_EQ(sink.PlayPosition(), 0u);
  EXPECT_TRUE(listener_.Done().empty());

  sink.Restart();
  ASSERT_TRUE(listener_.WaitForCount(buffers.size()));
  EXPECT_EQ(sink.BytesWritten(), 2u * 1024);
}

// The counterpart to Reset: the same queued buffers are dropped, but the listener hears nothing.
// The file is still completed, with an empty data chunk.
TEST_F(FileSinkTest, CloseDropsQueuedBuffersWithoutNotice) {
  FileSinkDevice sink(wavPath_.string(), 0);
  ASSERT_EQ(sink.Open(kStereo16, &listener_), DeviceOpenResult::Ok);
  sink.Pause();
  const Buffers buffers = MakeBuffers(2, 1024);
  WriteAll(sink, buffers);
  sink.Close();
  EXPECT_TRUE(listener_.Done().empty());
  EXPECT_TRUE(CanonicalWavData(ReadFile(wavPath_), kStereo16).empty());
  // A closed sink refuses buffers until it is opened again.
  EXPECT_FALSE(sink.Write(&buffers[0]->header));
}

// Both runs use the same path with different formats, so leftovers of the first file would show in
// the header or in the data.
TEST_F(FileSinkTest, EachOpenStartsANewFile) {
  FileSinkDevice sink(wavPath_.string(), 0);
  TestBuffer first(64, 1);
  TestBuffer second(32, 2);
  ASSERT_EQ(sink.Open(kMono8, &listener_), DeviceOpenResult::Ok);
  ASSERT_TRUE(sink.Write(&first.header));
  ASSERT_TRUE(listener_.WaitForCount(1));
  sink.Close();
  ASSERT_EQ(sink.Open(kMono16, &listener_), DeviceOpenResult::Ok);
  EXPECT_EQ(sink.BytesWritten(), 0u);
  ASSERT_TRUE(sink.Write(&second.header));
  // The listener is not cleared between the runs, so the second notice brings the count to 2.
  ASSERT_TRUE(listener_.WaitForCount(2));
  sink.Close();
  EXPECT_EQ(CanonicalWavData(ReadFile(wavPath_), kMono16), second.data);
}

TEST_F(FileSinkTest, NullSinkCountsWhatItConsumes) {
  // No path means no file, yet the counters advance as they do for a WAV.
  FileSinkDevice sink(std::nullopt, 0);
  ASSERT_EQ(sink.Open(kStereo16, &listener_), DeviceOpenResult::Ok);
  const Buffers buffers = MakeBuffers(3, 512);
  WriteAll(sink, buffers);
  ASSERT_TRUE(listener_.WaitForCount(buffers.size()));
  EXPECT_EQ(sink.BytesWritten(), 3u * 512);
  EXPECT_EQ(sink.PlayPosition(), 3u * 512 / 4);
  sink.Close();
  EXPECT_EQ(FilesInFolder(), 0u);
}

// Unpaced, no thread is woken per buffer: the call that makes a buffer playable consumes it
// and reports it done before it returns, in the order written. Paused, nothing is consumed
// until Restart, which plays out what was queued before it returns.
TEST_F(FileSinkTest, UnpacedSinkConsumesInTheCallThatMakesABufferPlayable) {
  struct Case {
    const char* name;
    bool wav;
  };
  for (const Case c : {Case{"null sink", false}, Case{"WAV sink", true}}) {
    SCOPED_TRACE(c.name);
    // A fresh listener for each case, since the checks below count from zero.
    RecordingListener listener;
    FileSinkDevice sink(c.wav ? std::optional<std::string>(wavPath_.string()) : std::nullopt, 0);
    ASSERT_EQ(sink.Open(kStereo16, &listener), DeviceOpenResult::Ok);
    const Buffers running = MakeBuffers(2, 400);
    for (size_t i = 0; i < running.size(); ++i) {
      ASSERT_TRUE(sink.Write(&running[i]->header));
      // Deliberately checked without WaitForCount: the notice must already be there when Write
      // returns.
      ASSERT_EQ(listener.Done().size(), i + 1);
      EXPECT_EQ(listener.Done().back(), &running[i]->header);
      EXPECT_EQ(sink.PlayPosition(), (i + 1) * 100);
    }
    sink.Pause();
    const Buffers paused = MakeBuffers(3, 800);
    WriteAll(sink, paused);
    EXPECT_EQ(listener.Done().size(), running.size());
    sink.Restart();
    // Again read without waiting, because Restart itself has to report the three paused buffers.
    const std::vector<WaveHeader*> done = listener.Done();
    ASSERT_EQ(done.size(), running.size() + paused.size());
    for (size_t i = 0; i < paused.size(); ++i) {
      EXPECT_EQ(done[running.size() + i], &paused[i]->header);
    }
    EXPECT_EQ(sink.BytesWritten(), 2u * 400 + 3u * 800);
    sink.Close();
    if (c.wav) {
      std::vector<uint8_t> expected = Concatenated(running);
      const std::vector<uint8_t> rest = Concatenated(paused);
      expected.insert(expected.end(), rest.begin(), rest.end());
      EXPECT_EQ(CanonicalWavData(ReadFile(wavPath_), kStereo16), expected);
    }
  }
}

struct OpenFailureCase {
  const char* name;
  const char* path;  // relative paths are taken inside the test folder
  PcmFormat format;
};

class FileSinkOpenFailureTest : public FileSinkTest,
                                public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(FileSinkOpenFailureTest, FailsAndLeavesNoFile) {
  const OpenFailureCase& c = GetParam();
  const fs::path path = fs::path(c.path).is_absolute() ? fs::path(c.path) : folder_ / c.path;
  FileSinkDevice sink(path.string(), 0);
  EXPECT_EQ(sink.Open(c.format, &listener_), DeviceOpenResult::Failed);
  TestBuffer buffer(16, 0);
  // After a failed Open the sink must refuse buffers, and Close must still be callable without
  // creating a file.
  EXPECT_FALSE(sink.Write(&buffer.header));
  sink.Close();
  EXPECT_EQ(FilesInFolder(), 0u);
  EXPECT_FALSE(fs::exists(path));
}

// Each case breaks one condition only: the bad path comes with a valid format, and the bad formats
// with a path that could be written.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSinkOpenFailureTest,
    ::testing::Values(OpenFailureCase{"MissingFolder", "/nonexistent-dir/x.wav", kStereo16},
                      OpenFailureCase{"TwentyFourBits", "out.wav", PcmFormat{2, 44100, 24}},
                      OpenFailureCase{"NoChannels", "out.wav", PcmFormat{0, 44100, 16}},
                      OpenFailureCase{"NoSampleRate", "out.wav", PcmFormat{2, 0, 16}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace qv
