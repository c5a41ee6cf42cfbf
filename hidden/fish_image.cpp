#include "hidden/fish_image.h"

#include <array>
#include <cctype>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "platform/core/scope_exit.h"

namespace pellux {

TFishImage::TFishImage() : ownCarrier_(std::make_unique<TGIFImage>()), carrier_(ownCarrier_.get()) {}

// Defined here because the header only forward-declares TGIFImage, and unique_ptr needs the full
// type to delete it.
TFishImage::~TFishImage() = default;

void TFishImage::SetCarrier(TGIFImage* borrowed) {
  ReleaseCarrier();
  carrier_ = borrowed;
  ownCarrier_.reset();
}

// Resets the walk without touching the picture, so not even a decoded frame is given back.
// hiddenHeader_ keeps its last contents; HasPayload tells whether they count.
void TFishImage::ReleaseCarrier() {
  carrier_ = nullptr;
  carrierLoaded_ = false;
  dataStart_.reset();
  currentFrame_ = -1;
  decodedFrame_ = -1;
  pixelOffset_ = 0;
  pixelsLeft_ = 0;
  nextFrameIndex_ = 0;
  skipIndex_ = -1;
}

void TFishImage::ReleaseDecodedFrame() {
  if (carrier_ && decodedFrame_ >= 0 && decodedFrame_ < carrier_->Frames().Count())
    carrier_->Frames().SubImages(decodedFrame_)->ReleaseDecodedPixels();
  decodedFrame_ = -1;
}

void TFishImage::LoadCarrier(TStream& stream) {
  stream.SetPosition(0);
  std::array<uint8_t, 2> signature{};
  stream.ReadBuffer(signature.data(), 2);
  stream.SetPosition(0);
  if (std::toupper(signature[0]) != 'G' || std::toupper(signature[1]) != 'I') {
    carrierLoaded_ = false;
    throw FishException(fish_strings::sFileNotSupported);
  }
  if (!carrier_) throw EInvalidGraphicOperation("No carrier picture attached");

  // A header found in an earlier carrier says nothing about this one.
  dataStart_.reset();
  decodedFrame_ = -1;
  carrier_->LoadFromStream(stream);
  TScopeExit release([this] { ReleaseDecodedFrame(); });
  if (carrier_->BitDepth() != 8) {
    TGIFColorMap& table = carrier_->Header().GlobalColorTable;
    while (table.Count() < TGIFColorMap::kMaxColors) table.AddColor(0xFFFFFF);
  }

  carrierLoaded_ = true;
  nextFrameIndex_ = 0;
  EnterNextFrame();
  SetBitsPerSample(1);

  const int high = ReadHiddenByte();
  const int length = high * 256 + ReadHiddenByte();
  if (length != TFishHeader::kLengthPrefix) return;
  std::array<uint8_t, TFishHeader::kSize> header{};
  for (uint8_t& byte : header) byte = ReadHiddenByte();
  hiddenHeader_ = TFishHeader::Decode(header.data());
  if (hiddenHeader_.HasSignatures()) {
    ReadPosition start = Position();
    dataStart_ = start;
  }
}

void TFishImage::EnterNextFrame() {
  if (!carrierLoaded_ || !carrier_) return;
  const TGIFImageList& frames = carrier_->Frames();
  if (nextFrameIndex_ < frames.Count()) {
    const TGIFSubImage& frame = *frames.SubImages(nextFrameIndex_);
    currentFrame_ = nextFrameIndex_;
    pixelOffset_ = 0;
    pixelsLeft_ = frame.PixelData() || frame.IsCompact() ? frame.PixelDataSize() : 0;
    // No pixel value equals -1, so nothing is skipped unless the picture has several frames and
    // this one names a transparent index.
    skipIndex_ = -1;
    if (frames.Count() > 1 && frame.ControlExtension && frame.ControlExtension->HasTransparency())
      skipIndex_ = frame.ControlExtension->TransparentIndex();
    ++nextFrameIndex_;
    return;
  }
  currentFrame_ = -1;
  pixelOffset_ = 0;
  pixelsLeft_ = 0;
  throw FishException(fish_strings::sNotEnoughSpace);
}

uint8_t TFishImage::ReadPixel() {
  for (;;) {
    if (pixelsLeft_ <= 0) throw FishException(fish_strings::sReadDenied);
    // The picture may have changed since the frame was entered: look the
    // pixel up again rather than trusting an old address.
    TGIFSubImage* frame = nullptr;
    if (carrier_ && currentFrame_ >= 0 && currentFrame_ < carrier_->Frames().Count())
      frame = carrier_->Frames().SubImages(currentFrame_);
    // A compact frame is decoded while the walk is in it, one at a time.
    if (frame && currentFrame_ != decodedFrame_) {
      ReleaseDecodedFrame();
      decodedFrame_ = currentFrame_;
    }
    const uint8_t* pixels = frame ? frame->ReadablePixels() : nullptr;
    if (!pixels || pixelOffset_ >= frame->PixelDataSize()) throw FishException(fish_strings::sReadDenied);
    const uint8_t value = pixels[pixelOffset_];
    ++pixelOffset_;
    --pixelsLeft_;
    if (pixelsLeft_ == 0) EnterNextFrame();
    if (value != skipIndex_) return value;
  }
}

uint8_t TFishImage::ReadHiddenByte() {
  uint32_t r = 0;
  // Each round ends with a shift, so the return undoes the last one. At 4 bits, pixels 0x1A and
  // 0x35 make r 0xA0, then 0xA50, and the result is 0xA5.
  for (int i = 8 / bitsPerSample_; i > 0; --i) r = (r | (ReadPixel() & sampleMask_)) << bitsPerSample_;
  return static_cast<uint8_t>(r >> bitsPerSample_);
}

void TFishImage::ExtractPayload(TStream* stream) {
  if (!stream) return;
  if (!carrierLoaded_) throw FishException(fish_strings::sNoCarrierYet);
  if (!dataStart_) throw FishException(fish_strings::sNoFish);
  SetPosition(*dataStart_);
  TScopeExit release([this] { ReleaseDecodedFrame(); });
  SetBitsPerSample(hiddenHeader_.DataBitsPerSample());
  if (hiddenHeader_.PackageKind == 1) hiddenHeader_.Flags = TFishHeader::kDataPresent;
  if (!(hiddenHeader_.Flags & TFishHeader::kDataPresent)) return;

  const int64_t start = stream->Position();
  // Byte by byte into the stream: the length comes from the file and is
  // not a size to reserve.
  for (int32_t i = 0; i < hiddenHeader_.DataLength; ++i) {
    const uint8_t byte = ReadHiddenByte();
    stream->WriteBuffer(&byte, 1);
  }
  stream->SetPosition(start);
}

TFishImage::ReadPosition TFishImage::Position() const {
  return ReadPosition{currentFrame_, pixelOffset_, pixelsLeft_, nextFrameIndex_, skipIndex_};
}

void TFishImage::SetPosition(const ReadPosition& position) {
  currentFrame_ = position.frame;
  pixelOffset_ = position.offset;
  pixelsLeft_ = position.pixelsLeft;
  nextFrameIndex_ = position.nextFrameIndex;
  skipIndex_ = position.skipIndex;
}

void TFishImage::SetBitsPerSample(int bits) {
  bitsPerSample_ = bits;
  sampleMask_ = (1u << bits) - 1;
}

}  // namespace pellux
