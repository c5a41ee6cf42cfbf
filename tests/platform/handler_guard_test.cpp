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

class QuickThread : public TThread {
protected:
  void Execute() override {}
};

struct Window {
  TForm form;
  TLabel label{&form};
  TSpeedButton button{&form};
  Window() {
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
    std::function<void(Window&)> arm;   // makes the handler throw
    std::function<void(Window&)> fire;  // what the backend does
  };
  const std::vector<Case> cases = {
      {"key press", [](Window& w) { w.form.OnKeyPress = [](void*, char&) { Fail(); }; },
       [](Window& w) { w.form.HandleKeyPress('q'); }},
      {"key down", [](Window& w) { w.form.OnKeyDown = [](void*, int&, unsigned) { Fail(); }; },
       [](Window& w) { w.form.HandleKeyDown(vkLeft, 0); }},
      {"activation", [](Window& w) { w.form.OnActivate = [](void*) { Fail(); }; },
       [](Window& w) { w.form.Show(); }},
      {"menu command", [](Window&) {}, [](Window& w) { w.form.Menu[0].Click(); }},
      {"label click", [](Window& w) { w.label.OnClick = [](void*) { Fail(); }; },
       [](Window& w) { w.label.Click(); }},
      {"button click", [](Window& w) { w.button.OnClick = [](void*) { Fail(); }; },
       [](Window& w) { w.button.Click(); }},
      {"posted step", [](Window&) {},
       [](Window&) {
         TGuiThreadQueue::Post([] { Fail(); });
         ServiceGuiRequests();
       }},
      {"thread end handler", [](Window&) {},
       [](Window&) {
         QuickThread thread;
         thread.OnTerminate = [](TThread*) { Fail(); };
         thread.Start();
         thread.WaitFor();
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    {
      Window w;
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
  Window w;
  w.form.OnKeyPress = [](void*, char&) { throw EAbort("quiet"); };
  w.form.HandleKeyPress('q');
  TGuiThreadQueue::Post([] { throw 42; });
  ServiceGuiRequests();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Unknown exception."});
}

// Draws a red square, or fails while `broken` is set.
class TestGraphic : public TGraphic {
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
  auto owned = std::make_unique<TestGraphic>();
  TestGraphic* graphic = owned.get();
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
