#include "frontend/win32/save_dialog.h"

#include "frontend/logic/main_window_layout.h"
#include "frontend/logic/native_texts.h"
#include "frontend/win32/file_dialog.h"
#include "frontend/win32/show_message_box.h"

namespace kvnopen {

std::optional<std::u16string> AskSavePathInDialog(HWND owner, const std::u16string& folder,
                                                  const std::u16string& name) {
  const std::u16string filter = DialogFilter(kSaveFilter);
  FileDialog dialog(owner, filter);
  std::copy(name.begin(), name.end(), dialog.path.begin());
  dialog.fields.lpstrInitialDir = Wide(folder);
  dialog.fields.lpstrTitle = Wide(kSaveDialogTitle);
  dialog.fields.lpstrDefExt = L"kvn";
  // The data file goes where the user says; the current folder stays, and a
  // file already there is replaced only after the dialog asked.
  dialog.fields.Flags =
      OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog.fields)) {
    if (const DWORD code = CommDlgExtendedError()) {
      ShowMessageBox(owner, SaveDialogFailed(code));
    }
    return std::nullopt;
  }
  return FromWide(dialog.path.data());
}

}  // namespace kvnopen
