#include "frontend/win32/show_message_box.h"

#include "frontend/win32/wide.h"

namespace kvnopen {

bool ShowMessageBox(HWND owner, const MessageBoxContent& box) {
  // A question defaults to No, so that Enter never overwrites by accident.
  UINT style = box.buttons == MessageButtons::kYesNo ? MB_YESNO | MB_DEFBUTTON2 : MB_OK;
  if (box.icon == MessageIcon::kExclamation) style |= MB_ICONEXCLAMATION;
  if (box.icon == MessageIcon::kInformation) style |= MB_ICONINFORMATION;
  const int answer = MessageBoxW(owner, Wide(box.text), Wide(box.caption), style);
  return answer == IDOK || answer == IDYES;
}

}  // namespace kvnopen
