#include "platform/sound/sdl/sampled_voice.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sound/sdl/sdl_sound.h"
#include "platform/sound/sdl/silent_voice.h"
#include "platform/sound/sdl/sndfile_library.h"
#include "platform/sound/sdl/sound_lengths.h"

namespace pellux {

namespace platform_sound {

namespace {

// Reached only once the library has opened a file, which only it can do.
const SndfileCalls& Sndfile() { return *SndfileLibrary(); }

constexpr int kMaxRate = 768000;
constexpr size_t kChunk = 4096;

// Interleaved frames of any channel count to stereo: mono goes to both sides,
// channels past the second are dropped.
void ToStereo(const float* in, int channels, size_t frames, float* out) {
  for (size_t i = 0; i < frames; ++i) {
    const float* f = in + i * static_cast<size_t>(channels);
    out[i * 2] = f[0];
    out[i * 2 + 1] = channels > 1 ? f[1] : f[0];
  }
}

// Reads the WAV bytes through the library without ever leaving them.
struct MemoryFile {
  const uint8_t* data;
  sf_count_t size;
  sf_count_t position = 0;
};

sf_count_t MemLength(void* user) { return static_cast<MemoryFile*>(user)->size; }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0;
  // With 100 bytes, SEEK_END plus 10 stops at 100; a target before the start fails and leaves the
  // position unchanged.
  sf_count_t target = base + offset;
  if (target < 0) return -1;
  m->position = std::min(target, m->size);
  return m->position;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<MemoryFile*>(user);
  if (count <= 0) return 0;
  // Near the end the count shrinks: at 90 of 100 bytes, a request for 32 returns 10 and the next
  // one 0.
  sf_count_t n = std::min(count, m->size - m->position);
  if (n <= 0) return 0;
  std::memcpy(out, m->data + m->position, static_cast<size_t>(n));
  m->position += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// An MPEG audio file starts with an ID3v2 tag or a frame header. Checking this
// first keeps the decoder from reporting on stderr about arbitrary bytes.
bool StartsLikeMpegAudio(const std::string& path) {
  unsigned char h[4] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  size_t got = std::fread(h, 1, 4, f);
  std::fclose(f);
  if (got < 4) return false;
  if (h[0] == 'I' && h[1] == 'D' && h[2] == '3') return true;
  // Eleven set bits mark a frame header, and the tests below refuse reserved or invalid field
  // values. FF FB 90 passes: version bits 3, layer bits 1, bitrate index 9, rate index 0.
  bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
  bool version = ((h[1] >> 3) & 3) != 1;
  bool layer = ((h[1] >> 1) & 3) != 0;
  bool bitrate = (h[2] >> 4) != 15;
  bool rate = ((h[2] >> 2) & 3) != 3;
  return sync && version && layer && bitrate && rate;
}

}  // namespace

std::shared_ptr<const TWaveClip> DecodeWave(const uint8_t* data, size_t size) {
  if (!data || size == 0) throw SoundError(srBadWave);
  if (!SndfileLibrary()) {
    std::optional<WaveLength> length = ReadWaveLength(data, size);
    if (!length || length->frames == 0) throw SoundError(srBadWave);
    return std::make_shared<const TWaveClip>(static_cast<size_t>(length->frames), length->rate, srNoWaveDecoder);
  }
  MemoryFile file{data, static_cast<sf_count_t>(size)};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  SNDFILE* sf = Sndfile().sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) throw SoundError(srBadWave);
  std::vector<float> frames;
  if (info.channels > 0 && info.samplerate > 0 && info.samplerate <= kMaxRate) {
    std::vector<float> chunk(kChunk * static_cast<size_t>(info.channels));
    for (;;) {
      sf_count_t got = Sndfile().sf_readf_float(sf, chunk.data(), static_cast<sf_count_t>(kChunk));
      if (got <= 0) break;
      size_t old = frames.size();
      frames.resize(old + static_cast<size_t>(got) * 2);
      ToStereo(chunk.data(), info.channels, static_cast<size_t>(got), frames.data() + old);
    }
  }
  Sndfile().sf_close(sf);
  if (frames.empty()) throw SoundError(srBadWave);
  return std::make_shared<const TWaveClip>(std::move(frames), info.samplerate);
}

TWaveVoice::TWaveVoice(std::shared_ptr<const TWaveClip> clip)
    : clip_(std::move(clip)), converter_(clip_->rate(), kOutputRate) {}

size_t TWaveVoice::ReadStereo(float* out, size_t frames) {
  size_t n = std::min(frames, clip_->FrameCount() - position_);
  if (clip_->frames().empty()) std::fill(out, out + n * 2, 0.0f);
  else std::copy_n(clip_->frames().data() + position_ * 2, n * 2, out);
  position_ += n;
  return n;
}

size_t TWaveVoice::Render(float* out, size_t frames) {
  if (released_) return 0;
  return converter_.Render(*this, out, frames);
}

uint32_t CheckSoundFile(const std::string& path) {
  struct stat st {};
  // Only a missing path counts as not found; other failures, such as a directory that may not be
  // searched, count as unreadable.
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? srFileNotFound : srFileUnreadable;
  if (!S_ISREG(st.st_mode) || access(path.c_str(), R_OK) != 0) return srFileUnreadable;
  if (st.st_size == 0) return srEmptyFile;
  return srOk;
}

std::shared_ptr<TVoice> SilentMp3Voice(const std::string& path) {
  if (uint32_t check = CheckSoundFile(path); check != srOk) throw SoundError(check);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw SoundError(srFileUnreadable);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw SoundError(srFileUnreadable);
  std::optional<uint64_t> frames = ReadMpegAudioLength(bytes);
  if (!frames) throw SoundError(srNotMp3);
  return std::make_shared<TSilentVoice>(*frames, srNoMp3Decoder);
}

struct TMp3Voice::Decoder {
  SNDFILE* file = nullptr;
  int channels = 0;
  std::vector<float> chunk;
  std::vector<float> pending;  // stereo frames read ahead while checking the file
  size_t pendingAt = 0;
  ~Decoder() {
    if (file) Sndfile().sf_close(file);
  }
};

TMp3Voice::TMp3Voice(const std::string& path) {
  if (uint32_t check = CheckSoundFile(path); check != srOk) throw SoundError(check);
  if (!StartsLikeMpegAudio(path)) throw SoundError(srNotMp3);
  auto decoder = std::make_unique<Decoder>();
  SF_INFO info{};
  decoder->file = Sndfile().sf_open(path.c_str(), SFM_READ, &info);
  if (!decoder->file) throw SoundError(srNotMp3);
  if (info.channels <= 0 || info.samplerate <= 0 || info.samplerate > kMaxRate) throw SoundError(srNotMp3);
  decoder->channels = info.channels;
  decoder->chunk.resize(kChunk * static_cast<size_t>(info.channels));
  // The frame count in the header is an estimate: decode some to know the
  // file holds sound at all, and keep those frames for playing.
  sf_count_t got = Sndfile().sf_readf_float(decoder->file, decoder->chunk.data(), static_cast<sf_count_t>(kChunk));
  if (got <= 0) throw SoundError(srNotMp3);
  decoder->pending.resize(static_cast<size_t>(got) * 2);
  ToStereo(decoder->chunk.data(), info.channels, static_cast<size_t>(got), decoder->pending.data());
  decoder_ = std::move(decoder);
  converter_ = std::make_unique<TRateConverter>(info.samplerate, kOutputRate);
}

TMp3Voice::~TMp3Voice() = default;

void TMp3Voice::Release() { decoder_.reset(); }

size_t TMp3Voice::ReadStereo(float* out, size_t frames) {
  Decoder& d = *decoder_;
  if (d.pendingAt < d.pending.size()) {
    size_t n = std::min(frames, (d.pending.size() - d.pendingAt) / 2);
    std::copy_n(d.pending.data() + d.pendingAt, n * 2, out);
    d.pendingAt += n * 2;
    return n;
  }
  // Read until the decoder gives nothing more; its frame count is only an estimate.
  size_t want = std::min(frames, kChunk);
  sf_count_t got = Sndfile().sf_readf_float(d.file, d.chunk.data(), static_cast<sf_count_t>(want));
  if (got <= 0) return 0;
  ToStereo(d.chunk.data(), d.channels, static_cast<size_t>(got), out);
  return static_cast<size_t>(got);
}

size_t TMp3Voice::Render(float* out, size_t frames) {
  if (!decoder_) return 0;
  return converter_->Render(*this, out, frames);
}

}  // namespace platform_sound

}  // namespace pellux
