/*
 * Loads copies of small test plug-ins from a temporary folder and checks how PluginHost lists,
 * initialises and releases them, how it passes on equalizer settings and tags, and how
 * PluginDecoder plays a song through them. A test adds the copies, calls Load, and then reaches
 * into a copy's control record to script its answers and count its calls. That works because the
 * test's own probe and the host share one loaded library, and with it one state. Decoding runs
 * against a fake host that collects the submitted buffers, which are compared with the plug-ins'
 * predictable ramp of samples.
 */
#include "audio/PluginHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "audio/FakeDecodeHost.h"
#include "audio/PluginDecoder.h"
#include "audio/RiffBuilder.h"
#include "audio/plugins/FakePluginControl.h"
#include "platform/DynamicLibrary.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFullCapabilities =
    QV_PLUGIN_CAN_DECODE | QV_PLUGIN_APPLIES_EQUALIZER | QV_PLUGIN_CAN_SEEK | QV_PLUGIN_READS_TAGS;
// The characters outside ASCII would expose a lossy conversion of the path on its way to a
// plug-in.
constexpr char16_t kSongPath[] = u"/music/\u00FCber/song \u266B.ramp";

// Whether the loader still holds the library at path; the probe's reference is given back.
bool IsResident(const fs::path& path) {
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, so the check cannot
  // itself bring it into memory.
  void* probe = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (probe != nullptr) {
    dlclose(probe);
  }
  return probe != nullptr;
}

// Bytes of the fake plug-in's ramp: sample k is k modulo 2^bits, little-endian.
std::vector<uint8_t> Ramp(uint64_t firstSample, uint64_t count, int bits) {
  // The count is in samples, not frames: 10 stereo frames need a count of 20. With 8 bits just the
  // lowest byte of the sample number is written.
  std::vector<uint8_t> bytes;
  for (uint64_t sample = firstSample; sample < firstSample + count; ++sample) {
    for (int byte = 0; byte < bits / 8; ++byte) {
      bytes.push_back(static_cast<uint8_t>(sample >> (8 * byte)));
    }
  }
  return bytes;
}

// Copies up to the terminator, so that EXPECT_EQ compares characters rather than pointers. The
// text has to be terminated.
std::u16string Text(const char16_t* units) {
  return std::u16string(units);
}

// A folder of plug-in copies: each copy loads as a library of its own.
class PluginHostTest : public ::testing::Test {
 protected:
  // Must run before Load, which takes in what the folder holds at that time.
  fs::path Add(const std::string& variant, const std::string& name) {
    const fs::path to = folder_.Path(name);
    fs::copy_file(fs::path(QV_TEST_PLUGIN_DIR) / (variant + ".so"), to);
    return to;
  }

  std::u16string Folder() const { return folder_.Path("").u16string(); }

  void Load() { host_.Load(Folder()); }

  // The state of the copy name; the probe keeps the library loaded while the test runs.
  FakePluginControl& Control(const std::string& name) {
    DynamicLibrary& probe = probes_.emplace_back();
    // Loading a path that the host has loaded already gives the same library, so the record
    // returned here is the one the host's calls change.
    EXPECT_TRUE(probe.Load(folder_.Path(name).u16string())) << probe.LastError();
    auto control =
        reinterpret_cast<FakePluginControlFunction>(probe.Symbol(FAKE_PLUGIN_CONTROL_EXPORT));
    // Fatal assertions cannot be used in a function that returns a value, so a missing export is
    // only recorded as a failure here.
    EXPECT_NE(control, nullptr);
    return *control();
  }

  const DecoderPluginTable* TableOf(const std::string& name) {
    DynamicLibrary& probe = probes_.emplace_back();
    EXPECT_TRUE(probe.Load(folder_.Path(name).u16string())) << probe.LastError();
    auto getDecoder = reinterpret_cast<GetDecoderFunction>(probe.Symbol(QV_PLUGIN_EXPORT_NAME));
    // Gives the address of the table inside the shared library, so tests can identify a listed
    // plug-in by comparing pointers. The probe also keeps that library resident, so this must not
    // be used on one that is expected to be unloaded.
    return getDecoder != nullptr ? getDecoder() : nullptr;
  }

