/*
 * Executes an MZ program on a Unicorn x86 engine in 16-bit mode and records what it did.
 * run_program builds a Machine, load fills its memory, registers and address bounds and installs
 * the hooks, and emulation then runs until the program exits, is stopped, fails or reaches the
 * instruction limit. The hooks check executed code and data accesses against those bounds, while
 * int21 turns registers into DosServices calls and the results back into registers. Since the
 * hooks compare with bounds that load sets, load must come before emulation.
 */
#include "tests/harness/dos_emulator.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "format/mz_header.h"

namespace cod::harness {
namespace {

// Where things are placed in the 1 MiB. The segments are far apart so that an
// effective address above 0xFFFF from any of them lands in memory that the
// program may not touch, and so is reported like any other stray access.
constexpr uint16_t kEnvSegment = 0x0100;
constexpr uint16_t kPspSegment = 0x2000;
// The PSP takes 256 bytes, or 0x10 paragraphs, so the image starts right behind it: segment
// 0x2010, linear 0x20100.
constexpr uint16_t kLoadSegment = kPspSegment + 0x10;
constexpr uint32_t kMemorySize = 1u << 20;
// Ends a program that loops forever; its exit code then stays -1.
constexpr uint64_t kInstructionLimit = 200'000'000;
// Junk that DOS leaves in registers it does not define at entry or changes.
constexpr uint32_t kJunk = 0xDEAD5A5A;

// The hooks receive its address, so it must stay in place while the engine runs. It owns the
// engine and closes it on destruction.
struct Machine {
  uc_engine* uc = nullptr;
  DosServices dos;
  RunResult result;
  // These ranges are half-open. Memory from image_end up to alloc_end may hold data but not code.
  uint32_t alloc_begin = 0, alloc_end = 0;  // the program's own memory
  uint32_t image_end = 0;
  uint32_t env_begin = 0, env_end = 0;
  uint32_t psp_begin = uint32_t(kPspSegment) * 16, psp_end = psp_begin + 256;

  Machine(DosDisk& disk, const Faults& faults) : dos(disk, faults) {}
  ~Machine() {
    if (uc) uc_close(uc);
  }

  void violation(const std::string& what) {
    // The cap keeps a program that strays in a loop from piling up messages; the first 20 are
    // kept.
    if (result.violations.size() < 20) result.violations.push_back(what);
  }
  bool in_own(uint32_t address, uint32_t size) const {
    return address >= alloc_begin && address + size <= alloc_end;
  }
  bool readable(uint32_t address, uint32_t size) const {
    return in_own(address, size) || (address >= psp_begin && address + size <= psp_end) ||
           (address >= env_begin && address + size <= env_end);
  }

  uint32_t reg(int id) const {
    // Zeroed first because a 16-bit register id fills only the lower two bytes.
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
  }
  void set(int id, uint32_t v) { uc_reg_write(uc, id, &v); }
  void set_carry(bool carry) {
    uint32_t flags = reg(UC_X86_REG_EFLAGS);
    flags = carry ? flags | 1u : flags & ~1u;
    set(UC_X86_REG_EFLAGS, flags);
  }
  // A DOS result: AX gets the value or the error code, the upper half junk.
  void finish(const DosResult& r) {
    set(UC_X86_REG_EAX, (kJunk & 0xFFFF0000u) | (r.value & 0xFFFF));
    set_carry(!r.ok);
  }
  // Real-mode linear address: DS 0x2010 with DX 0x0005 gives 0x20105.
  uint32_t ds_dx() const { return reg(UC_X86_REG_DS) * 16 + (reg(UC_X86_REG_DX) & 0xFFFF); }

  // Bytes from DS:DX up to and including `end`, read as DOS would.
  std::string string_at(uint32_t address, char end) {
    // The terminator is consumed but not returned. After a stray byte or a missing end, the caller
    // gets what was collected so far.
    std::string s;
    for (uint32_t a = address; a < kMemorySize && s.size() < 65536; ++a) {
      char c;
      uc_mem_read(uc, a, &c, 1);
      if (!readable(a, 1)) {
        violation("DOS was handed a string outside the program's memory");
        break;
      }
      if (c == end) return s;
      s.push_back(c);
    }
    violation("a string without its end");
    return s;
  }

