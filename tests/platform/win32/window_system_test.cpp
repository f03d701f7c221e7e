// The window system's seams to the outside: the key table, the choice of backend, the missing
// display and the quit signals.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/api/win32.h"
#include "platform/runtime/win32/key_table.h"
#include "platform/runtime/win32/quit_signals.h"
#include "platform/runtime/win32/smoke_quit.h"
#include "platform/runtime/win32/testing.h"
#include "platform/runtime/win32/window_output.h"

namespace {

namespace t = vellomir::platform::testing;
using namespace vellomir::platform::detail;

// --- Key table ---------------------------------------------------------------------------

TEST(KeyTableTest, EveryMappingReadsBothWays) {
  size_t count = 0;
  // KeyTable returns the mapping array and writes its length to count.
  const KeyMapping* table = KeyTable(&count);
  ASSERT_GT(count, 0u);
  // Collects the SDL keys already checked, so a key listed twice fails the test.
  std::set<SDL_Keycode> seen;
  for (size_t i = 0; i < count; ++i) {
    const KeyMapping& m = table[i];
    // Labels any failure in this round with the SDL key's name.
    SCOPED_TRACE(SDL_GetKeyName(m.key));
    EXPECT_TRUE(seen.insert(m.key).second) << "an SDL key mapped twice";
    // Because no SDL key appears twice, the forward lookup must give this entry's virtual key.
    EXPECT_EQ(VirtualKeyFromSdlKey(m.key), m.virtualKey);
    // Sized for the most SDL keys that one virtual key can map to.
    SDL_Keycode keys[kMaxKeysPerVirtualKey];
    int n = SdlKeysFromVirtualKey(m.virtualKey, keys);
    // The reverse lookup may give several keys, and this entry's key must be among them.
    EXPECT_NE(std::find(keys, keys + n, m.key), keys + n);
  }
}

TEST(KeyTableTest, KnownKeysBothWays) {
  // Both Enter keys map to VK_RETURN and right Ctrl maps to VK_CONTROL; 0 marks keys with no
  // mapping, such as F13, Caps Lock and SDLK_UNKNOWN.
  const std::pair<SDL_Keycode, int> forward[] = {
      {SDLK_ESCAPE, VK_ESCAPE},
      {SDLK_RETURN, VK_RETURN},
      {SDLK_KP_ENTER, VK_RETURN},
      {SDLK_LEFT, VK_LEFT},
      {SDLK_RIGHT, VK_RIGHT},
      {SDLK_a, 'A'},
      {SDLK_z, 'Z'},
      {SDLK_0, '0'},
      {SDLK_9, '9'},
      {SDLK_F1, VK_F1},
      {SDLK_F12, VK_F1 + 11},
      {SDLK_RCTRL, VK_CONTROL},
      {SDLK_F13, 0},
      {SDLK_CAPSLOCK, 0},
      {SDLK_UNKNOWN, 0},
  };
  for (const auto& [key, vk] : forward) EXPECT_EQ(VirtualKeyFromSdlKey(key), vk) << key;

  // The comparison is of whole vectors, so the keys must also come back in the order shown, e.g.
  // Return before keypad Enter.
  const std::pair<int, std::vector<SDL_Keycode>> backward[] = {
      {VK_RETURN, {SDLK_RETURN, SDLK_KP_ENTER}},
      {VK_SHIFT, {SDLK_LSHIFT, SDLK_RSHIFT}},
      {VK_ESCAPE, {SDLK_ESCAPE}},
      {'Q', {SDLK_q}},
      {VK_F1 + 12, {}},  // F13: no SDL key of ours
      {0, {}},
  };
  for (const auto& [vk, expected] : backward) {
    SDL_Keycode keys[kMaxKeysPerVirtualKey];
    int n = SdlKeysFromVirtualKey(vk, keys);
    EXPECT_EQ(std::vector<SDL_Keycode>(keys, keys + n), expected) << vk;
  }
}

// --- Backend choice and the missing display ----------------------------------------------

LRESULT QuitOnDestroyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The messages QuitOnDestroyProc has seen; SetUp clears it, and so does each round of the
// quit-signal loop.
std::vector<UINT> seen;

LRESULT QuitOnDestroyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  seen.push_back(message);
  // WM_DESTROY posts a quit with code 0, which is how RunLoop ends with 0.
  if (message == WM_DESTROY) PostQuitMessage(0);
  // The default handling of WM_CLOSE destroys the window, which is why WM_DESTROY follows a close.
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL's dummy driver stands for "no display" unless a test asks for SDL explicitly.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    t::ResetAll();
    seen.clear();
  }
  void TearDown() override { t::ResetAll(); }

  static HWND CreateGameWindow() {
    WNDCLASSEXA wc{};
    wc.cbSize = 48;
    wc.lpfnWndProc = QuitOnDestroyProc;
    wc.lpszClassName = "abc";
    // The result is not checked; window creation below fails if the class is missing.
    RegisterClassExA(&wc);
    // The 646x505 outer size leaves a 640x480 client area, as ForcedBackends checks.
    return CreateWindowExA(0x00040108, "abc", "Vellomir", 0x90C80000, 120, 100, 646, 505, nullptr,
                           nullptr, nullptr, nullptr);
  }
};

