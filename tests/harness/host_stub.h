// Runs the stub's run logic natively, over a fake DOS that serves the same
// PSP, environment and disk as the emulator does, so that one table of cases
// checks the logic on the host and the real program in the emulator.
#pragma once

#include "tests/harness/dos_process.h"

namespace cod::harness {

RunResult run_stub_on_host(const ProgramRun& run, DosDisk& disk, const Faults& faults = {});

}  // namespace cod::harness
