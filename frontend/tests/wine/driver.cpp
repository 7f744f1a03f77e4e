// kvnopen_driver: steers a running kvnopen.exe under Wine the way a user's
// hands would, and reads back what the user would see, exactly.
//   kvnopen_driver STEP [ARGS] [STEP [ARGS] ...]
// Steps, run in order; each waits a while for what it needs:
//   window                wait for the main window
//   get CONTROL           print the control's text
//   expect CONTROL TEXT   wait until the control holds TEXT
//   set CONTROL TEXT      replace the control's text
//   click CONTROL         press the button
//   focus                 print the name of the control with the focus
//   facts                 print the window's border, size, place and settings
//   rect CONTROL          print the control's screen rectangle, borders included,
//                         as "left top right bottom" ("window" for the window)
//   version EXE           print the version record of the program file EXE
//   box FILE              wait for a message box; print its caption, icon and
//                         buttons, write its text (UTF-8) to FILE
//   press ID              press button ID (1 OK, 6 Yes, 7 No) of the message box
//   idle                  wait until the program's window thread takes a message:
//                         what a `press` or `cancel-open` let it go on with has
//                         ended, or opened a message box
//   nobox                 fail if a message box is open
//   open PATH             type PATH into the Open dialog and press its OK
//   save PATH             print the name the Save dialog proposes as
//                         "proposed=NAME", type PATH into it and press its Save
//   cancel-open           press the Open (or Save) dialog's Cancel
//   progress              wait for the progress bar of a native run
//   progress-at PERCENT   wait until the bar of a native run stands at PERCENT or
//                         beyond; print its position as "bar=POS/RANGE"
//   bar                   print the bar's position as "bar=POS/RANGE", or
//                         "bar=none" when no run shows one
//   await FILE            wait until FILE exists
//   remove FILE           delete FILE
//   enabled CONTROL       print 1 when the control takes input, else 0
//   wait-enabled CONTROL  wait until the control takes input
//   mark                  start a stopwatch
//   elapsed               print the stopwatch's time as "elapsed_ms=MS"
//   drop PATH             drop the file PATH onto the window, as Explorer does
//   close                 press the window's close box
//   gone                  wait for the program's window to disappear
//   sleep MS
// Prints "error: ..." and ends with 1 at the first step that fails.
#include <windows.h>
// commctrl.h and shlobj.h need the types of windows.h.
#include <commctrl.h>
#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/logic/main_window_layout.h"

namespace {

using kvnopen::ControlId;

constexpr int kFileNameControl = 0x47C;  // the Open dialog's file name box
constexpr int kMessageTextControl = 0xFFFF;
// Generous: a loaded machine running many Wine cases at once, or a first
// start of Wine as another user, can take tens of seconds.
constexpr DWORD kWaitMs = 60000;

struct NamedControl {
  std::wstring_view name;
  ControlId id;
};
constexpr NamedControl kNames[] = {
    {L"txtCodFileName", kvnopen::kTxtCodFileName}, {L"cmdCodFileName", kvnopen::kCmdCodFileName},
    {L"txtPassword", kvnopen::kTxtPassword},       {L"cmdExecution", kvnopen::kCmdExecution},
    {L"frmCancel", kvnopen::kFrmCancel},           {L"lblCodFileName", kvnopen::kLblCodFileName},
    {L"lblPassword", kvnopen::kLblPassword},       {L"lblMessage", kvnopen::kLblMessage},
};

void WriteTo(HANDLE file, std::wstring_view text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  DWORD written;
  WriteFile(file, bytes.data(), DWORD(size), &written, nullptr);
}

void Write(std::wstring_view text) {
  WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), text);
}

[[noreturn]] void Fail(std::wstring_view what) {
  Write(L"error: ");
  Write(what);
  Write(L"\n");
  std::exit(1);
}