  TempFolder folder_;
  // Members are destroyed in reverse order: the host shuts its plug-ins down first, then the
  // probes let go, and the folder goes last.
  std::vector<DynamicLibrary> probes_;  // released after the host
  PluginHost host_;
};

// ---- Loading ----

// The extensions a plug-in offers: ones without a terminator are cut at the buffer's end,
// empty and over-long ones are left out, and a wild count asks for no more than the bound.
namespace extension_table {
// The plug-in table holds plain function pointers, which cannot carry state, so the count to
// report and the number of calls live in globals that the test resets for each case.
int32_t g_count = 0;
int32_t g_asked = 0;
int32_t Count() {
  return g_count;
}
void Extension(int32_t index, char16_t* extension, char16_t*) {
  ++g_asked;
  const std::u16string texts[] = {u"flac", u"", u"toolong", u"ape"};
  const std::u16string& text = texts[index % 4];
  // No terminator is written, so the text ends properly only if the caller clears the buffer
  // before each call.
  std::copy(text.begin(), text.end(), extension);
  // Just index 3 fills the whole buffer; indices 7, 11 and so on give a plain "ape".
  if (index == 3) {
    std::fill(extension, extension + QV_PLUGIN_TEXT_UNITS, u'x');  // no terminator at all
  }
}
}  // namespace extension_table

TEST(PluginExtensionsTest, KeepsWhatFitsAndAsksABoundedNumber) {
  DecoderPluginTable table{};
  table.GetExtensionCount = extension_table::Count;
  table.GetExtension = extension_table::Extension;
  const struct {
    int32_t count;
    size_t kept;
    int32_t asked;
  } cases[] = {
      {3, 1, 3},  // flac
      {0, 0, 0},
      {-5, 0, 0},
      // 256 asked: "flac" at every fourth index and "ape" from index 7 on every fourth.
      {std::numeric_limits<int32_t>::max(), 64 + 63, kMaxPluginExtensions},
  };
  for (const auto& c : cases) {
    extension_table::g_count = c.count;
    extension_table::g_asked = 0;
    EXPECT_EQ(PluginExtensions(table, 5).size(), c.kept) << c.count;
    EXPECT_EQ(extension_table::g_asked, c.asked) << c.count;
  }
  extension_table::g_count = 8;
  // With a limit of 400 the unterminated text at index 3 survives, cut to 259 units. Of the eight
  // texts asked for, the empty ones at 1 and 5 are missing, which leaves six in their original
  // order.
  EXPECT_EQ(PluginExtensions(table, 400),
            (std::vector<std::u16string>{u"flac", u"toolong", std::u16string(259, u'x'), u"flac",
                                         u"toolong", u"ape"}));
}

TEST(PluginHostLoadTest, MissingFolderGivesNoPlugins) {
  PluginHost host;
  // A missing folder is not an error: the list is empty, and lookups and tag reading answer with
  // null, 0 or false.
  host.Load(u"/no/such/quorvane/folder/plugins/");
  EXPECT_EQ(host.Count(), 0);
  EXPECT_EQ(host.Table(0), nullptr);
  EXPECT_EQ(host.Capabilities(0), 0u);
  TrackInfo info{};
  EXPECT_FALSE(host.ReadTags(u"/no/such/file", info));
}

