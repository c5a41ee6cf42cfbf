#include "tools/lib/video_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/lib/ffmpeg_library.h"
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

// The file, its two encoders and their streams. Video is encoded on one
// thread and sound on another; both write packets into the one muxer.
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
  std::mutex muxing;  // the muxer takes one packet at a time

  // The video thread's.
  AVPacket* videoPacket = nullptr;
  std::vector<int64_t> showTimes;          // every frame's show time, in order
  std::map<int64_t, int64_t> durations;    // show time -> how long it stays, once known
  std::deque<AVPacket*> waiting;           // video packets whose duration is not known yet

  // The sound thread's.
  AVPacket* soundPacket = nullptr;
  std::vector<float> pendingSound;         // interleaved, not yet a whole block
  int64_t soundPts = 0;
  bool soundPlanar = false;

  ~Encoder() {
    for (AVPacket* p : waiting) av.av_packet_free(&p);
    if (videoPacket) av.av_packet_free(&videoPacket);
    if (soundPacket) av.av_packet_free(&soundPacket);
    if (video) av.avcodec_free_context(&video);
    if (sound) av.avcodec_free_context(&sound);
    if (format) av.avformat_free_context(format);
    if (io) {
      av.av_free(io->buffer);
      av.avio_context_free(&io);
    }
  }

  AVPixelFormat PixelFormat() const { return settings.lossless ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P; }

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
    videoPacket = av.av_packet_alloc();
    soundPacket = av.av_packet_alloc();
    if (!videoPacket || !soundPacket) throw std::bad_alloc();
  }

  void OpenVideo(const char* name) {
    const AVCodec* codec = av.avcodec_find_encoder_by_name(name);
    if (!codec) throw std::runtime_error(std::string("FFmpeg's libraries have no ") + name + " encoder");
    video = av.avcodec_alloc_context3(codec);
    if (!video) throw std::bad_alloc();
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

  void Write(AVPacket* p, AVCodecContext* from, AVStream* to) {
    av.av_packet_rescale_ts(p, from->time_base, to->time_base);
    p->stream_index = to->index;
    std::lock_guard<std::mutex> hold(muxing);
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
      struct PacketGuard {
        const Calls& av;
        AVPacket* p;
        ~PacketGuard() { av.av_packet_free(&p); }
      } guard{av, p};
      Write(p, video, videoStream);
    }
  }

  void Drain(AVCodecContext* codec, AVPacket* packet) {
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

  void Send(AVCodecContext* codec, AVFrame* frame, AVPacket* packet) {
    if (int e = av.avcodec_send_frame(codec, frame); e < 0) Fail("cannot encode", e);
    Drain(codec, packet);
    if (codec == video) FlushVideo();
  }

  // A converted frame shown from `showMs` on (later than the one before).
  void AddFrame(AVFrame* picture, int64_t showMs) {
    if (!showTimes.empty()) durations[showTimes.back()] = showMs - showTimes.back();
    picture->pts = showMs;
    showTimes.push_back(showMs);
    Send(video, picture, videoPacket);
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
    Send(sound, block, soundPacket);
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
    Send(sound, nullptr, soundPacket);
  }

  void FinishVideo(int64_t endMs) {
    if (!showTimes.empty()) durations[showTimes.back()] = std::max<int64_t>(1, endMs - showTimes.back());
    Send(video, nullptr, videoPacket);
    FlushVideo();
  }

  // Once both streams are finished.
  std::vector<uint8_t> WriteTrailer() {
    std::lock_guard<std::mutex> hold(muxing);
    if (int e = av.av_write_trailer(format); e < 0) Fail("cannot finish the video file", e);
    return std::move(memory.bytes);
  }
};

// Three threads beside the painter's: one converts the painted frames (each
// copied into one of a few buffers, so that painting goes on meanwhile), one
// opens the encoders and encodes the video, one encodes the sound. Each
// takes its jobs in the order given; few frames are ahead at any time.
class TVideoWriter::Pipeline {
public:
  explicit Pipeline(Encoder& encoder)
      : encoder_(encoder),
        converting_([this] { Run(convertJobs_, false); }),
        videoEncoding_([this] { Run(videoJobs_, false); }),
        soundEncoding_([this] { Run(soundJobs_, true); }) {
    // The encoders open while the first frames are painted and converted.
    Push(videoJobs_, [this] {
      encoder_.Open();
      std::lock_guard<std::mutex> hold(lock_);
      opened_ = true;
    });
  }

