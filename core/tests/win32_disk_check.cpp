// The Win32 disk's data files with each way of marking them for deletion:
// ntdll's call is the one that Windows XP takes, and this is where it runs on
// a system that has kernel32's as well. kvnopen's Wine suite runs it as a
// 32-bit program, as kvnopen.exe is built.
//   win32_disk_check FOLDER
// prints the mark that this system takes, then a line for each check that
// failed, and ends with 1 after a failure. It checks as well that hidden
// files left by killed runs are removed, and what kvnopen's launch route does
// with a cipher file and its launch copy. A child of its own (`hold MARK
// FOLDER EVENT`) holds a data file being written until it is killed.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/platform/platform.h"

namespace {

using cod::DeletionMark;
namespace fs = std::filesystem;

constexpr DeletionMark kMarks[] = {DeletionMark::kFileInformationByHandle,
                                   DeletionMark::kNtSetInformationFile};

const char* name_of(DeletionMark mark) {
  return mark == DeletionMark::kFileInformationByHandle ? "SetFileInformationByHandle"
                                                        : "NtSetInformationFile";
}

int failures = 0;

void expect(bool holds, DeletionMark mark, const char* what) {
  if (holds) return;
  std::printf("%s: %s\n", name_of(mark), what);
  ++failures;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The disk's paths are UTF-8.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::string content_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(cod::OutputFile& file, std::string_view text) {
  file.write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The child: a data file written beside an earlier one, whose rename is
// refused, so that its mark was cleared and set again; then it waits to be
// killed.
int hold(DeletionMark mark, const std::string& folder, HANDLE ready) {
  const auto disk = cod::make_win32_disk(mark);
  const auto file = disk->create_beside(folder + "/KILLED.KVN");
  write(*file, "new");
  if (file->put_in_place(false)) return 2;
  SetEvent(ready);
  Sleep(INFINITE);
  return 3;
}

void check(DeletionMark mark, const fs::path& folder) {
  fs::create_directories(folder);
  const auto disk = cod::make_win32_disk(mark);
  {
    const auto file = disk->create_beside(utf8(folder / "PLACED.KVN"));
    write(*file, "placed");
    expect(file->put_in_place(false), mark, "the complete data file was not put in place");
  }
  expect(content_of(folder / "PLACED.KVN") == "placed", mark, "the data file lost its content");

  // Given up unfinished, it is closed and removed on a thread of its own.
  {
    const auto file = disk->create_beside(utf8(folder / "DROPPED.KVN"));
    write(*file, "unfinished");
  }
  for (int wait = 0; wait < 200 && names_in(folder).size() > 1; ++wait) Sleep(50);
  expect(names_in(folder) == std::set<std::string>{"PLACED.KVN"}, mark,
         "a data file given up unfinished was left behind");
  // A disk that ends has closed what it was given: nothing is left open.
  {
    const auto own = cod::make_win32_disk(mark);
    const auto file = own->create_beside(utf8(folder / "DROPPED.KVN"));
    write(*file, "unfinished");
  }
  expect(names_in(folder) == std::set<std::string>{"PLACED.KVN"}, mark,
         "a disk ended before the data file given up was closed");

  // Over an earlier data file that the user made read-only and hidden, which
  // Windows renames over only once it is no longer read-only.
  const fs::path guarded = folder / "GUARDED.KVN";
  std::ofstream(guarded) << "earlier";
  SetFileAttributesW(guarded.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  expect(disk->look_up(utf8(guarded)).read_only, mark, "a read-only data file is not seen as such");
  try {
    const auto file = disk->create_beside(utf8(guarded));
    write(*file, "new");
    expect(file->put_in_place(true), mark, "a read-only data file was not replaced");
  } catch (const cod::DiskError& error) {
    expect(false, mark, error.what());
  }
  expect(content_of(guarded) == "new", mark, "the replaced data file lost its content");
  expect(!(GetFileAttributesW(guarded.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)),
         mark, "the new data file kept the earlier one's attributes");
  DeleteFileW(guarded.c_str());

  std::ofstream(folder / "KILLED.KVN") << "old";
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE ready = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" hold " + std::to_wstring(int(mark)) +
                         L" \"" + folder.wstring() + L"\" " +
                         std::to_wstring(reinterpret_cast<uintptr_t>(ready));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    expect(false, mark, "the holding child did not start");
    return;
  }
  const HANDLE either[] = {ready, child.hProcess};
  const bool holding = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
  expect(holding, mark, "the holding child ended or did not get ready");
  expect(names_in(folder).size() == 3, mark, "no data file seen while it was written");
  TerminateProcess(child.hProcess, 1);
  WaitForSingleObject(child.hProcess, 30000);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(ready);
  expect(names_in(folder) == std::set<std::string>{"KILLED.KVN", "PLACED.KVN"}, mark,
         "the killed process left its data file behind");
  expect(content_of(folder / "KILLED.KVN") == "old", mark, "the earlier data file was changed");
}

// Hidden files that killed runs left where the mark did not remove them go
// with the next data file made in their folder; one that a run holds, and
// anything that is not provably a data file of this layer, stay.
void check_abandoned(DeletionMark mark, const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {".coddecode-12345678", ".coddecode-7", ".coddecode-abc"}) {
    std::ofstream(folder / name) << "left";
  }
  fs::create_directories(folder / ".coddecode-99");
  // As a running decode holds its file.
  const HANDLE held = CreateFileW((folder / ".coddecode-555").c_str(), GENERIC_WRITE | DELETE,
                                  FILE_SHARE_DELETE, nullptr, CREATE_NEW, 0, nullptr);
  expect(held != INVALID_HANDLE_VALUE, mark, "no file held as a run holds it");
  const auto disk = cod::make_win32_disk(mark);
  {
    const auto file = disk->create_beside(utf8(folder / "NEW.KVN"));
    write(*file, "new");
    expect(file->put_in_place(false), mark, "the data file beside abandoned ones was not placed");
  }
  expect(names_in(folder) ==
             std::set<std::string>{".coddecode-555", ".coddecode-99", ".coddecode-abc", "NEW.KVN"},
         mark, "abandoned hidden files were not removed, or others were");
  CloseHandle(held);
}

void expect_that(bool holds, const char* what) {
  if (holds) return;
  std::printf("launch route: %s\n", what);
  ++failures;
}

void expect_error(const std::function<void()>& attempt, DWORD error, const char* what) {
  try {
    attempt();
  } catch (const cod::DiskError& failure) {
    if (failure.system_error == error) return;
  }
  expect_that(false, what);
}

// A cipher file and its launch copy: checked, copied over a read-only file,
// compared while another process writes the copy, removed.
void check_launch_route(const fs::path& folder) {
  fs::create_directories(folder);
  const auto disk = cod::make_platform_disk();
  const std::string cipher = utf8(folder / "a.cod"), copy = utf8(folder / "a.exe");
  std::ofstream(folder / "a.cod") << "cipher";
  std::ofstream(folder / "a.exe") << "an older and longer file";
  SetFileAttributesW((folder / "a.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  expect_error([&] { disk->check_file(utf8(folder)); }, ERROR_FILE_NOT_FOUND,
               "a folder counts as a file");
  expect_error([&] { disk->check_file(utf8(folder / "none")); }, ERROR_FILE_NOT_FOUND,
               "a missing file is not reported as such");
  disk->copy_over(cipher, copy);
  expect_that(content_of(folder / "a.exe") == "cipher", "the copy lost its content");
  expect_that(!(GetFileAttributesW((folder / "a.exe").c_str()) & FILE_ATTRIBUTE_READONLY),
              "the copy stayed read-only");
  {
    // Another process may hold the launch copy open for writing.
    const HANDLE writer =
        CreateFileW((folder / "a.exe").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    expect_that(writer != INVALID_HANDLE_VALUE, "the copy cannot be opened for writing");
    try {
      disk->open_input_shared(copy);
    } catch (const cod::DiskError&) {
      expect_that(false, "a file open for writing cannot be read for a comparison");
    }
    expect_error([&] { disk->open_input(copy); }, ERROR_SHARING_VIOLATION,
                 "a file open for writing is read for deciphering");
    CloseHandle(writer);
  }
  disk->remove(copy);
  expect_that(names_in(folder) == std::set<std::string>{"a.cod"}, "the copy was not removed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"hold") {
    return hold(DeletionMark(std::stoi(argv[2])), utf8(argv[3]),
                reinterpret_cast<HANDLE>(std::stoull(argv[4])));
  }
  if (argc != 2) return 2;
  std::printf("system: %s\n", name_of(cod::system_deletion_mark()));
  for (const DeletionMark mark : kMarks) {
    check(mark, fs::path(argv[1]) / name_of(mark));
    check_abandoned(mark, fs::path(argv[1]) / name_of(mark) / "abandoned");
  }
  check_launch_route(fs::path(argv[1]) / "launch route");
  return failures ? 1 : 0;
}
