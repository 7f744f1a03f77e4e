#include "frontend/win32/decode_run.h"

#include <commctrl.h>

#include <atomic>
#include <optional>

#include "frontend/logic/decode_worker.h"
#include "frontend/logic/main_window_layout.h"
#include "frontend/logic/progress_layout.h"
#include "frontend/win32/screen_dpi.h"

namespace kvnopen {
namespace {

using cod::DecodeOutcome;
using cod::DecodeStatus;

// Posted by the worker to the window, and taken out of the run's message
// loop before dispatch: one to show the bar, one when the run has ended.
constexpr UINT kShowProgressMessage = WM_APP + 1;
constexpr UINT kDoneMessage = WM_APP + 3;
// The bar follows the worker's count on a timer. A message per step would
// queue ahead of the user's clicks and keys (posted messages come before
// input), so that Cancel waited for the bar to catch up; timer messages come
// only when nothing else is waiting.
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressTimerMs = 50;

struct Run {
  HWND window;
  std::atomic<bool> cancel{false};
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> done{0};
};
Run* g_run;

// Reports to the window through the run's counts and by posting only: the
// worker never waits for it.
class WindowObserver : public cod::DecodeObserver {
 public:
  explicit WindowObserver(Run& run) : run_(run) {}
  void started(const std::string&, uint64_t payload_size) override {
    run_.total.store(payload_size, std::memory_order_relaxed);
    if (payload_size >= kProgressBarMinBytes) PostMessageW(run_.window, kShowProgressMessage, 0, 0);
  }
  void progressed(uint64_t done) override { run_.done.store(done, std::memory_order_relaxed); }
  bool cancelled() override { return run_.cancel; }

 private:
  Run& run_;
};

void ShowProgress(HWND bar, const Run& run) {
  const int step = ProgressStep(run.done.load(std::memory_order_relaxed),
                                run.total.load(std::memory_order_relaxed));
  if (SendMessageW(bar, PBM_GETPOS, 0, 0) != step) SendMessageW(bar, PBM_SETPOS, step, 0);
}

// Everything but the cancel button waits while a run goes on.
void EnableInputs(HWND window, bool enable) {
  for (const int id : {kTxtCodFileName, kCmdCodFileName, kTxtPassword, kCmdExecution}) {
    EnableWindow(GetDlgItem(window, id), enable);
  }
}

HWND CreateProgressBar(HWND window) {
  const auto [dpi_x, dpi_y] = QueryScreenDpi();
  const HWND bar = CreateWindowExW(
      0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
      TwipsToPixels(kProgressLeft, dpi_x), TwipsToPixels(kProgressTop, dpi_y),
      TwipsToPixels(kProgressWidth, dpi_x), TwipsToPixels(kProgressHeight, dpi_y), window,
      HMENU(INT_PTR(kPrgDecode)), HINSTANCE(GetWindowLongPtrW(window, GWLP_HINSTANCE)), nullptr);
  SendMessageW(bar, PBM_SETRANGE32, 0, kProgressSteps);
  return bar;
}

}  // namespace

DecodeOutcome RunDecodeInWindow(HWND window, const DecodeJob& job) {
  Run run{window};
  WindowObserver observer(run);
  HWND bar = nullptr;
  std::optional<int> quit;
  // Runs once the worker runs: a thread that cannot start leaves the window
  // as it was.
  const auto meanwhile = [&] {
    g_run = &run;
    EnableInputs(window, false);
    SetFocus(GetDlgItem(window, kFrmCancel));
    for (;;) {
      MSG message;
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got <= 0) {
        quit = got == 0 ? int(message.wParam) : 0;
        break;
      }
      if (message.hwnd == window && message.message == kDoneMessage) {
        if (bar) ShowProgress(bar, run);  // the last block's count
        break;
      }
      if (message.hwnd == window && message.message == kShowProgressMessage) {
        if (!bar) {
          bar = CreateProgressBar(window);
          SetTimer(window, kProgressTimer, kProgressTimerMs, nullptr);
        }
        continue;
      }
      if (message.hwnd == window && message.message == WM_TIMER &&
          message.wParam == kProgressTimer) {
        if (bar) ShowProgress(bar, run);
        continue;
      }
      if (IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (quit) run.cancel = true;
  };
  const DecodeOutcome outcome = RunOnWorker(
      job, observer,
      {.meanwhile = meanwhile, .ended = [&] { PostMessageW(window, kDoneMessage, 0, 0); }});
  if (!g_run) return outcome;  // no worker ran
  // A quit that ended this loop belongs to the program's own loop.
  if (quit) PostQuitMessage(*quit);

  if (bar) {
    KillTimer(window, kProgressTimer);
    DestroyWindow(bar);
  }
  EnableInputs(window, true);
  SetFocus(GetDlgItem(window, kTxtPassword));
  g_run = nullptr;
  return outcome;
}

bool DecodeRunning() {
  return g_run != nullptr;
}

void CancelDecode() {
  if (g_run) g_run->cancel = true;
}

}  // namespace kvnopen
