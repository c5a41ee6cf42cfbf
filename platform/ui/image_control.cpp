#include <algorithm>

#include "platform/gdi/canvas.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/handler_guard.h"

namespace pellux {

TImage::TImage(TControl* parent) : TControl(parent) {
  // A changed picture may draw again.
  picture_.OnChange = [this](TPicture*) { drawFailed_ = false; };
}

TImage::~TImage() {
  // The graphic (and its painters) goes before the canvas they paint on.
  picture_.SetGraphic(nullptr);
  DestroyControlCanvas(canvas_);
}

TCanvas& TImage::Canvas() {
  if (!canvas_) {
    const int width = std::max(Width, 0), height = std::max(Height, 0);
    auto store = Application().Backend().CreatePixelStore(width, height);
    canvas_ = MakeControlCanvas(std::move(store), width, height, background_, [this] {
      if (OnCanvasChanged) OnCanvasChanged();
      // Shown: a palette the frame build realised needs no further change signal.
      if (TGraphic* g = picture_.Graphic()) g->PaletteModified = false;
    });
  }
  return *canvas_;
}

const uint32_t* TImage::Pixels() const { return canvas_ ? ControlCanvasPixels(*canvas_) : nullptr; }

int TImage::CanvasWidth() const { return canvas_ ? canvas_->PixelWidth() : 0; }
int TImage::CanvasHeight() const { return canvas_ ? canvas_->PixelHeight() : 0; }

TRect TImage::TakeChangedRect() { return canvas_ ? canvas_->TakeChangedRect() : TRect{}; }

void TImage::Resize(TColor background) {
  // The canvas lives for the control's life once painted (painters hold on
  // to it); until then it is made at the size the first paint finds.
  if (painted_) return;
  background_ = background;
  DestroyControlCanvas(canvas_);
}

TRect TImage::DestRect() const {
  TGraphic* g = picture_.Graphic();
  int pw = g ? g->GetWidth() : 0;
  int ph = g ? g->GetHeight() : 0;
  if (Stretch) return Rect(0, 0, Width, Height);
  if (Center) {
    // Division truncating toward zero, as the placement rule says.
    int left = (Width - pw) / 2;
    int top = (Height - ph) / 2;
    return Rect(left, top, left + pw, top + ph);
  }
  return Rect(0, 0, pw, ph);
}

void TImage::Paint() {
  painted_ = true;
  TGraphic* g = picture_.Graphic();
  if (!g || drawFailed_) return;
  try {
    g->Draw(Canvas(), DestRect());
    g->PaletteModified = false;
  } catch (...) {
    // Drawn again at every expose, a broken picture would bring the box
    // back each time: it waits for a change, over the background.
    drawFailed_ = true;
    if (canvas_) {
      canvas_->Brush.Color = background_;
      canvas_->Brush.Style = bsSolid;
      canvas_->FillRect(canvas_->ClipRect());
    }
    // Paints run inside the toolkit's drawing, where no dialog may open.
    ShowExceptionLater(std::current_exception());
  }
}

}  // namespace pellux
