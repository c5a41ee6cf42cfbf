#pragma once

namespace pellux {
// Messages of the hidden data reader, exactly as users have always seen them.

namespace fish_strings {

inline constexpr const char* sFileNotSupported = "File is not supported";
inline constexpr const char* sNotEnoughSpace = "This GIF file doesn't have an enough space";
inline constexpr const char* sReadDenied = "File read denied! Try build Execuatable file";
inline constexpr const char* sNoCarrierYet = "There is no steg file yet";
inline constexpr const char* sNoFish = "This file does not contain fish";

}  // namespace fish_strings

}  // namespace pellux
