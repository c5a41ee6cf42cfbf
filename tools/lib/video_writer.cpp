#include "tools/lib/video_writer.h"

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tools/lib/ffmpeg_library.h"
#include "tools/lib/ffmpeg_memory_output.h"
#include "tools/lib/yuv_conversion.h"

namespace pellux {

namespace {

using ffmpeg::Calls;

constexpr int kSoundRate = 48000;
constexpr AVRational kMillisecond{1, 1000};

struct Codecs {
  const char* format;
  const char* video;
  const char* sound;
  int64_t soundBitRate;
};

Codecs CodecsOf(TVideoContainer container) {
  if (container == TVideoContainer::vcWebm) return {"webm", "libvpx-vp9", "libopus", 128000};
  return {"mp4", "libx264", "aac", 192000};
}

[[noreturn]] void Fail(const std::string& what, int code) {
  throw std::runtime_error(what + ": " + ffmpeg::ErrorText(code));
}

const Calls& Av() {
  std::string missing;
  const Calls* av = ffmpeg::Library(&missing);
  if (!av)
    throw std::runtime_error("video export needs FFmpeg's libraries (libavformat, libavcodec, "
                             "libavutil), not found: " + missing);
  return *av;
}

}  // namespace

bool VideoExportAvailable(TVideoContainer container, std::string& why) {
  std::string missing;
  const Calls* av = ffmpeg::Library(&missing);
  if (!av) {
    why = "FFmpeg's libraries are not installed (missing: " + missing + ")";
    return false;
  }
  const Codecs codecs = CodecsOf(container);
  for (const char* name : {codecs.video, codecs.sound})
    if (!av->avcodec_find_encoder_by_name(name)) {
      why = std::string("FFmpeg's libraries have no ") + name + " encoder";
      return false;
    }
  return true;
}

namespace {

// Held packets, freed with their holder.
struct PacketList {
  const Calls& av;
  std::vector<AVPacket*> packets;
  explicit PacketList(const Calls& calls) : av(calls) {}
  PacketList(const PacketList&) = delete;
  PacketList& operator=(const PacketList&) = delete;
  ~PacketList() {
    for (AVPacket* p : packets) av.av_packet_free(&p);
  }
  // What `codec` has ready, moved in.
  void Receive(AVCodecContext* codec, AVPacket* scratch) {
    for (;;) {
      int e = av.avcodec_receive_packet(codec, scratch);
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
      if (e < 0) Fail("cannot encode", e);
      AVPacket* held = av.av_packet_alloc();
      if (!held) throw std::bad_alloc();
      av.av_packet_move_ref(held, scratch);
      packets.push_back(held);
    }
  }
};

// Whether time a (in units of ta) is at or before time b (in units of tb).
bool Before(int64_t a, AVRational ta, int64_t b, AVRational tb) {
  return static_cast<long double>(a) * ta.num * tb.den <= static_cast<long double>(b) * tb.num * ta.den;
}

// VP9 keyframes are at most this many frames apart (libvpx's default,
// which FFmpeg's command keeps). Each such group of pictures is encoded by
// an encoder of its own, side by side, and starts with its keyframe: the
// stream has its keyframes where one encoder would put them at the latest.
constexpr int kVp9GroupFrames = 128;
// Groups encoded at once, and the memory their waiting frames may take.
constexpr size_t kGroupsAtOnce = 3;
constexpr size_t kWaitingFramesBytes = size_t(256) << 20;

}  // namespace

// The encoders' settings and the file. The video is encoded by one or more
// encoders of the same settings (each a run of frames: the groups of
// pictures), the sound by another, each on a thread of its own; their
// packets are held and written into the file, in time order, at the end.
struct TVideoWriter::Encoder {
  const Calls& av = Av();
  TVideoSettings settings;
  int width = 0, height = 0;      // the picture
  int codedWidth = 0, codedHeight = 0;  // padded to even sizes
  uint32_t background = 0;

