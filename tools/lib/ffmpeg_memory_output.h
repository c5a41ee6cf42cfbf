#pragma once
// A muxer's output kept in memory: it seeks back to fill in what it learns at
// the end (MP4's index, an MP3's gapless header), and the caller writes the
// whole file through its own safe output afterwards.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/lib/ffmpeg_library.h"

namespace pellux::ffmpeg {

struct TMemoryOutput {
  std::vector<uint8_t> bytes;
  size_t at = 0;

  // The write and seek callbacks of avio_alloc_context, `opaque` this output.
  static int Write(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<TMemoryOutput*>(opaque);
    if (out->at + size_t(size) > out->bytes.size()) out->bytes.resize(out->at + size_t(size));
    std::memcpy(out->bytes.data() + out->at, data, size_t(size));
    out->at += size_t(size);
    return size;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* out = static_cast<TMemoryOutput*>(opaque);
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

}  // namespace pellux::ffmpeg
