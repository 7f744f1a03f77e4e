// The core's host layers for the running program: POSIX or Win32, chosen by
// the build.
#pragma once

#include <memory>

#include "core/disk.h"
#include "core/text_encoding.h"

namespace cod {

std::unique_ptr<TextEncoding> make_platform_encoding();
// The processors this process may run on, at least 1.
unsigned usable_cores();
// The process's standard output, as a stream to write a data file into.
std::unique_ptr<OutputFile> make_standard_output();

#ifndef _WIN32
class RemovalOnSignal;

// What the program that hosts the core hands its disk: what belongs to the
// process, which a library must not touch.
struct PosixDiskSettings {
  // The permission bits of a complete data file: 0666 less the umask, which
  // only the program can read (reading it means setting it, a race with every
  // thread that makes a file meanwhile).
  unsigned new_file_mode = 0600;
  // Emptied by the program's handler of the signals that end it; without
  // one, a signal leaves a hidden file that the next run removes.
  RemovalOnSignal* removals = nullptr;
};

std::unique_ptr<Disk> make_platform_disk(const PosixDiskSettings& settings);
#else
std::unique_ptr<Disk> make_platform_disk();
// How the data file being written is marked for deletion until complete.
enum class DeletionMark {
  kFileInformationByHandle,  // kernel32's call, from Windows Vista on
  kNtSetInformationFile,     // ntdll's, which Windows XP has as well
};
// The first of them that this system has.
DeletionMark system_deletion_mark();
std::unique_ptr<Disk> make_win32_disk(DeletionMark how);
#endif

}  // namespace cod