  ffmpeg::TMemoryOutput memory;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* sound = nullptr;

  // The sound thread's.
  AVPacket* soundPacket = nullptr;
  PacketList soundPackets{av};
  std::vector<float> pendingSound;         // interleaved, not yet a whole block
  int64_t soundPts = 0;
  bool soundPlanar = false;

  ~Encoder() {
    if (soundPacket) av.av_packet_free(&soundPacket);
    if (sound) av.avcodec_free_context(&sound);
    if (format) av.avformat_free_context(format);
    if (io) {
      av.av_free(io->buffer);
      av.avio_context_free(&io);
    }
  }

  AVPixelFormat PixelFormat() const { return settings.lossless ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P; }
  // Frames per video encoder; 0: one encoder for all.
  int GroupFrames() const { return settings.container == TVideoContainer::vcWebm ? kVp9GroupFrames : 0; }

  void OpenFile() {
    const Codecs codecs = CodecsOf(settings.container);
    if (settings.lossless && settings.container != TVideoContainer::vcWebm)
      throw std::runtime_error("--lossless needs a WebM output: H.264 in MP4 is not played lossless everywhere");
    if (int e = av.avformat_alloc_output_context2(&format, nullptr, codecs.format, nullptr); e < 0)
      Fail("cannot make the video container", e);
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBuffer));
    if (!buffer) throw std::bad_alloc();
    io = av.avio_alloc_context(buffer, kIoBuffer, 1, &memory, nullptr, &ffmpeg::TMemoryOutput::Write,
                               &ffmpeg::TMemoryOutput::Seek);
    if (!io) {
      av.av_free(buffer);
      throw std::bad_alloc();
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
  }

  // A video encoder of the settings; the caller owns it.
  AVCodecContext* OpenVideo() const {
    const char* name = CodecsOf(settings.container).video;
    const AVCodec* codec = av.avcodec_find_encoder_by_name(name);
    if (!codec) throw std::runtime_error(std::string("FFmpeg's libraries have no ") + name + " encoder");
    AVCodecContext* video = av.avcodec_alloc_context3(codec);
    if (!video) throw std::bad_alloc();
    struct ContextGuard {
      const Calls& av;
      AVCodecContext* video;
      ~ContextGuard() {
        if (video) av.avcodec_free_context(&video);
      }
    } owned{av, video};
    video->width = codedWidth;
    video->height = codedHeight;
    video->time_base = kMillisecond;
    video->pix_fmt = PixelFormat();
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    // 0, as FFmpeg's command leaves it: the encoder picks its threads from
    // the CPUs this process may use.
    video->thread_count = settings.threads;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    struct DictionaryGuard {
      const Calls& av;
      AVDictionary*& options;
      ~DictionaryGuard() { av.av_dict_free(&options); }
    } guard{av, options};
    if (settings.container == TVideoContainer::vcMp4) {
      av.av_dict_set(&options, "preset", settings.preset.empty() ? "medium" : settings.preset.c_str(), 0);
      av.av_dict_set(&options, "crf", std::to_string(settings.quality >= 0 ? settings.quality : 16).c_str(), 0);
    } else {
      video->bit_rate = 0;
      video->gop_size = kVp9GroupFrames;
      av.av_dict_set(&options, "deadline", "good", 0);
      av.av_dict_set(&options, "cpu-used", settings.preset.empty() ? "4" : settings.preset.c_str(), 0);
      av.av_dict_set(&options, "row-mt", "1", 0);
      if (settings.lossless)
        av.av_dict_set(&options, "lossless", "1", 0);
      else
        av.av_dict_set(&options, "crf", std::to_string(settings.quality >= 0 ? settings.quality : 20).c_str(), 0);
    }
    if (int e = av.avcodec_open2(video, codec, &options); e < 0) Fail(std::string("cannot open the ") + name + " encoder", e);
    owned.video = nullptr;
    return video;
  }

