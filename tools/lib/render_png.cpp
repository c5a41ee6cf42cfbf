/*
 * Turns 0x00RRGGBB pixels into PNG bytes in memory and reads PNG files back as RGBA, both through
 * libpng. Writing feeds rows one at a time while appendBytes collects the output; an error goes
 * through pngError, which jumps back into EncodeRgbPng to become a C++ exception. Reading uses the
 * simplified png_image calls, which report failure by return value and message.
 */
#include "tools/lib/render_png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/core/errors.h"

namespace pellux {

namespace {
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message ? message : "PNG error";
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
}  // namespace

std::vector<uint8_t> EncodeRgbPng(const uint32_t* pixels, int width, int height) {
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
  if (!png) throw EOutOfMemory("Out of memory");
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(size_t(width) * 3);
  std::vector<uint8_t> encoded;
  // An error raised below returns here with a non-zero result. The row and output vectors are
  // built before this point, so the jump skips no destructor; info may still be null, which the
  // destroy call accepts.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw EWriteError("PNG: " + error);
  }
  if (!info) png_error(png, "Out of memory");
  png_set_write_fn(png, &encoded, appendBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* source = pixels + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      // The cast keeps the low 8 bits: 0x00112233 is stored as the bytes 0x11, 0x22, 0x33.
      row[size_t(x) * 3 + 0] = png_byte(source[x] >> 16);
      row[size_t(x) * 3 + 1] = png_byte(source[x] >> 8);
      row[size_t(x) * 3 + 2] = png_byte(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return encoded;
}

RgbaImage ReadPngAsRgba(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw EReadError(path + ": " + image.message);
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = int(image.width);
  out.height = int(image.height);
  // The size macro depends on the format, so the format must be set before it.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    throw EReadError(path + ": " + message);
  }
  return out;
}

}  // namespace pellux
