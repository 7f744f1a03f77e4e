#include "frontend/win32/main_window.h"

#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "frontend/logic/execute_action.h"
#include "frontend/logic/launch_texts.h"
#include "frontend/logic/main_window_layout.h"
#include "frontend/logic/message_box_content.h"
#include "frontend/win32/decode_run.h"
#include "frontend/win32/file_dialog.h"
#include "frontend/win32/resource_ids.h"
#include "frontend/win32/screen_dpi.h"
#include "frontend/win32/show_message_box.h"
#include "frontend/win32/wide.h"
#include "frontend/win32/win32_front_end_system.h"

namespace kvnopen {
namespace {

constexpr wchar_t kWindowClass[] = L"kvnopen.frmMain";
// A fixed dialog border with a close box only.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Files dropped onto the window name the cipher file.
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
// An Explorer-style dialog that accepts only existing folders and files,
// and that changes the current directory to the chosen file's folder.
constexpr DWORD kOpenDialogFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
static_assert(kOpenDialogFlags == 0x81800);

HINSTANCE g_instance;
// The program's disk, given to the window when it is made.
cod::Disk* g_disk;
// The control that had the focus when the window was last deactivated, so
// that it gets it back after a message box or the Open dialog.
HWND g_last_focus;
// The close box was pressed during a native run: the window closes once the
// run has stopped.
bool g_close_after_run;

HWND Control(HWND window, ControlId id) {
  return GetDlgItem(window, id);
}

std::u16string OpenDialogErrorText(DWORD code) {
  switch (code) {
    case FNERR_BUFFERTOOSMALL:
      return u"ﾌｧｲﾙ名が長すぎます。";
    case FNERR_INVALIDFILENAME:
      return u"ﾌｧｲﾙ名が正しくありません。";
    default: {
      wchar_t number[16];
      wsprintfW(number, L"0x%04X", unsigned(code));
      return u"ﾌｧｲﾙを開くﾀﾞｲｱﾛｸﾞを表示できません。(ｴﾗｰ " + FromWide(number) + u")";
    }
  }
}

void CreateControls(HWND window, int dpi_x, int dpi_y) {
  const HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  for (const ControlLayout& layout : kControls) {
    const wchar_t* window_class = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    switch (layout.kind) {
      case ControlKind::kLabel:
        // The labels reach 15 twips into their text boxes; clipped by their
        // siblings, they leave the boxes' borders whole.
        style |= SS_LEFT | WS_CLIPSIBLINGS;
        break;
      case ControlKind::kTextBox:
      case ControlKind::kPasswordBox:
        window_class = L"EDIT";
        style |= WS_TABSTOP | ES_AUTOHSCROLL;
        if (layout.kind == ControlKind::kPasswordBox) style |= ES_PASSWORD;
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kButton:
        // A plain push button: none answers Enter as the default one would.
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
    }
    const std::u16string text(layout.text);
    const HWND control =
        CreateWindowExW(ex_style, window_class, Wide(text), style,
                        TwipsToPixels(layout.left, dpi_x), TwipsToPixels(layout.top, dpi_y),
                        TwipsToPixels(layout.width, dpi_x), TwipsToPixels(layout.height, dpi_y),
                        window, HMENU(INT_PTR(layout.id)), g_instance, nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    if (layout.kind != ControlKind::kLabel && layout.kind != ControlKind::kButton) {
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // no length limit
    }
    if (layout.kind == ControlKind::kPasswordBox) SendMessageW(control, EM_SETPASSWORDCHAR, '*', 0);
  }
}

// A fixed dialog's system menu: only Move and Close, not the greyed items
// for sizes the window cannot take.
void TrimSystemMenu(HWND window) {
  const HMENU menu = GetSystemMenu(window, FALSE);
  for (const UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
    DeleteMenu(menu, command, MF_BYCOMMAND);
  }
}

// frmMain load: centre the window on the screen and give it imgIcon's picture.
void OnLoad(HWND window) {
  RECT outer;
  GetWindowRect(window, &outer);
  const Point origin = CentredOrigin(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                     outer.right - outer.left, outer.bottom - outer.top);
  SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const HANDLE icon =
      LoadImageW(g_instance, MAKEINTRESOURCEW(IDI_IMG_ICON), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  SendMessageW(window, WM_SETICON, ICON_SMALL, LPARAM(icon));
  SendMessageW(window, WM_SETICON, ICON_BIG, LPARAM(icon));
}

// cmdCodFileName click: choose the cipher file in the Open dialog.
void OnBrowse(HWND window) {
  const std::u16string filter = DialogFilter(kOpenFilter);
  FileDialog dialog(window, filter);
  dialog.fields.Flags = kOpenDialogFlags;
  if (GetOpenFileNameW(&dialog.fields)) {
    SetWindowTextW(Control(window, kTxtCodFileName), dialog.path.data());
    // The dialog may change the current directory itself, but not on every
    // system: the stub writes the data file there, beside the cipher file.
    dialog.path[dialog.fields.nFileOffset] = L'\0';
    SetCurrentDirectoryW(dialog.path.data());
  } else if (const DWORD code = CommDlgExtendedError()) {
    ShowMessageBox(window, PlainMessage(OpenDialogErrorText(code)));
  }
}

// cmdExecution click: the launch route or the native route; the program
// ends once either got through.
void OnExecute(HWND window) {
  Win32FrontEndSystem system(window, *g_disk);
  LaunchOutcome outcome = LaunchOutcome::kStay;
  try {
    outcome = RunExecuteAction(WindowText(Control(window, kTxtCodFileName)),
                               WindowText(Control(window, kTxtPassword)), system);
  } catch (const std::exception&) {
    // The action words every failure of the user's files and disks itself:
    // what gets here is memory running out, and the window stays.
    system.Show(
        FatalError({ERROR_NOT_ENOUGH_MEMORY, system.ErrorText(ERROR_NOT_ENOUGH_MEMORY)}, u""));
  }
  if (outcome == LaunchOutcome::kEnd || g_close_after_run) DestroyWindow(window);
}

// frmCancel click: end the program at once, or during a native run stop
// the run and keep the window.
void OnCancel(HWND window) {
  if (DecodeRunning()) {
    CancelDecode();
    return;
  }
  DestroyWindow(window);
}

// The close box: during a native run, stop it first.
void OnClose(HWND window) {
  if (DecodeRunning()) {
    CancelDecode();
    g_close_after_run = true;
    return;
  }
  DestroyWindow(window);
}

// A file dropped onto the window: its path goes into the file box.
void OnDropFiles(HWND window, HDROP drop) {
  if (!DecodeRunning()) {
    std::vector<wchar_t> path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
    if (DragQueryFileW(drop, 0, path.data(), UINT(path.size()))) {
      SetWindowTextW(Control(window, kTxtCodFileName), path.data());
    }
  }
  DragFinish(drop);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) {
        switch (LOWORD(wparam)) {
          case kCmdCodFileName:
            OnBrowse(window);
            return 0;
          case kCmdExecution:
            OnExecute(window);
            return 0;
          case kFrmCancel:
            OnCancel(window);
            return 0;
        }
      }
      break;
    case WM_CLOSE:
      OnClose(window);
      return 0;
    case WM_DROPFILES:
      OnDropFiles(window, HDROP(wparam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) g_last_focus = focus;
      } else if (g_last_focus) {
        SetFocus(g_last_focus);
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, const std::optional<std::u16string>& startup_file,
                      cod::Disk& disk) {
  g_instance = instance;
  g_disk = &disk;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&window_class)) return nullptr;

  const auto [dpi_x, dpi_y] = QueryScreenDpi();
  RECT outer = {0, 0, TwipsToPixels(kClientWidthTwips, dpi_x),
                TwipsToPixels(kClientHeightTwips, dpi_y)};
  AdjustWindowRectEx(&outer, kWindowStyle, FALSE, kWindowExStyle);

  // An owned window gets no task bar button; the owner itself stays hidden.
  const HWND owner = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     instance, nullptr);
  const HWND window = CreateWindowExW(kWindowExStyle, kWindowClass, Wide(kWindowCaption),
                                      kWindowStyle, 0, 0, outer.right - outer.left,
                                      outer.bottom - outer.top, owner, nullptr, instance, nullptr);
  if (!window) return nullptr;
  TrimSystemMenu(window);
  CreateControls(window, dpi_x, dpi_y);
  OnLoad(window);
  // Access keys stay underlined, not only while Alt is held.
  SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
  ShowWindow(window, SW_SHOWNORMAL);
  g_last_focus = Control(window, kTxtCodFileName);
  if (startup_file) {
    // Started on a cipher file: only the password is left to type.
    SetWindowTextW(g_last_focus, Wide(*startup_file));
    g_last_focus = Control(window, kTxtPassword);
  }
  SetFocus(g_last_focus);
  return window;
}

}  // namespace kvnopen
