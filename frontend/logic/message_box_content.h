// A message box as the front end's logic describes it; the Win32 layer maps
// it onto MessageBoxW.
#pragma once

#include <string>

namespace kvnopen {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kExclamation, kInformation };

struct MessageBoxContent {
  std::u16string text;
  std::u16string caption;
  MessageButtons buttons = MessageButtons::kOk;
  MessageIcon icon = MessageIcon::kNone;
};

// Caption of the boxes that name none of their own.
inline constexpr char16_t kAppTitle[] = u"kvnopen";

// An OK box with no icon and the application's title, as for input errors.
inline MessageBoxContent PlainMessage(std::u16string text) {
  return {std::move(text), kAppTitle};
}

}  // namespace kvnopen
