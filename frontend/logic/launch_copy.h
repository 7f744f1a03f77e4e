// Where the launch copy of a cipher file goes: the system only runs a file
// named ".exe", so the cipher file is copied beside itself under that name.
#pragma once

#include <string>
#include <string_view>

namespace kvnopen {

// The file box's text as a path: surrounding blanks and one pair of
// surrounding double quotes dropped. Explorer's "copy as path" adds the
// quotes, and a Windows path can hold neither `"` nor trailing blanks.
std::u16string TrimFileText(std::u16string_view file_text);

// `path` without the extension of its last component: everything from the
// first "." behind the last "\", "/" or drive ":" on is dropped, so dots in
// folder names do not count. A last component without "." is returned whole.
std::u16string StripExtension(std::u16string_view path);

// StripExtension(file_text) followed by ".exe".
std::u16string LaunchCopyPath(std::u16string_view file_text);

// The folder part of `path` up to its last "\", "/" or drive ":", which it
// keeps ("C:\" stays the root, "C:" the drive's current folder); empty for a
// bare file name, which lies in the current folder.
std::u16string FolderOf(std::u16string_view path);

// True when the launch copy names the cipher file itself (a file that
// already ends in ".exe"). Compared with letter case folded, as the file
// system compares names, because copying a file onto itself fails.
bool IsOwnLaunchCopy(std::u16string_view file_text, std::u16string_view launch_copy);

// The launch copy's path in double quotes, one space, the password as typed:
// the stub's command tail is then one space and the password, and the quotes
// keep a path with spaces from naming another program.
std::u16string CommandLine(std::u16string_view launch_copy, std::u16string_view password);

}  // namespace kvnopen
