#pragma once
// giflib reading GIF bytes from memory, for the side-by-side checks and
// benchmarks against our reader.
#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace pellux {

struct GiflibMemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

inline int GiflibReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<GiflibMemoryReader*>(gif->UserData);
  const size_t n = std::min(static_cast<size_t>(count), reader->bytes->size() - reader->position);
  std::memcpy(buffer, reader->bytes->data() + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

struct TGiflibCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GiflibFile = std::unique_ptr<GifFileType, TGiflibCloser>;

// Opens the bytes `reader` points at; null with giflib's error code set.
inline GiflibFile GiflibOpenMemory(GiflibMemoryReader& reader, int& error) {
  error = 0;
  return GiflibFile(DGifOpen(&reader, &GiflibReadFromMemory, &error));
}

}  // namespace pellux
