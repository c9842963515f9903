/*
 * Plays generated WAV and MP3 files through a PlayerEngine into a fake audio device, then compares
 * the messages the engine posts and the bytes the device received with exact expectations. The
 * fixture builds the engine in MakeEngine, which has to run before a test touches engine_ or
 * fake_. Messages queue up in notifier_ in the order they were posted, so a test consumes those of
 * one step before it triggers the next. With the automatic device a song runs to its end by
 * itself; with the manual one buffers stay queued until PlayNext, which holds the engine at a
 * known point.
 */
#include "audio/PlayerEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio/ByteOrder.h"
#include "audio/FakeAudioDevice.h"
#include "audio/Mp3TestFiles.h"
#include "audio/RiffBuilder.h"
#include "platform/Text.h"

namespace qv {
namespace {

using test::FakeAudioDevice;
namespace fs = std::filesystem;

constexpr uint32_t kRate = 44100;
constexpr uint16_t kChannels = 2;
constexpr uint32_t kFrameBytes = 4;
// 16384 bytes are 4096 frames of 4 bytes, about 93 ms of sound.
constexpr uint32_t kSlotBytes = 16384;      // 44.1 kHz stereo 16-bit
// 1000 ms are 176400 bytes, or 10.8 slots, rounded up to 11.
constexpr uint32_t kDefaultSlotCount = 11;  // a 1000 ms ring of such slots
constexpr uint32_t kGuardMs = 10000;        // only against hangs, never a measurement

// A comparable copy of a posted message; the defaulted equality lets EXPECT_EQ and vector
// comparison check the id and both parameters at once.
struct Message {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Message&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Message; without it a mismatch would print as raw bytes.
void PrintTo(const Message& m, std::ostream* os) {
  *os << "{" << m.message << ", " << m.wParam << ", " << m.lParam << "}";
}

// wParam carries the state and lParam the failure flag: kStopped and kFailed differ in lParam
// alone, so a failed run cannot pass for a normal stop.
const Message kStarting{WM_PLAYER_STATE, 3, 0};
const Message kPlaying{WM_PLAYER_STATE, 1, 0};
const Message kPaused{WM_PLAYER_STATE, 2, 0};
const Message kStopped{WM_PLAYER_STATE, 0, 0};
const Message kFailed{WM_PLAYER_STATE, 0, 1};
const Message kEnd{WM_PLAYER_END, 0, 0};

// 16-bit stereo samples that differ from frame to frame, so any shift or loss shows.
std::vector<uint8_t> Ramp(uint32_t frames) {
  std::vector<uint8_t> bytes(frames * kFrameBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    // The value wraps modulo 65536, and because 7 and 3 are odd a channel repeats only after 65536
    // frames, about 1.5 s. Losing one slot of 4096 frames shifts the left channel by 28672, which
    // a comparison catches.
    WriteLe16(&bytes[i * 4], static_cast<uint16_t>(i * 7));
    WriteLe16(&bytes[i * 4 + 2], static_cast<uint16_t>(~(i * 3)));
  }
  return bytes;
}

// One value in both channels throughout, so the gain applied at some point of the song can be read
// from a single sample there.
std::vector<uint8_t> Constant(uint32_t frames, int16_t value) {
  std::vector<uint8_t> bytes(frames * kFrameBytes);
  for (uint32_t i = 0; i < frames * 2; ++i) {
    WriteLe16(&bytes[i * 2], static_cast<uint16_t>(value));
  }
  return bytes;
}

class PlayerEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so tests do not share files.
    folder_ =
        fs::path(testing::TempDir()) /
        ("engine-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The engine goes first: its thread may still be playing a file from the folder that the next
    // line deletes.
    engine_.reset();
    fs::remove_all(folder_);
  }

  void MakeEngine(FakeAudioDevice::Mode mode) {
    auto device = std::make_unique<FakeAudioDevice>(mode);
    // The pointer is taken before ownership moves into the engine. It is valid as long as that
    // engine lives, so fake_ must not be used after engine_.reset().
    fake_ = device.get();
    engine_ = std::make_unique<PlayerEngine>(std::move(device));
    engine_->SetNotifyWindow(&notifier_);
  }

