// Where pellux-pack is built without FFmpeg's headers (Windows, or a Linux
// build machine without them), pages carry rendered sound as WAV.
#include <stdexcept>

#include "tools/lib/web_page_mp3.h"

namespace pellux {

namespace {
constexpr const char* kUnavailable = "this build of pellux-pack encodes no MP3";
}

bool Mp3EncodingAvailable(std::string& why) {
  why = kUnavailable;
  return false;
}

TMp3Sound Mp3OfStereo(const std::vector<float>&, int) { throw std::runtime_error(kUnavailable); }

}  // namespace pellux
