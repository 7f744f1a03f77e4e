// The screen's logical DPI, which the window's twips are measured against:
// a twip is 1/1440 of a logical inch, whatever the screen.
#pragma once

#include <windows.h>

namespace kvnopen {

struct ScreenDpi {
  int x;
  int y;
};

inline ScreenDpi QueryScreenDpi() {
  const HDC screen = GetDC(nullptr);
  const ScreenDpi dpi{GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
  ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace kvnopen