  std::u16string WriteWav(const std::vector<uint8_t>& samples, const std::string& name = "a.wav") {
    const fs::path path = folder_ / name;
    RiffBuilder().FmtPcm(kChannels, kRate, 16).Data(samples).WriteTo(path.string());
    return FromUtf8(path.string());
  }

  Message Next() {
    PostedMessage posted;
    // On a timeout the failure is recorded and a zeroed message returned, so the caller goes on
    // comparing instead of hanging.
    if (!notifier_.Take(posted, kGuardMs)) {
      ADD_FAILURE() << "no message arrived";
      return Message{};
    }
    return Message{posted.message, posted.wParam, posted.lParam};
  }

  // Takes exactly as many messages as are listed and leaves later ones in the queue; a test that
  // must rule out a further message has to look for it itself.
  void ExpectMessages(std::initializer_list<Message> expected) {
    for (const Message& m : expected) {
      EXPECT_EQ(Next(), m);
    }
  }

  // Manual device: plays queued buffers until the end of the song is posted.
  void PlayManuallyToTheEnd(std::vector<Message>& seen) {
    for (;;) {
      // The result is ignored because the queue can be empty for a moment while the engine's
      // thread refills it. The 1 ms wait for a message below gives that thread time before the
      // next attempt.
      fake_->PlayNext();
      PostedMessage posted;
      if (notifier_.Take(posted, 1)) {
        seen.push_back(Message{posted.message, posted.wParam, posted.lParam});
        if (posted.message == WM_PLAYER_END) {
          return;
        }
      }
    }
  }

  void WaitForReceivedBytes(size_t bytes) {
    // ASSERT_TRUE leaves just this helper; after a timeout the calling test carries on with the
    // failure recorded.
    ASSERT_TRUE(fake_->WaitUntil([&] { return fake_->ReceivedBytesLocked() >= bytes; }));
  }

  fs::path folder_;
  // Declared before engine_ and so destroyed after it, since the engine holds a pointer to it and
  // posts there while it shuts down.
  QueueNotifier notifier_;
  FakeAudioDevice* fake_ = nullptr;
  std::unique_ptr<PlayerEngine> engine_;
};

// Without an open file the controls return false, and Pause has no effect: the state stays Stopped
// and no message is posted.
TEST_F(PlayerEngineTest, FreshEngineRefusesControlAndReportsNothing) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  EXPECT_FALSE(engine_->Play());
  EXPECT_FALSE(engine_->SeekTo(0));
  EXPECT_FALSE(engine_->SeekForward(1000));
  engine_->Pause();
  EXPECT_EQ(engine_->GetState(), PlayerState::Stopped);
  EXPECT_EQ(engine_->GetPosition(), 0);
  EXPECT_EQ(engine_->GetDuration(), 0);
  EXPECT_EQ(notifier_.Pending(), 0u);
}

TEST_F(PlayerEngineTest, OpenRefusesMissingAndForeignFiles) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  EXPECT_FALSE(engine_->Open(FromUtf8((folder_ / "missing.wav").string())));
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before Open reads it.
  std::ofstream(folder_ / "notes.txt") << "not a sound at all";
  EXPECT_FALSE(engine_->Open(FromUtf8((folder_ / "notes.txt").string())));
  EXPECT_EQ(engine_->GetDecoderType(), DecoderType::None);
  EXPECT_FALSE(engine_->Play());
}

TEST_F(PlayerEngineTest, SongShorterThanThePrebufferPlaysCompletelyAndAgain) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  // 13230 frames are 52920 bytes, three full slots and a short one. The start threshold is not
  // reached, so the end of the data has to start the device.
  const auto samples = Ramp(kRate * 3 / 10);  // 0.3 s, below the 0.5 s start threshold
  ASSERT_TRUE(engine_->Open(WriteWav(samples)));
  EXPECT_EQ(engine_->GetDuration(), 300);
  EXPECT_EQ(engine_->GetDecoderType(), DecoderType::Wav);

  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  EXPECT_EQ(fake_->Observe().played, samples);
  EXPECT_EQ(engine_->GetPosition(), 0);
  EXPECT_EQ(engine_->GetState(), PlayerState::Stopped);

  ASSERT_TRUE(engine_->Play());  // the finished run is released and the song starts over
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  // The fake device keeps what it played across runs, so after the second run it holds the song
  // twice.
  std::vector<uint8_t> twice = samples;
  twice.insert(twice.end(), samples.begin(), samples.end());
  EXPECT_EQ(fake_->Observe().played, twice);
}

