#pragma once
// Reader of data hidden in the low bits of a GIF's pixel indices: a length
// prefix and a header at one bit per pixel, then the data at 1, 2 or 4 bits
// per pixel, over the frames' pixels in stream order.
#include <cstdint>
#include <memory>
#include <optional>

#include "hidden/fish_header.h"
#include "hidden/fish_strings.h"
#include "platform/core/streams.h"

namespace pellux {

class TGIFImage;

class TFishImage {
public:
  // Starts with an empty picture of its own as the carrier.
  TFishImage();
  ~TFishImage();
  TFishImage(const TFishImage&) = delete;
  TFishImage& operator=(const TFishImage&) = delete;
  static std::unique_ptr<TFishImage> Create() { return std::make_unique<TFishImage>(); }

  // The picture being read; null after ReleaseCarrier.
  TGIFImage* Carrier() const { return carrier_; }
  // Reads from a picture someone else owns from now on; the picture made at
  // creation is freed. Nothing is loaded afterwards.
  void SetCarrier(TGIFImage* borrowed);
  // Forgets the carrier without freeing it (its owner is about to), and
  // everything read from it.
  void ReleaseCarrier();

  // Checks the stream's first two bytes, loads the GIF into the carrier and
  // looks for a hidden header. FishException, GIFException or stream errors.
  void LoadCarrier(TStream& stream);
  bool HasPayload() const { return carrierLoaded_ && dataStart_.has_value(); }
  // Writes the hidden data at the stream's position and moves the stream
  // back there. Nothing happens for a null stream.
  void ExtractPayload(TStream* stream);
  const TFishHeader& HiddenHeader() const { return hiddenHeader_; }

  // The pixel walk, one step at a time.
  void EnterNextFrame();
  // The next usable pixel index.
  uint8_t ReadPixel();
  // One byte made of 8 / BitsPerSample samples, the first one highest.
  uint8_t ReadHiddenByte();

  bool CarrierLoaded() const { return carrierLoaded_; }
  int BitsPerSample() const { return bitsPerSample_; }
  uint32_t SampleMask() const { return sampleMask_; }
  int32_t PixelsLeft() const { return pixelsLeft_; }
  int NextFrameIndex() const { return nextFrameIndex_; }
  int SkipIndex() const { return skipIndex_; }
  // NextFrameIndex when the data start was found; -1 without one.
  int DataStartFrame() const { return dataStart_ ? dataStart_->nextFrameIndex : -1; }

private:
  // Where the walk stands: the frame being read and the next pixel in it.
  struct ReadPosition {
    int frame = -1;
    int32_t offset = 0;
    int32_t pixelsLeft = 0;
    int nextFrameIndex = 0;
    int skipIndex = -1;
  };

  ReadPosition Position() const;
  void SetPosition(const ReadPosition& position);
  void SetBitsPerSample(int bits);
  // Gives back the pixels a compact frame decoded for the walk.
  void ReleaseDecodedFrame();

  std::unique_ptr<TGIFImage> ownCarrier_;
  TGIFImage* carrier_ = nullptr;
  TFishHeader hiddenHeader_;
  bool carrierLoaded_ = false;
  uint32_t sampleMask_ = 1;
  int bitsPerSample_ = 1;
  int currentFrame_ = -1;
  int decodedFrame_ = -1;  // the frame whose pixels the walk had decoded
  int32_t pixelOffset_ = 0;
  int32_t pixelsLeft_ = 0;
  int nextFrameIndex_ = 0;
  int skipIndex_ = -1;
  std::optional<ReadPosition> dataStart_;
};

}  // namespace pellux
