#pragma once
// Shared helpers of the GIF unit tests: reading bytes into a picture while
// recording its warnings and progress.
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/core/streams.h"

namespace pellux {

struct RecordedWarning {
  TGIFObject* sender;
  std::string message;
};

class TRecordingPicture {
public:
  TRecordingPicture() {
    image.OnGIFWarning = [this](TGIFObject* sender, int severity, const std::string& message) {
      EXPECT_EQ(severity, 1);
      warnings.push_back({sender, message});
    };
  }

  // Reads `bytes` from a memory stream; returns the exception's message, or
  // "" on success.
  std::string Load(const std::vector<uint8_t>& bytes) {
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    return LoadFromCurrentPosition();
  }

  std::string LoadFromCurrentPosition() {
    try {
      image.LoadFromStream(stream);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "";
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& w : warnings) out.push_back(w.message);
    return out;
  }

  TGIFSubImage& Frame(int i) { return *image.Frames().SubImages(i); }
  std::vector<uint8_t> Pixels(int i) {
    TGIFSubImage& f = Frame(i);
    return std::vector<uint8_t>(f.PixelData(), f.PixelData() + f.PixelDataSize());
  }

  TGIFImage image;
  TMemoryStream stream;
  std::vector<RecordedWarning> warnings;
};

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

}  // namespace pellux