// A stream that goes from mono to stereo: what was queued plays out in mono, the output is
// reopened in stereo and the rest plays there, in one run, at the right speed.
TEST_F(PlayerEngineTest, FormatChangeReopensTheOutputAndPlaysOn) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  const fs::path path = folder_ / "mono-then-stereo.mp3";
  std::vector<uint8_t> bytes = Frames(kMpeg1Mono, kMpeg1FrameBytes, 10);
  Append(bytes, Frames(kMpeg1Stereo, kMpeg1FrameBytes, 10));
  WriteFileBytes(path, bytes);
  ASSERT_TRUE(engine_->Open(FromUtf8(path.string())));
  ASSERT_EQ(engine_->GetStreamInfo().channels, 1);
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  const auto seen = fake_->Observe();
  EXPECT_EQ(seen.openCalls, 2);
  EXPECT_EQ(seen.format.channels, 2);
  // Mono sample frames take 2 bytes and stereo ones 4. The sum holds only if the mono part was
  // neither dropped at the switch nor widened to stereo.
  EXPECT_EQ(seen.played.size(), size_t{10} * kMpeg1Samples * 2 + size_t{10} * kMpeg1Samples * 4);
  // The next run starts over in the stream's first format.
  EXPECT_EQ(engine_->GetStreamInfo().channels, 1);
  EXPECT_EQ(engine_->GetPosition(), 0);
}

// Headers are looked at with random access; while a song plays, the system may read ahead.
TEST_F(PlayerEngineTest, ReadAheadIsAskedForWhilePlaying) {
  // The manual device keeps the song from ending between the messages and the checks of the access
  // pattern.
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 2))));
  EXPECT_EQ(engine_->Reader().GetAccessPattern(), FileReader::AccessPattern::Random);
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  EXPECT_EQ(engine_->Reader().GetAccessPattern(), FileReader::AccessPattern::Sequential);
  engine_->Stop();
  ExpectMessages({kStopped});
  EXPECT_EQ(engine_->Reader().GetAccessPattern(), FileReader::AccessPattern::Random);
}

// Levels outside 0..63 are taken as the nearest end: a preamp of -1000 boosts by 20 dB, and
// samples clip instead of turning over into the other sign.
TEST_F(PlayerEngineTest, EqualizerValuesAreClampedWhereTheyEnter) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  // The first value is the on switch and becomes 1, the second is the preamp, and ten band levels
  // follow. -1000 and -1 become 0, while 64 and 1000 become 63.
  engine_->SetEqualizer({5, -1000, 64, -1, 31, 31, 31, 31, 31, 31, 31, 1000});
  EqualizerSettings stored;
  engine_->GetEqualizer(stored);
  EXPECT_EQ(stored, (EqualizerSettings{1, 0, 63, 0, 31, 31, 31, 31, 31, 31, 31, 63}));
  // The gain is in 256ths: 2560 / 256 is a factor of 10, which is +20 dB.
  EXPECT_EQ(engine_->GetPreampGain(), 2560);

  // 20000 times 10 would be 200000, far above the 16-bit range, so the samples have to come out as
  // 32767.
  ASSERT_TRUE(engine_->Open(WriteWav(Constant(kRate / 10, 20000))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  EXPECT_EQ(fake_->Observe().played, Constant(kRate / 10, 32767));
}

TEST_F(PlayerEngineTest, LongerSongPlaysBitForBitAfterPrebuffering) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  // 88323 frames are 353292 bytes: 21 full slots and a last one of 9228 bytes, which must be
  // played without padding or loss.
  const auto samples = Ramp(kRate * 2 + 123);
  ASSERT_TRUE(engine_->Open(WriteWav(samples)));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  const auto seen = fake_->Observe();
  EXPECT_EQ(seen.played, samples);
  EXPECT_GE(seen.restarts, 1);
  EXPECT_FALSE(seen.open);  // every run closes the device at its end
}

TEST_F(PlayerEngineTest, SeekWhileStoppedStartsPlaybackThere) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  const auto samples = Ramp(kRate);
  ASSERT_TRUE(engine_->Open(WriteWav(samples)));
  ASSERT_TRUE(engine_->SeekTo(500));
  EXPECT_EQ(engine_->GetPosition(), 500);
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  // 500 ms at 44100 Hz is frame 22050, so playback begins at byte 88200 and nothing before it
  // reaches the device.
  EXPECT_EQ(fake_->Observe().played,
            std::vector<uint8_t>(samples.begin() + kRate / 2 * kFrameBytes, samples.end()));
}

