#pragma once
// Encodes a timeline into a video file: MP4 (H.264 and AAC) or WebM (VP9 and
// Opus), through FFmpeg's libraries loaded at run time. Frames carry their
// exact show times (variable frame rate, millisecond time base: every wait
// the painter makes is a whole number of milliseconds); the picture is
// padded to even sizes with the background and converted with the BT.709
// matrix to limited range, which the stream says.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pellux {

enum class TVideoContainer { vcMp4, vcWebm };

struct TVideoSettings {
  TVideoContainer container = TVideoContainer::vcMp4;
  bool lossless = false;  // WebM only: VP9 lossless, 4:4:4
  int quality = -1;       // the encoder's constant-quality value; -1 for ours
  std::string preset;     // H.264 preset, or VP9 cpu-used; empty for ours
  int threads = 0;        // 0: as many as the encoder likes
};

// The container a file name asks for (".mp4", ".m4v", ".webm"), or false.
bool VideoContainerOf(const std::string& path, TVideoContainer& container);

// Whether the libraries and the encoders are there; `why` says what is
// missing when not.
bool VideoExportAvailable(TVideoContainer container, std::string& why);

class TVideoWriter {
public:
  // std::runtime_error when the libraries or an encoder are missing.
  TVideoWriter(const TVideoSettings& settings, int width, int height, uint32_t background);
  ~TVideoWriter();
  TVideoWriter(const TVideoWriter&) = delete;
  TVideoWriter& operator=(const TVideoWriter&) = delete;

  // Conversion and encoding run on threads of their own; these copy what
  // they are given and return (waiting while enough frames are ahead). A
  // failure there comes out of the next call.
  // A frame of 0x00RRGGBB pixels, width x height as given above, shown from
  // `showMs` on (later than the previous frame's time).
  void AddFrame(const uint32_t* pixels, int64_t showMs);
  // The next samples of the sound track: interleaved stereo, 48 kHz.
  void AddSound(const float* samples, size_t frames);
  // Ends both streams at `endMs` and returns the file's bytes.
  std::vector<uint8_t> Finish(int64_t endMs);

private:
  struct Encoder;
  class Pipeline;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace pellux