TEST_F(PluginHostTest, RefusedLibrariesAreReleasedAndNotListed) {
  // The name sorts after those of the refused entries, so finding it at index 0 shows that they
  // take up no place in the list.
  Add("fake_full", "m_valid.so");
  const std::vector<std::string> refused = {"bad_interface_1", "bad_version_256",
                                            "bad_null_reserved", "bad_null_table", "bad_no_export"};
  for (const auto& variant : refused) {
    Add(variant, variant + ".so");
  }
  // The name passes as a plug-in's but the content does not load; the directory created next
  // covers a name that is no file at all.
  WriteFileBytes(folder_.Path("junk.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
  fs::create_directory(folder_.Path("folder.so"));

  Load();

  ASSERT_EQ(host_.Count(), 1);
  EXPECT_EQ(host_.Table(0), TableOf("m_valid.so"));
  for (const auto& variant : refused) {
    SCOPED_TRACE(variant);
    // A refused library has to be unloaded at once, while the host itself is still alive.
    EXPECT_FALSE(IsResident(folder_.Path(variant + ".so")));
  }
}

TEST_F(PluginHostTest, LoadsInNameOrderAndIndexesOnlyLoadedPlugins) {
  // The copies are added out of order, so a list in order of creation would fail the checks below.
  Add("fake_full", "c.so");
  Add("fake_decode_only", "A.so");
  Add("fake_full", "b.so");
  Add("fake_full", "d.so.txt");  // not a plug-in name

  Load();

  ASSERT_EQ(host_.Count(), 3);
  EXPECT_EQ(host_.Table(0), TableOf("A.so"));
  EXPECT_EQ(host_.Table(1), TableOf("b.so"));
  EXPECT_EQ(host_.Table(2), TableOf("c.so"));
  EXPECT_EQ(host_.Capabilities(0), QV_PLUGIN_CAN_DECODE);
  EXPECT_EQ(host_.Capabilities(1), kFullCapabilities);
  EXPECT_EQ(host_.Table(-1), nullptr);
  EXPECT_EQ(host_.Table(3), nullptr);
  EXPECT_EQ(host_.Capabilities(-1), 0u);
  EXPECT_EQ(host_.Capabilities(3), 0u);
  // A file whose name does not end in .so is not even loaded for a look.
  EXPECT_FALSE(IsResident(folder_.Path("d.so.txt")));
}

TEST_F(PluginHostTest, InitThenCapabilitiesOnceAndShutdownOnceFirstToLast) {
  Add("fake_full", "a.so");
  Add("fake_decode_only", "b.so");
  // Held by pointer so that the test can destroy the host while its probes still keep the control
  // records readable.
  auto host = std::make_unique<PluginHost>();
  host->Load(Folder());
  ASSERT_EQ(host->Count(), 2);
  FakePluginControl& a = Control("a.so");
  FakePluginControl& b = Control("b.so");
  // Both plug-ins stamp their shutdown from this shared counter, so the stamps 1 and 2 below prove
  // the order and not just the number of calls.
  int32_t clock = 0;
  for (FakePluginControl* control : {&a, &b}) {
    EXPECT_EQ(control->initCalls, 1);
    EXPECT_EQ(control->capabilityCalls, 1);
    EXPECT_EQ(control->capabilityCallsBeforeInit, 0);
    EXPECT_EQ(control->shutdownCalls, 0);
    control->shutdownClock = &clock;
  }

  host.reset();

  EXPECT_EQ(a.shutdownCalls, 1);
  EXPECT_EQ(b.shutdownCalls, 1);
  EXPECT_EQ(a.shutdownStamp, 1);
  EXPECT_EQ(b.shutdownStamp, 2);
  EXPECT_EQ(a.initCalls, 1);
  EXPECT_EQ(a.capabilityCalls, 1);
  // The probes hold references of their own; without releasing them the libraries would still be
  // resident and the checks below would fail. The references a and b must not be used from here
  // on.
  probes_.clear();
  EXPECT_FALSE(IsResident(folder_.Path("a.so")));
  EXPECT_FALSE(IsResident(folder_.Path("b.so")));
}

// ---- Equalizer and tags ----

TEST_F(PluginHostTest, EqualizerReachesOnlyPluginsThatApplyIt) {
  Add("fake_full", "a.so");
  Add("fake_no_equalizer", "b.so");
  Load();
  FakePluginControl& a = Control("a.so");
  FakePluginControl& b = Control("b.so");
  // The twelve values differ from one another, so a swapped or shifted field would show in the
  // byte comparison.
  const EqualizerSettings settings = {1, 20, 0, 5, 10, 15, 31, 40, 50, 55, 60, 63};

  host_.SetEqualizer(settings);
  ASSERT_EQ(a.setEqualizerCalls, 1);
  EXPECT_EQ(std::memcmp(a.equalizer, settings.data(), sizeof a.equalizer), 0);
  EXPECT_EQ(b.setEqualizerCalls, 0);

  // The engine tells its decoders of every change; the plug-in decoder passes it on.
  PluginDecoder decoder(host_);
  decoder.OnEqualizerChanged(EqualizerSettings{});
  EXPECT_EQ(a.setEqualizerCalls, 2);
  // The empty settings are all zero, so the 20 passed before has to be replaced by 0.
  EXPECT_EQ(a.equalizer[1], 0);
  EXPECT_EQ(b.setEqualizerCalls, 0);
}

TEST_F(PluginHostTest, TagsComeFromTheFirstTagReaderThatSucceeds) {
  Add("fake_decode_only", "a.so");
  Add("fake_no_equalizer", "b.so");
  Add("fake_full", "c.so");
  Load();
  FakePluginControl& a = Control("a.so");
  FakePluginControl& b = Control("b.so");
  FakePluginControl& c = Control("c.so");
  b.acceptTags = 0;  // writes into its record, then refuses
  TrackInfo info{};
  // Old content in the caller's record: it must not reach a plug-in, and the successful read below
  // has to replace it.
  info.title[0] = u'o';
  info.year = 5;

  ASSERT_TRUE(host_.ReadTags(kSongPath, info));

  EXPECT_EQ(a.readTagsCalls, 0);
  EXPECT_EQ(b.readTagsCalls, 1);
  EXPECT_EQ(c.readTagsCalls, 1);
  EXPECT_EQ(b.tagsRecordWasClear, 1);
  // The second reader gets a cleared record too, although b wrote into its own before refusing;
  // otherwise remains of b could mix with the tags of c.
  EXPECT_EQ(c.tagsRecordWasClear, 1);
  EXPECT_EQ(Text(c.lastPath), kSongPath);
  EXPECT_EQ(Text(info.title), u"Ramp");
  EXPECT_EQ(Text(info.artist), u"Fake artist");
  EXPECT_EQ(Text(info.album), u"Fake album");
  EXPECT_EQ(Text(info.comment), u"Fake comment");
  EXPECT_EQ(Text(info.genre), u"Fake genre");
  EXPECT_EQ(info.year, 2001);
  EXPECT_EQ(info.track, 3);
}

TEST_F(PluginHostTest, TagTextWithoutTerminatorIsCutToTheLastUnit) {
  Add("fake_full", "a.so");
  Load();
  Control("a.so").fillTitleCompletely = 1;
  TrackInfo info{};
  ASSERT_TRUE(host_.ReadTags(kSongPath, info));
  // The unit before the last is still x, so the cut costs one unit and no more.
  EXPECT_EQ(info.title[QV_TRACK_TEXT_UNITS - 2], u'x');
  EXPECT_EQ(info.title[QV_TRACK_TEXT_UNITS - 1], 0);
}

TEST_F(PluginHostTest, NoTagReaderSucceedingLeavesTheRecordAlone) {
  Add("fake_full", "a.so");
  Load();
  Control("a.so").acceptTags = 0;
  TrackInfo info{};
  info.title[0] = u'o';
  info.track = 9;
  const TrackInfo before = info;
  EXPECT_FALSE(host_.ReadTags(kSongPath, info));
  // The plug-in works on a separate record that is copied over on success, so after a refusal the
  // caller's bytes are the same as before.
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

// ---- The plug-in decoder ----

class PluginDecoderTest : public PluginHostTest {
 protected:
  bool Open() { return decoder_.Open(kSongPath, info_, totalSamples_); }

  // One plug-in copy loaded as "a.so"; its state.
  FakePluginControl& LoadOne(const std::string& variant) {
    // The order matters: the copy must exist before Load, and Control then attaches to the library
    // that the host has loaded.
    Add(variant, "a.so");
    Load();
    return Control("a.so");
  }

  // Holds on to host_ from the base class. Derived members are destroyed first, so the decoder can
  // still close its file through a living host.
  PluginDecoder decoder_{host_};
  StreamInfo info_;
  uint32_t totalSamples_ = 0;
};

TEST_F(PluginDecoderTest, OpenGoesToTheFirstDecodingPluginThatAccepts) {
  Add("fake_tags_only", "0.so");
  Add("fake_full", "a.so");
  Add("fake_no_equalizer", "b.so");
  Add("fake_full", "c.so");
  Load();
  FakePluginControl& tagsOnly = Control("0.so");
  FakePluginControl& a = Control("a.so");
  FakePluginControl& b = Control("b.so");
  FakePluginControl& c = Control("c.so");
  a.acceptOpen = 0;
  b.info = PluginStreamInfo{1, 22050, 8, 176, 1500};
  info_.mpegVersion = 9;  // left over from an earlier file

  ASSERT_TRUE(Open());

  // The number is the place in the host's list, which also counts the tag reader at 0 and the
  // refusing plug-in at 1.
  EXPECT_EQ(decoder_.ServingPlugin(), 2);
  EXPECT_EQ(decoder_.Type(), DecoderType::Plugin);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), 8);
  EXPECT_EQ(info_.channels, 1);
  EXPECT_EQ(info_.sampleRate, 22050);
  EXPECT_EQ(info_.bitrateKbps, 176);
  // Open has to clear fields that a plug-in does not supply, or the 9 of the earlier file would
  // stay.
  EXPECT_EQ(info_.mpegVersion, 0);
  // 22050 Hz for 1500 ms is 22050 * 1500 / 1000 = 33075 frames.
  EXPECT_EQ(totalSamples_, 33075u);
  EXPECT_EQ(tagsOnly.openCalls, 0);
  EXPECT_EQ(a.openCalls, 1);
  // A plug-in that refused the file has nothing open, so it gets no close call.
  EXPECT_EQ(a.closeCalls, 0);
  EXPECT_EQ(b.openCalls, 1);
  EXPECT_EQ(Text(b.lastPath), kSongPath);
  EXPECT_EQ(c.openCalls, 0);
}

TEST_F(PluginDecoderTest, NoPluginAcceptingLeavesNothingOpen) {
  FakePluginControl& a = LoadOne("fake_full");
  a.acceptOpen = 0;
  EXPECT_FALSE(Open());
  EXPECT_EQ(decoder_.ServingPlugin(), -1);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), 0);
  FakeDecodeHost host(64);
  // With no plug-in serving, decoding and seeking fail by themselves, and Close does not reach a
  // plug-in that holds no file.
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Failed);
  EXPECT_FALSE(decoder_.Seek(0).has_value());
  decoder_.Close();
  EXPECT_EQ(a.closeCalls, 0);
}

