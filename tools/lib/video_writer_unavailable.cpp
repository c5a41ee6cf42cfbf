// Where pellux-pack is built without FFmpeg's headers (Windows, or a Linux
// build machine without them), export says so.
#include <stdexcept>

#include "tools/lib/video_writer.h"

namespace pellux {

namespace {
constexpr const char* kUnavailable = "video export is not available in this build of pellux-pack";
}

bool VideoExportAvailable(TVideoContainer, std::string& why) {
  why = kUnavailable;
  return false;
}

struct TVideoWriter::Encoder {};
class TVideoWriter::Pipeline {};

TVideoWriter::TVideoWriter(const TVideoSettings&, int, int, uint32_t) { throw std::runtime_error(kUnavailable); }
TVideoWriter::~TVideoWriter() = default;
void TVideoWriter::AddFrame(const uint32_t*, int64_t) {}
void TVideoWriter::AddSound(const float*, size_t) {}
std::vector<uint8_t> TVideoWriter::Finish(int64_t) { return {}; }

}  // namespace pellux