  void OpenSound() {
    const Codecs codecs = CodecsOf(settings.container);
    const char* name = codecs.sound;
    const AVCodec* codec = av.avcodec_find_encoder_by_name(name);
    if (!codec) throw std::runtime_error(std::string("FFmpeg's libraries have no ") + name + " encoder");
    sound = av.avcodec_alloc_context3(codec);
    if (!sound) throw std::bad_alloc();
    soundPlanar = false;
    AVSampleFormat chosen = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_FLT || (*f == AV_SAMPLE_FMT_FLTP && chosen == AV_SAMPLE_FMT_NONE)) chosen = *f;
    if (chosen == AV_SAMPLE_FMT_NONE) throw std::runtime_error(std::string(name) + " takes no float samples");
    soundPlanar = chosen == AV_SAMPLE_FMT_FLTP;
    sound->sample_fmt = chosen;
    sound->sample_rate = kSoundRate;
    av.av_channel_layout_default(&sound->ch_layout, 2);
    sound->bit_rate = codecs.soundBitRate;
    sound->time_base = AVRational{1, kSoundRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int e = av.avcodec_open2(sound, codec, nullptr); e < 0) Fail(std::string("cannot open the ") + name + " encoder", e);
    soundPacket = av.av_packet_alloc();
    if (!soundPacket) throw std::bad_alloc();
  }

  // A frame of the converted pictures' kind, for the pool.
  AVFrame* NewPicture() const {
    AVFrame* picture = av.av_frame_alloc();
    if (!picture) throw std::bad_alloc();
    picture->format = PixelFormat();
    picture->width = codedWidth;
    picture->height = codedHeight;
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    if (int e = av.av_frame_get_buffer(picture, 0); e < 0) {
      av.av_frame_free(&picture);
      Fail("cannot hold a video frame", e);
    }
    return picture;
  }

  // The painted frame, converted into `picture` (the converting thread's).
  void Convert(const uint32_t* pixels, AVFrame* picture) const {
    if (int e = av.av_frame_make_writable(picture); e < 0) Fail("cannot hold a video frame", e);
    TYuvPlanes planes;
    planes.width = codedWidth;
    planes.height = codedHeight;
    planes.fullChroma = settings.lossless;
    for (int i = 0; i < 3; ++i) {
      planes.planes[i] = picture->data[i];
      planes.strides[i] = picture->linesize[i];
    }
    ConvertToBt709(pixels, width, height, background, planes);
  }

  void SendSoundBlock(const float* samples, int frames) {
    // A fresh frame each time: the encoder may keep a reference to the last.
    struct FrameGuard {
      const Calls& av;
      AVFrame* frame;
      ~FrameGuard() { av.av_frame_free(&frame); }
    } guard{av, av.av_frame_alloc()};
    AVFrame* block = guard.frame;
    if (!block) throw std::bad_alloc();
    block->nb_samples = frames;
    block->format = sound->sample_fmt;
    block->sample_rate = kSoundRate;
    block->ch_layout = sound->ch_layout;  // a native stereo layout: nothing to own
    if (int e = av.av_frame_get_buffer(block, 0); e < 0) Fail("cannot hold sound", e);
    if (soundPlanar) {
      auto* left = reinterpret_cast<float*>(block->data[0]);
      auto* right = reinterpret_cast<float*>(block->data[1]);
      for (int i = 0; i < frames; ++i) {
        left[i] = samples[2 * i];
        right[i] = samples[2 * i + 1];
      }
    } else {
      std::memcpy(block->data[0], samples, size_t(frames) * 2 * sizeof(float));
    }
    block->pts = soundPts;
    soundPts += frames;
    if (int e = av.avcodec_send_frame(sound, block); e < 0) Fail("cannot encode", e);
    soundPackets.Receive(sound, soundPacket);
  }

  void AddSound(const float* samples, size_t frames) {
    pendingSound.insert(pendingSound.end(), samples, samples + frames * 2);
    const size_t size = size_t(sound->frame_size > 0 ? sound->frame_size : 1024);
    size_t used = 0;
    while (pendingSound.size() - used >= size * 2) {
      SendSoundBlock(pendingSound.data() + used, int(size));
      used += size * 2;
    }
    pendingSound.erase(pendingSound.begin(), pendingSound.begin() + std::ptrdiff_t(used));
  }

  void FinishSound(int64_t endMs) {
    // The sound runs exactly to the end: cut or filled with silence.
    const size_t total = size_t(endMs) * kSoundRate / 1000;
    const size_t have = size_t(soundPts) + pendingSound.size() / 2;
    if (have > total) pendingSound.resize(pendingSound.size() - std::min(pendingSound.size(), (have - total) * 2));
    else pendingSound.resize(pendingSound.size() + (total - have) * 2, 0.0f);
    const size_t size = size_t(sound->frame_size > 0 ? sound->frame_size : 1024);
    AddSound(nullptr, 0);
    if (!pendingSound.empty()) {
      // The last block: shorter where the encoder allows, else silence after.
      const bool small = sound->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
      if (!small) pendingSound.resize(size * 2, 0.0f);
      SendSoundBlock(pendingSound.data(), int(pendingSound.size() / 2));
      pendingSound.clear();
    }
    if (int e = av.avcodec_send_frame(sound, nullptr); e < 0) Fail("cannot encode", e);
    soundPackets.Receive(sound, soundPacket);
  }

  // The file: the video encoders' packets one group after another, each
  // frame lasting until the next one's time (the last until `endMs`),
  // interleaved with the sound's.
  std::vector<uint8_t> WriteFile(AVCodecContext* first, const std::vector<std::vector<uint8_t>>& headers,
                                 const std::vector<PacketList*>& groups, const std::vector<int64_t>& showTimes,
                                 int64_t endMs) {
    const std::vector<uint8_t> firstHeader(first->extradata, first->extradata + std::max(0, first->extradata_size));
    for (const std::vector<uint8_t>& header : headers)
      if (header != firstHeader) throw std::runtime_error("the video encoders disagree on the stream's headers");
    AVStream* videoStream = av.avformat_new_stream(format, nullptr);
    AVStream* soundStream = av.avformat_new_stream(format, nullptr);
    if (!videoStream || !soundStream) throw std::bad_alloc();
    videoStream->time_base = kMillisecond;
    soundStream->time_base = sound->time_base;
    if (int e = av.avcodec_parameters_from_context(videoStream->codecpar, first); e < 0)
      Fail("cannot describe the video stream", e);
    if (int e = av.avcodec_parameters_from_context(soundStream->codecpar, sound); e < 0)
      Fail("cannot describe the sound stream", e);
    // The sound encoder's priming comes before time 0 (MP4 edit list, WebM
    // codec delay): the frames keep their times instead of moving up by it.
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (int e = av.avformat_write_header(format, nullptr); e < 0) Fail("cannot start the video file", e);

    std::vector<AVPacket*> video;
    for (PacketList* group : groups) {
      // Reordered frames come out by decode order; times are kept by pts.
      std::vector<AVPacket*> ordered = group->packets;
      std::stable_sort(ordered.begin(), ordered.end(), [](AVPacket* a, AVPacket* b) { return a->dts < b->dts; });
      video.insert(video.end(), ordered.begin(), ordered.end());
    }
    for (AVPacket* p : video) {
      auto at = std::lower_bound(showTimes.begin(), showTimes.end(), p->pts);
      if (at == showTimes.end() || *at != p->pts) throw std::runtime_error("the video encoder gave a frame time it was not given");
      const int64_t next = at + 1 != showTimes.end() ? *(at + 1) : std::max(endMs, *at + 1);
      p->duration = next - *at;
    }
    auto write = [&](AVPacket* p, AVRational from, AVStream* to) {
      av.av_packet_rescale_ts(p, from, to->time_base);
      p->stream_index = to->index;
      if (int e = av.av_interleaved_write_frame(format, p); e < 0) Fail("cannot write the video file", e);
    };
    const std::vector<AVPacket*>& sounds = soundPackets.packets;
    size_t v = 0, s = 0;
    while (v < video.size() || s < sounds.size()) {
      const bool videoFirst =
          s == sounds.size() ||
          (v < video.size() && Before(video[v]->dts, kMillisecond, sounds[s]->dts, sound->time_base));
      if (videoFirst) write(video[v++], kMillisecond, videoStream);
      else write(sounds[s++], sound->time_base, soundStream);
    }
    if (int e = av.av_write_trailer(format); e < 0) Fail("cannot finish the video file", e);
    return std::move(memory.bytes);
  }
};

