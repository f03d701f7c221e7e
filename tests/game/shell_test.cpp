// The application shell: the fixed-step frame loop, quitting, the start-up failures and the
// device fallback, all headless with a fake clock and scripted messages.
#include "game/shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "d3d8/testing.h"
#include "game/scenes.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;
using vellomir::FrameStep;
using vellomir::kFrameStepMs;
using vellomir::Shell;

// The captured message box text is compared byte for byte with these strings, so they must match
// the shell's text exactly.
constexpr char kWindowFailedText[] = "ウインドウ生成に失敗しました。ありえるのかこのエラー？？？";
constexpr char kDeviceFailedText[] =
    "DirectXの初期化に失敗しました。お前の持ってDirectXが悪い。間違いない！！";

// Each test starts with fresh fakes, the fake clock at 1000 ms and reset shell and game state;
// TearDown calls Shutdown before resetting so any device a test made is released while the fakes
// still know it.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    vellomir::Shutdown();
    Reset();
  }
  static void Reset() {
    t::ResetAll();
    t::ResetDirect3D();
    t::SetHeadless(true);
    t::SetFakeTime(1000);
    vellomir::ResetShell();
    vellomir::InitGameState();
  }
  static int RunWinMain() {
    // The const_cast exists only because WinMain takes a non-const LPSTR; the command line is
    // empty.
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
  }
};

// --- Frame step ---------------------------------------------------------------------------

TEST_F(ShellTest, FirstStepMovesReferenceFromZeroInWholeSteps) {
  t::SetFakeTime(1000);
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 1u);
  double ref = Shell().frameReference;
  // 60 whole steps of 16.6666666 ms reach 999.999996 ms, within one step of 1000.
  EXPECT_NEAR(ref, 60 * kFrameStepMs, 1e-6);
  EXPECT_LE(ref, 1000.0);
  EXPECT_GT(ref + kFrameStepMs, 1000.0);
  // One step runs per call at most, and only when now has reached frameReference plus one step.
  FrameStep();  // same time: no second step
  EXPECT_EQ(Shell().stepsRun, 1u);
}

TEST_F(ShellTest, AtMostOneStepPer16Point67Milliseconds) {
  t::SetFakeTime(1000);
  FrameStep();
  std::vector<DWORD> stepTimes;
  // Each iteration advances the fake clock by 1 ms, so a step runs at the first whole millisecond
  // at or past the next reference.
  for (int ms = 0; ms < 1000; ++ms) {
    t::AdvanceFakeTime(1);
    uint64_t before = Shell().stepsRun;
    FrameStep();
    FrameStep();  // asking twice at the same time never runs a second step
    ASSERT_LE(Shell().stepsRun - before, 1u);
    // The clock reading is kept at each step that ran, to check the spacing between steps below.
    if (Shell().stepsRun != before) stepTimes.push_back(timeGetTime());
  }
  // 1000 ms hold 60 steps of 16.67 ms; the step times keep the 16/17 ms rhythm.
  EXPECT_GE(stepTimes.size(), 59u);
  EXPECT_LE(stepTimes.size(), 60u);
  for (size_t i = 1; i < stepTimes.size(); ++i) {
    DWORD gap = stepTimes[i] - stepTimes[i - 1];
    // Since steps are 16.67 ms apart and run on whole milliseconds, consecutive steps are 16 or 17
    // ms apart, as in 1016.67 then 1033.33 running at 1017 and 1034.
    EXPECT_TRUE(gap == 16 || gap == 17) << "gap " << gap << " at step " << i;
  }
}

TEST_F(ShellTest, LongStallRunsOneStepAndDropsTheRest) {
  t::SetFakeTime(1000);
  FrameStep();
  // 10000 ms hold about 600 steps, yet FrameStep runs only one and moves frameReference to within
  // one step of now.
  t::AdvanceFakeTime(10000);  // ten seconds without a step
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 2u);
  double now = timeGetTime();
  EXPECT_LE(Shell().frameReference, now);
  EXPECT_GT(Shell().frameReference + kFrameStepMs, now);
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 2u);
}