// Asks the control itself: GetWindowText would only see the caption that
// the system keeps, not an edit control's text, for another process's window.
std::wstring Text(HWND window) {
  std::wstring text(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), L'\0');
  SendMessageW(window, WM_GETTEXT, text.size() + 1, LPARAM(text.data()));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// Polls `done` every `every_ms` until it holds; once the wait runs out,
// fails with what `failure` says. The wait is counted on the clock, as the
// program may be slowed down from outside.
template <typename Done, typename Failure>
void PollUntil(DWORD every_ms, Done done, Failure failure) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= kWaitMs) Fail(failure());
    Sleep(every_ms);
  }
}

// Polls `probe` until it yields a window; often enough for the stopwatch
// steps to time a box's coming.
template <typename Probe>
HWND WaitFor(Probe probe, std::wstring_view what) {
  HWND found = nullptr;
  PollUntil(
      5, [&] { return (found = probe()) != nullptr; }, [&] { return L"no " + std::wstring(what); });
  return found;
}

HWND MainWindow() {
  return FindWindowW(nullptr, reinterpret_cast<const wchar_t*>(kvnopen::kWindowCaption));
}

HWND Main() {
  return WaitFor(MainWindow, L"main window");
}

struct DialogSearch {
  HWND owner, found;
  int control_id;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM lparam) {
  auto& search = *reinterpret_cast<DialogSearch*>(lparam);
  if (GetWindow(window, GW_OWNER) == search.owner && ClassOf(window) == L"#32770" &&
      IsWindowVisible(window) && GetDlgItem(window, search.control_id)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

// A dialog (#32770) owned by the main window that has `control_id`.
HWND OwnedDialogWith(int control_id) {
  DialogSearch search{MainWindow(), nullptr, control_id};
  if (search.owner) EnumWindows(MatchDialog, LPARAM(&search));
  return search.found;
}

HWND MessageBoxWindow() {
  return OwnedDialogWith(kMessageTextControl);
}
HWND OpenDialog() {
  return OwnedDialogWith(kFileNameControl);
}

HWND NamedControlOf(std::wstring_view name) {
  for (const NamedControl& c : kNames) {
    if (c.name == name) return GetDlgItem(Main(), c.id);
  }
  Fail(L"unknown control " + std::wstring(name));
}

void PrintFacts() {
  const HWND main = Main();
  const LONG style = GetWindowLongW(main, GWL_STYLE);
  const LONG ex_style = GetWindowLongW(main, GWL_EXSTYLE);
  RECT client, outer;
  GetClientRect(main, &client);
  GetWindowRect(main, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int dx = outer.left - (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int dy = outer.top - (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const wchar_t mask =
      wchar_t(SendMessageW(NamedControlOf(L"txtPassword"), EM_GETPASSWORDCHAR, 0, 0));
  wchar_t line[512];
  wsprintfW(line,
            L"client=%dx%d\ncentred=%s\nsizable=%d\nminimize=%d\nmaximize=%d\nsysmenu=%d\n"
            L"owned=%d\nappwindow=%d\npasswordchar=%c\n",
            int(client.right), int(client.bottom), abs(dx) <= 1 && abs(dy) <= 1 ? L"yes" : L"no",
            !!(style & WS_THICKFRAME), !!(style & WS_MINIMIZEBOX), !!(style & WS_MAXIMIZEBOX),
            !!(style & WS_SYSMENU), GetWindow(main, GW_OWNER) != nullptr,
            !!(ex_style & WS_EX_APPWINDOW), mask ? mask : L'-');
  Write(line);
}

void PrintVersion(const wchar_t* exe) {
  DWORD handle = 0;
  std::string record(GetFileVersionInfoSizeW(exe, &handle), '\0');
  if (record.empty() || !GetFileVersionInfoW(exe, 0, DWORD(record.size()), record.data())) {
    Fail(L"no version record");
  }
  void* value = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation", &value, &size) || size < 4) {
    Fail(L"no translation");
  }
  wchar_t block[64];
  const WORD* translation = static_cast<const WORD*>(value);
  wsprintfW(block, L"\\StringFileInfo\\%04X%04X\\", translation[0], translation[1]);
  Write(L"language=" + std::to_wstring(translation[0]) + L"\n");
  for (const wchar_t* field :
       {L"InternalName", L"OriginalFilename", L"FileVersion", L"ProductVersion"}) {
    const std::wstring path = std::wstring(block) + field;
    const wchar_t* text = L"";
    if (VerQueryValueW(record.data(), path.c_str(), &value, &size)) {
      text = static_cast<const wchar_t*>(value);
    }
    Write(std::wstring(field) + L"=" + text + L"\n");
  }
  if (!VerQueryValueW(record.data(), L"\\", &value, &size)) Fail(L"no fixed version");
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  wchar_t numbers[64];
  wsprintfW(numbers, L"fixed=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
            LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
            LOWORD(fixed->dwFileVersionLS));
  Write(numbers);
}

void PrintFocus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(Main(), nullptr), &info);
  for (const NamedControl& c : kNames) {
    if (info.hwndFocus && info.hwndFocus == GetDlgItem(Main(), c.id)) {
      Write(std::wstring(c.name) + L"\n");
      return;
    }
  }
  Write(L"focus=other\n");
}

void DescribeBox(const wchar_t* text_file) {
  const HWND box = WaitFor(MessageBoxWindow, L"message box");
  std::wstring buttons, icon = L"no";
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(child, STM_GETICON, 0, 0)) {
      icon = L"yes";
    }
    if (ClassOf(child) == L"Button") {
      if (!buttons.empty()) buttons += L",";
      buttons += std::to_wstring(GetDlgCtrlID(child));
    }
  }
  Write(L"caption=" + Text(box) + L"\nicon=" + icon + L"\nbuttons=" + buttons + L"\n");
  const std::wstring text = Text(GetDlgItem(box, kMessageTextControl));
  const HANDLE file = CreateFileW(text_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail(L"cannot write the box text");
  WriteTo(file, text);
  CloseHandle(file);
}

HWND ProgressBar() {
  const HWND main = MainWindow();
  const HWND bar = main ? FindWindowExW(main, nullptr, L"msctls_progress32", nullptr) : nullptr;
  return bar && IsWindowVisible(bar) ? bar : nullptr;
}

// Explorer hands a dropped file over as a DROPFILES block in the target's
// own memory; the driver writes one there and posts WM_DROPFILES with it.
void DropFile(const wchar_t* path) {
  const HWND main = Main();
  DWORD process_id = 0;
  GetWindowThreadProcessId(main, &process_id);
  const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, process_id);
  if (!process) Fail(L"cannot open the program's process");
  const size_t path_bytes = std::wcslen(path) * sizeof(wchar_t);
  // The list of names ends with an empty one: two NULs behind the path.
  std::vector<char> block(sizeof(DROPFILES) + path_bytes + 2 * sizeof(wchar_t), 0);
  auto* header = reinterpret_cast<DROPFILES*>(block.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(block.data() + sizeof(DROPFILES), path, path_bytes);
  void* remote =
      VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) {
    Fail(L"cannot write the drop into the program");
  }
  CloseHandle(process);
  PostMessageW(main, WM_DROPFILES, WPARAM(remote), 0);
}

