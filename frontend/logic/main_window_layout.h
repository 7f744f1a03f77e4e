// The main window's texts, controls and geometry, in twips as the window was
// designed; the Win32 layer converts them with the screen's real DPI.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kvnopen {

inline constexpr char16_t kWindowCaption[] = u"暗号ﾃﾞｰﾀ解読ﾕｰﾃｨﾘﾃｨ Ver1.0";
inline constexpr int kClientWidthTwips = 5760;
inline constexpr int kClientHeightTwips = 1935;

// Control ids. 1 and 2 are left out: the dialog manager sends them for Enter
// and Esc, and no button may answer those keys.
enum ControlId : int {
  kTxtCodFileName = 101,
  kCmdCodFileName,
  kTxtPassword,
  kCmdExecution,
  kFrmCancel,
  kLblCodFileName,
  kLblPassword,
  kLblMessage,
};

enum class ControlKind { kLabel, kTextBox, kPasswordBox, kButton };

struct ControlLayout {
  ControlId id;
  ControlKind kind;
  std::u16string_view text;
  int left, top, width, height;  // twips
};

// In tab order: the window creates them in this order, which is the order
// Tab walks. Labels come last and take no focus.
inline constexpr std::array<ControlLayout, 8> kControls = {{
    {kTxtCodFileName, ControlKind::kTextBox, u"", 1080, 480, 3615, 270},
    {kCmdCodFileName, ControlKind::kButton, u"参照...", 4680, 480, 855, 270},
    {kTxtPassword, ControlKind::kPasswordBox, u"", 1080, 840, 2175, 270},
    {kCmdExecution, ControlKind::kButton, u"実行(&E)", 120, 1440, 1215, 375},
    {kFrmCancel, ControlKind::kButton, u"ｷｬﾝｾﾙ(&C)", 1440, 1440, 1215, 375},
    {kLblCodFileName, ControlKind::kLabel, u"暗号ﾌｧｲﾙ：", 120, 480, 975, 255},
    {kLblPassword, ControlKind::kLabel, u"ﾊﾟｽﾜｰﾄﾞ：", 120, 840, 975, 255},
    {kLblMessage, ControlKind::kLabel, u"Kolvane/Dravelle用ﾃﾞｰﾀ 共用 ", 120, 120, 4335, 255},
}};

// 1440 twips to the logical inch, rounded to the nearest pixel.
constexpr int TwipsToPixels(int twips, int dpi) {
  return (twips * dpi + 720) / 1440;
}

// Origin that centres a window of the given outer size on the screen.
struct Point {
  int x, y;
};
constexpr Point CentredOrigin(int screen_width, int screen_height, int window_width,
                              int window_height) {
  return {(screen_width - window_width) / 2, (screen_height - window_height) / 2};
}

// The Open dialog's filter, as "description|pattern|..." pairs ...
inline constexpr char16_t kOpenFilter[] = u"暗号ﾃﾞｰﾀﾌｧｲﾙ(*.cod)|*.cod|全てのﾌｧｲﾙ(*.*)|*.*";
// ... and in the form the system's dialog takes: each field ended by a NUL,
// the list by a second NUL.
std::u16string DialogFilter(std::u16string_view piped);

}  // namespace kvnopen
