/*
 * Drives WaveOutput against a fake device that finishes a slot when the test says so, which makes
 * ring states such as full, wrapped or reset repeatable. A slot goes from NextFreeSlot to the
 * test, which fills it and passes it to QueueSlot; PlayNext finishes it and makes it free again.
 * Ring sizing is checked separately through static functions. Configure has to come before
 * OpenDevice, which fixes the slot size and count for the format.
 */
#include "audio/WaveOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

#include "audio/ByteOrder.h"

#include "audio/FakeAudioDevice.h"

namespace qv {
namespace {

using test::FakeAudioDevice;

struct RingSizeCase {
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
  int32_t ringMs;
  uint32_t slotSize;
  // Enough slots to cover the ring, rounded up: 1500 ms at 176400 bytes a second are 264600 bytes
  // or 16.15 slots of 16384, so 17.
  uint32_t slotCount;
};

class RingSizing : public testing::TestWithParam<RingSizeCase> {};

TEST_P(RingSizing, SlotSizeAndCountFollowTheFormat) {
  const RingSizeCase c = GetParam();
  const uint32_t size = WaveOutput::SlotSizeFor(c.channels, c.rate, c.bits);
  EXPECT_EQ(size, c.slotSize);
  const PcmFormat format{c.channels, c.rate, c.bits};
  EXPECT_EQ(WaveOutput::SlotCountFor(c.ringMs, format.AvgBytesPerSec(), size), c.slotCount);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RingSizing,
    testing::Values(
        RingSizeCase{2, 44100, 16, 1500, 16384, 17},  // 69632 frames in all
        RingSizeCase{2, 44100, 16, 1000, 16384, 11}, RingSizeCase{1, 11025, 8, 1000, 1024, 11},
        RingSizeCase{1, 8000, 8, 10, 1024, 2},  // never fewer than two
        RingSizeCase{1, 22050, 16, 1000, 4096, 11}, RingSizeCase{2, 22050, 8, 1000, 4096, 11},
        RingSizeCase{2, 48000, 16, 1000, 16384, 12}, RingSizeCase{2, 96000, 32, 1000, 32768, 24}));

class WaveOutputTest : public testing::Test {
 protected:
  WaveOutputTest() {
    auto device = std::make_unique<FakeAudioDevice>(FakeAudioDevice::Mode::Manual);
    // Taken before the move below. output_ then owns the device, so this pointer is good only
    // while output_ lives.
    fake_ = device.get();
    output_ = std::make_unique<WaveOutput>(std::move(device));
  }

  // Fills a slot with a recognisable pattern and queues it.
  void QueueFilled(WaveHeader* slot, uint32_t bytes, uint8_t pattern) {
    // bytes must not exceed the slot's bufferLength.
    std::fill(slot->data, slot->data + bytes, pattern);
    slot->bytesRecorded = bytes;
    output_->QueueSlot(slot);
  }

