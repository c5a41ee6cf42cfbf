#pragma once
// The GIF picture: a graphic holding the header and the frames read from a
// GIF stream, with its warning and progress events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gif/gif_header.h"
#include "gif/gif_subimage.h"
#include "gif/gif_unit.h"
#include "platform/ui/graphic.h"

enum class TProgressStage { psStarting, psRunning, psEnding };

using TGIFWarningEvent = std::function<void(TGIFObject* sender, int severity, const std::string& message)>;
using TProgressEvent = std::function<void(TGIFObject* sender, TProgressStage stage, int percentDone,
                                          bool redrawNow, const TRect& rect, const std::string& message)>;

class TGIFImage : public TGraphic, public TGIFObject {
public:
  // Pixel data a picture may hold in all its frames together.
  static constexpr int64_t kDefaultPixelBudget = int64_t{4} << 30;

  TGIFImage();
  ~TGIFImage() override;

  TGIFHeader& Header() { return *header_; }
  const TGIFHeader& Header() const { return *header_; }
  TGIFImageList& Frames() { return *frames_; }
  const TGIFImageList& Frames() const { return *frames_; }

  int GetWidth() const override { return header_->ScreenDescriptor.LogicalScreenWidth; }
  int GetHeight() const override { return header_->ScreenDescriptor.LogicalScreenHeight; }
  // "Image width/height too small for contained frames" when a frame reaches
  // past the new size.
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool GetEmpty() const override { return frames_->Count() == 0; }
  int BitDepth() const;
  int ColorResolution() const;

  // Replaces the content with the GIF at the stream's position. On failure
  // the stream is back where it was and what was read before stays.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;
  // Drawing arrives with the renderer.
  void Draw(TCanvas& canvas, const TRect& rect) override;

  HGDIOBJ GetPalette() override { return palette_; }
  void SetPalette(HGDIOBJ palette) override;

  // Drops every frame, the global colour table, the screen size, the palette.
  void Clear();

  virtual void ReportWarning(TGIFObject* sender, int severity, const std::string& message);
  void Progress(TGIFObject* sender, TProgressStage stage, int percentDone, bool redrawNow, const TRect& rect,
                const std::string& message);
  // Stream position as a rounded percentage of the stream's size.
  static int LoadPercent(TStream& stream);

  TGIFWarningEvent OnGIFWarning;
  TProgressEvent OnProgress;

  // Pixel bytes of all frames together; a frame past it fails to allocate.
  int64_t PixelBudget = kDefaultPixelBudget;
  bool ClaimPixelBytes(int64_t bytes);
  void ReleasePixelBytes(int64_t bytes);
  int64_t PixelBytesInUse() const { return pixelBytesInUse_; }

private:
  std::unique_ptr<TGIFImageList> frames_;
  std::unique_ptr<TGIFHeader> header_;
  HPALETTE palette_ = nullptr;
  int64_t pixelBytesInUse_ = 0;
};
