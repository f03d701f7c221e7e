// Windows, the message queue, the keyboard, the clock and message boxes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/api/win32.h"
#include "platform/runtime/win32/sdl_backend.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;

// What RecordingProc keeps for each call; lParam is not stored.
struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
};
// Filled by RecordingProc and cleared in SetUp, so each test sees only its own messages.
std::vector<Received> received;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back({window, message, wParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::ResetAll();
    t::SetHeadless(true);
    received.clear();
  }
  void TearDown() override { t::ResetAll(); }

  // Returns the class atom, or 0 when registration fails.
  static ATOM Register(const char* name) {
    WNDCLASSEXA wc{};
    wc.cbSize = 48;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = RecordingProc;
    wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    return RegisterClassExA(&wc);
  }

  // A window whose outer size is derived from the system metrics, as the game does it.
  static HWND CreateGameLikeWindow(int clientWidth, int clientHeight) {
    // Worked through for a 640x480 client: the outer size adds two dialog frames across and the
    // caption plus two frames down, and creation subtracts the same metrics again, as the
    // client-area test checks.
    int width = clientWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int height =
        clientHeight + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    return CreateWindowExA(0x00040108, "abc", "Vellomir", 0x90C80000, 120, 100, width, height,
                           nullptr, nullptr, nullptr, nullptr);
  }

  // Collects message ids in queue order, stops after WM_QUIT without dispatching it, and
  // dispatches everything else.
  static std::vector<UINT> Drain() {
    std::vector<UINT> messages;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      messages.push_back(msg.message);
      if (msg.message == WM_QUIT) break;
      DispatchMessageA(&msg);
    }
    return messages;
  }
};

TEST_F(WindowsTest, ClientAreaIsOuterSizeLessFrameAndCaption) {
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  ASSERT_NE(window, nullptr);
  RECT client{};
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // A headless window has no SDL window behind it.
  EXPECT_EQ(vellomir::platform::SdlWindowOf(window), nullptr);  // headless

  // CreatedWindows records the arguments of each successful creation.
  ASSERT_EQ(t::CreatedWindows().size(), 1u);
  const t::CreatedWindow& created = t::CreatedWindows()[0];
  EXPECT_EQ(created.exStyle, 0x00040108u);
  EXPECT_EQ(created.className, "abc");
  EXPECT_EQ(created.title, "Vellomir");
  EXPECT_EQ(created.style, 0x90C80000u);
  EXPECT_EQ(created.x, 120);
  EXPECT_EQ(created.y, 100);
  EXPECT_EQ(created.handle, window);
  // The procedure saw the window being created.
  ASSERT_FALSE(received.empty());
  // WM_CREATE reaches the procedure during CreateWindowExA, before the handle is returned.
  EXPECT_EQ(received[0].message, static_cast<UINT>(WM_CREATE));
  EXPECT_TRUE(ShowWindow(window, SW_SHOW));
  EXPECT_TRUE(UpdateWindow(window));
}