  FakeAudioDevice* fake_;
  std::unique_ptr<WaveOutput> output_;
};

TEST_F(WaveOutputTest, ReopeningWithTheSameFormatKeepsTheRing) {
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  WaveHeader* first = output_->NextFreeSlot();
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  // Nothing was queued in between, so getting the same slot shows that the ring was not rebuilt.
  EXPECT_EQ(output_->NextFreeSlot(), first);
  EXPECT_EQ(fake_->Observe().openCalls, 1);

  ASSERT_TRUE(output_->OpenDevice(1, 8000, 8));
  EXPECT_EQ(fake_->Observe().openCalls, 2);
  EXPECT_EQ(output_->SlotSize(), 1024u);
  EXPECT_EQ(output_->NextFreeSlot()->bufferLength, 1024u);
}

TEST_F(WaveOutputTest, TenMillisecondRingAtEightKilohertzHasTwoSlots) {
  // Ten milliseconds are 80 bytes at 8000 bytes a second, less than one slot, so the minimum of
  // two applies.
  ASSERT_TRUE(output_->Configure(10));
  ASSERT_TRUE(output_->OpenDevice(1, 8000, 8));
  EXPECT_EQ(output_->SlotCount(), 2u);
  EXPECT_EQ(output_->SlotSize(), 1024u);
}

TEST_F(WaveOutputTest, EmptySlotIsNotPlayedAndIsHandedOutAgain) {
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  WaveHeader* slot = output_->NextFreeSlot();
  slot->bytesRecorded = 0;
  output_->QueueSlot(slot);
  EXPECT_EQ(fake_->Observe().queued, 0u);
  EXPECT_EQ(output_->FramesWritten(), 0u);
  // The write index did not move, as nothing went to the device.
  EXPECT_EQ(output_->NextFreeSlot(), slot);
}

TEST_F(WaveOutputTest, QueueingCountsFramesAndAdvancesTheWriteIndex) {
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  WaveHeader* first = output_->NextFreeSlot();
  QueueFilled(first, 4000, 0x11);
  EXPECT_EQ(output_->FramesWritten(), 1000u);  // 4 bytes a frame
  WaveHeader* second = output_->NextFreeSlot();
  EXPECT_NE(second, first);
  EXPECT_EQ(fake_->Observe().queued, 1u);
}

TEST_F(WaveOutputTest, FullRingWaitsUntilTheDeviceFinishesASlot) {
  ASSERT_TRUE(output_->Configure(10));
  ASSERT_TRUE(output_->OpenDevice(1, 8000, 8));
  WaveHeader* first = output_->NextFreeSlot();
  QueueFilled(first, 1024, 1);
  // The ring has two slots, so this one fills it.
  QueueFilled(output_->NextFreeSlot(), 1024, 2);
  ASSERT_TRUE(output_->AllQueued());

  auto waiter = std::async(std::launch::async, [this] { return output_->NextFreeSlot(); });
  // The waiter cannot have a slot while every slot is queued.
  ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // Finishes the slot queued first, which lets the waiting thread return.
  ASSERT_TRUE(fake_->PlayNext());
  EXPECT_EQ(waiter.get(), first);  // the write index wrapped round to the finished slot
  EXPECT_FALSE(output_->AllQueued());
}

TEST_F(WaveOutputTest, ResetFreesEverythingAndLeavesTheDevicePaused) {
  ASSERT_TRUE(output_->Configure(10));
  ASSERT_TRUE(output_->OpenDevice(1, 8000, 8));
  WaveHeader* first = output_->NextFreeSlot();
  QueueFilled(first, 1024, 1);
  QueueFilled(output_->NextFreeSlot(), 1024, 2);
  ASSERT_TRUE(fake_->PlayNext());
  // A frame is one byte in 8-bit mono, so 1024 bytes played are 1024 frames.
  EXPECT_EQ(output_->PlayPosition(), 1024u);

  output_->Reset();
  EXPECT_EQ(output_->PlayPosition(), 0u);
  EXPECT_EQ(output_->FramesWritten(), 0u);
  EXPECT_FALSE(output_->AllQueued());
  EXPECT_EQ(output_->NextFreeSlot(), first);
  EXPECT_FALSE(fake_->Observe().running);

  output_->SetPaused(false);
  EXPECT_TRUE(fake_->Observe().running);
}

TEST_F(WaveOutputTest, LateNotificationAfterResetIsNotCountedTwice) {
  ASSERT_TRUE(output_->Configure(10));
  ASSERT_TRUE(output_->OpenDevice(1, 8000, 8));
  WaveHeader* first = output_->NextFreeSlot();
  QueueFilled(first, 1024, 1);
  output_->Reset();
  fake_->NotifyStray(first);  // the system reports the returned slot once more

  // Both slots must still be usable: a miscounted ring would report itself full early.
  QueueFilled(output_->NextFreeSlot(), 1024, 3);
  // One slot queued out of two is not full, and two are: together the checks catch a count that is
  // off in either direction.
  EXPECT_FALSE(output_->AllQueued());
  QueueFilled(output_->NextFreeSlot(), 1024, 4);
  EXPECT_TRUE(output_->AllQueued());
}

TEST_F(WaveOutputTest, VolumeSetWhileClosedIsAppliedAtOpen) {
  // With no device open the value is kept, and OpenDevice passes it on.
  output_->SetVolume(0x80004000);
  EXPECT_EQ(output_->GetVolume(), 0x80004000u);
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  EXPECT_EQ(fake_->Observe().volume, 0x80004000u);
  output_->SetVolume(0x12341234);
  EXPECT_EQ(fake_->Observe().volume, 0x12341234u);
}

TEST_F(WaveOutputTest, ConfigureIsRefusedWhileOpenOrBelowTenMilliseconds) {
  EXPECT_FALSE(output_->Configure(9));
  EXPECT_TRUE(output_->Configure(10));
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  EXPECT_FALSE(output_->Configure(2000));
  // The refused call left the earlier length in place.
  EXPECT_EQ(output_->RingMs(), 10);
  output_->CloseDevice();
  EXPECT_TRUE(output_->Configure(2000));
  EXPECT_EQ(output_->RingMs(), 2000);
}

TEST_F(WaveOutputTest, BusyDeviceIsTriedTenTimes) {
  // Nine busy answers, after which the tenth try succeeds.
  fake_->openAnswers.assign(9, DeviceOpenResult::Busy);
  EXPECT_TRUE(output_->OpenDevice(2, 44100, 16));
  EXPECT_EQ(fake_->Observe().openCalls, 10);
  output_->CloseDevice();

  // An eleventh try would find no busy answer left, so the failure shows that the tries stop at
  // ten.
  fake_->openAnswers.assign(10, DeviceOpenResult::Busy);
  EXPECT_FALSE(output_->OpenDevice(2, 44100, 16));
  EXPECT_FALSE(output_->IsOpen());
}

TEST_F(WaveOutputTest, OpenFailsWithoutADeviceOrOnAnError) {
  fake_->openAnswers = {DeviceOpenResult::Failed};
  EXPECT_FALSE(output_->OpenDevice(2, 44100, 16));
  // Unlike a busy device, an error is not tried again.
  EXPECT_EQ(fake_->Observe().openCalls, 1);

  fake_->present = false;
  EXPECT_FALSE(output_->OpenDevice(2, 44100, 16));
  EXPECT_FALSE(output_->IsOpen());
  EXPECT_EQ(output_->PlayPosition(), 0u);
}

TEST_F(WaveOutputTest, UnplayableFormatIsRefused) {
  EXPECT_FALSE(output_->OpenDevice(0, 44100, 16));
  EXPECT_FALSE(output_->OpenDevice(2, 0, 16));
  EXPECT_FALSE(output_->OpenDevice(2, 44100, 12));
  // These formats are turned down before the device is asked.
  EXPECT_EQ(fake_->Observe().openCalls, 0);
}

// 32-bit samples reach a device that plays them as they are; one that takes 16 bits at most
// is opened at 16 bits and gets every queued slot dithered to 16 bits, counted in frames of
// the stream all the same.
TEST_F(WaveOutputTest, ThirtyTwoBitSlotsAreDitheredForASixteenBitDevice) {
  // Four stereo frames with both ends of the range, whole 16-bit steps (65536) and half a step.
  const std::vector<int32_t> samples = {0x12345678, -0x12345678, INT32_MAX,  INT32_MIN,
                                        0x00010000, -0x00008000, 0x7FFF0000, 0};
  for (const uint16_t widest : {uint16_t{32}, uint16_t{16}}) {
    SCOPED_TRACE(widest);
    fake_->widestBits = widest;
    // Opening again with the same stream format would keep the device at the width of the pass
    // before.
    output_->CloseDevice();
    ASSERT_TRUE(output_->OpenDevice(2, 48000, 32));
    EXPECT_EQ(output_->Format().bitsPerSample, 32);
    EXPECT_EQ(output_->DeviceFormat().bitsPerSample, widest);
    EXPECT_EQ(fake_->Observe().format.bitsPerSample, widest);
    EXPECT_EQ(output_->SlotSize(), 32768u);
    // The fake goes on collecting over both passes, so only the bytes after this mark belong to
    // the current one.
    const size_t before = fake_->Observe().received.size();

    WaveHeader* slot = output_->NextFreeSlot();
    for (size_t i = 0; i < samples.size(); ++i) {
      WriteLe32(slot->data + 4 * i, static_cast<uint32_t>(samples[i]));
    }
    slot->bytesRecorded = static_cast<uint32_t>(4 * samples.size());
    output_->QueueSlot(slot);

    // Eight samples in two channels are 4 frames, whichever width the device takes.
    EXPECT_EQ(output_->FramesWritten(), samples.size() / 2);
    const std::vector<uint8_t> all = fake_->Observe().received;
    const std::vector<uint8_t> received(all.begin() + static_cast<long>(before), all.end());
    const size_t width = widest / 8;
    ASSERT_EQ(received.size(), samples.size() * width);
    for (size_t i = 0; i < samples.size(); ++i) {
      if (widest == 32) {
        EXPECT_EQ(static_cast<int32_t>(ReadLe32(&received[4 * i])), samples[i]) << i;
        continue;
      }
      // Within one step of the nearest 16-bit value, inside full scale.
      const double exact = samples[i] / 65536.0;
      const int16_t got = static_cast<int16_t>(ReadLe16(&received[2 * i]));
      // The clamp matters at the top: INT32_MAX / 65536 rounds to 32768, which 16 bits cannot
      // hold.
      EXPECT_LE(std::abs(got - std::clamp(std::round(exact), -32768.0, 32767.0)), 1.0) << i;
    }
    // Frees the queued slot and sets the frame count back to zero for the next width.
    output_->Reset();
  }
}

TEST_F(WaveOutputTest, CloseForgetsTheFormatSoTheNextOpenReopens) {
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  output_->CloseDevice();
  EXPECT_FALSE(output_->IsOpen());
  EXPECT_EQ(output_->SlotCount(), 0u);
  ASSERT_TRUE(output_->OpenDevice(2, 44100, 16));
  // The same format would have kept an open device, so the second open call comes from the close.
  EXPECT_EQ(fake_->Observe().openCalls, 2);
  EXPECT_EQ(fake_->Observe().closeCalls, 1);
}

}  // namespace
}  // namespace qv
