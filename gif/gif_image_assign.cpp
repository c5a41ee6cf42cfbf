// Copies of pictures and frames, and frames added to a picture. A frame's
// extensions are copied by writing them in GIF form and reading them back,
// so the copy's control extension and transparency come out as a read would
// set them.
#include <algorithm>
#include <cstring>
#include <string>

#include "gif/gif_extension_blocks.h"
#include "gif/gif_image.h"
#include "gif/gif_strings.h"
#include "platform/gdi/bitmap.h"

namespace pellux {

namespace {
void writeExtension(TStream& stream, const TGIFExtension& extension) {
  if (auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension))
    control->SaveToStream(stream);
  else if (auto* text = dynamic_cast<const TGIFTextExtension*>(&extension))
    text->SaveToStream(stream);
  else if (auto* comment = dynamic_cast<const TGIFCommentExtension*>(&extension))
    comment->SaveToStream(stream);
  else if (auto* application = dynamic_cast<const TGIFApplicationExtension*>(&extension))
    application->SaveToStream(stream);
}

std::string classNameOf(const TGraphic& graphic) {
  if (dynamic_cast<const TBitmap*>(&graphic)) return "TBitmap";
  if (dynamic_cast<const TGIFImage*>(&graphic)) return "TGIFImage";
  return "TGraphic";
}
}  // namespace

void TGIFSubImage::Assign(TGIFSubImage& source) {
  if (&source == this) return;
  Clear();
  if (source.IsEmpty()) return;
  ImageDescriptor = source.ImageDescriptor;
  TransparentFlag = source.TransparentFlag;
  AllocatePixels();
  // A compact source decodes for the copy and goes back to its encoded data.
  const bool decodedHere = source.IsCompact() && !source.PixelData();
  if (PixelData() && source.ReadablePixels())
    std::memcpy(PixelData(), source.PixelData(), size_t(std::min(PixelDataSize(), source.PixelDataSize())));
  if (decodedHere) source.ReleaseDecodedPixels();
  LocalColorTable().Assign(source.LocalColorTable());
  if (source.Extensions().Count() > 0) {
    TMemoryStream stream;
    for (int i = 0; i < source.Extensions().Count(); ++i) writeExtension(stream, *source.Extensions().ExtensionItems(i));
    stream.SetPosition(0);
    Extensions().LoadFromStream(stream, *this);
  }
  if (source.Bitmap) {
    TFrameBitmap copy = MakeFrameBitmap();
    copy->Assign(*source.AcquireBitmap());
    Bitmap = std::move(copy);
  }
}

int TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
  if (!frame || frame->OwnerImage() != this) RaiseGIFError(gif_strings::sUnsupportedObject);
  // The frame list must not grow under a painter thread reading it.
  StopAllPainters();
  const int index = frames_->Add(std::move(frame));
  FreeRenderBitmap();
  Changed();
  return index;
}

int TGIFImage::AddFrame(TGraphic& graphic) {
  // Making a frame from a bitmap of other colours is the colour reduction's
  // work, which the viewer never needs: the new frame cannot take it.
  if (auto* gif = dynamic_cast<TGIFImage*>(&graphic)) {
    if (gif->Frames().Count() > 0) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(*gif->Frames().SubImages(0));
      return AddFrame(std::move(frame));
    }
  }
  throw EConvertError("Cannot assign a " + classNameOf(graphic) + " to a TGIFSubImage");
}

void TGIFImage::Assign(TGraphic* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  auto* gif = dynamic_cast<TGIFImage*>(source);
  if (!gif) {
    Clear();
    try {
      AddFrame(*source);
    } catch (const EConvertError&) {
      throw EConvertError("Cannot assign a " + classNameOf(*source) + " to a TGIFImage");
    }
    return;
  }
  Clear();
  OnProgress = gif->OnProgress;
  OnGIFWarning = gif->OnGIFWarning;
  struct ResetHandlers {
    TGIFImage& picture;
    ~ResetHandlers() {
      picture.OnProgress = nullptr;
      picture.OnGIFWarning = nullptr;
    }
  } resetHandlers{*this};
  Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gif_strings::sCopying);
  try {
    header_->Assign(gif->Header());
    PainterPriority = gif->PainterPriority;
    BackdropColor = gif->BackdropColor;
    paintOptions_ = gif->paintOptions_;
    const int count = gif->Frames().Count();
    for (int i = 0; i < count; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(*gif->Frames().SubImages(i));
      AddFrame(std::move(frame));
      Progress(this, TProgressStage::psRunning, MulDiv(i + 1, 100, count), false, TRect{}, gif_strings::sCopying);
    }
  } catch (...) {
    Progress(this, TProgressStage::psEnding, 0, false, TRect{}, gif_strings::sCopying);
    throw;
  }
  Progress(this, TProgressStage::psEnding, 100, false, TRect{}, gif_strings::sCopying);
}

}  // namespace pellux