TEST_F(WindowsTest, ClassAndWindowCreationFailures) {
  // The class is not registered yet, so creation fails and sets the error code.
  EXPECT_EQ(CreateGameLikeWindow(640, 480), nullptr);  // no such class yet
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  ASSERT_NE(Register("abc"), 0);
  EXPECT_EQ(Register("ABC"), 0);  // class names compare case-insensitively
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // The seam makes the next registrations fail even for a name that is free.
  t::FailRegisterClass(true);
  EXPECT_EQ(Register("other"), 0);
  t::FailCreateWindow(true);
  EXPECT_EQ(CreateGameLikeWindow(640, 480), nullptr);
  // A failed creation leaves no entry in the created-window list.
  EXPECT_TRUE(t::CreatedWindows().empty());
  t::FailCreateWindow(false);
  EXPECT_NE(CreateGameLikeWindow(640, 480), nullptr);

  RECT r;
  EXPECT_FALSE(GetClientRect(nullptr, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowsTest, PostedMessagesInOrderThenQuitWithItsCode) {
  // Posted before the window exists: delivered to the main window once it does.
  t::PostWindowMessage(nullptr, WM_KEYDOWN, VK_LEFT, 0);
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  t::PostWindowMessage(window, WM_KEYUP, VK_LEFT, 0);
  PostQuitMessage(7);

  MSG msg{};
  // Looking without removing leaves the message where it is.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.hwnd, window);
  // GetMessageA returns 1 for any message other than WM_QUIT.
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_LEFT));
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYUP));
  // WM_QUIT comes after the posted messages, with the exit code in wParam, and only once.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  // GetMessageA returns 0 for WM_QUIT, and wParam carries the 7 passed to PostQuitMessage.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 7u);
  // The queue is empty afterwards; WM_QUIT is not delivered again.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WindowsTest, ClosingTheWindowReachesTheProcedureAsDestroy) {
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  received.clear();
  // CloseWindow queues WM_CLOSE; the key posted next is dropped along with the window.
  t::CloseWindow(window);
  t::PostWindowMessage(window, WM_KEYDOWN, VK_RETURN, 0);  // dropped with the window
  // Only WM_CLOSE was queued; WM_DESTROY reaches the procedure straight from the default handling
  // of WM_CLOSE, never through the queue.
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_CLOSE}));
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(received[1].message, static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(received[1].window, window);
  RECT r;
  // The destroyed window's handle is no longer valid.
  EXPECT_FALSE(GetClientRect(window, &r));
}

TEST_F(WindowsTest, TranslateMessageAddsCharacters) {
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  MSG key{window, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  // A letter key queues a WM_CHAR and returns TRUE; an arrow key queues nothing and returns FALSE.
  EXPECT_TRUE(TranslateMessage(&key));
  MSG arrow{window, WM_KEYDOWN, VK_LEFT, 0, 0, {0, 0}};
  EXPECT_FALSE(TranslateMessage(&arrow));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
  // The virtual key for a letter is the capital, but the character delivered is lower case.
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>('a'));
}

TEST_F(WindowsTest, IdleHookRunsWhenNothingWaits) {
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  int idleCalls = 0;
  // The hook runs each time PeekMessageA finds the queue empty, and the third run posts Escape.
  t::SetIdleHook([&] {
    if (++idleCalls == 3) t::PostWindowMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // The third idle call posts, and the same call returns the message.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(idleCalls, 3);
}

TEST_F(WindowsTest, ScriptedKeysAndFakeClock) {
  EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);
  t::SetKeyDown(VK_RETURN, true);
  // The high bit, 0x8000, marks a key that is down.
  EXPECT_NE(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), 0);
  t::SetKeyDown(VK_RETURN, false);
  EXPECT_EQ(GetAsyncKeyState(VK_RETURN), 0);

  t::SetFakeTime(0xFFFFFFF0u);
  EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 = 0x100000010, and the 32-bit counter keeps 0x10.
  t::AdvanceFakeTime(0x20);  // wraps like the real counter
  EXPECT_EQ(timeGetTime(), 0x10u);
  t::UseRealTime();
  DWORD a = timeGetTime();
  SDL_Delay(20);
  DWORD b = timeGetTime();
  // Unsigned b - a stays right across a wrap; the range allows for timer granularity and a slow
  // machine.
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 1000u);
}

TEST_F(WindowsTest, MessageBoxesAreCapturedWhenHeadless) {
  // Headless, MessageBoxA shows nothing, returns IDOK and records the call.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "ERROR", MB_ICONERROR), IDOK);
  ASSERT_EQ(t::CapturedMessageBoxes().size(), 1u);
  EXPECT_EQ(t::CapturedMessageBoxes()[0].owner, nullptr);
  EXPECT_EQ(t::CapturedMessageBoxes()[0].text, "text");
  EXPECT_EQ(t::CapturedMessageBoxes()[0].caption, "ERROR");
  // The type is stored as given; MB_ICONERROR is 0x10.
  EXPECT_EQ(t::CapturedMessageBoxes()[0].type, 0x10u);
}

