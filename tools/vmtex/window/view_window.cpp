// vmtex-view: the window of `vmtex view`. The pictures are drawn by the same viewer that draws
// vmtex's screenshots; this program adds the window, its keys and the frame loop.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/api/win32.h"
#include "vmtex/artist_commands.h"
#include "vmtex/view.h"

using namespace vellomir;
using namespace vellomir::vmtex;

namespace {

constexpr char kClassName[] = "vmtex-view";
constexpr DWORD kWindowStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr UINT kWndClassExSize = 48;  // the 32-bit WNDCLASSEXA record
constexpr double kPanStep = 64;       // screen pixels per arrow key press
// Factor for each Z press; X divides by it, so Z then X returns to the same zoom.
constexpr double kZoomStep = 2;

// Set only while the message loop runs, so key messages that arrive before a file is open or after
// the viewer is gone are ignored.
Viewer* viewer = nullptr;
// Frames are drawn only after a handled key; it starts true so the first idle pass draws the first
// frame.
bool redraw = true;

// Wraps around the list and tries at most count - 1 other files, so the current file is never
// reopened; with one file nothing is tried, and if every other file fails the current one stays
// shown.
void OpenNeighbour(int step) {
  const size_t count = viewer->fileCount();
  size_t index = viewer->fileIndex();
  // Unreadable files are reported and passed over.
  for (size_t tried = 1; tried < count; ++tried) {
    // Adding count keeps the unsigned sum from wrapping below zero when step is -1: count 3, index
    // 0 gives (0 + 3 - 1) % 3 = 2.
    index = (index + count + step) % count;
    std::string error;
    if (viewer->OpenFile(index, &error)) return;
    std::fprintf(stderr, "vmtex: %s: %s\n", viewer->FilePath(index).c_str(), error.c_str());
  }
}

void Key(WPARAM key) {
  // The high bit means Shift is down now; it reverses the direction of F and S.
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  switch (key) {
    case VK_ESCAPE:
    // Returns without asking for a redraw, since the loop is about to end.
    case 'Q': PostQuitMessage(0); return;
    case VK_PRIOR: viewer->StepLevel(-1); break;
    case VK_NEXT: viewer->StepLevel(1); break;
    case 'F': viewer->StepFace(shift ? -1 : 1); break;
    case 'S': viewer->StepSlice(shift ? -1 : 1); break;
    case 'Z': viewer->Zoom(kZoomStep); break;
    case 'X': viewer->Zoom(1 / kZoomStep); break;
    case '0': viewer->FitZoom(); break;
    case '1': viewer->ZoomTo(1); break;
    case VK_LEFT: viewer->Pan(kPanStep, 0); break;
    case VK_RIGHT: viewer->Pan(-kPanStep, 0); break;
    case VK_UP: viewer->Pan(0, kPanStep); break;
    case VK_DOWN: viewer->Pan(0, -kPanStep); break;
    case 'B': viewer->SetMode(ViewMode::Blend); break;
    case 'A': viewer->SetMode(ViewMode::AlphaOnly); break;
    case 'C': viewer->SetMode(ViewMode::ColorOnly); break;
    case 'N':
    case VK_SPACE: OpenNeighbour(1); break;
    case 'P':
    case VK_BACK: OpenNeighbour(-1); break;
    // Keys not listed return here, so they cause no redraw.
    default: return;
  }
  redraw = true;
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  // Every message, keys included, still goes on to the default handler.
  if (message == WM_KEYDOWN && viewer) Key(wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  ViewOptions o;
  bool help = false;
  // --help is checked first, so it wins over any complaint; usage errors exit with 2, other
  // failures with 1.
  const std::string complaint = ParseViewOptions(SplitArguments(argc, argv, 1), &o, &help);
  if (help) {
    std::fputs(kViewUsage, stdout);
    return 0;
  }
  if (!complaint.empty()) {
    std::fprintf(stderr, "vmtex: %s; see `vmtex view --help`\n", complaint.c_str());
    return 2;
  }
  WNDCLASSEXA wc{};
  wc.cbSize = kWndClassExSize;
  wc.lpfnWndProc = WindowProc;
  wc.lpszClassName = kClassName;
  // The frame and caption are added so the client area matches the back buffer of width x height
  // that Viewer expects.
  const int outerWidth = static_cast<int>(o.width) + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  const int outerHeight = static_cast<int>(o.height) + GetSystemMetrics(SM_CYCAPTION) +
                          2 * GetSystemMetrics(SM_CYDLGFRAME);
  HWND window =
      RegisterClassExA(&wc)
          ? CreateWindowExA(WS_EX_APPWINDOW, kClassName, "vmtex view", kWindowStyle, 80, 60,
                            outerWidth, outerHeight, nullptr, nullptr, nullptr, nullptr)
          : nullptr;
  if (!window) {
    std::fprintf(stderr,
                 "vmtex: view needs a window system: no window could be opened here "
                 "(no display?); --screenshot OUT.png draws without one\n");
    return 1;
  }
  ShowWindow(window, SW_SHOW);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  IDirect3DDevice8* device = nullptr;
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = o.width;
  pp.BackBufferHeight = o.height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
    std::fprintf(stderr, "vmtex: the software device could not be created\n");
    if (d3d) d3d->Release();
    return 1;
  }
  int exitCode = 0;
  {
    // Scoped in a block so the viewer and its device resources go before the device is released.
    Viewer view(device, o);
    std::string error;
    size_t first = 0;
    bool started = view.Start(&error);
    if (!started) std::fprintf(stderr, "vmtex: %s\n", error.c_str());
    // Files are tried in order until one opens; any failure sets exit code 1 even if a later file
    // opens, and if none opens the loop is never entered.
    while (started && !view.OpenFile(first, &error)) {
      std::fprintf(stderr, "vmtex: %s: %s\n", o.files[first].c_str(), error.c_str());
      exitCode = 1;
      if (++first == o.files.size()) started = false;
    }
    if (started) {
      viewer = &view;
      MSG msg{};
      bool timed = !o.timing;
      for (;;) {
        // PM_NOREMOVE only checks the queue; GetMessageA then takes the message and returns 0 on
        // WM_QUIT, which ends the loop. Drawing happens only when the queue is empty.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
          if (!GetMessageA(&msg, nullptr, 0, 0)) break;
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
        } else if (redraw) {
          redraw = false;
          const HRESULT hr = view.DrawFrame();
          if (FAILED(hr)) std::fprintf(stderr, "vmtex: cannot draw (0x%08X)\n", unsigned(hr));
          if (!timed) {
            timed = true;
            // start was taken at the top of main, so this includes parsing, window and device
            // creation.
            ReportFirstFrame(start);
          }
        }
      }
      // Cleared before the viewer is destroyed, so later messages cannot reach it.
      viewer = nullptr;
    } else {
      exitCode = 1;
    }
  }
  device->Release();
  d3d->Release();
  return exitCode;
}