// The last two fields default to a refused stream, so the refused cases below leave them out.
struct StreamInfoCase {
  std::string name;
  PluginStreamInfo info;
  bool accepted = false;
  uint32_t totalSamples = 0;
};

void PrintTo(const StreamInfoCase& c, std::ostream* out) {
  *out << c.name;
}

class PluginStreamInfoTest : public PluginDecoderTest,
                             public ::testing::WithParamInterface<StreamInfoCase> {};

// A plug-in that opens the file but describes a stream the output cannot play has the file
// closed again, and the next plug-in serves it.
TEST_P(PluginStreamInfoTest, SaneStreamsAreServedAndOthersClosedAgain) {
  const StreamInfoCase& c = GetParam();
  Add("fake_full", "a.so");
  // The second plug-in describes a playable stream, so Open succeeds in both branches and the
  // serving index tells whether the first one was kept.
  Add("fake_decode_only", "b.so");
  Load();
  FakePluginControl& a = Control("a.so");
  a.info = c.info;

  ASSERT_TRUE(Open());

  if (c.accepted) {
    EXPECT_EQ(decoder_.ServingPlugin(), 0);
    EXPECT_EQ(a.closeCalls, 0);
    EXPECT_EQ(totalSamples_, c.totalSamples);
    EXPECT_EQ(decoder_.OutputBitsPerSample(), c.info.bitsPerSample);
  } else {
    EXPECT_EQ(decoder_.ServingPlugin(), 1);
    // The first plug-in did open the file, so unlike one that refuses it must be told to close it,
    // exactly once.
    EXPECT_EQ(a.closeCalls, 1);
    EXPECT_EQ(decoder_.OutputBitsPerSample(), 16);
  }
}