// Threads beside the painter's: one converts the painted frames (each
// copied into one of a few buffers, so that painting goes on meanwhile),
// one per video encoder (a group of pictures each, or one for all), one
// encodes the sound. Each takes its jobs in the order given.
class TVideoWriter::Pipeline {
public:
  explicit Pipeline(Encoder& encoder)
      : encoder_(encoder),
        frameLimit_(FrameLimit(encoder)),
        converting_([this] { Run(convertJobs_); }),
        soundEncoding_([this] { Run(soundJobs_); }) {
    Push(soundJobs_, [this] { encoder_.OpenSound(); });
  }

  ~Pipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    converting_.join();
    soundEncoding_.join();
    for (auto& group : groups_)
      if (group->thread.joinable()) group->thread.join();
    for (AVFrame* frame : frames_) encoder_.av.av_frame_free(&frame);
  }

  void Frame(const uint32_t* pixels, int64_t showMs) {
    if (!showTimes_.empty() && showMs <= showTimes_.back()) return;  // a frame replaced at once is never seen
    std::vector<uint32_t>* copy = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return failure_ || !freeCopies_.empty() || copies_.size() < kCopies; });
      if (failure_) std::rethrow_exception(failure_);
      if (freeCopies_.empty()) {
        copies_.push_back(std::make_unique<std::vector<uint32_t>>(size_t(encoder_.width) * encoder_.height));
        copy = copies_.back().get();
      } else {
        copy = freeCopies_.back();
        freeCopies_.pop_back();
      }
    }
    std::memcpy(copy->data(), pixels, copy->size() * sizeof(uint32_t));
    showTimes_.push_back(showMs);
    Push(convertJobs_, [this, copy, showMs] { Convert(copy, showMs); });
  }

  void Sound(const float* samples, size_t frames) {
    auto copy = std::make_shared<std::vector<float>>(samples, samples + frames * 2);
    Push(soundJobs_, [this, copy] { encoder_.AddSound(copy->data(), copy->size() / 2); });
  }

  std::vector<uint8_t> Finish(int64_t endMs) {
    Push(soundJobs_, [this, endMs] { encoder_.FinishSound(endMs); });
    // Behind the last frame's conversion.
    Push(convertJobs_, [this] { CloseGroup(); });
    std::vector<std::vector<uint8_t>> headers;
    std::vector<PacketList*> packets;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return failure_ || (convertJobs_.Idle() && soundJobs_.Idle() && openGroups_ == 0); });
      if (failure_) std::rethrow_exception(failure_);
      for (auto& group : groups_) {
        headers.push_back(group->header);
        packets.push_back(&group->packets);
      }
    }
    for (auto& group : groups_) group->thread.join();
    if (groups_.empty()) throw std::runtime_error("no frame was given to encode");
    return encoder_.WriteFile(groups_.front()->video, headers, packets, showTimes_, endMs);
  }

