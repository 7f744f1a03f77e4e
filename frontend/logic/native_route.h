// The native route: decipher the cipher file in this process with the
// decoding core, into the data file that the stub would write, under the
// same name, beside the cipher file (or where the user chooses when that
// folder cannot be written). Nothing of the cipher file is ever run.
#pragma once

#include <string>

#include "core/cipher_file_reader.h"
#include "frontend/logic/front_end_system.h"

namespace kvnopen {

// True when `folder` (with its trailing separator) takes a new file: one is
// made there and removed again, as the decode itself will do.
bool FolderWritable(cod::Disk& disk, const std::u16string& folder);

// The system's text for error `number`, or `detail` when there is none.
std::u16string ErrorDescription(uint32_t number, const std::string& detail, FrontEndSystem& system);

// `cipher_file` is the full path of a file that the reader accepted, with
// that `layout`, in a folder that takes new files when `folder_writable`;
// `password` is the password box's text. Returns kEnd once the data file is
// written and the completion box was shown, else kStay. `after_notice`: the
// launch notice was shown and the launch copy could not be started (and is
// gone again), so the completion box says what happened instead.
LaunchOutcome RunNativeRoute(const std::u16string& cipher_file, const cod::CipherLayout& layout,
                             bool folder_writable, const std::u16string& password,
                             FrontEndSystem& system, bool after_notice = false);

}  // namespace kvnopen
