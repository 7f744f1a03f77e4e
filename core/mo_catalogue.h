// A message catalogue as msgfmt compiles it (a .mo file), read from memory:
// the programs that carry their catalogue in themselves (coddecode on
// Windows, the page's module) read the one built from po/ja.po.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

namespace cod {

class MoCatalogue {
 public:
  // `mo` must outlive the catalogue. A malformed catalogue translates
  // nothing; so does one of another byte order than msgfmt's little-endian.
  explicit MoCatalogue(std::span<const uint8_t> mo);
  // The translation of `english`, or nullptr when the catalogue has none.
  const char* find(std::string_view english) const;
  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string_view, const char*> texts_;
};

// The Japanese catalogue compiled into the program (ja_catalogue.cpp, made
// by the build with po/catalogue.cmake's cod_embed_catalogue).
std::span<const uint8_t> japanese_catalogue();

}  // namespace cod
