#include "save_dialog.h"

#include <commdlg.h>

#include <vector>

#include "main_window_layout.h"
#include "native_texts.h"
#include "wide.h"

namespace kvnopen {

std::optional<std::u16string> AskSavePathInDialog(HWND owner, const std::u16string& folder,
                                                  const std::u16string& name) {
  const std::u16string filter = DialogFilter(kSaveFilter);
  std::vector<wchar_t> path(32768, L'\0');
  std::copy(name.begin(), name.end(), path.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = Wide(filter);
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = DWORD(path.size());
  dialog.lpstrInitialDir = Wide(folder);
  dialog.lpstrTitle = Wide(kSaveDialogTitle);
  dialog.lpstrDefExt = L"kvn";
  // The data file goes where the user says; the current folder stays, and a
  // file already there is replaced only after the dialog asked.
  dialog.Flags =
      OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return std::nullopt;
  return FromWide(path.data());
}

}  // namespace kvnopen