TEST_F(ShellTest, ClockWrapRestartsTimingFromTheNewReading) {
  // Just before the 32-bit millisecond counter wraps; readings above 2^31 stay positive.
  Shell().frameReference = 4294967000.0;
  t::SetFakeTime(4294967290u);
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 1u);
  EXPECT_GT(Shell().frameReference, 4294967000.0);

  // A reading below frameReference restarts timing: frameReference becomes 5 and no step runs.
  t::SetFakeTime(5);  // wrapped
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 1u);
  EXPECT_EQ(Shell().frameReference, 5.0);
  // 21 - 5 = 16 ms, which is short of 16.67 ms, so no step runs; at 22 the 17 ms gap is enough for
  // one.
  t::SetFakeTime(21);  // 16 ms later: not yet
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 1u);
  t::SetFakeTime(22);
  FrameStep();
  EXPECT_EQ(Shell().stepsRun, 2u);
  // After a restart the reference again advances by exactly one step.
  EXPECT_NEAR(Shell().frameReference, 5.0 + kFrameStepMs, 1e-9);
}

// --- WinMain ------------------------------------------------------------------------------

TEST_F(ShellTest, MainWindowHasTheGameGeometry) {
  // Posted before WinMain runs, so the loop quits once the window is up.
  t::PostWindowMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(RunWinMain(), 0);
  ASSERT_EQ(t::CreatedWindows().size(), 1u);
  const t::CreatedWindow& w = t::CreatedWindows()[0];
  EXPECT_EQ(w.exStyle, 0x00040108u);
  EXPECT_EQ(w.className, "abc");
  EXPECT_EQ(w.title, "Vellomir");
  EXPECT_EQ(w.style, 0x90C80000u);
  EXPECT_EQ(w.x, 120);
  EXPECT_EQ(w.y, 100);
  // Outer size is the 640x480 client area plus two dialog frames and the caption, which the client
  // rect check below confirms.
  EXPECT_EQ(w.width, 640 + 2 * GetSystemMetrics(SM_CXDLGFRAME));
  EXPECT_EQ(w.height, 480 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME));
  RECT client{};
  ASSERT_TRUE(GetClientRect(w.handle, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_EQ(Shell().mainWindow, w.handle);
  // Both the main window and the device window are this one window.
  EXPECT_EQ(Shell().deviceWindow, w.handle);
}

TEST_F(ShellTest, EscapeOrClosingTheWindowQuitsWithExitCodeZero) {
  struct Case {
    const char* name;
    void (*quit)();
  } cases[] = {
      {"escape", [] { t::PostWindowMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"close", [] { t::CloseWindow(nullptr); }},
  };
  for (const Case& c : cases) {
    Reset();
    // Run about 100 ms of frames, then quit.
    int idle = 0;
    // Each idle pass advances the clock by 1 ms and quits after 100 passes; at 16.67 ms a step
    // this gives about 6 steps, hence the 5 to 7 bounds.
    t::SetIdleHook([&] {
      t::AdvanceFakeTime(1);
      if (++idle == 100) c.quit();
    });
    EXPECT_EQ(RunWinMain(), 0) << c.name;
    EXPECT_GE(Shell().stepsRun, 5u) << c.name;
    EXPECT_LE(Shell().stepsRun, 7u) << c.name;
    EXPECT_GE(t::PresentCount(), 1u) << c.name;  // the title scene keeps the window drawn
    // A normal quit shows no message box.
    EXPECT_TRUE(t::CapturedMessageBoxes().empty()) << c.name;
    // Shutdown released the device and the Direct3D object.
    EXPECT_EQ(Shell().device, nullptr) << c.name;
    EXPECT_EQ(Shell().direct3d, nullptr) << c.name;
  }
}

TEST_F(ShellTest, ExitCodeIsTheQuitMessagesWParam) {
  // WinMain returns the wParam of the WM_QUIT it receives, here 3.
  t::SetIdleHook([] { PostQuitMessage(3); });
  EXPECT_EQ(RunWinMain(), 3);
}

TEST_F(ShellTest, WindowFailureShowsUnownedBoxAndReturnsZero) {
  // Either failure happens before any window exists, so the box has no owner and no device is
  // attempted.
  void (*fails[])(bool) = {t::FailRegisterClass, t::FailCreateWindow};
  for (auto fail : fails) {
    Reset();
    fail(true);
    EXPECT_EQ(RunWinMain(), 0);
    ASSERT_EQ(t::CapturedMessageBoxes().size(), 1u);
    const t::CapturedMessageBox& box = t::CapturedMessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, kWindowFailedText);
    EXPECT_EQ(box.caption, "ERROR");
    // 0x10 is MB_ICONERROR with MB_OK.
    EXPECT_EQ(box.type, 0x10u);
    EXPECT_TRUE(t::CreateDeviceAttempts().empty());  // no device was tried
  }
}

TEST_F(ShellTest, DeviceFailureShowsBoxOwnedByWindowAndReturnsZero) {
  // Covers both a failing Direct3D object and all three device choices failing.
  for (bool failCreate : {true, false}) {
    Reset();
    if (failCreate) {
      t::FailDirect3DCreate(true);
    } else {
      t::FailCreateDevice(D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, true);
      t::FailCreateDevice(D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, true);
      t::FailCreateDevice(D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, true);
    }
    EXPECT_EQ(RunWinMain(), 0);
    ASSERT_EQ(t::CapturedMessageBoxes().size(), 1u) << failCreate;
    const t::CapturedMessageBox& box = t::CapturedMessageBoxes()[0];
    // Here the window exists, so it owns the box.
    EXPECT_EQ(box.owner, Shell().mainWindow);
    EXPECT_NE(box.owner, nullptr);
    EXPECT_EQ(box.text, kDeviceFailedText);
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.type, 0x10u);
    // Device set-up released its Direct3D object before failing.
    EXPECT_EQ(Shell().direct3d, nullptr);
    EXPECT_EQ(Shell().device, nullptr);
    // No frame step ran because WinMain returned before its loop.
    EXPECT_EQ(Shell().stepsRun, 0u);
  }
}