TEST_F(PlayerEngineTest, SeekTargetsAreClampedBelowAndRefusedAtTheEnd) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate))));
  ASSERT_TRUE(engine_->SeekTo(300));
  // The song's length is itself refused as a target, and the refused call leaves the earlier
  // position of 300 in place.
  EXPECT_FALSE(engine_->SeekTo(engine_->GetDuration()));
  EXPECT_EQ(engine_->GetPosition(), 300);
  EXPECT_TRUE(engine_->SeekTo(-5000));
  EXPECT_EQ(engine_->GetPosition(), 0);

  // Relative seeks start from the current position: 0 + 700 = 700, 700 - 200 = 500, 500 - 10000 is
  // raised to 0, and 0 + 5000 lies beyond the 1000 ms song and is refused.
  EXPECT_TRUE(engine_->SeekForward(700));
  EXPECT_EQ(engine_->GetPosition(), 700);
  EXPECT_TRUE(engine_->SeekBackward(200));
  EXPECT_EQ(engine_->GetPosition(), 500);
  EXPECT_TRUE(engine_->SeekBackward(10000));
  EXPECT_EQ(engine_->GetPosition(), 0);
  EXPECT_FALSE(engine_->SeekForward(5000));
}

TEST_F(PlayerEngineTest, PauseTogglesAndPlayResumes) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  // Five seconds are 882000 bytes, far more than the 180224 of the ring, so the song cannot end
  // while the test switches states.
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // Play during playback is refused, while after a pause the same call resumes and returns true.
  EXPECT_FALSE(engine_->Play());

  engine_->Pause();
  ExpectMessages({kPaused});
  EXPECT_EQ(engine_->GetState(), PlayerState::Paused);
  EXPECT_FALSE(fake_->Observe().running);
  engine_->Pause();
  ExpectMessages({kPlaying});

  engine_->Pause();
  ExpectMessages({kPaused});
  EXPECT_TRUE(engine_->Play());
  ExpectMessages({kPlaying});
  EXPECT_EQ(engine_->GetState(), PlayerState::Playing);
}

TEST_F(PlayerEngineTest, StopWhilePausedEndsTheRunWithoutAnEndOfSong) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // Let the decoder fill the ring, so that it waits for a slot when the stop comes.
  WaitForReceivedBytes(kDefaultSlotCount * kSlotBytes);
  engine_->Pause();
  ExpectMessages({kPaused});

  engine_->Stop();
  ExpectMessages({kStopped});
  PostedMessage extra;
  // The short wait shows that no kEnd follows: that message marks a song that played out, not one
  // that was stopped.
  EXPECT_FALSE(notifier_.Take(extra, 100));
  EXPECT_EQ(engine_->GetState(), PlayerState::Stopped);
  EXPECT_EQ(engine_->GetPosition(), 0);
}

TEST_F(PlayerEngineTest, PositionCountsFramesPlayedSinceTheLastReposition) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  WaitForReceivedBytes(kDefaultSlotCount * kSlotBytes);
  ASSERT_TRUE(fake_->PlayNext());
  ASSERT_TRUE(fake_->PlayNext());
  // Two slots of 4096 frames are 8192 frames, or 185.8 ms, which integer division cuts to 185.
  // What is queued but not yet played does not count.
  EXPECT_EQ(engine_->GetPosition(), 2 * 4096 * 1000 / 44100);  // 185 ms

  ASSERT_TRUE(engine_->SeekTo(3000));
  // The seek restarts the frame count from its target; keeping the old count would give 3185.
  EXPECT_EQ(engine_->GetPosition(), 3000);
}