// Without a display nothing can be shown, yet a start-up error must not vanish silently.
TEST_F(WindowsTest, MessageBoxTextReachesStderrWhenNoDisplayCanShowIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  t::ResetAll();  // the backend decided by the environment, not forced
  if (!t::WindowBackendName().empty()) GTEST_SKIP() << "a display is open here";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "no device", "ERROR", MB_ICONERROR), IDOK);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The text is printed as caption, a colon, then the message.
  EXPECT_NE(err.find("ERROR: no device"), std::string::npos) << err;
  EXPECT_EQ(t::CapturedMessageBoxes().size(), 1u);

  // A test that forces headless mode or asks for captures gets no output.
  for (bool forced : {true, false}) {
    // Reset so that each round starts from the environment's choice and an empty capture list.
    t::ResetAll();
    if (forced)
      t::SetHeadless(true);
    else
      t::CaptureMessageBoxes(true);
    ::testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "quiet", "ERROR", MB_ICONERROR);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << forced;
    // The call is captured in both rounds, even though nothing is printed.
    EXPECT_EQ(t::CapturedMessageBoxes().size(), 1u) << forced;
  }
}

TEST_F(WindowsTest, StockIconsAndCursorsAreDistinctHandles) {
  HICON logo = LoadIconA(nullptr, IDI_WINLOGO);
  EXPECT_NE(logo, nullptr);
  // The same stock id gives the same handle each time, and different ids give different handles.
  EXPECT_EQ(LoadIconA(nullptr, IDI_WINLOGO), logo);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), logo);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  // A name not among the stock ids gives no handle.
  EXPECT_EQ(LoadIconA(nullptr, "named"), nullptr);
}

// The SDL side: SDL's dummy video driver gives a window without a display, and events pushed
// into SDL's queue come out as window messages.
TEST_F(WindowsTest, SdlEventsBecomeWindowMessages) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  // Turning headless off asks for the SDL backend, with the dummy driver if no other is set.
  t::SetHeadless(false);
  ASSERT_NE(Register("abc"), 0);
  HWND window = CreateGameLikeWindow(640, 480);
  // SDL video can fail to start even with the dummy driver; the test is skipped then rather than
  // failed.
  if (!window) GTEST_SKIP() << "SDL video could not start: " << SDL_GetError();
  SDL_Window* sdl = vellomir::platform::SdlWindowOf(window);
  ASSERT_NE(sdl, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Vellomir");
  SDL_PumpEvents();
  // Events left over from window creation are pumped and then flushed, so only the events pushed
  // below are read.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  // F13 is pushed to show that a key without a virtual-key code is dropped.
  const SDL_Keycode keys[] = {SDLK_ESCAPE, SDLK_RETURN, SDLK_LEFT, SDLK_RIGHT, SDLK_F13};
  for (SDL_Keycode key : keys) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(sdl);
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
  }
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.windowID = SDL_GetWindowID(sdl);
  up.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&up);
  // A close request from SDL, expected to come out as WM_CLOSE.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(sdl);
  SDL_PushEvent(&close);

  std::vector<std::pair<UINT, WPARAM>> got;
  MSG msg;
  // Each SDL event becomes a message addressed to the game window.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.hwnd, window);
    got.emplace_back(msg.message, msg.wParam);
    if (msg.message == WM_KEYUP) {
      // Bit 31 of lParam marks a released key.
      EXPECT_NE(static_cast<uint64_t>(msg.lParam) & (1ull << 31), 0u);  // released
    }
    // Dispatching WM_CLOSE lets the default handling destroy the window, so WM_DESTROY is the last
    // message the procedure sees.
    DispatchMessageA(&msg);
  }
  // F13 has no virtual-key code here and is dropped.
  std::vector<std::pair<UINT, WPARAM>> expected = {{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYDOWN, VK_RETURN},
                                                   {WM_KEYDOWN, VK_LEFT},   {WM_KEYDOWN, VK_RIGHT},
                                                   {WM_KEYUP, VK_ESCAPE},   {WM_CLOSE, 0}};
  EXPECT_EQ(got, expected);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().message, static_cast<UINT>(WM_DESTROY));
}

}  // namespace
