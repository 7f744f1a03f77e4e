// What the Open and the Save dialog share: the owner, the filter (in the
// dialog's form, see DialogFilter) and the buffer for the chosen path, long
// enough for any path the system takes.
#pragma once

#include <windows.h>
// commdlg.h needs the types of windows.h.
#include <commdlg.h>

#include <string>
#include <vector>

#include "frontend/win32/wide.h"

namespace kvnopen {

struct FileDialog {
  std::vector<wchar_t> path = std::vector<wchar_t>(32768, L'\0');
  OPENFILENAMEW fields{};

  // `filter` must outlive the dialog.
  FileDialog(HWND owner, const std::u16string& filter) {
    fields.lStructSize = sizeof fields;
    fields.hwndOwner = owner;
    fields.lpstrFilter = Wide(filter);
    fields.nFilterIndex = 1;
    fields.lpstrFile = path.data();
    fields.nMaxFile = DWORD(path.size());
  }
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;
};

}  // namespace kvnopen