// The cases mark the limits: 1 to 8 channels, a rate from above 0 to 768000 Hz, 8 or 16 bits and a
// duration of at least 0. The total is rate times milliseconds / 1000, so 768000 Hz for 10 ms
// gives 7680. For INT32_MAX ms it would be about 1.6 * 10^12 frames, which is held at the largest
// 32-bit value instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Streams, PluginStreamInfoTest,
    ::testing::Values(StreamInfoCase{"mono_8_bit", {1, 8000, 8, 64, 1000}, true, 8000},
                      StreamInfoCase{"eight_channels_top_rate", {8, 768000, 16, 0, 10}, true, 7680},
                      StreamInfoCase{"zero_duration", {2, 44100, 16, 0, 0}, true, 0},
                      StreamInfoCase{"frames_beyond_32_bits",
                                     {2, 768000, 16, 0, INT32_MAX},
                                     true,
                                     std::numeric_limits<uint32_t>::max()},
                      StreamInfoCase{"no_channels", {0, 44100, 16, 0, 1000}},
                      StreamInfoCase{"nine_channels", {9, 44100, 16, 0, 1000}},
                      StreamInfoCase{"zero_rate", {2, 0, 16, 0, 1000}},
                      StreamInfoCase{"rate_above_top", {2, 768001, 16, 0, 1000}},
                      StreamInfoCase{"24_bit", {2, 44100, 24, 0, 1000}},
                      StreamInfoCase{"no_bits", {2, 44100, 0, 0, 1000}},
                      StreamInfoCase{"negative_duration", {2, 44100, 16, 0, -1}}),
    [](const auto& param) { return param.param.name; });