void Press(HWND dialog, int id) {
  const HWND button = GetDlgItem(dialog, id);
  if (!button) Fail(L"no button " + std::to_wstring(id));
  // Posted, not sent: the box runs its own modal loop.
  PostMessageW(button, BM_CLICK, 0, 0);
}

// Waits until the program's window thread takes a message sent now. What it
// was doing when the last step returned (the handler of a button whose
// message box a `press` closed, say) has then run to its end or into the
// modal loop of a message box it opened.
void WaitForIdle() {
  DWORD_PTR result;
  if (!SendMessageTimeoutW(Main(), WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result)) {
    Fail(L"the program's window does not answer");
  }
}

HWND Gone(HWND window) {
  return IsWindow(window) ? nullptr : HWND(1);
}

// A step: its name, how many arguments it takes, and what it does with them.
using Arguments = const wchar_t* const*;
struct Step {
  std::wstring_view name;
  int arguments;
  void (*run)(Arguments arg);
};

void ExpectText(Arguments arg) {
  const HWND control = NamedControlOf(arg[0]);
  const std::wstring_view want = arg[1];
  PollUntil(
      50, [&] { return Text(control) == want; },
      [&] {
        return std::wstring(arg[0]) + L" holds \"" + Text(control) + L"\", not \"" +
               std::wstring(want) + L"\"";
      });
}

