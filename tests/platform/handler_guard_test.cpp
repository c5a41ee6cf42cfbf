// What escapes a handler the GUI thread runs is shown in the exception box
// and the program goes on; a picture whose draw failed waits for a change.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/errors.h"
#include "platform/gdi/canvas.h"
#include "platform/headless/headless_backend.h"
#include "platform/threads/gui_queue.h"
#include "platform/threads/thread.h"
#include "platform/ui/controls.h"

using namespace pellux;

namespace {

[[noreturn]] void Fail() { throw Exception("Broken handler"); }

class TQuickThread : public TThread {
protected:
  void Execute() override {}
};

struct TWindow {
  TForm form;
  TLabel label{&form};
  TSpeedButton button{&form};
  TWindow() {
    form.Menu.push_back(TMenuItem{"Exit1", "E&xit", [](void*) { Fail(); }, {}});
  }
};

class HandlerGuardTest : public ::testing::Test {
protected:
  void SetUp() override { ResetHeadless(); }
  void TearDown() override { ResetHeadless(); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> shown;
    for (const auto& m : Headless().messages) {
      EXPECT_EQ(m.kind, TMsgDlgKind::mtError);
      EXPECT_EQ(m.caption, Application().Title());
      shown.push_back(m.text);
    }
    return shown;
  }
};

TEST_F(HandlerGuardTest, EveryGuiHandlerShowsWhatEscapesAndGoesOn) {
  struct Case {
    const char* road;
    std::function<void(TWindow&)> arm;   // makes the handler throw
    std::function<void(TWindow&)> fire;  // what the backend does
  };
  const std::vector<Case> cases = {
      {"key press", [](TWindow& w) { w.form.OnKeyPress = [](void*, char&) { Fail(); }; },
       [](TWindow& w) { w.form.HandleKeyPress('q'); }},
      {"key down", [](TWindow& w) { w.form.OnKeyDown = [](void*, int&, unsigned) { Fail(); }; },
       [](TWindow& w) { w.form.HandleKeyDown(vkLeft, 0); }},
      {"activation", [](TWindow& w) { w.form.OnActivate = [](void*) { Fail(); }; },
       [](TWindow& w) { w.form.Show(); }},
      {"menu command", [](TWindow&) {}, [](TWindow& w) { w.form.Menu[0].Click(); }},
      {"label click", [](TWindow& w) { w.label.OnClick = [](void*) { Fail(); }; },
       [](TWindow& w) { w.label.Click(); }},
      {"button click", [](TWindow& w) { w.button.OnClick = [](void*) { Fail(); }; },
       [](TWindow& w) { w.button.Click(); }},
      {"posted step", [](TWindow&) {},
       [](TWindow&) {
         TGuiThreadQueue::Post([] { Fail(); });
         ServiceGuiRequests();
       }},
      {"thread end handler", [](TWindow&) {},
       [](TWindow&) {
         TQuickThread thread;
         thread.OnTerminate = [](TThread*) { Fail(); };
         thread.Start();
         thread.WaitFor();
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    {
      TWindow w;
      c.arm(w);
      c.fire(w);
      EXPECT_EQ(Boxes(), std::vector<std::string>{"Broken handler."}) << c.road;
      // The program goes on: the next input is handled as usual.
      int handled = 0;
      w.form.OnKeyPress = [&](void*, char&) { ++handled; };
      w.form.HandleKeyPress('x');
      EXPECT_EQ(handled, 1) << c.road;
    }
    TearDown();
  }
}

TEST_F(HandlerGuardTest, TheSilentExceptionShowsNothing) {
  TWindow w;
  w.form.OnKeyPress = [](void*, char&) { throw EAbort("quiet"); };
  w.form.HandleKeyPress('q');
  TGuiThreadQueue::Post([] { throw 42; });
  ServiceGuiRequests();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Unknown exception."});
}

// Draws a red square, or fails while `broken` is set.
class TTestGraphic : public TGraphic {
public:
  int GetWidth() const override { return 4; }
  int GetHeight() const override { return 4; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool GetEmpty() const override { return false; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
  void Draw(TCanvas& canvas, const TRect& rect) override {
    ++draws;
    canvas.Brush.Color = 0x0000FF;  // red, as a colour value
    canvas.FillRect(rect);
    if (broken) throw Exception("No global or local color table defined");
  }
  int draws = 0;
  bool broken = true;
};

TEST_F(HandlerGuardTest, AFailedDrawWaitsForTheGraphicToChange) {
  TForm form;
  TImage image(&form);
  image.SetBounds(0, 0, 8, 8);
  auto owned = std::make_unique<TTestGraphic>();
  TTestGraphic* graphic = owned.get();
  image.Picture().SetGraphic(std::move(owned));

  image.Paint();
  // The box waits for the loop: paints run inside the toolkit's drawing.
  EXPECT_TRUE(Boxes().empty());
  ServiceGuiRequests();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"No global or local color table defined."});
  // The half-drawn picture is replaced by the background.
  ASSERT_NE(image.Pixels(), nullptr);
  EXPECT_EQ(image.Pixels()[0], 0u);

  // Exposed again: not drawn, no second box.
  image.Paint();
  ServiceGuiRequests();
  EXPECT_EQ(graphic->draws, 1);
  EXPECT_EQ(Boxes().size(), 1u);

  // Once the graphic changes it is drawn again.
  graphic->broken = false;
  graphic->Changed();
  image.Paint();
  EXPECT_EQ(graphic->draws, 2);
  EXPECT_EQ(image.Pixels()[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
