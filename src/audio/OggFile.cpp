#include "audio/OggFile.h"

#include <algorithm>
#include <climits>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr int kCurrentLink = -1;
constexpr int kAllLinks = -1;

struct FileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle OpenForReading(const std::u16string& path) {
  if (path.empty()) {
    return nullptr;
  }
  return FileHandle(std::fopen(ToUtf8(path).c_str(), "rb"));
}

}  // namespace

OggFile::~OggFile() {
  if (attached_) {
    ov_clear(&vorbis_);  // closes the stream
  }
}

bool OggFile::Attach(std::FILE* stream, bool testOnly) {
  if (attached_ || stream == nullptr) {
    return false;
  }
  const int result =
      testOnly ? ov_test(stream, &vorbis_, nullptr, 0) : ov_open(stream, &vorbis_, nullptr, 0);
  attached_ = result >= 0;
  if (attached_ && !testOnly) {
    if (const vorbis_info* info = ov_info(&vorbis_, kCurrentLink)) {
      openChannels_ = info->channels;
      openRate_ = info->rate;
    }
  }
  return attached_;
}

bool OggFile::LinkMatchesOpenFormat(int link) {
  const vorbis_info* info = ov_info(&vorbis_, link);
  return info != nullptr && info->channels == openChannels_ && info->rate == openRate_;
}

bool OggTest(const std::u16string& path) {
  FileHandle stream = OpenForReading(path);
  OggFile probe;
  if (!probe.Attach(stream.get(), true)) {
    return false;
  }
  stream.release();  // now Tremor's; probe's destructor closes it
  return true;
}

std::unique_ptr<OggFile> OggOpen(const std::u16string& path) {
  FileHandle stream = OpenForReading(path);
  auto file = std::make_unique<OggFile>();
  if (!file->Attach(stream.get(), false)) {
    return nullptr;
  }
  stream.release();
  return file;
}

int OggRead(OggFile* file, uint8_t* destination, uint32_t capacity, uint32_t& bytesRead,
            uint32_t minimumCapacity) {
  bytesRead = 0;
  if (file == nullptr) {
    return kOggReadError;
  }
  if (capacity < minimumCapacity || capacity == 0) {
    return kOggReadTooSmall;
  }
  const int length = static_cast<int>(std::min<uint32_t>(capacity, INT_MAX));
  int bitstream = 0;
  const long result =
      ov_read(file->Vorbis(), reinterpret_cast<char*>(destination), length, &bitstream);
  if (result < 0) {
    return kOggReadError;
  }
  // A chained file whose next link changes the channels or the rate would play at the wrong
  // speed or with its channels mixed up on the open output: the song ends there instead.
  if (result == 0 || !file->LinkMatchesOpenFormat(bitstream)) {
    return kOggReadEnd;
  }
  bytesRead = static_cast<uint32_t>(result);
  return kOggReadOk;
}

bool OggSeek(OggFile* file, int64_t frame) {
  return file != nullptr && ov_pcm_seek(file->Vorbis(), frame) == 0;
}

int64_t OggTell(OggFile* file) {
  return file == nullptr ? 0 : std::max<int64_t>(ov_pcm_tell(file->Vorbis()), 0);
}

int64_t OggTotal(OggFile* file) {
  // A negative total is Tremor's error code (an unseekable stream), not a length.
  return file == nullptr ? 0 : std::max<int64_t>(ov_pcm_total(file->Vorbis(), kAllLinks), 0);
}

bool OggInfo(OggFile* file, OggStreamInfo& info) {
  const vorbis_info* vorbis = file == nullptr ? nullptr : ov_info(file->Vorbis(), kCurrentLink);
  if (vorbis == nullptr) {
    return false;
  }
  info.channels = vorbis->channels;
  info.sampleRate = static_cast<int32_t>(vorbis->rate);
  info.nominalBitrate =
      static_cast<int32_t>(std::clamp<long>(vorbis->bitrate_nominal, INT32_MIN, INT32_MAX));
  return true;
}

std::vector<std::string_view> OggComments(OggFile* file) {
  std::vector<std::string_view> comments;
  const vorbis_comment* vc = file == nullptr ? nullptr : ov_comment(file->Vorbis(), kCurrentLink);
  if (vc == nullptr || vc->user_comments == nullptr || vc->comment_lengths == nullptr) {
    return comments;
  }
  for (int i = 0; i < vc->comments; ++i) {
    if (vc->user_comments[i] != nullptr && vc->comment_lengths[i] >= 0) {
      comments.emplace_back(vc->user_comments[i], static_cast<size_t>(vc->comment_lengths[i]));
    }
  }
  return comments;
}

}  // namespace qv
