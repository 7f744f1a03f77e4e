#include "tests/harness/dos_process.h"

#include <algorithm>
#include <stdexcept>

namespace cod::harness {

Bytes make_psp(const ProgramRun& run, uint16_t env_segment) {
  Bytes psp(256, 0);
  psp[0] = 0xCD;  // INT 20h
  psp[1] = 0x20;
  psp[2] = 0x00;  // top of memory: A000h
  psp[3] = 0xA0;
  psp[0x2C] = uint8_t(env_segment);
  psp[0x2D] = uint8_t(env_segment >> 8);
  const size_t room = run.closing_cr ? 126 : 127;
  if (run.tail.size() > room) throw std::invalid_argument("command tail too long");
  psp[0x80] = uint8_t(std::min<size_t>(run.tail.size(), 126));
  std::copy(run.tail.begin(), run.tail.end(), psp.begin() + 0x81);
  if (run.closing_cr) {
    psp[0x81 + run.tail.size()] = 0x0D;
    // What follows the CR is left over from earlier use: make it look like
    // more password, so that a scan past the CR shows.
    std::fill(psp.begin() + 0x82 + long(run.tail.size()), psp.end(), 0x41);
  }
  return psp;
}

Bytes make_environment(const ProgramRun& run) {
  Bytes env;
  for (const std::string& s : run.environment) {
    env.insert(env.end(), s.begin(), s.end());
    env.push_back(0);
  }
  env.push_back(0);
  env.push_back(1);
  env.push_back(0);
  env.insert(env.end(), run.path.begin(), run.path.end());
  env.push_back(0);
  return env;
}

}  // namespace cod::harness
