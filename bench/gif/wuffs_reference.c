// Compiles the reference decoder's GIF module alone and drives it the way a
// reader that keeps per-frame indices works: every frame decoded into an
// indexed buffer with the source-over-nothing blend.
#include "wuffs_reference.h"

#include <stdlib.h>

#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__GIF
#define WUFFS_CONFIG__MODULE__LZW
#include WUFFS_REFERENCE_SOURCE

// Reads the image header, sizes the buffers from it, then alternates frame header and frame pixels
// until the data ends. Frames already passed to on_frame stay delivered even if a later one fails.
const char* wuffs_reference_decode(const uint8_t* data, size_t size, wuffs_reference_frame_fn on_frame,
                                   void* user) {
  // Static storage is shared by all calls, so calls must not overlap; initializing it each time
  // discards the previous file's state.
  static wuffs_gif__decoder decoder;  // large; one benchmark thread
  wuffs_base__status status =
      wuffs_gif__decoder__initialize(&decoder, sizeof decoder, WUFFS_VERSION, WUFFS_INITIALIZE__DEFAULT_OPTIONS);
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);

  // The final true marks the input as complete: the whole file is in this one buffer, and a
  // request for more bytes ends as a failure below.
  wuffs_base__io_buffer source = wuffs_base__ptr_u8__reader((uint8_t*)data, size, true);
  wuffs_base__image_config config;
  status = wuffs_gif__decoder__decode_image_config(&decoder, &config, &source);
  if (!wuffs_base__status__is_ok(&status)) return wuffs_base__status__message(&status);

  const uint32_t width = wuffs_base__pixel_config__width(&config.pixcfg);
  const uint32_t height = wuffs_base__pixel_config__height(&config.pixcfg);
  // Keeps the size from the header but replaces the pixel format, so that the decoder writes
  // palette indices instead of colours.
  wuffs_base__pixel_config__set(&config.pixcfg, WUFFS_BASE__PIXEL_FORMAT__INDEXED__BGRA_BINARY,
                                WUFFS_BASE__PIXEL_SUBSAMPLING__NONE, width, height);
  // One allocation holds the indices and the palette: a 320 x 200 screen takes 64000 bytes plus
  // the palette.
  const size_t pixelBytes = (size_t)width * height + WUFFS_BASE__PIXEL_FORMAT__INDEXED__PALETTE_BYTE_LENGTH;
  uint8_t* pixels = (uint8_t*)calloc(pixelBytes, 1);
  const size_t workBytes = (size_t)wuffs_gif__decoder__workbuf_len(&decoder).max_incl;
  // malloc(0) may return NULL, which the check below would mistake for lack of memory.
  uint8_t* work = (uint8_t*)malloc(workBytes ? workBytes : 1);
  const char* failure = NULL;
  wuffs_base__pixel_buffer buffer;
  if (!pixels || !work) {
    failure = "out of memory";
    // From the allocations on, every exit passes through done, where free accepts a NULL pointer.
    goto done;
  }
  status = wuffs_base__pixel_buffer__set_from_slice(&buffer, &config.pixcfg,
                                                    wuffs_base__make_slice_u8(pixels, pixelBytes));
  if (!wuffs_base__status__is_ok(&status)) {
    failure = wuffs_base__status__message(&status);
    goto done;
  }
  for (;;) {
    wuffs_base__frame_config frame;
    status = wuffs_gif__decoder__decode_frame_config(&decoder, &frame, &source);
    // The normal end arrives as a status of its own and is tested before the error check, leaving
    // failure NULL.
    if (status.repr == wuffs_base__note__end_of_data) break;
    if (!wuffs_base__status__is_ok(&status)) {
      failure = wuffs_base__status__message(&status);
      break;
    }
    status = wuffs_gif__decoder__decode_frame(&decoder, &buffer, &source, WUFFS_BASE__PIXEL_BLEND__SRC,
                                              wuffs_base__make_slice_u8(work, workBytes), NULL);
    if (!wuffs_base__status__is_ok(&status)) {
      failure = wuffs_base__status__message(&status);
      break;
    }
    if (on_frame) {
      const wuffs_base__rect_ie_u32 r = wuffs_base__frame_config__bounds(&frame);
      // Plane 0 holds the indices. The pointer is good only during the callback, as the next frame
      // reuses the buffer and done frees it.
      const wuffs_base__table_u8 plane = wuffs_base__pixel_buffer__plane(&buffer, 0);
      on_frame(user, plane.ptr, plane.stride, r.min_incl_x, r.min_incl_y, r.max_excl_x, r.max_excl_y);
    }
  }
done:
  free(work);
  free(pixels);
  return failure;
}
