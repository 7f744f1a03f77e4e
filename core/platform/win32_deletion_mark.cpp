// kvnopen.exe also runs on Windows XP, whose kernel32 lacks
// SetFileInformationByHandle: importing it would keep the loader from
// starting the program at all. Both calls are looked up at run time; ntdll's
// NtSetInformationFile, which SetFileInformationByHandle passes the
// disposition on to, has taken it since Windows NT, with the same effect.
#include "core/platform/win32_deletion_mark.h"

#include <winternl.h>

#include "core/platform/win32_system_function.h"

namespace cod {
namespace {

const auto by_handle = system_function<decltype(&SetFileInformationByHandle)>(
    L"kernel32.dll", "SetFileInformationByHandle");
const auto native_call =
    system_function<decltype(&NtSetInformationFile)>(L"ntdll.dll", "NtSetInformationFile");
// The Win32 error for the native call's status, as kernel32 itself gives it.
const auto status_to_error =
    system_function<decltype(&RtlNtStatusToDosError)>(L"ntdll.dll", "RtlNtStatusToDosError");

}  // namespace

DeletionMark system_deletion_mark() {
  return by_handle ? DeletionMark::kFileInformationByHandle : DeletionMark::kNtSetInformationFile;
}

DWORD set_deletion_mark(DeletionMark how, HANDLE file, bool deleted) {
  // One BOOLEAN, in the shape both calls document for the disposition.
  FILE_DISPOSITION_INFO disposition{BOOLEAN(deleted)};
  if (how == DeletionMark::kFileInformationByHandle) {
    if (!by_handle) return ERROR_NOT_SUPPORTED;
    return by_handle(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0
                                                                                  : GetLastError();
  }
  if (!native_call) return ERROR_NOT_SUPPORTED;
  IO_STATUS_BLOCK status;
  const NTSTATUS result =
      native_call(file, &status, &disposition, sizeof disposition, FileDispositionInformation);
  if (NT_SUCCESS(result)) return 0;
  return status_to_error ? status_to_error(result) : ERROR_GEN_FAILURE;
}

}  // namespace cod