TEST_F(ShellTest, DeviceFallbackTriesHalHardwareThenHalSoftwareThenRef) {
  const t::CreateDeviceAttempt all[] = {
      {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, 0},
      {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0},
      {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0},
  };
  // With the first n choices failing, choice n wins after n + 1 attempts.
  for (int failing = 0; failing < 3; ++failing) {
    Reset();
    // Makes the first `failing` choices fail, so choice `failing` must succeed.
    for (int i = 0; i < failing; ++i) t::FailCreateDevice(all[i].type, all[i].behaviorFlags, true);
    ASSERT_EQ(vellomir::InitDevice(640, 480, nullptr), 1) << failing;
    const auto& attempts = t::CreateDeviceAttempts();
    ASSERT_EQ(attempts.size(), static_cast<size_t>(failing + 1));
    for (int i = 0; i <= failing; ++i) {
      EXPECT_EQ(attempts[i].type, all[i].type);
      EXPECT_EQ(attempts[i].behaviorFlags, all[i].behaviorFlags);
      // Only the attempts before the winning one report a failed result.
      EXPECT_EQ(FAILED(attempts[i].result), i < failing);
    }
    EXPECT_NE(Shell().device, nullptr);
    // Releases the device before the next iteration resets the fakes.
    vellomir::Shutdown();
  }
}

TEST_F(ShellTest, PresentParametersAreKeptForReset) {
  // The back buffer takes its format from the adapter's display mode but its size from the
  // InitDevice arguments.
  D3DDISPLAYMODE mode{800, 600, 60, D3DFMT_R5G6B5};
  t::SetAdapterDisplayMode(mode);
  ASSERT_EQ(vellomir::InitDevice(640, 480, nullptr), 1);
  const D3DPRESENT_PARAMETERS& pp = Shell().presentParameters;
  EXPECT_EQ(pp.BackBufferWidth, 640u);
  EXPECT_EQ(pp.BackBufferHeight, 480u);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_R5G6B5);
  EXPECT_LE(pp.BackBufferCount, 1u);  // asked for 0; the device may write back the 1 it means
  EXPECT_EQ(pp.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_FLIP);
  // Null because InitDevice was given a null window.
  EXPECT_EQ(pp.hDeviceWindow, nullptr);
  EXPECT_EQ(pp.Windowed, TRUE);
  EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(pp.Flags, 0u);
  EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(pp.FullScreen_PresentationInterval, 0u);
}

TEST_F(ShellTest, MainWindowProcQuitsOnEscapeAndDestroyOnly) {
  struct Case {
    UINT message;
    WPARAM wParam;
    bool quits;
  } cases[] = {
      {WM_KEYDOWN, VK_ESCAPE, true}, {WM_DESTROY, 0, true},       {WM_KEYDOWN, VK_RETURN, false},
      {WM_KEYUP, VK_ESCAPE, false},  {WM_CHAR, VK_ESCAPE, false},
  };
  for (const Case& c : cases) {
    t::ResetAll();
    t::SetHeadless(true);
    t::SetIdleHook([] {});
    vellomir::MainWindowProc(nullptr, c.message, c.wParam, 0);
    MSG msg;
    // PM_REMOVE takes the first queued message, and quit counts only when that message is WM_QUIT.
    bool quit = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_QUIT;
    EXPECT_EQ(quit, c.quits) << c.message << " " << c.wParam;
    if (quit) {
      // Both quitting messages post a quit code of 0, which becomes WinMain's exit code.
      EXPECT_EQ(msg.wParam, 0u);
    }
  }
}

}  // namespace
