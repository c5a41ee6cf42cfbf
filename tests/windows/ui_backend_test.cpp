// The Windows UI backend in a real message loop under the system (Wine in
// CI): window geometry, keys, the workers' requests in every loop, and the
// exception box on every road the loop runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/errors.h"
#include "platform/threads/gui_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/win32/ui/win32_ui.h"

using namespace pellux;

namespace {

class TTestForm : public TForm {
public:
  TTestForm() : Image(this) {
    Caption = "Backend test";
    Menu.push_back(TMenuItem{"File1", "&File", nullptr, {TMenuItem{"Exit1", "E&xit", nullptr, {}}}});
    Menu.push_back(TMenuItem{"About1", "&About", nullptr, {}});
    SetClientSize(392, 291);
  }
  TImage Image;

protected:
  void Resized() override { Image.SetBounds(0, 0, ClientWidth(), ClientHeight()); }
};

HWND windowOf(TForm& form) { return win32::PeerOf(form)->window; }

// Runs `body` on a helper thread while the GUI thread runs the form's loop.
void runLoopWith(TForm& form, std::function<void()> body) {
  std::thread helper(std::move(body));
  Application().Run(form);
  helper.join();
}

void closeFromWorker(TForm& form) {
  TGuiThreadQueue::RunInGuiThread([&] { form.Close(); });
}

BOOL CALLBACK findStaticText(HWND child, LPARAM found) {
  wchar_t kind[32] = {}, words[512] = {};
  ::GetClassNameW(child, kind, 32);
  if (::lstrcmpiW(kind, L"Static") == 0 && ::GetWindowTextW(child, words, 512) > 0) {
    *reinterpret_cast<std::wstring*>(found) = words;
    return FALSE;
  }
  return TRUE;
}

// The text of the system's message box captioned `caption`, answered with
// OK; "" when none appears within 10 s.
std::string answerMessageBox(const wchar_t* caption) {
  for (int i = 0; i < 1000; ++i) {
    if (HWND box = ::FindWindowW(L"#32770", caption)) {
      std::wstring text;
      ::EnumChildWindows(box, findStaticText, reinterpret_cast<LPARAM>(&text));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      std::string ascii;
      for (wchar_t c : text) ascii += static_cast<char>(c);
      return ascii;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

class Win32Backend : public ::testing::Test {
protected:
  void SetUp() override { TGuiThreadQueue::BindToCurrentThread(); }
  void TearDown() override { Application().ResetBackend(); }
};

TEST_F(Win32Backend, ClientAreaIsTheFormsClientSizeBelowTheMenuAndTheBorderIsFixed) {
  // The design's size and a picture's (the system keeps a window at least as
  // wide as its caption needs, so much narrower forms are not exact).
  for (SIZE client : {SIZE{392, 291}, SIZE{480, 442}, SIZE{392, 700}}) {
    TTestForm form;
    Application().SetMainForm(&form);
    form.SetClientSize(client.cx, client.cy);
    form.Show();
    RECT area{};
    ::GetClientRect(windowOf(form), &area);
    EXPECT_EQ(area.right, client.cx);
    EXPECT_EQ(area.bottom, client.cy);
    RECT picture{};
    ::GetClientRect(win32::PeerOf(form)->pictures.at(0).window, &picture);
    EXPECT_EQ(picture.right, form.Image.Width);
    EXPECT_EQ(picture.bottom, form.Image.Height);
    LONG style = ::GetWindowLongW(windowOf(form), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_NE(::GetMenu(windowOf(form)), nullptr);
    form.Close();
    form.Destroy();
  }
}

TEST_F(Win32Backend, CharacterKeysReachTheFormFromItsChildrenAndOtherKeysDoNot) {
  TTestForm form;
  Application().SetMainForm(&form);
  std::string typed;
  std::vector<int> down;
  form.OnKeyDown = [&](void*, int& key, unsigned) { down.push_back(key); };
  form.OnKeyPress = [&](void*, char& key) {
    typed += key;
    if (key == 27) form.Close();
  };
  form.Show();
  HWND child = win32::PeerOf(form)->pictures.at(0).window;
  ::PostMessageW(child, WM_KEYDOWN, VK_LEFT, 0);
  ::PostMessageW(child, WM_KEYDOWN, 'Q', 0);
  ::PostMessageW(child, WM_CHAR, 'q', 0);
  ::PostMessageW(windowOf(form), WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(windowOf(form), WM_CHAR, 27, 0);
  Application().Run(form);
  EXPECT_EQ(typed, std::string("q\x1b"));
  EXPECT_EQ(down, (std::vector<int>{vkLeft, 'Q', vkEscape}));
}

TEST_F(Win32Backend, WorkerRequestsRunInTheMainLoopAndInAModalLoop) {
  TTestForm main;
  TTestForm dialog;
  dialog.BorderStyle = TBorderStyle::bsDialog;
  Application().SetMainForm(&main);
  std::atomic<int> ranInGui{0};
  main.Menu[1].OnClick = [&](void*) {
    std::thread worker([&] {
      TGuiThreadQueue::RunInGuiThread([&] { ranInGui += TGuiThreadQueue::IsGuiThread(); });
      closeFromWorker(dialog);
    });
    dialog.ShowModal();  // returns once the worker's request closed it
    worker.join();
    TGuiThreadQueue::WaitUntil([&] { return ranInGui == 2; }, 10000);
    main.Close();
  };
  main.Show();
  ::PostMessageW(windowOf(main), WM_COMMAND, 2, 0);  // the About command
  runLoopWith(main, [&] {
    TGuiThreadQueue::RunInGuiThread([&] { ranInGui += TGuiThreadQueue::IsGuiThread(); });
  });
  EXPECT_EQ(ranInGui.load(), 2);
  EXPECT_FALSE(dialog.Visible());
}

// A 10 x 10 graphic that neither loads nor saves: the tests' graphics differ
// only in how they draw.
class TTenByTenGraphic : public TGraphic {
public:
  int GetWidth() const override { return 10; }
  int GetHeight() const override { return 10; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  bool GetEmpty() const override { return false; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};

// A graphic that fails its first draw: the paint road. Every road fails once
// only, so the repaint and the activation after the box do not fail again.
class TFailingGraphic : public TTenByTenGraphic {
public:
  void Draw(TCanvas&, const TRect&) override {
    if (!failed_) {
      failed_ = true;
      throw EInvalidGraphic("The picture cannot be drawn");
    }
  }

private:
  bool failed_ = false;
};

// Throws `error` the first time only.
template <class Error>
std::function<void()> once(const char* message) {
  auto fired = std::make_shared<bool>(false);
  return [fired, message] {
    if (*fired) return;
    *fired = true;
    throw Error(message);
  };
}

TEST_F(Win32Backend, AnExceptionOnEveryRoadOfTheLoopIsShownInTheExceptionBoxAndTheLoopGoesOn) {
  struct Road {
    const char* name;
    std::function<void(TTestForm&)> arm;      // makes the road throw
    std::function<void(TTestForm&)> trigger;  // makes the loop take it
  };
  const Road roads[] = {
      {"menu command",
       [](TTestForm& f) { f.Menu[1].OnClick = [fail = once<EInvalidGraphicOperation>("Menu failed")](void*) { fail(); }; },
       [](TTestForm& f) { ::PostMessageW(windowOf(f), WM_COMMAND, 2, 0); }},
      {"key",
       [](TTestForm& f) { f.OnKeyPress = [fail = once<EConvertError>("Key failed")](void*, char&) { fail(); }; },
       [](TTestForm& f) { ::PostMessageW(windowOf(f), WM_CHAR, 'k', 0); }},
      {"activation",
       [](TTestForm& f) { f.OnActivate = [fail = once<EOutOfResources>("Activation failed")](void*) { fail(); }; },
       [](TTestForm& f) { ::PostMessageW(windowOf(f), WM_ACTIVATE, WA_ACTIVE, 0); }},
      {"paint",
       [](TTestForm& f) { f.Image.Picture().SetGraphic(std::make_unique<TFailingGraphic>()); },
       [](TTestForm& f) { ::InvalidateRect(win32::PeerOf(f)->pictures.at(0).window, nullptr, FALSE); }},
      {"queued step",
       [](TTestForm&) {},
       [](TTestForm&) { TGuiThreadQueue::Post([] { throw EReadError("Step failed"); }); }},
  };
  const char* expected[] = {"Menu failed.", "Key failed.", "Activation failed.", "The picture cannot be drawn.",
                            "Step failed."};
  for (size_t i = 0; i < std::size(roads); ++i) {
    SCOPED_TRACE(roads[i].name);
    TTestForm form;
    Application().SetMainForm(&form);
    form.Show();
    // Activation and the first paint ran on show; arm the road afterwards.
    ::UpdateWindow(windowOf(form));
    roads[i].arm(form);
    roads[i].trigger(form);
    std::string shown;
    runLoopWith(form, [&] {
      shown = answerMessageBox(L"Pellux Executable Viewer");
      closeFromWorker(form);  // the loop is still there to run it
    });
    EXPECT_EQ(shown, expected[i]);
    form.OnActivate = nullptr;
    form.Image.Picture().SetGraphic(nullptr);
    form.Destroy();
  }
}

// A still picture: a fixed colour, counting its draws.
class TCountingGraphic : public TTenByTenGraphic {
public:
  void Draw(TCanvas& canvas, const TRect& rect) override {
    ++draws;
    canvas.Brush.Color = clBlue;
    canvas.FillRect(rect);
  }
  std::atomic<int> draws{0};
};

HWND pictureWindowOf(TForm& form) { return win32::PeerOf(form)->pictures.at(0).window; }

// What the picture's window shows at a client point, as 0x00BBGGRR.
::COLORREF shownAt(HWND window, int x, int y) {
  ::HDC dc = ::GetDC(window);
  const ::COLORREF color = ::GetPixel(dc, x, y);
  ::ReleaseDC(window, dc);
  return color;
}

// An expose draws the picture once and shows it; a frame a worker's request
// draws is on the screen when the request is done. Neither leaves a paint
// pending behind it (a paint that asks for the next one spins the loop).
TEST_F(Win32Backend, PicturesAreShownWithoutPaintsLeftPending) {
  TTestForm form;
  Application().SetMainForm(&form);
  auto graphic = std::make_unique<TCountingGraphic>();
  TCountingGraphic& still = *graphic;
  form.Image.Picture().SetGraphic(std::move(graphic));
  form.Show();
  ::UpdateWindow(windowOf(form));
  HWND picture = pictureWindowOf(form);
  bool pendingAfterExpose = true, pendingAfterFrame = true;
  ::COLORREF afterExpose = 0, afterFrame = 0;
  runLoopWith(form, [&] {
    // The loop settles: the paint the draw asked for shows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TGuiThreadQueue::RunInGuiThread([&] {
      pendingAfterExpose = ::GetUpdateRect(picture, nullptr, FALSE) != FALSE;
      afterExpose = shownAt(picture, 5, 5);
    });
    TGuiThreadQueue::RunInGuiThread([&] {
      TCanvas& canvas = form.Image.Canvas();
      canvas.Brush.Color = clWhite;
      canvas.FillRect(Rect(2, 2, 8, 8));
    });
    TGuiThreadQueue::RunInGuiThread([&] {
      pendingAfterFrame = ::GetUpdateRect(picture, nullptr, FALSE) != FALSE;
      afterFrame = shownAt(picture, 5, 5);
    });
    closeFromWorker(form);
  });
  EXPECT_EQ(still.draws.load(), 1);
  EXPECT_FALSE(pendingAfterExpose);
  EXPECT_EQ(afterExpose, ::COLORREF(clBlue));
  EXPECT_FALSE(pendingAfterFrame);
  EXPECT_EQ(afterFrame, ::COLORREF(clWhite));
  form.Image.Picture().SetGraphic(nullptr);
}

}  // namespace
