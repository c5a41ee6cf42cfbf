#include "tools/lib/video_writer.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>

#include "tools/lib/ffmpeg_library.h"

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
    throw std::runtime_error("video export needs FFmpeg's libraries (libavformat, libavcodec, libswscale, "
                             "libavutil), not found: " + missing);
  return *av;
}

// The muxer writes into memory, seeking back as MP4 needs; the command
// writes the whole file at the end, through its safe output.
struct MemoryOutput {
  std::vector<uint8_t> bytes;
  size_t at = 0;

  static int Write(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    if (out->at + size_t(size) > out->bytes.size()) out->bytes.resize(out->at + size_t(size));
    std::memcpy(out->bytes.data() + out->at, data, size_t(size));
    out->at += size_t(size);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<MemoryOutput*>(opaque);
    const int64_t size = int64_t(out->bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: to = offset; break;
      case SEEK_CUR: to = int64_t(out->at) + offset; break;
      case SEEK_END: to = size + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    out->at = size_t(to);
    return to;
  }
};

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

struct TVideoWriter::Encoder {
  const Calls& av = Av();
  TVideoSettings settings;
  int width = 0, height = 0;      // the picture
  int codedWidth = 0, codedHeight = 0;  // padded to even sizes
  uint32_t background = 0;

  MemoryOutput memory;
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;

  std::vector<uint32_t> padded;
  std::vector<int64_t> showTimes;          // every frame's show time, in order
  std::map<int64_t, int64_t> durations;    // show time -> how long it stays, once known
  std::deque<AVPacket*> waiting;           // video packets whose duration is not known yet
  std::vector<float> pendingSound;         // interleaved, not yet a whole block
  int64_t soundPts = 0;
  bool soundPlanar = false;

  ~Encoder() {
    for (AVPacket* p : waiting) av.av_packet_free(&p);
    if (packet) av.av_packet_free(&packet);
    if (picture) av.av_frame_free(&picture);
    if (scaler) av.sws_freeContext(scaler);
    if (video) av.avcodec_free_context(&video);
    if (sound) av.avcodec_free_context(&sound);
    if (format) av.avformat_free_context(format);
    if (io) {
      av.av_free(io->buffer);
      av.avio_context_free(&io);
    }
  }

  void Open() {
    const Codecs codecs = CodecsOf(settings.container);
    if (settings.lossless && settings.container != TVideoContainer::vcWebm)
      throw std::runtime_error("--lossless needs a WebM output: H.264 in MP4 is not played lossless everywhere");
    if (int e = av.avformat_alloc_output_context2(&format, nullptr, codecs.format, nullptr); e < 0)
      Fail("cannot make the video container", e);
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBuffer));
    if (!buffer) throw std::bad_alloc();
    io = av.avio_alloc_context(buffer, kIoBuffer, 1, &memory, nullptr, &MemoryOutput::Write, &MemoryOutput::Seek);
    if (!io) {
      av.av_free(buffer);
      throw std::bad_alloc();
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    OpenVideo(codecs.video);
    OpenSound(codecs.sound, codecs.soundBitRate);
    // The sound encoder's priming comes before time 0 (MP4 edit list, WebM
    // codec delay): the frames keep their times instead of moving up by it.
    format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (int e = av.avformat_write_header(format, nullptr); e < 0) Fail("cannot start the video file", e);
    packet = av.av_packet_alloc();
    if (!packet) throw std::bad_alloc();
  }

