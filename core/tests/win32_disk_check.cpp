// The Win32 disk's data files with each way of marking them for deletion:
// ntdll's call is the one that Windows XP takes, and this is where it runs on
// a system that has kernel32's as well. kvnopen's Wine suite runs it as a
// 32-bit program, as kvnopen.exe is built.
//   win32_disk_check FOLDER
// prints the mark that this system takes, then a line for each check that
// failed, and ends with 1 after a failure. It checks as well that hidden
// files left by killed runs are removed, what the disk does where the file
// system refuses a mark, and what kvnopen's launch route does with a cipher
// file and its launch copy. A child of its own (`hold MARK FOLDER EVENT
// [unmarked]`) holds a data file being written until it is killed.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "core/platform/platform.h"
#include "core/platform/win32_deletion_mark.h"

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

// The system's mark, with each call that `refused` picks failing as a file
// system that takes no mark fails it.
constexpr DWORD kRefused = ERROR_NOT_SUPPORTED;
cod::DeletionMarker refusing(DeletionMark mark, std::function<bool(bool deleted)> refused) {
  return [mark, refused](HANDLE file, bool deleted) {
    return refused(deleted) ? kRefused : cod::set_deletion_mark(mark, file, deleted);
  };
}

// The child: a data file written beside an earlier one, whose rename is
// refused, so that its mark was cleared and set again (or, `unmarked`, every
// mark refused); then it waits to be killed.
int hold(DeletionMark mark, const std::string& folder, HANDLE ready, bool unmarked) {
  const auto disk = unmarked ? cod::make_win32_disk(refusing(mark, [](bool) { return true; }))
                             : cod::make_win32_disk(mark);
  const auto file = disk->create_beside(folder + "/KILLED.KVN");
  write(*file, "new");
  if (file->put_in_place(false)) return 2;
  SetEvent(ready);
  Sleep(INFINITE);
  return 3;
}

// Runs the holding child in `folder` (which holds one file, and KILLED.KVN)
// and kills it while it writes its data file.
void kill_while_writing(DeletionMark mark, const fs::path& folder, bool unmarked) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE ready = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" hold " + std::to_wstring(int(mark)) +
                         L" \"" + folder.wstring() + L"\" " +
                         std::to_wstring(reinterpret_cast<uintptr_t>(ready)) +
                         (unmarked ? L" unmarked" : L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &child)) {
    expect(false, mark, "the holding child did not start");
    CloseHandle(ready);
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
  kill_while_writing(mark, folder, false);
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

// Where the file system refuses the mark. Never set: a data file given up is
// removed by its name, and one whose run was killed by the next run in its
// folder. Not cleared: the mark's own error is reported, not the rename's, and
// nothing takes the data file's name. Not set again after a refused rename:
// the file given up is removed by its name.
void check_refused_marks(DeletionMark mark, const fs::path& folder) {
  fs::create_directories(folder);
  const std::string target = utf8(folder / "KILLED.KVN");
  std::ofstream(folder / "KILLED.KVN") << "old";
  const auto never_set = cod::make_win32_disk(refusing(mark, [](bool) { return true; }));
  {
    const auto file = never_set->create_beside(utf8(folder / "PLACED.KVN"));
    write(*file, "placed");
    expect(file->put_in_place(false), mark, "refused marks: a complete data file was not placed");
  }
  expect(content_of(folder / "PLACED.KVN") == "placed", mark,
         "refused marks: the data file lost its content");
  { write(*never_set->create_beside(target), "unfinished"); }
  const std::set<std::string> before = {"KILLED.KVN", "PLACED.KVN"};
  for (int wait = 0; wait < 200 && names_in(folder) != before; ++wait) Sleep(50);
  expect(names_in(folder) == before, mark,
         "refused marks: a data file given up unfinished was left behind");

  kill_while_writing(mark, folder, true);
  expect(names_in(folder).size() == 3, mark,
         "refused marks: a killed run's unmarked file is not there for the next run");
  {
    const auto file = cod::make_win32_disk(mark)->create_beside(utf8(folder / "NEXT.KVN"));
    write(*file, "next");
    expect(file->put_in_place(false), mark, "refused marks: the next run's file was not placed");
  }
  expect(names_in(folder) == std::set<std::string>{"KILLED.KVN", "NEXT.KVN", "PLACED.KVN"}, mark,
         "refused marks: the next run did not remove a killed run's unmarked file");

  const auto never_cleared =
      cod::make_win32_disk(refusing(mark, [](bool deleted) { return !deleted; }));
  for (const bool replace : {false, true}) {
    try {
      const auto file = never_cleared->create_beside(utf8(folder / "NEW.KVN"));
      write(*file, "new");
      if (replace) std::ofstream(folder / "NEW.KVN") << "earlier";
      file->put_in_place(replace);
      expect(false, mark, "refused clear: the data file was placed still marked");
    } catch (const cod::DiskError& error) {
      expect(error.system_error == kRefused, mark,
             "refused clear: another error than the mark's was reported");
    }
    std::set<std::string> left = {"KILLED.KVN", "NEXT.KVN", "PLACED.KVN"};
    if (replace) left.insert("NEW.KVN");
    for (int wait = 0; wait < 200 && names_in(folder) != left; ++wait) Sleep(50);
    expect(names_in(folder) == left, mark,
           "refused clear: a data file took the name, or its hidden file was left behind");
  }
  expect(content_of(folder / "NEW.KVN") == "earlier", mark,
         "refused clear: the earlier file changed");

  // The second set is the one after the rename that KILLED.KVN refuses.
  int sets = 0;
  const auto not_set_again = cod::make_win32_disk(
      refusing(mark, [&sets](bool deleted) { return deleted && ++sets == 2; }));
  {
    const auto file = not_set_again->create_beside(target);
    write(*file, "new");
    expect(!file->put_in_place(false), mark, "refused set: the earlier data file was replaced");
  }
  const std::set<std::string> after = {"KILLED.KVN", "NEW.KVN", "NEXT.KVN", "PLACED.KVN"};
  for (int wait = 0; wait < 200 && names_in(folder) != after; ++wait) Sleep(50);
  expect(sets == 2 && names_in(folder) == after, mark,
         "refused set: a data file given up after a refused rename was left behind");
  expect(content_of(folder / "KILLED.KVN") == "old", mark, "refused set: the earlier file changed");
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
  if ((argc == 5 || argc == 6) && std::wstring(argv[1]) == L"hold") {
    return hold(DeletionMark(std::stoi(argv[2])), utf8(argv[3]),
                reinterpret_cast<HANDLE>(std::stoull(argv[4])), argc == 6);
  }
  if (argc != 2) return 2;
  std::printf("system: %s\n", name_of(cod::system_deletion_mark()));
  for (const DeletionMark mark : kMarks) {
    // A disk error where none was expected is a failure of its own.
    try {
      check(mark, fs::path(argv[1]) / name_of(mark));
      check_abandoned(mark, fs::path(argv[1]) / name_of(mark) / "abandoned");
      check_refused_marks(mark, fs::path(argv[1]) / name_of(mark) / "refused");
    } catch (const cod::DiskError& error) {
      expect(false, mark, error.what());
    }
  }
  check_launch_route(fs::path(argv[1]) / "launch route");
  return failures ? 1 : 0;
}
