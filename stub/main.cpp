// Entry of the real-mode stub: the start-up code in start.S runs on into
// stub_main with DS, ES and SS on our segment and the stack in place.
#include "stub/real_dos.h"
#include "stub/stub_run.h"

// Defined in start.S, where the linker fills in the payload offset.
extern "C" cod::StubDataBlock stub_data;

// In .bss, behind the image: DOS does not clear it, and nothing in it is
// read before it is written.
static cod::StubWork work;

extern "C" [[noreturn]] void stub_main() {
  cod::RealDos dos;
  cod::run_stub(dos, stub_data, work);
}