  void OpenVideo(const char* name) {
    const AVCodec* codec = av.avcodec_find_encoder_by_name(name);
    if (!codec) throw std::runtime_error(std::string("FFmpeg's libraries have no ") + name + " encoder");
    video = av.avcodec_alloc_context3(codec);
    if (!video) throw std::bad_alloc();
    video->width = codedWidth;
    video->height = codedHeight;
    video->time_base = kMillisecond;
    video->pix_fmt = settings.lossless ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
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
      av.av_dict_set(&options, "deadline", "good", 0);
      av.av_dict_set(&options, "cpu-used", settings.preset.empty() ? "4" : settings.preset.c_str(), 0);
      av.av_dict_set(&options, "row-mt", "1", 0);
      if (settings.lossless)
        av.av_dict_set(&options, "lossless", "1", 0);
      else
        av.av_dict_set(&options, "crf", std::to_string(settings.quality >= 0 ? settings.quality : 20).c_str(), 0);
    }
    if (int e = av.avcodec_open2(video, codec, &options); e < 0) Fail(std::string("cannot open the ") + name + " encoder", e);
    videoStream = av.avformat_new_stream(format, nullptr);
    if (!videoStream) throw std::bad_alloc();
    videoStream->time_base = kMillisecond;
    if (int e = av.avcodec_parameters_from_context(videoStream->codecpar, video); e < 0)
      Fail("cannot describe the video stream", e);

    scaler = av.sws_getContext(codedWidth, codedHeight, AV_PIX_FMT_0RGB32, codedWidth, codedHeight, video->pix_fmt,
                               SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!scaler) throw std::runtime_error("cannot set up the colour conversion");
    const int* bt709 = av.sws_getCoefficients(SWS_CS_ITU709);
    // Full-range RGB in, limited-range BT.709 out.
    av.sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    picture = av.av_frame_alloc();
    if (!picture) throw std::bad_alloc();
    picture->format = video->pix_fmt;
    picture->width = codedWidth;
    picture->height = codedHeight;
    picture->color_primaries = video->color_primaries;
    picture->color_trc = video->color_trc;
    picture->colorspace = video->colorspace;
    picture->color_range = video->color_range;
    if (int e = av.av_frame_get_buffer(picture, 0); e < 0) Fail("cannot hold a video frame", e);
    padded.assign(size_t(codedWidth) * codedHeight, background);
  }

  void OpenSound(const char* name, int64_t bitRate) {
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
    sound->bit_rate = bitRate;
    sound->time_base = AVRational{1, kSoundRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int e = av.avcodec_open2(sound, codec, nullptr); e < 0) Fail(std::string("cannot open the ") + name + " encoder", e);
    soundStream = av.avformat_new_stream(format, nullptr);
    if (!soundStream) throw std::bad_alloc();
    soundStream->time_base = sound->time_base;
    if (int e = av.avcodec_parameters_from_context(soundStream->codecpar, sound); e < 0)
      Fail("cannot describe the sound stream", e);
  }

  void Write(AVPacket* p, AVCodecContext* from, AVStream* to) {
    av.av_packet_rescale_ts(p, from->time_base, to->time_base);
    p->stream_index = to->index;
    if (int e = av.av_interleaved_write_frame(format, p); e < 0) Fail("cannot write the video file", e);
  }

  // Video packets go out once their frame's time on screen is known.
  void FlushVideo() {
    while (!waiting.empty()) {
      AVPacket* p = waiting.front();
      auto known = durations.find(p->pts);
      if (known == durations.end()) break;
      p->duration = known->second;
      waiting.pop_front();
      Write(p, video, videoStream);
      av.av_packet_free(&p);
    }
  }

  void Drain(AVCodecContext* codec) {
    for (;;) {
      int e = av.avcodec_receive_packet(codec, packet);
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
      if (e < 0) Fail("cannot encode", e);
      if (codec == video) {
        AVPacket* held = av.av_packet_alloc();
        if (!held) throw std::bad_alloc();
        av.av_packet_move_ref(held, packet);
        waiting.push_back(held);
        // Reordered frames come out by decode order; times are kept by pts.
        std::sort(waiting.begin(), waiting.end(), [](AVPacket* a, AVPacket* b) { return a->dts < b->dts; });
      } else {
        Write(packet, sound, soundStream);
        av.av_packet_unref(packet);
      }
    }
  }

  void Send(AVCodecContext* codec, AVFrame* frame) {
    if (int e = av.avcodec_send_frame(codec, frame); e < 0) Fail("cannot encode", e);
    Drain(codec);
    if (codec == video) FlushVideo();
  }

  void AddFrame(const uint32_t* pixels, int64_t showMs) {
    if (!showTimes.empty()) {
      if (showMs <= showTimes.back()) return;  // a frame replaced at once is never seen
      durations[showTimes.back()] = showMs - showTimes.back();
    }
    for (int y = 0; y < height; ++y)
      std::memcpy(padded.data() + size_t(y) * codedWidth, pixels + size_t(y) * width, size_t(width) * 4);
    if (int e = av.av_frame_make_writable(picture); e < 0) Fail("cannot hold a video frame", e);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(padded.data())};
    const int stride[1] = {codedWidth * 4};
    av.sws_scale(scaler, source, stride, 0, codedHeight, picture->data, picture->linesize);
    picture->pts = showMs;
    showTimes.push_back(showMs);
    Send(video, picture);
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
    Send(sound, block);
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

  std::vector<uint8_t> Finish(int64_t endMs) {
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
    Send(sound, nullptr);
    if (!showTimes.empty()) durations[showTimes.back()] = std::max<int64_t>(1, endMs - showTimes.back());
    Send(video, nullptr);
    FlushVideo();
    if (int e = av.av_write_trailer(format); e < 0) Fail("cannot finish the video file", e);
    return std::move(memory.bytes);
  }
};