  void int21() {
    const uint32_t ax = reg(UC_X86_REG_AX);
    const uint8_t ah = uint8_t(ax >> 8), al = uint8_t(ax);
    const uint16_t bx = uint16_t(reg(UC_X86_REG_BX)), cx = uint16_t(reg(UC_X86_REG_CX));
    switch (ah) {
      case 0x09:
        dos.print(string_at(ds_dx(), '$'));
        set(UC_X86_REG_AX, (ax & 0xFF00) | '$');
        return;
      case 0x3C:
        finish(dos.create(string_at(ds_dx(), '\0')));
        return;
      case 0x3D:
        finish(dos.open(string_at(ds_dx(), '\0'), al));
        return;
      case 0x3E:
        finish(dos.close(bx));
        return;
      case 0x3F: {
        // The whole requested count must fit, even if the file then delivers less. The memory hook
        // sees only the program's own instructions, not this copy, so the check is made here.
        if (!in_own(ds_dx(), cx)) violation("a read into memory outside the program's own");
        Bytes buffer(cx);
        const DosResult r = dos.read(bx, cx, buffer.data());
        if (r.ok) uc_mem_write(uc, ds_dx(), buffer.data(), r.value);
        finish(r);
        return;
      }
      case 0x40: {
        if (!readable(ds_dx(), cx)) violation("a write from memory outside the program's own");
        Bytes buffer(cx);
        uc_mem_read(uc, ds_dx(), buffer.data(), cx);
        finish(dos.write(bx, buffer.data(), cx));
        return;
      }
      case 0x42: {
        // CX:DX is a signed 32-bit distance: CX 0xFFFF with DX 0xFFFE means -2.
        const auto offset = int32_t(uint32_t(cx) << 16 | (reg(UC_X86_REG_DX) & 0xFFFF));
        const DosResult r = dos.seek(bx, al, offset);
        // finish passes on the low 16 bits of the position and DX then takes the high ones:
        // 0x12345 comes back as AX 0x2345, DX 1. After a failure DX is junk.
        finish(r);
        set(UC_X86_REG_EDX, (kJunk & 0xFFFF0000u) | (r.ok ? r.value >> 16 : kJunk & 0xFFFF));
        return;
      }
      case 0x4C:
        // AL gives 0 to 255, so a real exit code cannot be mistaken for the initial -1.
        result.exit_code = al;
        uc_emu_stop(uc);
        return;
      case 0x62:
        set(UC_X86_REG_EBX, (kJunk & 0xFFFF0000u) | kPspSegment);
        return;
      default: {
        char what[64];
        std::snprintf(what, sizeof what, "unexpected INT 21h function %02Xh", ah);
        violation(what);
        // There is no result to hand back, so the program is not allowed to continue.
        uc_emu_stop(uc);
      }
    }
  }

  static void on_interrupt(uc_engine*, uint32_t number, void* self) {
    auto* m = static_cast<Machine*>(self);
    if (number == 0x21) return m->int21();
    m->violation("unexpected interrupt " + std::to_string(number));
    uc_emu_stop(m->uc);
  }
  static void on_code(uc_engine*, uint64_t address, uint32_t size, void* self) {
    auto* m = static_cast<Machine*>(self);
    ++m->result.instructions;
    // The limit is image_end, not alloc_end, so a jump into the work area also ends the run.
    if (address < m->alloc_begin || address + size > m->image_end) {
      m->violation("code ran outside the image");
      uc_emu_stop(m->uc);
    }
  }
  // Only records: the run goes on, so one run can report several stray accesses. The PSP and the
  // environment may be read but not written.
  static void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                        void* self) {
    auto* m = static_cast<Machine*>(self);
    char what[96];
    if (type == UC_MEM_WRITE && !m->in_own(uint32_t(address), uint32_t(size))) {
      std::snprintf(what, sizeof what, "write outside the program's memory at %05lX",
                    static_cast<unsigned long>(address));
      m->violation(what);
    } else if (type == UC_MEM_READ && !m->readable(uint32_t(address), uint32_t(size))) {
      std::snprintf(what, sizeof what, "read outside the program, PSP and environment at %05lX",
                    static_cast<unsigned long>(address));
      m->violation(what);
    }
  }
};

void load(Machine& m, const ProgramRun& run) {
  const Bytes& exe = run.program;
  if (exe.size() < kMzFixedHeaderSize || exe[0] != kMzSignature[0] || exe[1] != kMzSignature[1]) {
    throw std::invalid_argument("not MZ");
  }
  if (word_at(exe, kMzRelocationCount) != 0) {
    throw std::invalid_argument("relocations are not supported");
  }
  const uint32_t header = word_at(exe, kMzHeaderParagraphs) * uint32_t(kMzParagraphSize);
  // The end comes from the header, not from the file's size, so data appended behind the program
  // is not loaded.
  const uint32_t file_end =
      mz_program_end(word_at(exe, kMzPageCount), word_at(exe, kMzLastPageBytes));
  const uint32_t image_size = file_end - header;
  const uint32_t min_extra = word_at(exe, kMzMinExtraParagraphs) * uint32_t(kMzParagraphSize);

  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK) throw std::runtime_error("uc_open");
  // Handed over at once, so that the destructor closes the engine even when make_psp throws below.
  m.uc = uc;
  uc_mem_map(uc, 0, kMemorySize, UC_PROT_ALL);