TEST_F(WindowSystemTest, WithoutADisplayNoWindowIsCreated) {
  // An empty backend name means no display could be opened.
  if (!t::WindowBackendName().empty()) GTEST_SKIP() << "a display is open here";
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(CreateGameWindow(), nullptr);
  // The failure is reported as ERROR_DEVICE_NOT_AVAILABLE, and no window is recorded.
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_AVAILABLE);
  EXPECT_TRUE(t::CreatedWindows().empty());
  uint32_t w = 0, h = 0, hz = 0;
  // No desktop mode can be read, so the screen metrics fall back to 1024x768.
  EXPECT_FALSE(vellomir::platform::DesktopDisplayMode(&w, &h, &hz));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

TEST_F(WindowSystemTest, ForcedBackends) {
  struct Case {
    bool headless;
    const char* name;
    bool frames;  // the device gets a frame sink for the window
  } cases[] = {{true, "headless", false}, {false, "sdl", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so the second one does not see the first one's window or forced mode.
    t::ResetAll();
    t::SetHeadless(c.headless);
    std::string name = t::WindowBackendName();
    // The SDL case depends on SDL video starting, which can fail even with the dummy driver.
    if (name.empty()) GTEST_SKIP() << "SDL video could not start: " << SDL_GetError();
    EXPECT_EQ(name, c.name);
    HWND window = CreateGameWindow();
    ASSERT_NE(window, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    // Only the SDL backend gives a frame sink and a desktop display mode; headless gives neither.
    EXPECT_EQ(vellomir::platform::CreateWindowFrameSink(window) != nullptr, c.frames);
    uint32_t w = 0, h = 0, hz = 0;
    EXPECT_EQ(vellomir::platform::DesktopDisplayMode(&w, &h, &hz), c.frames);
  }
}

// --- Quit signals --------------------------------------------------------------------------

// Runs the message loop as the game does, for at most `rounds` idle rounds; returns the exit
// code of WM_QUIT, or -1 when the loop did not end.
int RunLoop(int rounds) {
  MSG msg;
  for (int i = 0; i < rounds; ++i) {
    // Each round empties the queue; an empty queue ends the round, so an idle round costs no wait
    // under fake time.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is not dispatched; its wParam holds the code given to PostQuitMessage.
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return -1;
}

TEST_F(WindowSystemTest, QuitSignalsCloseTheMainWindow) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    t::ResetAll();
    t::SetHeadless(true);
    t::SetFakeTime(0);  // idle rounds do not sleep
    seen.clear();
    // Handlers must be in place before the signal is raised, or the default action would end the
    // test process.
    vellomir::platform::InstallQuitSignalHandlers();
    // A signal during start-up waits until there is a window to close.
    raise(signal);
    // The signal is only recorded: with no window to close, three rounds pass without a quit.
    EXPECT_EQ(RunLoop(3), -1);
    ASSERT_NE(CreateGameWindow(), nullptr);
    // Once a window exists, the held signal closes it, and WM_CLOSE, WM_DESTROY and
    // PostQuitMessage(0) follow.
    EXPECT_EQ(RunLoop(3), 0);
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
    // Removing the handlers lets the next signal start from a fresh install.
    vellomir::platform::RemoveQuitSignalHandlers();
  }
}

TEST(QuitSignalDeathTest, SecondSignalEndsTheProcess) {
  // The block runs in a child process: the first SIGTERM is only recorded, the second takes the
  // default action and kills the child, and _exit(0) runs only if it did not, which fails the
  // check.
  EXPECT_EXIT(
      {
        vellomir::platform::InstallQuitSignalHandlers();
        raise(SIGTERM);  // recorded
        raise(SIGTERM);  // the default action
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

// --- Smoke-run quit ------------------------------------------------------------------------

LRESULT QuitOnEscapeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Turns the Escape sent by the smoke quit into WM_QUIT with code 0.
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Armed once per process, so each case runs in a child of its own.
TEST(SmokeQuitDeathTest, ReportsTheWindowThenPressesEscape) {
  // With a delay of 0 ms the armed quit acts at once: the window is reported on stderr, which the
  // pattern matches, and Escape is sent; the child exits 0 only if the loop ended with code 0 and
  // the quit is still armed.
  EXPECT_EXIT(
      {
        setenv("VELLOMIR_SMOKE_QUIT_AFTER_MS", "0", 1);
        vellomir::platform::ArmSmokeQuitFromEnvironment();
        t::SetHeadless(true);
        t::SetFakeTime(0);
        WNDCLASSEXA wc{};
        wc.cbSize = 48;
        wc.lpfnWndProc = QuitOnEscapeProc;
        wc.lpszClassName = "abc";
        RegisterClassExA(&wc);
        CreateWindowExA(0, "abc", "Vellomir", 0x90C80000, 120, 100, 646, 505, nullptr, nullptr,
                        nullptr, nullptr);
        _exit(RunLoop(3) == 0 && vellomir::platform::SmokeQuitArmed() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "window \"Vellomir\" at \\(120, 100\\), client 640x480; sending Escape");
  // Anything but a plain count arms nothing.
  EXPECT_EXIT(
      {
        setenv("VELLOMIR_SMOKE_QUIT_AFTER_MS", "2s", 1);
        vellomir::platform::ArmSmokeQuitFromEnvironment();
        _exit(vellomir::platform::SmokeQuitArmed() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
