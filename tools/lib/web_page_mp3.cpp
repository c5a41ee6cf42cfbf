#include "tools/lib/web_page_mp3.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/lib/ffmpeg_library.h"
#include "tools/lib/ffmpeg_memory_output.h"

namespace pellux {

namespace {

using ffmpeg::Calls;

constexpr const char* kEncoder = "libmp3lame";
// LAME's variable bit rate at quality 4: a synthesiser's music sounds as
// rendered at about a tenth of its 16-bit size.
constexpr int kVbrQuality = 4;

[[noreturn]] void Fail(const std::string& what, int code) {
  throw std::runtime_error(what + ": " + ffmpeg::ErrorText(code));
}

class TMp3Encoder {
public:
  explicit TMp3Encoder(const Calls& av) : av_(av) {}

  // Apart from the constructor, so that what it made is freed if it fails.
  void Open(int rate, int channels) {
    const Calls& av = av_;
    const AVCodec* codec = av.avcodec_find_encoder_by_name(kEncoder);
    if (!codec) throw std::runtime_error(std::string("FFmpeg's libraries have no ") + kEncoder + " encoder");
    if (int e = av.avformat_alloc_output_context2(&format_, nullptr, "mp3", nullptr); e < 0)
      Fail("cannot make an MP3 file", e);
    constexpr int kIoBuffer = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av.av_malloc(kIoBuffer));
    if (!buffer) throw std::bad_alloc();
    io_ = av.avio_alloc_context(buffer, kIoBuffer, 1, &file_, nullptr, &ffmpeg::TMemoryOutput::Write,
                                &ffmpeg::TMemoryOutput::Seek);
    if (!io_) {
      av.av_free(buffer);
      throw std::bad_alloc();
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;

    codec_ = av.avcodec_alloc_context3(codec);
    if (!codec_) throw std::bad_alloc();
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = rate;
    av.av_channel_layout_default(&codec_->ch_layout, channels);
    codec_->time_base = AVRational{1, rate};
    codec_->flags |= AV_CODEC_FLAG_QSCALE;
    codec_->global_quality = FF_QP2LAMBDA * kVbrQuality;
    if (int e = av.avcodec_open2(codec_, codec, nullptr); e < 0) Fail("cannot open the MP3 encoder", e);
    if (codec_->frame_size <= 0) throw std::runtime_error("the MP3 encoder gives no frame length");
    stream_ = av.avformat_new_stream(format_, nullptr);
    if (!stream_) throw std::bad_alloc();
    stream_->time_base = codec_->time_base;
    if (int e = av.avcodec_parameters_from_context(stream_->codecpar, codec_); e < 0)
      Fail("cannot describe the MP3 stream", e);
    // The gapless header names its encoder as FFmpeg's own command does:
    // Firefox reads the priming and padding only from an encoder it knows.
    av.av_dict_set(&stream_->metadata, "encoder", LIBAVCODEC_IDENT " libmp3lame", 0);
    AVDictionary* options = nullptr;
    av.av_dict_set(&options, "id3v2_version", "0", 0);  // no tags: the page says all there is
    const int started = av.avformat_write_header(format_, &options);
    av.av_dict_free(&options);
    if (started < 0) Fail("cannot start the MP3 file", started);
    packet_ = av.av_packet_alloc();
    frame_ = av.av_frame_alloc();
    if (!packet_ || !frame_) throw std::bad_alloc();
    frame_->nb_samples = codec_->frame_size;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    frame_->ch_layout = codec_->ch_layout;  // a native layout: nothing to own
    if (int e = av.av_frame_get_buffer(frame_, 0); e < 0) Fail("cannot hold sound", e);
  }

  ~TMp3Encoder() {
    if (frame_) av_.av_frame_free(&frame_);
    if (packet_) av_.av_packet_free(&packet_);
    if (codec_) av_.avcodec_free_context(&codec_);
    if (format_) av_.avformat_free_context(format_);
    if (io_) {
      av_.av_free(io_->buffer);
      av_.avio_context_free(&io_);
    }
  }
  TMp3Encoder(const TMp3Encoder&) = delete;
  TMp3Encoder& operator=(const TMp3Encoder&) = delete;