// preamp says whether the decoder must have the host apply the preamp, which is so when the
// plug-in does not equalize by itself.
struct PreampCase {
  std::string variant;
  bool preamp = false;
};

class PluginPreampTest : public PluginDecoderTest,
                         public ::testing::WithParamInterface<PreampCase> {};

TEST_P(PluginPreampTest, DecodeDeliversTheWholeStreamWithPreampUnlessThePluginEqualizes) {
  FakePluginControl& a = LoadOne(GetParam().variant);
  a.info = PluginStreamInfo{2, 8000, 16, 256, 250};  // 2000 frames, 8000 bytes
  ASSERT_TRUE(Open());
  // Room for 250 frames and two bytes that no frame fits into.
  FakeDecodeHost host(1002);

  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);

  EXPECT_EQ(host.AllSubmitted(), Ramp(0, 4000, 16));
  // 1002 bytes hold 250 whole frames of 4 bytes, so the 8000 bytes arrive in 8 buffers of 1000.
  EXPECT_EQ(host.submitted.size(), 8u);
  // A plug-in that applies the equalizer has dealt with the preamp already; applying it again
  // would count it twice.
  EXPECT_EQ(host.preampBytes, GetParam().preamp ? 8000u : 0u);
  EXPECT_EQ(a.startCalls, 1);
  // The plug-in is told the full room, and rounding down to whole frames is left to it.
  EXPECT_EQ(a.lastCapacity, 1002u);
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, PluginPreampTest,
                         ::testing::Values(PreampCase{"fake_no_equalizer", true},
                                           PreampCase{"fake_full", false}),
                         [](const auto& param) { return param.param.variant; });

struct DecodeCase {
  std::string name;
  std::string variant;
  std::function<void(FakePluginControl&)> setUp;
  DecodeResult result = DecodeResult::Failed;
  std::vector<size_t> submittedSizes;
  int decodeCalls = 0;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.name;
}

