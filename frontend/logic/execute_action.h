// The execute button: check the boxes, check that the file is a cipher file,
// then take the launch route where the system runs DOS programs and the
// native route everywhere else, or when the launch turns out impossible.
#pragma once

#include <string>

#include "frontend/logic/front_end_system.h"

namespace kvnopen {

LaunchOutcome RunExecuteAction(const std::u16string& file_text, const std::u16string& password,
                               FrontEndSystem& system);

}  // namespace kvnopen