  int FrameLength() const { return codec_->frame_size; }
  int Priming() const { return codec_->initial_padding; }
  uint64_t EncodedSamples() const { return encodedSamples_; }

  // One frame of FrameLength() samples of each channel, from `interleaved`
  // stereo (both sides the same where the file has one channel).
  void Add(const float* interleaved) {
    // Copied first where the encoder still holds the last one.
    if (int e = av_.av_frame_make_writable(frame_); e < 0) Fail("cannot hold sound", e);
    const int channels = codec_->ch_layout.nb_channels;
    for (int c = 0; c < channels; ++c) {
      auto* samples = reinterpret_cast<float*>(frame_->data[c]);
      for (int i = 0; i < codec_->frame_size; ++i) samples[i] = std::clamp(interleaved[2 * i + c], -1.0f, 1.0f);
    }
    frame_->pts = pts_;
    pts_ += codec_->frame_size;
    Send(frame_);
  }

  std::vector<uint8_t> Finish() {
    Send(nullptr);
    if (int e = av_.av_write_trailer(format_); e < 0) Fail("cannot finish the MP3 file", e);
    return std::move(file_.bytes);
  }

private:
  void Send(AVFrame* frame) {
    if (int e = av_.avcodec_send_frame(codec_, frame); e < 0) Fail("cannot encode MP3", e);
    for (;;) {
      const int e = av_.avcodec_receive_packet(codec_, packet_);
      if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
      if (e < 0) Fail("cannot encode MP3", e);
      encodedSamples_ += uint64_t(codec_->frame_size);  // every MP3 frame holds one frame's samples
      av_.av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      if (int w = av_.av_interleaved_write_frame(format_, packet_); w < 0) Fail("cannot write the MP3 file", w);
    }
  }

  const Calls& av_;
  ffmpeg::TMemoryOutput file_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int64_t pts_ = 0;
  uint64_t encodedSamples_ = 0;
};

const Calls& Av() {
  std::string missing;
  const Calls* av = ffmpeg::Library(&missing);
  if (!av) throw std::runtime_error("FFmpeg's libraries are not installed (missing: " + missing + ")");
  return *av;
}

}  // namespace

bool Mp3EncodingAvailable(std::string& why) {
  std::string missing;
  const Calls* av = ffmpeg::Library(&missing);
  if (!av) {
    why = "FFmpeg's libraries are not installed (missing: " + missing + ")";
    return false;
  }
  if (!av->avcodec_find_encoder_by_name(kEncoder)) {
    why = std::string("FFmpeg's libraries have no ") + kEncoder + " encoder";
    return false;
  }
  return true;
}

TMp3Sound Mp3OfStereo(const std::vector<float>& interleaved, int rate) {
  const size_t frames = interleaved.size() / 2;
  bool centred = true;
  for (size_t i = 0; centred && i < frames; ++i) centred = interleaved[2 * i] == interleaved[2 * i + 1];
  TMp3Encoder encoder(Av());
  encoder.Open(rate, centred ? 1 : 2);
  const size_t frameLength = size_t(encoder.FrameLength());
  const size_t padded = std::max<size_t>(1, (frames + frameLength - 1) / frameLength) * frameLength;
  std::vector<float> block(frameLength * 2);
  for (size_t at = 0; at < padded; at += frameLength) {
    const size_t have = at < frames ? std::min(frameLength, frames - at) : 0;
    std::fill(std::copy_n(interleaved.begin() + std::ptrdiff_t(at * 2), have * 2, block.begin()), block.end(), 0.0f);
    encoder.Add(block.data());
  }
  TMp3Sound sound;
  sound.bytes = encoder.Finish();
  const uint64_t priming = uint64_t(std::max(0, encoder.Priming()));
  if (encoder.EncodedSamples() < priming + padded) throw std::runtime_error("the MP3 encoder gave less sound than it was given");
  sound.timing.rate = rate;
  sound.timing.length = padded;
  sound.timing.priming = uint32_t(priming);
  sound.timing.trailing = uint32_t(encoder.EncodedSamples() - priming - padded);
  return sound;
}

}  // namespace pellux