void PrintRect(Arguments arg) {
  const HWND window = std::wstring_view(arg[0]) == L"window" ? Main() : NamedControlOf(arg[0]);
  RECT rect;
  GetWindowRect(window, &rect);
  wchar_t line[64];
  wsprintfW(line, L"%d %d %d %d\n", int(rect.left), int(rect.top), int(rect.right),
            int(rect.bottom));
  Write(line);
}

void PressInBox(Arguments arg) {
  const HWND box = WaitFor(MessageBoxWindow, L"message box");
  Press(box, _wtoi(arg[0]));
  WaitFor([&] { return Gone(box); }, L"closing of the message box");
}

// The Open (or Save) dialog: `name` typed into it and OK pressed, or, with
// no name, its Cancel.
void AnswerFileDialog(const wchar_t* name, bool print_proposed) {
  const HWND dialog = WaitFor(OpenDialog, L"file dialog");
  const HWND name_box = GetDlgItem(dialog, kFileNameControl);
  if (print_proposed) Write(L"proposed=" + Text(name_box) + L"\n");
  if (name) SendMessageW(name_box, WM_SETTEXT, 0, LPARAM(name));
  Press(dialog, name ? IDOK : IDCANCEL);
  WaitFor([&] { return Gone(dialog); }, L"closing of the file dialog");
}

void WaitForProgressBar(Arguments) {
  // Polled often: a run of a few hundred MiB is over within a second or two.
  PollUntil(
      5, [] { return ProgressBar() != nullptr; }, [] { return L"no progress bar"; });
}

struct BarPosition {
  DWORD_PTR position = 0, range = 0;
  std::wstring text() const {
    return L"bar=" + std::to_wstring(position) + L"/" + std::to_wstring(range) + L"\n";
  }
};

// Asked of the program, which answers when it runs (a test can hold it
// still); nothing once the bar is gone.
std::optional<BarPosition> PositionOf(HWND bar) {
  BarPosition at;
  if (!bar || !SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_NORMAL, kWaitMs, &at.range) ||
      !SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, kWaitMs, &at.position)) {
    return std::nullopt;
  }
  return at;
}

// Polled as often as the program answers; the wait is counted on the clock,
// as the program may be slowed down from outside.
void WaitForProgressAt(Arguments arg) {
  const DWORD_PTR percent = DWORD_PTR(_wtoi(arg[0]));
  const DWORD start = GetTickCount();
  WaitForProgressBar(nullptr);
  const HWND bar = ProgressBar();
  BarPosition last;
  for (;;) {
    const std::optional<BarPosition> at = PositionOf(bar);
    if (!at) Fail(L"the progress bar went at " + last.text());
    last = *at;
    if (last.range > 0 && last.position * 100 >= percent * last.range) break;
    if (GetTickCount() - start >= kWaitMs) Fail(L"the progress bar stays at " + last.text());
    Sleep(1);
  }
  Write(last.text());
}

// A file that another program makes when a step is to go on.
void AwaitFile(Arguments arg) {
  PollUntil(
      1, [&] { return GetFileAttributesW(arg[0]) != INVALID_FILE_ATTRIBUTES; },
      [&] { return L"no file " + std::wstring(arg[0]); });
}