class PluginDecodeStepTest : public PluginDecoderTest,
                             public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PluginDecodeStepTest, EndsAsThePluginSays) {
  const DecodeCase& c = GetParam();
  FakePluginControl& a = LoadOne(c.variant);
  // The script runs before Open because Open reads the stream description from the plug-in.
  c.setUp(a);
  ASSERT_TRUE(Open());
  FakeDecodeHost host(400);
  host.maxSubmits = 10;

  EXPECT_EQ(decoder_.DecodeStep(host), c.result);

  std::vector<size_t> sizes;
  for (const auto& buffer : host.submitted) {
    sizes.push_back(buffer.size());
  }
  EXPECT_EQ(sizes, c.submittedSizes);
  EXPECT_EQ(a.decodeCalls, c.decodeCalls);
}

void ShortStream(FakePluginControl& control) {
  // 8000 Hz for 62 ms is 496 frames, at 2 bytes each for mono. Buffers of 400 bytes therefore hold
  // 400, 400 and 192.
  control.info = PluginStreamInfo{1, 8000, 16, 128, 62};  // 496 frames, 992 bytes
}

// Data from a failing decode call is not submitted, but buffers handed over earlier stay: an error
// on the second call leaves one of 400 bytes. An unknown result and a fill beyond the capacity
// count as failures. An empty last buffer is a normal end and is still submitted, with size 0.
INSTANTIATE_TEST_SUITE_P(
    Results, PluginDecodeStepTest,
    ::testing::Values(
        DecodeCase{
            "whole_stream", "fake_full", ShortStream, DecodeResult::Ended, {400, 400, 192}, 3},
        DecodeCase{"start_refused",
                   "fake_full",
                   [](FakePluginControl& control) { control.startResult = 0; },
                   DecodeResult::Failed,
                   {},
                   0},
        DecodeCase{"error_on_second_buffer",
                   "fake_full",
                   [](FakePluginControl& control) {
                     ShortStream(control);
                     control.failDecodeAt = 2;
                   },
                   DecodeResult::Failed,
                   {400},
                   2},
        DecodeCase{"undefined_result",
                   "fake_full",
                   [](FakePluginControl& control) { control.decodeResultOverride = 7; },
                   DecodeResult::Failed,
                   {},
                   1},
        DecodeCase{"empty_last_buffer_at_once",
                   "fake_empty_end",
                   [](FakePluginControl&) {},
                   DecodeResult::Ended,
                   {0},
                   1},
        DecodeCase{"filled_beyond_capacity",
                   "fake_overfill",
                   [](FakePluginControl&) {},
                   DecodeResult::Failed,
                   {},
                   1}),
    [](const auto& param) { return param.param.name; });

TEST_F(PluginDecoderTest, StopEndsTheStepAfterTheCurrentBuffer) {
  LoadOne("fake_full");
  ASSERT_TRUE(Open());
  FakeDecodeHost host(400);
  // The stop request arrives during the first submission, so that buffer of 400 bytes, or 200
  // samples, is kept and no second one follows.
  host.onSubmit = [&host] { host.stop = true; };
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Stopped);
  EXPECT_EQ(host.AllSubmitted(), Ramp(0, 200, 16));
}

TEST_F(PluginDecoderTest, PendingSeekIsTakenBeforeDecoding) {
  FakePluginControl& a = LoadOne("fake_full");
  ShortStream(a);
  ASSERT_TRUE(Open());
  FakeDecodeHost host(4000);
  host.seekPending = true;
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  EXPECT_EQ(host.seeksTaken, 1);
  // The seek is taken once and decoding then goes on in the same step to the end of the stream.
  EXPECT_EQ(host.AllSubmitted(), Ramp(0, 496, 16));
  EXPECT_EQ(host.misplacedLockCalls, 0);
}