private:
  static constexpr size_t kCopies = 3;

  struct Jobs {
    std::deque<std::function<void()>> waiting;
    bool busy = false;
    bool closing = false;  // no more jobs: the thread ends once they are done
    bool Idle() const { return waiting.empty() && !busy; }
  };

  // A video encoder for a run of frames, and its thread.
  struct Group {
    const Calls& av;
    AVCodecContext* video = nullptr;
    AVPacket* scratch = nullptr;
    PacketList packets;
    std::vector<uint8_t> header;  // the encoder's stream header, once done
    Jobs jobs;
    std::thread thread;
    explicit Group(const Calls& calls) : av(calls), packets(calls) {}
    ~Group() {
      if (scratch) av.av_packet_free(&scratch);
      if (video) av.avcodec_free_context(&video);
    }
  };

  // Converted frames waiting for their encoders: a few where one encoder
  // takes them all, else up to enough for the groups encoded at once.
  static size_t FrameLimit(const Encoder& encoder) {
    if (encoder.GroupFrames() == 0) return kCopies;
    const size_t frameBytes = size_t(encoder.codedWidth) * encoder.codedHeight * (encoder.settings.lossless ? 3 : 2);
    const size_t wanted = size_t(encoder.GroupFrames()) * kGroupsAtOnce;
    return std::max(kCopies, std::min(wanted, kWaitingFramesBytes / frameBytes));
  }

  void Push(Jobs& jobs, std::function<void()> job, bool last = false) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (failure_) std::rethrow_exception(failure_);
      jobs.waiting.push_back(std::move(job));
      jobs.closing = jobs.closing || last;
    }
    changed_.notify_all();
  }

  // A thread's loop. After a failure jobs are skipped; on stopping, left.
  void Run(Jobs& jobs) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [&] { return stopping_ || !jobs.waiting.empty() || jobs.closing; });
      if (stopping_ || jobs.waiting.empty()) return;
      std::function<void()> job = std::move(jobs.waiting.front());
      jobs.waiting.pop_front();
      jobs.busy = true;
      const bool skip = failure_ != nullptr;
      hold.unlock();
      std::exception_ptr failed;
      if (!skip) {
        try {
          job();
        } catch (...) {
          failed = std::current_exception();
        }
      }
      job = nullptr;
      hold.lock();
      jobs.busy = false;
      if (failed && !failure_) failure_ = failed;
      changed_.notify_all();
    }
  }

  // The converting thread's: a copy into a free frame, then to its encoder.
  void Convert(std::vector<uint32_t>* copy, int64_t showMs) {
    AVFrame* picture = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return stopping_ || MayConvert(); });
      if (stopping_) return;
      if (freeFrames_.empty()) {
        frames_.push_back(encoder_.NewPicture());
        picture = frames_.back();
      } else {
        picture = freeFrames_.back();
        freeFrames_.pop_back();
      }
    }
    try {
      encoder_.Convert(copy->data(), picture);
    } catch (...) {
      Release(copy, picture);
      throw;
    }
    Release(copy, nullptr);
    const int groupFrames = encoder_.GroupFrames();
    if (groups_.empty() || (groupFrames > 0 && converted_ % groupFrames == 0)) OpenGroup();
    ++converted_;
    Group& group = *groups_.back();
    Push(group.jobs, [this, &group, picture, showMs] {
      struct Give {
        Pipeline& pipeline;
        AVFrame* picture;
        ~Give() { pipeline.Release(nullptr, picture); }
      } give{*this, picture};
      picture->pts = showMs;
      if (int e = encoder_.av.avcodec_send_frame(group.video, picture); e < 0) Fail("cannot encode", e);
      group.packets.Receive(group.video, group.scratch);
    });
  }

  // Whether a frame may be converted now (under the lock): a few may wait
  // for their encoder; more only where the group's frames still to come
  // fit beside them, so that the next group can start its encoder.
  bool MayConvert() const {
    const size_t waiting = frames_.size() - freeFrames_.size();
    if (waiting < kCopies) return true;
    const int groupFrames = encoder_.GroupFrames();
    if (groupFrames == 0) return false;
    const size_t toNextGroup = size_t(groupFrames - converted_ % groupFrames);
    return waiting + toNextGroup <= frameLimit_;
  }

  // The converting thread's: the last group gets its end, and a new one
  // starts once fewer than kGroupsAtOnce are at work.
  void OpenGroup() {
    CloseGroup();
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return stopping_ || failure_ || openGroups_ < kGroupsAtOnce; });
    if (stopping_ || failure_) throw std::runtime_error("stopped");
    groups_.push_back(std::make_unique<Group>(encoder_.av));
    Group& group = *groups_.back();
    ++openGroups_;
    group.jobs.waiting.push_back([this, &group] {
      group.video = encoder_.OpenVideo();
      group.scratch = encoder_.av.av_packet_alloc();
      if (!group.scratch) throw std::bad_alloc();
    });
    group.thread = std::thread([this, &group] {
      Run(group.jobs);
      {
        std::lock_guard<std::mutex> hold(lock_);
        --openGroups_;
      }
      changed_.notify_all();
    });
  }

  void CloseGroup() {
    if (groups_.empty()) return;
    Group& group = *groups_.back();
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (group.jobs.closing) return;
    }
    const bool first = groups_.size() == 1;
    Push(group.jobs, [this, &group, first] {
      if (int e = encoder_.av.avcodec_send_frame(group.video, nullptr); e < 0) Fail("cannot encode", e);
      group.packets.Receive(group.video, group.scratch);
      const AVCodecContext* video = group.video;
      group.header.assign(video->extradata, video->extradata + std::max(0, video->extradata_size));
      // Its memory goes at once; the first describes the stream.
      if (!first) encoder_.av.avcodec_free_context(&group.video);
    }, true);
  }

  void Release(std::vector<uint32_t>* copy, AVFrame* picture) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (copy) freeCopies_.push_back(copy);
      if (picture) freeFrames_.push_back(picture);
    }
    changed_.notify_all();
  }

  Encoder& encoder_;
  const size_t frameLimit_;
  std::mutex lock_;
  std::condition_variable changed_;  // a job, a free buffer, a group done, a failure, the stop
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<int64_t> showTimes_;  // the painter's side, until the end
  // Painted frames' copies and converted frames, each made when first
  // needed and reused.
  std::vector<std::unique_ptr<std::vector<uint32_t>>> copies_;
  std::vector<std::vector<uint32_t>*> freeCopies_;
  std::vector<AVFrame*> frames_;  // owned: freed with the pipeline
  std::vector<AVFrame*> freeFrames_;
  // The converting thread's, and the end's.
  std::vector<std::unique_ptr<Group>> groups_;
  int64_t converted_ = 0;
  size_t openGroups_ = 0;  // groups whose thread runs
  Jobs convertJobs_, soundJobs_;
  // Last: they start once the rest is there.
  std::thread converting_, soundEncoding_;
};

TVideoWriter::TVideoWriter(const TVideoSettings& settings, int width, int height, uint32_t background)
    : encoder_(std::make_unique<Encoder>()) {
  if (width <= 0 || height <= 0) throw std::runtime_error("the picture has no size to encode");
  encoder_->settings = settings;
  encoder_->width = width;
  encoder_->height = height;
  encoder_->codedWidth = width + (width & 1);
  encoder_->codedHeight = height + (height & 1);
  encoder_->background = background;
  encoder_->OpenFile();
  pipeline_ = std::make_unique<Pipeline>(*encoder_);
}

// The pipeline goes first: its threads use the encoder.
TVideoWriter::~TVideoWriter() { pipeline_.reset(); }

void TVideoWriter::AddFrame(const uint32_t* pixels, int64_t showMs) { pipeline_->Frame(pixels, showMs); }

void TVideoWriter::AddSound(const float* samples, size_t frames) {
  if (frames > 0) pipeline_->Sound(samples, frames);
}

std::vector<uint8_t> TVideoWriter::Finish(int64_t endMs) { return pipeline_->Finish(endMs); }

}  // namespace pellux
