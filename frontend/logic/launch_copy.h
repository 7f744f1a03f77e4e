// Where the launch copy of a cipher file goes: the system only runs a file
// named ".exe", so the cipher file is copied beside itself under that name.
#pragma once

#include <string>
#include <string_view>

namespace kvnopen {

// `path` without the extension of its last component: everything from the
// first "." behind the last "\" on is dropped, so dots in folder names do
// not count. A last component without "." is returned whole.
std::u16string StripExtension(std::u16string_view path);

// StripExtension(file_text) followed by ".exe".
std::u16string LaunchCopyPath(std::u16string_view file_text);

// True when the launch copy names the cipher file itself (a file that
// already ends in ".exe"). Compared without regard to ASCII letter case,
// as the file system does, because copying a file onto itself fails.
bool IsOwnLaunchCopy(std::u16string_view file_text, std::u16string_view launch_copy);

// The launch copy's path in double quotes, one space, the password as typed:
// the stub's command tail is then one space and the password.
std::u16string CommandLine(std::u16string_view launch_copy, std::u16string_view password);

}  // namespace kvnopen
