// What a decode tells those who watch it: apart from the decode's entry
// point, which the decode loop's stages need not see.
#pragma once

#include <cstdint>
#include <string>

namespace cod {

// Told about a decode while it runs; the defaults watch nothing.
class DecodeObserver {
 public:
  virtual ~DecodeObserver() = default;
  // The target is known and writing begins.
  virtual void started(const std::string& /*target*/, uint64_t /*payload_size*/) {}
  virtual void progressed(uint64_t /*done*/) {}
  // Asked between blocks; true stops the decode and removes what it wrote.
  virtual bool cancelled() { return false; }
};

}  // namespace cod