TEST_F(PlayerEngineTest, SeekDuringTheFinalDrainGoesOnPlaying) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  const auto samples = Ramp(kRate * 3 / 10);
  ASSERT_TRUE(engine_->Open(WriteWav(samples)));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // Everything is queued and the drain has started the device; nothing has played yet.
  WaitForReceivedBytes(samples.size());
  ASSERT_TRUE(fake_->WaitUntil([&] { return fake_->RunningLocked(); }));

  // The whole song is already queued here, so the seek has to discard those buffers and make the
  // decoder start again from 100 ms.
  ASSERT_TRUE(engine_->SeekTo(100));
  std::vector<Message> seen;
  PlayManuallyToTheEnd(seen);
  // The seek stays within the same run, so no second kStarting or kPlaying is posted.
  EXPECT_EQ(seen, (std::vector<Message>{kStopped, kEnd}));
  EXPECT_EQ(fake_->Observe().played,
            std::vector<uint8_t>(samples.begin() + kRate / 10 * kFrameBytes, samples.end()));
}

TEST_F(PlayerEngineTest, OutputOptionsChangeOnlyWhileStoppedAndInRange) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5))));
  const OutputOptions valid{3, 1500, 60};
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // The options are valid, so the refusal comes from the running song alone; the same value is
  // accepted further down once it has stopped.
  EXPECT_FALSE(engine_->SetOutputOptions(valid));
  engine_->Stop();
  ExpectMessages({kStopped});

  // Percentages of 101 and -1 and a prebuffer of 5 ms are out of range. The read-back below shows
  // that a refused call changes none of the three fields.
  EXPECT_FALSE(engine_->SetOutputOptions(OutputOptions{2, 1000, 101}));
  EXPECT_FALSE(engine_->SetOutputOptions(OutputOptions{2, 1000, -1}));
  EXPECT_FALSE(engine_->SetOutputOptions(OutputOptions{2, 5, 50}));
  OutputOptions current;
  engine_->GetOutputOptions(current);
  EXPECT_EQ(current.prebufferMs, 1000);
  EXPECT_EQ(current.outputPrebufferPercent, 50);
  EXPECT_EQ(current.priorityLevel, 2);

  EXPECT_TRUE(engine_->SetOutputOptions(valid));
  engine_->GetOutputOptions(current);
  EXPECT_EQ(current.priorityLevel, 3);
  EXPECT_EQ(current.prebufferMs, 1500);
  EXPECT_EQ(current.outputPrebufferPercent, 60);

  // The longer ring holds 17 slots before the decoder has to wait, and never more.
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // 1500 ms are 264600 bytes, or 16.2 slots, rounded up to 17.
  ASSERT_TRUE(fake_->WaitUntil([&] { return fake_->QueuedLocked() >= 17; }));
  EXPECT_EQ(fake_->Observe().queued, 17u);
}

TEST_F(PlayerEngineTest, MissingDeviceEndsTheRunWithTheFailureFlag) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  fake_->present = false;
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate))));
  // Play still succeeds, because the missing device comes to light during the run and is reported
  // by message. A failed run posts no kEnd and can be started again.
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kFailed});
  EXPECT_EQ(engine_->GetDuration(), 1000);  // the file stays open
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kFailed});
}

TEST_F(PlayerEngineTest, EqualizerChangeWhilePlayingActsFromTheNextChunk) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Constant(kRate * 2, 1000))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  const size_t decodedBefore = kDefaultSlotCount * kSlotBytes;
  // Waiting for a full ring fixes the border: the first 180224 bytes were decoded with the old
  // settings, and the manual device has played none of them.
  WaitForReceivedBytes(decodedBefore);

  EqualizerSettings louder;
  // The fill also overwrites the switch and the preamp, so those two have to be set after it.
  louder.fill(kEqualizerNeutralLevel);
  louder[kEqualizerEnabledIndex] = 1;
  louder[kEqualizerPreampIndex] = 0;  // +20 dB: gain 2560
  engine_->SetEqualizer(louder);
  EXPECT_EQ(engine_->GetPreampGain(), 2560);

  std::vector<Message> seen;
  PlayManuallyToTheEnd(seen);
  const auto played = fake_->Observe().played;
  ASSERT_EQ(played.size(), kRate * 2 * kFrameBytes);
  for (size_t i = 0; i < played.size(); i += 2) {
    const auto sample = static_cast<int16_t>(ReadLe16(&played[i]));
    // Buffers already handed over keep their level of 1000; what is decoded afterwards has the
    // gain of 10 and reads 10000.
    ASSERT_EQ(sample, i < decodedBefore ? 1000 : 10000) << "at byte " << i;
  }
}

