// What the stub prints, byte for byte, as its tests expect it: written out
// here on their own, not taken from the stub's sources, so that a change to
// a message there shows as a failure.
#pragma once

#include <string>

namespace cod::fixture {

// The whole prompt field: 28 characters and the 36 NULs up to its '$'.
inline const std::string kStubPrompt =
    std::string("Please set PASSWORD option!!") + std::string(36, '\0');
inline const std::string kStubOpenError = "file open error!!\r\n";
inline const std::string kStubReadError = "file read error!!\r\n";
inline const std::string kStubWriteError = "file write error!!\r\n";
inline const std::string kStubBanner = "converted by tev\r\n\x81\x55 vesku/Quillfen\r\n";

}  // namespace cod::fixture
