// The reference decoder for the decode benchmark, behind a C interface so its
// single-file implementation stays in one translation unit of its own.
#ifndef PELLUX_BENCH_WUFFS_REFERENCE_H
#define PELLUX_BENCH_WUFFS_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Called once per decoded frame with the frame's rectangle inside the
// indexed logical-screen buffer (one byte per pixel, `stride` bytes a row).
typedef void (*wuffs_reference_frame_fn)(void* user, const uint8_t* screen, size_t stride, uint32_t x0,
                                         uint32_t y0, uint32_t x1, uint32_t y1);

// Decodes every frame of a GIF into palette indices. Returns NULL on success,
// else the decoder's message. `on_frame` may be NULL.
const char* wuffs_reference_decode(const uint8_t* data, size_t size, wuffs_reference_frame_fn on_frame,
                                   void* user);

#ifdef __cplusplus
}
#endif

#endif