// Encoding runs in a thread of its own, beside the painter: frames and sound
// are copied into a short queue and encoded there in the order given.
class TVideoWriter::Pipeline {
public:
  explicit Pipeline(Encoder& encoder) : encoder_(encoder), thread_([this] { Run(); }) {}
  ~Pipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void Frame(const uint32_t* pixels, size_t count, int64_t showMs) {
    auto copy = std::make_shared<std::vector<uint32_t>>(pixels, pixels + count);
    Push([this, copy, showMs] { encoder_.AddFrame(copy->data(), showMs); }, true);
  }

  void Sound(const float* samples, size_t frames) {
    auto copy = std::make_shared<std::vector<float>>(samples, samples + frames * 2);
    Push([this, copy] { encoder_.AddSound(copy->data(), copy->size() / 2); }, false);
  }

  // Waits until every job has run; rethrows the first failure.
  void Drain() {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return (jobs_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  struct Job {
    std::function<void()> run;
    bool frame;
  };
  static constexpr int kFramesAhead = 3;

  void Push(std::function<void()> run, bool frame) {
    std::unique_lock<std::mutex> hold(lock_);
    room_.wait(hold, [this] { return framesQueued_ < kFramesAhead || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    jobs_.push_back({std::move(run), frame});
    if (frame) ++framesQueued_;
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, nothing left
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      hold.unlock();
      std::exception_ptr failed;
      if (!failure_) {
        try {
          job.run();
        } catch (...) {
          failed = std::current_exception();
        }
      }
      hold.lock();
      busy_ = false;
      if (failed && !failure_) failure_ = failed;
      if (job.frame) --framesQueued_;
      room_.notify_all();
    }
  }

  Encoder& encoder_;
  std::mutex lock_;
  std::condition_variable wake_;  // a job or the stop
  std::condition_variable room_;  // a job done
  std::deque<Job> jobs_;
  int framesQueued_ = 0;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is there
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
  encoder_->Open();
  pipeline_ = std::make_unique<Pipeline>(*encoder_);
}

// The pipeline goes first: its thread uses the encoder.
TVideoWriter::~TVideoWriter() { pipeline_.reset(); }

void TVideoWriter::AddFrame(const uint32_t* pixels, int64_t showMs) {
  pipeline_->Frame(pixels, size_t(encoder_->width) * encoder_->height, showMs);
}

void TVideoWriter::AddSound(const float* samples, size_t frames) {
  if (frames > 0) pipeline_->Sound(samples, frames);
}

std::vector<uint8_t> TVideoWriter::Finish(int64_t endMs) {
  pipeline_->Drain();
  return encoder_->Finish(endMs);
}

}  // namespace pellux