TEST_F(PluginDecoderTest, SeekGoesToTheFrameOfTheTimeReached) {
  FakePluginControl& a = LoadOne("fake_full");
  a.seekGranuleMs = 30;
  ASSERT_TRUE(Open());  // stereo 8000 Hz, 250 ms

  const auto frame = decoder_.Seek(100);

  ASSERT_TRUE(frame.has_value());
  // The plug-in seeks in steps of 30 ms and lands at 90 instead of 100. The frame follows from the
  // time reached, 90 * 8 = 720; using the requested time would give 800 and leave the position out
  // of step with the sound.
  EXPECT_EQ(*frame, 720u);  // 90 ms reached
  EXPECT_EQ(a.seekCalls, 1);
  FakeDecodeHost host(4096);
  EXPECT_EQ(decoder_.DecodeStep(host), DecodeResult::Ended);
  // Ramp counts samples, so stereo frames are doubled: the 1280 frames from 720 on are 2560
  // samples.
  EXPECT_EQ(host.AllSubmitted(), Ramp(720 * 2, (2000 - 720) * 2, 16));
}

struct SeekFailureCase {
  std::string name;
  std::string variant;
  int32_t seekResult = 0;
  int32_t seekCalls = 0;
};

class PluginSeekFailureTest : public PluginDecoderTest,
                              public ::testing::WithParamInterface<SeekFailureCase> {};

TEST_P(PluginSeekFailureTest, SeekFails) {
  const SeekFailureCase& c = GetParam();
  FakePluginControl& a = LoadOne(c.variant);
  a.seekResultOverride = c.seekResult;
  ASSERT_TRUE(Open());
  EXPECT_FALSE(decoder_.Seek(100).has_value());
  // A plug-in without the seek capability is not called at all, whereas one that returns a
  // negative time was asked once.
  EXPECT_EQ(a.seekCalls, c.seekCalls);
}

INSTANTIATE_TEST_SUITE_P(Failures, PluginSeekFailureTest,
                         ::testing::Values(SeekFailureCase{"plugin_fails", "fake_full", -1, 1},
                                           SeekFailureCase{"negative_time", "fake_full", -7, 1},
                                           SeekFailureCase{"cannot_seek", "fake_decode_only", 0,
                                                           0}),
                         [](const auto& param) { return param.param.name; });

TEST_F(PluginDecoderTest, RewindGoesThroughThePluginAndAnnouncesNothing) {
  FakePluginControl& a = LoadOne("fake_full");
  ShortStream(a);
  ASSERT_TRUE(Open());
  FakeDecodeHost first(4000);
  ASSERT_EQ(decoder_.DecodeStep(first), DecodeResult::Ended);

  // False does not mean failure here: the plug-in has been rewound, as the counter and the second
  // pass show.
  EXPECT_FALSE(decoder_.Rewind());

  EXPECT_EQ(a.rewindCalls, 1);
  EXPECT_EQ(a.seekCalls, 0);
  FakeDecodeHost second(4000);
  EXPECT_EQ(decoder_.DecodeStep(second), DecodeResult::Ended);
  EXPECT_EQ(second.AllSubmitted(), first.AllSubmitted());
  // Each decoding pass starts the plug-in anew, so the second pass adds a second start call.
  EXPECT_EQ(a.startCalls, 2);
}

TEST_F(PluginDecoderTest, CloseClosesThePluginsFileOnce) {
  FakePluginControl& a = LoadOne("fake_full");
  ASSERT_TRUE(Open());

  decoder_.Close();
  // The second call finds nothing open and must not reach the plug-in again.
  decoder_.Close();

  EXPECT_EQ(a.closeCalls, 1);
  EXPECT_EQ(decoder_.ServingPlugin(), -1);
  EXPECT_EQ(decoder_.OutputBitsPerSample(), 0);
  EXPECT_FALSE(decoder_.Seek(0).has_value());
  // The same false as after a successful rewind, but this time the plug-in is not called.
  EXPECT_FALSE(decoder_.Rewind());
  EXPECT_EQ(a.rewindCalls, 0);
}

TEST_F(PluginDecoderTest, DestroyingTheDecoderClosesTheFile) {
  FakePluginControl& a = LoadOne("fake_full");
  {
    // A decoder of its own in an inner scope, so its destructor runs before the check; the
    // fixture's decoder_ has opened nothing and adds no close call.
    PluginDecoder decoder(host_);
    ASSERT_TRUE(decoder.Open(kSongPath, info_, totalSamples_));
  }
  EXPECT_EQ(a.closeCalls, 1);
}

}  // namespace
}  // namespace qv
