#pragma once
// FFmpeg's libraries, opened at run time by their sonames: pellux-pack links
// none of them, and `export` works wherever they are installed. Only the
// installed development headers' declarations are used, for the types.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <string>

namespace pellux {

namespace ffmpeg {

#define PELLUX_FFMPEG_CALLS(X)                                                                            \
  X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_get_buffer)                     \
  X(avutil, av_frame_make_writable) X(avutil, av_dict_set) X(avutil, av_dict_free) X(avutil, av_strerror) \
  X(avutil, av_channel_layout_default) X(avutil, av_log_set_level) X(avutil, av_malloc) X(avutil, av_free) \
  X(avcodec, avcodec_find_encoder_by_name) X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_free_context) \
  X(avcodec, avcodec_open2) X(avcodec, avcodec_send_frame) X(avcodec, avcodec_receive_packet)           \
  X(avcodec, avcodec_parameters_from_context) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)    \
  X(avcodec, av_packet_rescale_ts) X(avcodec, av_packet_unref) X(avcodec, av_packet_move_ref)                                          \
  X(avformat, avformat_alloc_output_context2) X(avformat, avformat_new_stream)                          \
  X(avformat, avformat_write_header) X(avformat, av_interleaved_write_frame) X(avformat, av_write_trailer) \
  X(avformat, avformat_free_context) X(avformat, avio_alloc_context) X(avformat, avio_context_free)

struct Calls {
#define PELLUX_FFMPEG_SLOT(library, name) decltype(&::name) name = nullptr;
  PELLUX_FFMPEG_CALLS(PELLUX_FFMPEG_SLOT)
#undef PELLUX_FFMPEG_SLOT
};

// The bound calls, or null when a library or a call is missing; `missing`
// then names what was not found. Looked for once per process.
const Calls* Library(std::string* missing = nullptr);

// FFmpeg's text for an error code.
std::string ErrorText(int code);

}  // namespace ffmpeg

}  // namespace pellux