  ~Pipeline() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    converting_.join();
    videoEncoding_.join();
    soundEncoding_.join();
    for (AVFrame* frame : frames_) encoder_.av.av_frame_free(&frame);
  }

  void Frame(const uint32_t* pixels, int64_t showMs) {
    if (framesGiven_ && showMs <= lastShowMs_) return;  // a frame replaced at once is never seen
    std::vector<uint32_t>* copy = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return failure_ || !freeCopies_.empty() || copies_.size() < kFramesAhead; });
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
    framesGiven_ = true;
    lastShowMs_ = showMs;
    Push(convertJobs_, [this, copy, showMs] { Convert(copy, showMs); });
  }

  void Sound(const float* samples, size_t frames) {
    auto copy = std::make_shared<std::vector<float>>(samples, samples + frames * 2);
    Push(soundJobs_, [this, copy] { encoder_.AddSound(copy->data(), copy->size() / 2); });
  }

  std::vector<uint8_t> Finish(int64_t endMs) {
    Push(soundJobs_, [this, endMs] { encoder_.FinishSound(endMs); });
    // Behind the last frame's conversion.
    Push(convertJobs_, [this, endMs] { Push(videoJobs_, [this, endMs] { encoder_.FinishVideo(endMs); }); });
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return failure_ || (convertJobs_.Idle() && videoJobs_.Idle() && soundJobs_.Idle()); });
      if (failure_) std::rethrow_exception(failure_);
    }
    return encoder_.WriteTrailer();
  }

private:
  static constexpr size_t kFramesAhead = 3;

  struct Jobs {
    std::deque<std::function<void()>> waiting;
    bool busy = false;
    bool Idle() const { return waiting.empty() && !busy; }
  };

  void Push(Jobs& jobs, std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (failure_) std::rethrow_exception(failure_);
      jobs.waiting.push_back(std::move(job));
    }
    changed_.notify_all();
  }

  // A thread's loop. After a failure jobs are skipped; on stopping, left.
  void Run(Jobs& jobs, bool afterOpening) {
    std::unique_lock<std::mutex> hold(lock_);
    if (afterOpening) changed_.wait(hold, [this] { return opened_ || failure_ || stopping_; });
    for (;;) {
      changed_.wait(hold, [&] { return stopping_ || !jobs.waiting.empty(); });
      if (stopping_) return;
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

  // The converting thread's: a copy into a free frame, then to the encoder.
  void Convert(std::vector<uint32_t>* copy, int64_t showMs) {
    AVFrame* picture = nullptr;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return stopping_ || !freeFrames_.empty() || frames_.size() < kFramesAhead; });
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
    Push(videoJobs_, [this, picture, showMs] {
      struct Give {
        Pipeline& pipeline;
        AVFrame* picture;
        ~Give() { pipeline.Release(nullptr, picture); }
      } give{*this, picture};
      encoder_.AddFrame(picture, showMs);
    });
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
  std::mutex lock_;
  std::condition_variable changed_;  // a job, a free buffer, the encoders open, a failure, the stop
  bool opened_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  // The painter's side.
  bool framesGiven_ = false;
  int64_t lastShowMs_ = 0;
  // Painted frames' copies and converted frames, each made when first
  // needed and reused.
  std::vector<std::unique_ptr<std::vector<uint32_t>>> copies_;
  std::vector<std::vector<uint32_t>*> freeCopies_;
  std::vector<AVFrame*> frames_;  // owned: freed with the pipeline
  std::vector<AVFrame*> freeFrames_;
  Jobs convertJobs_, videoJobs_, soundJobs_;
  // Last: they start once the rest is there.
  std::thread converting_, videoEncoding_, soundEncoding_;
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
