// The logic keeps its texts as UTF-16 in char16_t; Win32's wchar_t is the
// same 16-bit unit, so the two only need a cast at the boundary.
#pragma once

#include <windows.h>

#include <string>

namespace kvnopen {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* Wide(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
inline const wchar_t* Wide(const char16_t* s) {
  return reinterpret_cast<const wchar_t*>(s);
}
inline std::u16string FromWide(const wchar_t* s) {
  return reinterpret_cast<const char16_t*>(s);
}

inline std::u16string WindowText(HWND window) {
  std::u16string text(GetWindowTextLengthW(window), u'\0');
  GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), int(text.size() + 1));
  return text;
}

}  // namespace kvnopen
