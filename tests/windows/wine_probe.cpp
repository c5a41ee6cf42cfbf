// A Windows helper for the end-to-end tests under Wine: finds the viewer's
// windows by caption and reports their geometry and texts, captures the
// client area through the screen, times its changes, and types keys.
//   wine-probe wait TITLE TIMEOUT_MS         -> "x y width height" of the client area, on the screen
//   wine-probe texts TITLE                   -> one line per child window: class<TAB>text
//   wine-probe capture TITLE COUNT MS PREFIX -> COUNT raw top-down BGRA files PREFIX-N.bgra
//   wine-probe changes TITLE SECONDS [X Y W H] -> one line per change of the client area (or of that part of it):
//                                               milliseconds since the last
//   wine-probe key TITLE TEXT                -> types TEXT into the window ("{esc}", "{enter}", "{alt-X}" for Alt+X)
//   wine-probe click TITLE X Y               -> a left click at client coordinates X, Y
//   wine-probe pushed TITLE X Y PATH         -> the client area, top-down BGRA, to PATH while the button at X, Y
//                                               shows itself pushed
//   wine-probe close TITLE                   -> asks the window to close
//   wine-probe frame TITLE PATH              -> the whole window with its frame, top-down BGRA, to PATH; "width height"
// Exit status 0 on success, 2 when the window is not there.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(size_t(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

HWND FindVisible(const std::wstring& title, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND window = FindWindowW(nullptr, title.c_str());
    if (window && IsWindowVisible(window)) return window;
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}

RECT ClientOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

// A rectangle of the screen, top-down BGRA.
std::vector<unsigned char> CaptureScreen(RECT r) {
  int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<unsigned char> pixels(size_t(w) * size_t(h) * 4);
  if (w <= 0 || h <= 0) return pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  memcpy(pixels.data(), bits, pixels.size());
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The client area's pixels as the screen shows them.
std::vector<unsigned char> Capture(HWND window) { return CaptureScreen(ClientOnScreen(window)); }

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t cls[128] = {}, text[1024] = {};
  GetClassNameW(child, cls, 128);
  GetWindowTextW(child, text, 1024);
  std::string line = Utf8(text);
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  std::printf("%s\t%s\n", Utf8(cls).c_str(), line.c_str());
  return TRUE;
}

void Press(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

void TypeKeys(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 5, "{esc}") == 0) {
      Press(VK_ESCAPE, false), Press(VK_ESCAPE, true);
      i += 4;
    } else if (text.compare(i, 7, "{enter}") == 0) {
      Press(VK_RETURN, false), Press(VK_RETURN, true);
      i += 6;
    } else if (text.compare(i, 5, "{alt-") == 0 && i + 6 < text.size() && text[i + 6] == '}') {
      WORD letter = WORD(toupper(static_cast<unsigned char>(text[i + 5])));
      Press(VK_MENU, false), Press(letter, false), Press(letter, true), Press(VK_MENU, true);
      i += 6;
    } else {
      SHORT vk = VkKeyScanW(wchar_t(static_cast<unsigned char>(text[i])));
      if (vk & 0x100) Press(VK_SHIFT, false);
      Press(WORD(vk & 0xFF), false), Press(WORD(vk & 0xFF), true);
      if (vk & 0x100) Press(VK_SHIFT, true);
    }
    Sleep(30);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wine-probe wait|texts|capture|changes|key|close TITLE ...\n");
    return 1;
  }
  std::string command = argv[1];
  DWORD timeout = command == "wait" && argc > 3 ? DWORD(std::atol(argv[3])) : 10000;
  HWND window = FindVisible(Wide(argv[2]), timeout);
  if (!window) {
    std::fprintf(stderr, "wine-probe: no visible window \"%s\"\n", argv[2]);
    return 2;
  }
  if (command == "wait") {
    RECT r = ClientOnScreen(window);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else if (command == "texts") {
    EnumChildWindows(window, PrintChild, 0);
  } else if (command == "capture" && argc == 6) {
    int count = std::atoi(argv[3]), pause = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
      std::vector<unsigned char> pixels = Capture(window);
      std::string name = std::string(argv[5]) + "-" + std::to_string(i) + ".bgra";
      FILE* out = std::fopen(name.c_str(), "wb");
      if (!out) return 1;
      std::fwrite(pixels.data(), 1, pixels.size(), out);
      std::fclose(out);
      Sleep(DWORD(pause));
    }
    RECT r = ClientOnScreen(window);
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
  } else if (command == "changes" && (argc == 4 || argc == 8)) {
    // No multimedia timers here: loading the sound drivers beside a viewer
    // that is starting its own can hang under Wine.
    DWORD end = GetTickCount() + DWORD(std::atof(argv[3]) * 1000);
    // A small part is read in well under a millisecond: a large client
    // area's reads would round the intervals.
    RECT watched = ClientOnScreen(window);
    if (argc == 8) {
      const LONG left = watched.left + std::atol(argv[4]), top = watched.top + std::atol(argv[5]);
      watched = RECT{left, top, left + std::atol(argv[6]), top + std::atol(argv[7])};
    }
    auto Capture = [&watched](HWND) { return CaptureScreen(watched); };
    std::vector<unsigned char> last = Capture(window);
    LARGE_INTEGER frequency, before, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    bool first = true;
    while (int(GetTickCount() - end) < 0) {
      std::vector<unsigned char> shot = Capture(window);
      QueryPerformanceCounter(&now);
      if (shot != last) {
        if (!first) std::printf("%.2f\n", double(now.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart));
        first = false;
        before = now;
        last.swap(shot);
      }
    }
  } else if (command == "key" && argc == 4) {
    SetForegroundWindow(window);
    Sleep(100);
    TypeKeys(argv[3]);
  } else if (command == "click" && argc == 5) {
    SetForegroundWindow(window);
    Sleep(100);
    POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    // Each event says where it happens: a pointer position that the display
    // reports late must not move the click elsewhere.
    INPUT clicks[2] = {};
    for (INPUT& click : clicks) {
      click.type = INPUT_MOUSE;
      click.mi.dx = LONG(MulDiv(at.x, 65535, std::max(GetSystemMetrics(SM_CXSCREEN) - 1, 1)));
      click.mi.dy = LONG(MulDiv(at.y, 65535, std::max(GetSystemMetrics(SM_CYSCREEN) - 1, 1)));
    }
    clicks[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof clicks[0]);
  } else if (command == "pushed" && argc == 6) {
    POINT at{std::atoi(argv[3]), std::atoi(argv[4])};
    HWND button = ChildWindowFromPoint(window, at);
    if (!button || button == window) {
      std::fprintf(stderr, "wine-probe: no control there\n");
      return 1;
    }
    // The pointer off the button first: its tooltip goes.
    POINT away{2, 2};
    ClientToScreen(window, &away);
    SetCursorPos(away.x, away.y);
    Sleep(600);
    SendMessageW(button, BM_SETSTATE, TRUE, 0);
    Sleep(200);
    std::vector<unsigned char> pixels = Capture(window);
    SendMessageW(button, BM_SETSTATE, FALSE, 0);
    FILE* out = std::fopen(argv[5], "wb");
    if (!out) return 1;
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
  } else if (command == "frame" && argc == 4) {
    RECT r{};
    GetWindowRect(window, &r);
    std::vector<unsigned char> pixels = CaptureScreen(r);
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
    std::printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
  } else if (command == "close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    std::fprintf(stderr, "wine-probe: bad arguments\n");
    return 1;
  }
  return 0;
}