// Polled every millisecond: the stopwatch steps time it.
void WaitUntilEnabled(Arguments arg) {
  const HWND control = NamedControlOf(arg[0]);
  PollUntil(
      1, [&] { return IsWindowEnabled(control) != FALSE; },
      [&] { return std::wstring(arg[0]) + L" stays disabled"; });
}

LARGE_INTEGER g_mark;

void PrintElapsed(Arguments) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  Write(L"elapsed_ms=" +
        std::to_wstring((now.QuadPart - g_mark.QuadPart) * 1000 / frequency.QuadPart) + L"\n");
}

constexpr Step kSteps[] = {
    {L"window", 0, [](Arguments) { Main(); }},
    {L"get", 1, [](Arguments arg) { Write(Text(NamedControlOf(arg[0])) + L"\n"); }},
    {L"expect", 2, ExpectText},
    {L"set", 2,
     [](Arguments arg) { SendMessageW(NamedControlOf(arg[0]), WM_SETTEXT, 0, LPARAM(arg[1])); }},
    {L"click", 1, [](Arguments arg) { PostMessageW(NamedControlOf(arg[0]), BM_CLICK, 0, 0); }},
    {L"rect", 1, PrintRect},
    {L"focus", 0, [](Arguments) { PrintFocus(); }},
    {L"facts", 0, [](Arguments) { PrintFacts(); }},
    {L"version", 1, [](Arguments arg) { PrintVersion(arg[0]); }},
    {L"box", 1, [](Arguments arg) { DescribeBox(arg[0]); }},
    {L"press", 1, PressInBox},
    {L"idle", 0, [](Arguments) { WaitForIdle(); }},
    {L"nobox", 0,
     [](Arguments) {
       if (MessageBoxWindow() || OpenDialog()) Fail(L"a dialog is open");
     }},
    {L"open", 1, [](Arguments arg) { AnswerFileDialog(arg[0], false); }},
    {L"save", 1, [](Arguments arg) { AnswerFileDialog(arg[0], true); }},
    {L"cancel-open", 0, [](Arguments) { AnswerFileDialog(nullptr, false); }},
    {L"progress", 0, WaitForProgressBar},
    {L"enabled", 1,
     [](Arguments arg) { Write(IsWindowEnabled(NamedControlOf(arg[0])) ? L"1\n" : L"0\n"); }},
    {L"progress-at", 1, WaitForProgressAt},
    {L"bar", 0,
     [](Arguments) {
       const std::optional<BarPosition> at = PositionOf(ProgressBar());
       Write(at ? at->text() : L"bar=none\n");
     }},
    {L"await", 1, AwaitFile},
    {L"remove", 1,
     [](Arguments arg) {
       if (!DeleteFileW(arg[0])) Fail(L"cannot remove " + std::wstring(arg[0]));
     }},
    {L"wait-enabled", 1, WaitUntilEnabled},
    {L"mark", 0, [](Arguments) { QueryPerformanceCounter(&g_mark); }},
    {L"elapsed", 0, PrintElapsed},
    {L"drop", 1, [](Arguments arg) { DropFile(arg[0]); }},
    {L"close", 0, [](Arguments) { PostMessageW(Main(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {L"gone", 0,
     [](Arguments) {
       WaitFor([] { return MainWindow() ? nullptr : HWND(1); }, L"end of the program");
     }},
    {L"sleep", 1, [](Arguments arg) { Sleep(DWORD(_wtoi(arg[0]))); }},
};

// Runs the step at argv[i]; returns the index of the next step.
int RunStep(int argc, wchar_t** argv, int i) {
  const std::wstring_view name = argv[i];
  for (const Step& step : kSteps) {
    if (step.name != name) continue;
    if (i + step.arguments >= argc) Fail(std::wstring(name) + L": missing argument");
    step.run(argv + i + 1);
    return i + 1 + step.arguments;
  }
  Fail(L"unknown step " + std::wstring(name));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc;) i = RunStep(argc, argv, i);
  return 0;
}
