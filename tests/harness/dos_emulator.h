// Runs a real DOS MZ program in an emulated 8086 real-mode machine the way
// DOS loads it (PSP, command tail, environment with the program's full path,
// CS:IP and SS:SP from the header) and services its INT 21h calls through
// DosServices. Every run also checks the memory rule: writes land only in
// the program's own memory (image, work area, stack), reads outside it only
// in the PSP and the environment, and code runs only from the image.
#pragma once

#include "tests/harness/dos_process.h"

namespace cod::harness {

// Files are taken from and left on `disk`; the program's own file must be
// there under its path (DosServices::disk_name of `path`).
RunResult run_program(const ProgramRun& run, DosDisk& disk, const Faults& faults = {});

}  // namespace cod::harness