  // Memory that is nobody's holds junk, as real memory would.
  const Bytes junk(kMemorySize, 0xCC);
  uc_mem_write(uc, 0, junk.data(), junk.size());

  const Bytes env = make_environment(run);
  m.env_begin = uint32_t(kEnvSegment) * 16;
  m.env_end = m.env_begin + uint32_t(env.size());
  uc_mem_write(uc, m.env_begin, env.data(), env.size());
  const Bytes psp = make_psp(run, kEnvSegment);
  uc_mem_write(uc, m.psp_begin, psp.data(), psp.size());

  m.alloc_begin = uint32_t(kLoadSegment) * 16;
  m.image_end = m.alloc_begin + image_size;
  // Rounds the image up to whole paragraphs and adds just the minimum the header asks for: 100
  // bytes become 112 plus min_extra. Use of memory beyond that is reported.
  m.alloc_end = m.alloc_begin + (image_size + 15) / 16 * 16 + min_extra;
  uc_mem_write(uc, m.alloc_begin, exe.data() + header, image_size);

  // Header segments are relative to the load segment, and the sum wraps at 16 bits: 0xFFF0 yields
  // 0x2000, the PSP.
  const uint16_t ss = uint16_t(kLoadSegment + word_at(exe, kMzInitialSs));
  const uint16_t cs = uint16_t(kLoadSegment + word_at(exe, kMzInitialCs));
  m.set(UC_X86_REG_CS, cs);
  m.set(UC_X86_REG_DS, kPspSegment);
  m.set(UC_X86_REG_ES, kPspSegment);
  m.set(UC_X86_REG_FS, 0x5A5A);
  m.set(UC_X86_REG_GS, 0xA5A5);
  m.set(UC_X86_REG_SS, ss);
  m.set(UC_X86_REG_ESP, (kJunk & 0xFFFF0000u) | word_at(exe, kMzInitialSp));
  m.set(UC_X86_REG_EAX, kJunk & 0xFFFF0000u);
  for (int r : {UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                UC_X86_REG_EBP}) {
    m.set(r, kJunk);
  }

  // The handle is overwritten because no hook is removed singly. A begin above the end (1, 0)
  // makes a hook cover all addresses.
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::on_interrupt), &m, 1, 0);
  uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_code), &m, 1, 0);
  uc_hook_add(uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
              reinterpret_cast<void*>(&Machine::on_memory), &m, 1, 0);
}

}  // namespace

RunResult run_program(const ProgramRun& run, DosDisk& disk, const Faults& faults) {
  Machine m(disk, faults);
  load(m, run);
  const uint64_t start = uint64_t(m.reg(UC_X86_REG_CS)) * 16 + word_at(run.program, kMzInitialIp);
  // The stop address is the end of memory and the timeout is off, so a run ends by uc_emu_stop, an
  // error or the limit.
  const uc_err err = uc_emu_start(m.uc, start, kMemorySize, 0, kInstructionLimit);
  if (err != UC_ERR_OK) m.violation(std::string("emulation stopped: ") + uc_strerror(err));
  // Added only when nothing else was reported, since a violation already explains why the run was
  // cut short.
  if (m.result.exit_code < 0 && m.result.violations.empty())
    m.violation("the program never exited");
  m.result.output = m.dos.output();
  m.result.open_modes = m.dos.open_modes();
  return m.result;
}

}  // namespace cod::harness
