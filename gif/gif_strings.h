/*
 * Supplies the GIF code with its message texts as pointers to string literals, which stay valid
 * for the whole run, so a pointer can be kept without copying the text. Some are thrown through
 * RaiseGIFError, others go to ReportWarning and let loading go on, and a few serve as progress
 * text or as names.
 */
#pragma once

namespace pellux {
// The GIF unit's messages, kept in one table. The texts are part of the
// unit's observable behaviour: callers and users see them exactly as stored.

namespace gif_strings {

inline constexpr const char* sPrematureEnd = "Premature end of data";
inline constexpr const char* sBadSignature = "Invalid GIF signature";
inline constexpr const char* sUnknownBlockType = "Unknown GIF block type";
inline constexpr const char* sBadExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* sUnknownExtension = "Unknown extension type";
// Reported when a frame with zero width or height takes the screen's size, and after a frame has
// made the screen grow.
inline constexpr const char* sImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* sBadTrailer = "Invalid Image trailer";
inline constexpr const char* sCircularTable = "Circular decoder table entry";
inline constexpr const char* sBitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* sExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* sBadAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* sInvalidData = "Invalid GIF data";
inline constexpr const char* sInvalidColorIndex = "Invalid color index";
inline constexpr const char* sColorTableOverflow = "Color table overflow";
inline constexpr const char* sColorTableEmpty = "Color table is empty";
inline constexpr const char* sInvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* sImageEmpty = "Image is empty";
// Given only when the screen already had a width: a frame at left 10, 100 wide, grows a 90-wide
// screen to 110.
inline constexpr const char* sWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* sHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* sNoColorTable = "No global or local color table defined";
inline constexpr const char* sUnsupportedObject = "Object type not supported for operation";
inline constexpr const char* sLogicalScreen = "The logical screen";
// Starts a CheckCanvasSize message, which appends " of W x H pixels...", so it carries no final
// space or full stop.
inline constexpr const char* sFrame = "A frame";
inline constexpr const char* sLoading = "Loading...";
inline constexpr const char* sCopying = "Copying...";
inline constexpr const char* sGIFImage = "GIF Image";

}  // namespace gif_strings

}  // namespace pellux