TEST_F(PlayerEngineTest, DisabledEqualizerLeavesSamplesAlone) {
  MakeEngine(FakeAudioDevice::Mode::Automatic);
  const auto samples = Ramp(kRate / 2);
  EqualizerSettings off;
  off.fill(0);  // preamp at +20 dB, but switched off
  engine_->SetEqualizer(off);
  ASSERT_TRUE(engine_->Open(WriteWav(samples)));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  EXPECT_EQ(fake_->Observe().played, samples);
  EqualizerSettings back;
  engine_->GetEqualizer(back);
  // Switching the equalizer off does not reset its levels; they are read back as they were set.
  EXPECT_EQ(back, off);
}

TEST_F(PlayerEngineTest, OwnVolumeIsKeptAndGivenToTheDevice) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  EXPECT_EQ(engine_->GetVolume(false), kFullVolume);
  // Set before a file is open, the volume has to be remembered and handed to the device when the
  // run opens it.
  engine_->SetVolume(0x40004000, false);
  EXPECT_EQ(engine_->GetVolume(false), 0x40004000u);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  EXPECT_EQ(fake_->Observe().volume, 0x40004000u);
}

class PlayerEnginePluginTest : public PlayerEngineTest {
 protected:
  // An engine whose plug-in folder holds copies of the named test plug-ins.
  void MakeEngineWithPlugins(std::initializer_list<const char*> variants) {
    // The folder must be filled before the engine is built, because the engine receives the
    // plug-in path in its constructor.
    const fs::path plugins = folder_ / "plugins";
    fs::create_directories(plugins);
    for (const char* variant : variants) {
      fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / (std::string(variant) + ".so"),
                    plugins / (std::string(variant) + ".so"));
    }
    auto device = std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Automatic);
    fake_ = device.get();
    engine_ = std::make_unique<PlayerEngine>(std::move(device), FromUtf8(plugins.string() + "/"));
    engine_->SetNotifyWindow(&notifier_);
  }
};

TEST_F(PlayerEnginePluginTest, RefusedTablesAreNotListed) {
  MakeEngineWithPlugins({"bad_interface_1", "bad_no_export", "fake_full"});
  // Refused libraries leave no gaps: the one accepted table is at index 0, and indices on either
  // side of it give null.
  EXPECT_EQ(engine_->GetPluginCount(), 1);
  ASSERT_NE(engine_->GetPluginTable(0), nullptr);
  EXPECT_EQ(engine_->GetPluginTable(0)->interfaceVersion, 2u);
  EXPECT_EQ(engine_->GetPluginTable(-1), nullptr);
  EXPECT_EQ(engine_->GetPluginTable(1), nullptr);
}

TEST_F(PlayerEnginePluginTest, PluginIsOfferedTheFileBeforeTheBuiltInDecoders) {
  MakeEngineWithPlugins({"fake_full"});
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate))));
  EXPECT_EQ(engine_->GetDecoderType(), DecoderType::Plugin);
  // The WAV file lasts 1000 ms, so 250 can only come from the plug-in.
  EXPECT_EQ(engine_->GetDuration(), 250);  // the fake plug-in's stream, not the WAV file
}

TEST_F(PlayerEnginePluginTest, PluginEndingAtOnceEndsTheSong) {
  MakeEngineWithPlugins({"fake_empty_end"});
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying, kStopped, kEnd});
  // A stream without samples still passes through the full series of messages, yet the device
  // plays nothing.
  EXPECT_TRUE(fake_->Observe().played.empty());
}

TEST_F(PlayerEngineTest, CloseAndDestructionWhilePlayingStopTheThread) {
  MakeEngine(FakeAudioDevice::Mode::Manual);
  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5))));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // Close during playback ends the run like a stop, without kEnd, and also forgets the file, so
  // the duration falls to 0.
  engine_->Close();
  ExpectMessages({kStopped});
  EXPECT_EQ(engine_->GetDuration(), 0);

  ASSERT_TRUE(engine_->Open(WriteWav(Ramp(kRate * 5), "b.wav")));
  ASSERT_TRUE(engine_->Play());
  ExpectMessages({kStarting, kPlaying});
  // Here the engine is destroyed in mid-song, while its decoder may be waiting for a slot that the
  // manual device does not free.
  engine_.reset();  // must not hang
}

}  // namespace
}  // namespace qv
