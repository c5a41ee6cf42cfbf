#pragma once

namespace pellux {
// Messages of frame rendering and drawing, exactly as callers see them.

namespace gif_render_strings {

inline constexpr const char* sRendering = "Rendering...";
inline constexpr const char* sUnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* sInvalidDimensions = "Invalid image dimensions";
inline constexpr const char* sNoDIB = "Image has no DIB";
inline constexpr const char* sDIBAllocation = "Failed to allocate memory for GIF DIB";
inline constexpr const char* sScanLineRange = "Scan line index out of range";
inline constexpr const char* sNoDitheredBuild = "Dithered rendering is not available";
inline constexpr const char* sMaskedCopyOrigin = "Masked copies start at the origin of source and mask";

}  // namespace gif_render_strings

}  // namespace pellux
