// PNG files through the single-header writer and reader (the Windows build
// has no libpng); the same calls as the libpng road.
#include <cstring>
#include <memory>

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "tools/lib/render_png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace pellux {

namespace {
struct PngSink {
  TStream* out;
  bool failed = false;
};
void WriteChunk(void* context, void* data, int size) {
  auto* sink = static_cast<PngSink*>(context);
  if (!sink->failed && sink->out->Write(data, size) != size) sink->failed = true;
}
struct TStbFree {
  void operator()(unsigned char* p) const noexcept { stbi_image_free(p); }
};
}  // namespace

std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
    rgb[i * 3 + 0] = uint8_t(pixels[i] >> 16);
    rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
    rgb[i * 3 + 2] = uint8_t(pixels[i]);
  }
  TMemoryStream encoded;
  PngSink sink{&encoded};
  // The last argument is the distance between rows in bytes; the packed RGB buffer has no padding,
  // so it is width * 3.
  if (!stbi_write_png_to_func(WriteChunk, &sink, width, height, 3, rgb.data(), width * 3))
    throw EOutOfMemory("Out of memory");
  if (sink.failed) throw EWriteError(SWriteError);
  return encoded.Bytes();
}

RgbaImage ReadPngAsRgba(const std::string& path) {
  TMemoryStream bytes;
  bytes.LoadFromFile(path);
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<unsigned char, TStbFree> pixels(
      stbi_load_from_memory(bytes.Memory(), int(bytes.Bytes().size()), &width, &height, &channels, 4));
  if (!pixels) throw EReadError(path + ": " + stbi_failure_reason());
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.assign(pixels.get(), pixels.get() + size_t(width) * size_t(height) * 4);
  return out;
}

}  // namespace pellux
